// The scenario reader: one keyword per line, whitespace-separated words,
// quoted texts, '#' comments. Every refusal names the file and line.
#include "sim/host/scenario.h"

#include "resources/resource.h"
#include "sim/headless_windows/headless_windows.h"
#include "sim/host/output_file.h"
#include "sim/world/sim_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace simhost {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0; // rad
constexpr double kKilometre = 1000.0;   // m
constexpr double kDefaultKeyPress = 0.2; // s a "press" keeps the key down when no time is given
// Ranges of the dispersions of the world and the vessel: wide enough for any
// campaign, narrow enough that the fits of the atmosphere and the
// aerodynamics still mean something.
constexpr double kDensityScaleMin = 0.5, kDensityScaleMax = 2.0; // -
constexpr double kDensityBandTop = 1000.0 * 1000.0;               // m, top of the tabulated atmosphere
constexpr double kAeroScaleMin = 0.5, kAeroScaleMax = 1.5;        // -
constexpr double kDryMassMin = 1000.0, kDryMassMax = 1.0e6;       // kg

namespace fs = std::filesystem;

// A refusal on its way out of the reader.
struct ParseError {
    int line;
    std::string reason;
};

// Words of one line; quoted words keep their spaces and lose the quotes.
struct Word {
    std::string text;
    bool quoted = false;
};

bool splitWords(const std::string& line, std::vector<Word>& words, std::string& problem) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') {
            break;
        }
        Word word;
        if (c == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word.text.push_back(line[i++]);
                    continue;
                }
                word.text.push_back(d);
            }
            if (!closed) {
                problem = "unterminated quoted text";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
                word.text.push_back(line[i++]);
            }
        }
        words.push_back(std::move(word));
    }
    return true;
}

// Units a number may carry; the first entry of each list is the default.
enum class Quantity { Length, Angle, Time, Speed, Rate, Mass, Plain };

bool unitFactor(Quantity q, const std::string& unit, double& factor) {
    struct UnitEntry {
        Quantity q;
        const char* name;
        double factor;
    };
    static const UnitEntry kUnits[] = {
        {Quantity::Length, "", 1.0},          {Quantity::Length, "m", 1.0},
        {Quantity::Length, "km", kKilometre}, {Quantity::Length, "ft", 0.3048}, // ft: international foot
        {Quantity::Angle, "", kDegree},       {Quantity::Angle, "deg", kDegree},
        {Quantity::Angle, "rad", 1.0},        {Quantity::Time, "", 1.0},
        {Quantity::Time, "s", 1.0},           {Quantity::Speed, "", 1.0},
        {Quantity::Speed, "m/s", 1.0},        {Quantity::Rate, "", kDegree},
        {Quantity::Rate, "deg/s", kDegree},   {Quantity::Rate, "rad/s", 1.0},
        {Quantity::Mass, "", 1.0},            {Quantity::Mass, "kg", 1.0},
        {Quantity::Plain, "", 1.0},
    };
    for (const UnitEntry& u : kUnits) {
        if (u.q == q && unit == u.name) {
            factor = u.factor;
            return true;
        }
    }
    return false;
}

} // namespace

// A scenario's text as a message quotes it: at most limits::kQuoteMax
// characters (the head, then "..."), control characters shown as '?', so
// that a refusal stays one short line whatever the file holds.
std::string quoteText(const std::string& text) {
    std::string q = "'";
    for (std::size_t i = 0; i < text.size() && i < limits::kQuoteMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        q.push_back(c < 0x20 || c == 0x7f ? '?' : text[i]);
    }
    if (text.size() > limits::kQuoteMax) {
        q += "...";
    }
    return q + "'";
}

// A path as a message quotes it: the tail, where the name is.
std::string quotePath(const std::string& path) {
    const bool cut = path.size() > 2 * limits::kQuoteMax;
    std::string shown = cut ? path.substr(path.size() - 2 * limits::kQuoteMax) : path;
    for (char& c : shown) {
        const unsigned char u = static_cast<unsigned char>(c);
        c = u < 0x20 || u == 0x7f ? '?' : c;
    }
    return (cut ? "'..." : "'") + shown + "'";
}

namespace {

// A figure of a message (a time, a limit) in a few digits.
std::string figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

ParseError badNumber(int line, const std::string& text, const char* what) {
    return ParseError{line, "bad number " + quoteText(text) + " for " + what};
}

// Length of the plain decimal at the head of `t` (sign, digits with an
// optional point, an optional exponent); 0 when there is none. Hexadecimal,
// "inf" and "nan", which strtod would take, are not numbers of the format.
std::size_t decimalLength(const std::string& t) {
    std::size_t i = 0;
    auto digits = [&]() {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        return i - from;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    std::size_t mantissa = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return 0;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        const std::size_t mark = i++;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            i = mark; // "5e" or "5em": the letter belongs to a unit, which then fails
        }
    }
    return i;
}

