/*
 * Plays the program's event sounds, whose files are named in the "Sounds" preferences section
 * under "<name>.Current". registerEvents fills in missing entries with "<soundsDir>/<name>.wav".
 * path reads the entry, falling back to that same file. fileToPlay adds the mute switch, the
 * "AllOff" preference and a check that the file exists. PlaySound keeps one sound effect per file
 * and reuses it.
 */
#include "shell/ui/sounds.h"

#include "base/prefs.h"

#include <QFileInfo>
#include <QUrl>

#ifdef AMBROVEX_HAVE_MULTIMEDIA
#include <QSoundEffect>
#endif

namespace {

const QString SoundsSection = QStringLiteral("Sounds");

QString currentKey(const QString &name) { return name + QStringLiteral(".Current"); }
QString defaultKey(const QString &name) { return name + QStringLiteral(".default"); }

} // namespace

TSounds::TSounds(TPrefs &prefs, const QString &soundsDir, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_soundsDir(soundsDir)
{
}

TSounds::~TSounds() = default;

QStringList TSounds::names()
{
    return {QStringLiteral("Saved"),    QStringLiteral("Deleted"), QStringLiteral("Logon"),
            QStringLiteral("Logoff"),   QStringLiteral("LogonFail"), QStringLiteral("Mail"),
            QStringLiteral("Reminder"), QStringLiteral("Alert")};
}

void TSounds::registerEvents()
{
    // Machine-wide (not per staff member): the sound scheme belongs to the OS user.
    for (const QString &name : names()) {
        // An existing entry is left as it is, so a file the user chose survives every later call.
        if (m_prefs.ValueExists(SoundsSection, currentKey(name), false))
            continue;
        const QString file = m_soundsDir + QLatin1Char('/') + name + QStringLiteral(".wav");
        m_prefs.WriteString(SoundsSection, currentKey(name), false, file);
        m_prefs.WriteString(SoundsSection, defaultKey(name), false, file);
    }
}

QString TSounds::path(int n) const
{
    const QStringList all = names();
    // n indexes names(): n = 2 is "Logon", read from "Logon.Current" with "<soundsDir>/Logon.wav"
    // as the default.
    if (n < 0 || n >= all.size())
        return {};
    const QString &name = all.at(n);
    return m_prefs.ReadString(SoundsSection, currentKey(name), false,
                              m_soundsDir + QLatin1Char('/') + name + QStringLiteral(".wav"));
}

QString TSounds::fileToPlay(int n) const
{
    // The mute switch is tested first, so no preference is read while muted.
    if (m_muted || m_prefs.ReadBool(SoundsSection, QStringLiteral("AllOff"), true, false))
        return {};
    const QString file = path(n);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return {};
    return file;
}

bool TSounds::PlaySound(int n)
{
    const QString file = fileToPlay(n);
    if (file.isEmpty())
        return false;
#ifdef AMBROVEX_HAVE_MULTIMEDIA
    // operator[] inserts an empty pointer for a new file. The effect is created and given its
    // source only once, then kept until TSounds is destroyed.
    std::unique_ptr<QSoundEffect> &effect = m_effects[file];
    if (!effect) {
        effect = std::make_unique<QSoundEffect>();
        effect->setSource(QUrl::fromLocalFile(file));
    }
    effect->play();
    return true;
#else
    return false;
#endif
}
