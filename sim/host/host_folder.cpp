// Reading the host folder as the autopilot reads it (navdata/runway_catalogue.cpp,
// navdata/profile_table.cpp), and refusing what it would fly wrong.
#include "sim/host/host_folder.h"

#include "sim/host/output_file.h"
#include "sim/host/scenario.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace simhost {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPlanetName = "Earth";      // the simulated host's only planet
constexpr const char* kDefaultConfigDir = "Config/"; // the host's default configuration folder
constexpr const char* kProfilePath = "Modules/Plugin/Dovrane.ini";
constexpr double kMaxLatitude = 90.0;             // deg
constexpr double kMaxLongitude = 360.0;           // deg, either way, as the module takes
constexpr double kMaxProfileAltitude = 655.0;     // km, the table's 16 bits in units of 10 m
constexpr long kMaxProfileFigure = 65535;         // m/s and km, the table's 16 bits
constexpr int kMaxBases = 128;                    // bases the module lists
constexpr int kMaxFolderFiles = 128;              // base files of a folder the module considers

// A host file as lines (a CR LF pair is one newline, as the host reads it).
struct HostFile {
    std::string path;
    std::vector<std::string> lines;
    std::string at(std::size_t line) const { return quotePath(path) + ":" + std::to_string(line) + ": "; }
};

// Reads a host file whole; refuses what is no text file of lines the host
// reads whole. `lineMax` is the longest line its reader takes.
bool readHostText(const std::string& path, int lineMax, HostFile& file, std::string& error) {
    std::string text, problem;
    if (!readBoundedFile(path, limits::kFileSizeMax, "host file", text, problem)) {
        error = quotePath(path) + ": " + problem;
        return false;
    }
    file.path = path;
    file.lines.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        file.lines.push_back(line);
        const std::size_t n = file.lines.size();
        for (unsigned char ch : line) {
            if ((ch < 0x20 && ch != '\t') || ch == 0x7f) {
                char code[8];
                std::snprintf(code, sizeof code, "0x%02x", ch);
                error = file.at(n) + "not a text file (control character " + code + ")";
                return false;
            }
        }
        if (line.size() > static_cast<std::size_t>(lineMax)) {
            error = file.at(n) + "longer than " + std::to_string(lineMax) + " characters, which the autopilot reads as no line";
            return false;
        }
    }
    return true;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool beginsWithKey(const std::string& text, const char* key) {
    std::size_t i = 0;
    for (; key[i] != '\0'; ++i) {
        if (i >= text.size() || lower(text[i]) != lower(key[i])) {
            return false;
        }
    }
    return true;
}

bool firstWordIs(const std::string& text, const char* key) {
    const std::size_t n = std::char_traits<char>::length(key);
    return beginsWithKey(text, key) && (text.size() == n || text[n] == ' ' || text[n] == '\t');
}

// The line as the host's parsers see it: a ';' starts a remark, blanks around dropped.
std::string stripped(const std::string& line) {
    std::string t = line.substr(0, line.find(';'));
    const std::size_t b = t.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return {};
    }
    return t.substr(b, t.find_last_not_of(" \t") - b + 1);
}

// "key = value" as the host finds it: the first line whose text before '='
// is the key decides. 0 when no line has the key or it gives no value.
std::size_t findItem(const HostFile& f, const char* key, std::string& value) {
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        const std::string text = stripped(f.lines[i]);
        const std::size_t eq = text.find('=');
        const std::string name = stripped(text.substr(0, eq));
        if (name.size() != std::char_traits<char>::length(key) || !beginsWithKey(name, key)) {
            continue;
        }
        value = eq == std::string::npos ? std::string() : stripped(text.substr(eq + 1));
        return value.empty() ? 0 : i + 1;
    }
    return 0;
}

// Exactly `n` numbers and nothing else.
bool numbers(const std::string& text, double* out, int n) {
    std::istringstream in(text);
    for (int i = 0; i < n; ++i) {
        std::string word;
        if (!(in >> word)) {
            return false;
        }
        char* end = nullptr;
        out[i] = std::strtod(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0') {
            return false;
        }
    }
    std::string rest;
    return !(in >> rest);
}

