/*
 * Keeps the ticks of a list of staff or rooms, read from a cached query and filtered by clinic.
 * FillResources rebuilds the rows, all ticked, and tells only the view. Each tick change goes
 * through setRow or a loop that sets m_pending, and changed() then calls the rows callback and
 * then the change callback, only when no bulk change is open. BeginBulk and EndBulk nest by a
 * counter, so an operation that touches many rows reports at most once, at the outermost end.
 * Ticks are saved to and restored from the preferences as a comma-separated ID text, with "-1" for
 * all.
 */
#include "diary/resourcelist.h"

#include "base/exceptions.h"
#include "base/prefs.h"
#include "data/dmdb.h"
#include "data/sqlhelpers.h"

#include <QSet>

#include <algorithm>

// Staff are read through Hours, so only members with working hours at a non-deleted clinic appear.
// A member with hours at two clinics gives two rows, since DISTINCT compares the clinic columns
// too.
QString ResourceListSQL(int kind)
{
    // Named columns, not Staff.*: the staff row also holds the password hash.
    if (kind == rkRooms)
        return QStringLiteral("SELECT Room.ID, Room.Name, Clinic.ID AS Clinic_ID, Clinic.Name AS ClinicName "
                              "FROM Room INNER JOIN Clinic ON (Room.Clinic_ID = Clinic.ID) "
                              "WHERE (Clinic.Deleted<>TRUE) ORDER BY ClinicName, Room.Name NOCASE");
    return QStringLiteral("SELECT DISTINCT Staff.ID, Staff.KnownAs, Staff.IsPractitioner, Staff.PrefAppLength, "
                          "Clinic.ID AS Clinic_ID, Clinic.Name AS ClinicName FROM Hours "
                          "INNER JOIN Staff ON (Hours.Staff_ID = Staff.ID) "
                          "INNER JOIN Clinic ON (Hours.Clinic_ID = Clinic.ID) "
                          "WHERE (Staff.Deleted<>TRUE) AND (Clinic.Deleted<>TRUE) ORDER BY ClinicName, KnownAs NOCASE");
}

void TResourceList::FillResources(TdmDB &db, int kind, qint64 clinicID)
{
    m_kind = kind;
    // Every negative clinic becomes -1, the all-clinics value that grouped() tests.
    m_clinic = clinicID < 0 ? -1 : clinicID;
    if (m_showPresence) {
        m_present.clear();
        // Presence is read straight from the database on every fill, not from the cache; each
        // Staff_ID in Logon counts as present.
        auto logon = db.QueryToMemTable(QStringLiteral("SELECT Staff_ID FROM Logon"));
        for (int r = 0; r < logon->rowCount(); ++r)
            m_present.insert(LargeIntValue(logon->value(r, 0)));
    }
    const bool rooms = kind == rkRooms;
    // The cached result holds every clinic and is filtered below, so one cached read serves every
    // clinic.
    auto t = db.CachedMemTable(ResourceListSQL(kind), rooms ? QStringLiteral("Reading Clinic Rooms")
                                                            : QStringLiteral("Reading Clinical Staff"));
    // ID and name are read by position, as the first two columns of both statements; the clinic
    // columns are read by name.
    const int cID = 0, cName = 1, cClinic = t->fieldByName(QStringLiteral("Clinic_ID")),
              cClinicName = t->fieldByName(QStringLiteral("ClinicName"));
    const int cPract = rooms ? -1 : t->fieldByName(QStringLiteral("IsPractitioner"));
    const int cLength = rooms ? -1 : t->fieldByName(QStringLiteral("PrefAppLength"));

    m_rows.clear();
    m_rows.reserve(size_t(t->rowCount()));
    for (int r = 0; r < t->rowCount(); ++r) {
        TResourceRow row;
        row.id = LargeIntValue(t->value(r, cID));
        row.clinicID = LargeIntValue(t->value(r, cClinic));
        if (rooms) {
            // The "no room" row belongs to no clinic; it is listed for every clinic.
            if (row.id == 0 ? !m_includeNoRoom : (m_clinic >= 0 && row.clinicID != m_clinic))
                continue;
        } else {
            if (row.id <= 0 || (m_clinic >= 0 && row.clinicID != m_clinic))
                continue;
            // Practitioners share the staff statement; rows whose IsPractitioner is false are
            // dropped here.
            if (kind == rkPractitioners && !t->value(r, cPract).toBool())
                continue;
            row.prefAppLength = t->value(r, cLength).toInt();
        }
        row.name = t->value(r, cName).toString();
        if (rooms && row.id == 0 && row.name.isEmpty())
            row.name = QStringLiteral("No room");
        row.clinicName = t->value(r, cClinicName).toString();
        row.checked = true;
        m_rows.push_back(row);
    }
    // "No room" belongs to no clinic: first, whichever end the engine sorts an empty clinic name to.
    std::stable_partition(m_rows.begin(), m_rows.end(), [](const TResourceRow &r) { return r.id == 0; });
    // A fill calls only the rows callback, never the change callback. It clears m_pending, so
    // ticks changed inside an open bulk before the fill are not reported when that bulk ends.
    m_pending = false;
    if (m_onRows && m_bulk == 0)
        m_onRows();
}

