#pragma once

class TWork;

// Deletes the sample database and makes it again from InstallDir + "/SampleDB.original".
// Only ever touches DataDir + "/SampleDB"; refused while the sample is in use. work
// (may be none) shows the progress.
void ResetSampleDatabase(TWork *work = nullptr);