// The words of a line, each a whole number as the module's "%d" reads it
// whole (digits after an optional sign: "1e3" would be read as 1).
bool wholeWords(const std::string& text, int first, int n) {
    std::istringstream in(text);
    std::string word;
    for (int i = 0; i < first + n && in >> word; ++i) {
        if (i < first) {
            continue;
        }
        const std::size_t digits = word[0] == '+' || word[0] == '-' ? 1 : 0;
        if (word.size() == digits || word.find_first_not_of("0123456789", digits) != std::string::npos) {
            return false;
        }
    }
    return true;
}

std::string figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A position on the globe; the reason it is not one otherwise.
std::string positionProblem(double lonDeg, double latDeg) {
    if (!std::isfinite(lonDeg) || !std::isfinite(latDeg)) {
        return "a position that is no finite number";
    }
    if (std::fabs(latDeg) > kMaxLatitude) {
        return "latitude " + figure(latDeg) + " outside -90..90 deg";
    }
    if (std::fabs(lonDeg) > kMaxLongitude) {
        return "longitude " + figure(lonDeg) + " outside -360..360 deg";
    }
    return {};
}

// A folder named with the host's backslashes, as a path of this machine.
std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// "Location = longitude latitude" of a base file: absent (true, nothing
// set), valid, or refused.
bool readLocation(const HostFile& f, bool needed, HostBase& base, std::string& error) {
    std::string value;
    const std::size_t line = findItem(f, "Location", value);
    if (line == 0) {
        if (needed) {
            error = f.at(f.lines.size()) + "no Location = LONGITUDE LATITUDE, which a base file of a folder needs";
            return false;
        }
        return true;
    }
    double p[2];
    if (!numbers(value, p, 2)) {
        error = f.at(line) + "Location takes a longitude and a latitude (deg)";
        return false;
    }
    const std::string problem = positionProblem(p[0], p[1]);
    if (!problem.empty()) {
        error = f.at(line) + "Location: " + problem;
        return false;
    }
    base.lonDeg = p[0];
    base.latDeg = p[1];
    return true;
}

// One END1 or END2 line of a runway block: three finite figures, the end near the base.
bool readEnd(const HostFile& f, std::size_t line, const std::string& figures, double& south, double& east,
             std::string& error) {
    double v[3];
    if (!numbers(figures, v, 3) || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        error = f.at(line) + "a runway end takes three finite figures (m south, up, east of the base)";
        return false;
    }
    if (std::fabs(v[0]) > limits::kHostEndOffsetMax || std::fabs(v[2]) > limits::kHostEndOffsetMax) {
        error = f.at(line) + "a runway end " + figure(std::max(std::fabs(v[0]), std::fabs(v[2]))) +
                " m from its base, more than 50000 m";
        return false;
    }
    south = v[0];
    east = v[2];
    return true;
}

// The runway blocks of a base file, every one of them whole and of a length a vessel lands on.
bool readRunways(const HostFile& f, HostBase& base, std::string& error) {
    bool inObjectList = false;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        const std::string text = stripped(f.lines[i]);
        if (firstWordIs(text, "BEGIN_OBJECTLIST") || firstWordIs(text, "END_OBJECTLIST")) {
            inObjectList = firstWordIs(text, "BEGIN_OBJECTLIST");
            continue;
        }
        if (!firstWordIs(text, "RUNWAY")) {
            continue;
        }
        const std::size_t start = i + 1;
        HostRunway r;
        r.objectList = inObjectList;
        bool end1 = false, end2 = false, closed = false;
        while (!closed && ++i < f.lines.size()) {
            const std::string t = stripped(f.lines[i]);
            if (firstWordIs(t, "END")) {
                closed = true;
            } else if (firstWordIs(t, "END1")) {
                end1 = readEnd(f, i + 1, t.substr(4), r.end1South, r.end1East, error);
                if (!end1) {
                    return false;
                }
            } else if (firstWordIs(t, "END2")) {
                end2 = readEnd(f, i + 1, t.substr(4), r.end2South, r.end2East, error);
                if (!end2) {
                    return false;
                }
            }
        }
        if (!closed || !end1 || !end2) {
            error = f.at(start) + (closed ? "a RUNWAY block without its END1 and END2" : "a RUNWAY block without its END");
            return false;
        }
        const double length = std::hypot(r.end1South - r.end2South, r.end2East - r.end1East);
        if (!(length >= limits::kHostRunwayMin && length <= limits::kHostRunwayMax)) {
            error = f.at(start) + "a runway " + figure(length) + " m long, outside 300..20000 m";
            return false;
        }
        base.runways.push_back(r);
    }
    if (base.runways.empty()) {
        error = f.at(f.lines.size()) + "no RUNWAY block: the autopilot would fly to its \"None\" runway, 5000 m "
                                      "north of the base position";
        return false;
    }
    return true;
}

