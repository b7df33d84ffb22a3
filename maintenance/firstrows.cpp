/*
 * Fills a new, empty database with the rows it needs before anyone can log on, and suggests a
 * username and a folder for it. WriteFirstRows saves through TBaseRec and TStaff in order, each
 * row's new ID feeding the rows after it: clinic, person, staff, access, then hours. It starts no
 * transaction of its own.
 */
#include "maintenance/firstrows.h"

#include "data/baserec.h"
#include "data/dmdb.h"
#include "data/schema.h"
#include "maintenance/backup.h"
#include "records/recfields.h"
#include "records/staff.h"

#include <QFileInfo>
#include <QTime>

namespace {

// Builds a generic record for table from the schema, named "T" + table, sets the given fields and
// returns the ID that Save gives back.
qint64 saveRow(TdmDB &db, const QString &table, const QList<QPair<QString, QVariant>> &values)
{
    TBaseRec rec(QLatin1Char('T') + table, schemaTable(table)->number, schemaFieldDefs(table), &db);
    for (const auto &v : values)
        rec.SetField(v.first, v.second);
    return rec.Save(false, true);
}

} // namespace

QString SuggestedUsername(const QString &firstname, const QString &lastname)
{
    const QString first = firstname.trimmed();
    // "  anne ", "smith" gives "ASMITH": only the first letter of the trimmed first name is kept.
    return (first.isEmpty() ? QString() : first.left(1).toUpper()) + lastname.trimmed().toUpper();
}

void WriteFirstRows(TdmDB &db, const FirstRows &rows)
{
    const qint64 clinic = saveRow(db, QStringLiteral("Clinic"), {{QStringLiteral("Name"), rows.clinicName}});
    const qint64 person = saveRow(db, QStringLiteral("Per"),
                                  {{QStringLiteral("Title"), rows.title},
                                   {QStringLiteral("Firstname"), rows.firstname},
                                   {QStringLiteral("Lastname"), rows.lastname}});
    TStaff staff(&db);
    // Trimmed again so that a missing first or last name leaves no blank at either end.
    staff.SetKnownAs((rows.firstname.trimmed() + QLatin1Char(' ') + rows.lastname.trimmed()).trimmed());
    staff.SetUsername(rows.username);
    staff.SetPassword(rows.password);
    staff.SetIsPractitioner(true);
    staff.SetPrefAppLength(30);
    staff.SetPer_ID(person);
    const qint64 staffID = staff.Save(false, true);
    saveRow(db, QStringLiteral("Access"),
            {{QStringLiteral("Staff_ID"), staffID}, {QStringLiteral("Resource"), 1}, {QStringLiteral("ReadOnly"), false}});
    // The clinic's opening hours (no staff member) and the staff member's working hours.
    for (const qint64 who : {qint64(0), staffID})
        for (int day = 0; day < 5; ++day)
            saveRow(db, QStringLiteral("Hours"),
                    {{QStringLiteral("Clinic_ID"), clinic},
                     {QStringLiteral("Staff_ID"), who},
                     {QStringLiteral("Room_ID"), 0},
                     {QStringLiteral("DayOfWeek"), day},
                     {QStringLiteral("Start"), QTime(9, 0)},
                     {QStringLiteral("Finish"), QTime(17, 0)}});
}

QString SuggestedDatabaseFolder(const QString &parent, const QString &name)
{
    QString words = name.toLower();
    // "st john-smith" becomes "St John-Smith" here, then "St_John-Smith" before cleaning.
    for (int i = 0; i < words.size(); ++i)
        if (i == 0 || words.at(i - 1) == QLatin1Char(' ') || words.at(i - 1) == QLatin1Char('-'))
            words[i] = words.at(i).toUpper();
    words.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString base = parent + QStringLiteral("/DB_") + CleanDatabaseName(words);
    QString folder = base;
    // While base exists, tries base1, base2 and so on until a name is free.
    for (int n = 1; QFileInfo::exists(folder); ++n)
        folder = base + QString::number(n);
    return folder;
}
