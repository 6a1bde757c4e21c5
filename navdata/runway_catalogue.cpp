// Landing sites from the host's own files: ".\Orbiter.cfg" names the
// configuration folder, the planet file lists the surface bases, each base
// file gives its runways as two ends in metres from the base position. Every
// failure is silent and leaves the earlier site in place.
#include "navdata/runway_catalogue.h"

#include "host/host_files.h"
#include "navdata/spherical.h"
#include "resources/resource.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kMainConfigPath = ".\\Orbiter.cfg";
constexpr int kMainConfigLineLength = 40; // characters of a line buffer, terminator included
constexpr int kSiteLineLength = 80;       // planet and base files, terminator included
constexpr int kPathLength = 80;           // characters of a built path, terminator included
constexpr int kObjectNameLength = 80;     // the host's object names, terminator included

// Bases offered in combo 1012: every listed position must be passable as the
// signed 8-bit index that loadRunways takes.
constexpr int kMaxBaseEntries = 128;

// Metres of surface distance to radians of arc (1 / 6 366 707.019 m).
constexpr double kArcPerMetre = 1.570670673262843e-7; // rad/m
// Heading-alignment cones: the centre lies kHacCentreArc from the threshold,
// kHacOffsetAngle off the extended centreline, so that a circle of kHacRadius
// around it touches the centreline about 12 km before the threshold.
constexpr double kHacOffsetAngle = 24.844 * kRadPerDeg;  // rad
constexpr double kHacCentreArc = 0.00207703605;   // rad of arc, about 13.22 km
constexpr double kHacRadius = 5556.0;             // m

// Fallback "None": a 5 000 m runway pointing north from the base position.
constexpr double kFallbackFarEndArc = 0.0007853353366; // rad, 5 000.0 m north
constexpr double kFallbackHacSouthArc = 0.00119230537; // rad, about 7.59 km south
constexpr double kFallbackHacSideArc = 0.0008726647892; // rad, 5 556.0 m east and west

constexpr double kNoLatitude = -999.0; // deg, marker: no base position found

constexpr const char* kSurfBaseBegin = "BEGIN_SURFBASE";
constexpr const char* kSurfBaseEnd = "END_SURFBASE";

bool beginsWith(const char* line, const char* key) { return std::strncmp(line, key, std::strlen(key)) == 0; }

// A whole-line key: the line without its newline equals the key. A CR that
// the platform's text mode left in the line is a character like any other.
bool isWholeLine(const char* line, const char* key) {
    const std::size_t length = std::strcspn(line, "\n");
    return length == std::strlen(key) && std::strncmp(line, key, length) == 0;
}

// configDir + name + ".cfg"; false when the path would not fit its buffer.
bool buildPath(char (&path)[kPathLength], const char* configDir, const char* name) {
    const int written = std::snprintf(path, sizeof path, "%s%s.cfg", configDir, name);
    return written >= 0 && written < kPathLength;
}

// The planet file of the vessel's surface reference; false without a vessel,
// without a reference body, or when the path is too long for its buffer.
bool planetFilePath(const PluginState& s, char (&path)[kPathLength]) {
    if (s.vessel == nullptr || s.configDir[0] == '\0') {
        return false;
    }
    OBJHANDLE planet = s.vessel->GetSurfaceRef();
    if (planet == nullptr) {
        return false;
    }
    char planetName[kObjectNameLength] = {};
    oapiGetObjectName(planet, planetName, kObjectNameLength);
    planetName[kObjectNameLength - 1] = '\0';
    return buildPath(path, s.configDir, planetName);
}

// The planet file of the vessel's reference body, open for reading, or null.
std::FILE* openPlanetFile(const PluginState& s) {
    char path[kPathLength];
    return planetFilePath(s, path) ? hostOpenTextFile(path) : nullptr;
}

