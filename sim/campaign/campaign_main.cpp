// The campaign commands: read and check the campaign (nothing flies when any
// case is refused), fly this shard's cases in worker processes, write
// results.csv, timing.csv, the failing cases as scenario files, the
// statistics and the report page; or join the results of shards.
#include "sim/campaign/campaign_main.h"

#include "sim/campaign/campaign.h"
#include "sim/campaign/results_files.h"
#include "sim/campaign/runner.h"
#include "sim/campaign/statistics.h"
#include "sim/headless_windows/headless_windows.h"
#include "sim/host/command_line.h"
#include "sim/host/flight.h"
#include "sim/host/flight_report.h"
#include "sim/host/host_folder.h"
#include "sim/host/module_loader.h"
#include "sim/host/output_file.h"
#include "sim/host/scenario.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace simcampaign {
namespace {

namespace fs = std::filesystem;

constexpr int kExitAllExpected = 0;
constexpr int kExitSomeUnexpected = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitInterrupted = 3;        // a signal stopped the campaign; its rows are kept for a resume
constexpr int kFailureFilesPerFamily = 20; // failing cases written as scenario files, per family
// Of those, the first few of each family are flown again alone for their
// flight report (some seconds of plotting each).
constexpr int kFailureReportsPerFamily = 3;
// A family name longer than this is shortened in its failure files' names
// (a file name has at most 255 bytes on the common file systems).
constexpr std::size_t kFamilyFileNameMax = 200;
constexpr std::size_t kFamilyFileNameKept = 64; // characters of a shortened name before its digest
// Bytes of a results.csv, timing.csv or journal read back (100 000 rows of some 1 KiB).
constexpr std::size_t kResultsFileMax = 256u << 20;
constexpr std::size_t kMetaFileMax = 64u << 10; // bytes of a campaign.txt
constexpr const char* kJournal = "journal.csv";
// Times a flight killed from outside (OOM killer, operator) is flown again
// on resume; killed once more after those, its row stands.
constexpr int kOutsideKillRetries = 2;
// Bytes of a file digested as an input of the flights: the module, the
// simulator, a host file (a module build with its symbols is some 10 MiB).
constexpr std::size_t kInputFileMax = 1u << 30;
// Files of a host folder digested (a host's configuration: some hundreds).
constexpr std::size_t kHostFilesMax = 100000;
// The system's Python, which has Debian's matplotlib (the build's choice, as for the flight report).
#ifdef DOVRANE_REPORT_PYTHON
constexpr const char* kPlotPython = DOVRANE_REPORT_PYTHON;
#else
constexpr const char* kPlotPython = "/usr/bin/python3";
#endif

const char* const kUsage =
    "usage: dovrane-sim --campaign FILE --out DIR [--jobs N] [--shard K/N] [--write-cases] [--resume]\n"
    "                   [--module PATH] [--quiet] [--no-report] [--floors FILE]\n"
    "       dovrane-sim --merge DIR... --out DIR [--partial] [--quiet] [--no-report] [--floors FILE]\n"
    "  --campaign FILE  the campaign to fly (format in sim/README.md)\n"
    "  --out DIR        where results.csv, timing.csv, summary.txt, report.html and failures/ go\n"
    "  --jobs N         flights at once, each in its own process (default: the cores of the machine)\n"
    "  --shard K/N      fly only the cases of shard K of N (case number modulo N is K-1)\n"
    "  --write-cases    write each case as DIR/cases/FAMILY-INDEX.scn and fly nothing\n"
    "  --resume         fly only the cases DIR/journal.csv has no row of (the same command again does too)\n"
    "  --merge DIR...   join the results of shards into one results.csv and report in --out\n"
    "  --partial        merge even when cases are missing from every folder\n"
    "  --no-report      no report page, nor flight reports of failing cases (the statistics are still written)\n"
    "  --floors FILE    check the statistics against floors (FAMILY FIGURE >=|<= VALUE lines); exit 1 below them\n"
    "exit status: 0 every flight as its scenario expects, 1 some not, 2 bad input or a failed write,\n"
    "             3 interrupted (the flights flown are kept: the same command again goes on)\n";

// Once parseOptions has succeeded, exactly one of `campaign` and `merge` is filled and `out` is
// not empty. `jobs` at 0 means that none was given, and the run then takes the number of online
// processors. `shard` counts from 1.
struct Options {
    std::string campaign;
    std::vector<std::string> merge;
    std::string out;
    std::string floors;
    int jobs = 0;
    int shard = 1, shards = 1;
    bool writeCases = false;
    bool resume = false;
    bool partial = false;
    bool quiet = false;
    bool report = true;
    std::string modulePath = simhost::defaultModulePath();
};

// Digits only, so a sign, a space or an empty text is refused. The limit of nine digits keeps the
// largest value, 999999999, within an int, so atoi cannot overflow. Zero passes here, and callers
// check their own range. `v` is left alone on failure.
bool wholeNumber(const std::string& t, int& v) {
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    v = std::atoi(t.c_str());
    return true;
}

// Reads the arguments from left to right, then checks the combinations once all are known, so the
// order of the options does not matter. On false, `error` holds the text campaignMain prints above
// the usage.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    bool merging = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) { return simhost::optionValue(argc, argv, i, out, error); };
        std::string v;
        // Bare arguments count as folders only straight after --merge, and any other option ends
        // the list. In "--merge a b --out c d" the folders are a and b, c goes to --out, and d is
        // refused as unknown. A second --merge opens the list again.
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
                error = "--jobs needs a number of processes from 1 to 1024, not " + simhost::quoteText(v);
                return false;
            }
        } else if (a == "--shard") {
            if (!value(v)) return false;
            // "2/4" splits into K = 2 and N = 4. Without a slash, or with "0/4" or "5/4", the
            // option is refused, so runCampaign can take i % shards without a zero divisor.
            const std::size_t slash = v.find('/');
            if (slash == std::string::npos || !wholeNumber(v.substr(0, slash), o.shard) ||
                !wholeNumber(v.substr(slash + 1), o.shards) || o.shards < 1 || o.shard < 1 || o.shard > o.shards) {
                error = "--shard K/N needs whole numbers with 1 <= K <= N, not " + simhost::quoteText(v);
                return false;
            }
        } else if (a == "--floors") {
            if (!value(o.floors)) return false;
        } else if (a == "--module") {
            if (!value(o.modulePath)) return false;
        } else if (a == "--write-cases") {
            o.writeCases = true;
        } else if (a == "--resume") {
            o.resume = true;
        } else if (a == "--partial") {
            o.partial = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--no-report") {
            o.report = false;
        } else if (a == "--merge") {
            merging = true;
        } else if (merging && a.rfind("-", 0) != 0) {
            o.merge.push_back(a);
        } else {
            error = "unknown option or argument " + simhost::quoteText(a);
            return false;
        }
    }
    if (o.out.empty()) {
        error = "--out DIR is needed";
        return false;
    }
    // Equal emptiness means that neither or both were given, and both cases are refused. The
    // message then depends on which of the two it was.
    if (o.campaign.empty() == o.merge.empty()) {
        error = o.campaign.empty() ? "--merge needs at least one folder" : "--campaign and --merge go apart";
        return false;
    }
    // These are recognised by their values differing from the defaults, so an explicit "--shard
    // 1/1" passes as if it had not been given.
    if (!o.merge.empty() && (o.writeCases || o.shards != 1 || o.jobs != 0 || o.resume)) {
        error = "--merge takes no --jobs, --shard, --write-cases or --resume";
        return false;
    }
    if (o.merge.empty() && o.partial) {
        error = "--partial belongs to --merge";
        return false;
    }
    return true;
}

