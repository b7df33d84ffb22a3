#pragma once
#include <QByteArray>
#include <QString>

// An 8-digit decimal text that identifies this computer and stays the same from
// run to run. AMBROVEX_COMPUTER_ID overrides it, so tests can play several computers.
QString computeComputerID();

// The 8-digit text for a given machine id (exposed for the tests).
QString computerIDFromMachineId(const QByteArray &machineId);