// A number with an optional unit suffix ("300km", "28.5deg", "-2"), finite
// after its unit is applied.
double number(const Word& word, Quantity q, const char* what, int line) {
    const std::string& t = word.text;
    const std::size_t n = word.quoted ? 0 : decimalLength(t);
    double factor = 1.0;
    if (n == 0 || !unitFactor(q, t.substr(n), factor)) {
        throw badNumber(line, t, what);
    }
    // Beyond the largest double strtod gives infinity; below the smallest it
    // gives (nearly) zero, which the limits then judge.
    const double value = std::strtod(t.substr(0, n).c_str(), nullptr) * factor;
    if (!std::isfinite(value)) {
        throw ParseError{line, std::string(what) + " " + quoteText(t) + " is not a finite number"};
    }
    return value;
}

// A number that must lie within [low, high] (in the unit the program keeps).
double bounded(const Word& word, Quantity q, const char* what, int line, double low, double high,
               const char* limitText) {
    const double v = number(word, q, what, line);
    if (!(v >= low && v <= high)) {
        throw ParseError{line, std::string(what) + " " + quoteText(word.text) + " outside " + limitText};
    }
    return v;
}

// How an angle is kept: a direction from north or an orbital element in
// [0, 360) deg, an attitude or a longitude in (-180, 180] deg.
enum class AngleRange { FromZero, AboutZero };

// An angle within one turn either way, normalised to its range (a value
// already there is kept as it is, to the last bit).
double angle(const Word& word, const char* what, int line, AngleRange range) {
    double v = bounded(word, Quantity::Angle, what, line, -limits::kAngleMax, limits::kAngleMax,
                       "-360..360 deg (one turn either way)");
    const double turn = 2.0 * kPi;
    if (range == AngleRange::FromZero) {
        if (v < 0.0) {
            v += turn;
        }
        if (v >= turn) {
            v -= turn;
        }
    } else if (v <= -kPi) {
        v += turn;
    } else if (v > kPi) {
        v -= turn;
    }
    return v;
}

double latitude(const Word& word, int line) {
    const double v = number(word, Quantity::Angle, "latitude", line);
    if (!(std::fabs(v) <= kPi / 2.0)) {
        throw ParseError{line, "latitude " + quoteText(word.text) + " beyond the pole (-90..90 deg)"};
    }
    return v;
}

// A whole number in plain decimal (no octal, no hexadecimal), within [low, high].
int integer(const Word& word, const char* what, int line, int low = -1000000, int high = 1000000) {
    const std::string& t = word.text;
    std::size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    const std::size_t first = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
    }
    if (word.quoted || i == first || i != t.size() || i - first > 9) {
        throw badNumber(line, t, what);
    }
    const long value = std::strtol(t.c_str(), nullptr, 10);
    if (value < low || value > high) {
        throw ParseError{line, std::string(what) + " " + quoteText(t) + " outside " + std::to_string(low) + ".." +
                                   std::to_string(high)};
    }
    return static_cast<int>(value);
}

// Control and dialog names of the resource header, so that a scenario may
// say IDC_PREBURN_SEL as readily as 1007.
struct NamedId {
    const char* name;
    int id;
};
constexpr NamedId kDialogNames[] = {
    {"panel", IDD_CONTROL_PANEL}, {"IDD_CONTROL_PANEL", IDD_CONTROL_PANEL},
    {"status", IDD_STATUS_WINDOW}, {"IDD_STATUS_WINDOW", IDD_STATUS_WINDOW},
};
constexpr NamedId kControlNames[] = {
    {"IDC_CLOSE", IDC_CLOSE},
    {"IDC_ENABLE_ROLL", IDC_ENABLE_ROLL},
    {"IDC_ENABLE_PITCH", IDC_ENABLE_PITCH},
    {"IDC_ENABLE_YAW", IDC_ENABLE_YAW},
    {"IDC_EI_DISTANCE", IDC_EI_DISTANCE},
    {"IDC_ENTRY_AOA", IDC_ENTRY_AOA},
    {"IDC_ENTRY_ROLL", IDC_ENTRY_ROLL},
    {"IDC_PREBURN_SEL", IDC_PREBURN_SEL},
    {"IDC_POSTBURN_SEL", IDC_POSTBURN_SEL},
    {"IDC_BURN_PITCH", IDC_BURN_PITCH},
    {"IDC_PROFILE_LIST", IDC_PROFILE_LIST},
    {"IDC_BASE_LIST", IDC_BASE_LIST},
    {"IDC_RUNWAY_LIST", IDC_RUNWAY_LIST},
    {"IDC_DEFAULT_BUTTON", IDC_DEFAULT_BUTTON},
    {"IDC_BURN_ROLL", IDC_BURN_ROLL},
    {"IDC_BURN_YAW", IDC_BURN_YAW},
    {"IDC_ENABLE_THRUST", IDC_ENABLE_THRUST},
    {"IDC_ENABLE_DIRECTOR", IDC_ENABLE_DIRECTOR},
    {"IDC_STATUS_TEXT", IDC_STATUS_TEXT},
};

