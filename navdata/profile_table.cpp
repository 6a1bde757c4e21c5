// Reading the entry profile from the host's Modules\Plugin folder.
#include "navdata/profile_table.h"

#include "host/host_files.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr int kProfileCapacity = kProfileRows - 1; // the marker needs the last row
// What a row may hold: the table stores each figure in 16 bits.
constexpr double kMaxAltitudeKm = 655.0;  // km, 65 500 units of 10 m
constexpr int kMaxColumnValue = 65535;    // m/s and km to go, the largest 16-bit figure

// Puts the end marker after `rows` stored rows.
void endTable(ProfileTable& table, int rows) {
    const int row = rows < 0 ? 0 : (rows > kProfileCapacity ? kProfileCapacity : rows);
    table.altitude[row] = kProfileEndMarker;
}

// One row as the file gives it: three numbers, each one the table can hold,
// the altitude in km, the speed in m/s, the distance to go in km.
bool readRow(const char* line, double& altitudeKm, int& speed, int& distance) {
    return std::sscanf(line, "%lf %d %d", &altitudeKm, &speed, &distance) == 3 && std::isfinite(altitudeKm) &&
           altitudeKm >= 0.0 && altitudeKm <= kMaxAltitudeKm && speed >= 0 && speed <= kMaxColumnValue &&
           distance >= 0 && distance <= kMaxColumnValue;
}
} // namespace

void loadProfileTable(ProfileTable& table) {
    // Nothing is stored until the whole profile has been read and found sound:
    // a file cut short, a figure that is no number or a row out of order
    // leaves the table empty, and the autopilot says so rather than fly a
    // part of a profile.
    endTable(table, 0);
    std::FILE* file = hostOpenTextFile(kProfilePath);
    if (file == nullptr) {
        return;
    }
    char line[kProfileLineLength];
    int count = 0;
    if (hostReadLine(line, kProfileLineLength, file) == nullptr || std::sscanf(line, "%d", &count) != 1 ||
        count < 1 || count > kProfileCapacity) {
        std::fclose(file);
        return;
    }
    int stored = 0;
    for (int i = 0; i < count; ++i) {
        double altitudeKm = 0.0;
        int speed = 0;
        int distance = 0;
        // The rows run toward the runway: the distance to go never rises.
        if (hostReadLine(line, kProfileLineLength, file) == nullptr || !readRow(line, altitudeKm, speed, distance) ||
            (i > 0 && distance > table.distance[i - 1])) {
            break;
        }
        // Truncate to whole kilometres first, then store in units of 10 m.
        table.altitude[i] = static_cast<std::uint16_t>(100.0 * std::trunc(altitudeKm));
        table.speed[i] = static_cast<std::uint16_t>(speed);
        table.distance[i] = static_cast<std::uint16_t>(distance);
        stored = i + 1;
    }
    std::fclose(file);
    endTable(table, stored == count ? stored : 0);
}
