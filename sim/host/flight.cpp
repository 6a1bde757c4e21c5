// The host's main loop for one scenario and the measurements of its summary.
#include "sim/host/flight.h"

#include "resources/resource.h"
#include "sim/host/pilot_warnings.h"
#include "sim/host/state_dump.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace simhost {
namespace {

constexpr double kTimeTolerance = 1e-9; // s, an action or log row due "at" a step time
constexpr double kProgressPeriod = 0.1; // s of wall time between progress updates
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// m above the ground (the runway's elevation on the world's terrain): the height at
// which surface winds are reported (WMO Guide to Instruments and Methods of
// Observation, WMO-No. 8: 10 m over open terrain).
constexpr double kAnemometerHeight = 10.0;
// The status text with which the plugin's heading-alignment turn begins; the
// first step that ends on it is the turn's start.
constexpr const char* kHacTurnStatus = "HAC  GS";
// The prediction's text while the autopilot waits for a pass ("Dist 9.12M
// Cross 420km ..."), and its orbital phase before anything is oriented.
constexpr const char* kPredictionStatus = "Dist ";
constexpr double kOrbitPhaseOrienting = 0.0;
// The log's last minute is written finer than its interval: the flare lasts
// a few seconds and the rollout covers 100 m a second, which rows a second
// apart draw from a handful of points. Rows are held back until they are
// older than the window, then only those of the interval go out; the flight's
// end writes every row held.
constexpr double kFineLogWindow = 60.0;  // s of simulation time before the end
constexpr double kFineLogInterval = 0.1; // s between rows in it

// The clock is monotonic, so setting the system time cannot disturb the intervals. Its origin is
// arbitrary: only differences between two calls mean anything.
double wallSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Angles are in radians. The z axis points to the north pole and x to latitude 0, longitude 0, so
// latitude 0 and longitude pi/2 give (0, 1, 0).
simworld::Vec3 unitFromLatLon(double lat, double lon) {
    return simworld::Vec3{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// Initial bearing (rad, clockwise from north) and central angle from point 1 to point 2.
void bearingAndAngle(double lat1, double lon1, double lat2, double lon2, double& bearing, double& angle) {
    // The difference needs no wrapping at the 180 degree meridian, because it is only ever passed
    // to sin and cos.
    const double dLon = lon2 - lon1;
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    // The bearing lies between -pi and pi; from a point on the equator to one further east on it,
    // x is 0 and y positive, which gives pi/2. For two equal points it carries no meaning, but
    // their angle is then zero as well, so distances built from the pair stay right.
    bearing = std::atan2(y, x);
    const simworld::Vec3 a = unitFromLatLon(lat1, lon1);
    const simworld::Vec3 b = unitFromLatLon(lat2, lon2);
    // atan2 of cross and dot keeps metre accuracy at short range, where acos would not.
    angle = std::atan2(simworld::norm(simworld::cross(a, b)), simworld::dot(a, b));
}

// The autopilot's fields of a log row, after the world's, in the header's order.
struct LogField {
    // The column's heading in the log; the member pointer beside it tells which figure goes under
    // it.
    const char* name;
    double FlightFields::*field;
};
#define LOG_FIELD(name) LogField{#name, &FlightFields::name}
constexpr LogField kLogPluginFields[] = {
    LOG_FIELD(engageState),  LOG_FIELD(orbitPhase),    LOG_FIELD(modeRequest),       LOG_FIELD(onHac),
    LOG_FIELD(onFinal),      LOG_FIELD(inFlare),       LOG_FIELD(touchedDown),       LOG_FIELD(aoaCommand),
    LOG_FIELD(bankCommand),  LOG_FIELD(flightPathCommand), LOG_FIELD(pitchMode),     LOG_FIELD(speedbrakeLevel),
    LOG_FIELD(headingError), LOG_FIELD(pitchIntegral), LOG_FIELD(burnDuration),      LOG_FIELD(lastPredictedDistance),
    LOG_FIELD(glideslopeFlown), LOG_FIELD(glideslopeAimFlown), LOG_FIELD(speedbrakeSchedule), LOG_FIELD(directorX),
    LOG_FIELD(directorY),    LOG_FIELD(directorRoll),
};
#undef LOG_FIELD

} // namespace

// These words are what printSummary writes after "result=", so changing one changes the output
// format.
const char* resultName(FlightResult r) {
    switch (r) {
    case FlightResult::Running: return "running";
    case FlightResult::Stopped: return "stopped";
    case FlightResult::StoppedOffRunway: return "stopped_off_runway";
    case FlightResult::Crashed: return "crashed";
    case FlightResult::EntryInterface: return "ei_reached";
    case FlightResult::Timeout: return "timeout";
    case FlightResult::Diverged: return "diverged";
    }
    // Reached only for a value outside the cases above. As the switch has no default label, a
    // compiler can still warn when a new result is left out of it.
    return "unknown";
}

// Great-circle distance in metres along the sphere's surface, from coordinates in radians; the
// altitude of either point plays no part.
double surfaceDistance(double lat1, double lon1, double lat2, double lon2) {
    double bearing = 0.0;
    double angle = 0.0;
    bearingAndAngle(lat1, lon1, lat2, lon2, bearing, angle);
    return angle * simworld::kEarthRadius;
}

// Turns distance and bearing from the threshold into metres along and across the centreline. The
// far end only gives the direction, so a point beyond it simply has a larger along value, and one
// before the threshold a negative one. The conversion treats the ground as flat, which suits
// points near the runway.
void runwayCoordinates(double thresholdLat, double thresholdLon, double farEndLat, double farEndLon, double lat,
                       double lon, double& along, double& across) {
    double runwayBearing = 0.0;
    double runwayAngle = 0.0;
    bearingAndAngle(thresholdLat, thresholdLon, farEndLat, farEndLon, runwayBearing, runwayAngle);
    double pointBearing = 0.0;
    double pointAngle = 0.0;
    bearingAndAngle(thresholdLat, thresholdLon, lat, lon, pointBearing, pointAngle);
    const double d = pointAngle * simworld::kEarthRadius;
    // A point clockwise of the centreline, seen from the threshold, lies to the right.
    const double off = pointBearing - runwayBearing;
    // The angle may be off by a full turn without harm: a runway bearing of 3.1 and a point
    // bearing of -3.1 give -6.2, whose sine is +0.083, slightly to the right. With 1000 m and an
    // angle of 0.01 the result is 999.95 m along and 10 m across.
    along = d * std::cos(off);
    across = d * std::sin(off);
}

Flight::Flight(const Scenario& scenario, const simworld::VesselData& vessel, HeadlessWindows& windows,
               const ModuleEntryPoints& module, HINSTANCE instance, const FlightOptions& options)
    : scenario_(scenario), windows_(windows), module_(module), instance_(instance), options_(options) {
    simworld::VesselData flown;
    std::string unfit;
    if (!vesselForScenario(scenario, vessel, flown, unfit)) {
        flown = vessel; // the program refuses such a scenario before it gets here
    }
    world_.setVessel(flown);
    world_.earth().j2 = scenario.j2;
    if (scenario.elevation) {
        world_.earth().terrain = simworld::landingSiteTerrain();
    }
    world_.earth().densityScale = scenario.densityScale;
    for (const Scenario::DensityBand& b : scenario.densityBands) {
        world_.earth().densityBands.push_back(simworld::DensityBand{b.low, b.high, b.scale});
    }
    for (const Scenario::WindRow& row : scenario.wind) {
        world_.earth().wind.push_back(simworld::WindRow{row.altitude, row.east, row.north});
    }
    world_.earth().turbulence = scenario.turbulence;
    world_.earth().turbulenceSeed = scenario.turbulenceSeed.value_or(limits::kDefaultTurbulenceSeed);
    world_.setMjd(scenario.mjd);
    switch (scenario.startKind) {
    case StartKind::Orbit: {
        simworld::OrbitStart o;
        o.periapsisAltitude = scenario.orbit.periapsisAltitude;
        o.apoapsisAltitude = scenario.orbit.apoapsisAltitude;
        o.inclination = scenario.orbit.inclination;
        o.nodeLongitude = scenario.orbit.nodeLongitude;
        o.argumentOfPeriapsis = scenario.orbit.periapsisArgument;
        o.argumentOfLatitude = scenario.orbit.periapsisArgument + scenario.orbit.trueAnomaly;
        o.attitude.yaw = scenario.orbit.yaw;
        o.attitude.pitch = scenario.orbit.pitch;
        o.attitude.bank = scenario.orbit.bank;
        world_.startInOrbit(o);
        break;
    }
    case StartKind::Atmosphere: {
        const AtmosphereStart& a = scenario.atmosphere;
        simworld::AirStart s;
        s.latitude = a.latitude;
        s.longitude = a.longitude;
        s.altitude = a.altitude;
        s.airspeed = a.airspeed;
        s.heading = a.heading;
        s.flightPathAngle = a.flightPathAngle;
        s.aoa = a.aoa;
        s.bank = a.bank;
        s.gearDown = a.gearDown;
        world_.startInAir(s);
        break;
    }
    case StartKind::Ground:
        world_.startOnGround(simworld::GroundStart{scenario.ground.latitude, scenario.ground.longitude,
                                                    scenario.ground.heading});
        break;
    }
    // The host's first step comes at simulation time exactly zero.
    world_.setSimTime(0.0);
    host_ = std::make_unique<SimHost>(world_, windows_, scenario.hostFolder, scenario.cameraInternal);
    host_->install();
}

// A flight dropped before its end is still closed in order. Without this the module would miss its
// exit call and the windows would keep a pointer to a destroyed Flight as the observer's context.
Flight::~Flight() {
    if (begun_) {
        end();
    }
}

// May be called more than once, and step() calls it when the caller has not. The observer is set
// before the module's first call, so texts written during initialisation are caught too. Each
// entry point is optional and skipped when null.
void Flight::begin() {
    if (begun_) {
        return;
    }
    begun_ = true;
    // Every write of the status line is seen, also one replaced later in the same step.
    windows_.setTextWriteObserver(&Flight::onTextWrite, this);
    if (module_.dllInit != nullptr) {
        module_.dllInit(instance_);
    }
    renderWindow_ = windows_.createRenderWindow(scenario_.viewportWidth, scenario_.viewportHeight);
    if (module_.openRenderViewport != nullptr) {
        module_.openRenderViewport(renderWindow_, static_cast<DWORD>(scenario_.viewportWidth),
                                   static_cast<DWORD>(scenario_.viewportHeight), FALSE);
    }
    summary_.touchdown = false;
    // The level at the start is the baseline for measureAfterStep, so engines that already run
    // when the flight begins do not count as the start of a burn.
    burnLevelSeen_ = burnLevel();
    if (options_.log != nullptr) {
        writeLogHeader();
    }
}

// Undoes begin() in the opposite order: viewport, window, module, observer. A second call does
// nothing.
void Flight::end() {
    if (!begun_) {
        return;
    }
    begun_ = false;
    // The summary reads the status text from the open dialog, so it is completed before the module
    // shuts down. A flight ended early keeps whatever result it had, which is "running" if nothing
    // decided it.
    if (!ended_) {
        finishSummary();
    }
    if (module_.closeRenderViewport != nullptr) {
        module_.closeRenderViewport();
    }
    windows_.destroyRenderWindow(renderWindow_);
    renderWindow_ = nullptr;
    if (module_.dllExit != nullptr) {
        module_.dllExit(instance_);
    }
    // Comes last so that texts written during the shutdown still find a live observer, and must
    // not be left out, since the context passed in begin() is this object.
    windows_.setTextWriteObserver(nullptr, nullptr);
}

// Either group counts as the burn, so handing over from one to the other without a gap is not seen
// as a stop.
double Flight::burnLevel() const {
    return std::max(world_.groupLevel(THGROUP_MAIN), world_.groupLevel(THGROUP_RETRO));
}

std::string Flight::currentStatus() const { return statusText(); }

// Returns a reference to avoid a copy on every step. It holds only until the text changes or the
// dialog closes; currentStatus() gives a copy to keep.
const std::string& Flight::statusText() const {
    // Static, so that the reference returned when the window is not open outlives the call.
    static const std::string kNone;
    HWND status = windows_.findDialog(IDD_STATUS_WINDOW);
    const std::string* text = status != nullptr ? windows_.controlTextIfAny(status, IDC_STATUS_TEXT) : nullptr;
    return text != nullptr ? *text : kNone;
}

void Flight::noteStepText(const char* text) {
    const char* written = text != nullptr ? text : "";
    if (stepWriteCount_ < stepWrites_.size()) {
        stepWrites_[stepWriteCount_].assign(written);
    } else {
        stepWrites_.emplace_back(written);
    }
    ++stepWriteCount_;
}

void Flight::onTextWrite(void* context, HWND dialog, int controlId, const char* text) {
    auto* flight = static_cast<Flight*>(context);
    // A module that tells the texts its step set is read after the step
    // (its window shows only the last of them); another one's writes are
    // what there is.
    if (flight->module_.statusTexts == nullptr && controlId == IDC_STATUS_TEXT &&
        dialog == flight->windows_.findDialog(IDD_STATUS_WINDOW)) {
        flight->noteStepText(text);
    }
}

void Flight::onStepText(const char* /*name*/, const char* text, void* context) {
    static_cast<Flight*>(context)->noteStepText(text);
}

void Flight::showStepWrites(double time) {
    // A text replaced within the step (the stop of the burn, say, followed at
    // once by the pitch-up) is shown when the step ends on a new text; a
    // step that ends on the text the last one ended on shows nothing, so that
    // a phase that writes two texts every step does not flood the transcript.
    const std::string& finalText = statusText();
    // Example: the last step ended on A. Writing B and then C shows both; writing B and then A
    // again shows nothing.
    if (finalText != lastStepText_) {
        for (std::size_t i = 0; i < stepWriteCount_; ++i) {
            showStatus(time, stepWrites_[i]);
        }
        // Usually a repeat of the last write, which showStatus() drops. It matters when the text
        // changed without a write, as when the status window closes and the text becomes empty.
        showStatus(time, finalText);
        lastStepText_ = finalText;
        // rfind with position 0 tests only the beginning of the text, so the figures after it do
        // not matter. hacStarted stays false when the module's fields could not be read, and a
        // later new text with this beginning then tries again.
        if (!summary_.hacStarted && finalText.rfind(kHacTurnStatus, 0) == 0) {
            noteHacStart(time);
        }
    }
    // Reset even when nothing was shown; otherwise this step's texts would turn up in the next
    // step's output.
    stepWriteCount_ = 0;
}

void Flight::showStatus(double time, const std::string& text) {
    if (text == shownStatus_) {
        return;
    }
    shownStatus_ = text;
    if (const char* key = statusPhaseKey(text); key != nullptr && std::strcmp(key, "released") != 0) {
        phaseKey_ = key;
    }
    if (scenario_.expect == ExpectKind::Status && text.rfind(scenario_.expectText, 0) == 0) {
        statusSeen_ = true;
    }
    if (options_.observer != nullptr) {
        options_.observer->statusShown(time, text);
    }
    if (options_.transcript && options_.out != nullptr) {
        if (options_.progress) {
            std::fputs("\r\033[K", stderr);
        }
        std::fprintf(options_.out, "[%8.2f] %s\n", time, text.c_str());
        std::fflush(options_.out);
    }
}

void Flight::warnOfRunwayWithoutLength() {
    // The runway list is filled when the panel opens; once it is, a runway
    // without length is told once (the pilot's actions may pick another).
    if (runwayWarned_ || windows_.findDialog(IDD_CONTROL_PANEL) == nullptr) {
        return;
    }
    const std::string warning = runwayWithoutLengthWarning(module_, scenario_.hostFolder);
    if (!warning.empty()) {
        if (options_.progress) {
            std::fputs("\r\033[K", stderr);
        }
        // The flag is set only after a warning was really printed. While every runway looks right,
        // the check is repeated after each later batch of actions.
        printWarning(stderr, warning);
        runwayWarned_ = true;
    }
}

// An action that fails does not stop the flight. It is noted with the scenario's path and line,
// and finishSummary() then refuses to call the expectation met, whatever the result.
void Flight::applyAction(const Action& a) {
    const std::string where = scenario_.path + ":" + std::to_string(a.line) + ": ";
    // Reports a closed dialog itself and returns null. The cases below test for null first, so one
    // failed action leaves one problem and not two.
    auto dialog = [&]() -> HWND {
        HWND d = windows_.findDialog(a.dialog);
        if (d == nullptr) {
            problems_.push_back(where + "dialog " + std::to_string(a.dialog) + " is not open");
        }
        return d;
    };
    switch (a.kind) {
    case ActionKind::CustomCommand:
        if (!host_->runCustomCommand(a.text)) {
            problems_.push_back(where + "no custom command '" + a.text + "' in the host's menu");
        }
        break;
    case ActionKind::Click:
        if (HWND d = dialog(); d != nullptr && !windows_.click(d, a.control)) {
            problems_.push_back(where + "cannot click control " + std::to_string(a.control));
        }
        break;
    case ActionKind::Type:
        if (HWND d = dialog(); d != nullptr && !windows_.typeText(d, a.control, a.text)) {
            problems_.push_back(where + "cannot type into control " + std::to_string(a.control));
        }
        break;
    case ActionKind::ChooseIndex:
        if (HWND d = dialog(); d != nullptr && !windows_.chooseComboItem(d, a.control, a.index)) {
            problems_.push_back(where + "combo " + std::to_string(a.control) + " has no item " + std::to_string(a.index));
        }
        break;
    case ActionKind::ChooseLabel:
        if (HWND d = dialog(); d != nullptr && !windows_.chooseComboItem(d, a.control, a.text)) {
            problems_.push_back(where + "combo " + std::to_string(a.control) + " has no item '" + a.text + "'");
        }
        break;
    // Key actions need no open dialog. Nothing here releases the key again, so a scenario has to
    // give a KeyUp action of its own.
    case ActionKind::KeyDown:
        windows_.setKeyDown(a.virtualKey, true);
        break;
    case ActionKind::KeyUp:
        windows_.setKeyDown(a.virtualKey, false);
        break;
    }
}

bool Flight::step() {
    if (!begun_) {
        begin();
    }
    if (ended_) {
        return false;
    }
    const double t = world_.simTime();
    if (t >= scenario_.timeLimit - kTimeTolerance) {
        summary_.result = FlightResult::Timeout;
        finishSummary();
        return false;
    }
    // The pilot acts between host steps.
    const std::size_t actionsBefore = nextAction_;
    while (nextAction_ < scenario_.actions.size() && scenario_.actions[nextAction_].time <= t + kTimeTolerance) {
        applyAction(scenario_.actions[nextAction_++]);
    }
    if (nextAction_ != actionsBefore) {
        warnOfRunwayWithoutLength();
    }
    // Each host step renders a new frame: what the autopilot drew in the
    // last one is gone (and the canvas does not grow over a long flight).
    windows_.clearDrawCalls();
    // Keys the autopilot pressed in the last step reach the vessel now.

    const double dt = hostStep(t);
    const double prevRadius = simworld::kEarthRadius + world_.altitude();
    const double prevLat = world_.latitude();
    const double prevLon = world_.longitude();
    module_.preStep(t, dt, world_.mjd());
    if (module_.statusTexts != nullptr) {
        module_.statusTexts(&Flight::onStepText, this);
    }
    if (options_.log != nullptr) {
        logStep(t);
    }
    world_.step(dt);
    measureAfterStep(t, dt, prevRadius, prevLat, prevLon);
    showStepWrites(t);
    if (options_.observer != nullptr) {
        options_.observer->stepEnded(*this, t);
    }
    showProgress(false);
    if (summary_.result != FlightResult::Running) {
        finishSummary();
        return false;
    }
    return true;
}

double Flight::hostStep(double t) const {
    // A pilot accelerates time only in orbit, while the autopilot waits for
    // a pass within reach: the panel shows the prediction and nothing is
    // oriented for the burn. The first text of the orientation brings the
    // scenario's step back, before any burn and long before the entry
    // interface.
    if (!(scenario_.warp > scenario_.step) || simworld::kEarthRadius + world_.altitude() <= kEntryInterfaceRadius ||
        statusText().rfind(kPredictionStatus, 0) != 0) {
        return scenario_.step;
    }
    FlightFields f{};
    // Without the module's fields nobody can tell whether the autopilot is still waiting, so the
    // normal step is used.
    if (!readFlightFields(module_, f) || f.orbitPhase != kOrbitPhaseOrienting) {
        return scenario_.step;
    }
    // And takes it back for the pilot's next action, so that it comes when
    // the scenario says, and for the time limit, so that the run ends there.
    double end = scenario_.timeLimit;
    if (nextAction_ < scenario_.actions.size()) {
        end = std::min(end, scenario_.actions[nextAction_].time);
    }
    // With step 0.1, warp 10 and an action at 100 s, a step from 95 s is 5 s long and lands on the
    // action. From 99.97 s it is 0.1 s and not 0.03 s: the result never falls below the scenario's
    // step.
    return std::min(scenario_.warp, std::max(scenario_.step, end - t));
}

// Leaves the module and the render window open; closing them is left to end() or the destructor.
void Flight::runToEnd() {
    while (step()) {
    }
}

void Flight::measureAfterStep(double t, double dt, double prevRadius, double prevLat, double prevLon) {
    const double radius = simworld::kEarthRadius + world_.altitude();
    if (!std::isfinite(radius) || !std::isfinite(world_.airspeed())) {
        summary_.result = FlightResult::Diverged;
        return;
    }

    // Start of the burn: the prediction it was started on.
    const double level = burnLevel();
    if (burnLevelSeen_ <= 0.0 && level > 0.0 && !summary_.burnStarted && !summary_.eiCrossed) {
        FlightFields f{};
        readFlightFields(module_, f);
        summary_.burnStarted = true;
        summary_.burnStartTime = t;
        summary_.burnStartPredictedDistance = f.lastPredictedDistance;
        summary_.burnStartCrossRange = f.lastCrossRange;
    }
    // End of the burn: the plugin's prediction as it stood when the engines stopped.
    if (burnLevelSeen_ > 0.0 && level <= 0.0 && !summary_.eiCrossed) {
        readEiPrediction();
        summary_.burnEnded = true;
        summary_.burnEndTime = t;
    }
    burnLevelSeen_ = level;

    // Entry interface, going down, interpolated within the step.
    if (!summary_.eiCrossed && prevRadius > kEntryInterfaceRadius && radius <= kEntryInterfaceRadius) {
        const double f = (prevRadius - kEntryInterfaceRadius) / (prevRadius - radius);
        const simworld::Vec3 p = simworld::unit((1.0 - f) * unitFromLatLon(prevLat, prevLon) +
                                                f * unitFromLatLon(world_.latitude(), world_.longitude()));
        summary_.eiCrossed = true;
        summary_.eiTime = t + f * dt;
        summary_.eiLatitude = std::asin(std::clamp(p.z, -1.0, 1.0));
        summary_.eiLongitude = std::atan2(p.y, p.x);
        summary_.eiAoa = world_.aoa();
        summary_.eiBank = world_.bank();
        summary_.eiSpeed = world_.airspeed();
        summary_.eiFlightPathAngle = std::asin(std::clamp(world_.verticalSpeed() / std::max(world_.airspeed(), 1.0), -1.0, 1.0));
        if (!summary_.burnEnded) {
            // Never burnt: the plugin's last prediction stands.
            readEiPrediction();
        }
        if (summary_.eiPredictionKnown) {
            summary_.eiPredictedError = surfaceDistance(summary_.eiPredictedLatitude, summary_.eiPredictedLongitude,
                                                        summary_.eiLatitude, summary_.eiLongitude);
        }
        if (scenario_.expect == ExpectKind::EntryInterface) {
            summary_.result = FlightResult::EntryInterface;
            return;
        }
    }

    if (!world_.groundContact()) {
        airborne_ = true;
    }
    const simworld::TouchdownRecord& td = world_.touchdown();
    // The load of this step: the flight's until the touchdown, the gear's from its step on.
    const double load = world_.loadFactor();
    const bool grounded = td.happened && airborne_;
    double& peak = grounded ? summary_.maxLoadGround : summary_.maxLoadInFlight;
    if (std::isfinite(load) && !(load <= peak)) {
        peak = load;
        (grounded ? summary_.maxLoadGroundTime : summary_.maxLoadInFlightTime) = t + dt;
    }
    if (!grounded) {
        // The limits hold in the air: the touchdown's impact is the gear's, shown apart.
        auto note = [&](LimitPeak& p, double v) {
            if (std::isfinite(v) && !(v <= p.value)) {
                p.value = v;
                p.time = t + dt;
                p.phase = phaseKey_;
            }
        };
        note(summary_.peakDynamicPressure, world_.dynamicPressure());
        note(summary_.peakNormalLoad, world_.normalLoad());
        if (world_.gearPosition() > 0.0) {
            note(summary_.peakGearSpeed, world_.equivalentAirspeedNow());
        }
        if (world_.vessel().noseRadius > 0.0) {
            note(summary_.peakHeating, world_.heatingRate());
        }
    }
    if (td.happened && airborne_ && !summary_.touchdown) {
        summary_.touchdown = true;
        summary_.touchdownTime = td.time;
        summary_.touchdownSink = td.sinkRate;
        summary_.touchdownSpeed = td.groundSpeed;
        summary_.touchdownHard = td.hard;
        summary_.touchdownGearDown = td.gearDown;
        if (FlightFields f{}; readFlightFields(module_, f) && f.runwayLength > 0.0) {
            summary_.runwayKnown = true;
            runway_[0] = f.thresholdLat;
            runway_[1] = f.thresholdLon;
            runway_[2] = f.farEndLat;
            runway_[3] = f.farEndLon;
            summary_.runwayLength = f.runwayLength;
            runwayCoordinates(runway_[0], runway_[1], runway_[2], runway_[3], td.latitude, td.longitude,
                              summary_.touchdownAlong, summary_.touchdownAcross);
            // The wind where the anemometer stands, split along the course
            // (a wind from ahead is a headwind, from the right a positive
            // crosswind); 0 - x leaves still air at +0, never "-0" in the summary.
            double course = 0.0;
            double angle = 0.0;
            bearingAndAngle(f.thresholdLat, f.thresholdLon, f.farEndLat, f.farEndLon, course, angle);
            double east = 0.0;
            double north = 0.0;
            summary_.runwayElevation = world_.surfaceElevation(f.thresholdLat, f.thresholdLon);
            world_.windAt(summary_.runwayElevation + kAnemometerHeight, east, north);
            summary_.runwayHeadwind = 0.0 - (east * std::sin(course) + north * std::cos(course));
            summary_.runwayCrosswind = 0.0 - (east * std::cos(course) - north * std::sin(course));
        }
    }
    if (world_.crashed()) {
        summary_.result = FlightResult::Crashed;
        return;
    }
    if (summary_.touchdown && world_.stopped()) {
        summary_.stopped = true;
        bool onRunway = false;
        if (summary_.runwayKnown) {
            runwayCoordinates(runway_[0], runway_[1], runway_[2], runway_[3], world_.latitude(), world_.longitude(),
                              summary_.stopAlong, summary_.stopAcross);
            auto inside = [&](double along, double across) {
                return along >= 0.0 && along <= summary_.runwayLength && std::fabs(across) <= scenario_.runwayHalfWidth;
            };
            onRunway = inside(summary_.touchdownAlong, summary_.touchdownAcross) &&
                       inside(summary_.stopAlong, summary_.stopAcross);
        }
        summary_.onRunway = onRunway;
        summary_.result = onRunway ? FlightResult::Stopped : FlightResult::StoppedOffRunway;
    }
}

// When the module's fields cannot be read, an earlier prediction is left as it was.
void Flight::readEiPrediction() {
    if (FlightFields f{}; readFlightFields(module_, f)) {
        summary_.eiPredictionKnown = true;
        summary_.eiPredictedLatitude = f.lastEiLatitude;
        summary_.eiPredictedLongitude = f.lastEiLongitude;
    }
}

void Flight::noteHacStart(double t) {
    FlightFields f{};
    if (!readFlightFields(module_, f)) {
        return;
    }
    summary_.hacStarted = true;
    summary_.hacStartTime = t;
    // A side of exactly zero counts as -1 and so selects the B circle, the same choice
    // writeLogRow() makes.
    summary_.hacSide = f.hacSide > 0.0 ? 1 : -1;
    const double lat = summary_.hacSide > 0 ? f.hacALat : f.hacBLat;
    const double lon = summary_.hacSide > 0 ? f.hacALon : f.hacBLon;
    // Distance to the circle's edge rather than its centre: 9000 m from the centre of a 6000 m
    // circle gives 3000, and a negative value means the vessel is inside.
    summary_.hacStartCircleDistance = surfaceDistance(world_.latitude(), world_.longitude(), lat, lon) - f.hacRadius;
}

// Starts from the file's vessel and replaces only what the scenario gives. On failure error holds
// the message and out may be partly changed, so the caller must not use it.
bool vesselForScenario(const Scenario& scenario, const simworld::VesselData& fromFile, simworld::VesselData& out,
                       std::string& error) {
    out = fromFile;
    if (scenario.dryMass) {
        out.dryMass = *scenario.dryMass;
    }
    if (scenario.propellant) {
        // Filling the tank exactly to its capacity is allowed; only more than that is refused.
        if (*scenario.propellant > fromFile.propellantCapacity) {
            char text[160];
            std::snprintf(text, sizeof text, ":%d: propellant %.1f kg exceeds the tank's capacity of %.1f kg",
                          scenario.propellantLine, *scenario.propellant, fromFile.propellantCapacity);
            // The path is joined outside the fixed buffer, so a long one is not cut off. The
            // message reads as path:line: text, like the problems in applyAction().
            error = scenario.path + text;
            return false;
        }
        out.propellantMass = *scenario.propellant;
    }
    out.liftScale = scenario.liftScale;
    out.dragScale = scenario.dragScale;
    return true;
}

void Flight::finishSummary() {
    if (ended_) {
        return;
    }
    ended_ = true;
    if (world_.crashed()) {
        const simworld::TouchdownRecord& td = world_.touchdown();
        if (td.crash && td.bodyContact && !td.gearDown) {
            summary_.crashCause = "gear_up";
        } else if (td.crash && td.sinkRate > simworld::kCrashSinkRate) {
            summary_.crashCause = "sink_rate";
        } else {
            summary_.crashCause = "airframe";
        }
    }
    showProgress(true);
    writeHeldLogRows(std::numeric_limits<double>::infinity());
    summary_.simTime = world_.simTime();
    summary_.maxLoad = world_.maxLoadFactor();
    summary_.maxDynamicPressure = world_.maxDynamicPressure();
    summary_.propellantUsed = world_.propellantUsed();
    summary_.statusText = currentStatus();
    const simworld::VesselData& vessel = world_.vessel();
    summary_.limitDynamicPressure = vessel.dynamicPressureLimit;
    summary_.limitNormalLoad = vessel.normalLoadLimit;
    summary_.limitGearSpeed = vessel.gearSpeedLimit;
    summary_.limitHeating = vessel.heatingLimit;
    struct Check {
        const LimitPeak& peak;
        double limit;
        const char* cause;
    };
    const Check checks[] = {
        {summary_.peakDynamicPressure, vessel.dynamicPressureLimit, "overstress"},
        {summary_.peakNormalLoad, vessel.normalLoadLimit, "overstress"},
        {summary_.peakGearSpeed, vessel.gearSpeedLimit, "gear_overspeed"},
        {summary_.peakHeating, vessel.heatingLimit, "overheat"},
    };
    summary_.limitsExceeded.clear();
    for (const Check& c : checks) {
        if (c.limit > 0.0 && c.peak.value > c.limit && summary_.limitsExceeded.find(c.cause) == std::string::npos) {
            summary_.limitsExceeded += (summary_.limitsExceeded.empty() ? "" : "+") + std::string(c.cause);
        }
    }
    bool met = false;
    switch (scenario_.expect) {
    case ExpectKind::Stopped: met = summary_.result == FlightResult::Stopped && !summary_.touchdownHard; break;
    case ExpectKind::Crashed: met = summary_.result == FlightResult::Crashed; break;
    case ExpectKind::EntryInterface: met = summary_.result == FlightResult::EntryInterface; break;
    case ExpectKind::Status: met = statusSeen_ && summary_.result != FlightResult::Diverged; break;
    case ExpectKind::TimeLimit: met = summary_.result == FlightResult::Timeout; break;
    }
    // A flight past its airframe's limits has not flown as meant, unless the
    // scenario lets it (or means it to crash).
    const bool limitsKept = summary_.limitsExceeded.empty() || scenario_.limits == LimitsMode::Warn ||
                            scenario_.expect == ExpectKind::Crashed;
    summary_.expectationMet = met && limitsKept && problems_.empty();
}

void Flight::showProgress(bool final) {
    if (!options_.progress) {
        return;
    }
    if (final) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        return;
    }
    // The wall clock is read every 64 steps only.
    if ((++progressCounter_ & 63u) != 0u) {
        return;
    }
    const double now = wallSeconds();
    if (now - lastProgressWall_ < kProgressPeriod) {
        return;
    }
    lastProgressWall_ = now;
    std::fprintf(stderr, "\r\033[K[%9.2f s of %.0f] alt %8.2f km  airspeed %7.1f m/s  %s", world_.simTime(),
                 scenario_.timeLimit, world_.altitude() / 1000.0, world_.airspeed(),
                 world_.groundContact() ? "on ground" : "");
    std::fflush(stderr);
}

void Flight::writeLogHeader() {
    // These 21 headings must stay in step with the format and the arguments at the top of
    // writeLogRow(); nothing checks that they match.
    std::fputs("time,altitude,latitude_deg,longitude_deg,airspeed,ground_speed,vertical_speed,mach,dynamic_pressure,"
               "heading_deg,pitch_deg,bank_deg,aoa_deg,slip_deg,mass,propellant,load_g,gear_position,ground_contact,"
               "main_level,retro_level",
               options_.log);
    for (const LogField& column : kLogPluginFields) {
        std::fprintf(options_.log, ",%s", column.name);
    }
    std::fputs(",status,hacSide,bankSign,distance_to_threshold,distance_to_go,phase\n", options_.log);
}

void Flight::logStep(double t) {
    const bool coarse = t >= nextLogTime_ - kTimeTolerance;
    const bool fine = kFineLogInterval < options_.logInterval && t >= nextFineLogTime_ - kTimeTolerance;
    if (coarse) {
        nextLogTime_ += options_.logInterval;
    }
    if (fine) {
        nextFineLogTime_ = kFineLogInterval * (std::floor((t + kTimeTolerance) / kFineLogInterval) + 1.0);
    }
    if (!coarse && !fine) {
        return;
    }
    HeldLogRow row;
    if (!spareLogRows_.empty()) {
        row.text = std::move(spareLogRows_.back());
        spareLogRows_.pop_back();
    }
    row.time = t;
    row.coarse = coarse;
    formatLogRow(row.text);
    heldLogRows_.push_back(std::move(row));
    writeHeldLogRows(t - kFineLogWindow);
}

void Flight::writeHeldLogRows(double before) {
    while (!heldLogRows_.empty() && heldLogRows_.front().time < before) {
        HeldLogRow& row = heldLogRows_.front();
        if (row.coarse || std::isinf(before)) {
            std::fputs(row.text.c_str(), options_.log);
        }
        spareLogRows_.push_back(std::move(row.text));
        heldLogRows_.pop_front();
    }
}

namespace {
// printf onto the end of a text.
template <typename... Args>
void appendFormatted(std::string& out, const char* format, Args... args) {
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) {
        return;
    }
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args...);
    out.resize(at + static_cast<std::size_t>(n));
}
} // namespace

