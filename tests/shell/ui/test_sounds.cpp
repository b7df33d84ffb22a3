/*
 * Tests TSounds, which maps the event names from TSounds::names() to wave files and records them
 * in TPrefs under "Sounds". The fixture fills a temporary Sounds folder with a placeholder file
 * per event and opens prefs in the all-users scope. registerEvents then writes each event's
 * "<Name>.Current" and "<Name>.default" values, keeping a Current value already set. fileToPlay
 * and PlaySound give nothing for unknown indices, missing files, muting or the current user's
 * "AllOff" flag. The last test checks that the real installed files have a sound RIFF/WAVE header.
 */
#include <gtest/gtest.h>

#include "base/prefs.h"
#include "platform/paths.h"
#include "shell/ui/sounds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Sounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_soundsDir = m_dir.path() + QStringLiteral("/Sounds");
        QDir().mkpath(m_soundsDir);
        for (const QString &name : TSounds::names()) {
            QFile f(m_soundsDir + QLatin1Char('/') + name + QStringLiteral(".wav"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Only four bytes are written; these tests need the files to exist, not to play.
            f.write("RIFF");
        }
        m_prefs = std::make_unique<TPrefs>(m_dir.path() + QStringLiteral("/config"),
                                           m_dir.path() + QStringLiteral("/Ambrovex 2005.ini"));
        m_prefs->setUserScope(TPrefs::allUsersScope());
    }

    QString installed(const QString &name) const { return m_soundsDir + QLatin1Char('/') + name + QStringLiteral(".wav"); }

    QTemporaryDir m_dir;
    QString m_soundsDir;
    std::unique_ptr<TPrefs> m_prefs;
};

} // namespace

TEST_F(Sounds, RegistersMissingEventsAndKeepsTheUsersChoice)
{
    const QString mine = m_dir.path() + QStringLiteral("/my-ding.wav");
    // Set before registering so registerEvents must keep this choice rather than overwrite it.
    m_prefs->WriteString(QStringLiteral("Sounds"), QStringLiteral("Mail.Current"), false, mine);

    TSounds sounds(*m_prefs, m_soundsDir);
    sounds.registerEvents();

    const QStringList names = TSounds::names();
    ASSERT_EQ(names, (QStringList{"Saved", "Deleted", "Logon", "Logoff", "LogonFail", "Mail", "Reminder", "Alert"}));
    for (int n = 0; n < names.size(); ++n) {
        // Only the Mail event keeps the preset path; every other event gets its installed file.
        const QString expected = n == sndMail ? mine : installed(names.at(n));
        EXPECT_EQ(sounds.path(n), expected) << n;
        EXPECT_EQ(m_prefs->ReadString(QStringLiteral("Sounds"), names.at(n) + QStringLiteral(".Current"), false, {}),
                  expected);
    }
    EXPECT_EQ(m_prefs->ReadString(QStringLiteral("Sounds"), QStringLiteral("Saved.default"), false, {}),
              installed(QStringLiteral("Saved")));
    // Indices below 0 or at Count give an empty path.
    EXPECT_TRUE(sounds.path(-1).isEmpty());
    EXPECT_TRUE(sounds.path(TSounds::Count).isEmpty());
}

TEST_F(Sounds, PlaysOnlyExistingFilesWhileSoundsAreOn)
{
    TSounds sounds(*m_prefs, m_soundsDir);
    sounds.registerEvents();
    EXPECT_EQ(sounds.fileToPlay(sndSaved), installed(QStringLiteral("Saved")));

    // A registered file that is gone plays nothing.
    QFile::remove(installed(QStringLiteral("Alert")));
    EXPECT_TRUE(sounds.fileToPlay(sndAlert).isEmpty());
    EXPECT_FALSE(sounds.PlaySound(sndAlert));
    EXPECT_TRUE(sounds.fileToPlay(99).isEmpty());

    sounds.setMuted(true);
    EXPECT_TRUE(sounds.fileToPlay(sndSaved).isEmpty());
    EXPECT_FALSE(sounds.PlaySound(sndSaved));
    sounds.setMuted(false);

    // "AllOff" is the logged-on user's own choice.
    m_prefs->setUserScope(QStringLiteral("17"));
    // Written while the scope is "17"; after switching to "18" the sound plays again, so the flag
    // is read per user on each call.
    m_prefs->WriteBool(QStringLiteral("Sounds"), QStringLiteral("AllOff"), true, true);
    EXPECT_TRUE(sounds.fileToPlay(sndSaved).isEmpty());
    m_prefs->setUserScope(QStringLiteral("18"));
    EXPECT_EQ(sounds.fileToPlay(sndSaved), installed(QStringLiteral("Saved")));
}

TEST(SoundFiles, EveryEventHasAnInstalledWaveFile)
{
    for (const QString &name : TSounds::names()) {
        QFile f(paths().soundsDir + QLatin1Char('/') + name + QStringLiteral(".wav"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
        // 44 bytes is the length of a plain PCM wave header.
        const QByteArray head = f.read(44);
        ASSERT_EQ(head.size(), 44);
        EXPECT_EQ(head.left(4), QByteArray("RIFF"));
        EXPECT_EQ(head.mid(8, 8), QByteArray("WAVEfmt "));
        // RIFF size field matches the file.
        const quint32 riffSize = quint8(head[4]) | quint8(head[5]) << 8 | quint8(head[6]) << 16 | quint32(quint8(head[7])) << 24;
        // The size counts everything after the first 8 bytes, so a 1,000-byte file stores 992.
        EXPECT_EQ(qint64(riffSize) + 8, f.size()) << qPrintable(name);
    }
}
