// dovrane-sim: flies a scenario in the simulated host with the autopilot
// module loaded as the host loads it, and reports how the flight ended.
// The host operations live in this program and are exported to the module.
#include "sim/campaign/campaign_main.h"
#include "sim/host/command_line.h"
#include "sim/host/flight.h"
#include "sim/host/flight_report.h"
#include "sim/host/host_folder.h"
#include "sim/host/module_loader.h"
#include "sim/host/output_file.h"
#include "sim/host/pilot_warnings.h"
#include "sim/host/run_output.h"
#include "sim/host/scenario.h"
#include "sim/host/state_dump.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

constexpr int kExitExpected = 0;   // the run ended as the scenario expects
constexpr int kExitUnexpected = 1; // it ended otherwise
constexpr int kExitBadInput = 2;   // bad command line, scenario, vessel file or module

const char* const kUsage =
    "usage: dovrane-sim SCENARIO [--log FILE.csv] [--log-interval S] [--report DIR] [--kml FILE.kml]\n"
    "                   [--summary] [--transcript] [--dump-state] [--quiet] [--module PATH]\n"
    "  SCENARIO          scenario file (also looked up with .scn and in the repository's scenarios/)\n"
    "  --log FILE.csv    write vessel state and autopilot phase/commands every log interval\n"
    "                    (and the run facts beside it, FILE.run.json)\n"
    "  --log-interval S  seconds of simulation time between log rows (default 1; the last 60 s\n"
    "                    of the flight every 0.1 s as well)\n"
    "  --report DIR      write the flight report: DIR/index.html, its figures as PNG, the track as KML\n"
    "  --kml FILE.kml    write the track as KML for a globe viewer (absolute altitude, a colour per phase)\n"
    "  --summary         print the summary as name=value lines (no header, no phase lines)\n"
    "  --transcript      print every status-line text with its time instead of the phase lines\n"
    "  --dump-state      print every field of the autopilot's state at the end as name=value\n"
    "  --quiet           no progress indicator, header, phase lines or transcript\n"
    "  --module PATH     the autopilot module to load (default: the one the build made)\n"
    "exit status: 0 as the scenario expects, 1 otherwise, 2 bad input\n";

struct CommandLine {
    std::string scenario;
    std::string logPath;
    double logInterval = 1.0;
    std::string reportDir;
    std::string kmlPath;
    bool summary = false;
    bool transcript = false;
    bool dumpState = false;
    bool quiet = false;
    std::string modulePath = simhost::defaultModulePath();
};

bool parseCommandLine(int argc, char** argv, CommandLine& cl, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) { return simhost::optionValue(argc, argv, i, out, error); };
        if (a == "--log") {
            if (!value(cl.logPath)) {
                return false;
            }
        } else if (a == "--log-interval") {
            std::string v;
            if (!value(v)) {
                return false;
            }
            char* end = nullptr;
            cl.logInterval = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0' || !(cl.logInterval > 0.0)) {
                error = "--log-interval needs a positive number of seconds, not '" + v + "'";
                return false;
            }
        } else if (a == "--report") {
            if (!value(cl.reportDir)) {
                return false;
            }
        } else if (a == "--kml") {
            if (!value(cl.kmlPath)) {
                return false;
            }
        } else if (a == "--summary") {
            cl.summary = true;
        } else if (a == "--transcript") {
            cl.transcript = true;
        } else if (a == "--dump-state") {
            cl.dumpState = true;
        } else if (a == "--quiet") {
            cl.quiet = true;
        } else if (a == "--module") {
            if (!value(cl.modulePath)) {
                return false;
            }
        } else if (a == "--help" || a == "-h") {
            error.clear();
            return false;
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else if (cl.scenario.empty()) {
            cl.scenario = a;
        } else {
            error = "more than one scenario given";
            return false;
        }
    }
    if (cl.scenario.empty()) {
        error = "no scenario given";
        return false;
    }
    return true;
}

// A scenario named without a folder may live in the repository's
// scenarios/; a name without ".scn" is looked up with it too.
std::string locateScenario(const std::string& name) {
    std::vector<std::filesystem::path> candidates{name};
    if (std::filesystem::path(name).extension() != ".scn") {
        candidates.emplace_back(name + ".scn");
    }
#ifdef DOVRANE_SCENARIO_DIR
    for (std::size_t i = 0, n = candidates.size(); i < n; ++i) {
        candidates.push_back(std::filesystem::path(DOVRANE_SCENARIO_DIR) / candidates[i]);
    }
#endif
    std::error_code ec;
    for (const std::filesystem::path& p : candidates) {
        if (std::filesystem::exists(p, ec)) {
            return p.string();
        }
    }
    return name;
}

