/*
 * Packs support information into report.zip in the temp folder and hands it to the user's mail
 * program. The logs, a freshly written SysInfo.txt and the data folder's ini files (all but
 * internet.ini) go in, with a screen picture when the user ticks it. EmailTechnicalSupport grabs
 * the screen, then asks through confirmContents (the dialog, or a callback installed by
 * setConfirmation) using the list from ArchiveContents. It saves the picture if it was asked for,
 * calls BuildArchive and passes the zip to Email::sendMail. ArchiveContents and BuildArchive both
 * take their list from packedTexts, so the names the user approves are the names that get packed.
 */
#include "shell/ui/supportinfo.h"

#include "base/appinfo.h"
#include "base/messagenames.h"
#include "data/dmdb.h"
#include "platform/email.h"
#include "platform/paths.h"
#include "platform/zipentry.h"
#include "shell/ui/globals.h"
#include "shell/ui/htmlframe.h"
#include "shell/ui/messages.h"
#include "shell/ui/winerrorform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <zip.h>


namespace {

// On failure the error text gets the path and Qt's reason, and *data is left as it was; error must
// point somewhere.
bool readFile(const QString &path, QByteArray *data, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Unable to read ") + path + QStringLiteral(" : ") + f.errorString();
        return false;
    }
    *data = f.readAll();
    return true;
}

// The SMS gateway's account and the proxy password live in this file.
bool secretFile(const QString &name)
{
    return name.compare(QLatin1String("internet.ini"), Qt::CaseInsensitive) == 0;
}

// The texts the archive holds: name in the archive and file on disk, in archive order.
QList<QPair<QString, QString>> packedTexts(bool withSysInfo)
{
    const Paths &p = paths();
    QList<QPair<QString, QString>> texts;
    QStringList logs;
    for (const QFileInfo &f : QDir(p.logsDir).entryInfoList(QDir::Files, QDir::Name))
        logs << f.fileName();
    // With withSysInfo, SysInfo.txt is listed before BuildArchive has written it, so the
    // confirmation shows it on a first run. The contains check keeps it from appearing twice once
    // it exists.
    if (withSysInfo && !logs.contains(QLatin1String("SysInfo.txt")))
        logs << QStringLiteral("SysInfo.txt");
    // Re-sorted because SysInfo.txt may have been appended at the end.
    logs.sort();
    for (const QString &name : std::as_const(logs))
        texts << qMakePair(QStringLiteral("Logs/") + name, p.logsDir + QLatin1Char('/') + name);
    // Only the top-level *.ini files of dataDir are taken, stored at the archive root. secretFile
    // drops internet.ini whatever its case.
    for (const QFileInfo &f : QDir(p.dataDir).entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
        if (!secretFile(f.fileName()))
            texts << qMakePair(f.fileName(), f.absoluteFilePath());
    return texts;
}

// What the user is shown before anything is packed.
class TSupportReportForm : public QDialog {
public:
    // The list is display only; the checkbox starts unchecked, so no picture goes unless the user
    // ticks it. Accepting is the "Create Email" button.
    TSupportReportForm(const QStringList &contents, QWidget *owner) : QDialog(owner)
    {
        setObjectName(QStringLiteral("TSupportReportForm"));
        setWindowTitle(QStringLiteral("Email Technical Support"));
        auto *intro = new QLabel(QStringLiteral("These files will be packed into report.zip and attached to an "
                                                "email to technical support.\nNo passwords are included."),
                                 this);
        intro->setWordWrap(true);
        auto *list = new QListWidget(this);
        list->setObjectName(QStringLiteral("lbContents"));
        list->setAccessibleName(QStringLiteral("Report Contents"));
        list->addItems(contents);
        intro->setBuddy(list);
        cbPicture = new QCheckBox(QStringLiteral("Include a &picture of the screen (it may show patient details)"),
                                  this);
        cbPicture->setObjectName(QStringLiteral("cbPicture"));
        cbPicture->setAccessibleName(QStringLiteral("Include a picture of the screen"));
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Create &Email"));
        buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("Create Email"));
        buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(intro);
        layout->addWidget(list, 1);
        layout->addWidget(cbPicture);
        layout->addWidget(buttons);
    }
    // Read by confirmContents after exec returns Accepted.
    QCheckBox *cbPicture = nullptr;
};

// Empty by default, which means the dialog is used; setConfirmation installs a replacement.
SupportInfo::Confirmation g_confirm;

