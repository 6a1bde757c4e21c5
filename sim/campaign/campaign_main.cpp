// The campaign commands: read and check the campaign (nothing flies when any
// case is refused), fly this shard's cases in worker processes, write
// results.csv, timing.csv, the failing cases as scenario files, the
// statistics and the report page; or join the results of shards.
#include "sim/campaign/campaign_main.h"

#include "sim/campaign/campaign.h"
#include "sim/campaign/runner.h"
#include "sim/campaign/statistics.h"
#include "sim/headless_windows/headless_windows.h"
#include "sim/host/command_line.h"
#include "sim/host/flight.h"
#include "sim/host/module_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace simcampaign {
namespace {

namespace fs = std::filesystem;

constexpr int kExitAllExpected = 0;
constexpr int kExitSomeUnexpected = 1;
constexpr int kExitBadInput = 2;
constexpr int kFailureFilesPerFamily = 20; // failing cases written as scenario files, per family
// The system's Python, which has Debian's matplotlib (the build's choice, as for the flight report).
#ifdef DOVRANE_REPORT_PYTHON
constexpr const char* kPlotPython = DOVRANE_REPORT_PYTHON;
#else
constexpr const char* kPlotPython = "/usr/bin/python3";
#endif

const char* const kUsage =
    "usage: dovrane-sim --campaign FILE --out DIR [--jobs N] [--shard K/N] [--write-cases]\n"
    "                   [--module PATH] [--quiet] [--no-report] [--floors FILE]\n"
    "       dovrane-sim --merge DIR... --out DIR [--quiet] [--no-report] [--floors FILE]\n"
    "  --campaign FILE  the campaign to fly (format in sim/README.md)\n"
    "  --out DIR        where results.csv, timing.csv, summary.txt, report.html and failures/ go\n"
    "  --jobs N         flights at once, each in its own process (default: the cores of the machine)\n"
    "  --shard K/N      fly only the cases of shard K of N (case number modulo N is K-1)\n"
    "  --write-cases    write each case as DIR/cases/FAMILY-INDEX.scn and fly nothing\n"
    "  --merge DIR...   join the results of shards into one results.csv and report in --out\n"
    "  --no-report      no report page (the statistics are still written)\n"
    "  --floors FILE    check the statistics against floors (FAMILY FIGURE >=|<= VALUE lines); exit 1 below them\n"
    "exit status: 0 every flight as its scenario expects, 1 some not, 2 bad input\n";

struct Options {
    std::string campaign;
    std::vector<std::string> merge;
    std::string out;
    std::string floors;
    int jobs = 0;
    int shard = 1, shards = 1;
    bool writeCases = false;
    bool quiet = false;
    bool report = true;
    std::string modulePath = simhost::defaultModulePath();
};

bool wholeNumber(const std::string& t, int& v) {
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    v = std::atoi(t.c_str());
    return true;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    bool merging = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) { return simhost::optionValue(argc, argv, i, out, error); };
        std::string v;
        if (a != "--merge" && a.rfind("--", 0) == 0) {
            merging = false;
        }
        if (a == "--campaign") {
            if (!value(o.campaign)) return false;
        } else if (a == "--out") {
            if (!value(o.out)) return false;
        } else if (a == "--jobs") {
            if (!value(v)) return false;
            if (!wholeNumber(v, o.jobs) || o.jobs < 1 || o.jobs > 1024) {
                error = "--jobs needs a number of processes from 1 to 1024, not '" + v + "'";
                return false;
            }
        } else if (a == "--shard") {
            if (!value(v)) return false;
            const std::size_t slash = v.find('/');
            if (slash == std::string::npos || !wholeNumber(v.substr(0, slash), o.shard) ||
                !wholeNumber(v.substr(slash + 1), o.shards) || o.shards < 1 || o.shard < 1 || o.shard > o.shards) {
                error = "--shard K/N needs whole numbers with 1 <= K <= N, not '" + v + "'";
                return false;
            }
        } else if (a == "--floors") {
            if (!value(o.floors)) return false;
        } else if (a == "--module") {
            if (!value(o.modulePath)) return false;
        } else if (a == "--write-cases") {
            o.writeCases = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--no-report") {
            o.report = false;
        } else if (a == "--merge") {
            merging = true;
        } else if (merging && a.rfind("-", 0) != 0) {
            o.merge.push_back(a);
        } else {
            error = "unknown option or argument '" + a + "'";
            return false;
        }
    }
    if (o.out.empty()) {
        error = "--out DIR is needed";
        return false;
    }
    if (o.campaign.empty() == o.merge.empty()) {
        error = o.campaign.empty() ? "--merge needs at least one folder" : "--campaign and --merge go apart";
        return false;
    }
    if (!o.merge.empty() && (o.writeCases || o.shards != 1 || o.jobs != 0)) {
        error = "--merge takes no --jobs, --shard or --write-cases";
        return false;
    }
    return true;
}

bool writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines that tell shards of one campaign from those of another.
std::string campaignIdentity(const Campaign& c) {
    return "seed=" + std::to_string(c.seed) + "\ncases=" + std::to_string(caseCount(c)) + "\ncolumns=" +
           csvLine(resultsHeader(c)) + "\n";
}

