#pragma once
#include <QString>
#include <QtGlobal>

// The application-wide objects and flags. The globals module creates the objects
// in a fixed order at start-up and frees them in reverse; core code reaches them here.
class TdmDB;
class TPrefs;
class TWork;
class TSettings;
class TAccess;
class TController;

namespace Globals {

inline TdmDB *dmDB = nullptr;
inline TPrefs *Prefs = nullptr;
inline TWork *Work = nullptr;
inline TSettings *Settings = nullptr;
inline TAccess *Access = nullptr;
inline TController *Controller = nullptr;

// Set at logon, cleared at log-off.
inline bool LoggedOn = false;
// The logon view lists servers (rather than local folders).
inline bool ConnectedViaServer = false;
// The chosen server is reached over the internet: cached lists are not re-checked.
inline bool OverInternet = false;
// ID of the logged-on staff member; -1 while nobody is logged on.
inline qint64 StaffID = -1;
// This computer's 8-digit ID, computed at start-up.
inline QString ComputerID;

} // namespace Globals
