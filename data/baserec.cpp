/*
 * Holds one table row in memory as variants indexed like the field definitions, with the ID at
 * index 0, and moves it to and from the database as generated SQL. Every value that is set or read
 * is normalised to one variant type per field type. Load, Save, Clear and the copy methods take a
 * clean snapshot, which Revert returns to. Load and Save also remember the UpdatedDT and
 * UP_Staff_ID stamp, which StoredStampDiffers compares with the stored one. After a save that is
 * not silent, the installed sink is told of the change, or otherwise the database module is told
 * the table changed.
 */
#include "data/baserec.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "data/sqlhelpers.h"

namespace {

RecordChangeSink &sink()
{
    // A function-local static, so it exists when first used whatever the initialisation order.
    // While it is empty, Announce falls back to the database module.
    static RecordChangeSink s;
    return s;
}

bool isStream(RecFieldType t)
{
    // Values of these types never go into statement text. valueSQL writes a :Stream_ placeholder
    // for them, and streamParams binds the value.
    return t == RecFieldType::Blob || t == RecFieldType::Graphic || t == RecFieldType::Memo;
}


} // namespace

void setRecordChangeSink(RecordChangeSink s)
{
    sink() = std::move(s);
}

TBaseRec::TBaseRec(QString className, int tableNumber, QVector<RecFieldDef> fields, TdmDB *db)
    : m_className(std::move(className)), m_tableNumber(tableNumber), m_defs(std::move(fields)), m_db(db)
{
    // The values must be sized before Clear, which writes one value per definition.
    m_values.resize(m_defs.size());
    Clear();
}

TBaseRec::~TBaseRec() = default;

TdmDB &TBaseRec::db() const
{
    if (!m_db)
        throw EAmbrovexError(QStringLiteral("TBaseRec"), QStringLiteral("db"), QStringLiteral("no database module"));
    return *m_db;
}

QString TBaseRec::tableName() const
{
    // For example, the class name TPer gives the table Per.
    return m_className.mid(1);
}

std::unique_ptr<TBaseRec> TBaseRec::clone() const
{
    // The copy is a plain TBaseRec with the same class name, table number, definitions and
    // database. ReadFrom then gives it the values and loaded stamp and leaves it unmodified.
    auto copy = std::make_unique<TBaseRec>(m_className, m_tableNumber, m_defs, m_db);
    copy->ReadFrom(*this);
    return copy;
}