// What a flight stopped by a signal leaves behind: none of its half-written
// files. Paths kept as plain text for the handler, which may only unlink.
constexpr std::size_t kLeftPathMax = 4096; // bytes, PATH_MAX on Linux
char gLeftLog[kLeftPathMax];       // the log's temporary file
char gLeftStaging[kLeftPathMax];   // the report's staging folder, when it has one
char gLeftStagingLog[kLeftPathMax], gLeftStagingFacts[kLeftPathMax];

void keepForCleanup(char* into, const std::string& path) {
    into[0] = '\0';
    if (path.size() < kLeftPathMax) {
        std::memcpy(into, path.c_str(), path.size() + 1);
    }
}

void removeLeftAndStop(int signal) {
    for (const char* p : {gLeftLog, gLeftStagingLog, gLeftStagingFacts}) {
        if (p[0] != '\0') {
            unlink(p);
        }
    }
    if (gLeftStaging[0] != '\0') {
        rmdir(gLeftStaging);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, reported
    // as any failed write, rather than end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Campaigns of dispersed flights have their own command line.
    if (simcampaign::isCampaignCommand(argc, argv)) {
        return simcampaign::campaignMain(argc, argv);
    }
    CommandLine cl;
    std::string error;
    if (!parseCommandLine(argc, argv, cl, error)) {
        if (error.empty()) { // --help: the usage is what was asked for, the campaign's forms too
            std::fputs(kUsage, stdout);
            std::fputs(simcampaign::campaignUsage(), stdout);
            return kExitExpected;
        }
        std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
        std::fputs(kUsage, stderr);
        return kExitBadInput;
    }

    // The module outlives the windows: a dialog procedure of the module must
    // not be left behind in a stand-in that outlives the module.
    simhost::LoadedModule module;
    HeadlessWindows windows;
    if (!windows.loaded()) {
        std::fprintf(stderr, "dovrane-sim: cannot read the dialog templates: %s\n", windows.loadError().c_str());
        return kExitBadInput;
    }
    // An action on a control that the panel does not have is refused before flying.
    const simhost::ControlExists controlExists = simhost::templateControls(windows);
    const simhost::ParseResult parsed = simhost::parseScenarioFile(locateScenario(cl.scenario), controlExists);
    if (!parsed.scenario) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return kExitBadInput;
    }
    const simhost::Scenario& scenario = *parsed.scenario;
    simhost::printWarning(stderr, simhost::stepEnvelopeWarning(scenario));

    simworld::VesselData vessel;
    simworld::VesselData flown;
    if (!simworld::loadVesselData(scenario.vesselFile, vessel, error) ||
        !simhost::vesselForScenario(scenario, vessel, flown, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitBadInput;
    }
    // The host files the autopilot will read, refused with file:line where it would fly them wrong.
    std::vector<simhost::HostBase> hostBases;
    if (!simhost::readHostFolder(scenario.hostFolder, hostBases, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitBadInput;
    }

    if (!module.open(cl.modulePath)) {
        std::fprintf(stderr, "dovrane-sim: %s\n", module.error().c_str());
        return kExitBadInput;
    }

    // A report or a track without a log of its own is made from a log in a
    // staging folder beside the report's folder (or the track's file),
    // removed afterwards.
    std::string stagingDir;
    if ((!cl.reportDir.empty() || !cl.kmlPath.empty()) && cl.logPath.empty()) {
        stagingDir = simhost::makeStagingFolder(cl.reportDir.empty() ? cl.kmlPath : cl.reportDir, error);
        if (stagingDir.empty()) {
            std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
            return kExitBadInput;
        }
        cl.logPath = stagingDir + "/flight.csv";
    }
    // The log is made under a temporary name and renamed into place when
    // every row and its close are written.
    simhost::OutputFile logFile;
    std::FILE* log = nullptr;
    if (!cl.logPath.empty()) {
        log = logFile.open(cl.logPath, error);
        // A flight stopped by SIGINT, SIGTERM or SIGHUP leaves no hidden half of its log or report.
        keepForCleanup(gLeftLog, logFile.temporaryPath());
        if (!stagingDir.empty()) {
            keepForCleanup(gLeftStaging, stagingDir);
            keepForCleanup(gLeftStagingLog, cl.logPath);
            keepForCleanup(gLeftStagingFacts, simhost::runFactsPath(cl.logPath));
        }
        for (int stop : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(stop, removeLeftAndStop);
        }
        if (log == nullptr) {
            std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
            if (!stagingDir.empty()) {
                std::error_code ec;
                std::filesystem::remove_all(stagingDir, ec);
            }
            return kExitBadInput;
        }
    }

    simhost::FlightOptions options;
    options.transcript = cl.transcript && !cl.quiet;
    options.progress = !cl.quiet && isatty(STDERR_FILENO) != 0;
    options.log = log;
    options.logInterval = cl.logInterval;
    // The readable run: a header, then the phase lines (or, asked for, the
    // transcript in their place); --summary leaves stdout to the name=value lines.
    simhost::RunOutputOptions outputOptions;
    outputOptions.header = !cl.quiet && !cl.summary;
    outputOptions.phases = outputOptions.header && !cl.transcript;
    outputOptions.progress = options.progress;
    simhost::RunOutput output(scenario, module.entryPoints(), outputOptions);
    options.observer = &output;
    output.printHeader();

    simhost::StateFields finalState;
    simhost::FlightSummary summary;
    std::vector<std::string> problems;
    double wallSeconds = 0.0;
    {
        // The module is handed no instance (null), which keeps every --dump-state of
        // a scenario the same from run to run.
        simhost::Flight flight(scenario, vessel, windows, module.entryPoints(), nullptr, options);
        const auto wallStart = std::chrono::steady_clock::now();
        flight.begin();
        flight.runToEnd();
        wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // Read before the render window closes: closing forgets the panel.
        output.captureEnd(flight);
        if (cl.dumpState) {
            finalState = simhost::dumpAllFields(module.entryPoints());
        }
        flight.end();
        summary = flight.summary();
        problems = flight.actionProblems();
    }
    bool logWritten = true;
    if (log != nullptr && !logFile.commit(error)) {
        std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
        logWritten = false;
    }
    for (const std::string& p : problems) {
        std::fprintf(stderr, "%s\n", p.c_str());
    }
    if (cl.summary) {
        simhost::printSummary(stdout, summary, scenario);
    } else {
        output.printOutcome(stdout, summary, wallSeconds);
    }
    if (cl.dumpState) {
        if (finalState.empty()) {
            std::fprintf(stderr, "dovrane-sim: the module has no state diagnostic (dovrane_diag_dump_state)\n");
        }
        for (const auto& [name, value] : finalState) {
            std::printf("%s=%s\n", name.c_str(), value.c_str());
        }
    }
    int exitStatus = !logWritten ? kExitBadInput : summary.expectationMet ? kExitExpected : kExitUnexpected;
    if (!cl.logPath.empty() && logWritten) {
        const std::string factsPath = simhost::runFactsPath(cl.logPath);
        if (!output.writeRunFacts(factsPath, summary, wallSeconds, error)) {
            std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
            exitStatus = kExitBadInput;
        }
    }
    std::fflush(stdout);
    if (!cl.reportDir.empty() && exitStatus != kExitBadInput) {
        if (simhost::makeFlightReport(cl.logPath, cl.reportDir, error)) {
            std::printf("report: %s\n", (std::filesystem::path(cl.reportDir) / "index.html").c_str());
        } else {
            std::fprintf(stderr, "dovrane-sim: no report written to '%s': %s\n", cl.reportDir.c_str(), error.c_str());
            exitStatus = kExitBadInput;
        }
    }
    if (!cl.kmlPath.empty() && exitStatus != kExitBadInput) {
        if (simhost::makeFlightKml(cl.logPath, cl.kmlPath, error)) {
            std::printf("kml: %s\n", cl.kmlPath.c_str());
        } else {
            std::fprintf(stderr, "dovrane-sim: no track written to '%s': %s\n", cl.kmlPath.c_str(), error.c_str());
            exitStatus = kExitBadInput;
        }
    }
    if (!stagingDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(stagingDir, ec);
    }
    std::fflush(stdout);
    return exitStatus;
}