void Flight::formatLogRow(std::string& f) const {
    f.clear();
    appendFormatted(f, "%.3f,%.3f,%.7f,%.7f,%.3f,%.3f,%.3f,%.4f,%.3f,%.4f,%.4f,%.4f,%.4f,%.4f,%.3f,%.3f,%.4f,%.3f,%d,%.4f,%.4f",
                 world_.simTime(), world_.altitude(), world_.latitude() * kRadToDeg, world_.longitude() * kRadToDeg,
                 world_.airspeed(), world_.groundSpeed(), world_.verticalSpeed(), world_.mach(),
                 world_.dynamicPressure(), world_.focusHeading() * kRadToDeg, world_.pitch() * kRadToDeg,
                 world_.bank() * kRadToDeg, world_.aoa() * kRadToDeg, world_.slipAngle() * kRadToDeg, world_.mass(),
                 world_.propellant(), world_.loadFactor(), world_.gearPosition(), world_.groundContact() ? 1 : 0,
                 world_.groupLevel(THGROUP_MAIN), world_.groupLevel(THGROUP_RETRO));
    // Every figure of the autopilot is NaN without its diagnostic.
    FlightFields fields{};
    const bool known = readFlightFields(module_, fields);
    auto field = [&](double FlightFields::*member) { return known ? fields.*member : kNaN; };
    for (const LogField& column : kLogPluginFields) {
        appendFormatted(f, ",%.9g", field(column.field));
    }
    // The status text quoted, its quotes doubled.
    f += ",\"";
    for (char c : statusText()) {
        if (c == '"') {
            f += '"';
        }
        f += c;
    }
    f += '"';

    const RunwayDistances d = runwayDistances(known ? &fields : nullptr, world_.latitude(), world_.longitude());
    const char* phase = options_.observer != nullptr ? options_.observer->logPhase() : "";
    appendFormatted(f, ",%.9g,%.9g,%.1f,%.1f,%s\n", field(&FlightFields::hacSide), field(&FlightFields::bankSign),
                    d.toThreshold, d.toGo, phase);
}