int dialogId(const Word& word, int line) {
    for (const NamedId& n : kDialogNames) {
        if (word.text == n.name) {
            return n.id;
        }
    }
    if (!word.text.empty() && std::isdigit(static_cast<unsigned char>(word.text[0]))) {
        return integer(word, "dialog", line);
    }
    throw ParseError{line, "unknown dialog " + quoteText(word.text) + " (panel, status or a resource number)"};
}

int controlId(const Word& word, int line) {
    for (const NamedId& n : kControlNames) {
        if (word.text == n.name) {
            return n.id;
        }
    }
    if (!word.text.empty() && std::isdigit(static_cast<unsigned char>(word.text[0]))) {
        return integer(word, "control", line);
    }
    throw ParseError{line, "unknown control " + quoteText(word.text)};
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A path of the scenario made absolute: relative paths are taken from the
// scenario file's folder.
std::string resolvePath(const std::string& scenarioPath, const std::string& relative) {
    fs::path p(relative);
    if (p.is_relative()) {
        p = fs::absolute(fs::path(scenarioPath)).parent_path() / p;
    }
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(p, ec);
    return (ec ? p : canonical).lexically_normal().string();
}

void expectWordCount(const std::vector<Word>& w, std::size_t count, int line) {
    if (w.size() != count) {
        throw ParseError{line, quoteText(w[0].text) + " takes " + std::to_string(count - 1) + " value" +
                                   (count == 2 ? "" : "s") + ", found " + std::to_string(w.size() - 1)};
    }
}

// The key=value-free pairs of a start line: "start orbit periapsis 300km ...".
template <typename Apply>
void startPairs(const std::vector<Word>& w, int line, Apply apply) {
    if ((w.size() - 2) % 2 != 0) {
        throw ParseError{line, "'start " + w[1].text + "' needs name value pairs; " + quoteText(w.back().text) +
                                   " has no value"};
    }
    std::vector<std::string> seen;
    for (std::size_t i = 2; i + 1 < w.size(); i += 2) {
        if (std::find(seen.begin(), seen.end(), w[i].text) != seen.end()) {
            throw ParseError{line, quoteText(w[i].text) + " given twice"};
        }
        seen.push_back(w[i].text);
        if (!apply(w[i].text, w[i + 1])) {
            throw ParseError{line, "unknown start value " + quoteText(w[i].text) + " for '" + w[1].text + "'"};
        }
    }
}

class Reader {
public:
    Reader(const std::string& path, const ControlExists& exists, const ScenarioDefaults& defaults)
        : exists_(exists) {
        sc_.path = path;
        sc_.hostFolder = defaults.hostFolder;
        sc_.vesselFile = defaults.vesselFile;
    }

    void line(const std::string& text, int lineNo) {
        std::vector<Word> w;
        std::string problem;
        if (!splitWords(text, w, problem)) {
            throw ParseError{lineNo, problem};
        }
        if (w.empty()) {
            return;
        }
        if (w[0].quoted) {
            throw ParseError{lineNo, "a line starts with a keyword, not with quoted text"};
        }
        const std::string& key = w[0].text;
        if (key == "at") {
            action(w, lineNo);
            return;
        }
        if (key == "density_band") {
            densityBand(w, lineNo);
            return;
        }
        if (key == "wind") {
            expectWordCount(w, 4, lineNo);
            Scenario::WindRow row;
            row.altitude = bounded(w[1], Quantity::Length, "wind altitude", lineNo, 0.0, limits::kWindAltitudeMax,
                                   "0..1000 km");
            row.east = bounded(w[2], Quantity::Speed, "wind east", lineNo, -limits::kWindSpeedMax,
                               limits::kWindSpeedMax, "-200..200 m/s");
            row.north = bounded(w[3], Quantity::Speed, "wind north", lineNo, -limits::kWindSpeedMax,
                                limits::kWindSpeedMax, "-200..200 m/s");
            if (!sc_.wind.empty() && row.altitude <= sc_.wind.back().altitude) {
                throw ParseError{lineNo, "wind rows go up in altitude"};
            }
            sc_.wind.push_back(row);
            return;
        }
        once(key, lineNo);
        if (key == "host") {
            expectWordCount(w, 2, lineNo);
            sc_.hostFolder = resolvePath(sc_.path, w[1].text);
            hostLine_ = lineNo;
        } else if (key == "vessel") {
            expectWordCount(w, 2, lineNo);
            sc_.vesselFile = resolvePath(sc_.path, w[1].text);
            vesselLine_ = lineNo;
        } else if (key == "mjd") {
            expectWordCount(w, 2, lineNo);
            sc_.mjd = bounded(w[1], Quantity::Plain, "mjd", lineNo, limits::kMjdMin, limits::kMjdMax, "0..1e9 days");
        } else if (key == "step") {
            expectWordCount(w, 2, lineNo);
            sc_.step = bounded(w[1], Quantity::Time, "step", lineNo, limits::kStepMin, limits::kStepMax,
                               "0.001..1 s");
        } else if (key == "warp") {
            expectWordCount(w, 2, lineNo);
            sc_.warp = bounded(w[1], Quantity::Time, "warp", lineNo, limits::kStepMin, limits::kStepMax,
                               "0.001..1 s");
        } else if (key == "time_limit") {
            expectWordCount(w, 2, lineNo);
            sc_.timeLimit = bounded(w[1], Quantity::Time, "time_limit", lineNo, 0.0, limits::kTimeLimitMax,
                                    "0..86400 s");
            if (!(sc_.timeLimit > 0.0)) {
                throw ParseError{lineNo, "time_limit must be positive"};
            }
        } else if (key == "camera") {
            expectWordCount(w, 2, lineNo);
            if (w[1].text == "internal") {
                sc_.cameraInternal = true;
            } else if (w[1].text == "external") {
                sc_.cameraInternal = false;
            } else {
                throw ParseError{lineNo, "camera is 'internal' or 'external', not " + quoteText(w[1].text)};
            }
        } else if (key == "runway_half_width") {
            expectWordCount(w, 2, lineNo);
            sc_.runwayHalfWidth = bounded(w[1], Quantity::Length, "runway_half_width", lineNo, 0.0,
                                          limits::kRunwayHalfWidthMax, "0..1000 m");
            if (!(sc_.runwayHalfWidth > 0.0)) {
                throw ParseError{lineNo, "runway_half_width must be positive"};
            }
        } else if (key == "viewport") {
            expectWordCount(w, 3, lineNo);
            sc_.viewportWidth = integer(w[1], "viewport width", lineNo, 1, limits::kViewportMax);
            sc_.viewportHeight = integer(w[2], "viewport height", lineNo, 1, limits::kViewportMax);
        } else if (key == "j2") {
            expectWordCount(w, 2, lineNo);
            if (w[1].text != "on" && w[1].text != "off") {
                throw ParseError{lineNo, "j2 is 'on' or 'off', not " + quoteText(w[1].text)};
            }
            sc_.j2 = w[1].text == "on";
        } else if (key == "limits") {
            expectWordCount(w, 2, lineNo);
            if (w[1].text != "enforce" && w[1].text != "warn") {
                throw ParseError{lineNo, "limits is 'enforce' or 'warn', not " + quoteText(w[1].text)};
            }
            sc_.limits = w[1].text == "warn" ? LimitsMode::Warn : LimitsMode::Enforce;
        } else if (key == "elevation") {
            expectWordCount(w, 2, lineNo);
            if (w[1].text != "on" && w[1].text != "off") {
                throw ParseError{lineNo, "elevation is 'on' or 'off', not " + quoteText(w[1].text)};
            }
            sc_.elevation = w[1].text == "on";
        } else if (key == "turbulence") {
            expectWordCount(w, 2, lineNo);
            sc_.turbulence = turbulence(w[1], lineNo);
        } else if (key == "turbulence_seed") {
            expectWordCount(w, 2, lineNo);
            sc_.turbulenceSeed = seed(w[1], lineNo);
        } else if (key == "density_scale") {
            sc_.densityScale = scale(w, lineNo, kDensityScaleMin, kDensityScaleMax);
        } else if (key == "lift_scale") {
            sc_.liftScale = scale(w, lineNo, kAeroScaleMin, kAeroScaleMax);
        } else if (key == "drag_scale") {
            sc_.dragScale = scale(w, lineNo, kAeroScaleMin, kAeroScaleMax);
        } else if (key == "dry_mass") {
            expectWordCount(w, 2, lineNo);
            const double m = number(w[1], Quantity::Mass, "dry_mass", lineNo);
            if (!(m >= kDryMassMin && m <= kDryMassMax)) {
                throw ParseError{lineNo, "dry_mass must lie from 1000 kg to 1000000 kg"};
            }
            sc_.dryMass = m;
        } else if (key == "propellant") {
            expectWordCount(w, 2, lineNo);
            const double m = number(w[1], Quantity::Mass, "propellant", lineNo);
            if (!(m >= 0.0 && m <= kDryMassMax)) {
                throw ParseError{lineNo, "propellant must lie from 0 kg to 1000000 kg (and within the tank)"};
            }
            sc_.propellant = m;
            sc_.propellantLine = lineNo;
        } else if (key == "start") {
            start(w, lineNo);
        } else if (key == "expect") {
            expect(w, lineNo);
        } else {
            throw ParseError{lineNo, "unknown keyword " + quoteText(key)};
        }
    }

    Scenario finish(int lastLine) {
        if (!startSeen_) {
            throw ParseError{std::max(lastLine, 1), "no 'start' line: the vessel's start state is missing"};
        }
        std::error_code ec;
        if (!fs::is_directory(sc_.hostFolder, ec)) {
            throw ParseError{std::max(hostLine_, 1), "host folder " + quotePath(sc_.hostFolder) + " does not exist"};
        }
        if (!fs::is_regular_file(sc_.vesselFile, ec)) {
            throw ParseError{std::max(vesselLine_, 1),
                             "vessel file " + quotePath(sc_.vesselFile) +
                                 (fs::exists(sc_.vesselFile, ec) ? " is not a regular file" : " does not exist")};
        }
        for (const Action& a : sc_.actions) {
            if (a.time > sc_.timeLimit) {
                throw ParseError{a.line, "action at " + figure(a.time) + " s is after the time limit"};
            }
        }
        std::stable_sort(sc_.actions.begin(), sc_.actions.end(),
                         [](const Action& a, const Action& b) { return a.time < b.time; });
        return sc_;
    }

private:
    // A factor of one value, within [low, high].
    double scale(const std::vector<Word>& w, int lineNo, double low, double high) {
        expectWordCount(w, 2, lineNo);
        const double v = number(w[1], Quantity::Plain, w[0].text.c_str(), lineNo);
        if (!(v >= low && v <= high)) {
            char reason[96];
            std::snprintf(reason, sizeof reason, "%s must lie from %g to %g", w[0].text.c_str(), low, high);
            throw ParseError{lineNo, reason};
        }
        return v;
    }

    // The gusts' intensity: a level of the handbook (its wind at 20 ft) or
    // that wind itself, m/s.
    static double turbulence(const Word& word, int lineNo) {
        static const struct {
            const char* name;
            double windAt20ft;
        } kLevels[] = {{"none", 0.0},
                       {"light", simworld::kTurbulenceLight},
                       {"moderate", simworld::kTurbulenceModerate},
                       {"severe", simworld::kTurbulenceSevere}};
        for (const auto& level : kLevels) {
            if (!word.quoted && word.text == level.name) return level.windAt20ft;
        }
        if (word.quoted || decimalLength(word.text) == 0) {
            throw ParseError{lineNo, "turbulence is none, light, moderate, severe or the wind at 20 ft in m/s, not " +
                                         quoteText(word.text)};
        }
        return bounded(word, Quantity::Speed, "turbulence", lineNo, 0.0, simworld::kTurbulenceSevere,
                       "0..23.15 m/s (the wind at 20 ft of severe turbulence, 45 kt)");
    }

    // A whole number in plain decimal digits, 0 to limits::kSeedMax.
    static std::uint64_t seed(const Word& word, int lineNo) {
        const std::string& t = word.text;
        const bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (word.quoted || !digits || t.size() > 18) {
            throw ParseError{lineNo, "turbulence_seed is a whole number from 0 to 999999999999999999, not " +
                                         quoteText(t)};
        }
        return std::stoull(t);
    }

    void densityBand(const std::vector<Word>& w, int lineNo) {
        expectWordCount(w, 4, lineNo);
        Scenario::DensityBand b;
        b.low = number(w[1], Quantity::Length, "density_band low altitude", lineNo);
        b.high = number(w[2], Quantity::Length, "density_band high altitude", lineNo);
        if (!(b.low >= 0.0 && b.low < b.high && b.high <= kDensityBandTop)) {
            throw ParseError{lineNo, "density_band needs 0 <= low < high <= 1000 km"};
        }
        const std::vector<Word> factor{w[0], w[3]};
        b.scale = scale(factor, lineNo, kDensityScaleMin, kDensityScaleMax);
        sc_.densityBands.push_back(b);
    }

    void once(const std::string& key, int lineNo) {
        for (const auto& [k, l] : seen_) {
            if (k == key) {
                throw ParseError{lineNo, quoteText(key) + " given twice (first on line " + std::to_string(l) + ")"};
            }
        }
        seen_.emplace_back(key, lineNo);
    }

    void start(const std::vector<Word>& w, int lineNo) {
        if (w.size() < 2) {
            throw ParseError{lineNo, "'start' needs a kind: orbit, atmosphere or ground"};
        }
        startSeen_ = true;
        const std::string& kind = w[1].text;
        if (kind == "orbit") {
            sc_.startKind = StartKind::Orbit;
            OrbitStart& o = sc_.orbit;
            bool apsides = false;
            bool elements = false;
            double sma = 0.0;
            double ecc = 0.0;
            startPairs(w, lineNo, [&](const std::string& name, const Word& v) {
                if (name == "periapsis") {
                    o.periapsisAltitude = bounded(v, Quantity::Length, "periapsis", lineNo, 0.0,
                                                  limits::kApsisAltitudeMax, "0..100000 km (not below the surface)");
                    apsides = true;
                } else if (name == "apoapsis") {
                    o.apoapsisAltitude = bounded(v, Quantity::Length, "apoapsis", lineNo, 0.0,
                                                 limits::kApsisAltitudeMax, "0..100000 km (not below the surface)");
                    apsides = true;
                } else if (name == "sma") {
                    sma = number(v, Quantity::Length, "sma", lineNo);
                    elements = true;
                } else if (name == "ecc") {
                    ecc = number(v, Quantity::Plain, "ecc", lineNo);
                    elements = true;
                } else if (name == "inclination") {
                    o.inclination = bounded(v, Quantity::Angle, "inclination", lineNo, 0.0, kPi, "0..180 deg");
                } else if (name == "node") {
                    o.nodeLongitude = angle(v, "node", lineNo, AngleRange::FromZero);
                } else if (name == "argument") {
                    o.periapsisArgument = angle(v, "argument", lineNo, AngleRange::FromZero);
                } else if (name == "anomaly") {
                    o.trueAnomaly = angle(v, "anomaly", lineNo, AngleRange::FromZero);
                } else if (name == "yaw") {
                    o.yaw = angle(v, "yaw", lineNo, AngleRange::AboutZero);
                } else if (name == "pitch") {
                    o.pitch = bounded(v, Quantity::Angle, "pitch", lineNo, -kPi / 2.0, kPi / 2.0, "-90..90 deg");
                } else if (name == "bank") {
                    o.bank = angle(v, "bank", lineNo, AngleRange::AboutZero);
                } else {
                    return false;
                }
                return true;
            });
            if (apsides && elements) {
                throw ParseError{lineNo, "give the orbit by apsides (periapsis, apoapsis) or by elements (sma, ecc), not both"};
            }
            if (elements) {
                if (!(sma > 0.0) || !(ecc >= 0.0 && ecc < 1.0)) {
                    throw ParseError{lineNo, "an orbit needs sma > 0 and 0 <= ecc < 1"};
                }
                constexpr double kEarthRadius = 6371010.0; // m, the host's mean radius (altitude 0)
                o.periapsisAltitude = sma * (1.0 - ecc) - kEarthRadius;
                o.apoapsisAltitude = sma * (1.0 + ecc) - kEarthRadius;
            }
            if (o.periapsisAltitude > o.apoapsisAltitude) {
                throw ParseError{lineNo, "periapsis is above apoapsis"};
            }
            if (!(o.periapsisAltitude >= 0.0) || !(o.apoapsisAltitude <= limits::kApsisAltitudeMax)) {
                throw ParseError{lineNo, "the orbit's apsides lie outside 0..100000 km (periapsis " +
                                             figure(o.periapsisAltitude / kKilometre) + " km, apoapsis " +
                                             figure(o.apoapsisAltitude / kKilometre) + " km)"};
            }
        } else if (kind == "atmosphere") {
            sc_.startKind = StartKind::Atmosphere;
            AtmosphereStart& a = sc_.atmosphere;
            bool haveLat = false, haveLon = false, haveAlt = false, haveSpeed = false;
            startPairs(w, lineNo, [&](const std::string& name, const Word& v) {
                if (name == "latitude") {
                    a.latitude = latitude(v, lineNo);
                    haveLat = true;
                } else if (name == "longitude") {
                    a.longitude = angle(v, "longitude", lineNo, AngleRange::AboutZero);
                    haveLon = true;
                } else if (name == "altitude") {
                    a.altitude = bounded(v, Quantity::Length, "altitude", lineNo, 0.0, limits::kAirAltitudeMax,
                                         "0..1000 km (not below the surface)");
                    haveAlt = true;
                } else if (name == "speed") {
                    a.airspeed = bounded(v, Quantity::Speed, "speed", lineNo, 0.0, limits::kAirspeedMax,
                                         "0..12000 m/s");
                    haveSpeed = true;
                } else if (name == "heading") {
                    a.heading = angle(v, "heading", lineNo, AngleRange::FromZero);
                } else if (name == "fpa") {
                    a.flightPathAngle = bounded(v, Quantity::Angle, "fpa", lineNo, -kPi / 2.0, kPi / 2.0,
                                                "-90..90 deg");
                } else if (name == "aoa") {
                    a.aoa = angle(v, "aoa", lineNo, AngleRange::AboutZero);
                } else if (name == "bank") {
                    a.bank = angle(v, "bank", lineNo, AngleRange::AboutZero);
                } else if (name == "gear") {
                    if (v.text != "up" && v.text != "down") {
                        throw ParseError{lineNo, "gear is 'up' or 'down', not " + quoteText(v.text)};
                    }
                    a.gearDown = v.text == "down";
                } else {
                    return false;
                }
                return true;
            });
            if (!(haveLat && haveLon && haveAlt && haveSpeed)) {
                throw ParseError{lineNo, "'start atmosphere' needs latitude, longitude, altitude and speed"};
            }
        } else if (kind == "ground") {
            sc_.startKind = StartKind::Ground;
            GroundStart& g = sc_.ground;
            bool haveLat = false, haveLon = false;
            startPairs(w, lineNo, [&](const std::string& name, const Word& v) {
                if (name == "latitude") {
                    g.latitude = latitude(v, lineNo);
                    haveLat = true;
                } else if (name == "longitude") {
                    g.longitude = angle(v, "longitude", lineNo, AngleRange::AboutZero);
                    haveLon = true;
                } else if (name == "heading") {
                    g.heading = angle(v, "heading", lineNo, AngleRange::FromZero);
                } else {
                    return false;
                }
                return true;
            });
            if (!(haveLat && haveLon)) {
                throw ParseError{lineNo, "'start ground' needs latitude and longitude"};
            }
        } else {
            throw ParseError{lineNo, "unknown start kind " + quoteText(kind) + " (orbit, atmosphere or ground)"};
        }
    }

    void expect(const std::vector<Word>& w, int lineNo) {
        if (w.size() < 2) {
            throw ParseError{lineNo, "'expect' needs an outcome: stopped, crashed, ei, status \"TEXT\" or time_limit"};
        }
        const std::string& what = w[1].text;
        if (what == "status") {
            expectWordCount(w, 3, lineNo);
            sc_.expect = ExpectKind::Status;
            sc_.expectText = w[2].text;
            if (sc_.expectText.empty()) {
                throw ParseError{lineNo, "'expect status' needs a non-empty text"};
            }
            return;
        }
        expectWordCount(w, 2, lineNo);
        if (what == "stopped") {
            sc_.expect = ExpectKind::Stopped;
        } else if (what == "crashed") {
            sc_.expect = ExpectKind::Crashed;
        } else if (what == "ei") {
            sc_.expect = ExpectKind::EntryInterface;
        } else if (what == "time_limit" || what == "timeout") {
            sc_.expect = ExpectKind::TimeLimit;
        } else {
            throw ParseError{lineNo, "unknown outcome " + quoteText(what) + " (stopped, crashed, ei, status, time_limit)"};
        }
    }

    void checkControl(int dialog, int control, int lineNo) {
        if (dialog != IDD_CONTROL_PANEL && dialog != IDD_STATUS_WINDOW) {
            throw ParseError{lineNo, "unknown dialog " + std::to_string(dialog)};
        }
        if (exists_ && !exists_(dialog, control)) {
            throw ParseError{lineNo, "dialog " + std::to_string(dialog) + " has no control " + std::to_string(control)};
        }
    }

    void action(const std::vector<Word>& w, int lineNo) {
        if (w.size() < 3) {
            throw ParseError{lineNo, "'at' needs a time and an action"};
        }
        Action a;
        a.line = lineNo;
        a.time = number(w[1], Quantity::Time, "action time", lineNo);
        if (a.time < 0.0) {
            throw ParseError{lineNo, "action time is negative"};
        }
        if (a.time > limits::kTimeLimitMax) {
            throw ParseError{lineNo, "action time " + quoteText(w[1].text) + " beyond the longest run (86400 s)"};
        }
        const std::string& verb = w[2].text;
        const std::size_t n = w.size() - 3; // words after the verb
        auto needs = [&](std::size_t count, const char* usage) {
            if (n != count) {
                throw ParseError{lineNo, std::string("usage: at TIME ") + usage};
            }
        };
        if (verb == "command") {
            needs(1, "command \"LABEL\"");
            a.kind = ActionKind::CustomCommand;
            a.text = w[3].text;
        } else if (verb == "click") {
            needs(2, "click DIALOG CONTROL");
            a.kind = ActionKind::Click;
            a.dialog = dialogId(w[3], lineNo);
            a.control = controlId(w[4], lineNo);
            checkControl(a.dialog, a.control, lineNo);
        } else if (verb == "type") {
            needs(3, "type DIALOG CONTROL \"TEXT\"");
            a.kind = ActionKind::Type;
            a.dialog = dialogId(w[3], lineNo);
            a.control = controlId(w[4], lineNo);
            a.text = w[5].text;
            checkControl(a.dialog, a.control, lineNo);
        } else if (verb == "choose") {
            needs(3, "choose DIALOG CONTROL INDEX|\"LABEL\"");
            a.dialog = dialogId(w[3], lineNo);
            a.control = controlId(w[4], lineNo);
            if (w[5].quoted) {
                a.kind = ActionKind::ChooseLabel;
                a.text = w[5].text;
            } else {
                a.kind = ActionKind::ChooseIndex;
                a.index = integer(w[5], "combo index", lineNo, 0, limits::kComboIndexMax);
            }
            checkControl(a.dialog, a.control, lineNo);
        } else if (verb == "key_down" || verb == "key_up" || verb == "press") {
            if (verb == "press") {
                if (n != 1 && n != 2) {
                    throw ParseError{lineNo, "usage: at TIME press KEY [SECONDS]"};
                }
            } else {
                needs(1, (verb + " KEY").c_str());
            }
            a.virtualKey = virtualKeyByName(w[3].text);
            if (a.virtualKey < 0) {
                throw ParseError{lineNo, "unknown key " + quoteText(w[3].text)};
            }
            a.kind = verb == "key_up" ? ActionKind::KeyUp : ActionKind::KeyDown;
            sc_.actions.push_back(a);
            if (verb == "press") {
                const double held = n == 2 ? number(w[4], Quantity::Time, "key press length", lineNo) : kDefaultKeyPress;
                if (!(held > 0.0)) {
                    throw ParseError{lineNo, "key press length must be positive"};
                }
                if (held > limits::kTimeLimitMax) {
                    throw ParseError{lineNo, "key press length " + quoteText(w[4].text) + " beyond the longest run (86400 s)"};
                }
                Action up = a;
                up.kind = ActionKind::KeyUp;
                up.time = a.time + held;
                sc_.actions.push_back(up);
            }
            return;
        } else {
            throw ParseError{lineNo, "unknown action " + quoteText(verb) + " (command, click, type, choose, key_down, key_up, press)"};
        }
        sc_.actions.push_back(a);
    }

    Scenario sc_;
    ControlExists exists_;
    std::vector<std::pair<std::string, int>> seen_; // keywords given once, with their line
    bool startSeen_ = false;
    int hostLine_ = 0;
    int vesselLine_ = 0;
};

} // namespace

