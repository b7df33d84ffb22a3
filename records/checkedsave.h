#pragma once
#include "data/dmdb.h"

#include <functional>
#include <optional>

class TBaseRec;

// Saving a record that others may have saved since it was loaded, so that no save is
// ever lost without the user having decided it. The check reads the stored row's
// stamp (UpdatedDT with milliseconds, and UP_Staff_ID) and compares it for difference:
// another computer's clock may be behind ours.
namespace CheckedSave {

// The stamp a stored record was loaded (or last saved) with.
RecordStamp LoadedStamp(const TBaseRec &record);

// The stored row's stamp when it differs from expected; none when it is the same.
// Raises the friendly "Record Not Found" error when the row is gone.
std::optional<RecordStamp> StoredStampIfChanged(const TBaseRec &record, const RecordStamp &expected);

enum class Outcome {
    Saved,
    // Another save came in after expected was read: nothing was written.
    ChangedMeanwhile,
};

struct Result {
    Outcome outcome = Outcome::Saved;
    RecordStamp found; // the stored stamp, when changed meanwhile
    qint64 id = -1;
};

// Saves the record in one transaction. A stored record's row is locked first (the
// embedded engine's transactions take the write lock at their start; the server locks
// the row), its stamp is read again and must still be expected: then the record is
// written even when it looks unchanged, and `extra` runs the save's other statements
// (the copies of a person's name, say) inside the same transaction. Everything is
// announced once the transaction is committed. When anything fails the transaction is
// rolled back and the record is as it was before the call (what the user typed, a new
// record without an ID); the error passes on.
Result Save(TBaseRec &record, const RecordStamp &expected, const std::function<void()> &extra = {});

} // namespace CheckedSave
