#pragma once

class TMainForm;

// The diary's windows and selectors: installs the date selector as the search
// panel's date question.
void RegisterDiaryViews(TMainForm &main);
// The same without a main window (tests and tools).
void RegisterDiarySelectors();
