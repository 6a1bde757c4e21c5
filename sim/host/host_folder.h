// The host folder's files as the autopilot will read them (Orbiter.cfg's
// ConfigDir, the planet file's surface-base block in either layout, the base
// files, Modules/Plugin/Dovrane.ini), checked before anything flies: a
// damaged file is refused with its file, line and reason, where the module
// would drop a base, fall back to its "None" runway or fly no profile.
#pragma once

#include <string>
#include <vector>

namespace simhost {

namespace limits {
// What the simulated host flies to: stricter than the module, which takes a
// runway from 100 m (it offers what a host's files give; this host flies our
// own sites, and a runway under 300 m is a slipped figure there).
constexpr double kHostRunwayMin = 300.0;     // m
constexpr double kHostRunwayMax = 20000.0;   // m, the module's own limit
constexpr double kHostEndOffsetMax = 50000.0; // m from the base position, as the module takes
constexpr int kHostLineMax = 255;            // characters the host reads of a line
constexpr int kProfileLineMax = 79;          // characters the module reads of a profile line
constexpr int kProfileRowsMax = 255;         // rows of the module's profile table
} // namespace limits

// One runway of a base file: its two ends in metres south (a) and east (c)
// of the base position, and whether it stands in the base's object list
// (the host places those on its own Earth).
struct HostRunway {
    double end1South = 0.0, end1East = 0.0;
    double end2South = 0.0, end2East = 0.0;
    bool objectList = false;
};

// A base in the order the module lists it.
struct HostBase {
    std::string name;     // as the planet file's list or the folder's base file names it
    std::string file;     // its base file
    double lonDeg = 0.0, latDeg = 0.0;
    std::vector<HostRunway> runways;
};

// Reads and checks the host folder: false with `error` "file:line: reason"
// for the first damaged file (file:0 for one that cannot be read at all).
bool readHostFolder(const std::string& hostFolder, std::vector<HostBase>& bases, std::string& error);

} // namespace simhost