// A failed write: the path and the reason on stderr, exit status 2.
int writeFailed(const std::string& error) {
    std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
    return kExitBadInput;
}

// A folder's new content made beside it and swapped in whole: `fill`
// writes into the new folder; the old one is removed only once it has.
bool replaceFolder(const fs::path& dir, const std::function<bool(const fs::path&, std::string&)>& fill,
                   std::string& error) {
    // The new folder is made in the parent of `dir`, so that the renames below stay within one
    // file system. For "failures" the name is like ".failures.tmp-Ab12Cd", the form
    // removeLeftTemporaries looks for. mkdtemp writes the final letters into this string, which is
    // why it is not const.
    std::string pattern = (dir.parent_path() / ("." + dir.filename().string() + ".tmp-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot write '" + dir.string() + "': " + std::strerror(errno);
        return false;
    }
    const fs::path fresh(pattern);
    std::error_code ec;
    // mkdtemp's mode is 0700; the folder is an ordinary one of the user's umask.
    const mode_t mask = umask(0);
    // The umask can only be read by setting it, so the value just read is put back at once. With a
    // mask of 022 the folder then gets mode 0755.
    umask(mask);
    chmod(fresh.c_str(), 0777 & ~mask);
    if (!fill(fresh, error)) {
        // Named by the folder it was to become.
        const std::size_t at = error.find(fresh.string());
        // `fill` reports paths inside the temporary folder, which is about to be removed. With the
        // name replaced, the message shows the path the user knows.
        if (at != std::string::npos) {
            error.replace(at, fresh.string().size(), dir.string());
        }
        fs::remove_all(fresh, ec);
        return false;
    }
    // A rename cannot replace a folder that has files in it, so the old one has to step aside
    // first. Its name still contains ".tmp-", so a copy left by a killed run is cleared by
    // removeLeftTemporaries.
    const fs::path old = fresh.string() + ".old";
    fs::rename(dir, old, ec); // none yet is no fault
    if (std::rename(fresh.c_str(), dir.c_str()) != 0) {
        error = "cannot write '" + dir.string() + "': " + std::strerror(errno);
        // The old content goes back under its own name. The message above is made first, because
        // this rename and the removal could change errno.
        fs::rename(old, dir, ec);
        fs::remove_all(fresh, ec);
        return false;
    }
    fs::remove_all(old, ec);
    return true;
}

// The temporary files and folders (.NAME.tmp-*) a runner killed outright
// left in its folder: only one runner flies into a folder (the journal's
// lock), so none of them is being written.
void removeLeftTemporaries(const fs::path& dir) {
    std::error_code ec;
    // The names are collected first and removed afterwards, so the folder is not changed while it
    // is being iterated. If it cannot be opened, the iterator is at its end at once and nothing is
    // removed.
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // Both tests are needed: the leading dot and ".tmp-" somewhere in the name. This takes in
        // ".failures.tmp-Ab12Cd" as well as ".failures.tmp-Ab12Cd.old", and leaves the journal and
        // the outputs alone.
        if (name.size() > 1 && name[0] == '.' && name.find(".tmp-") != std::string::npos) {
            left.push_back(e.path());
        }
    }
    for (const fs::path& p : left) {
        fs::remove_all(p, ec);
    }
}