struct Walk {
    std::string configDir; // with its trailing slash
    std::vector<HostBase>& bases;
    std::string& error;
    bool full() const { return bases.size() >= static_cast<std::size_t>(kMaxBases); }
};

// One "NAME: longitude latitude" entry of the planet file's block.
bool readListEntry(Walk& w, const HostFile& planet, std::size_t line, std::string text) {
    const std::size_t first = text.find_first_not_of(':');
    const std::size_t colon = first == std::string::npos ? std::string::npos : text.find(':', first);
    double p[2];
    if (colon == std::string::npos || !numbers(text.substr(colon + 1), p, 2)) {
        w.error = planet.at(line) + "neither NAME: LONGITUDE LATITUDE nor DIR FOLDER";
        return false;
    }
    const std::string problem = positionProblem(p[0], p[1]);
    if (!problem.empty()) {
        w.error = planet.at(line) + problem;
        return false;
    }
    HostBase base;
    base.name = text.substr(first, colon - first);
    base.lonDeg = p[0];
    base.latDeg = p[1];
    base.file = w.configDir + base.name + ".cfg";
    std::error_code ec;
    if (fs::symlink_status(base.file, ec).type() == fs::file_type::not_found) {
        w.error = planet.at(line) + "no base file " + quotePath(base.file) + " for base " + base.name +
                  ": the autopilot would load no runway of it";
        return false;
    }
    HostFile f;
    if (!readHostText(base.file, limits::kHostLineMax, f, w.error) || !readLocation(f, false, base, w.error) ||
        !readRunways(f, base, w.error)) {
        return false;
    }
    w.bases.push_back(base);
    return true;
}

// Case-blind order of file names, as the host's platform sorts them.
bool fileNameBefore(const std::string& a, const std::string& b) {
    std::string la = a, lb = b;
    std::transform(la.begin(), la.end(), la.begin(), lower);
    std::transform(lb.begin(), lb.end(), lb.begin(), lower);
    return la != lb ? la < lb : a < b;
}

// Every base file of a DIR entry's folder, in file-name order.
bool walkFolder(Walk& w, const HostFile& planet, std::size_t line, std::string folder) {
    // The host lists a folder with a period or context limiter only then: the autopilot passes it over.
    if (folder.find("PERIOD") != std::string::npos || folder.find("CONTEXT") != std::string::npos) {
        return true;
    }
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    const std::string dir = w.configDir + slashed(folder);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(dir, ec)) {
        w.error = (line == 0 ? quotePath(planet.path) + ": no surface-base block, and " : planet.at(line)) +
                  "no base folder " + quotePath(dir);
        return false;
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (!e.is_directory(ec) && name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), fileNameBefore);
    if (names.size() > static_cast<std::size_t>(kMaxFolderFiles)) {
        names.resize(kMaxFolderFiles);
    }
    for (const std::string& name : names) {
        if (w.full()) {
            break;
        }
        HostBase base;
        base.file = dir + "/" + name;
        HostFile f;
        if (!readHostText(base.file, limits::kHostLineMax, f, w.error)) {
            return false;
        }
        std::size_t header = 0;
        while (header < f.lines.size() && stripped(f.lines[header]).empty()) {
            ++header;
        }
        if (header == f.lines.size() || !beginsWithKey(stripped(f.lines[header]), "BASE-V2.0")) {
            w.error = f.at(header + 1) + "not a base file (its first line is not BASE-V2.0)";
            return false;
        }
        if (findItem(f, "Name", base.name) == 0) {
            w.error = f.at(f.lines.size()) + "no Name = NAME, which a base file of a folder needs";
            return false;
        }
        if (!readLocation(f, true, base, w.error) || !readRunways(f, base, w.error)) {
            return false;
        }
        w.bases.push_back(base);
    }
    return true;
}

