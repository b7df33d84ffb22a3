#pragma once
#include <exception>

// Shows the user what an error means, the way its kind asks for: nothing (a silent
// abort), a warning or error box, a balloon on the control of a refused field, the
// database error window or the problem window; writes the error log when the error
// is one to keep. connectionLost: the connection was already found lost. Returns
// whether it is lost now (the user chose "Log Off", or the error says so).
bool PresentError(const std::exception &error, bool connectionLost);
