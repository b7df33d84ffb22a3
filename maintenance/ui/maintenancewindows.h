#pragma once

class TController;

// Hands the maintenance windows to the controller: the new database window.
void RegisterMaintenanceWindows(TController &controller);
