#pragma once
// Rows the window tests start from, written through the record base like the
// program writes them.
#include "data/baserec.h"
#include "data/dmdb.h"
#include "data/schema.h"
#include "records/recfields.h"

#include <QVariantHash>

inline qint64 addRow(TdmDB &db, const QString &table, const QVariantHash &values)
{
    TBaseRec rec(QLatin1Char('T') + table, schemaTable(table)->number, schemaFieldDefs(table), &db);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        rec.SetField(it.key(), it.value());
    return rec.Save(false, true);
}

inline qint64 addStaff(TdmDB &db, const QString &knownAs, const QString &username)
{
    return addRow(db, QStringLiteral("Staff"), {{QStringLiteral("KnownAs"), knownAs}, {QStringLiteral("Username"), username}});
}

inline qint64 addClinic(TdmDB &db, const QString &name, bool hidden = false)
{
    return addRow(db, QStringLiteral("Clinic"), {{QStringLiteral("Name"), name}, {QStringLiteral("Deleted"), hidden}});
}

// resource: 1 supervisor, 2 full, 3 read-only, 400 + n a feature (custom rights).
inline void grantAccess(TdmDB &db, qint64 staffID, int resource, bool readOnly = false)
{
    addRow(db, QStringLiteral("Access"),
           {{QStringLiteral("Staff_ID"), staffID}, {QStringLiteral("Resource"), resource}, {QStringLiteral("ReadOnly"), readOnly}});
}

// A staff member works at a clinic when they have hours there.
inline void addHours(TdmDB &db, qint64 clinicID, qint64 staffID)
{
    addRow(db, QStringLiteral("Hours"),
           {{QStringLiteral("Clinic_ID"), clinicID}, {QStringLiteral("Staff_ID"), staffID}, {QStringLiteral("DayOfWeek"), 0}});
}
