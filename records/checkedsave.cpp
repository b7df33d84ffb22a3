/*
 * Wraps a record save in a stamp check. StoredStampIfChanged reads the row's current stamp. Save
 * locks the row, compares the stamps, writes and commits in one transaction, and announces the
 * change only after the commit.
 */
#include "records/checkedsave.h"

#include "data/baserec.h"
#include "data/sqlhelpers.h"

namespace CheckedSave {

RecordStamp LoadedStamp(const TBaseRec &record)
{
    return {record.loadedUpdatedDT(), record.loadedUpdatedStaff()};
}

std::optional<RecordStamp> StoredStampIfChanged(const TBaseRec &record, const RecordStamp &expected)
{
    TdmDB *db = record.database();
    const RecordStamp stored = db->GetRecordStamp(record.tableName(), record.GetID());
    if (stored == expected)
        return std::nullopt;
    return stored;
}

namespace {

void lockRow(TdmDB &db, const TBaseRec &record)
{
    // On the server a row lock serialises the savers of this record; the embedded
    // engine's transaction already holds the database's write lock.
    if (db.engineKind() == SqlEngineKind::Postgres)
        db.OpenQuery(QStringLiteral("SELECT ID FROM ") + record.tableName() + QStringLiteral(" WHERE ID=")
                     + SQLInt(record.GetID()) + QStringLiteral(" FOR UPDATE"));
}

} // namespace

Result Save(TBaseRec &record, const RecordStamp &expected, const std::function<void()> &extra)
{
    TdmDB &db = *record.database();
    const TBaseRec::SaveState before = record.saveState();
    // A record not yet stored has a negative ID, so it has no row to lock and no stamp to check.
    const bool isNew = record.GetID() < 0;
    Result result;
    db.BeginTrans();
    try {
        if (!isNew) {
            lockRow(db, record);
            if (const auto changed = StoredStampIfChanged(record, expected)) {
                // Committing ends the transaction and releases the row lock taken by lockRow.
                db.CommitTrans(); // nothing was written
                result.outcome = Outcome::ChangedMeanwhile;
                result.found = *changed;
                result.id = record.GetID();
                return result;
            }
        }
        result.id = record.Save(true, true);
        if (extra)
            extra();
        db.CommitTrans();
    } catch (...) {
        // A failing rollback is swallowed so that the original exception is the one rethrown.
        try {
            if (db.InTransaction())
                db.RollbackTrans();
        } catch (...) {
        }
        // Restores the in-memory state captured before the transaction, undoing what record.Save
        // changed, such as a new record's ID.
        record.restoreSaveState(before);
        throw;
    }
    // Announced outside the transaction, so listeners never see a change that could still be
    // rolled back.
    record.Announce(isNew ? ChangeKind::Inserted : ChangeKind::Updated);
    return result;
}

} // namespace CheckedSave
