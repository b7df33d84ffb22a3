#pragma once

class TMainForm;

// Hands the patient, contact and staff lists to the main window (and registers their lists).
void RegisterPatientViews(TMainForm &main);
