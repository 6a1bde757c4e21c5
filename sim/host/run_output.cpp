// The phases of a flight as a person follows them: the autopilot's status
// texts name most of them, its state (read through the diagnostic of the
// fields a flight shows, as the summary reads it) names the site, the cone
// side and the roll reversals, and the world names the moments no text
// marks (entry interface, gear, touchdown).
#include "sim/host/run_output.h"

#include "resources/resource.h"
#include "sim/host/output_file.h"
#include "sim/host/pilot_warnings.h"
#include "sim/host/state_dump.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace simhost {
namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMetresPerKm = 1000.0;
constexpr double kPastRange = 20000.0; // m from the threshold within which "past" it is told apart

// A status text and the phase that it opens, tested in this order (the
// first prefix that matches wins, so the longer of two alike comes first).
struct StatusPhase {
    const char* prefix;
    bool exact;       // the whole text, not a prefix
    const char* key;  // stable name (the log's phase column, the report's colours)
    const char* label;
};
const StatusPhase kStatusPhases[] = {
    {"Orienting for EI Dist", false, "ei_hold", "EI attitude hold"},
    {"Orienting for EI", true, "burn_done", "burn complete"},
    {"Stop Burn - Orienting for EI", true, "burn_done", "burn complete (thrust not enabled)"},
    {"Orienting, Dist", false, "orient", "orienting for the burn"},
    {"Dist ", false, "predict", "waiting for the pass (EI predicted)"},
    {"Waiting for Burn", false, "wait", "waiting for the burn"},
    {"Burn Now", false, "burn_due", "burn due (thrust not enabled: the pilot fires)"},
    {"Burning", false, "burn", "burning"},
    {"Downrange Err", false, "burn", "burning"},
    {"Setting Pitch Rate", true, "pitch_up", "pitch-up"},
    {"Coasting to EI", true, "coast", "coasting to EI"},
    {"VS ", false, "entry", "entry"},
    {"TAEM", false, "taem", "TAEM"},
    {"HAC Align", false, "hac_align", "HAC acquisition"},
    {"Coast to HAC", false, "hac_coast", "coasting to the HAC"},
    {"HAC  GS", false, "hac", "HAC turn"},
    {"Final  GS", false, "final", "final (outer glideslope)"},
    {"Preflare", false, "preflare", "preflare (inner glideslope)"},
    {"Flare", false, "flare", "flare"},
    {"Rollout", true, "rollout", "rollout"},
    {"Stopped", true, "stopped", "brakes held (Stopped shown below 1 m/s)"},
    {" ", true, "released", "released (U key)"},
};

const StatusPhase* phaseOfStatus(const std::string& text) {
    for (const StatusPhase& p : kStatusPhases) {
        if (p.exact ? text == p.prefix : text.rfind(p.prefix, 0) == 0) {
            return &p;
        }
    }
    return nullptr;
}

} // namespace

const char* statusPhaseKey(const std::string& text) {
    const StatusPhase* p = phaseOfStatus(text);
    return p != nullptr ? p->key : nullptr;
}

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

std::string latLonInWords(double lat, double lon) {
    return format("%.3f°%c %.3f°%c", std::fabs(lat * kRadToDeg), lat >= 0.0 ? 'N' : 'S', std::fabs(lon * kRadToDeg),
                  lon >= 0.0 ? 'E' : 'W');
}

