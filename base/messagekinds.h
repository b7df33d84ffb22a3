#pragma once

// The kinds, buttons and answers of the program's message boxes. Core code that asks
// a question through a callback speaks in these; the boxes themselves are in the shell.

enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };

// In the order they appear on a box, left to right.
enum class TMsgDlgBtn { Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help, Custom1, Custom2, Custom3 };

// Modal results. mrNone is also what closing a box without a cancel button gives.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrCustom1 = 101,
    mrCustom2 = 102,
    mrCustom3 = 103,
};