// A file of the campaign's folder read back whole (at most `limit` bytes);
// false with `error` "PATH: reason".
bool readBack(const fs::path& path, std::size_t limit, std::string& text, std::string& error) {
    std::string problem;
    if (!simhost::readBoundedFile(path.string(), limit, "file of a campaign", text, problem)) {
        error = path.string() + ": " + problem;
        return false;
    }
    return true;
}

// The digests of what, beside the campaign's own texts, decides a flight's
// row: the vessel files its cases fly (with what they include), the
// configuration files of their host folders, the module and this program.
struct Inputs {
    std::uint64_t vessels = 0, host = 0, module = 0, simulator = 0;
    std::string line() const {
        return "vessels " + hexDigest(vessels) + " host " + hexDigest(host) + " module " + hexDigest(module) +
               " simulator " + hexDigest(simulator);
    }
};

// `path`'s bytes into the digest; false with `error` "PATH: reason".
bool digestFile(const std::string& path, std::uint64_t& digest, std::string& error) {
    std::string text, problem;
    if (!simhost::readBoundedFile(path, kInputFileMax, "file the flights read", text, problem)) {
        error = simhost::quotePath(path) + ": " + problem;
        return false;
    }
    digest = textDigest(text, digest);
    return true;
}

// A vessel file and the files it includes (as the vessel reader takes them:
// `include NAME` beside the including file, four deep at most).
bool digestVesselFile(const std::string& path, int depth, std::uint64_t& digest, std::string& error) {
    std::string text, problem;
    if (!simhost::readBoundedFile(path, simhost::limits::kFileSizeMax, "vessel file", text, problem)) {
        error = simhost::quotePath(path) + ": " + problem;
        return false;
    }
    digest = textDigest(text, digest);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && depth < 4) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key, name;
        if (words >> key >> name && key == "include" &&
            !digestVesselFile((fs::path(path).parent_path() / name).string(), depth + 1, digest, error)) {
            return false;
        }
    }
    return true;
}

// The host's configuration texts under a host folder (every .cfg and .ini,
// by their paths within it, in order): the host and the module read their
// sites, runways and settings from these. A FIFO or device among them is refused.
bool digestHostFolder(const std::string& folder, std::uint64_t& digest, std::string& error) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        for (char& ch : ext) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        if ((ext == ".cfg" || ext == ".ini") && !it->is_directory(ec)) {
            files.push_back(fs::relative(it->path(), folder, ec).generic_string());
        }
        if (files.size() > kHostFilesMax) {
            error = simhost::quotePath(folder) + ": more than " + std::to_string(kHostFilesMax) +
                    " configuration files, not a host folder";
            return false;
        }
    }
    if (ec) {
        error = simhost::quotePath(folder) + ": cannot read the host folder: " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        digest = textDigest(f, digest);
        if (!digestFile((fs::path(folder) / f).string(), digest, error)) {
            return false;
        }
    }
    return true;
}

// The inputs of every case of the campaign, each file once.
bool digestInputs(const Campaign& c, const simhost::ControlExists& exists, const std::string& modulePath, Inputs& in,
                  std::string& error) {
    std::set<std::string> vessels, hosts;
    for (int i = 0, n = caseCount(c); i < n; ++i) {
        const simhost::ParseResult r = simhost::parseScenarioText(generateCase(c, i).scenarioText, "case", exists);
        if (r.scenario && vessels.insert(r.scenario->vesselFile).second &&
            !digestVesselFile(r.scenario->vesselFile, 0, in.vessels, error)) {
            return false;
        }
        // A damaged host file is refused before the first flight, as a single flight refuses it.
        std::vector<simhost::HostBase> bases;
        if (r.scenario && hosts.insert(r.scenario->hostFolder).second &&
            (!simhost::readHostFolder(r.scenario->hostFolder, bases, error) ||
             !digestHostFolder(r.scenario->hostFolder, in.host, error))) {
            return false;
        }
    }
    return digestFile(modulePath, in.module, error) && digestFile("/proc/self/exe", in.simulator, error);
}

// The lines that tell shards of one campaign, flown with one set of inputs, from those of another.
std::string campaignIdentity(const Campaign& c, const Inputs& in) {
    return identityText(hexDigest(c.digest), std::to_string(c.seed), std::to_string(caseCount(c)),
                        csvLine(resultsHeader(c)), in.line());
}

// A failing case's file name: FAMILY-INDEX.scn, a family name too long for
// a file name shortened to its head and a digest of the whole.
std::string failureFileName(const std::string& family, int index) {
    std::string name = family;
    if (name.size() > kFamilyFileNameMax) {
        name = name.substr(0, kFamilyFileNameKept) + "~" + hexDigest(textDigest(family));
    }
    return name + "-" + std::to_string(index) + ".scn";
}

// A type the language lets a signal handler write while the program reads it. flyCases sees it
// through the pointer in RunOptions.
volatile std::sig_atomic_t gStopSignal = 0;

// A failing case's text (read from `path`) as its file in `folder`: the
// drawn values as the case gives them, then its scenario for a person to
// read (readableScenario), which flies the very same case.
std::string failureText(const std::string& text, const std::string& path, const fs::path& folder) {
    const simhost::ParseResult r = simhost::parseScenarioText(text, path);
    const std::size_t body = text.find("# one case of a campaign");
    if (!r.scenario || body == std::string::npos) {
        return text;
    }
    // The campaign the case was drawn from, named from the folder too.
    std::string head = text.substr(0, body);
    const std::string named = "# campaign ";
    const std::size_t end = head.find(", family ");
    if (head.rfind(named, 0) == 0 && end != std::string::npos) {
        const fs::path campaign = head.substr(named.size(), end - named.size());
        std::error_code ec;
        const fs::path relative = fs::relative(campaign, fs::absolute(folder), ec);
        if (!ec && !relative.empty()) {
            head = named + relative.string() + head.substr(end);
        }
    }
    return head + readableScenario(*r.scenario, folder);
}

