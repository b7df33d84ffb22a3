#pragma once
#include "data/baserec.h"

#include <functional>

class TdmDB;

// Changes made by statements rather than by a record's Save (deletions, bulk
// updates) are announced by table number, kind and ID; ID -1 means several rows.
// The controller installs the sink (its NotifyTableChange); without one the
// database module is still told that the table changed, so cached lists are re-read.
using TableChangeSink = std::function<void(int tableNumber, ChangeKind kind, qint64 id)>;
void setTableChangeSink(TableChangeSink sink);

void AnnounceTableChange(TdmDB &db, int tableNumber, ChangeKind kind, qint64 id);
