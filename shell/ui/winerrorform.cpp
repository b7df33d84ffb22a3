/*
 * Turns an unexpected exception into a described error and shows it. It uses a test presenter, a
 * message box or a modal dialog, and shows only one at a time; further errors become plain error
 * boxes. The dialog's details text starts hidden. A double-click on it opens the error and SQL
 * logs. The e-mail button builds a support archive through SupportReport and hands it to the mail
 * helper. The archive holds a fresh SysInfo.txt plus the Errors.txt and SQL.txt logs. Lines in
 * those logs that may carry secrets are withheld first. The presenter, the user describer and the
 * showing flag are process-wide statics shared by all calls.
 */
#include "shell/ui/winerrorform.h"
#include "shell/ui/guarded.h"

#include "base/appinfo.h"
#include "base/exceptions.h"
#include "base/messagenames.h"
#include "base/prefs.h"
#include "data/dbengine.h"
#include "platform/email.h"
#include "platform/paths.h"
#include "platform/zipentry.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"
#include "shell/ui/mymessageform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QStyle>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <cxxabi.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace {

// When set, present hands every error to this function and shows nothing itself.
TWinErrorForm::Presenter g_presenter;
// When set, its text replaces the staff-ID description of the current user in the report.
std::function<QString()> g_userDescriber;
// True only while present shows its box or dialog; the Reset guard clears it on every exit,
// including an exception.
bool g_showing = false;

QString programTitle()
{
    return AppInfo::programTitle();
}

// __cxa_demangle returns a malloc'd buffer, hence std::free. On failure it yields null and a
// non-zero status, and the raw mangled name is used instead; freeing null does nothing.
QString demangledName(const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && name ? name : type.name());
    std::free(name);
    return result;
}

// Precedence: the installed describer, then the logged-on staff ID, then a fixed "not logged on"
// text.
QString currentUser()
{
    if (g_userDescriber)
        return g_userDescriber();
    if (Globals::LoggedOn)
        return QStringLiteral("Staff ID ") + QString::number(Globals::StaffID);
    return QStringLiteral("(not logged on)");
}

// Short labels are padded to 20 characters, so line("Kernel", "x") gives "Kernel", 14 spaces, then
// ": x" and a newline. Longer labels are not cut.
QString line(const QString &label, const QString &value)
{
    // Labels padded so that the values line up, as in the rest of the report.
    return label.leftJustified(20, QLatin1Char(' ')) + QStringLiteral(": ") + value + QLatin1Char('\n');
}

QString block(const QString &title)
{
    // The title sits between two rules of 24 dashes each.
    const QString dashes = QString(24, QLatin1Char('-'));
    return dashes + QLatin1Char('\n') + title + QLatin1Char('\n') + dashes + QLatin1Char('\n');
}

// Reads "key : value" files such as /proc/meminfo and returns the trimmed value of the first line
// whose text before its first colon trims to key. For example, "MemTotal:  16303412 kB" gives
// "16303412 kB". It returns an empty string if the file cannot be opened or no line matches. colon
// > 0 skips lines that start with a colon.
QString procValue(const QString &file, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
    for (const QString &l : lines) {
        const int colon = l.indexOf(QLatin1Char(':'));
        if (colon > 0 && l.left(colon).trimmed() == key)
            return l.mid(colon + 1).trimmed();
    }
    return {};
}

QString megabytes(qint64 bytes)
{
    // Integer division truncates: 1,572,864 bytes gives "1 MB", and anything under 1 MiB gives "0
    // MB".
    return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB");
}

} // namespace

// --- the report ------------------------------------------------------------------