int TBaseRec::fieldIndex(const QString &name) const
{
    // A linear search that ignores case, so "id" finds index 0. When names repeat, the first
    // definition wins.
    for (int i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qint64 TBaseRec::GetID() const
{
    // value(0) yields an invalid variant when there are no fields. Both that and a NULL ID read as
    // -1, which Save takes to mean a new record.
    const QVariant v = m_values.value(0);
    return v.isNull() ? -1 : v.toLongLong();
}

void TBaseRec::SetID(qint64 id)
{
    // A negative ID stores NULL, so the record reads as new again. The record is marked modified
    // even if the ID was already NULL.
    m_values[0] = id < 0 ? QVariant() : QVariant(id);
    m_modified = true;
}

void TBaseRec::Clear()
{
    // References read "none" (0); booleans are never NULL in the schema, so they start false.
    for (int i = 0; i < m_defs.size(); ++i) {
        // Index 0 is the ID. It is left NULL so that a cleared record reads as new (-1).
        if (m_defs[i].type == RecFieldType::LargeInt && i > 0)
            m_values[i] = QVariant(qint64(0));
        else if (m_defs[i].type == RecFieldType::Boolean)
            m_values[i] = QVariant(false);
        else
            m_values[i] = QVariant();
    }
    markClean();
    // Clearing also forgets the loaded stamp, so StoredStampDiffers has only an empty stamp to
    // compare with.
    m_loadedUpdated = {};
    m_loadedUpdatedStaff = 0;
}

QVariant TBaseRec::normalise(int i, const QVariant &value) const
{
    // Both NULL and invalid input become a null variant, whatever the field type.
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (m_defs[i].type) {
    case RecFieldType::String:
    case RecFieldType::Memo: return QVariant(value.toString());
    // Integer fields are held as qint64, like LargeInt, after passing through int. For example,
    // "42" becomes qint64 42.
    case RecFieldType::Integer: return QVariant(qint64(value.toInt()));
    case RecFieldType::LargeInt: return QVariant(value.toLongLong());
    case RecFieldType::Boolean: return QVariant(value.toBool());
    case RecFieldType::Float: return QVariant(value.toDouble());
    // Money is held as a Currency, which GetMoney extracts with value<Currency>().
    case RecFieldType::Money: return QVariant::fromValue(Currency::fromVariant(value));
    case RecFieldType::Date:
        // A date-time given to a Date field keeps only its date, and a Time field keeps only the
        // time. Other inputs convert directly.
        return QVariant(value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate());
    case RecFieldType::Time:
        return QVariant(value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime());
    case RecFieldType::DateTime: {
        // Milliseconds are kept, as they are written: two saves within one second differ.
        return QVariant(value.toDateTime());
    }
    case RecFieldType::Blob:
    case RecFieldType::Graphic: return QVariant(value.toByteArray());
    }
    return value;
}

QVariant TBaseRec::GetField(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw EAmbrovexError(QStringLiteral("TBaseRec"), QStringLiteral("GetField"),
                             QStringLiteral("unknown field : ") + name);
    return m_values[i];
}

void TBaseRec::SetField(const QString &name, const QVariant &value)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw EAmbrovexError(QStringLiteral("TBaseRec"), QStringLiteral("SetField"),
                             QStringLiteral("FieldType not supported for field name : ") + name);
    const QVariant v = normalise(i, value);
    // The value is left alone only when both its value and its nullness match. Storing an equal
    // value therefore does not mark the record modified.
    if (v == m_values[i] && v.isNull() == m_values[i].isNull())
        return;
    m_values[i] = v;
    m_modified = true;
}

Currency TBaseRec::GetMoney(const QString &name) const
{
    const QVariant v = GetField(name);
    return v.isNull() ? Currency() : v.value<Currency>();
}

QString TBaseRec::valueSQL(int i) const
{
    const RecFieldDef &def = m_defs[i];
    // Stream types and secrets become named placeholders; for example, a field Photo gives
    // :Stream_Photo. streamParams binds these later, so their contents never enter the statement.
    if (isStream(def.type) || def.secret)
        return QStringLiteral(":Stream_") + def.name;
    const QVariant &v = m_values[i];
    if (v.isNull())
        return def.type == RecFieldType::Boolean ? SQLBool(false) : QStringLiteral("NULL");
    switch (def.type) {
    case RecFieldType::String: return SQLStr(v.toString());
    case RecFieldType::Integer:
    case RecFieldType::LargeInt: return QString::number(v.toLongLong());
    case RecFieldType::Boolean: return SQLBool(v.toBool());
    case RecFieldType::Float: return SQLFloat(v.toDouble());
    case RecFieldType::Money: {
        const Currency amount = v.value<Currency>();
        // The embedded engine keeps money as a double: 15 significant digits are exact.
        // Refuse what it cannot hold rather than store a different amount.
        constexpr qint64 kExactLimit = Q_INT64_C(1000000000000000); // 10^11 in ten-thousandths
        // Only the SQLite engine is checked. raw() is in ten-thousandths, so a raw value of 10^15
        // is 100,000,000,000.0000, and any magnitude from there upward is refused with a friendly
        // error.
        if (db().engineKind() == SqlEngineKind::Sqlite && (amount.raw() >= kExactLimit || amount.raw() <= -kExactLimit))
            throw EFriendlyException(QStringLiteral("The amount ") + amount.toString() + QStringLiteral(" in ")
                                     + db().FieldCaption(def.name)
                                     + QStringLiteral(" is too large to be stored.|Amount Too Large"));
        return SQLCurr(amount);
    }
    case RecFieldType::Date: return SQLDate(v.toDate());
    case RecFieldType::Time: return SQLTime(v.toTime());
    case RecFieldType::DateTime: return SQLDateTime(v.toDateTime());
    default: break;
    }
    throw EAmbrovexError(QStringLiteral("TBaseRec"), QStringLiteral("GetFieldsAndVals"),
                         QStringLiteral("FieldType not supported for field name : ") + def.name);
}

QString TBaseRec::BuildInsertSQL() const
{
    QStringList names, values;
    // The insert writes every column, including the ID and the derived fields.
    for (int i = 0; i < m_defs.size(); ++i) {
        names << m_defs[i].name;
        values << valueSQL(i);
    }
    return BuildSQLInsert(tableName(), names, values);
}

QString TBaseRec::BuildUpdateSQL() const
{
    QStringList names, values;
    // The loop starts at 1 because the ID appears only in the WHERE clause. Derived fields are
    // skipped, so their stored values stay untouched.
    for (int i = 1; i < m_defs.size(); ++i) {
        if (m_defs[i].derived)
            continue;
        names << m_defs[i].name;
        values << valueSQL(i);
    }
    return BuildSQLUpdate(tableName(), names, values,
                          QStringLiteral("WHERE (ID=") + QString::number(GetID()) + QLatin1Char(')'));
}

QVector<BoundParam> TBaseRec::streamParams(const QString &sql) const
{
    QVector<BoundParam> params;
    const QLatin1String marker(":Stream_");
    int pos = 0;
    // Finds each :Stream_ marker in turn. A name ends at a space, ')' or ',', or at the end of the
    // text.
    while ((pos = int(sql.indexOf(marker, pos))) >= 0) {
        int end = pos + marker.size();
        while (end < sql.size() && sql.at(end) != QLatin1Char(' ') && sql.at(end) != QLatin1Char(')')
               && sql.at(end) != QLatin1Char(','))
            ++end;
        const QString name = sql.mid(pos + marker.size(), end - pos - marker.size());
        // Names that are not fields are skipped. For example, ":Stream_Photo)" yields the
        // parameter Stream_Photo bound to the Photo field's value.
        const int i = fieldIndex(name);
        if (i >= 0) {
            QVariant v = m_values[i];
            // An empty text is stored as NULL, as for every other text.
            if (m_defs[i].type == RecFieldType::Memo && v.toString().isEmpty())
                v = QVariant();
            params.append({QStringLiteral("Stream_") + name, v});
        }
        // Resuming after the name keeps the same marker from being found twice.
        pos = end;
    }
    return params;
}

void TBaseRec::Load(qint64 id)
{
    TWorkScope work(db().work(), QString());
    QStringList names;
    for (const RecFieldDef &d : m_defs)
        names << d.name;
    // The key as a parameter: the statement is then the same for every record of the
    // table, and a server prepares and plans it once.
    auto r = db().OpenQueryParams(QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                                      + tableName() + QStringLiteral(" WHERE (ID=:ID)"),
                                  {{QStringLiteral("ID"), QVariant(id)}});
    // When no row is found, the friendly "Record Not Found" error is raised and the values stay as
    // they were.
    if (!r->next())
        throw EFriendlyException(QStringLiteral("The requested record could not be found (") + tableName()
                                 + QLatin1Char(':') + QString::number(id)
                                 + QStringLiteral(").\rIt may have been deleted by another user or process.|Record "
                                                  "Not Found"));
    for (int i = 0; i < m_defs.size(); ++i) {
        // Columns are read by position, which matches the SELECT list built from the definitions
        // in the same order.
        QVariant v = normalise(i, r->value(i));
        // Text columns read back NULL as an empty text.
        if (v.isNull() && (m_defs[i].type == RecFieldType::String || m_defs[i].type == RecFieldType::Memo))
            v = QVariant(QString());
        m_values[i] = v;
    }
    markClean();
    // The record needs UpdatedDT and UP_Staff_ID fields. Without them, GetField raises here after
    // the values have already been taken and marked clean.
    m_loadedUpdated = GetField(QStringLiteral("UpdatedDT")).toDateTime();
    m_loadedUpdatedStaff = GetField(QStringLiteral("UP_Staff_ID")).toLongLong();
}

qint64 TBaseRec::Save(bool force, bool silent, qint64 presetID)
{
    qint64 id = GetID();
    bool isNew = id == -1;
    // An existing, unmodified record is not written unless force is set, and its ID is returned
    // unchanged.
    if (!force && !isNew && !m_modified)
        return id;

    // At most two passes are made. The second runs only when an update touched no row, and it
    // inserts the record instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString sql;
        try {
            if (isNew) {
                // presetID lets the caller choose the ID of a new row; otherwise the database
                // hands one out. The stamps are set before the SQL is built, so the statement
                // carries them.
                id = presetID >= 0 ? presetID : db().NewID();
                SetID(id);
                SetCreated();
                SetUpdated();
                sql = BuildInsertSQL();
            } else {
                SetUpdated();
                sql = BuildUpdateSQL();
            }
            // With no stream or secret placeholders the plain statement runs; otherwise the
            // collected values are bound to it.
            const QVector<BoundParam> params = streamParams(sql);
            if (params.isEmpty())
                db().ExecSQL(sql);
            else
                db().ExecSQLStreams(sql, params);
        } catch (...) {
            // A failed insert leaves the ID NULL, so the record is still new and a retry asks for
            // a fresh ID. The stamps that were set stay in place.
            if (isNew)
                m_values[0] = QVariant();
            throw;
        }
        // The row was deleted by another user meanwhile: store it again as a new row.
        if (!isNew && db().LastRowsAffected() == 0) {
            isNew = true;
            m_values[0] = QVariant();
            // The preset ID is dropped for the re-insert, so the database hands out a new ID.
            presetID = -1;
            continue;
        }
        break;
    }
    // The record becomes clean with the new stamp only after a successful write.
    // StoredStampDiffers then compares against what was just stored.
    markClean();
    m_loadedUpdated = GetField(QStringLiteral("UpdatedDT")).toDateTime();
    m_loadedUpdatedStaff = GetField(QStringLiteral("UP_Staff_ID")).toLongLong();

    if (!silent)
        Announce(isNew ? ChangeKind::Inserted : ChangeKind::Updated);
    return id;
}

