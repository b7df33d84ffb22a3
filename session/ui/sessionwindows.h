#pragma once

class TMainForm;

// Hands the session's windows to the main window: the logon view (its activation
// means the user logged off) and the settings window behind File > Settings.
void RegisterSessionWindows(TMainForm &main);
