// Worker processes of a campaign. The module keeps one state per process,
// so every flight is flown by a child forked from the runner before the
// module is loaded: the child loads it afresh, flies its case, writes its
// summary into a pipe and exits. The runner keeps at most `jobs` children
// at once, kills one past the wall limit (its CPU time, runner.h), records
// one that dies, and on a stop request kills every child it has.
#include "sim/campaign/runner.h"

#include "sim/campaign/results_files.h"
#include "sim/headless_windows/headless_windows.h"
#include "sim/host/flight.h"
#include "sim/host/module_loader.h"
#include "sim/host/state_dump.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace simcampaign {

const char* const kSummaryColumns[] = {
    "result", "expected", "expectation_met", "sim_time", "touchdown_time", "touchdown_along", "touchdown_across",
    "touchdown_sink", "touchdown_speed", "touchdown_hard", "touchdown_gear_down", "runway_length", "stop_along",
    "stop_across", "on_runway", "max_load", "max_dynamic_pressure", "propellant_used", "burn_start_time",
    "burn_start_predicted_distance", "burn_start_cross_range", "burn_end_time", "ei_time", "ei_latitude",
    "ei_longitude", "ei_aoa", "ei_bank", "ei_speed", "ei_fpa", "ei_predicted_latitude", "ei_predicted_longitude",
    "ei_predicted_error", "hac_start_time", "hac_side", "hac_start_circle_distance", "crash_cause", "status",
    "runway_headwind", "runway_crosswind",
    // The airframe's limits: each peak, its time and phase, and the limit.
    "peak_dynamic_pressure", "peak_dynamic_pressure_time", "peak_dynamic_pressure_phase", "limit_dynamic_pressure",
    "peak_normal_load", "peak_normal_load_time", "peak_normal_load_phase", "limit_normal_load", "peak_gear_speed",
    "peak_gear_speed_time", "peak_gear_speed_phase", "limit_gear_speed", "peak_heating", "peak_heating_time",
    "peak_heating_phase", "limit_heating", "limits_mode", "limits_exceeded",
    // After the summary's lines: the load split at the touchdown, the energy trace.
    "max_load_in_flight", "max_load_ground", "energy",
};
const int kSummaryColumnCount = static_cast<int>(sizeof kSummaryColumns / sizeof kSummaryColumns[0]);

namespace {

constexpr int kPollMilliseconds = 50;     // ms between looks at the children
constexpr double kProgressPeriod = 0.2;   // s of wall time between progress-bar redraws
constexpr int kProgressBarWidth = 30;     // characters
constexpr int kChildBadInput = 2;         // exit status of a child whose case could not be set up

// The summary field where a flight the runner ended, or one that died, says why.
const std::size_t kStatusColumn = [] {
    std::size_t i = 0;
    while (std::string(kSummaryColumns[i]) != "status") {
        ++i;
    }
    return i;
}();

// The energy trace: altitude and airspeed against the distance to go, from
// the entry interface (or the start, below it) to the first touchdown,
// sampled in the child and kept at a fixed size whatever the flight's length.
constexpr double kEnergySampleInterval = 1.0; // s of simulation time between samples
constexpr double kEnergyTimeTolerance = 1e-6;  // s, a step's end that rounding puts just before its sample time
constexpr double kEnergyTopAltitude = 122000.0; // m, the entry interface
constexpr std::size_t kEnergyPoints = 64;     // points kept per flight

struct EnergySample {
    double time, toGo, altitude, airspeed; // s, m, m, m/s
};

// Samples the flight as its steps end (the log's distance to go, without a log).
class EnergyRecorder : public simhost::FlightObserver {
public:
    void statusShown(double, const std::string&) override {}
    void stepEnded(simhost::Flight& flight, double time) override {
        if (time + kEnergyTimeTolerance < next_) {
            return;
        }
        next_ = time + kEnergySampleInterval;
        sample(flight, time);
    }
    const char* logPhase() const override { return ""; }