void TBaseRec::Announce(ChangeKind kind) const
{
    // Without a sink, the table name is passed padded with spaces; for example, table Per is
    // reported as " Per ".
    if (sink())
        sink()(*this, kind);
    else
        db().TableChanged(QLatin1Char(' ') + tableName() + QLatin1Char(' '));
}

TBaseRec::SaveState TBaseRec::saveState() const
{
    return {m_values, m_clean, m_modified, m_loadedUpdated, m_loadedUpdatedStaff};
}

void TBaseRec::restoreSaveState(const SaveState &state)
{
    m_values = state.values;
    m_clean = state.clean;
    m_modified = state.modified;
    m_loadedUpdated = state.loadedUpdated;
    m_loadedUpdatedStaff = state.loadedUpdatedStaff;
}

bool TBaseRec::StoredStampDiffers()
{
    // Any difference counts: stamps have whole seconds and come from each writer's
    // own clock, so "later than" would miss saves in the same second or from a slow clock.
    const RecordStamp stored = db().GetRecordStamp(tableName(), GetID());
    return stored.updated != m_loadedUpdated || stored.staffID != m_loadedUpdatedStaff;
}

void TBaseRec::Revert()
{
    // Returns to the snapshot of the last markClean, taken by Clear, Load, Save, ReadFrom or
    // ReadFromDataSet.
    m_values = m_clean;
    m_modified = false;
}