RunwayDistances runwayDistances(const FlightFields* fields, double lat, double lon) {
    RunwayDistances d;
    if (fields == nullptr) {
        return d;
    }
    const FlightFields& f = *fields;
    const bool runwayKnown = std::isfinite(f.thresholdLat) && std::isfinite(f.thresholdLon) &&
                             (f.thresholdLat != 0.0 || f.thresholdLon != 0.0);
    if (runwayKnown) {
        d.toThreshold = surfaceDistance(lat, lon, f.thresholdLat, f.thresholdLon);
        d.toGo = f.onFinal > 0.0   ? d.toThreshold
                 : f.hacSide > 0.0 ? surfaceDistance(lat, lon, f.hacALat, f.hacALon)
                                   : surfaceDistance(lat, lon, f.hacBLat, f.hacBLon);
    }
    return d;
}

void printSummary(std::FILE* out, const FlightSummary& s, const Scenario& scenario) {
    static const char* const kExpectNames[] = {"stopped", "crashed", "ei", "status", "time_limit"};
    const char* expected = kExpectNames[static_cast<int>(scenario.expect)];
    auto num = [](bool known, double v) { return known ? v : kNaN; };
    const double deg = kRadToDeg;
    struct Line {
        const char* name;
        double value;
        const char* unit;
    };
    const Line lines[] = {
        {"sim_time", s.simTime, "s"},
        {"touchdown_time", num(s.touchdown, s.touchdownTime), "s"},
        {"touchdown_along", num(s.touchdown && s.runwayKnown, s.touchdownAlong), "m"},
        {"touchdown_across", num(s.touchdown && s.runwayKnown, s.touchdownAcross), "m"},
        {"touchdown_sink", num(s.touchdown, s.touchdownSink), "m/s"},
        {"touchdown_speed", num(s.touchdown, s.touchdownSpeed), "m/s"},
        {"touchdown_hard", num(s.touchdown, s.touchdownHard ? 1.0 : 0.0), ""},
        {"touchdown_gear_down", num(s.touchdown, s.touchdownGearDown ? 1.0 : 0.0), ""},
        {"runway_length", num(s.runwayKnown, s.runwayLength), "m"},
        {"stop_along", num(s.stopped && s.runwayKnown, s.stopAlong), "m"},
        {"stop_across", num(s.stopped && s.runwayKnown, s.stopAcross), "m"},
        {"on_runway", num(s.stopped, s.onRunway ? 1.0 : 0.0), ""},
        {"max_load", s.maxLoad, "g"},
        {"max_dynamic_pressure", s.maxDynamicPressure, "Pa"},
        {"propellant_used", s.propellantUsed, "kg"},
        {"burn_end_time", num(s.burnEnded, s.burnEndTime), "s"},
        {"ei_time", num(s.eiCrossed, s.eiTime), "s"},
        {"ei_latitude", num(s.eiCrossed, s.eiLatitude * deg), "deg"},
        {"ei_longitude", num(s.eiCrossed, s.eiLongitude * deg), "deg"},
        {"ei_aoa", num(s.eiCrossed, s.eiAoa * deg), "deg"},
        {"ei_bank", num(s.eiCrossed, s.eiBank * deg), "deg"},
        {"ei_predicted_latitude", num(s.eiPredictionKnown, s.eiPredictedLatitude * deg), "deg"},
        {"ei_predicted_longitude", num(s.eiPredictionKnown, s.eiPredictedLongitude * deg), "deg"},
        {"ei_predicted_error", num(s.eiCrossed && s.eiPredictionKnown, s.eiPredictedError), "m"},
        // The figures that explain a failure, after the earlier ones so that their order stays.
        {"ei_speed", num(s.eiCrossed, s.eiSpeed), "m/s"},
        {"ei_fpa", num(s.eiCrossed, s.eiFlightPathAngle * deg), "deg"},
        {"burn_start_time", num(s.burnStarted, s.burnStartTime), "s"},
        {"burn_start_predicted_distance", num(s.burnStarted, s.burnStartPredictedDistance), "m"},
        {"burn_start_cross_range", num(s.burnStarted, s.burnStartCrossRange), "m"},
        {"hac_start_time", num(s.hacStarted, s.hacStartTime), "s"},
        {"hac_side", num(s.hacStarted, static_cast<double>(s.hacSide)), ""},
        {"hac_start_circle_distance", num(s.hacStarted, s.hacStartCircleDistance), "m"},
    };
    std::fprintf(out, "result=%s\nexpected=%s\nexpectation_met=%d\n", resultName(s.result), expected,
                 s.expectationMet ? 1 : 0);
    for (const Line& l : lines) {
        std::fprintf(out, "%s=%.10g\n", l.name, l.value);
    }
    std::fprintf(out, "crash_cause=%s\n", s.crashCause.empty() ? "none" : s.crashCause.c_str());
    std::fprintf(out, "status=%s\n", s.statusText.c_str());
    // Added later, after every earlier line, so that their order stays.
    const bool windKnown = s.touchdown && s.runwayKnown;
    std::fprintf(out, "runway_headwind=%.10g\n", num(windKnown, s.runwayHeadwind));
    std::fprintf(out, "runway_crosswind=%.10g\n", num(windKnown, s.runwayCrosswind));
    // A world without elevation data has no such figure: its summary stays as it was.
    if (scenario.elevation) {
        std::fprintf(out, "runway_elevation=%.10g\n", num(windKnown, s.runwayElevation));
    }
    // Each limit's peak with its time and phase, and the limit (0: none).
    struct Peak {
        const char* name;
        const LimitPeak& peak;
        double limit;
    };
    const Peak peaks[] = {
        {"dynamic_pressure", s.peakDynamicPressure, s.limitDynamicPressure},
        {"normal_load", s.peakNormalLoad, s.limitNormalLoad},
        {"gear_speed", s.peakGearSpeed, s.limitGearSpeed},
        {"heating", s.peakHeating, s.limitHeating},
    };
    for (const Peak& p : peaks) {
        std::fprintf(out, "peak_%s=%.10g\npeak_%s_time=%.10g\npeak_%s_phase=%s\nlimit_%s=%.10g\n", p.name,
                     p.peak.value, p.name, p.peak.time, p.name, p.peak.phase.empty() ? "none" : p.peak.phase.c_str(),
                     p.name, p.limit);
    }
    std::fprintf(out, "limits_mode=%s\n", scenario.limits == LimitsMode::Warn ? "warn" : "enforce");
    std::fprintf(out, "limits_exceeded=%s\n", s.limitsExceeded.empty() ? "none" : s.limitsExceeded.c_str());
}

// Reads text in the form printSummary() writes back into pairs, in the order of the lines.
// Repeated names are kept, not merged.
std::vector<std::pair<std::string, std::string>> summaryNameValues(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            // The last line may lack its line break.
            end = text.size();
        }
        const std::size_t eq = text.find('=', begin);
        // The search may run on into a later line or find nothing, which gives the largest
        // possible value; both fail this test. In "a=1\nnote\nb=2" the middle line ends at 8 while
        // the next sign is at 10, so it is skipped.
        if (eq < end) {
            // Splits at the first equals sign only, so a status text that contains one stays
            // whole.
            lines.emplace_back(text.substr(begin, eq - begin), text.substr(eq + 1, end - eq - 1));
        }
        begin = end + 1;
    }
    return lines;
}

} // namespace simhost
