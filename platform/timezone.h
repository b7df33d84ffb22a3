#pragma once

// Call first thing in main(), before any thread starts (it may set an environment variable).
//
// With TZ unset, the C library stats /etc/localtime again at every mktime(), and Qt
// turns each local date and time into a QDateTime through mktime(): reading a list
// with time stamps then spends most of its time in the kernel. Pointing TZ at the
// system zone file makes the library read it once; the zone is the same one (Qt
// takes ":/etc/localtime" as "the system zone"). A zone changed while the program
// runs is seen at its next start.
void pinSystemTimeZone();