// With the dialog, *includePicture is written only on acceptance, so a cancel leaves the caller's
// false. With a callback, the callback alone decides both the answer and the flag.
bool confirmContents(const QStringList &contents, bool *includePicture)
{
    if (g_confirm)
        return g_confirm(contents, includePicture);
    TSupportReportForm form(contents, QApplication::activeWindow());
    if (form.exec() != QDialog::Accepted)
        return false;
    *includePicture = form.cbPicture->isChecked();
    return true;
}

// The archive may hold patient details from the logs: for this user's eyes only.
void makePrivate(const QString &path)
{
    // Replaces every permission bit with owner read and write; the result is not checked.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

namespace SupportInfo {

// Empty when nobody is logged on, there is no connected database or the staff row is missing. For
// example, Username "abc" and KnownAs "Ab" give "abc [Ab]".
QString currentUserText()
{
    if (!Globals::LoggedOn || !Globals::dmDB || !Globals::dmDB->Connected())
        return {};
    auto r = Globals::dmDB->OpenQuery(QStringLiteral("SELECT Username, KnownAs FROM Staff WHERE ID=")
                                      + QString::number(Globals::StaffID));
    if (!r->next())
        return {};
    return r->value(0).toString() + QStringLiteral(" [") + r->value(1).toString() + QLatin1Char(']');
}

bool SaveScreenshot(const QString &path)
{
    // grabWindow(0) takes the whole primary screen, not one window.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    QImage image = screen->grabWindow(0).toImage();
    if (image.isNull())
        return false;
    // Converted to RGB888 because JPEG holds no alpha.
    image = image.convertToFormat(QImage::Format_RGB888);
    // Wider images are forced to exactly 800 x 600 without keeping the aspect: 1920 x 1080 becomes
    // 800 x 600. An image 800 wide or narrower keeps its size.
    if (image.width() > 800)
        image = image.scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "JPG", 90);
}

bool BuildArchive(const QString &zipPath, const QString &currentUser, const QString &screenshot, QString *error)
{
    QString dummy;
    // Lets every failure path assign the message without checking whether the caller passed an
    // error pointer.
    QString &err = error ? *error : dummy;
    const Paths &p = paths();
    QDir().mkpath(p.logsDir);

    // SysInfo.txt is written into logsDir first, so packedTexts(false) finds it on disk and packs
    // it as Logs/SysInfo.txt.
    const QByteArray sysInfo = SupportReport::sysInfoText(currentUser).toUtf8();
    {
        // The inner scope closes the file before packing reopens it for reading.
        QFile sysFile(p.logsDir + QStringLiteral("/SysInfo.txt"));
        if (!sysFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || sysFile.write(sysInfo) != sysInfo.size()) {
            err = QStringLiteral("Unable to write ") + sysFile.fileName() + QStringLiteral(" : ")
                  + sysFile.errorString();
            return false;
        }
    }

    // Texts to pack, by their name in the archive.
    const QList<QPair<QString, QString>> texts = packedTexts(false);

    // The old archive is removed, and ZIP_TRUNCATE also discards any contents, so nothing from an
    // earlier report survives.
    QFile::remove(zipPath);
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t ze;
        // zip_open reports failure only as an int code, so it is wrapped in a zip_error_t to get
        // its message.
        zip_error_init_with_code(&ze, code);
        err = QStringLiteral("Unable to create ") + zipPath + QStringLiteral(" : ")
              + QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return false;
    }
    bool ok = true;
    // Packing stops at the first file that cannot be read or added; err then holds that file's
    // message.
    for (const auto &[name, path] : std::as_const(texts)) {
        QByteArray data;
        ok = readFile(path, &data, &err)
             && AddZipEntry(archive, name, SupportReport::withoutSecrets(QString::fromUtf8(data)).toUtf8(), &err);
        if (!ok)
            break;
    }
    // An empty screenshot path, or one whose file was never written, is skipped without error.
    if (ok && !screenshot.isEmpty() && QFileInfo(screenshot).isFile()) {
        QByteArray data;
        // Stored under its bare file name, for example screen.jpg, at the archive root.
        ok = readFile(screenshot, &data, &err) && AddZipEntry(archive, QFileInfo(screenshot).fileName(), data, &err);
    }
    if (!ok) {
        // zip_discard drops the unwritten archive, and the remove clears anything already on disk,
        // so a failed build leaves no zip.
        zip_discard(archive);
        QFile::remove(zipPath);
        return false;
    }
    // libzip writes the entries only at zip_close, so write errors for the archive itself surface
    // here.
    if (zip_close(archive) != 0) {
        err = QStringLiteral("Unable to write ") + zipPath + QStringLiteral(" : ")
              + QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    // Restricted only after a successful close, when the file exists.
    makePrivate(zipPath);
    return true;
}

// Passes true so the list includes Logs/SysInfo.txt even before it has been written; the screen
// picture is never listed.
QStringList ArchiveContents()
{
    QStringList names;
    for (const auto &text : packedTexts(true))
        names << text.first;
    return names;
}

// Passing an empty function brings back the dialog.
void setConfirmation(Confirmation confirm)
{
    g_confirm = std::move(confirm);
}

// Returns an empty map when the archive cannot be opened. Entries whose stat fails are skipped.
QMap<QString, QByteArray> ReadArchive(const QString &zipPath)
{
    QMap<QString, QByteArray> files;
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return files;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            continue;
        // Sized from the stated uncompressed size, then cut to what was actually read; a read
        // error leaves it empty.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        if (zip_file_t *f = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            const zip_int64_t got = zip_fread(f, data.data(), st.size);
            zip_fclose(f);
            data.resize(got < 0 ? 0 : qsizetype(got));
        }
        // Entries that share a name overwrite one another, so the last one wins.
        files.insert(QString::fromUtf8(st.name), data);
    }
    // Opened read-only, so discarding just closes it without writing.
    zip_discard(archive);
    return files;
}

