// One run of a scenario in the simulated host: the world set to the start
// state, the module driven through its entry points as the host drives it,
// the pilot's actions at their times, and the measurements of the summary.
#pragma once

#include "sim/host/module_loader.h"
#include "sim/host/scenario.h"
#include "sim/host/sim_host.h"

#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace simhost {

// How a run ended.
enum class FlightResult {
    Running,          // not ended yet
    Stopped,          // at rest after a touchdown on the runway surface
    StoppedOffRunway, // at rest after a touchdown, but off the runway surface
    Crashed,          // the world recorded a crash
    EntryInterface,   // crossed the entry interface downward with `expect ei`
    Timeout,          // the time limit came first
    Diverged,         // the vessel state stopped being finite
};
const char* resultName(FlightResult r);

constexpr double kEntryInterfaceRadius = 6493010.0; // m, 122 km above the 6 371 010 m surface

// A figure of the summary that the flight never measured.
constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

// A figure's peak in the air before the touchdown, with the simulation time
// of that step's end and the phase the status line showed then (the log's
// phase names: "taem", "hac", ...; "" before any).
struct LimitPeak {
    double value = kNotMeasured; // NaN: never measured (the gear never out, no nose radius)
    double time = kNotMeasured;  // s
    std::string phase;
};

struct FlightSummary {
    FlightResult result = FlightResult::Running;
    bool expectationMet = false;
    double simTime = 0.0;              // s
    // Touchdown, from the runway's threshold along and across its centreline
    // (+ to the right of a vessel rolling toward the far end); NaN when none.
    bool touchdown = false;
    double touchdownTime = 0.0;        // s
    double touchdownAlong = 0.0;       // m
    double touchdownAcross = 0.0;      // m
    double touchdownSink = 0.0;        // m/s, downward +
    double touchdownSpeed = 0.0;       // m/s, ground speed
    bool touchdownHard = false;        // sink rate above the world's hard limit
    bool touchdownGearDown = false;
    bool runwayKnown = false;          // the plugin's runway fields were read at touchdown
    double runwayLength = 0.0;         // m
    bool stopped = false;
    double stopAlong = 0.0;            // m
    double stopAcross = 0.0;           // m
    bool onRunway = false;             // touchdown and stop points both on the runway surface
    // The wind at the runway at touchdown, 10 m above the ground, split along
    // the runway's course: NaN without a touchdown on a known runway.
    double runwayHeadwind = 0.0;       // m/s, + against the landing course
    double runwayCrosswind = 0.0;      // m/s, + from the right of the landing course
    // The ground's elevation at the threshold (m above the 6 371 010 m
    // sphere), as the world's terrain has it; with the runway fields.
    double runwayElevation = 0.0;
    double maxLoad = 0.0;              // g
    // The peak split at the first touchdown: the flight's own manoeuvres, and
    // the gear's impact with the rollout after it (a firm touchdown tops the
    // flight's load for a few hundredths of a second). Shown beside max_load,
    // never in --summary's lines.
    double maxLoadInFlight = 0.0;      // g, steps before the touchdown
    double maxLoadInFlightTime = kNotMeasured; // s, simulation time of that step's end; NaN before any step
    double maxLoadGround = kNotMeasured;       // g, the touchdown's step and after; NaN without one
    double maxLoadGroundTime = kNotMeasured;   // s
    double maxDynamicPressure = 0.0;   // Pa
    // The airframe's limits of the vessel file (0: none) and the flight's
    // peaks against them: dynamic pressure, normal load factor, equivalent
    // airspeed with the gear out, stagnation-point heating.
    LimitPeak peakDynamicPressure;     // Pa
    LimitPeak peakNormalLoad;          // g
    LimitPeak peakGearSpeed;           // m/s EAS
    LimitPeak peakHeating;             // W/m^2
    double limitDynamicPressure = 0.0; // Pa
    double limitNormalLoad = 0.0;      // g
    double limitGearSpeed = 0.0;       // m/s EAS
    double limitHeating = 0.0;         // W/m^2
    // The limits the peaks passed, as the statistics name their causes
    // ("overstress" for dynamic pressure or load, "gear_overspeed",
    // "overheat"), joined by '+'; empty within all.
    std::string limitsExceeded;
    double propellantUsed = 0.0;       // kg
    // Entry interface: where the vessel crossed 6 493 010 m going down, and
    // how far (great circle on the 6 371 010 m sphere) the plugin's last
    // prediction before the burn ended lay from it.
    bool eiCrossed = false;
    double eiTime = 0.0;               // s
    double eiLatitude = 0.0;           // rad
    double eiLongitude = 0.0;          // rad
    double eiAoa = 0.0;                // rad, angle of attack at the crossing
    double eiBank = 0.0;               // rad, host bank at the crossing
    bool eiPredictionKnown = false;
    double eiPredictedLatitude = 0.0;  // rad
    double eiPredictedLongitude = 0.0; // rad
    double eiPredictedError = 0.0;     // m
    double eiSpeed = 0.0;              // m/s, airspeed (relative to the turning atmosphere) at the crossing
    double eiFlightPathAngle = 0.0;    // rad, of the airspeed, + climbing, at the crossing
    // The de-orbit burn's start: the first step that left the main/retro
    // level above 0, with the plugin's last prediction as it stood then.
    bool burnStarted = false;
    double burnStartTime = 0.0;        // s
    double burnStartPredictedDistance = 0.0; // m, lastPredictedDistance
    double burnStartCrossRange = 0.0;  // m, lastCrossRange
    // The heading-alignment turn's start: the first step that ended on the
    // turn's status text, with the cone the plugin chose and how far the
    // vessel lay from its circle (+ outside).
    bool hacStarted = false;
    double hacStartTime = 0.0;         // s
    int hacSide = 0;                   // +1 cone right of the final course (A), -1 left (B)
    double hacStartCircleDistance = 0.0; // m
    // What the world recorded as the crash (empty when none): "sink_rate"
    // (touchdown above the wreck limit), "gear_up" (first contact with the
    // airframe, gear not down and locked), "airframe" (the airframe touched
    // the ground later: a tail or wing strike).
    std::string crashCause;
    bool burnEnded = false;            // the main/retro level went from > 0 to 0
    double burnEndTime = 0.0;          // s, time of the step whose opcPreStep set the level to 0
    std::string statusText;            // last status line
};