    // A sample of the flight now; none after the first touchdown (the rollout
    // spends no energy of the approach).
    void sample(simhost::Flight& flight, double time) {
        simworld::World& w = flight.world();
        if (landed_) {
            return;
        }
        landed_ = w.groundContact();
        FlightFields fields{};
        const bool known = simhost::readFlightFields(flight.module(), fields);
        const simhost::RunwayDistances d =
            simhost::runwayDistances(known ? &fields : nullptr, w.latitude(), w.longitude());
        if (std::isfinite(d.toGo) && w.altitude() < kEnergyTopAltitude) {
            samples_.push_back({time, d.toGo, w.altitude(), w.airspeed()});
        }
    }

    // kEnergyPoints samples evenly spaced in time from the first to the last,
    // as "TOGO ALTITUDE AIRSPEED" (m, m, m/s) joined by ';'; "" without two
    // (a vessel that never flew).
    std::string trace() const {
        std::string out;
        if (samples_.size() < 2) {
            return out;
        }
        const double first = samples_.front().time, span = samples_.back().time - first;
        std::size_t at = 0;
        for (std::size_t i = 0; i < kEnergyPoints; ++i) {
            const double t = first + span * static_cast<double>(i) / static_cast<double>(kEnergyPoints - 1);
            while (at + 1 < samples_.size() && samples_[at + 1].time <= t) {
                ++at;
            }
            const EnergySample& e = samples_[at];
            char point[96];
            std::snprintf(point, sizeof point, "%s%.0f %.0f %.1f", i == 0 ? "" : ";", e.toGo, e.altitude, e.airspeed);
            out += point;
        }
        return out;
    }

private:
    double next_ = 0.0;
    bool landed_ = false;
    std::vector<EnergySample> samples_;
};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// In the child: the case flown, its summary as name=value lines on `fd`.
[[noreturn]] void flyInChild(const Case& k, const std::string& modulePath, HeadlessWindows& windows, int fd,
                             pid_t runner) {
    // The runner alone ends a flight: a Ctrl-C at the terminal or the batch
    // system's SIGTERM to every process reaches the runner, which kills its
    // children; a child that died of it would be recorded as a flight.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    // A runner killed outright (SIGKILL) takes its children with it, stopped ones too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != runner) {
        _exit(kChildBadInput);
    }
    // The transcript and any complaint of the module go nowhere.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    const simhost::ParseResult parsed = simhost::parseScenarioText(k.scenarioText, "case");
    simworld::VesselData fromFile, vessel;
    std::string error;
    if (!parsed.scenario || !simworld::loadVesselData(parsed.scenario->vesselFile, fromFile, error) ||
        !simhost::vesselForScenario(*parsed.scenario, fromFile, vessel, error)) {
        _exit(kChildBadInput);
    }
    simhost::LoadedModule module;
    if (!module.open(modulePath)) {
        _exit(kChildBadInput);
    }
    simhost::FlightOptions options;
    options.transcript = false;
    options.progress = false;
    EnergyRecorder energy;
    options.observer = &energy;
    simhost::FlightSummary summary;
    {
        simhost::Flight flight(*parsed.scenario, fromFile, windows, module.entryPoints(), nullptr, options);
        flight.begin();
        flight.runToEnd();
        energy.sample(flight, flight.summary().simTime); // where it ended
        flight.end();
        summary = flight.summary();
    }
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* mem = open_memstream(&text, &size);
    if (mem == nullptr) {
        _exit(kChildBadInput);
    }
    simhost::printSummary(mem, summary, *parsed.scenario);
    // The peak load split at the first touchdown (the manoeuvres, and the
    // gear's impact with the rollout), as the flight's run facts give it:
    // not among --summary's lines, whose text stays as it was.
    std::fprintf(mem, "max_load_in_flight=%.10g\nmax_load_ground=%.10g\n", summary.maxLoadInFlight,
                 summary.maxLoadGround);
    std::fprintf(mem, "energy=%s\n", energy.trace().c_str());
    std::fclose(mem);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, text + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    _exit(0);
}

struct Running {
    pid_t pid = -1;
    int fd = -1;
    std::size_t slot = 0; // position in the results
    double started = 0.0;
    std::string output;
    bool killed = false;
};