bool readScenarioNumber(const std::string& text, NumberUnit unit, double& value) {
    static constexpr Quantity kQuantities[] = {Quantity::Length, Quantity::Angle, Quantity::Time,
                                               Quantity::Speed,  Quantity::Mass,  Quantity::Plain};
    try {
        value = number(Word{text, false}, kQuantities[static_cast<int>(unit)], "value", 0);
    } catch (const ParseError&) {
        return false;
    }
    return true;
}

bool splitScenarioLine(const std::string& line, std::vector<std::string>& words, std::string& problem) {
    std::vector<Word> w;
    if (!splitWords(line, w, problem)) {
        return false;
    }
    words.clear();
    for (Word& word : w) {
        words.push_back(std::move(word.text));
    }
    return true;
}

int virtualKeyByName(const std::string& name) {
    if (name.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            return c; // letters and digits are their own virtual keys
        }
        return -1;
    }
    if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        char* end = nullptr;
        const long v = std::strtol(name.c_str() + 2, &end, 16);
        if (*end == '\0' && v > 0 && v < 256) {
            return static_cast<int>(v);
        }
    }
    const std::string l = lowered(name);
    if (l == "space") {
        return 0x20;
    }
    return -1;
}

ControlExists templateControls(const HeadlessWindows& windows) {
    return [&windows](int dialog, int control) { return windows.templateHasControl(dialog, control); };
}

