#pragma once
#include <QDate>
#include <QString>
#include <QtGlobal>

class TdmDB;
class TMemTable;

// The database settings: rows of the Setting table, each global, of one clinic or of
// one user, shared by every computer that uses the database. The rows of the
// logged-on user (and the shared ones) are read through the SQL cache, so a change
// made elsewhere arrives when the cache sees the table change.
//
// Values are text in the table. Numbers are always written with "." and read with
// either "." or ",", because computers with different locales share the rows.
class TSettings {
public:
    // db: the database to work on; none means the program's database module.
    explicit TSettings(TdmDB *db = nullptr);
    ~TSettings();
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    // Takes the rows shared by everyone and the rows of this staff member.
    void Load(qint64 staffID);
    void Unload();
    bool Loaded() const { return !m_sql.isEmpty(); }
    qint64 StaffID() const { return m_staffID; }

    // The value of the first row of that name in that scope, or the default. Names
    // compare without regard to case. A global value is one of no clinic and no user.
    QString GetGlobal(const QString &name, const QString &def);
    QString GetClinic(const QString &name, qint64 clinicID, const QString &def);
    QString GetUser(const QString &name, qint64 staffID, const QString &def);
    void SetGlobal(const QString &name, const QString &value);
    void SetClinic(const QString &name, qint64 clinicID, const QString &value);
    void SetUser(const QString &name, qint64 staffID, const QString &value);

    // Nested; the outermost BeginUpdate makes the rows current before the writes,
    // the outermost EndUpdate makes the next read fetch them again (a rolled-back
    // write must not linger in the cache).
    void BeginUpdate();
    void EndUpdate();
    int UpdateDepth() const { return m_updateDepth; }

    // ---- The named settings ----
    QString GetDBName();
    void SetDBName(const QString &value);
    // Writes the version the program started from ("3.00") when the row is missing.
    QString GetDBVersion();
    void SetDBVersion(const QString &value);
    // n = 1..4: captions of the four sections of session notes.
    QString GetSessionNotes(int n);
    void SetSessionNotes(int n, const QString &value);
    qint64 GetDefaultPatStatus();
    void SetDefaultPatStatus(qint64 value);
    double GetDefaultTaxPerc();
    void SetDefaultTaxPerc(double value);
    QString GetTaxName();
    void SetTaxName(const QString &value);
    // Written only by the backup (TdmDB::SetBackupDate).
    QDate GetLastBackup();
    int GetBackupReminder();
    void SetBackupReminder(int days);
    bool GetAllowMultipleLogons();
    void SetAllowMultipleLogons(bool value);
    bool GetAllowEditClinicalNotes();
    void SetAllowEditClinicalNotes(bool value);

    qint64 GetDefaultStaffID(qint64 clinicID);
    void SetDefaultStaffID(qint64 clinicID, qint64 value);
    int GetPatCodeStart(qint64 clinicID);
    void SetPatCodeStart(qint64 clinicID, int value);
    int GetDefaultInterval(qint64 clinicID);
    void SetDefaultInterval(qint64 clinicID, int value);
    int GetInvNumStart(qint64 clinicID);
    void SetInvNumStart(qint64 clinicID, int value);
    int GetRefundNumStart(qint64 clinicID);
    void SetRefundNumStart(qint64 clinicID, int value);
    int GetPONumStart(qint64 clinicID);
    int GetPayNumStart(qint64 clinicID);

    int GetNameFormat(qint64 staffID);
    void SetNameFormat(qint64 staffID, int value);

    // The date LAST_BACKUP holds until the first backup.
    static QDate neverBackedUp() { return QDate(2000, 1, 1); }

    // ---- Value texts ----
    static QString intToText(qint64 value);
    static QString floatToText(double value);
    static QString boolToText(bool value);
    // Days since 30 December 1899, the fraction of the day after the ".".
    static QString dateToText(const QDate &value);
    // Each raises the conversion error "'text' is not a valid ... value" for a text
    // of another type; an empty text gives the default.
    static qint64 textToInt(const QString &text, qint64 def);
    static double textToFloat(const QString &text, double def);
    static bool textToBool(const QString &text, bool def);
    // Also reads the universal date text "dd-mm-yyyy".
    static QDate textToDate(const QString &text, const QDate &def);

private:
    enum class Scope { Global, Clinic, User };
    const TMemTable &rows();
    // Row of the name in the scope, or -1.
    int find(const TMemTable &table, const QString &name, Scope scope, qint64 id) const;
    QString get(const QString &name, Scope scope, qint64 id, const QString &def);
    void set(const QString &name, Scope scope, qint64 id, const QString &value, const QString &caption);
    void markStale();
    TdmDB &db() const;

    TdmDB *m_db;
    QString m_sql;
    qint64 m_staffID = -1;
    int m_updateDepth = 0;
};