int TResourceList::rowOf(qint64 id) const
{
    // Returns the first match only; the later rows of a resource listed under several clinics are
    // never returned.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return int(i);
    return -1;
}

// Counts rows, so a resource ticked under two clinics counts twice here and once in
// CountTickedIDs.
int TResourceList::CountTicked() const
{
    int n = 0;
    for (const TResourceRow &r : m_rows)
        n += r.checked ? 1 : 0;
    return n;
}

int TResourceList::CountTickedIDs() const
{
    return int(TickedIDs().size());
}

bool TResourceList::IsTicked(qint64 id) const
{
    const int r = rowOf(id);
    return r >= 0 && m_rows[size_t(r)].checked;
}

// Applies the tick to every row with the same ID, which keeps twin rows in step. m_pending is set
// only when some row actually changes.
void TResourceList::setRow(int row, bool ticked)
{
    const qint64 id = m_rows[size_t(row)].id;
    for (TResourceRow &r : m_rows)
        if (r.id == id && r.checked != ticked) {
            r.checked = ticked;
            m_pending = true;
        }
}

void TResourceList::changed()
{
    // Re-ticking a row that is already ticked changes nothing, so no callback runs. The view is
    // told before the owner.
    if (m_bulk > 0 || !m_pending)
        return;
    m_pending = false;
    if (m_onRows)
        m_onRows();
    if (m_onChange)
        m_onChange();
}

void TResourceList::EndBulk()
{
    // An EndBulk without a matching BeginBulk is ignored; only the outermost end reports.
    if (m_bulk > 0 && --m_bulk == 0)
        changed();
}

void TResourceList::SetTicked(qint64 id, bool ticked)
{
    const int r = rowOf(id);
    if (r < 0)
        return;
    setRow(r, ticked);
    changed();
}

void TResourceList::SetRowTicked(int row, bool ticked)
{
    // A row index outside the list is ignored.
    if (row < 0 || row >= rowCount())
        return;
    setRow(row, ticked);
    changed();
}

QList<qint64> TResourceList::TickedIDs() const
{
    QList<qint64> ids;
    QSet<qint64> seen;
    // Removes duplicates in row order: a resource ticked under clinics 1 and 2 appears once, at
    // the position of its first row.
    for (const TResourceRow &r : m_rows)
        if (r.checked && !seen.contains(r.id)) {
            seen.insert(r.id);
            ids.append(r.id);
        }
    return ids;
}

