#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class TPrefs;
class QSoundEffect;

// The program's sound events, in their fixed numbering.
enum TSoundEvent : int {
    sndSaved = 0,     // a record was saved
    sndDeleted = 1,   // a record was deleted
    sndLogon = 2,     // a logon succeeded
    sndLogoff = 3,    // log-off while views were open
    sndLogonFail = 4, // a logon failed
    sndMail = 5,      // message and task monitor
    sndReminder = 6,
    sndAlert = 7,
};

// Plays the event sounds. Each event's file is kept in the preferences (section
// "Sounds", "<name>.Current"), so a user can point an event at another file; a
// missing entry is registered with the installed sound. Without Qt Multimedia
// nothing is played.
class TSounds : public QObject {
    Q_OBJECT
public:
    TSounds(TPrefs &prefs, const QString &soundsDir, QObject *parent = nullptr);
    ~TSounds() override;

    // "Saved", "Deleted", "Logon", "Logoff", "LogonFail", "Mail", "Reminder", "Alert"
    static QStringList names();
    static constexpr int Count = 8;

    // Writes ".Current" and ".default" for every event that has no entry yet.
    void registerEvents();

    // The file registered for event n (empty for an unknown number).
    QString path(int n) const;

    // Program-wide switch, e.g. while a batch of records is saved.
    void setMuted(bool muted) { m_muted = muted; }
    bool muted() const { return m_muted; }

    // The file PlaySound would play: empty when sounds are off (muted or the user's
    // "AllOff" preference) or the registered file does not exist.
    QString fileToPlay(int n) const;

    // Starts the sound of event n without waiting for it; false when nothing plays.
    bool PlaySound(int n);

private:
    TPrefs &m_prefs;
    QString m_soundsDir;
    bool m_muted = false;
#ifdef AMBROVEX_HAVE_MULTIMEDIA
    std::map<QString, std::unique_ptr<QSoundEffect>> m_effects;
#endif
};
