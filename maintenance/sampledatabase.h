#pragma once

class TWork;

// The sample database of this computer lives in DataDir + "/SampleDB" and is made by
// the program's own generator (FillSampleDatabase with the default options, the
// diary around today). work (may be none) shows the progress in the "Please Wait..."
// window.

// Makes the sample database when the database list names it (a new list starts with
// its row) and its folder is missing or empty. Returns whether it made one; a folder
// that holds anything is left for the logon to report.
bool MakeSampleDatabaseIfMissing(TWork *work = nullptr);

// Makes the sample database again. The new one is made complete first and replaces
// the old one only then; refused while the sample is in use. Only ever touches
// DataDir + "/SampleDB" (a link there is replaced, never followed).
void ResetSampleDatabase(TWork *work = nullptr);
