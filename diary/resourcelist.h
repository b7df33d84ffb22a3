#pragma once
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class TdmDB;
class TPrefs;

// Which resources a resource list holds.
enum ResourceKind : int {
    rkStaff = 0,         // staff members with working hours
    rkPractitioners = 1, // practitioners with working hours
    rkRooms = 2,         // rooms
};

struct TResourceRow {
    qint64 id = 0;
    QString name;
    bool checked = true;
    qint64 clinicID = 0;
    QString clinicName;
    int prefAppLength = 0;
};

// The ticks of a list of practitioners or rooms, without the widget that shows them:
// the diary chooses the columns it shows with it, the free-time search whom and where
// to search, the send-message dialog the recipients. A resource that belongs to two
// clinics is listed once under each in an all-clinics list; both rows always carry
// the same tick.
//
// Every operation that changes ticks tells the view (rowsChanged) and then the owner
// (the change callback) once at its end; filling the list tells only the view.
class TResourceList {
public:
    // Reads the resources of a kind for one clinic, or of every clinic (-1; the rows
    // are then grouped by clinic). Every row starts ticked.
    void FillResources(TdmDB &db, int kind, qint64 clinicID);

    int kind() const { return m_kind; }
    qint64 clinicID() const { return m_clinic; }
    bool grouped() const { return m_clinic == -1; }
    const std::vector<TResourceRow> &rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    // The first row with the ID, -1 when none.
    int rowOf(qint64 id) const;

    int CountTicked() const;
    int CountTickedIDs() const;
    bool IsTicked(qint64 id) const;
    void SetTicked(qint64 id, bool ticked);
    // A click on one row's tick box.
    void SetRowTicked(int row, bool ticked);
    QList<qint64> TickedIDs() const;
    // "-1" when allAsMinusOne and every row is ticked; else the ticked IDs, comma-separated.
    QString TickedText(bool allAsMinusOne) const;
    // "": untick all; "-1": tick all; else exactly the listed IDs. Raises EAmbrovexError
    // when the text holds anything but whole numbers.
    void SetTickedText(const QString &text);
    // Exactly the rows of that clinic and those of no clinic.
    void TickClinic(qint64 clinicID);
    // Exactly the rows of that ID; returns its first row (-1 when none).
    int TickOnly(qint64 id);
    int GetPrefAppLength(qint64 id) const;
    qint64 FirstTicked() const;
    void SelectAll();
    void SelectNone();
    void Invert();

    // "Select this Staff" or "Select this Room".
    QString selectOnlyCaption() const;

    // The list of rooms also holds the "no room" row (ID 0). Default true.
    void setIncludeNoRoom(bool on) { m_includeNoRoom = on; }
    bool includeNoRoom() const { return m_includeNoRoom; }
    // Staff members who are logged on are marked (read again at every fill). Default false.
    void setShowPresence(bool on) { m_showPresence = on; }
    bool showPresence() const { return m_showPresence; }
    bool isPresent(qint64 id) const { return m_showPresence && m_present.contains(id); }

    void setChangeCallback(std::function<void()> callback) { m_onChange = std::move(callback); }
    void setRowsChanged(std::function<void()> callback) { m_onRows = std::move(callback); }
    // While a bulk change runs (nested), neither callback is called; the outermost end
    // calls both once.
    void BeginBulk() { ++m_bulk; }
    void EndBulk();
    int bulkCount() const { return m_bulk; }

    // The ticks are kept per user, clinic and kind in the preferences (section
    // "TDiaryFrame", key clinic + "_Staff" or "_Room"; "-1" all, "" none). Restoring
    // an unreadable text ticks all.
    QString prefsKey() const;
    void SaveTicks(TPrefs &prefs, const QString &section = QStringLiteral("TDiaryFrame")) const;
    void RestoreTicks(TPrefs &prefs, const QString &section = QStringLiteral("TDiaryFrame"));

private:
    void setRow(int row, bool ticked); // and its twins
    void changed();

    int m_kind = rkStaff;
    qint64 m_clinic = -1;
    std::vector<TResourceRow> m_rows;
    bool m_includeNoRoom = true;
    bool m_showPresence = false;
    QSet<qint64> m_present;
    int m_bulk = 0;
    bool m_pending = false;
    std::function<void()> m_onChange;
    std::function<void()> m_onRows;
};

// The SQL the list reads for a kind (cached; read whole and then filtered by clinic).
QString ResourceListSQL(int kind);