// A failing case's file flown again alone by this program, its flight
// report into `report`; a case that fails again exits 1, which is its result.
bool flyForReport(const fs::path& scenario, const fs::path& report, const std::string& modulePath,
                  std::string& error) {
    return simhost::runProgram({"/proc/self/exe", scenario.string(), "--quiet", "--module", modulePath, "--report",
                                report.string()},
                               true, error, 1, &gStopSignal);
}

// Stores the number and nothing more, because few functions may be called inside a signal handler.
// Stopping the flights is left to the code that watches the variable. When several signals arrive,
// the last one is kept.
void onStopSignal(int signal) {
    gStopSignal = signal;
}

// While alive, SIGINT, SIGTERM and SIGHUP set gStopSignal (and end a wait
// at once) in place of ending the runner: it stops its children first.
struct StopSignals {
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before[3];
    StopSignals() {
        struct sigaction stop {};
        stop.sa_handler = onStopSignal;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = 0; // no SA_RESTART: the wait for the children returns at once
        gStopSignal = 0;
        for (int i = 0; i < 3; ++i) {
            sigaction(kSignals[i], &stop, &before[i]);
        }
    }
    ~StopSignals() {
        for (int i = 0; i < 3; ++i) {
            sigaction(kSignals[i], &before[i], nullptr);
        }
    }
};

// A report page stopped with the runner: the results are written, the page is not.
constexpr const char* kReportStopped = "the report page was stopped by signal ";