const char* expectName(ExpectKind e) {
    switch (e) {
    case ExpectKind::Stopped: return "stopped";
    case ExpectKind::Crashed: return "crashed";
    case ExpectKind::EntryInterface: return "ei";
    case ExpectKind::Status: return "status";
    case ExpectKind::TimeLimit: return "time_limit";
    }
    return "?";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += format("\\u%04x", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string jsonNumber(double v) { return std::isfinite(v) ? format("%.10g", v) : std::string("null"); }

std::string jsonPoint(const double p[2]) {
    return format("[%s, %s]", jsonNumber(p[0] * kRadToDeg).c_str(), jsonNumber(p[1] * kRadToDeg).c_str());
}

// The summary's name=value lines, as --summary prints them, for the run facts.
std::vector<std::pair<std::string, std::string>> summaryLines(const FlightSummary& summary,
                                                              const Scenario& scenario) {
    std::vector<std::pair<std::string, std::string>> lines;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* mem = open_memstream(&text, &size);
    if (mem == nullptr) {
        return lines;
    }
    printSummary(mem, summary, scenario);
    std::fclose(mem);
    const std::string all(text, size);
    std::free(text);
    return summaryNameValues(all);
}

} // namespace

std::string startInWords(const Scenario& scenario) {
    switch (scenario.startKind) {
    case StartKind::Orbit: {
        const OrbitStart& o = scenario.orbit;
        return format("orbit %.0f × %.0f km at %.1f°", o.periapsisAltitude / kMetresPerKm,
                      o.apoapsisAltitude / kMetresPerKm, o.inclination * kRadToDeg);
    }
    case StartKind::Atmosphere: {
        const AtmosphereStart& a = scenario.atmosphere;
        return format("in the air at %.1f km, %.0f m/s, heading %.0f°, flight path %+.1f°, over %s, gear %s",
                      a.altitude / kMetresPerKm, a.airspeed, a.heading * kRadToDeg, a.flightPathAngle * kRadToDeg,
                      latLonInWords(a.latitude, a.longitude).c_str(), a.gearDown ? "down" : "up");
    }
    case StartKind::Ground:
        return format("on the ground at %s, heading %.0f°",
                      latLonInWords(scenario.ground.latitude, scenario.ground.longitude).c_str(),
                      scenario.ground.heading * kRadToDeg);
    }
    return "?";
}

RunOutput::RunOutput(const Scenario& scenario, const ModuleEntryPoints& module, const RunOutputOptions& options)
    : scenario_(scenario), module_(module), options_(options) {
    gearDownAtStart_ = scenario.startKind == StartKind::Ground ||
                       (scenario.startKind == StartKind::Atmosphere && scenario.atmosphere.gearDown);
    gearShown_ = gearDownAtStart_;
}

void RunOutput::printLine(const std::string& line, bool headerLine) {
    if (!(headerLine ? options_.header : options_.phases) || options_.out == nullptr) {
        return;
    }
    if (options_.progress) {
        std::fputs("\r\033[K", stderr);
    }
    std::fprintf(options_.out, "%s\n", line.c_str());
    std::fflush(options_.out);
}

void RunOutput::printHeader() {
    printLine("Dovrane flight: " + scenario_.path, true);
    printLine("  start     " + startInWords(scenario_), true);
    const std::string warp =
        scenario_.warp > scenario_.step ? format(" (%g s in the orbital wait)", scenario_.warp) : std::string();
    printLine(format("  host      step %g s%s, time limit %g s, expected outcome: %s", scenario_.step, warp.c_str(),
                     scenario_.timeLimit, expectName(scenario_.expect)),
              true);
}

void RunOutput::printSite(bool inHeader) {
    const std::string site = site_.known ? format("%s, runway %s, %.0f m long", site_.base.c_str(),
                                                  site_.runway.c_str(), site_.length)
                                         : std::string("none");
    if (inHeader) {
        printLine("  site      " + site, true);
    } else {
        printLine("            site selected: " + site);
    }
}

void RunOutput::statusShown(double time, const std::string& text) { pending_.push_back({time, text}); }

const char* RunOutput::logPhase() const { return bandPhase_.c_str(); }

void RunOutput::countReversal(const FlightFields& fields, double time) {
    const int sign = fields.bankSign > 0.0 ? 1 : fields.bankSign < 0.0 ? -1 : 0;
    if (bankSign_ != 0 && sign != 0 && sign != bankSign_ && bandPhase_ == "entry") {
        ++rollReversals_;
        reversalTimes_.push_back(time);
    }
    if (sign != 0) {
        bankSign_ = sign;
    }
}

void RunOutput::readState(Flight& flight) {
    FlightFields f{};
    if (!readFlightFields(module_, f)) {
        return;
    }
    countReversal(f, flight.world().simTime());
    site_.hacSide = f.hacSide > 0.0 ? 1 : -1;
    if (!(f.runwayLength > 0.0)) {
        return; // no runway selected yet
    }
    const int baseIndex = static_cast<int>(f.baseIndex);
    const int runwayIndex = static_cast<int>(f.runwayIndex);
    const bool changed = !site_.known || baseIndex != site_.baseIndex || runwayIndex != site_.runwayIndex ||
                         f.runwayLength != site_.length;
    site_.known = true;
    site_.baseIndex = baseIndex;
    site_.runwayIndex = runwayIndex;
    site_.length = f.runwayLength;
    site_.threshold[0] = f.thresholdLat;
    site_.threshold[1] = f.thresholdLon;
    site_.farEnd[0] = f.farEndLat;
    site_.farEnd[1] = f.farEndLon;
    site_.hacA[0] = f.hacALat;
    site_.hacA[1] = f.hacALon;
    site_.hacB[0] = f.hacBLat;
    site_.hacB[1] = f.hacBLon;
    site_.hacRadius = f.hacRadius;
    // Names as the pilot sees them in the panel's lists (the lists hold the
    // bases and runway directions in the order of the autopilot's indices).
    if (HWND panel = flight.windows().findDialog(IDD_CONTROL_PANEL); panel != nullptr) {
        const std::vector<std::string> bases = flight.windows().comboItems(panel, IDC_BASE_LIST);
        const std::vector<std::string> runways = flight.windows().comboItems(panel, IDC_RUNWAY_LIST);
        if (baseIndex >= 0 && static_cast<std::size_t>(baseIndex) < bases.size()) {
            site_.base = bases[static_cast<std::size_t>(baseIndex)];
        }
        if (runwayIndex >= 0 && static_cast<std::size_t>(runwayIndex) < runways.size()) {
            site_.runway = runways[static_cast<std::size_t>(runwayIndex)];
        }
    }
    if (site_.base.empty()) {
        site_.base = format("base %d", baseIndex);
    }
    if (site_.runway.empty()) {
        site_.runway = format("%d", runwayIndex);
    }
    if (changed) {
        printSite(!siteShown_ && !columnsShown_);
        siteShown_ = true;
    }
}

void RunOutput::addEvent(Flight& flight, double time, const char* key, const std::string& label,
                         const std::string& status) {
    simworld::World& w = flight.world();
    PhaseEvent e;
    e.time = time;
    e.key = key;
    e.label = label;
    e.altitude = w.altitude();
    e.airspeed = w.airspeed();
    e.latitude = w.latitude();
    e.longitude = w.longitude();
    e.toThreshold = site_.known ? surfaceDistance(w.latitude(), w.longitude(), site_.threshold[0], site_.threshold[1])
                                : kNaN;
    e.status = status;
    if (!columnsShown_) {
        printLine("");
        printLine("      time  phase                                          altitude     airspeed  to threshold");
        columnsShown_ = true;
    }
    // Within the last 20 km a point beyond the threshold (rolling out) is "past" it.
    std::string distance = "         --";
    if (std::isfinite(e.toThreshold)) {
        double along = 0.0;
        double across = 0.0;
        runwayCoordinates(site_.threshold[0], site_.threshold[1], site_.farEnd[0], site_.farEnd[1], e.latitude,
                          e.longitude, along, across);
        const bool past = e.toThreshold < kPastRange && along > 0.0;
        distance = format("%9.1f km%s", e.toThreshold / kMetresPerKm, past ? " past" : "");
    }
    printLine(format("%8.2f s  %-44s %8.2f km %8.1f m/s  %s", time, label.c_str(), e.altitude / kMetresPerKm,
                     e.airspeed, distance.c_str()));
    events_.push_back(std::move(e));
}

void RunOutput::stepEnded(Flight& flight, double time) {
    simworld::World& w = flight.world();
    const FlightSummary& s = flight.summary();
    // The pilot's choice in the panel's lists changes the site at once: a
    // change of either selection is read in the step it happens.
    bool choiceChanged = false;
    if (HWND panel = flight.windows().findDialog(IDD_CONTROL_PANEL); panel != nullptr) {
        const int base = flight.windows().comboSelection(panel, IDC_BASE_LIST);
        const int runway = flight.windows().comboSelection(panel, IDC_RUNWAY_LIST);
        choiceChanged = base != shownBaseChoice_ || runway != shownRunwayChoice_;
        shownBaseChoice_ = base;
        shownRunwayChoice_ = runway;
    }
    // The site changes only with the pilot's choice (and is read again when a
    // phase begins); between those, the bank sign is read in every step of
    // the entry, so that no reversal falls between two reads.
    if (firstStep_ || choiceChanged) {
        readState(flight);
    } else if (bandPhase_ == "entry") {
        if (FlightFields f{}; readFlightFields(module_, f)) {
            countReversal(f, flight.world().simTime());
        }
    }
    if (!panelSeen_ && flight.windows().findDialog(IDD_CONTROL_PANEL) != nullptr) {
        panelSeen_ = true;
        readState(flight);
        FlightFields f{};
        readFlightFields(module_, f);
        addEvent(flight, time, "panel", f.engageState >= 2.0 ? "panel opened, engaged" : "panel opened", "");
    }
    for (const PendingStatus& p : pending_) {
        const StatusPhase* phase = phaseOfStatus(p.text);
        if (phase == nullptr) {
            continue;
        }
        bool begunBefore = false;
        for (const std::string& k : begun_) {
            begunBefore = begunBefore || k == phase->key;
        }
        if (begunBefore) {
            continue;
        }
        readState(flight);
        const std::string previous = bandPhase_;
        begun_.emplace_back(phase->key);
        if (std::strcmp(phase->key, "released") != 0) {
            bandPhase_ = phase->key;
        }
        std::string label = phase->label;
        if (std::strcmp(phase->key, "hac") == 0) {
            label += site_.hacSide > 0 ? " (A: right of final, clockwise)" : " (B: left of final, anticlockwise)";
        }
        if (previous == "entry" && bandPhase_ != previous) {
            label += format(" [entry: %d roll reversal%s]", rollReversals_, rollReversals_ == 1 ? "" : "s");
        }
        addEvent(flight, p.time, phase->key, label, p.text);
    }
    pending_.clear();
    if (!eiShown_ && s.eiCrossed) {
        eiShown_ = true;
        addEvent(flight, s.eiTime, "ei", "entry interface crossed (122 km)", "");
    }
    if (!gearShown_ && w.gearDown()) {
        gearShown_ = true;
        addEvent(flight, time, "gear", "gear down and locked", "");
    }
    // At rest as the world has it, where the run ends: the time and speed of the outcome line.
    if (!restShown_ && (s.result == FlightResult::Stopped || s.result == FlightResult::StoppedOffRunway)) {
        restShown_ = true;
        addEvent(flight, w.simTime(), "at_rest", "stopped (at rest)", "");
    }
    if (!touchdownShown_ && s.touchdown) {
        touchdownShown_ = true;
        const std::string label = format("touchdown (sink %.2f m/s)", s.touchdownSink);
        addEvent(flight, s.touchdownTime, "touchdown", label, "");
    }
    firstStep_ = false;
}

void RunOutput::captureEnd(Flight& flight) {
    readState(flight);
    profile_.clear();
    const StateFields fields = dumpAllFields(module_);
    for (const auto& [name, value] : fields) {
        int row = 0;
        int column = 0;
        if (std::sscanf(name.c_str(), "profileTable[%d][%d]", &row, &column) != 2 || row < 0 || column < 0 ||
            column > 2) {
            continue;
        }
        while (profile_.size() <= static_cast<std::size_t>(row)) {
            profile_.push_back({kNaN, kNaN, kNaN});
        }
        profile_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::strtod(value.c_str(), nullptr);
    }
    // Units of 10 m, m/s and km to go; the row with the end marker is no row.
    std::vector<std::array<double, 3>> rows;
    for (const std::array<double, 3>& r : profile_) {
        if (r[0] == 999.0) {
            break;
        }
        rows.push_back({r[0] * 10.0, r[1], r[2] * kMetresPerKm});
    }
    profile_ = rows;
}

void RunOutput::printOutcome(std::FILE* out, const FlightSummary& s, double wallSeconds) const {
    std::string outcome;
    switch (s.result) {
    case FlightResult::Stopped: outcome = "stopped on the runway"; break;
    case FlightResult::StoppedOffRunway: outcome = "stopped OFF the runway"; break;
    case FlightResult::Crashed: outcome = "CRASHED"; break;
    case FlightResult::EntryInterface: outcome = "reached the entry interface"; break;
    case FlightResult::Timeout: outcome = "the time limit came first"; break;
    case FlightResult::Diverged: outcome = "DIVERGED (the vessel state stopped being finite)"; break;
    case FlightResult::Running: outcome = "still flying"; break;
    }
    if (site_.known && (s.result == FlightResult::Stopped || s.result == FlightResult::StoppedOffRunway)) {
        outcome += format(" (%s %s)", site_.base.c_str(), site_.runway.c_str());
    }
    // A blank line parts the outcome from the lines above it, when there are any.
    std::fprintf(out, "%sOutcome: %s after %.1f s: %s (expected %s)\n", options_.header ? "\n" : "",
                 outcome.c_str(), s.simTime, s.expectationMet ? "as expected" : "NOT as expected",
                 expectName(scenario_.expect));
    struct Row {
        bool shown;
        const char* name;
        double value;
        const char* unit;
        int decimals = 2;
    };
    const bool td = s.touchdown;
    const bool tdRunway = td && s.runwayKnown;
    const bool stop = s.stopped && s.runwayKnown;
    const Row rows[] = {
        {tdRunway, "touchdown past the threshold", s.touchdownAlong, "m"},
        {tdRunway, "touchdown off the centreline", s.touchdownAcross, "m (+ right)"},
        {td, "sink rate at touchdown", s.touchdownSink, "m/s"},
        {td, "touchdown ground speed", s.touchdownSpeed, "m/s"},
        {stop, "stop point past the threshold", s.stopAlong, "m"},
        {stop, "stop point off the centreline", s.stopAcross, "m (+ right)"},
        {true, "peak load factor", s.maxLoad, "g"},
        {true, "  in flight, before touchdown", s.maxLoadInFlight, "g"},
        {std::isfinite(s.maxLoadGround), "  at touchdown and after", s.maxLoadGround, "g"},
        {true, "peak dynamic pressure", s.maxDynamicPressure / kMetresPerKm, "kPa"},
        {true, "propellant used", s.propellantUsed, "kg"},
        {s.eiCrossed && s.eiPredictionKnown, "EI prediction error", s.eiPredictedError, "m"},
        {std::find(begun_.begin(), begun_.end(), "entry") != begun_.end(), "roll reversals in entry",
         static_cast<double>(rollReversals_), "", 0},
        {true, "wall time", wallSeconds, "s"},
        {wallSeconds > 0.0, "speed-up over real time", s.simTime / wallSeconds, "×"},
    };
    std::fprintf(out, "  %-32s %12s  %s\n", "quantity", "value", "unit");
    for (const Row& r : rows) {
        if (r.shown) {
            std::fprintf(out, "  %-32s %12.*f%s%s\n", r.name, r.decimals, r.value, *r.unit != 0 ? "  " : "", r.unit);
        }
    }
    std::fprintf(out, "  last status: %s\n", s.statusText.c_str());
}

bool RunOutput::writeRunFacts(const std::string& path, const FlightSummary& summary, double wallSeconds,
                              std::string& error) const {
    OutputFile facts;
    std::FILE* f = facts.open(path, error);
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f, "{\n  \"scenario\": %s,\n  \"start\": %s,\n  \"step\": %s,\n  \"time_limit\": %s,\n",
                 jsonString(scenario_.path).c_str(), jsonString(startInWords(scenario_)).c_str(),
                 jsonNumber(scenario_.step).c_str(), jsonNumber(scenario_.timeLimit).c_str());
    if (scenario_.warp > scenario_.step) {
        std::fprintf(f, "  \"warp\": %s,\n", jsonNumber(scenario_.warp).c_str());
    }
    // The date at simulation time zero, for a track a globe viewer plays in time.
    std::fprintf(f, "  \"mjd\": %.10g,\n", scenario_.mjd);
    // What stderr told the pilot before the flight, for the report's reader.
    const std::string stepWarning = stepEnvelopeWarning(scenario_);
    std::fprintf(f, "  \"warnings\": [%s],\n", stepWarning.empty() ? "" : jsonString(stepWarning).c_str());
    std::fprintf(f, "  \"runway_half_width\": %s,\n  \"wall_time\": %s,\n", jsonNumber(scenario_.runwayHalfWidth).c_str(),
                 jsonNumber(wallSeconds).c_str());
    if (site_.known) {
        std::fprintf(f,
                     "  \"site\": {\"base\": %s, \"runway\": %s, \"length\": %s, \"threshold\": %s, \"far_end\": %s,\n"
                     "           \"hac_a\": %s, \"hac_b\": %s, \"hac_radius\": %s, \"hac_side\": %d},\n",
                     jsonString(site_.base).c_str(), jsonString(site_.runway).c_str(), jsonNumber(site_.length).c_str(),
                     jsonPoint(site_.threshold).c_str(), jsonPoint(site_.farEnd).c_str(), jsonPoint(site_.hacA).c_str(),
                     jsonPoint(site_.hacB).c_str(), jsonNumber(site_.hacRadius).c_str(), site_.hacSide);
    } else {
        std::fputs("  \"site\": null,\n", f);
    }
    std::fputs("  \"profile\": [", f);
    for (std::size_t i = 0; i < profile_.size(); ++i) {
        std::fprintf(f, "%s[%s, %s, %s]", i == 0 ? "" : ", ", jsonNumber(profile_[i][0]).c_str(),
                     jsonNumber(profile_[i][1]).c_str(), jsonNumber(profile_[i][2]).c_str());
    }
    std::fputs("],\n  \"summary\": {", f);
    bool first = true;
    for (const auto& [name, value] : summaryLines(summary, scenario_)) {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        const bool number = !value.empty() && end != nullptr && *end == '\0' && name != "status";
        std::fprintf(f, "%s\n    %s: %s", first ? "" : ",", jsonString(name).c_str(),
                     number ? jsonNumber(v).c_str() : jsonString(value).c_str());
        first = false;
    }
    std::fputs("\n  },\n  \"events\": [", f);
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const PhaseEvent& e = events_[i];
        std::fprintf(f,
                     "%s\n    {\"time\": %s, \"key\": %s, \"label\": %s, \"altitude\": %s, \"airspeed\": %s, "
                     "\"to_threshold\": %s, \"latitude\": %s, \"longitude\": %s, \"status\": %s}",
                     i == 0 ? "" : ",", jsonNumber(e.time).c_str(), jsonString(e.key).c_str(),
                     jsonString(e.label).c_str(), jsonNumber(e.altitude).c_str(), jsonNumber(e.airspeed).c_str(),
                     jsonNumber(e.toThreshold).c_str(), jsonNumber(e.latitude * kRadToDeg).c_str(),
                     jsonNumber(e.longitude * kRadToDeg).c_str(), jsonString(e.status).c_str());
    }
    std::fprintf(f, "\n  ],\n  \"loads\": {\"in_flight\": %s, \"in_flight_time\": %s, \"ground\": %s, \"ground_time\": %s},",
                 jsonNumber(summary.maxLoadInFlight).c_str(), jsonNumber(summary.maxLoadInFlightTime).c_str(),
                 jsonNumber(summary.maxLoadGround).c_str(), jsonNumber(summary.maxLoadGroundTime).c_str());
    std::fprintf(f, "\n  \"roll_reversals\": %d,\n  \"roll_reversal_times\": [", rollReversals_);
    for (std::size_t i = 0; i < reversalTimes_.size(); ++i) {
        std::fprintf(f, "%s%s", i == 0 ? "" : ", ", jsonNumber(reversalTimes_[i]).c_str());
    }
    std::fputs("]\n}\n", f);
    return facts.commit(error);
}

} // namespace simhost