// CPU time (user + system) a process has used so far, from /proc; -1 when unknown.
double cpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // Fields after the command name in parentheses (which may hold blanks): state is field 3, utime 14, stime 15.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1.0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::atof(field.c_str());
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The summary fields from a child's name=value lines; "" where missing.
std::vector<std::string> summaryFields(const std::string& output) {
    std::map<std::string, std::string> named;
    for (auto& [name, value] : simhost::summaryNameValues(output)) {
        named[name] = value;
    }
    std::vector<std::string> fields;
    for (int i = 0; i < kSummaryColumnCount; ++i) {
        auto it = named.find(kSummaryColumns[i]);
        fields.push_back(it == named.end() ? std::string() : it->second);
    }
    return fields;
}

class Progress {
public:
    Progress(std::size_t total, bool show) : total_(total), show_(show), tty_(isatty(STDERR_FILENO) != 0) {}
    void update(std::size_t done, std::size_t onRunway, std::size_t running, bool final) {
        if (!show_) {
            return;
        }
        const double t = now();
        // On a terminal, a redrawn bar; in a log, a line every tenth of the campaign.
        if (tty_) {
            if (!final && t - last_ < kProgressPeriod) {
                return;
            }
        } else {
            const std::size_t tenth = total_ == 0 ? 0 : done * 10 / total_;
            if (!final && tenth == lastTenth_) {
                return;
            }
            lastTenth_ = tenth;
        }
        last_ = t;
        const double share = done == 0 ? 0.0 : 100.0 * static_cast<double>(onRunway) / static_cast<double>(done);
        const int filled = total_ == 0 ? kProgressBarWidth
                                       : static_cast<int>(kProgressBarWidth * done / total_);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(kProgressBarWidth, '.');
        std::fprintf(stderr, "%s[%s] %zu/%zu flown, %zu flying, %5.1f %% stopped on the runway%s",
                     tty_ ? "\r\033[K" : "", bar.c_str(), done, total_, running, share, tty_ && !final ? "" : "\n");
        std::fflush(stderr);
    }

private:
    std::size_t total_;
    bool show_;
    bool tty_;
    double last_ = -1.0;
    std::size_t lastTenth_ = static_cast<std::size_t>(-1);
};

} // namespace

std::vector<std::string> resultsHeader(const Campaign& c) {
    std::vector<std::string> h{"case", "family", "index"};
    h.insert(h.end(), c.columns.begin(), c.columns.end());
    h.insert(h.end(), kSummaryColumns, kSummaryColumns + kSummaryColumnCount);
    h.push_back(kCaseDigestColumn);
    h.push_back(kRowDigestColumn);
    return h;
}

namespace {

// A field a spreadsheet would take as a formula, or one that begins with the
// apostrophe that marks those.
bool formulaLike(const std::string& f) {
    if (f.empty() || std::string("=+-@\t'").find(f[0]) == std::string::npos) {
        return false;
    }
    if (f[0] == '\'') {
        return true;
    }
    char* end = nullptr;
    std::strtod(f.c_str(), &end);
    return end != f.c_str() + f.size(); // a number ("-6.5", "-nan") stays as it is
}

} // namespace

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        const std::string f = formulaLike(fields[i]) ? "'" + fields[i] : fields[i];
        if (f.find_first_of(",\" \n\t") != std::string::npos) {
            line += '"';
            for (char ch : f) {
                line += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            }
            line += '"';
        } else {
            line += f;
        }
    }
    return line;
}

std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    auto unmark = [&] {
        std::string& f = fields.back();
        if (f.size() > 1 && f[0] == '\'' && formulaLike(f.substr(1))) {
            f.erase(0, 1);
        }
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                fields.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            unmark();
            fields.emplace_back();
        } else if (ch != '\r') {
            fields.back() += ch;
        }
    }
    unmark();
    return fields;
}