// Statistics on the terminal and in summary.txt (with `note` after them);
// the report page from results.csv.
bool finishFolder(const fs::path& dir, const Options& o, const std::string& note, std::string& error) {
    Table results, timing;
    readTable((dir / "results.csv").string(), results);
    readTable((dir / "timing.csv").string(), timing);
    const std::string text = campaignStatistics(results, timing) + note;
    if (!simhost::writeOutputFile((dir / "summary.txt").string(), text, error)) {
        return false;
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (!o.report) {
        return true;
    }
    if (access(kPlotPython, X_OK) != 0) {
        std::fprintf(stderr, "dovrane-sim: no %s: the report page is left out\n", kPlotPython);
        return true;
    }
    // An argument vector, not a shell line: a folder's name is never a command.
    // A stop request reaches the report tool too, which removes its half page.
    const StopSignals stop;
    if (!simhost::runProgram({kPlotPython, DOVRANE_CAMPAIGN_REPORT_SCRIPT, dir.string()}, o.quiet, error, 0,
                             &gStopSignal)) {
        error = gStopSignal != 0 ? kReportStopped + std::to_string(gStopSignal) +
                                       ": the results are written; the same command again draws it"
                                 : "the report page could not be drawn: " + error;
        return false;
    }
    if (!o.quiet) {
        std::printf("report: %s\n", (dir / "report.html").string().c_str());
    }
    return true;
}

// A failed finish: a stopped report page is an interruption (exit 3), the rest a failed write.
int finishFailed(const std::string& error) {
    std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
    return error.rfind(kReportStopped, 0) == 0 ? kExitInterrupted : kExitBadInput;
}

// A floors file read whole and checked against `flown` (a row of each
// family that flies, or the rows merged) before anything flies or is
// written; false (its fault on stderr) when it is bad.
bool readFloors(const std::string& path, const Table& flown, std::string& text) {
    std::string problem, report;
    if (!simhost::readBoundedFile(path, kFloorsFileSizeMax, "floors file", text, problem)) {
        std::fprintf(stderr, "%s:0: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    bool bad = false;
    checkFloorsText(flown, text, path, report, bad);
    if (bad) {
        std::fprintf(stderr, "%s\n", report.c_str());
    }
    return !bad;
}

// A row of each family of `cases`, of no figures: what the floors' words and families are checked on.
Table familiesFlown(const Campaign& c, const std::vector<int>& cases) {
    Table flown;
    flown.header = resultsHeader(c);
    std::set<int> families;
    for (int k : cases) {
        const int family = generateCase(c, k).family;
        if (families.insert(family).second) {
            flown.rows.emplace_back(flown.header.size());
            flown.rows.back()[1] = c.families[static_cast<std::size_t>(family)].name;
        }
    }
    return flown;
}

int exitFor(const Table& results, const std::string& floorsText, const Options& o) {
    if (!o.floors.empty()) {
        std::string report;
        bool bad = false;
        const bool held = checkFloorsText(results, floorsText, o.floors, report, bad);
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

// The folder's own lock, held while alive: one runner or merge writes into a folder.
class FolderLock {
public:
    explicit FolderLock(const fs::path& dir) : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            std::fprintf(stderr, "dovrane-sim: another run or merge is writing into '%s'%s\n", dir.c_str(),
                         fd_ < 0 ? (std::string(": ") + std::strerror(errno)).c_str() : "");
            if (fd_ >= 0) {
                close(fd_);
            }
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// What differs between a journal's inputs line and this run's inputs.
std::string inputsChanged(const std::string& journalLine, const Inputs& now) {
    std::istringstream in(journalLine);
    std::string hash, word, name, value;
    std::map<std::string, std::string> was;
    in >> hash >> word;
    while (in >> name >> value) {
        was[name] = value;
    }
    if (hash != "#" || word != "inputs") {
        return "a journal of a runner before the inputs were named; its flights may be of other inputs";
    }
    const struct {
        const char* name;
        std::uint64_t digest;
        const char* what;
    } parts[] = {
        {"vessels", now.vessels, "another vessel file (or a file it includes)"},
        {"host", now.host, "other host files (a .cfg or .ini of the host folder)"},
        {"module", now.module, "another module build (--module)"},
        {"simulator", now.simulator, "another simulator build (this dovrane-sim)"},
    };
    std::string changed;
    for (const auto& p : parts) {
        if (was[p.name] != hexDigest(p.digest)) {
            changed += (changed.empty() ? "" : ", ") + std::string(p.what);
        }
    }
    return "its flights were flown with " + (changed.empty() ? std::string("other inputs") : changed) +
           " than this run's";
}

// A journal row against the case it names: family, index, drawn values and case digest.
bool rowIsItsCase(const Campaign& c, const Case& k, const std::vector<std::string>& f, std::string& reason) {
    const std::string& family = c.families[static_cast<std::size_t>(k.family)].name;
    if (f[1] != family || f[2] != std::to_string(k.index)) {
        reason = "names " + simhost::quoteText(f[1]) + "#" + f[2] + ", the case is " + simhost::quoteText(family) +
                 "#" + std::to_string(k.index);
        return false;
    }
    for (std::size_t i = 0; i < k.values.size(); ++i) {
        if (f[3 + i] != k.values[i]) {
            reason = "its " + c.columns[i] + " " + simhost::quoteText(f[3 + i]) + " is not the case's " +
                     simhost::quoteText(k.values[i]);
            return false;
        }
    }
    const std::size_t caseDigestColumn = resultsHeader(c).size() - 2;
    if (f[caseDigestColumn] != caseDigest(c, k)) {
        reason = "its case_digest is not the case's: a flight of another campaign or seed";
        return false;
    }
    return true;
}

// `text` appended to the file in writes of the whole rest, so that a row
// is on disk as soon as its flight ends; a write cut short (a full disk)
// is taken back, so the file holds whole lines only. False with the reason.
bool appendWhole(int fd, const std::string& text, std::string& why) {
    // The length before the write is where a failed one is cut back to. The journal is opened with
    // O_APPEND, so this seek does not decide where the bytes go.
    const off_t before = lseek(fd, 0, SEEK_END);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        // The stop signals are handled without SA_RESTART, so a signal may interrupt a write
        // before any byte went out. The row is then written again rather than lost.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it. The reason is taken
            // before ftruncate, which may set errno itself.
            why = std::strerror(n < 0 ? errno : EIO);
            if (before >= 0) {
                (void)ftruncate(fd, before);
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Flies the cases with SIGINT, SIGTERM and SIGHUP stopping the campaign in
// good order (every child killed, the rows kept); the signal that stopped
// it, or 0.
int flyInterruptibly(const Campaign& c, const std::vector<int>& cases, HeadlessWindows& windows, RunOptions& run) {
    const StopSignals stop;
    run.stop = &gStopSignal;
    flyCases(c, cases, windows, run);
    return gStopSignal;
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
            std::fprintf(stderr, "%s:%d: case %s#%d: %s\n", c.path.c_str(), f.line, simhost::quoteText(f.name).c_str(), k.index,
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
    // The floors read and checked now: a fault in them costs no campaign's time.
    std::string floorsText;
    if (!o.floors.empty() && !readFloors(o.floors, familiesFlown(c, cases), floorsText)) {
        return kExitBadInput;
    }
    const fs::path dir(o.out);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "dovrane-sim: cannot make the folder '%s'\n", o.out.c_str());
        return kExitBadInput;
    }
    auto caseFile = [&](const Case& k) {
        return failureFileName(c.families[static_cast<std::size_t>(k.family)].name, k.index);
    };
    std::string error;
    if (o.writeCases) {
        const bool written = replaceFolder(dir / "cases", [&](const fs::path& into, std::string& e) {
            for (int i : cases) {
                const Case k = generateCase(c, i);
                if (!simhost::writeOutputFile((into / caseFile(k)).string(), k.scenarioText, e)) {
                    return false;
                }
            }
            return true;
        }, error);
        if (!written) {
            return writeFailed(error);
        }
        std::printf("%zu cases written to %s\n", cases.size(), (dir / "cases").string().c_str());
        return kExitAllExpected;
    }
    Inputs inputs;
    if (!digestInputs(c, exists, o.modulePath, inputs, error)) {
        std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
        return kExitBadInput;
    }
    const std::string identity = campaignIdentity(c, inputs);
    const std::uint64_t identityKey = textDigest(identity);

    // The journal: a row per flight as it ends, what a resumed run starts
    // from. Its head names the campaign and shard, then the inputs flown with.
    const CaseRange range{total, o.shard, o.shards};
    std::vector<std::string> journalColumns = resultsHeader(c);
    journalColumns.push_back("wall_s");
    journalColumns.push_back("cpu_s");
    const std::string campaignLine = "# dovrane-sim campaign " + hexDigest(c.digest) + " seed " +
                                     std::to_string(c.seed) + " cases " + std::to_string(total) + " shard " +
                                     std::to_string(o.shard) + "/" + std::to_string(o.shards) + "\n";
    const std::string inputsLine = "# inputs " + inputs.line() + "\n";
    const std::string journalHead = campaignLine + inputsLine + csvLine(journalColumns) + "\n";
    const fs::path journalPath = dir / kJournal;
    const FolderLock folderLock(dir);
    if (!folderLock.held()) {
        return kExitBadInput;
    }
    const int journalFd = open(journalPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (journalFd < 0) {
        return writeFailed("cannot write '" + journalPath.string() + "': " + std::strerror(errno));
    }
    // One runner a folder: two would write each other's rows and outputs.
    // The lock is held until the outputs are written (the descriptor's close).
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{journalFd};
    struct stat journalStat {};
    if (fstat(journalFd, &journalStat) != 0 || !S_ISREG(journalStat.st_mode)) {
        std::fprintf(stderr, "dovrane-sim: %s: not a regular file, not a journal of flights\n", journalPath.c_str());
        return kExitBadInput;
    }
    if (flock(journalFd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "dovrane-sim: another run is flying into '%s'\n", o.out.c_str());
        return kExitBadInput;
    }
    removeLeftTemporaries(dir);
    std::map<int, std::string> journal;
    std::map<int, int> killedBefore; // case -> its rows of a flight killed from outside, before its last
    if (journalStat.st_size > 0) {
        std::string text;
        std::size_t complete = 0;
        if (!readBack(journalPath, kResultsFileMax, text, error)) {
            std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
            return kExitBadInput;
        }
        const std::size_t firstEnd = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;
        const std::size_t secondEnd = text.find('\n', firstEnd) == std::string::npos ? text.size()
                                                                                     : text.find('\n', firstEnd) + 1;
        if (text.compare(0, firstEnd, campaignLine) != 0) {
            std::fprintf(stderr,
                         "dovrane-sim: %s:1: the flights of another campaign or shard: choose another --out, or "
                         "remove the folder to start again\n",
                         journalPath.c_str());
            return kExitBadInput;
        }
        if (text.compare(firstEnd, secondEnd - firstEnd, inputsLine) != 0) {
            const std::string changed = inputsChanged(text.substr(firstEnd, secondEnd - firstEnd), inputs);
            std::fprintf(stderr, "dovrane-sim: %s:2: %s: choose another --out, or remove the folder to start again\n",
                         journalPath.c_str(), changed.c_str());
            return kExitBadInput;
        }
        RowRules rules;
        rules.identityKey = identityKey;
        rules.repeatAfterOutsideKill = true;
        rules.killedBefore = &killedBefore;
        rules.check = [&](int k, const std::vector<std::string>& fields, std::string& reason) {
            return rowIsItsCase(c, generateCase(c, k), fields, reason);
        };
        if (!readCaseRows(text.substr(secondEnd), journalPath.string(), 3, csvLine(journalColumns), range, true, rules,
                          journal, complete, error)) {
            std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
            return kExitBadInput;
        }
        // A row cut short when the run was killed while writing it is flown again.
        if (secondEnd + complete < text.size() &&
            ftruncate(journalFd, static_cast<off_t>(secondEnd + complete)) != 0) {
            return writeFailed("cannot write '" + journalPath.string() + "': " + std::strerror(errno));
        }
    } else if (o.resume) {
        unlink(journalPath.c_str()); // made just now, empty
        std::fprintf(stderr, "dovrane-sim: --resume: no %s to resume from\n", journalPath.c_str());
        return kExitBadInput;
    } else if (!appendWhole(journalFd, journalHead, error)) {
        return writeFailed("cannot write '" + journalPath.string() + "': " + error);
    }
    const std::vector<std::string> header = resultsHeader(c);
    const std::size_t resultColumn = 3 + c.columns.size(),
                      statusColumn = static_cast<std::size_t>(std::find(header.begin(), header.end(), "status") -
                                                              header.begin());
    auto killedRow = [&](const std::string& line) {
        const std::vector<std::string> f = csvFields(line);
        return killedFromOutside(f[resultColumn], f[statusColumn]);
    };
    std::vector<int> toFly;
    std::size_t flownAgain = 0;
    for (int i : cases) {
        const auto row = journal.find(i);
        if (row == journal.end()) {
            toFly.push_back(i);
        } else if (killedRow(row->second) && killedBefore[i] < kOutsideKillRetries) {
            toFly.push_back(i);
            ++flownAgain;
        }
    }
    if (!journal.empty()) {
        // Said even with --quiet: results that were not flown by this run are no surprise.
        std::fprintf(stderr,
                     "dovrane-sim: resuming from %s: %zu of the %zu flights reused (same campaign, vessel, host files, "
                     "module and simulator), %zu to fly%s\n",
                     journalPath.c_str(), journal.size() - flownAgain, cases.size(), toFly.size(),
                     flownAgain == 0 ? ""
                                     : (", " + std::to_string(flownAgain) + " of them again after a kill from outside")
                                           .c_str());
    }

    RunOptions run;
    run.jobs = o.jobs > 0 ? o.jobs : std::max(1, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    run.modulePath = o.modulePath;
    run.identityKey = identityKey;
    run.progress = !o.quiet;
    std::string journalError;
    // One write per row, of the whole line: a row is on disk as soon as its
    // flight ends, and a write cut short is taken back, so the journal holds
    // whole rows only.
    run.onResult = [&](const CaseResult& r) {
        char times[64];
        std::snprintf(times, sizeof times, ",%.3f,%.3f", r.wallSeconds, r.cpuSeconds);
        const std::string line = csvLine(r.fields) + times + "\n";
        std::string why;
        if (!appendWhole(journalFd, line, why)) {
            journalError = "cannot write '" + journalPath.string() + "': " + why;
            return false;
        }
        const auto [at, fresh] = journal.emplace(r.ordinal, line.substr(0, line.size() - 1));
        if (!fresh) {
            ++killedBefore[r.ordinal]; // the row it replaces was of a flight killed from outside
            at->second = line.substr(0, line.size() - 1);
        }
        return true;
    };
    const int stopSignal = flyInterruptibly(c, toFly, windows, run);
    if (!journalError.empty()) {
        return writeFailed(journalError);
    }
    if (stopSignal != 0) {
        std::fprintf(stderr,
                     "dovrane-sim: interrupted (signal %d): %zu of the %zu flights are kept in %s; the same command "
                     "again (or with --resume) flies the other %zu\n",
                     stopSignal, journal.size(), cases.size(), journalPath.c_str(), cases.size() - journal.size());
        return kExitInterrupted;
    }
    // Flights killed from outside: flown again by the same command, up to the
    // limit; past it their rows stand, and the summary says so.
    std::string killedNote;
    std::size_t killedAgain = 0;
    for (const auto& [k, line] : journal) {
        if (!killedRow(line)) {
            continue;
        }
        if (killedBefore[k] < kOutsideKillRetries) {
            ++killedAgain;
        } else {
            killedNote += "  case " + std::to_string(k) + " killed from outside " +
                          std::to_string(killedBefore[k] + 1) + " times: its row stands as died\n";
        }
    }
    if (killedAgain > 0) {
        std::fprintf(stderr,
                     "dovrane-sim: %zu flights were killed from outside (a signal the runner did not send): the same "
                     "command again flies them again (at most %d times)\n",
                     killedAgain, kOutsideKillRetries);
    }
    if (!killedNote.empty()) {
        killedNote = "\nFlights killed from outside, flown again " + std::to_string(kOutsideKillRetries) +
                     " times and killed each time\n" + killedNote;
        std::fputs(killedNote.c_str(), stderr);
    }

    // The outputs, each made under a temporary name and renamed into place.
    std::string csv = csvLine(resultsHeader(c)) + "\n";
    std::string timing = std::string(kTimingHeader) + "\n";
    std::map<int, int> failuresWritten;
    std::vector<Case> failing;
    const std::size_t metColumn = 3 + c.columns.size() + 2; // result, expected, expectation_met
    std::set<int> shortened, hung;
    for (const auto& [ordinal, line] : journal) {
        std::vector<std::string> fields = csvFields(line);
        const std::string cpu = fields.back();
        fields.pop_back();
        const std::string wall = fields.back();
        fields.pop_back();
        csv += csvLine(fields) + "\n";
        timing += csvLine({fields[0], fields[1], fields[2], wall, cpu}) + "\n";
        const Case k = generateCase(c, ordinal);
        if (fields[metColumn] != "1" && failuresWritten[k.family]++ < kFailureFilesPerFamily) {
            failing.push_back(k);
            if (fields[metColumn - 2] == "hung") {
                hung.insert(ordinal); // flown again for a report, it would hang the campaign's end
            }
            const std::string& name = c.families[static_cast<std::size_t>(k.family)].name;
            if (name.size() > kFamilyFileNameMax && shortened.insert(k.family).second) {
                std::fprintf(stderr, "dovrane-sim: family %s has a name too long for a file: its failing cases are "
                                     "written as failures/%s\n",
                             simhost::quoteText(name).c_str(), caseFile(k).c_str());
            }
        }
    }
    const std::string meta = identity + "campaign=" + c.path + "\nshard=" + std::to_string(o.shard) + "/" +
                             std::to_string(o.shards) + "\n";
    const bool written =
        replaceFolder(dir / "failures", [&](const fs::path& into, std::string& e) {
            // Written for their folder's final place (a sibling of `into`: the same relative paths).
            const fs::path folder = dir / "failures";
            std::map<int, int> reports;
            for (const Case& k : failing) {
                const fs::path file = into / caseFile(k);
                if (!simhost::writeOutputFile(file.string(), failureText(k.scenarioText, "case", folder), e)) {
                    return false;
                }
                std::string why;
                if (o.report && hung.count(k.ordinal) == 0 && reports[k.family]++ < kFailureReportsPerFamily &&
                    !flyForReport(file, fs::path(file).replace_extension(), o.modulePath, why)) {
                    if (gStopSignal != 0) {
                        e = why;
                        return false;
                    }
                    std::fprintf(stderr, "dovrane-sim: no flight report of failures/%s: %s\n", caseFile(k).c_str(),
                                 why.c_str());
                }
            }
            return true;
        }, error) &&
        simhost::writeOutputFile((dir / "results.csv").string(), csv, error) &&
        simhost::writeOutputFile((dir / "timing.csv").string(), timing, error) &&
        simhost::writeOutputFile((dir / "campaign.txt").string(), meta, error) &&
        finishFolder(dir, o, killedNote, error);
    if (!written) {
        return finishFailed(error);
    }
    Table flown;
    readTable((dir / "results.csv").string(), flown);
    return exitFor(flown, floorsText, o);
}

// Two paths of one folder (either may not exist yet).
bool sameFolder(const fs::path& a, const fs::path& b) {
    // When both exist, equivalent compares the folders themselves, so a symbolic link to a folder
    // counts as the same one. Otherwise the resolved paths are compared, which also works for
    // parts that do not exist.
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        return fs::equivalent(a, b, ec);
    }
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

int mergeFolders(const Options& o) {
    const fs::path out(o.out);
    for (const std::string& d : o.merge) {
        if (sameFolder(d, out)) {
            std::fprintf(stderr, "dovrane-sim: --out '%s' is one of the folders merged: choose another\n", o.out.c_str());
            return kExitBadInput;
        }
    }
    // Every folder read and checked whole before anything is written.
    ShardFolder first;
    std::map<int, std::string> rows, timings, from; // case -> line, its folder
    std::map<std::string, std::map<int, fs::path>> failures; // family -> index -> file
    std::string error;
    for (std::size_t i = 0; i < o.merge.size(); ++i) {
        const std::string& d = o.merge[i];
        const fs::path dir(d);
        std::error_code ec;
        if (!fs::exists(dir / "campaign.txt", ec)) {
            std::fprintf(stderr,
                         "dovrane-sim: '%s' holds no campaign results (campaign.txt)%s\n", d.c_str(),
                         fs::exists(dir / kJournal, ec) ? ": an interrupted run; the same command again finishes it" : "");
            return kExitBadInput;
        }
        std::string meta, results, timing;
        ShardFolder shard;
        if (!readBack(dir / "campaign.txt", kMetaFileMax, meta, error) ||
            !readBack(dir / "results.csv", kResultsFileMax, results, error) ||
            !readBack(dir / "timing.csv", kResultsFileMax, timing, error) ||
            !readShardTexts(dir.string(), meta, results, timing, shard, error)) {
            std::fprintf(stderr, "dovrane-sim: %s\n", error.c_str());
            return kExitBadInput;
        }
        if (i == 0) {
            first = shard;
        } else if (shard.identity != first.identity) {
            std::fprintf(stderr,
                         "dovrane-sim: '%s' holds the results of another campaign than '%s', or of the same flown with "
                         "other inputs (campaign.txt)\n",
                         d.c_str(), o.merge[0].c_str());
            return kExitBadInput;
        }
        for (const auto& [k, line] : shard.rows) {
            const auto [at, fresh] = from.emplace(k, d);
            if (!fresh) {
                std::fprintf(stderr, "dovrane-sim: case %d is in both '%s' and '%s'\n", k, at->second.c_str(), d.c_str());
                return kExitBadInput;
            }
            rows[k] = line;
            timings[k] = shard.timings[k];
        }
        for (const auto& e : fs::directory_iterator(dir / "failures", ec)) {
            const std::string name = e.path().stem().string();
            const std::size_t dash = name.rfind('-');
            if (dash != std::string::npos && e.path().extension() == ".scn") {
                failures[name.substr(0, dash)][std::atoi(name.c_str() + dash + 1)] = e.path();
            }
        }
    }
    if (static_cast<int>(rows.size()) != first.range.cases) {
        int missing = 0;
        while (rows.count(missing) != 0) {
            ++missing;
        }
        std::fprintf(stderr, "dovrane-sim: %s%zu of the campaign's %d cases are in the folders (case %d is in none)%s\n",
                     o.partial ? "warning: " : "", rows.size(), first.range.cases, missing,
                     o.partial ? "" : "; --partial merges them all the same");
        if (!o.partial) {
            return kExitBadInput;
        }
    }
    std::string floorsText;
    if (!o.floors.empty()) {
        Table joined;
        joined.header = csvFields(first.header);
        for (const auto& [k, line] : rows) {
            joined.rows.push_back(csvFields(line));
        }
        if (!readFloors(o.floors, joined, floorsText)) {
            return kExitBadInput;
        }
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    const FolderLock lock(out);
    if (!lock.held()) {
        return kExitBadInput;
    }
    std::string csv = first.header + "\n", timing = std::string(kTimingHeader) + "\n";
    for (const auto& [k, line] : rows) {
        csv += line + "\n";
        timing += timings[k] + "\n";
    }
    const bool written =
        replaceFolder(out / "failures", [&](const fs::path& into, std::string& e) {
            for (const auto& [family, files] : failures) {
                int n = 0;
                for (const auto& [index, path] : files) {
                    std::string text;
                    if (n++ >= kFailureFilesPerFamily) {
                        continue;
                    }
                    // Its paths made relative to the merged folder, its flight report beside it.
                    if (!readBack(path, kCampaignFileSizeMax, text, e) ||
                        !simhost::writeOutputFile((into / path.filename()).string(),
                                                  failureText(text, path.string(), out / "failures"), e)) {
                        return false;
                    }
                    const fs::path report = fs::path(path).replace_extension();
                    std::error_code copied;
                    if (fs::is_directory(report, copied)) {
                        fs::copy(report, into / report.filename(), fs::copy_options::recursive, copied);
                        if (copied) {
                            e = report.string() + ": " + copied.message();
                            return false;
                        }
                    }
                }
            }
            return true;
        }, error) &&
        simhost::writeOutputFile((out / "results.csv").string(), csv, error) &&
        simhost::writeOutputFile((out / "timing.csv").string(), timing, error) &&
        simhost::writeOutputFile((out / "campaign.txt").string(), first.identity + "shard=merged\n", error) &&
        finishFolder(out, o, "", error);
    if (!written) {
        return finishFailed(error);
    }
    Table merged;
    readTable((out / "results.csv").string(), merged);
    return exitFor(merged, floorsText, o);
}

} // namespace

const char* campaignUsage() { return kUsage; }

// Looks at each argument without parsing, only to decide whether the command line belongs here.
// Wrong combinations, such as both options together, are left to campaignMain and its messages.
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
    // parseOptions has made sure that exactly one of the two was given, so an empty campaign means
    // a merge.
    return o.campaign.empty() ? mergeFolders(o) : runCampaign(o);
}

} // namespace simcampaign