namespace SupportReport {

QString defaultSupportAddress()
{
    return QStringLiteral("support@velmora.example");
}

// Falls back to the default when there are no preferences or the setting is blank after trimming.
QString supportAddress()
{
    if (!Globals::Prefs)
        return defaultSupportAddress();
    const QString address =
        Globals::Prefs->ReadIniString(QStringLiteral("Support"), QStringLiteral("EmailAddress"), defaultSupportAddress())
            .trimmed();
    return address.isEmpty() ? defaultSupportAddress() : address;
}

QString sysInfoText(const QString &user)
{
    const Paths &p = paths();
    QString text = block(QStringLiteral("Ambrovex Information"));
    // The first block is aligned by hand to the same 20-character label width that line uses.
    text += QStringLiteral("Version and Build   : ") + AppInfo::versionText() + QStringLiteral(" build ") +
            AppInfo::buildText() + QLatin1Char('\n');
    text += QStringLiteral("Computer ID         : ") + Globals::ComputerID + QLatin1Char('\n');
    text += QStringLiteral("Installation Folder : ") + p.installDir + QLatin1Char('\n');
    text += QStringLiteral("Current User        : ") + user + QLatin1Char('\n');
    text += QLatin1Char('\n');

    text += block(QStringLiteral("User Info"));
    text += line(QStringLiteral("Computer Name"), QSysInfo::machineHostName());
    text += line(QStringLiteral("User Name"), qEnvironmentVariable("USER"));
    text += line(QStringLiteral("Data Folder"), p.dataDir);
    text += line(QStringLiteral("Logs Folder"), p.logsDir);
    text += line(QStringLiteral("Temp Folder"), p.tempDir);
    text += QLatin1Char('\n');

    const QLocale locale;
    text += block(QStringLiteral("System Information"));
    text += line(QStringLiteral("Operating System"), QSysInfo::prettyProductName());
    text += line(QStringLiteral("Kernel"), QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion());
    text += line(QStringLiteral("Architecture"), QSysInfo::currentCpuArchitecture());
    text += line(QStringLiteral("Qt Version"), QString::fromLatin1(qVersion()));
    text += line(QStringLiteral("Desktop"), qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    text += line(QStringLiteral("Display Platform"), QGuiApplication::platformName());
    text += line(QStringLiteral("Locale"), locale.name());
    text += line(QStringLiteral("Short Date Format"), locale.dateFormat(QLocale::ShortFormat));
    text += line(QStringLiteral("Long Date Format"), locale.dateFormat(QLocale::LongFormat));
    text += QLatin1Char('\n');

    text += block(QStringLiteral("Hardware Information"));
    text += line(QStringLiteral("Processor"), procValue(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name")));
    text += line(QStringLiteral("Processors"), QString::number(QThread::idealThreadCount()));
    text += line(QStringLiteral("Memory"), procValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal")));
    text += line(QStringLiteral("Free Memory"),
                 procValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemAvailable")));
    // Each folder gets its own line, so one disk holding both folders is listed twice. A folder
    // whose storage is invalid is left out.
    for (const QString &folder : {p.dataDir, p.tempDir}) {
        const QStorageInfo disk(folder);
        if (disk.isValid())
            text += line(QStringLiteral("Disk ") + disk.rootPath(),
                         megabytes(disk.bytesAvailable()) + QStringLiteral(" free of ") + megabytes(disk.bytesTotal()) +
                             QStringLiteral(" (") + QString::fromLatin1(disk.fileSystemType()) + QLatin1Char(')'));
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Screens are numbered from 1 in the report.
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        text += line(QStringLiteral("Screen %1").arg(i + 1),
                     QStringLiteral("%1 x %2, %3 dpi").arg(g.width()).arg(g.height()).arg(screens[i]->logicalDotsPerInch()));
    }
    return text;
}

// Replaces the whole line whenever any marker occurs anywhere in it, ignoring case. The line count
// is kept, but a line with an innocent word containing a marker, such as "Tokens", is withheld
// too.
QString withoutSecrets(const QString &text)
{
    static const char *const markers[] = {"password", "passwd", "pwd", "secret", "hash", "$argon2", "apikey",
                                          "api_key", "token", "credential"};
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines) {
        for (const char *marker : markers) {
            if (l.contains(QLatin1String(marker), Qt::CaseInsensitive)) {
                l = QStringLiteral("[line withheld: it may hold a secret]");
                break;
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

bool buildReport(const QString &zipPath, const QString &user, QString *error)
{
    QString dummy;
    // Without an error pointer, messages go to a local dummy, so the code below can assign err
    // unconditionally.
    QString &err = error ? *error : dummy;
    const Paths &p = paths();
    // The logs folder may not exist yet, for example before anything has been logged.
    QDir().mkpath(p.logsDir);

    const QByteArray sysInfo = sysInfoText(user).toUtf8();
    QFile sysFile(p.logsDir + QStringLiteral("/SysInfo.txt"));
    // A short write counts as failure, the same as a failed open.
    if (!sysFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || sysFile.write(sysInfo) != sysInfo.size()) {
        err = QStringLiteral("Unable to write ") + sysFile.fileName() + QStringLiteral(" : ") + sysFile.errorString();
        return false;
    }
    sysFile.close();

    // Any old archive is removed first, so a failure below cannot leave a stale report at zipPath.
    QFile::remove(zipPath);
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        // zip_open reports failure only as an integer code, which must be wrapped in a zip_error_t
        // to get its text.
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        err = QStringLiteral("Unable to create ") + zipPath + QStringLiteral(" : ") +
              QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return false;
    }
    // SysInfo.txt goes in from the bytes already in memory rather than being read back from disk.
    bool ok = AddZipEntry(archive, QStringLiteral("SysInfo.txt"), sysInfo, &err);
    for (const QString &name : {QStringLiteral("Errors.txt"), QStringLiteral("SQL.txt")}) {
        QFile log(p.logsDir + QLatin1Char('/') + name);
        // A missing log is simply left out. After any failure the remaining names are skipped,
        // because ok is false.
        if (!ok || !log.exists())
            continue;
        if (!log.open(QIODevice::ReadOnly)) {
            err = QStringLiteral("Unable to read ") + log.fileName() + QStringLiteral(" : ") + log.errorString();
            ok = false;
            break;
        }
        // Each log is decoded as UTF-8 and passed through withoutSecrets before it enters the
        // archive.
        ok = AddZipEntry(archive, name, withoutSecrets(QString::fromUtf8(log.readAll())).toUtf8(), &err);
    }
    if (!ok) {
        // zip_discard drops the archive without writing it, and the path is removed in case a file
        // already exists there.
        zip_discard(archive);
        QFile::remove(zipPath);
        return false;
    }
    // libzip writes the archive only at zip_close. On failure the handle stays open, so its
    // message is read before zip_discard frees it.
    if (zip_close(archive) != 0) {
        err = QStringLiteral("Unable to write ") + zipPath + QStringLiteral(" : ") +
              QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

} // namespace SupportReport

// --- the window ------------------------------------------------------------------

void TWinErrorForm::ShowProblem(const std::exception &e)
{
    present(describe(e, false));
}

void TWinErrorForm::ShowDatabaseError(const std::exception &e)
{
    present(describe(e, true));
}

bool TWinErrorForm::isShowing()
{
    return g_showing;
}

void TWinErrorForm::setPresenter(Presenter presenter)
{
    g_presenter = std::move(presenter);
}

void TWinErrorForm::setUserDescriber(std::function<QString()> describer)
{
    g_userDescriber = std::move(describer);
}

// Caption and title come from the error kind. The program's own exceptions supply their class name
// and message. Any other exception gives its demangled type name and what(). An engine code is
// taken from any EDatabaseError whatever the flag, but detailsText shows it only for database
// errors.
ShownError TWinErrorForm::describe(const std::exception &e, bool database)
{
    ShownError error;
    error.database = database;
    const QString kind = database ? QStringLiteral("Database Error") : QStringLiteral("Problem");
    error.caption = programTitle() + QLatin1Char(' ') + kind;
    error.title = programTitle() + QStringLiteral(" has encountered a ") + kind.toLower() +
                  QStringLiteral(", but you should be able to continue using the program.");
    if (const auto *own = dynamic_cast<const EAmbrovexError *>(&e)) {
        error.className = own->className();
        error.message = own->message();
    } else {
        error.className = demangledName(typeid(e));
        error.message = QString::fromLocal8Bit(e.what());
    }
    if (const auto *db = dynamic_cast<const EDatabaseError *>(&e))
        error.code = db->engineCode();
    return error;
}

void TWinErrorForm::present(const ShownError &error)
{
    // Checked first, so a presenter or dialog already showing is not entered again. The second
    // error goes out as a plain box with the message only.
    if (g_showing) {
        // A second error while the window is open (often caused by the first).
        if (error.database)
            ShowError(programTitle() + QStringLiteral(" has encountered a database error.\r") +
                          QStringLiteral("The error message is as follows :-\r") + error.message,
                      QStringLiteral("Database Error"));
        else
            ShowError(programTitle() + QStringLiteral(" has encountered a problem.\r") +
                          QStringLiteral("The error message is as follows :-\r") + error.message,
                      programTitle() + QStringLiteral(" Error"));
        return;
    }
    // The presenter path does not set g_showing, so errors raised inside it reach the presenter
    // again rather than the plain box.
    if (g_presenter) {
        g_presenter(error);
        return;
    }
    g_showing = true;
    struct Reset {
        ~Reset() { g_showing = false; }
    } reset;
    // With a message answerer installed, the error is sent as an error box with the dialog's
    // caption and two custom buttons instead of opening the dialog.
    if (messageAnswerer()) {
        ShowMessageBox(TMsgDlgType::Error, error.title + QLatin1Char('\r') + error.message, error.caption,
                       {TMsgDlgBtn::Custom1, TMsgDlgBtn::Custom2}, {{QStringLiteral("Email Error Report")}, {QStringLiteral("Close")}});
        return;
    }
    // Modal: present returns only after the dialog closes, which keeps g_showing set for the
    // dialog's whole lifetime.
    TWinErrorForm form(error, TMyMessageForm::ownerWindow());
    form.exec();
}

TWinErrorForm::TWinErrorForm(const ShownError &error, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_error(error)
{
    setObjectName(QStringLiteral("TWinErrorForm"));
    setWindowTitle(error.caption);
    setAccessibleName(error.caption);

    auto *picture = new QLabel(this);
    const QString file = paths().imagesDir + (error.database ? QStringLiteral("/dberror48.bmp")
                                                             : QStringLiteral("/winerror48.bmp"));
    QPixmap pixmap(file);
    // If the image file is missing or unreadable, the style's standard critical icon is used at
    // the same 48-pixel size.
    if (pixmap.isNull())
        pixmap = style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48);
    picture->setPixmap(pixmap);
    picture->setAccessibleName(error.database ? QStringLiteral("Database error") : QStringLiteral("Problem"));

    auto *title = new QLabel(error.title, this);
    title->setObjectName(QStringLiteral("lbTitle"));
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAccessibleName(QStringLiteral("Title"));

    // Plain-text format stops text containing "<" from being read as markup.
    auto addText = [this](const QString &text, const char *name) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setAccessibleName(text);
        return label;
    };
    auto *report = addText(QStringLiteral("We have created an error report which may help us to resolve this issue for "
                                          "you. Please click the \"Email Error Report\" button to send it to us."),
                           "lbReport");
    auto *recurring = addText(QStringLiteral("If this is a recurring problem, we recommend the following :-"), "lbRecurring");
    auto *step1 = addText(QStringLiteral("(1) Run the \"Database Integrity Check\" from the Tools menu"), "lbStep1");
    auto *step2 = addText(QStringLiteral("(2) Try restarting your computer to see if it happens again."), "lbStep2");

    // Rich text makes the anchor clickable; any link activation only reveals the details, whatever
    // the href.
    m_link = new QLabel(QStringLiteral("<a href=\"details\">Click here to see the error details...</a>"), this);
    m_link->setObjectName(QStringLiteral("lbDetails"));
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_link->setFocusPolicy(Qt::StrongFocus);
    m_link->setAccessibleName(QStringLiteral("Click here to see the error details..."));
    connectGuarded(m_link, &QLabel::linkActivated, this, [this] { showDetails(); });

    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("meDetails"));
    m_details->setReadOnly(true);
    m_details->setPlainText(detailsText());
    m_details->setAccessibleName(QStringLiteral("Error details"));
    m_details->setToolTip(QStringLiteral("Double-click to open the error and SQL logs"));
    // QPlainTextEdit gets its mouse events on the viewport, so the filter must sit there to see
    // double-clicks.
    m_details->viewport()->installEventFilter(this);
    // Hidden until the link is used; showDetails then grows the dialog to fit it.
    m_details->setVisible(false);

    m_btEmail = new QPushButton(QStringLiteral("Email Error Report"), this);
    m_btEmail->setObjectName(QStringLiteral("btEmail"));
    m_btEmail->setAccessibleName(m_btEmail->text());
    m_btClose = new QPushButton(QStringLiteral("Close"), this);
    m_btClose->setObjectName(QStringLiteral("btClose"));
    m_btClose->setAccessibleName(m_btClose->text());
    // Close is both the default button and the focused one, so Enter or Space dismisses the dialog
    // without sending anything.
    m_btClose->setDefault(true);
    connectGuarded(m_btEmail, &QPushButton::clicked, this, [this] { emailReport(); });
    connect(m_btClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(title), static_cast<QWidget *>(report),
                       static_cast<QWidget *>(recurring), static_cast<QWidget *>(step1),
                       static_cast<QWidget *>(step2), static_cast<QWidget *>(m_link)})
        texts->addWidget(w);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btEmail);
    buttons->addWidget(m_btClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_details, 1);
    layout->addLayout(buttons);
    setMinimumWidth(460);
    m_btClose->setFocus();
}

// The code line appears only for database errors. Messages use \r as a line break, so \r\n is
// turned into \n first; otherwise each pair would become two breaks.
QString TWinErrorForm::detailsText() const
{
    QString text = QStringLiteral("Error Class : ") + m_error.className + QLatin1Char('\n');
    if (m_error.database)
        text += QStringLiteral("Error Code  : ") + m_error.code + QLatin1Char('\n');
    text += QString(44, QLatin1Char('-')) + QLatin1Char('\n');
    QString message = m_error.message;
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    message.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text + message;
}

void TWinErrorForm::showDetails()
{
    // A second activation does nothing, so the dialog is not resized again.
    if (m_details->isVisible())
        return;
    m_details->setVisible(true);
    // Only the height changes: at least 362 pixels, or more if the layout with details needs it.
    resize(width(), std::max(362, sizeHint().height()));
}

bool TWinErrorForm::eventFilter(QObject *watched, QEvent *event)
{
    // Opens SQL.txt, then Errors.txt, in the desktop's handler, skipping any that do not exist.
    // Returning true consumes the double-click, so it never selects a word in the text.
    if (watched == m_details->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QString logs = paths().logsDir;
        for (const QString &name : {QStringLiteral("/SQL.txt"), QStringLiteral("/Errors.txt")})
            if (QFileInfo::exists(logs + name))
                QDesktopServices::openUrl(QUrl::fromLocalFile(logs + name));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Without preferences, the notice is always shown and a "hide in future" choice cannot be stored.
void TWinErrorForm::emailReport()
{
    const QString title = programTitle();
    TPrefs *prefs = Globals::Prefs;
    if (!prefs || !prefs->IsHidden(MessageNames::NotifyAboutToSendEmail)) {
        bool hideInFuture = false;
        ShowInfoHideable(title + QStringLiteral(" will now attempt to create an email with your email program.\r") +
                             QStringLiteral("You will still need to click \"SEND\" to despatch the message."),
                         QStringLiteral("Creating Email"), hideInFuture);
        if (prefs && hideInFuture)
            prefs->SetHidden(MessageNames::NotifyAboutToSendEmail, true);
    }
    // Hidden rather than closed while the report is built and the mail program opens, so it does
    // not sit over them; accept at the end closes it whatever the outcome.
    hide();

    const QString zipPath = paths().tempDir + QStringLiteral("/report.zip");
    QString error;
    // The archive goes to a fixed name in the temp folder, so each report replaces the last.
    bool sent = SupportReport::buildReport(zipPath, currentUser(), &error);
    if (sent) {
        const QString subject =
            title + QStringLiteral(" [") + AppInfo::versionText() + QStringLiteral(" build ") + AppInfo::buildText() +
            QStringLiteral("] Error Report");
        const QString body = QStringLiteral("<It would be helpful if you can type in a brief description of what you "
                                            "were doing when the error occurred.>");
        // sendMail receives a URL opener, so it opens the mail program through QDesktopServices;
        // its own failure text lands in error.
        sent = Email::sendMail(SupportReport::supportAddress(), subject, body, {zipPath}, &error,
                               [](const QUrl &url) { return QDesktopServices::openUrl(url); });
    }
    if (sent)
        ShowInfo(QStringLiteral("Thank you for sending us your error report."));
    else
        ShowWarning(title + QStringLiteral(" was unable to create the email.\r") + error,
                    QStringLiteral("Unable to Create Email"));
    accept();
}