// Statistics on the terminal and in summary.txt; the report page from results.csv.
void finishFolder(const fs::path& dir, const Options& o) {
    Table results, timing;
    readTable((dir / "results.csv").string(), results);
    readTable((dir / "timing.csv").string(), timing);
    const std::string text = campaignStatistics(results, timing);
    writeFile(dir / "summary.txt", text);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (!o.report) {
        return;
    }
    if (access(kPlotPython, X_OK) != 0) {
        std::fprintf(stderr, "dovrane-sim: no %s: the report page is left out\n", kPlotPython);
        return;
    }
    const std::string command = std::string(kPlotPython) + " '" + DOVRANE_CAMPAIGN_REPORT_SCRIPT + "' '" +
                                dir.string() + "'" + (o.quiet ? " >/dev/null" : "");
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "dovrane-sim: the report page could not be drawn (%s)\n", command.c_str());
    } else if (!o.quiet) {
        std::printf("report: %s\n", (dir / "report.html").string().c_str());
    }
}

int exitFor(const Table& results, const Options& o) {
    if (!o.floors.empty()) {
        std::string report;
        bool bad = false;
        const bool held = checkFloors(results, o.floors, report, bad);
        if (bad) {
            std::fprintf(stderr, "%s\n", report.c_str());
            return kExitBadInput;
        }
        std::printf("\nFloors (%s)\n%s", o.floors.c_str(), report.c_str());
        std::fflush(stdout);
        return held ? kExitAllExpected : kExitSomeUnexpected;
    }
    const int c = results.column("expectation_met");
    for (const auto& r : results.rows) {
        if (c < 0 || r[static_cast<std::size_t>(c)] != "1") {
            return kExitSomeUnexpected;
        }
    }
    return kExitAllExpected;
}

int runCampaign(const Options& o) {
    HeadlessWindows windows;
    if (!windows.loaded()) {
        std::fprintf(stderr, "dovrane-sim: cannot read the dialog templates: %s\n", windows.loadError().c_str());
        return kExitBadInput;
    }
    const simhost::ControlExists exists = simhost::templateControls(windows);
    const CampaignParse parsed = parseCampaignFile(o.campaign, exists);
    if (!parsed.campaign) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return kExitBadInput;
    }
    const Campaign& c = *parsed.campaign;
    const int total = caseCount(c);

    // The vessel of every case, its propellant within the tank.
    std::map<std::string, simworld::VesselData> vessels;
    for (int i = 0; i < total; ++i) {
        const Case k = generateCase(c, i);
        const Family& f = c.families[static_cast<std::size_t>(k.family)];
        const simhost::ParseResult r = simhost::parseScenarioText(k.scenarioText, "case", exists);
        std::string error;
        auto it = vessels.find(r.scenario->vesselFile);
        if (it == vessels.end()) {
            simworld::VesselData v;
            if (!simworld::loadVesselData(r.scenario->vesselFile, v, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return kExitBadInput;
            }
            it = vessels.emplace(r.scenario->vesselFile, v).first;
        }
        simworld::VesselData flown;
        if (!simhost::vesselForScenario(*r.scenario, it->second, flown, error)) {
            const std::size_t colon = error.find(": ");
            std::fprintf(stderr, "%s:%d: case %s#%d: %s\n", c.path.c_str(), f.line, f.name.c_str(), k.index,
                         colon == std::string::npos ? error.c_str() : error.c_str() + colon + 2);
            return kExitBadInput;
        }
    }
    {
        simhost::LoadedModule probe;
        if (!o.writeCases && !probe.open(o.modulePath)) {
            std::fprintf(stderr, "dovrane-sim: %s\n", probe.error().c_str());
            return kExitBadInput;
        }
    }

    std::vector<int> cases;
    for (int i = 0; i < total; ++i) {
        if (i % o.shards == o.shard - 1) {
            cases.push_back(i);
        }
    }
    const fs::path dir(o.out);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "dovrane-sim: cannot make the folder '%s'\n", o.out.c_str());
        return kExitBadInput;
    }
    auto caseFile = [&](const Case& k) {
        return c.families[static_cast<std::size_t>(k.family)].name + "-" + std::to_string(k.index) + ".scn";
    };
    if (o.writeCases) {
        fs::create_directories(dir / "cases", ec);
        for (int i : cases) {
            const Case k = generateCase(c, i);
            writeFile(dir / "cases" / caseFile(k), k.scenarioText);
        }
        std::printf("%zu cases written to %s\n", cases.size(), (dir / "cases").string().c_str());
        return kExitAllExpected;
    }

    RunOptions run;
    run.jobs = o.jobs > 0 ? o.jobs : std::max(1, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    run.modulePath = o.modulePath;
    run.progress = !o.quiet;
    const std::vector<CaseResult> results = flyCases(c, cases, windows, run);

    std::string csv = csvLine(resultsHeader(c)) + "\n";
    std::string timing = "case,family,index,wall_s,cpu_s\n";
    fs::remove_all(dir / "failures", ec);
    fs::create_directories(dir / "failures", ec);
    std::map<int, int> failuresWritten;
    const int metColumn = 3 + static_cast<int>(c.columns.size()) + 2; // result, expected, expectation_met
    for (const CaseResult& r : results) {
        csv += csvLine(r.fields) + "\n";
        char times[64];
        std::snprintf(times, sizeof times, ",%.3f,%.3f\n", r.wallSeconds, r.cpuSeconds);
        timing += r.fields[0] + "," + r.fields[1] + "," + r.fields[2] + times;
        const Case k = generateCase(c, r.ordinal);
        if (r.fields[static_cast<std::size_t>(metColumn)] != "1" && failuresWritten[k.family]++ < kFailureFilesPerFamily) {
            writeFile(dir / "failures" / caseFile(k), k.scenarioText);
        }
    }
    writeFile(dir / "results.csv", csv);
    writeFile(dir / "timing.csv", timing);
    writeFile(dir / "campaign.txt", campaignIdentity(c) + "campaign=" + c.path + "\nshard=" + std::to_string(o.shard) +
                                        "/" + std::to_string(o.shards) + "\n");
    finishFolder(dir, o);
    Table written;
    readTable((dir / "results.csv").string(), written);
    return exitFor(written, o);
}