void EmailTechnicalSupport()
{
    const QString title = AppInfo::programTitle();
    ShowInfoOptional(MessageNames::NotifyAboutToSendEmail,
                     title + QStringLiteral(" will now attempt to create\r") + QStringLiteral("an email with your email program."),
                     QStringLiteral("Creating Email"));
    const Paths &p = paths();
    // The picture shows the screen as it was, before the question covers it; it is
    // kept only when the user asks for it.
    const QString screenshot = p.tempDir + QStringLiteral("/screen.jpg");
    // A stale picture from an earlier run is removed so it cannot be packed by mistake.
    QFile::remove(screenshot);
    bool picture = false;
    QImage screen;
    // Grabbed before the confirmation dialog opens, so the picture shows what the user was looking
    // at, not the dialog.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->grabWindow(0).toImage();
    // A cancel returns before anything is written.
    if (!confirmContents(ArchiveContents(), &picture))
        return;
    // Saved only when it was ticked and the grab produced an image. The conversion and the 800 x
    // 600 scaling match SaveScreenshot.
    if (picture && !screen.isNull()) {
        screen = screen.convertToFormat(QImage::Format_RGB888);
        if (screen.width() > 800)
            screen = screen.scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QDir().mkpath(p.tempDir);
        if (screen.save(screenshot, "JPG", 90))
            makePrivate(screenshot);
    }
    const QString zipPath = p.tempDir + QStringLiteral("/report.zip");
    QString error;
    // If saving the picture failed, BuildArchive finds no file and packs without it.
    bool ok = BuildArchive(zipPath, currentUserText(), picture ? screenshot : QString(), &error);
    // Removed whether or not the archive was built; a picture that was packed survives only inside
    // the zip.
    QFile::remove(screenshot);
    if (!ok) {
        ShowWarning(title + QStringLiteral(" was unable to create the email.\r") + error,
                    QStringLiteral("Unable to Create Email"));
        return;
    }
    // The zip is the one attachment. The callback lets Email::sendMail open a URL through
    // THTMLFrame::OpenUrl.
    ok = Email::sendMail(SupportReport::supportAddress(), title + QStringLiteral(" Report"),
                         QStringLiteral("<Please give as much detail as possible about your problem / question / "
                                        "suggestion.>"),
                         {zipPath}, &error, [](const QUrl &url) { return THTMLFrame::OpenUrl(url); });
    // On failure the zip is left in the temp folder, and its path is shown so the user can attach
    // it by hand.
    if (ok)
        ShowInfo(QStringLiteral("Thank you for sending us your feedback."));
    else
        ShowWarning(title + QStringLiteral(" was unable to create the email.\r") + error
                        + QStringLiteral("\r\rThe report was saved as :-\r") + QDir::toNativeSeparators(zipPath)
                        + QStringLiteral("\rPlease attach it to an email to ") + SupportReport::supportAddress()
                        + QLatin1Char('.'),
                    QStringLiteral("Unable to Create Email"));
}

} // namespace SupportInfo