ScenarioDefaults defaultScenarioPaths() {
#ifdef DOVRANE_DATA_DIR
    const std::string data = DOVRANE_DATA_DIR;
#else
    const std::string data = "data";
#endif
    return ScenarioDefaults{data + "/host", data + "/vessels/shuttle.cfg"};
}

ParseResult parseScenarioText(const std::string& text, const std::string& path, const ControlExists& controlExists,
                              const ScenarioDefaults& defaults) {
    ParseResult result;
    Reader reader(path, controlExists, defaults);
    std::istringstream in(text);
    std::string lineText;
    int lineNo = 0;
    try {
        while (std::getline(in, lineText)) {
            ++lineNo;
            reader.line(lineText, lineNo);
        }
        result.scenario = reader.finish(lineNo);
    } catch (const ParseError& e) {
        result.error = path + ":" + std::to_string(e.line) + ": " + e.reason;
    }
    return result;
}

ParseResult parseScenarioFile(const std::string& path, const ControlExists& controlExists,
                              const ScenarioDefaults& defaults) {
    std::string text, problem;
    if (!readBoundedFile(path, limits::kFileSizeMax, "scenario file", text, problem)) {
        ParseResult refused;
        refused.error = path + ":0: " + problem;
        return refused;
    }
    return parseScenarioText(text, path, controlExists, defaults);
}

} // namespace simhost