void TBaseRec::markClean()
{
    m_clean = m_values;
    m_modified = false;
}

void TBaseRec::SetCreated()
{
    SetField(QStringLiteral("CreatedDT"), QDateTime::currentDateTime());
    // Without a database, the staff stamp is 0.
    SetField(QStringLiteral("CR_Staff_ID"), (m_db ? m_db->stampStaffID() : 0));
}

void TBaseRec::SetUpdated()
{
    SetField(QStringLiteral("UpdatedDT"), QDateTime::currentDateTime());
    SetField(QStringLiteral("UP_Staff_ID"), (m_db ? m_db->stampStaffID() : 0));
}

void TBaseRec::WriteTo(TBaseRec &other) const
{
    // Copies only between records with the same class name. The target is marked modified so that
    // its next Save writes it, but its clean snapshot and loaded stamp are kept.
    if (other.m_className != m_className)
        throw EAmbrovexError(QStringLiteral("TBaseRec"), QStringLiteral("WriteTo"),
                             QStringLiteral("cannot assign different class types! ") + m_className
                                 + QStringLiteral(" & ") + other.m_className);
    other.m_values = m_values;
    other.m_modified = true;
}

void TBaseRec::ReadFrom(const TBaseRec &other)
{
    if (other.m_className != m_className)
        throw EAmbrovexError(QStringLiteral("TBaseRec"), QStringLiteral("ReadFrom"),
                             QStringLiteral("cannot assign different class types! ") + m_className
                                 + QStringLiteral(" & ") + other.m_className);
    m_values = other.m_values;
    // Unlike WriteTo, this also brings over the loaded stamp and leaves the record clean.
    m_loadedUpdated = other.m_loadedUpdated;
    m_loadedUpdatedStaff = other.m_loadedUpdatedStaff;
    markClean();
}

void TBaseRec::WriteToDataSet(TMemTable &table, int row) const
{
    for (int i = 0; i < m_defs.size(); ++i) {
        // Columns are matched to fields by name. Fields with no matching column are skipped, and
        // the table's other columns are left as they are.
        const int c = table.fieldIndex(m_defs[i].name);
        if (c >= 0)
            table.setValue(row, c, m_values[i]);
    }
}

void TBaseRec::ReadFromDataSet(const TMemTable &table, int row)
{
    for (int i = 0; i < m_defs.size(); ++i) {
        const int c = table.fieldIndex(m_defs[i].name);
        // Fields without a column keep their current values, yet the whole record is then marked
        // clean.
        if (c >= 0)
            m_values[i] = normalise(i, table.value(row, c));
    }
    markClean();
}