class Flight;

// The phase (the log's phase name) a status text opens, or null for one that
// opens none; "released" for the pilot's release (U key).
const char* statusPhaseKey(const std::string& text);

// Watches a run as it goes (the readable terminal output, the run facts of a
// report): told of every status text as the transcript shows it and of the
// end of every host step. It reads; it never acts on the world or the module.
class FlightObserver {
public:
    virtual ~FlightObserver() = default;
    // A status text newly shown at simulation time `time` (every text the
    // transcript prints, in its order, whether or not it is printed).
    virtual void statusShown(double time, const std::string& text) = 0;
    // The host step at `time` is done (physics, measurements, status line).
    virtual void stepEnded(Flight& flight, double time) = 0;
    // The flight phase to write in the log's `phase` column.
    virtual const char* logPhase() const = 0;
};

struct FlightOptions {
    bool transcript = true;     // print each change of the status line
    bool progress = false;      // one-line progress indicator on stderr
    std::FILE* out = stdout;    // transcript
    std::FILE* log = nullptr;   // CSV log, or null
    double logInterval = 1.0;   // s of simulation time between log rows
    FlightObserver* observer = nullptr; // or null
};

class Flight {
public:
    // Sets the world up for the scenario and installs the host; `vessel` is
    // the loaded vessel description.
    Flight(const Scenario& scenario, const simworld::VesselData& vessel, HeadlessWindows& windows,
           const ModuleEntryPoints& module, HINSTANCE instance, const FlightOptions& options);
    ~Flight();
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;

    // Module load (opcDLLInit) and the render window (opcOpenRenderViewport).
    void begin();
    // One host step: due pilot actions, key events of the last step, the
    // module's opcPreStep, the physics step, the measurements. False once
    // the run has ended.
    bool step();
    // Runs step() to the end.
    void runToEnd();
    // Render window closed (opcCloseRenderViewport) and module unloaded (opcDLLExit).
    void end();