void addComboItem(const PluginState& s, int comboId, const char* text) {
    SendDlgItemMessageA(s.panelWindow, comboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Combo selection with an index taken as a signed 8-bit number, as the panel's
// fields are stored.
void selectComboItem(const PluginState& s, int comboId, std::uint8_t index) {
    const auto position = static_cast<std::int8_t>(index);
    SendDlgItemMessageA(s.panelWindow, comboId, CB_SETCURSEL, static_cast<WPARAM>(static_cast<LONG_PTR>(position)), 0);
}

// "RW%02d" of the heading in tens of degrees, halves rounded up, unwrapped.
void runwayLabel(char (&label)[8], double heading) {
    const int tens = static_cast<int>((heading / kRadPerDeg) * 0.1 + 0.5);
    std::snprintf(label, sizeof label, "RW%02d", tens);
}

// One runway end from its figures (a: metres south, c: metres east of the base).
void runwayEnd(double baseLat, double baseLon, double a, double c, double& lat, double& lon) {
    lat = baseLat - a * kArcPerMetre;
    lon = baseLon + c * kArcPerMetre / std::cos((lat + baseLat) / 2.0);
}

bool allFinite(const RunwayEntry& e) {
    return std::isfinite(e.thresholdLat) && std::isfinite(e.thresholdLon) && std::isfinite(e.farEndLat) &&
           std::isfinite(e.farEndLon) && std::isfinite(e.hacALat) && std::isfinite(e.hacALon) &&
           std::isfinite(e.hacBLat) && std::isfinite(e.hacBLon);
}

// The figures of one "END1" or "END2" line; only a line with all three
// numbers gives the end.
struct RunwayEndFigures {
    bool given = false;
    double a = 0.0; // m south of the base position
    double b = 0.0; // not used
    double c = 0.0; // m east of the base position
};

void scanRunwayEnd(const char* line, RunwayEndFigures& end) {
    char word[kSiteLineLength];
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    if (std::sscanf(line, " %79s %lf %lf %lf", word, &a, &b, &c) == 4 && std::isfinite(a) && std::isfinite(c)) {
        end = RunwayEndFigures{true, a, b, c};
    }
}

// Reads one runway block (after its "RUNWAY" line) up to its "END" line or the
// end of the file, and gives the ends it defines. Each block starts without
// ends, so nothing carries over from another block.
void readRunwayBlock(std::FILE* file, RunwayEndFigures& end1, RunwayEndFigures& end2) {
    end1 = RunwayEndFigures{};
    end2 = RunwayEndFigures{};
    char line[kSiteLineLength];
    while (hostReadLine(line, kSiteLineLength, file) != nullptr) {
        if (isWholeLine(line, "END")) {
            return;
        }
        char word[kSiteLineLength];
        if (std::sscanf(line, " %79s", word) != 1) {
            continue;
        }
        if (std::strncmp(word, "END1", 4) == 0) {
            scanRunwayEnd(line, end1);
        } else if (std::strncmp(word, "END2", 4) == 0) {
            scanRunwayEnd(line, end2);
        }
    }
}

// Fills entries n and n + 1 from one runway; false when its figures give no
// finite geometry.
bool makeRunwayEntries(PluginState& s, int n, double baseLat, double baseLon, const RunwayEndFigures& end1,
                       const RunwayEndFigures& end2, double& h12, double& h21) {
    RunwayEntry toEnd2;
    RunwayEntry toEnd1;
    double lat1 = 0.0;
    double lon1 = 0.0;
    double lat2 = 0.0;
    double lon2 = 0.0;
    runwayEnd(baseLat, baseLon, end1.a, end1.c, lat1, lon1);
    runwayEnd(baseLat, baseLon, end2.a, end2.c, lat2, lon2);
    // Heading from END1 to END2 on the plane of the base: northward, eastward.
    h12 = headingFromComponents(end1.a - end2.a, end2.c - end1.c);
    // The reverse with the navigation's own pi: with the guidance's shorter
    // one the reverse of 315 deg falls just below 135 deg and labels RW13.
    h21 = h12 + kPi;
    if (h21 > kFullTurn) {
        h21 -= kFullTurn;
    }
    // Landing at END1: the cones lie behind END1, along the reverse heading.
    toEnd2.thresholdLat = lat1;
    toEnd2.thresholdLon = lon1;
    toEnd2.farEndLat = lat2;
    toEnd2.farEndLon = lon2;
    hacPoint(lat1, lon1, h21 - kHacOffsetAngle, toEnd2.hacALat, toEnd2.hacALon);
    hacPoint(lat1, lon1, h21 + kHacOffsetAngle, toEnd2.hacBLat, toEnd2.hacBLon);
    // Landing at END2.
    toEnd1.thresholdLat = lat2;
    toEnd1.thresholdLon = lon2;
    toEnd1.farEndLat = lat1;
    toEnd1.farEndLon = lon1;
    hacPoint(lat2, lon2, h12 - kHacOffsetAngle, toEnd1.hacALat, toEnd1.hacALon);
    hacPoint(lat2, lon2, h12 + kHacOffsetAngle, toEnd1.hacBLat, toEnd1.hacBLon);
    if (!allFinite(toEnd2) || !allFinite(toEnd1)) {
        return false;
    }
    s.runwayTable.entries[n] = toEnd2;
    s.runwayTable.entries[n + 1] = toEnd1;
    return true;
}

// The fallback entry 0: a 5 000 m runway north from the base position.
void makeFallbackEntry(PluginState& s, double baseLat, double baseLon) {
    RunwayEntry& e = s.runwayTable.entries[0];
    const double hacLat = baseLat - kFallbackHacSouthArc;
    const double side = kFallbackHacSideArc / std::cos((hacLat + baseLat) / 2.0);
    e.thresholdLat = baseLat;
    e.thresholdLon = baseLon;
    e.farEndLat = baseLat + kFallbackFarEndArc;
    e.farEndLon = baseLon;
    e.hacALat = hacLat;
    e.hacALon = baseLon + side;
    e.hacBLat = hacLat;
    e.hacBLon = baseLon - side;
}

// Finds base `index` in the first base block of the planet file: its name and
// position in degrees. False when the block, the entry or its latitude is missing.
bool findBase(std::FILE* planetFile, std::int8_t index, char (&name)[kSiteLineLength], double& lonDeg,
              double& latDeg) {
    char line[kSiteLineLength];
    bool inBlock = false;
    while (hostReadLine(line, kSiteLineLength, planetFile) != nullptr) {
        if (beginsWith(line, kSurfBaseBegin)) {
            inBlock = true;
            break;
        }
    }
    if (!inBlock) {
        return false;
    }
    for (int i = 0; i < index; ++i) {
        if (hostReadLine(line, kSiteLineLength, planetFile) == nullptr || beginsWith(line, kSurfBaseEnd)) {
            return false; // the index points past the block
        }
    }
    // The block's end line is no entry, as in the base list.
    if (hostReadLine(line, kSiteLineLength, planetFile) == nullptr || beginsWith(line, kSurfBaseEnd)) {
        return false;
    }
    char colon = '\0';
    double lon = 0.0;
    double lat = kNoLatitude;
    if (std::sscanf(line, "%79[^:]%c %lf %lf", name, &colon, &lon, &lat) != 4) {
        return false;
    }
    // The file's own -999 is the no-position marker; a position that is not
    // finite would give no finite runway geometry.
    if (lat == kNoLatitude || !std::isfinite(lon) || !std::isfinite(lat)) {
        return false;
    }
    lonDeg = lon;
    latDeg = lat;
    return true;
}

} // namespace

void hacPoint(double latT, double lonT, double beta, double& lat, double& lon) {
    lat = latT + kHacCentreArc * std::cos(beta);
    lon = lonT + kHacCentreArc * std::sin(beta) / std::cos((lat + latT) / 2.0);
}

void loadBaseList(PluginState& s) {
    std::FILE* mainConfig = hostOpenTextFile(kMainConfigPath);
    if (mainConfig == nullptr) {
        return;
    }
    s.configDir[0] = '\0';
    char line[kMainConfigLineLength];
    while (hostReadLine(line, kMainConfigLineLength, mainConfig) != nullptr) {
        if (std::strncmp(line, "ConfigDir", 9) != 0) {
            continue;
        }
        // " %c %s": blanks, the equals sign, blanks, the folder; the last line wins.
        char equals = '\0';
        char value[kConfigDirLength];
        if (std::sscanf(line + 9, " %c %83s", &equals, value) == 2) {
            std::memcpy(s.configDir, value, std::strlen(value) + 1);
        }
    }
    std::fclose(mainConfig);
    if (s.configDir[0] == '\0') {
        return;
    }

    std::FILE* planetFile = openPlanetFile(s);
    if (planetFile == nullptr) {
        return;
    }
    int listed = 0;
    char siteLine[kSiteLineLength];
    while (hostReadLine(siteLine, kSiteLineLength, planetFile) != nullptr) {
        if (!beginsWith(siteLine, kSurfBaseBegin)) {
            continue;
        }
        while (hostReadLine(siteLine, kSiteLineLength, planetFile) != nullptr && !beginsWith(siteLine, kSurfBaseEnd)) {
            // Every line of the block is an entry, so that list positions equal
            // line positions; a line with nothing before its colon gets an
            // empty label, and the newline that ends a line is no part of it.
            char label[kSiteLineLength] = {};
            if (std::sscanf(siteLine, "%79[^:]", label) == 1) {
                label[std::strcspn(label, "\n")] = '\0';
            }
            if (listed < kMaxBaseEntries) {
                addComboItem(s, IDC_BASE_LIST, label);
                ++listed;
            }
        }
    }
    std::fclose(planetFile);
    // Only a listed position is selected; the runways of an unlisted one are
    // then not found either, so the combo and the site stay consistent.
    if (s.baseIndex < listed) {
        selectComboItem(s, IDC_BASE_LIST, s.baseIndex);
    }
    loadRunways(s, static_cast<std::int8_t>(s.baseIndex));
}

void loadRunways(PluginState& s, std::int8_t index) {
    std::FILE* planetFile = openPlanetFile(s);
    if (planetFile == nullptr) {
        return;
    }
    char baseName[kSiteLineLength] = {};
    double baseLonDeg = 0.0;
    double baseLatDeg = kNoLatitude;
    const bool found = findBase(planetFile, index, baseName, baseLonDeg, baseLatDeg);
    std::fclose(planetFile);
    if (!found) {
        return;
    }
    const double baseLat = baseLatDeg * kRadPerDeg;
    const double baseLon = baseLonDeg * kRadPerDeg;
    char path[kPathLength];
    if (!buildPath(path, s.configDir, baseName)) {
        return;
    }
    std::FILE* baseFile = hostOpenTextFile(path);
    if (baseFile == nullptr) {
        return;
    }

    SendDlgItemMessageA(s.panelWindow, IDC_RUNWAY_LIST, CB_RESETCONTENT, 0, 0);
    int n = 0;
    char line[kSiteLineLength];
    // Blocks beyond the table's 16 runways are ignored.
    while (n + 2 <= kRunwayTableEntries && hostReadLine(line, kSiteLineLength, baseFile) != nullptr) {
        if (!isWholeLine(line, "RUNWAY")) {
            continue;
        }
        RunwayEndFigures end1;
        RunwayEndFigures end2;
        readRunwayBlock(baseFile, end1, end2);
        double h12 = 0.0;
        double h21 = 0.0;
        // A block without both ends has no geometry and makes no entry.
        if (!end1.given || !end2.given || !makeRunwayEntries(s, n, baseLat, baseLon, end1, end2, h12, h21)) {
            continue;
        }
        n += 2;
        char label[8];
        runwayLabel(label, h12);
        addComboItem(s, IDC_RUNWAY_LIST, label);
        runwayLabel(label, h21);
        addComboItem(s, IDC_RUNWAY_LIST, label);
    }
    if (n == 0) {
        makeFallbackEntry(s, baseLat, baseLon);
        addComboItem(s, IDC_RUNWAY_LIST, "None");
        n = 1;
    }
    s.runwayTable.entryCount = static_cast<std::uint8_t>(n);
    // A direction kept from an earlier base that this base lacks falls back to the first.
    if (s.runwayIndex >= s.runwayTable.entryCount) {
        s.runwayIndex = 0;
    }
    selectComboItem(s, IDC_RUNWAY_LIST, s.runwayIndex);
    selectRunway(s, s.runwayIndex);
    s.hacSide = 1;
    std::fclose(baseFile);
}

void selectRunway(PluginState& s, int index) {
    // Only entries of the last complete load are selectable.
    if (index < 0 || index >= s.runwayTable.entryCount) {
        return;
    }
    const RunwayEntry& e = s.runwayTable.entries[index];
    s.hacALat = e.hacALat;
    s.hacALon = e.hacALon;
    s.hacBLat = e.hacBLat;
    s.hacBLon = e.hacBLon;
    s.thresholdLat = e.thresholdLat;
    s.thresholdLon = e.thresholdLon;
    s.farEndLat = e.farEndLat;
    s.farEndLon = e.farEndLon;
    s.hacRadius = kHacRadius;
    greatCircleBearingDistance(s.thresholdLat, s.thresholdLon, s.farEndLat, s.farEndLon, s.runwayBearing,
                               s.runwayLength);
}
