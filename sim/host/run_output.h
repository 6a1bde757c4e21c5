// The readable output of a run, as a person follows it in a terminal: a
// header (scenario, start state, host step, the site the autopilot
// selected), one line per flight phase as it begins, and at the end the
// outcome with a small table of the summary. It also keeps the facts of the
// run that a flight report needs beside the log (site, runway ends, cone
// centres, the loaded entry profile, the phase timeline, the summary).
#pragma once

#include "sim/host/flight.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace simhost {

// One line of the phase timeline.
struct PhaseEvent {
    double time = 0.0;       // s of simulation time (of the step that showed it)
    std::string key;         // stable name: "entry", "touchdown" (the report's colours key on it)
    std::string label;       // in words, with its details
    double altitude = 0.0;   // m
    double airspeed = 0.0;   // m/s
    double toThreshold = 0.0; // m, great circle to the selected threshold; NaN before a runway is known
    double latitude = 0.0;   // rad
    double longitude = 0.0;  // rad
    std::string status;      // the status text shown when it began
};

// The selected landing site as the autopilot has it.
struct SiteFacts {
    bool known = false;
    std::string base;        // label of the base list
    std::string runway;      // label of the runway list ("RW15")
    int baseIndex = -1;
    int runwayIndex = -1;
    double length = 0.0;     // m
    double threshold[2] = {};  // rad lat, lon
    double farEnd[2] = {};
    double hacA[2] = {};
    double hacB[2] = {};
    double hacRadius = 0.0;  // m
    int hacSide = 0;         // +1 A (right of final, clockwise), -1 B
};

struct RunOutputOptions {
    bool header = true;     // scenario, start, host step and site on `out`
    bool phases = true;     // phase lines on `out`
    bool progress = false;  // a progress indicator shares the terminal on stderr
    std::FILE* out = stdout;
};

class RunOutput : public FlightObserver {
public:
    RunOutput(const Scenario& scenario, const ModuleEntryPoints& module, const RunOutputOptions& options);

    // Scenario, start state in words, host step and expectation.
    void printHeader();
    void statusShown(double time, const std::string& text) override;
    void stepEnded(Flight& flight, double time) override;
    const char* logPhase() const override;
    // At the end of the run, before the render window closes: the site and
    // the entry profile rows that the autopilot holds.
    void captureEnd(Flight& flight);

    // The outcome in one line and the summary as a table with units.
    void printOutcome(std::FILE* out, const FlightSummary& summary, double wallSeconds) const;
    // The run facts beside the log (JSON); false with `error` when it cannot be written.
    bool writeRunFacts(const std::string& path, const FlightSummary& summary, double wallSeconds,
                       std::string& error) const;

    const std::vector<PhaseEvent>& events() const { return events_; }
    const SiteFacts& site() const { return site_; }

private:
    struct PendingStatus {
        double time;
        std::string text;
    };
    // The site and the bank sign as the autopilot has them.
    void readState(Flight& flight);
    // A change of the bank sign in the entry is a roll reversal, seen at `time`.
    void countReversal(const FlightFields& fields, double time);
    void addEvent(Flight& flight, double time, const char* key, const std::string& label, const std::string& status);
    void printLine(const std::string& line, bool headerLine = false);
    void printSite(bool inHeader);

    Scenario scenario_;
    ModuleEntryPoints module_;
    RunOutputOptions options_;
    std::vector<PendingStatus> pending_;
    std::vector<PhaseEvent> events_;
    std::vector<std::string> begun_; // phase keys begun so far (each is shown once)
    std::string bandPhase_;          // the flight phase of the log row: the last status phase begun
    SiteFacts site_;
    bool siteShown_ = false;
    bool columnsShown_ = false;
    bool panelSeen_ = false;
    bool eiShown_ = false;
    bool gearShown_ = false;
    bool gearDownAtStart_ = false;
    bool touchdownShown_ = false;
    bool restShown_ = false;
    bool firstStep_ = true;
    int shownBaseChoice_ = -1;       // selections of the panel's base and runway lists at the last step
    int shownRunwayChoice_ = -1;
    int bankSign_ = 0;               // as last read
    int rollReversals_ = 0;          // bank-sign changes in entry
    std::vector<double> reversalTimes_; // s, when each was seen
    std::vector<std::array<double, 3>> profile_; // m altitude, m/s speed, m distance to go
};

// Start state in words: "orbit 300 × 300 km at 51.6°", or the atmospheric start.
std::string startInWords(const Scenario& scenario);

} // namespace simhost
