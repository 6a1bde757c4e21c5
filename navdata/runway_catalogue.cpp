// Landing sites from the host's own files, read as the host reads them:
// ".\Orbiter.cfg" may name the configuration folder (the host's default
// "Config\" when it does not), the planet file's first surface-base block lists the
// bases one by one ("name: longitude latitude") or by folder ("DIR folder",
// every base file in it), and each base file gives its runways as two ends
// in metres from the base position. Lines are read whole up to the host's
// 255 characters, with ';' remarks and the blanks around them stripped.
// Every failure is silent and leaves the earlier site in place; what is no
// base or no runway (a position off the globe, a figure that is no finite
// number, a runway of no sensible length) is not offered at all.
#include "navdata/runway_catalogue.h"

#include "host/host_files.h"
#include "navdata/spherical.h"
#include "resources/resource.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kMainConfigPath = ".\\Orbiter.cfg";
constexpr const char* kDefaultConfigDir = "Config\\"; // the host's own default folder
constexpr int kHostLineLength = 255;               // characters the host reads of a line, newline excluded
constexpr int kLineBuffer = kHostLineLength + 2;   // a line, its newline and the terminator
constexpr int kPathLength = 256;                   // characters of a built path, terminator included
constexpr int kObjectNameLength = 80;              // the host's object names, terminator included

// Bases offered in combo 1012: every listed position must be passable as the
// signed 8-bit index that loadRunways takes.
constexpr int kMaxBaseEntries = 128;
// Base files of one folder considered, the first by file name.
constexpr int kMaxFolderFiles = 128;

// Metres of surface distance to radians of arc (1 / 6 366 707.019 m): the
// figures of a runway block outside an object list.
constexpr double kArcPerMetre = 1.570670673262843e-7; // rad/m
// The host's Earth, on which it places the objects of a base's object list.
constexpr double kHostPlanetRadius = 6371010.0; // m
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

// What a base position and a runway may be: on the globe, and a runway a
// vessel can be flown to, near its base.
constexpr double kMaxLatitude = 90.0;      // deg
constexpr double kMaxLongitude = 360.0;    // deg, either way
constexpr double kMinRunwayLength = 100.0; // m
constexpr double kMaxRunwayLength = 20000.0; // m
constexpr double kMaxEndOffset = 50000.0;  // m from the base position, north-south or east-west
// Beyond any relief a host's planet has (Olympus Mons stands 22 km): a
// surface elevation outside it is no reading.
constexpr double kMaxRunwayElevation = 30000.0; // m either way of the mean radius

constexpr const char* kSurfBaseBegin = "BEGIN_SURFBASE";
constexpr const char* kSurfBaseEnd = "END_SURFBASE";
constexpr const char* kBaseFileHeader = "BASE-V2.0";
constexpr const char* kBaseFileExtension = ".cfg"; // as the host compares it, in this case