// The entry profile: a count of 1 to 255, then that many rows "altitude
// (km) speed (m/s) distance to go (km)", the distance never rising.
bool readProfile(const std::string& hostFolder, std::string& error) {
    const std::string path = hostFolder + "/" + kProfilePath;
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        error = quotePath(path) + ": no entry profile: the autopilot flies nothing without it (\"No entry profile loaded\")";
        return false;
    }
    HostFile f;
    if (!readHostText(path, limits::kProfileLineMax, f, error)) {
        return false;
    }
    double count = 0.0;
    if (f.lines.empty() || !numbers(f.lines[0], &count, 1) || !wholeWords(f.lines[0], 0, 1) || count < 1.0 ||
        count > limits::kProfileRowsMax) {
        error = f.at(1) + "the first line is the count of rows, 1..255";
        return false;
    }
    const auto rows = static_cast<std::size_t>(count);
    double lastDistance = 0.0;
    for (std::size_t i = 1; i <= rows; ++i) {
        if (i >= f.lines.size()) {
            error = f.at(f.lines.size()) + "the count says " + std::to_string(rows) + " rows, the file gives " +
                    std::to_string(f.lines.size() - 1);
            return false;
        }
        double v[3];
        if (!numbers(f.lines[i], v, 3) || !std::isfinite(v[0]) || !wholeWords(f.lines[i], 1, 2)) {
            error = f.at(i + 1) + "a row is an altitude (km), a whole speed (m/s) and a whole distance to go (km)";
            return false;
        }
        if (!(v[0] >= 0.0 && v[0] <= kMaxProfileAltitude) || !(v[1] >= 0.0 && v[1] <= kMaxProfileFigure) ||
            !(v[2] >= 0.0 && v[2] <= kMaxProfileFigure)) {
            error = f.at(i + 1) + "outside the table's figures (altitude 0..655 km, speed and distance 0..65535)";
            return false;
        }
        if (i > 1 && v[2] > lastDistance) {
            error = f.at(i + 1) + "out of order: the distance to go " + figure(v[2]) + " km rises from the row before's " +
                    figure(lastDistance) + " km";
            return false;
        }
        lastDistance = v[2];
    }
    for (std::size_t i = rows + 1; i < f.lines.size(); ++i) {
        if (!stripped(f.lines[i]).empty()) {
            error = f.at(i + 1) + "more rows than the count of " + std::to_string(rows);
            return false;
        }
    }
    return true;
}

} // namespace

bool readHostFolder(const std::string& hostFolder, std::vector<HostBase>& bases, std::string& error) {
    bases.clear();
    // Orbiter.cfg may name the configuration folder; without it, the host's default.
    std::string configDir = kDefaultConfigDir;
    const std::string mainPath = hostFolder + "/Orbiter.cfg";
    std::error_code ec;
    if (fs::symlink_status(mainPath, ec).type() != fs::file_type::not_found) {
        HostFile main;
        std::string value;
        if (!readHostText(mainPath, limits::kHostLineMax, main, error)) {
            return false;
        }
        if (findItem(main, "ConfigDir", value) != 0) {
            configDir = slashed(value);
            if (configDir.back() != '/') {
                configDir += '/';
            }
        }
    }
    Walk w{hostFolder + "/" + configDir, bases, error};
    HostFile planet;
    if (!readHostText(w.configDir + kPlanetName + ".cfg", limits::kHostLineMax, planet, error)) {
        return false;
    }
    std::size_t i = 0;
    while (i < planet.lines.size() && !beginsWithKey(planet.lines[i], "BEGIN_SURFBASE")) {
        ++i;
    }
    if (i == planet.lines.size() && !walkFolder(w, planet, 0, std::string(kPlanetName) + "/Base")) {
        return false;
    }
    for (++i; i < planet.lines.size() && !w.full() && !beginsWithKey(planet.lines[i], "END_SURFBASE"); ++i) {
        const std::string text = stripped(planet.lines[i]);
        if (text.empty()) {
            continue;
        }
        const bool ok = beginsWithKey(text, "DIR") ? walkFolder(w, planet, i + 1, stripped(text.substr(3)))
                                                   : readListEntry(w, planet, i + 1, text);
        if (!ok) {
            return false;
        }
    }
    if (bases.empty()) {
        error = quotePath(planet.path) + ":" + std::to_string(planet.lines.size()) + ": no base listed";
        return false;
    }
    return readProfile(hostFolder, error);
}

} // namespace simhost