std::vector<CaseResult> flyCases(const Campaign& c, const std::vector<int>& cases, HeadlessWindows& windows,
                                 const RunOptions& options) {
    std::vector<CaseResult> results(cases.size());
    std::vector<Running> running;
    std::size_t next = 0, done = 0, onRunway = 0;
    Progress progress(cases.size(), options.progress);
    const std::size_t jobs = static_cast<std::size_t>(std::max(1, options.jobs));
    const pid_t runner = getpid();
    bool stopping = false;
    auto stopRequested = [&] { return stopping || (options.stop != nullptr && *options.stop != 0); };

    auto finish = [&](Running& r, int status, const rusage& usage) {
        const Case k = generateCase(c, cases[r.slot]);
        CaseResult& out = results[r.slot];
        out.ordinal = k.ordinal;
        out.wallSeconds = now() - r.started;
        out.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        out.fields = {std::to_string(k.ordinal), c.families[static_cast<std::size_t>(k.family)].name,
                      std::to_string(k.index)};
        out.fields.insert(out.fields.end(), k.values.begin(), k.values.end());
        std::vector<std::string> summary = summaryFields(r.output);
        if (r.killed) {
            summary.assign(static_cast<std::size_t>(kSummaryColumnCount), std::string());
            summary[0] = "hung";
            summary[kStatusColumn] = "killed after the wall limit";
        } else if (summary[0].empty()) {
            summary.assign(static_cast<std::size_t>(kSummaryColumnCount), std::string());
            summary[0] = "died";
            char why[64];
            if (WIFSIGNALED(status)) {
                std::snprintf(why, sizeof why, "signal %d", WTERMSIG(status));
            } else {
                std::snprintf(why, sizeof why, "exit %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            }
            summary[kStatusColumn] = why;
        }
        if (summary[0] == "stopped") {
            ++onRunway;
        }
        out.fields.insert(out.fields.end(), summary.begin(), summary.end());
        out.fields.push_back(caseDigest(c, k));
        out.fields.push_back(rowDigest(out.fields, options.identityKey));
        ++done;
        if (options.onResult && !options.onResult(out)) {
            stopping = true;
        }
    };
    auto reap = [](pid_t pid, int& status, rusage& usage) {
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
    };

    while (done < cases.size() && !stopRequested()) {
        while (running.size() < jobs && next < cases.size() && !stopRequested()) {
            const Case k = generateCase(c, cases[next]);
            int fds[2];
            if (pipe(fds) != 0) {
                break;
            }
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                // Its own process group: the terminal's Ctrl-C goes to the runner alone.
                setpgid(0, 0);
                close(fds[0]);
                for (const Running& r : running) {
                    close(r.fd);
                }
                flyInChild(k, options.modulePath, windows, fds[1], runner);
            }
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                break;
            }
            setpgid(pid, pid);
            Running r;
            r.pid = pid;
            r.fd = fds[0];
            r.slot = next++;
            r.started = now();
            running.push_back(std::move(r));
        }
        std::vector<pollfd> polls;
        for (const Running& r : running) {
            polls.push_back(pollfd{r.fd, POLLIN, 0});
        }
        poll(polls.data(), polls.size(), kPollMilliseconds);
        for (std::size_t i = running.size(); i-- > 0;) {
            Running& r = running[i];
            bool closed = false;
            if ((polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                const ssize_t n = read(r.fd, buffer, sizeof buffer);
                if (n > 0) {
                    r.output.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    closed = true;
                }
            }
            // CPU time can only pass the limit once as much wall time has.
            const double wall = now() - r.started;
            if (!closed && wall > c.wallLimit &&
                (cpuSecondsOf(r.pid) > c.wallLimit || wall > c.wallLimit * kWallBackstopFactor)) {
                kill(r.pid, SIGKILL);
                r.killed = true;
                closed = true;
            }
            if (closed) {
                close(r.fd);
                int status = 0;
                rusage usage{};
                reap(r.pid, status, usage);
                finish(r, status, usage);
                running.erase(running.begin() + static_cast<long>(i));
            }
        }
        progress.update(done, onRunway, running.size(), done == cases.size());
    }
    // Stopped: the flights cut short leave no row. SIGKILL ends a stopped process too.
    for (Running& r : running) {
        kill(-r.pid, SIGKILL);
        kill(r.pid, SIGKILL);
    }
    for (Running& r : running) {
        close(r.fd);
        int status = 0;
        rusage usage{};
        reap(r.pid, status, usage);
    }
    if (!running.empty() && options.progress) {
        std::fputc('\n', stderr);
    }
    return results;
}

} // namespace simcampaign
