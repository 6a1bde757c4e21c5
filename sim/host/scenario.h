// A scenario of the simulated host: where the host's files are, the date,
// the step, the vessel and its start state, and what the pilot does when.
// Read from a line-based text file (format in sim/README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class HeadlessWindows;

namespace simhost {

// What the world flies faithfully: the reader refuses every scenario value
// outside these (stated in sim/README.md), with the file and line.
namespace limits {
constexpr double kStepMin = 0.001;             // s: below, a run of a day of flight would take days of host time
constexpr double kStepMax = 1.0;               // s: above, the world's gear and attitude integration are not faithful
constexpr double kTimeLimitMax = 86400.0;      // s, one day of simulation time (a flight from orbit takes under 3 h)
constexpr double kMjdMin = 0.0;                // days, 1858-11-17 0h UT
constexpr double kMjdMax = 1.0e9;              // days: the world's clock keeps whole days exact up to 2^53
constexpr double kApsisAltitudeMax = 100000.0e3; // m: an orbit's apsides, a quarter of the way to the Moon
constexpr double kAirAltitudeMax = 1000.0e3;   // m: an air start, the top of the world's atmosphere model
constexpr double kAirspeedMax = 12000.0;       // m/s: above the escape speed at the surface (11.2 km/s)
constexpr double kWindAltitudeMax = 1000.0e3;  // m: a wind row
constexpr double kWindSpeedMax = 200.0;        // m/s, each of east and north (strongest jet streams about 110 m/s)
constexpr double kAngleMax = 6.283185307179586; // rad: any angle is given within one turn either way
constexpr double kRunwayHalfWidthMax = 1000.0; // m
constexpr int kViewportMax = 16384;            // pixels, either side of the render window
constexpr int kComboIndexMax = 10000;          // items: a combo index
constexpr std::size_t kFileSizeMax = 1u << 20; // bytes, 1 MiB (a scenario is a few hundred lines)
constexpr std::size_t kQuoteMax = 32;          // characters of a scenario's text quoted in a message
constexpr std::uint64_t kSeedMax = 999999999999999999ull; // a turbulence seed: any 18-digit whole number
constexpr std::uint64_t kDefaultTurbulenceSeed = 1;      // the seed of a scenario that names none
} // namespace limits

// How the vessel starts.
enum class StartKind {
    Orbit,      // Keplerian orbit about the Earth
    Atmosphere, // a point in the air with a velocity and attitude
    Ground,     // at rest on its gear
};

struct OrbitStart {
    // Either apsides (altitudes above the 6 371 010 m sphere) or elements.
    double periapsisAltitude = 300000.0; // m
    double apoapsisAltitude = 300000.0;  // m
    double inclination = 0.0;            // rad, to the Earth's equator
    double nodeLongitude = 0.0;          // rad, right ascension of the ascending node
    double periapsisArgument = 0.0;      // rad, from the ascending node
    double trueAnomaly = 0.0;            // rad, from periapsis
    // Attitude relative to the inertial velocity: yaw + nose right of it
    // (180 deg tail first), pitch above the local horizon, bank as GetBank.
    double yaw = 0.0;   // rad
    double pitch = 0.0; // rad
    double bank = 0.0;  // rad
};

struct AtmosphereStart {
    double latitude = 0.0;       // rad, north positive
    double longitude = 0.0;      // rad, east positive
    double altitude = 0.0;       // m above the 6 371 010 m sphere
    double airspeed = 0.0;       // m/s relative to the turning atmosphere
    double heading = 0.0;        // rad, airspeed direction clockwise from north
    double flightPathAngle = 0.0; // rad, + climbing
    double aoa = 0.0;            // rad, nose above the flight path
    double bank = 0.0;           // rad, host sign: + left wing down (no sideslip)
    bool gearDown = false;       // gear down and locked at the start
};

struct GroundStart {
    double latitude = 0.0;  // rad
    double longitude = 0.0; // rad
    double heading = 0.0;   // rad, nose clockwise from north
};

// What the pilot does at a time.
enum class ActionKind {
    CustomCommand, // run a custom command by its menu label
    Click,         // click a control of a dialog
    Type,          // type text into an edit field
    ChooseIndex,   // choose a combo item by index
    ChooseLabel,   // choose a combo item by its label
    KeyDown,       // press a key and keep it down
    KeyUp,         // let a key go
};

struct Action {
    double time = 0.0;    // s of simulation time; done before the first step at or after it
    ActionKind kind = ActionKind::CustomCommand;
    int dialog = 0;       // dialog resource id (101 panel, 102 status) for control actions
    int control = 0;      // control id
    int index = 0;        // combo item index
    int virtualKey = 0;   // key actions
    std::string text;     // command label, typed text or combo label
    int line = 0;         // line of the scenario file, for messages
};

// How the scenario's run is meant to end.
enum class ExpectKind {
    Stopped,   // at rest on the runway after a sound touchdown
    Crashed,   // the world recorded a crash
    EntryInterface, // crossed the entry interface downward (the run ends there)
    Status,    // the status line showed a text beginning with `expectText`
    TimeLimit, // still flying (not crashed) at the time limit
};

enum class LimitsMode { Enforce, Warn };

struct Scenario {
    std::string path;             // the scenario file
    std::string hostFolder;       // absolute folder standing for the host's working directory
    std::string vesselFile;       // absolute path of the vessel data file
    double mjd = 51544.5;         // days, date at simulation time zero
    double step = 0.02;           // s, host time step
    // s, the host step while the panel shows the prediction and nothing is
    // oriented for the burn (a pilot's time acceleration in the orbital
    // wait); 0, or a value at or below `step`: the scenario's step throughout
    double warp = 0.0;
    double timeLimit = 600.0;     // s of simulation time
    bool cameraInternal = true;   // cockpit view
    double runwayHalfWidth = 45.7; // m, 300 ft runway as at the Kennedy Shuttle Landing Facility
    int viewportWidth = 1024;     // pixels
    int viewportHeight = 768;     // pixels

