#pragma once
#include "data/currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class TdmDB;
class TMemTable;

// Field types a record may hold.
enum class RecFieldType { String, Integer, LargeInt, Boolean, Float, Money, Date, Time, DateTime, Memo, Blob, Graphic };

struct RecFieldDef {
    QString name;
    RecFieldType type = RecFieldType::String;
    // A secret (a password hash, a gateway key) is written as a bound parameter, so
    // its value never appears in statement text or in the SQL log.
    bool secret = false;
    // Kept by the program from other rows (a person's account balance): read with the
    // record and written when it is inserted, never by its update, so that an editor
    // open on the row cannot put back a balance that billing has changed since.
    bool derived = false;
};

// Kinds of change told to the controller.
enum class ChangeKind { Inserted = 0, Updated = 1, Deleted = 2 };

class TBaseRec;
// The controller installs this to hear of every save; without it, the database
// module is still told that the table changed, so cached lists are re-read.
using RecordChangeSink = std::function<void(const TBaseRec &record, ChangeKind kind)>;
void setRecordChangeSink(RecordChangeSink sink);

// One row of one table in memory. Derived classes give the class name, table
// number and field list (ID first, the four audit columns last) and typed accessors.
class TBaseRec {
public:
    TBaseRec(QString className, int tableNumber, QVector<RecFieldDef> fields, TdmDB *db = nullptr);
    virtual ~TBaseRec();

    QString className() const { return m_className; }
    // The class name without its first character (TPer -> Per), unless set otherwise.
    virtual QString tableName() const;
    int tableNumber() const { return m_tableNumber; }
    // A copy of the same class with the same values (used for change notifications).
    virtual std::unique_ptr<TBaseRec> clone() const;

    int fieldCount() const { return int(m_defs.size()); }
    const RecFieldDef &fieldDef(int i) const { return m_defs.at(i); }
    int fieldIndex(const QString &name) const; // -1 when unknown

    qint64 GetID() const;
    void SetID(qint64 id);
    void Clear();
    void Load(qint64 id);
    // Returns the ID after saving; nothing is written unless forced, new or modified.
    qint64 Save(bool force = false, bool silent = false, qint64 presetID = -1);
    // Puts back the values of the last load, save or clearing.
    void Revert();
    bool IsModified() const { return m_modified; }
    void SetCreated();
    void SetUpdated();

    QVariant GetField(const QString &name) const;
    void SetField(const QString &name, const QVariant &value);
    bool IsNull(const QString &name) const { return GetField(name).isNull(); }

    // Typed access used by derived classes.
    QString GetString(const QString &name) const { return GetField(name).toString(); }
    qint64 GetLargeInt(const QString &name) const { return GetField(name).toLongLong(); }
    int GetInteger(const QString &name) const { return GetField(name).toInt(); }
    bool GetBool(const QString &name) const { return GetField(name).toBool(); }
    double GetFloat(const QString &name) const { return GetField(name).toDouble(); }
    Currency GetMoney(const QString &name) const;
    QDate GetDate(const QString &name) const { return GetField(name).toDate(); }
    QTime GetTime(const QString &name) const { return GetField(name).toTime(); }
    QDateTime GetDateTime(const QString &name) const { return GetField(name).toDateTime(); }
    QByteArray GetBlob(const QString &name) const { return GetField(name).toByteArray(); }

    void WriteTo(TBaseRec &other) const;
    void ReadFrom(const TBaseRec &other);
    // Copies into / from the fields of the same name of one row of a memory table.
    void WriteToDataSet(TMemTable &table, int row) const;
    void ReadFromDataSet(const TMemTable &table, int row);

    // The statement Save would run now, and its parameters (for tests and the SQL window).
    QString BuildInsertSQL() const;
    QString BuildUpdateSQL() const;

    // UpdatedDT and UP_Staff_ID as loaded (for the check for changes by other users).
    QDateTime loadedUpdatedDT() const { return m_loadedUpdated; }
    qint64 loadedUpdatedStaff() const { return m_loadedUpdatedStaff; }
    // Has another user saved (or deleted: "Record Not Found") the row since it was loaded?
    bool StoredStampDiffers();

    // What a save changes in the record itself (its values with the ID and stamps, the
    // values Revert goes back to, the loaded stamp), so that a save whose transaction was
    // rolled back can be undone in memory too.
    struct SaveState {
        QVector<QVariant> values;
        QVector<QVariant> clean;
        bool modified = false;
        QDateTime loadedUpdated;
        qint64 loadedUpdatedStaff = 0;
    };
    SaveState saveState() const;
    void restoreSaveState(const SaveState &state);
    // Tells the program of a save made with `silent` (once its transaction is committed).
    void Announce(ChangeKind kind) const;

    // The database the record works with; none for a record that is only filled and read.
    TdmDB *database() const { return m_db; }

protected:
    // Raises when the record was made without a database.
    TdmDB &db() const;

private:
    // The values now are the ones to go back to; the record is unmodified.
    void markClean();
    QString valueSQL(int i) const;
    QVariant normalise(int i, const QVariant &value) const;
    QVector<struct BoundParam> streamParams(const QString &sql) const;

    QString m_className;
    int m_tableNumber;
    QVector<RecFieldDef> m_defs;
    QVector<QVariant> m_values;
    QVector<QVariant> m_clean; // the values Revert puts back
    bool m_modified = false;
    TdmDB *m_db;
    QDateTime m_loadedUpdated;
    qint64 m_loadedUpdatedStaff = 0;
};