QString TResourceList::TickedText(bool allAsMinusOne) const
{
    // An empty list gives "" rather than "-1", because the check requires at least one row.
    if (allAsMinusOne && !m_rows.empty() && CountTicked() == rowCount())
        return QStringLiteral("-1");
    QStringList parts;
    for (qint64 id : TickedIDs())
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

void TResourceList::SetTickedText(const QString &text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("-1")) {
        SelectAll();
        return;
    }
    const QList<qint64> ids = ParseIDList(t); // raises on anything but numbers
    const QSet<qint64> wanted(ids.begin(), ids.end());
    // The bulk change makes the many setRow calls report once.
    BeginBulk();
    for (int r = 0; r < rowCount(); ++r)
        setRow(r, wanted.contains(m_rows[size_t(r)].id));
    EndBulk();
}

void TResourceList::TickClinic(qint64 clinicID)
{
    // A resource of that clinic is ticked under its other clinics too (the mirror rule).
    QSet<qint64> wanted;
    // IDs are collected rather than rows. For example, if staff 7 works at clinics 1 and 2,
    // TickClinic(1) ticks both of its rows. Rows with clinic ID 0 are always included.
    for (const TResourceRow &r : m_rows)
        if (r.clinicID == clinicID || r.clinicID == 0)
            wanted.insert(r.id);
    BeginBulk();
    for (TResourceRow &r : m_rows) {
        const bool on = wanted.contains(r.id);
        if (r.checked != on) {
            r.checked = on;
            m_pending = true;
        }
    }
    EndBulk();
}

int TResourceList::TickOnly(qint64 id)
{
    BeginBulk();
    for (TResourceRow &r : m_rows) {
        const bool on = r.id == id;
        if (r.checked != on) {
            r.checked = on;
            m_pending = true;
        }
    }
    EndBulk();
    // When no row has the ID, every row ends up unticked and -1 is returned.
    return rowOf(id);
}

int TResourceList::GetPrefAppLength(qint64 id) const
{
    const int r = rowOf(id);
    // Returns 0 for an unknown ID, and always 0 for rooms, since FillResources sets the length
    // only on staff rows.
    return r < 0 ? 0 : m_rows[size_t(r)].prefAppLength;
}

qint64 TResourceList::FirstTicked() const
{
    for (const TResourceRow &r : m_rows)
        if (r.checked)
            return r.id;
    return 0;
}

void TResourceList::SelectAll()
{
    BeginBulk();
    for (TResourceRow &r : m_rows)
        if (!r.checked) {
            r.checked = true;
            m_pending = true;
        }
    EndBulk();
}

void TResourceList::SelectNone()
{
    BeginBulk();
    for (TResourceRow &r : m_rows)
        if (r.checked) {
            r.checked = false;
            m_pending = true;
        }
    EndBulk();
}

void TResourceList::Invert()
{
    BeginBulk();
    for (TResourceRow &r : m_rows)
        r.checked = !r.checked;
    // Flipping every row is a change whenever there is a row. Twin rows stay equal because they
    // were equal before.
    m_pending = m_pending || !m_rows.empty();
    EndBulk();
}

QString TResourceList::selectOnlyCaption() const
{
    return QStringLiteral("Select this ") + (m_kind == rkRooms ? QStringLiteral("Room") : QStringLiteral("Staff"));
}

QString TResourceList::prefsKey() const
{
    // For example, "3_Staff" for clinic 3's staff and "-1_Room" for the all-clinics rooms. Staff
    // and practitioner lists share a key.
    return QString::number(m_clinic) + (m_kind == rkRooms ? QStringLiteral("_Room") : QStringLiteral("_Staff"));
}

void TResourceList::SaveTicks(TPrefs &prefs, const QString &section) const
{
    prefs.WriteString(section, prefsKey(), true, TickedText(true));
}

void TResourceList::RestoreTicks(TPrefs &prefs, const QString &section)
{
    // An absent key defaults to "-1", so the first visit shows every resource.
    const QString text = prefs.ReadString(section, prefsKey(), true, QStringLiteral("-1"));
    try {
        SetTickedText(text);
    } catch (const EAmbrovexError &) {
        // Not a list of IDs (edited by hand, or damaged): show everything.
        SelectAll();
    }
}