    StartKind startKind = StartKind::Orbit;
    OrbitStart orbit;
    AtmosphereStart atmosphere;
    GroundStart ground;

    bool j2 = false;              // the Earth's oblateness acts on the orbit
    // The landing sites stand at their published elevations on the world's
    // terrain; off: the mean sphere everywhere, as a host without elevation data.
    bool elevation = true;
    // What a flight past the vessel's limits (dynamic pressure, load, gear
    // speed, heating) means: Enforce, it has not ended as expected; Warn, it
    // is recorded in the summary and the flight judged as before.
    LimitsMode limits = LimitsMode::Enforce;
    struct WindRow {
        double altitude = 0.0; // m
        double east = 0.0;     // m/s, air moving toward the east
        double north = 0.0;    // m/s, air moving toward the north
    };
    std::vector<WindRow> wind;    // steady wind by altitude, empty for still air
    // Gusts (the world's Dryden turbulence): the wind at 20 ft that sets
    // their intensity, 0 for none; the seed of their random field, unset
    // for the world's default (kDefaultTurbulenceSeed).
    double turbulence = 0.0;      // m/s, 0 to the severe level's 45 kt
    std::optional<std::uint64_t> turbulenceSeed;

    // Dispersions of the world and the vessel (1 and the vessel file's figures by default).
    double densityScale = 1.0;    // -, factor on the whole density profile
    struct DensityBand {
        double low = 0.0;   // m
        double high = 0.0;  // m
        double scale = 1.0; // -
    };
    std::vector<DensityBand> densityBands; // factors by altitude band, on top of densityScale
    double liftScale = 1.0;       // -, factor on the lift coefficient
    double dragScale = 1.0;       // -, factor on the drag coefficient
    std::optional<double> dryMass;    // kg, in place of the vessel file's
    std::optional<double> propellant; // kg in the tank at the start, in place of the vessel file's
    int propellantLine = 0;       // line of `propellant`, for the check against the tank's capacity

    ExpectKind expect = ExpectKind::TimeLimit;
    std::string expectText;       // for ExpectKind::Status

    std::vector<Action> actions;  // in time order (stable for equal times)
};

// Answers whether a dialog template has a control; lets the parser refuse
// an action on a control that does not exist. May be empty.
using ControlExists = std::function<bool(int dialog, int control)>;
// The controls of the dialog templates that `windows` loaded (it must
// outlive the answer).
ControlExists templateControls(const HeadlessWindows& windows);

struct ParseResult {
    std::optional<Scenario> scenario; // set when the file was good
    std::string error;                // "file:line: reason" otherwise
};

// Folders that relative paths fall back to when the scenario does not name
// them: the repository's data folder.
struct ScenarioDefaults {
    std::string hostFolder; // absolute
    std::string vesselFile; // absolute
};
ScenarioDefaults defaultScenarioPaths();

// Reads a scenario file. Relative paths inside it are taken from the
// folder of the scenario file.
ParseResult parseScenarioFile(const std::string& path, const ControlExists& controlExists = {},
                              const ScenarioDefaults& defaults = defaultScenarioPaths());
// The same from text already in memory; `path` names it in messages and
// gives the folder for relative paths.
ParseResult parseScenarioText(const std::string& text, const std::string& path,
                              const ControlExists& controlExists = {},
                              const ScenarioDefaults& defaults = defaultScenarioPaths());

// The scenario's number syntax for other readers of the same kind of file
// (the campaign reader): a decimal with an optional unit glued to it,
// converted to SI units and radians; false when it is no such number.
enum class NumberUnit { Length, Angle, Time, Speed, Mass, Plain };
bool readScenarioNumber(const std::string& text, NumberUnit unit, double& value);
// The words of one line as the scenario reader splits them (quotes, '#'
// comments); false with `problem` set on an unterminated quote.
bool splitScenarioLine(const std::string& line, std::vector<std::string>& words, std::string& problem);
// A file's text as a message quotes it: at most limits::kQuoteMax characters
// in quotes (then "..."), control characters as '?'; a path by its tail.
std::string quoteText(const std::string& text);
std::string quotePath(const std::string& path);

// Virtual key of a key name ("U", "G", "0x47"); -1 when unknown.
int virtualKeyByName(const std::string& name);

} // namespace simhost
