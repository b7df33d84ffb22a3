#pragma once
#include <QDate>
#include <QString>

#include <memory>

class QSettings;

// This computer's preferences for the OS user running the program, kept in one
// INI file in the config folder. Per-user values live under the current user
// scope ("All Users" before logon, the staff ID after it); machine-wide values
// do not. Section and value names compare without regard to case.
//
// Also reads and writes the program's ini file in the data folder, which other
// tools may edit by hand.
class TPrefs {
public:
    // configDir: folder of the preference file; iniFile: DataDir + "/" + programTitle + ".ini"
    TPrefs(const QString &configDir, const QString &iniFile);
    ~TPrefs();
    TPrefs(const TPrefs &) = delete;
    TPrefs &operator=(const TPrefs &) = delete;

    static QString allUsersScope() { return QStringLiteral("All Users"); }

    // "All Users" before logon, the staff ID in decimal after it.
    void setUserScope(const QString &scope);
    QString userScope() const { return m_scope; }

    // Unreadable values (wrong type, bad text) give the default.
    int ReadInteger(const QString &section, const QString &name, bool perUser, int def);
    void WriteInteger(const QString &section, const QString &name, bool perUser, int value);
    qint64 ReadInt64(const QString &section, const QString &name, bool perUser, qint64 def);
    void WriteInt64(const QString &section, const QString &name, bool perUser, qint64 value);
    QString ReadString(const QString &section, const QString &name, bool perUser, const QString &def);
    void WriteString(const QString &section, const QString &name, bool perUser, const QString &value);
    bool ReadBool(const QString &section, const QString &name, bool perUser, bool def);
    void WriteBool(const QString &section, const QString &name, bool perUser, bool value);
    double ReadFloat(const QString &section, const QString &name, bool perUser, double def);
    void WriteFloat(const QString &section, const QString &name, bool perUser, double value);
    QDate ReadDate(const QString &section, const QString &name, bool perUser, const QDate &def);
    void WriteDate(const QString &section, const QString &name, bool perUser, const QDate &value);

    // Whether a value exists (placement uses it to tell "never stored" apart).
    bool ValueExists(const QString &section, const QString &name, bool perUser) const;
    void DeleteValue(const QString &section, const QString &name, bool perUser);

    // Optional messages and questions: a per-user boolean in section "Messages".
    bool IsHidden(const QString &messageName, bool perUser = true);
    void SetHidden(const QString &messageName, bool value, bool perUser = true);

    // The program's ini file. A missing value is written with the default first.
    // A non-empty prefix reads section prefix + "_" + section.
    QString ReadIniString(const QString &section, const QString &name, const QString &def,
                          const QString &prefix = {});
    void WriteIniString(const QString &section, const QString &name, const QString &value,
                        const QString &prefix = {});

    QString preferenceFile() const;
    QString iniFile() const { return m_iniFile; }

    // Value texts as stored; exposed so the formats can be checked without a file.
    static QString floatToText(double value);
    static bool textToFloat(const QString &text, double *value);
    static QString dateToText(const QDate &date);
    static QDate textToDate(const QString &text); // invalid date when the text is not dd-mm-yyyy
    static QString encodeIniValue(const QString &value);
    static QString decodeIniValue(const QString &stored);

private:
    QString key(const QString &section, const QString &name, bool perUser) const;
    bool readText(const QString &section, const QString &name, bool perUser, QString *text) const;
    void writeText(const QString &section, const QString &name, bool perUser, const QString &text);

    std::unique_ptr<QSettings> m_store;
    QString m_iniFile;
    QString m_scope;
};