    const FlightSummary& summary() const { return summary_; }
    simworld::World& world() { return world_; }
    SimHost& host() { return *host_; }
    HeadlessWindows& windows() { return windows_; }
    const ModuleEntryPoints& module() const { return module_; }
    const Scenario& scenario() const { return scenario_; }
    // Pilot actions that named something missing (a command label, a combo label).
    const std::vector<std::string>& actionProblems() const { return problems_; }

private:
    void applyAction(const Action& a);
    // Once the panel is open: warns once on stderr of a selected runway without length.
    void warnOfRunwayWithoutLength();
    // A status text shown to the pilot: printed once per change.
    void showStatus(double time, const std::string& text);
    static void onTextWrite(void* context, HWND dialog, int controlId, const char* text);
    void showStepWrites(double time);
    void noteStepText(const char* text);
    static void onStepText(const char* name, const char* text, void* context);
    void measureAfterStep(double t, double dt, double prevRadius, double prevLatitude, double prevLongitude);
    // The length of the host step that starts at `t`: the scenario's step, or its warp in the orbital wait.
    double hostStep(double t) const;
    void writeLogHeader();
    // The log row of the step at `t`, when one is due: held for the last
    // minute's finer rows, written once older than it.
    void logStep(double t);
    // Writes the held rows older than `before` that the log interval asks
    // for (every one when `before` is infinite) and lets them go.
    void writeHeldLogRows(double before);
    void formatLogRow(std::string& row) const;
    void showProgress(bool final);
    void finishSummary();
    void noteHacStart(double t);
    // The autopilot's last predicted entry point, into the summary.
    void readEiPrediction();
    double burnLevel() const;
    std::string currentStatus() const;
    // The status text in place (empty when the window is closed): read every step, copied only when shown.
    const std::string& statusText() const;

    Scenario scenario_;
    simworld::World world_;
    HeadlessWindows& windows_;
    ModuleEntryPoints module_;
    HINSTANCE instance_;
    FlightOptions options_;
    std::unique_ptr<SimHost> host_;
    HWND renderWindow_ = nullptr;
    std::size_t nextAction_ = 0;
    double nextLogTime_ = 0.0;
    double nextFineLogTime_ = 0.0;
    struct HeldLogRow {
        double time = 0.0;
        bool coarse = false; // due at the log interval: kept whatever the end
        std::string text;
    };
    std::deque<HeldLogRow> heldLogRows_; // the last minute's rows, oldest first
    std::vector<std::string> spareLogRows_; // texts of rows written, their storage used again
    double lastProgressWall_ = -1.0;
    bool begun_ = false;
    bool ended_ = false;
    bool statusSeen_ = false; // the expected status text has been shown
    bool runwayWarned_ = false; // the runway without length has been told
    std::string shownStatus_;
    std::vector<std::string> stepWrites_; // status texts the step under way set: the first
    std::size_t stepWriteCount_ = 0;      // stepWriteCount_ of them (the others keep their storage for the next step)
    std::string lastStepText_;    // status text at the end of the last step
    double burnLevelSeen_ = 0.0;  // main/retro level at the end of the last step
    bool airborne_ = false;       // off the ground at some step (a touchdown needs it)
    const char* phaseKey_ = "";   // the phase of the last status text that opened one
    double runway_[4] = {};       // rad: threshold lat, lon, far end lat, lon, read at touchdown
    unsigned progressCounter_ = 0;
    FlightSummary summary_;
    std::vector<std::string> problems_;
};

// Along and across distances (m) of a point from a runway threshold, with
// the centreline toward the far end; across + to the right. Great circles on
// the 6 371 010 m sphere.
void runwayCoordinates(double thresholdLat, double thresholdLon, double farEndLat, double farEndLon, double lat,
                       double lon, double& along, double& across);
// Great-circle distance (m) on the 6 371 010 m sphere.
double surfaceDistance(double lat1, double lon1, double lat2, double lon2);

// Distances from the runway the autopilot has selected (NaN before a runway
// is known, or without the autopilot's figures, `fields` null): to its
// threshold, and to go as the entry profile counts it, to the centre of the
// active cone until final, then to the threshold. From (lat, lon), rad.
struct RunwayDistances {
    double toThreshold = std::numeric_limits<double>::quiet_NaN(); // m
    double toGo = std::numeric_limits<double>::quiet_NaN();        // m
};
RunwayDistances runwayDistances(const FlightFields* fields, double lat, double lon);

// The vessel the scenario flies: the vessel file's data with the scenario's
// dry mass and propellant load in place of its own. False with
// "file:line: reason" when the propellant does not fit the tank.
bool vesselForScenario(const Scenario& scenario, const simworld::VesselData& fromFile, simworld::VesselData& out,
                       std::string& error);

// Writes the summary as name=value lines, for scripts (the readable table is
// the run output's).
void printSummary(std::FILE* out, const FlightSummary& s, const Scenario& scenario);
// The name=value lines of a printed summary, in order (lines without '=' are
// passed over).
std::vector<std::pair<std::string, std::string>> summaryNameValues(const std::string& text);

} // namespace simhost
