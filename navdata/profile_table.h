// The entry profile: altitude, airspeed and distance to go, read once at
// module initialisation from the host's ".\Modules\Plugin\Dovrane.ini".
#pragma once

#include "host/plugin_state.h"

constexpr const char* kProfilePath = ".\\Modules\\Plugin\\Dovrane.ini";
constexpr int kProfileLineLength = 80; // characters of a line buffer, terminator included

// Reads the profile file into the table: a count of 1 to 255 rows, then that
// many rows of three figures. A missing file, or one that is no such
// profile, gives an empty table (the step driver then flies nothing).
void loadProfileTable(ProfileTable& table);
