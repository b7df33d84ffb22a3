#include "shell/ui/dmglobals.h"

#include "base/appinfo.h"
#include "base/dateformats.h"
#include "base/exceptions.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "platform/computerid.h"
#include "platform/paths.h"
#include "records/personops.h"
#include "session/access.h"
#include "session/settings.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/lookuphooks.h"
#include "shell/ui/sounds.h"
#include "shell/ui/vmagent.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdlib>

namespace {

TdmGlobals *g_instance = nullptr;
TdmGlobals::LifetimeObserver g_observer;

constexpr int EditHeight = 22;

// Drops a trailing "(*.x;*.y)" from a description: the converted filter adds its own.
QString withoutPatternGroup(const QString &description)
{
    static const QRegularExpression group(QStringLiteral("\\s*\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch m = group.match(description);
    if (m.hasMatch() && (m.captured(1).contains(QLatin1Char('*')) || m.captured(1).contains(QLatin1Char('?'))))
        return description.left(m.capturedStart()).trimmed();
    return description.trimmed();
}

QString runFileDialog(const QString &title, const QString &filter, const QString &initialFile,
                      const QString &defaultExt, bool save)
{
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(ConvertFileFilter(WithAllFilesFilter(filter)));
    QString suffix = defaultExt;
    while (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!initialFile.isEmpty()) {
        const QFileInfo info(initialFile);
        if (info.isDir()) {
            dialog.setDirectory(info.absoluteFilePath());
        } else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

QString WithAllFilesFilter(const QString &filter)
{
    const QString all = QStringLiteral("All Files (*.*)|*.*");
    return filter.isEmpty() ? all : filter + QLatin1Char('|') + all;
}

QString ConvertFileFilter(const QString &filter)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList converted;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString rawDescription = parts.at(i).trimmed();
        const QString rawPatterns = i + 1 < parts.size() ? parts.at(i + 1) : QString();
        if (rawDescription.isEmpty() && rawPatterns.trimmed().isEmpty())
            continue;
        QStringList patterns;
        for (QString p : rawPatterns.split(separators, Qt::SkipEmptyParts)) {
            // On this platform "*.*" would miss files without an extension.
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
            patterns << p;
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        QString description = withoutPatternGroup(rawDescription);
        if (description.isEmpty())
            description = patterns.join(QLatin1Char(' '));
        converted << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return converted.join(QStringLiteral(";;"));
}

void PlaySound(int n)
{
    if (TdmGlobals *g = TdmGlobals::instance())
        g->PlaySound(n);
}

TdmGlobals *TdmGlobals::instance() { return g_instance; }

void TdmGlobals::setLifetimeObserver(LifetimeObserver observer) { g_observer = std::move(observer); }

TdmGlobals::TdmGlobals(QObject *parent)
    : QObject(parent)
{
    if (g_instance)
        throw EAmbrovexError(QStringLiteral("TdmGlobals"), QStringLiteral("Create"),
                             QStringLiteral("the globals module exists already"));
    setObjectName(QStringLiteral("dmGlobals"));

    // Anything still using the C generator gets a different sequence each run.
    std::srand(QRandomGenerator::system()->generate());
    // No display name: Qt would append it to every window title a window manager shows.
    QGuiApplication::setApplicationDisplayName(QString());
    m_versionText = AppInfo::versionText();
    m_buildText = AppInfo::buildText();
    Globals::ComputerID = computeComputerID();
    m_idCounterStart = int(QRandomGenerator::global()->bounded(100));

    const Paths &p = paths();
    if (!p.prepare())
        throw EAmbrovexError(QStringLiteral("TdmGlobals"), QStringLiteral("Create"),
                             QStringLiteral("cannot create the program's folders under ") + p.dataDir
                                 + QStringLiteral(" and ") + p.tempDir);
    DateFormats::init();
    // Drop-downs can be bound to the cached lists from here on.
    InstallLookupHooks();

    g_instance = this;
    try {
        createSingletons();
    } catch (...) {
        freeSingletons();
        g_instance = nullptr;
        throw;
    }
}

TdmGlobals::~TdmGlobals()
{
    // 2. the assistant and the word processor's settings write their preferences first.
    freeSingletons();
    g_instance = nullptr;
}

void TdmGlobals::created(const char *className)
{
    if (g_observer)
        g_observer(QString::fromLatin1(className), true);
}

void TdmGlobals::freeing(const char *className)
{
    if (g_observer)
        g_observer(QString::fromLatin1(className), false);
}

// The application-wide objects, in the order later ones need earlier ones. Each
// numbered line is the place of one object; those not written yet are comments.
void TdmGlobals::createSingletons()
{
    // 1. preferences; every user shares "All Users" until someone logs on.
    const Paths &p = paths();
    m_prefs = std::make_unique<TPrefs>(p.configDir, p.dataDir + QLatin1Char('/') + AppInfo::programTitle()
                                                        + QStringLiteral(".ini"));
    m_prefs->setUserScope(TPrefs::allUsersScope());
    Globals::Prefs = m_prefs.get();
    // The database module works for this computer and reads the server account from here.
    if (Globals::dmDB) {
        Globals::dmDB->setComputerID(Globals::ComputerID);
        Globals::dmDB->setPrefs(m_prefs.get());
        InstallPersonNames(*Globals::dmDB);
    }
    created("TPrefs");

    // The sound events are kept in the preferences, so they are registered right after them.
    m_sounds = std::make_unique<TSounds>(*m_prefs, p.soundsDir);
    m_sounds->registerEvents();

    // 2. desktop assistant; its preferences are written when the settings change them
    VmAgent().ReadPrefs(*m_prefs);
    // 3. TStaff: the logged-on staff member's record
    // 4. rights of the logged-on user; none until logon
    m_access = std::make_unique<TAccess>(Globals::dmDB);
    Globals::Access = m_access.get();
    created("TAccess");
    // 5. progress indicator
    m_work = std::make_unique<TWork>();
    Globals::Work = m_work.get();
    if (Globals::dmDB)
        Globals::dmDB->setWork(m_work.get());
    created("TWork");
    // 6. database settings; loaded at logon
    m_settings = std::make_unique<TSettings>(Globals::dmDB);
    Globals::Settings = m_settings.get();
    created("TSettings");
    // 7. controller
    m_controller = std::make_unique<TController>();
    Globals::Controller = m_controller.get();
    created("TController");
    // 8. TMsgMonitor
    // 9. TFileMonitor
    // 10. TPerSelHookManager
    // 11. TAvail

    // Then the assistant and the word processor's settings read their preferences.
}

void TdmGlobals::freeSingletons()
{
    // Not quite the reverse of creation: the message monitor goes before the file monitor.
    // TAvail, TPerSelHookManager, TMsgMonitor, TFileMonitor
    if (m_controller) {
        freeing("TController");
        Globals::Controller = nullptr;
        m_controller.reset();
    }
    if (m_settings) {
        freeing("TSettings");
        Globals::Settings = nullptr;
        m_settings.reset();
    }
    if (m_work) {
        freeing("TWork");
        Globals::Work = nullptr;
        if (Globals::dmDB)
            Globals::dmDB->setWork(nullptr);
        m_work.reset();
    }
    if (m_access) {
        freeing("TAccess");
        Globals::Access = nullptr;
        m_access.reset();
    }
    // TStaff, the assistant
    m_sounds.reset();
    if (m_prefs) {
        freeing("TPrefs");
        Globals::Prefs = nullptr;
        if (Globals::dmDB)
            Globals::dmDB->setPrefs(nullptr);
        m_prefs.reset();
    }
}

void TdmGlobals::PlaySound(int n)
{
    if (m_sounds)
        m_sounds->PlaySound(n);
}

void TdmGlobals::ApplyEditStyles(QWidget *container)
{
    if (!container)
        return;
    const QList<QLineEdit *> edits = container->findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        // The line edits inside spin and combo boxes are sized by their owner.
        QWidget *owner = edit->parentWidget();
        if (qobject_cast<QAbstractSpinBox *>(owner) || qobject_cast<QComboBox *>(owner))
            continue;
        edit->setFixedHeight(EditHeight);
    }
}

QString TdmGlobals::BrowseFolder(const QString &caption, const QString &title, const QString &initialFolder)
{
    QFileDialog dialog(QApplication::activeWindow(), caption, initialFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!title.isEmpty()) {
        // The title explains what to pick; only our own dialog has room for it.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
            auto *label = new QLabel(title, &dialog);
            label->setWordWrap(true);
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return QDir::cleanPath(dialog.selectedFiles().value(0));
}

QString TdmGlobals::OpenFileDialog(const QString &title, const QString &filter, const QString &initialFile,
                                   const QString &defaultExt)
{
    return runFileDialog(title, filter, initialFile, defaultExt, false);
}

QString TdmGlobals::SaveFileDialog(const QString &title, const QString &filter, const QString &initialFile,
                                   const QString &defaultExt)
{
    return runFileDialog(title, filter, initialFile, defaultExt, true);
}

bool TdmGlobals::ChooseFont(QFont &font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, QApplication::activeWindow());
    if (ok)
        font = chosen;
    return ok;
}
