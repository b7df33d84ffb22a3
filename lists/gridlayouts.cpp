/*
 * Reads, saves and deletes the Layout rows of a list class through TBaseRec records and
 * memory-table queries. FindGridLayout matches an upper-cased name within a class and passes the
 * ID to LoadGridLayout, which checks that the row exists before loading the full record.
 * SaveGridLayout uses that lookup to overwrite a layout of the same name or insert a new one.
 * Captions go to Data2 as one comma-joined string and come back through LayoutCaptions.
 */
#include "lists/gridlayouts.h"

#include "base/exceptions.h"
#include "data/baserec.h"
#include "data/dmdb.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "records/deleteops.h"
#include "records/recfields.h"


namespace {

TBaseRec layoutRecord(TdmDB &db)
{
    // A fresh record over the Layout schema's fields, bound to db.
    return TBaseRec(QStringLiteral("TLayout"), tnLayout, schemaFieldDefs(QStringLiteral("Layout")), &db);
}

GridLayout fromRecord(const TBaseRec &rec)
{
    GridLayout l;
    l.id = rec.GetID();
    l.name = rec.GetString(QStringLiteral("Name"));
    l.data = rec.GetBlob(QStringLiteral("Data"));
    l.data2 = rec.GetString(QStringLiteral("Data2"));
    return l;
}

} // namespace

QVector<GridLayout> GridLayoutList(TdmDB &db, const QString &className)
{
    // Only ID, Name and Data2 are selected, so Data stays empty in every listed layout. Rows with
    // an ID of 0 or below are skipped.
    auto t = db.QueryToMemTable(QStringLiteral("SELECT ID, Name, Data2 FROM Layout WHERE (ID>0) AND (ClassRef=")
                                + SQLStr(className) + QStringLiteral(") ORDER BY Name NOCASE"));
    QVector<GridLayout> out;
    for (int r = 0; r < t->rowCount(); ++r) {
        GridLayout l;
        l.id = LargeIntValue(t->value(r, 0));
        l.name = t->value(r, 1).toString();
        l.data2 = t->value(r, 2).toString();
        out << l;
    }
    return out;
}

GridLayout LoadGridLayout(TdmDB &db, qint64 id)
{
    if (id <= 0)
        return {};
    // The existence check comes first, so a missing ID returns the empty layout (id -1) rather
    // than going on to a record load.
    auto t = db.QueryToMemTable(QStringLiteral("SELECT ID FROM Layout WHERE ID=") + SQLInt(id));
    if (t->rowCount() == 0)
        return {};
    TBaseRec rec = layoutRecord(db);
    rec.Load(id);
    return fromRecord(rec);
}

GridLayout FindGridLayout(TdmDB &db, const QString &className, const QString &name)
{
    auto t = db.QueryToMemTable(QStringLiteral("SELECT ID FROM Layout WHERE (ClassRef=") + SQLStr(className)
                                + QStringLiteral(") AND (UPPER(Name)=") + SQLStrUpper(name) + QStringLiteral(") AND (ID>0)"));
    if (t->rowCount() == 0)
        return {};
    return LoadGridLayout(db, LargeIntValue(t->value(0, 0)));
}

QString LayoutSaveName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.compare(QLatin1StringView(kDefaultLayoutName), Qt::CaseInsensitive) == 0)
        throw EFriendlyException(QStringLiteral("You cannot overwrite the default grid layout.\rPlease enter another name.|"
                                 "Cannot Overwrite Default Layout"));
    // "_def" in any case maps to the default name. It is the only name that LayoutSaveName lets
    // through as the default layout.
    if (n.compare(QLatin1String("_def"), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(kDefaultLayoutName);
    return n;
}

qint64 SaveGridLayout(TdmDB &db, const QString &className, const QString &name, const QByteArray &data,
                      const QStringList &tickedCaptions)
{
    const QString stored = LayoutSaveName(name);
    const GridLayout existing = FindGridLayout(db, className, stored);
    TBaseRec rec = layoutRecord(db);
    // An existing layout is loaded first, so the save keeps its ID. SetID(-1) marks the record as
    // new.
    if (existing.id > 0)
        rec.Load(existing.id);
    else
        rec.SetID(-1);
    rec.SetField(QStringLiteral("Name"), stored);
    rec.SetField(QStringLiteral("ClassRef"), className);
    rec.SetField(QStringLiteral("Staff_ID"), qint64(0));
    rec.SetField(QStringLiteral("Clinic_ID"), qint64(0));
    rec.SetField(QStringLiteral("Data"), data);
    rec.SetField(QStringLiteral("Data2"), LayoutCaptionsText(tickedCaptions));
    return rec.Save(true);
}

bool LayoutDeletable(const QString &name)
{
    // Trimmed and compared without regard to case, the same test that LayoutSaveName applies.
    return name.trimmed().compare(QLatin1StringView(kDefaultLayoutName), Qt::CaseInsensitive) != 0;
}

void DeleteGridLayout(TdmDB &db, qint64 id)
{
    DeleteRecord(db, tnLayout, id);
}

QStringList LayoutCaptions(const QString &data2)
{
    QStringList out;
    // Blank entries are dropped and the rest are trimmed, so "Name, ,Phone" gives Name and Phone.
    for (const QString &c : data2.split(u','))
        if (!c.trimmed().isEmpty())
            out << c.trimmed();
    return out;
}

QString LayoutCaptionsText(const QStringList &captions)
{
    // Joined without spaces; a caption that itself contains a comma comes back from LayoutCaptions
    // as two captions.
    return captions.join(u',');
}