// ---- Lines as the host reads them ----------------------------------------------

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text begins with the key, in any case, as the host compares its keys.
bool beginsWithKey(const char* text, const char* key) {
    for (; *key != '\0'; ++text, ++key) {
        if (lowerCase(*text) != lowerCase(*key)) {
            return false;
        }
    }
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text is the key alone, in any case.
bool isKey(const char* text, const char* key) {
    return beginsWithKey(text, key) && text[std::strlen(key)] == '\0';
}

// The first word equals the key, in any case.
bool firstWordIs(const char* text, const char* key) {
    const std::size_t length = std::strlen(key);
    return beginsWithKey(text, key) && (text[length] == '\0' || isBlank(text[length]));
}

// One line of a host file, without its newline: at most kHostLineLength
// characters. A longer line is read to its end and given as an empty line,
// so that no piece of it reads as a line of its own. False at the end.
bool readLine(std::FILE* file, char (&line)[kLineBuffer]) {
    if (hostReadLine(line, kLineBuffer, file) == nullptr) {
        return false;
    }
    const std::size_t length = std::strcspn(line, "\n");
    if (line[length] == '\n' || length <= static_cast<std::size_t>(kHostLineLength)) {
        line[length] = '\0';
        return true;
    }
    char rest[kLineBuffer];
    while (hostReadLine(rest, kLineBuffer, file) != nullptr && std::strchr(rest, '\n') == nullptr) {
    }
    line[0] = '\0';
    return true;
}

// The line as the host's parsers see it: a ';' starts a remark, and the
// blanks and tabs around the rest are dropped.
char* stripped(char* line) {
    line[std::strcspn(line, ";")] = '\0';
    std::size_t length = std::strlen(line);
    while (length > 0 && isBlank(line[length - 1])) {
        line[--length] = '\0';
    }
    while (isBlank(*line)) {
        ++line;
    }
    return line;
}

// The value of "key = value" as the host finds it in a file: the first line
// whose text before its '=' is the key (any case) decides; false when that
// line gives no value, or no line has the key. Reads the file from its start.
bool findItem(std::FILE* file, const char* key, char (&value)[kLineBuffer]) {
    std::rewind(file);
    char line[kLineBuffer];
    while (readLine(file, line)) {
        char* text = stripped(line);
        char* equals = std::strchr(text, '=');
        char* item = equals != nullptr ? equals + 1 : text + std::strlen(text);
        if (equals != nullptr) {
            *equals = '\0';
        }
        if (!isKey(stripped(text), key)) {
            continue;
        }
        item = stripped(item);
        if (item[0] == '\0') {
            return false;
        }
        std::memcpy(value, item, std::strlen(item) + 1);
        return true;
    }
    return false;
}

// ---- The configuration folder and the planet file ------------------------------

// The folder of Orbiter.cfg's ConfigDir, with the backslash the host adds;
// the host's default without the file or the key. False when the folder
// does not fit its field.
bool readConfigDir(PluginState& s) {
    char value[kLineBuffer];
    std::FILE* mainConfig = hostOpenTextFile(kMainConfigPath);
    const bool given = mainConfig != nullptr && findItem(mainConfig, "ConfigDir", value);
    if (mainConfig != nullptr) {
        std::fclose(mainConfig);
    }
    if (!given) {
        std::memcpy(s.configDir, kDefaultConfigDir, std::strlen(kDefaultConfigDir) + 1);
        return true;
    }
    std::size_t length = std::strlen(value);
    const bool slash = value[length - 1] == '\\' || value[length - 1] == '/';
    s.configDir[0] = '\0';
    if (length + (slash ? 0 : 1) >= static_cast<std::size_t>(kConfigDirLength)) {
        return false;
    }
    std::memcpy(s.configDir, value, length + 1);
    if (!slash) {
        s.configDir[length++] = '\\';
        s.configDir[length] = '\0';
    }
    return true;
}

// configDir + name + suffix; false when the path would not fit its buffer.
bool buildPath(char (&path)[kPathLength], const char* configDir, const char* name, const char* suffix) {
    const int written = std::snprintf(path, sizeof path, "%s%s%s", configDir, name, suffix);
    return written >= 0 && written < kPathLength;
}

// The vessel's reference body's name; false without a vessel or a body.
bool planetName(const PluginState& s, char (&name)[kObjectNameLength]) {
    if (s.vessel == nullptr || s.configDir[0] == '\0') {
        return false;
    }
    OBJHANDLE planet = s.vessel->GetSurfaceRef();
    if (planet == nullptr) {
        return false;
    }
    name[0] = '\0';
    oapiGetObjectName(planet, name, kObjectNameLength);
    name[kObjectNameLength - 1] = '\0';
    return true;
}

// ---- The bases, in list order ---------------------------------------------------

// One base as the list offers it: the name the panel shows, its position
// and its file.
struct BaseSite {
    char name[kLineBuffer] = {};
    double lonDeg = 0.0;
    double latDeg = 0.0;
    char path[kPathLength] = {};
};

// A walk through the bases of the list: each base found is counted, and
// listed in the base combo or, at position `wanted`, kept.
struct BaseWalk {
    const PluginState* s = nullptr;
    bool list = false;      // add each base's name to the combo
    int wanted = -1;        // the position to keep, or none
    int count = 0;          // bases walked so far
    bool done = false;      // the wanted base is found, or the list is full
    BaseSite* found = nullptr;
};

void addComboItem(const PluginState& s, int comboId, const char* text) {
    SendDlgItemMessageA(s.panelWindow, comboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void offerBase(BaseWalk& walk, const BaseSite& site) {
    if (walk.list) {
        addComboItem(*walk.s, IDC_BASE_LIST, site.name);
    }
    if (walk.count == walk.wanted) {
        *walk.found = site;
        walk.done = true;
    }
    ++walk.count;
    if (walk.count >= kMaxBaseEntries) {
        walk.done = true;
    }
}

bool validPosition(double lonDeg, double latDeg) {
    return std::isfinite(lonDeg) && std::isfinite(latDeg) && std::fabs(latDeg) <= kMaxLatitude &&
           std::fabs(lonDeg) <= kMaxLongitude;
}

// A base file's "Location = longitude latitude" (deg): absent, or present
// and a position on the globe, or present and bad.
enum class Location { Absent, Valid, Bad };

Location readLocation(std::FILE* file, double& lonDeg, double& latDeg) {
    char value[kLineBuffer];
    if (!findItem(file, "Location", value)) {
        return Location::Absent;
    }
    double lon = 0.0;
    double lat = 0.0;
    if (std::sscanf(value, "%lf %lf", &lon, &lat) != 2 || !validPosition(lon, lat)) {
        return Location::Bad;
    }
    lonDeg = lon;
    latDeg = lat;
    return Location::Valid;
}

// One "name: longitude latitude" line of the block, as the host splits it
// (leading colons skipped, the name up to the next colon, two numbers
// after it). False when the line gives no base.
bool readListEntry(const PluginState& s, char* text, BaseSite& site) {
    while (*text == ':') {
        ++text;
    }
    char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text) {
        return false;
    }
    *colon = '\0';
    double lon = 0.0;
    double lat = 0.0;
    if (std::sscanf(colon + 1, "%lf %lf", &lon, &lat) != 2 || !validPosition(lon, lat) ||
        !buildPath(site.path, s.configDir, text, ".cfg")) {
        return false;
    }
    std::memcpy(site.name, text, std::strlen(text) + 1);
    site.lonDeg = lon;
    site.latDeg = lat;
    // The host shows the name the base file gives, where it gives one.
    if (std::FILE* file = hostOpenTextFile(site.path)) {
        char shown[kLineBuffer];
        if (findItem(file, "Name", shown)) {
            std::memcpy(site.name, shown, std::strlen(shown) + 1);
        }
        std::fclose(file);
    }
    return true;
}

// A base file of a folder: a header line BASE-V2.0 (after any remarks and
// empty lines), a Name and a Location on the globe. False otherwise.
bool readFolderBase(BaseSite& site) {
    std::FILE* file = hostOpenTextFile(site.path);
    if (file == nullptr) {
        return false;
    }
    char line[kLineBuffer];
    const char* first = "";
    while (first[0] == '\0' && readLine(file, line)) {
        first = stripped(line);
    }
    const bool ok = beginsWithKey(first, kBaseFileHeader) && findItem(file, "Name", site.name) &&
                    readLocation(file, site.lonDeg, site.latDeg) == Location::Valid;
    std::fclose(file);
    return ok;
}

// Case-blind order of file names, as the host's platform sorts them; ties
// (names that differ only in case) by their bytes.
int compareFileNames(const char* a, const char* b) {
    std::size_t i = 0;
    while (a[i] != '\0' && lowerCase(a[i]) == lowerCase(b[i])) {
        ++i;
    }
    const auto ca = static_cast<unsigned char>(lowerCase(a[i]));
    const auto cb = static_cast<unsigned char>(lowerCase(b[i]));
    if (ca != cb) {
        return ca < cb ? -1 : 1;
    }
    return std::strcmp(a, b);
}

bool isBaseFileName(const WIN32_FIND_DATAA& entry) {
    const std::size_t length = std::strlen(entry.cFileName);
    const std::size_t extension = std::strlen(kBaseFileExtension);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && length > extension &&
           std::strcmp(entry.cFileName + length - extension, kBaseFileExtension) == 0;
}

// Every base file of a "DIR" entry's folder (relative to the configuration
// folder), in file-name order. A folder with a PERIOD or CONTEXT limiter is
// passed over: the host lists it only in that period or scenario context,
// which the autopilot cannot see.
void walkFolder(BaseWalk& walk, char* folder) {
    if (std::strstr(folder, "PERIOD") != nullptr || std::strstr(folder, "CONTEXT") != nullptr) {
        return;
    }
    std::size_t length = std::strlen(folder);
    while (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/')) {
        folder[--length] = '\0';
    }
    char pattern[kPathLength];
    if (length == 0 || !buildPath(pattern, walk.s->configDir, folder, "\\*")) {
        return;
    }
    // The first kMaxFolderFiles base file names by order, kept sorted.
    char names[kMaxFolderFiles][MAX_PATH];
    int count = 0;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        entry.cFileName[MAX_PATH - 1] = '\0';
        if (!isBaseFileName(entry)) {
            continue;
        }
        int at = count;
        while (at > 0 && compareFileNames(entry.cFileName, names[at - 1]) < 0) {
            --at;
        }
        if (at == kMaxFolderFiles) {
            continue;
        }
        const int kept = count < kMaxFolderFiles ? count : kMaxFolderFiles - 1;
        std::memmove(names[at + 1], names[at], static_cast<std::size_t>(kept - at) * MAX_PATH);
        std::memcpy(names[at], entry.cFileName, std::strlen(entry.cFileName) + 1);
        count = kept + 1;
    } while (FindNextFileA(search, &entry));
    FindClose(search);

    for (int i = 0; i < count && !walk.done; ++i) {
        BaseSite site;
        char file[kPathLength];
        if (std::snprintf(file, sizeof file, "%s\\%s", folder, names[i]) < kPathLength &&
            buildPath(site.path, walk.s->configDir, file, "") && readFolderBase(site)) {
            offerBase(walk, site);
        }
    }
}

// The bases of the vessel's planet in list order: the entries of the planet
// file's first surface-base block, a folder's bases where a DIR entry
// stands; without a block, the host's default folder <planet>\Base.
// False without the planet file.
bool walkBases(BaseWalk& walk) {
    char planet[kObjectNameLength];
    char path[kPathLength];
    if (!planetName(*walk.s, planet) || !buildPath(path, walk.s->configDir, planet, ".cfg")) {
        return false;
    }
    std::FILE* planetFile = hostOpenTextFile(path);
    if (planetFile == nullptr) {
        return false;
    }
    char line[kLineBuffer];
    bool inBlock = false;
    while (!inBlock && readLine(planetFile, line)) {
        inBlock = beginsWithKey(line, kSurfBaseBegin);
    }
    if (!inBlock) {
        char folder[kPathLength];
        if (std::snprintf(folder, sizeof folder, "%s\\Base", planet) < kPathLength) {
            walkFolder(walk, folder);
        }
    }
    while (inBlock && !walk.done && readLine(planetFile, line) && !beginsWithKey(line, kSurfBaseEnd)) {
        char* text = stripped(line);
        BaseSite site;
        if (text[0] == '\0') {
            continue;
        }
        if (beginsWithKey(text, "DIR")) {
            walkFolder(walk, stripped(text + 3));
        } else if (readListEntry(*walk.s, text, site)) {
            offerBase(walk, site);
        }
    }
    std::fclose(planetFile);
    return true;
}

// ---- Runways --------------------------------------------------------------------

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

// One runway end from its figures (a: metres south, c: metres east of the
// base): on the navigation sphere for our own runway blocks, and as the
// host places an object of the object list (its Earth, the cosine of the
// base's latitude).
void runwayEnd(double baseLat, double baseLon, double a, double c, bool hostPlacement, double& lat, double& lon) {
    if (hostPlacement) {
        lat = baseLat - a / kHostPlanetRadius;
        lon = baseLon + c / (kHostPlanetRadius * std::cos(baseLat));
        return;
    }
    lat = baseLat - a * kArcPerMetre;
    lon = baseLon + c * kArcPerMetre / std::cos((lat + baseLat) / 2.0);
}

bool allFinite(const RunwayEntry& e) {
    return std::isfinite(e.thresholdLat) && std::isfinite(e.thresholdLon) && std::isfinite(e.farEndLat) &&
           std::isfinite(e.farEndLon) && std::isfinite(e.hacALat) && std::isfinite(e.hacALon) &&
           std::isfinite(e.hacBLat) && std::isfinite(e.hacBLon);
}

// The figures of one "END1" or "END2" line; only a line with all three
// numbers, finite and near the base, gives the end.
struct RunwayEndFigures {
    bool given = false;
    double a = 0.0; // m south of the base position
    double b = 0.0; // m up, not used
    double c = 0.0; // m east of the base position
};

void scanRunwayEnd(const char* figures, RunwayEndFigures& end) {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    if (std::sscanf(figures, "%lf %lf %lf", &a, &b, &c) == 3 && std::isfinite(a) && std::isfinite(c) &&
        std::fabs(a) <= kMaxEndOffset && std::fabs(c) <= kMaxEndOffset) {
        end = RunwayEndFigures{true, a, b, c};
    }
}

// Reads one runway block (after its "RUNWAY" line) up to its "END" line or the
// end of the file, and gives the ends it defines. Each block starts without
// ends, so nothing carries over from another block.
void readRunwayBlock(std::FILE* file, RunwayEndFigures& end1, RunwayEndFigures& end2) {
    end1 = RunwayEndFigures{};
    end2 = RunwayEndFigures{};
    char line[kLineBuffer];
    while (readLine(file, line)) {
        const char* text = stripped(line);
        if (firstWordIs(text, "END")) {
            return;
        }
        if (firstWordIs(text, "END1")) {
            scanRunwayEnd(text + 4, end1);
        } else if (firstWordIs(text, "END2")) {
            scanRunwayEnd(text + 4, end2);
        }
    }
}

// Fills entries n and n + 1 from one runway; false when its figures give no
// runway of a sensible length or no finite geometry.
bool makeRunwayEntries(PluginState& s, int n, double baseLat, double baseLon, const RunwayEndFigures& end1,
                       const RunwayEndFigures& end2, bool hostPlacement, double& h12, double& h21) {
    const double length = std::hypot(end1.a - end2.a, end2.c - end1.c);
    if (!(length >= kMinRunwayLength && length <= kMaxRunwayLength)) {
        return false;
    }
    RunwayEntry toEnd2;
    RunwayEntry toEnd1;
    double lat1 = 0.0;
    double lon1 = 0.0;
    double lat2 = 0.0;
    double lon2 = 0.0;
    runwayEnd(baseLat, baseLon, end1.a, end1.c, hostPlacement, lat1, lon1);
    runwayEnd(baseLat, baseLon, end2.a, end2.c, hostPlacement, lat2, lon2);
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

} // namespace

void hacPoint(double latT, double lonT, double beta, double& lat, double& lon) {
    lat = latT + kHacCentreArc * std::cos(beta);
    lon = lonT + kHacCentreArc * std::sin(beta) / std::cos((lat + latT) / 2.0);
}

void loadBaseList(PluginState& s) {
    if (!readConfigDir(s)) {
        return;
    }
    BaseSite unused;
    BaseWalk walk;
    walk.s = &s;
    walk.list = true;
    walk.found = &unused;
    if (!walkBases(walk)) {
        return;
    }
    // Only a listed position is selected; the runways of an unlisted one are
    // then not found either, so the combo and the site stay consistent.
    if (s.baseIndex < walk.count) {
        selectComboItem(s, IDC_BASE_LIST, s.baseIndex);
    }
    loadRunways(s, static_cast<std::int8_t>(s.baseIndex));
}

void loadRunways(PluginState& s, std::int8_t index) {
    // A negative index is no list position: nothing is selected, nothing loads.
    if (index < 0) {
        return;
    }
    BaseSite site;
    BaseWalk walk;
    walk.s = &s;
    walk.wanted = index;
    walk.found = &site;
    if (!walkBases(walk) || walk.count <= index) {
        return;
    }
    std::FILE* baseFile = hostOpenTextFile(site.path);
    if (baseFile == nullptr) {
        return;
    }
    // The host places a listed base where its own file's Location says.
    if (readLocation(baseFile, site.lonDeg, site.latDeg) == Location::Bad) {
        std::fclose(baseFile);
        return;
    }
    std::rewind(baseFile);
    const double baseLat = site.latDeg * kRadPerDeg;
    const double baseLon = site.lonDeg * kRadPerDeg;

    SendDlgItemMessageA(s.panelWindow, IDC_RUNWAY_LIST, CB_RESETCONTENT, 0, 0);
    int n = 0;
    bool inObjectList = false;
    char line[kLineBuffer];
    // Blocks beyond the table's 16 runways are ignored.
    while (n + 2 <= kRunwayTableEntries && readLine(baseFile, line)) {
        const char* text = stripped(line);
        if (firstWordIs(text, "BEGIN_OBJECTLIST") || firstWordIs(text, "END_OBJECTLIST")) {
            inObjectList = firstWordIs(text, "BEGIN_OBJECTLIST");
            continue;
        }
        if (!firstWordIs(text, "RUNWAY")) {
            continue;
        }
        RunwayEndFigures end1;
        RunwayEndFigures end2;
        readRunwayBlock(baseFile, end1, end2);
        double h12 = 0.0;
        double h21 = 0.0;
        // A block without both ends has no geometry and makes no entry.
        if (!end1.given || !end2.given ||
            !makeRunwayEntries(s, n, baseLat, baseLon, end1, end2, inObjectList, h12, h21)) {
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

namespace {
// The ground at the threshold as the host has it, the vessel's surface
// reference being the planet of the bases: a surface base stands on it.
// 0 without a vessel, a planet or a usable reading (no elevation data).
double runwayElevation(const PluginState& s) {
    if (s.vessel == nullptr) {
        return 0.0;
    }
    const OBJHANDLE planet = s.vessel->GetSurfaceRef();
    if (planet == nullptr) {
        return 0.0;
    }
    const double elevation = oapiSurfaceElevation(planet, s.thresholdLon, s.thresholdLat);
    return std::fabs(elevation) <= kMaxRunwayElevation ? elevation : 0.0;
}
} // namespace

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
    s.runwayElevation = runwayElevation(s);
}
