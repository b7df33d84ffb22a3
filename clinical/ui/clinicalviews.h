#pragma once

class TMainForm;

// Hands the list of cases and sessions to the main window (and registers their lists).
void RegisterClinicalViews(TMainForm &main);