// The identity lines of a campaign.txt (seed, cases, columns).
std::string identityOf(const std::string& meta) {
    std::istringstream in(meta);
    std::string line, id;
    while (std::getline(in, line)) {
        if (line.rfind("seed=", 0) == 0 || line.rfind("cases=", 0) == 0 || line.rfind("columns=", 0) == 0) {
            id += line + "\n";
        }
    }
    return id;
}

int mergeFolders(const Options& o) {
    std::string identity, header;
    std::map<int, std::string> rows, timings;
    std::map<std::string, std::map<int, fs::path>> failures; // family -> index -> file
    int total = 0;
    for (const std::string& d : o.merge) {
        const fs::path dir(d);
        const std::string meta = readFile(dir / "campaign.txt");
        std::ifstream results(dir / "results.csv", std::ios::binary);
        if (meta.empty() || !results) {
            std::fprintf(stderr, "dovrane-sim: '%s' holds no campaign results (campaign.txt, results.csv)\n", d.c_str());
            return kExitBadInput;
        }
        const std::string id = identityOf(meta);
        if (identity.empty()) {
            identity = id;
            total = std::atoi(id.c_str() + id.find("cases=") + 6);
        } else if (id != identity) {
            std::fprintf(stderr, "dovrane-sim: '%s' holds the results of another campaign\n", d.c_str());
            return kExitBadInput;
        }
        std::string line;
        std::getline(results, header);
        while (std::getline(results, line)) {
            if (line.empty()) {
                continue;
            }
            const int k = std::atoi(line.c_str());
            if (!rows.emplace(k, line).second) {
                std::fprintf(stderr, "dovrane-sim: case %d is in more than one folder\n", k);
                return kExitBadInput;
            }
        }
        std::ifstream timing(dir / "timing.csv", std::ios::binary);
        std::getline(timing, line);
        while (std::getline(timing, line)) {
            if (!line.empty()) {
                timings[std::atoi(line.c_str())] = line;
            }
        }
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir / "failures", ec)) {
            const std::string name = e.path().stem().string();
            const std::size_t dash = name.rfind('-');
            if (dash != std::string::npos) {
                failures[name.substr(0, dash)][std::atoi(name.c_str() + dash + 1)] = e.path();
            }
        }
    }
    if (static_cast<int>(rows.size()) != total) {
        std::fprintf(stderr, "dovrane-sim: warning: %zu of the campaign's %d cases are in the folders\n", rows.size(),
                     total);
    }
    const fs::path out(o.out);
    std::error_code ec;
    fs::create_directories(out, ec);
    std::string csv = header + "\n", timing = "case,family,index,wall_s,cpu_s\n";
    for (const auto& [k, line] : rows) {
        csv += line + "\n";
    }
    for (const auto& [k, line] : timings) {
        timing += line + "\n";
    }
    writeFile(out / "results.csv", csv);
    writeFile(out / "timing.csv", timing);
    writeFile(out / "campaign.txt", identity + "shard=merged\n");
    fs::remove_all(out / "failures", ec);
    fs::create_directories(out / "failures", ec);
    for (const auto& [family, files] : failures) {
        int n = 0;
        for (const auto& [index, path] : files) {
            if (n++ < kFailureFilesPerFamily) {
                fs::copy_file(path, out / "failures" / path.filename(), fs::copy_options::overwrite_existing, ec);
            }
        }
    }
    finishFolder(out, o);
    Table written;
    readTable((out / "results.csv").string(), written);
    return exitFor(written, o);
}

} // namespace

const char* campaignUsage() { return kUsage; }

bool isCampaignCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--campaign") == 0 || std::strcmp(argv[i], "--merge") == 0) {
            return true;
        }
    }
    return false;
}

int campaignMain(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "dovrane-sim: %s\n%s", error.c_str(), kUsage);
        return kExitBadInput;
    }
    return o.campaign.empty() ? mergeFolders(o) : runCampaign(o);
}

} // namespace simcampaign
