// Starting the report tool: posix_spawn with an argument vector (no shell
// sees the paths), waiting for its exit status.
#include "sim/host/flight_report.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace simhost {

std::string runFactsPath(const std::string& logPath) {
    const std::string csv = ".csv";
    if (logPath.size() > csv.size() && logPath.compare(logPath.size() - csv.size(), csv.size(), csv) == 0) {
        return logPath.substr(0, logPath.size() - csv.size()) + ".run.json";
    }
    return logPath + ".run.json";
}

std::string makeStagingFolder(const std::string& reportDir, std::string& error) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(reportDir).lexically_normal();
    if (dir.filename().empty()) {
        dir = dir.parent_path(); // "report/" names the folder "report"
    }
    fs::path parent = dir.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::string name = ".";
    name += dir.filename().string();
    name += ".flight-XXXXXX";
    std::string pattern = (parent / name).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder for the report's log beside '" + reportDir + "': " + std::strerror(errno);
        return {};
    }
    return pattern;
}

bool runProgram(std::vector<std::string> args, bool quietStdout, std::string& error, int highestSuccess,
                const volatile std::sig_atomic_t* stop) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quietStdout) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start '" + args[0] + (args.size() > 1 ? " " + args[1] : "") + "': " + std::strerror(rc);
        return false;
    }
    int status = 0;
    bool stopped = false;
    for (;;) {
        if (stop != nullptr && *stop != 0 && !stopped) {
            // Ended with its parent, it cleans up after itself (a report tool's half page).
            kill(pid, SIGTERM);
            stopped = true;
        }
        if (waitpid(pid, &status, 0) >= 0) {
            break;
        }
        if (errno != EINTR) {
            error = "lost '" + args[0] + "': " + std::string(std::strerror(errno));
            return false;
        }
    }
    if (stopped || (stop != nullptr && *stop != 0)) {
        error = "'" + (args.size() > 1 ? args[1] : args[0]) + "' stopped";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > highestSuccess) {
        error = "'" + (args.size() > 1 ? args[1] : args[0]) + "' failed (exit status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")";
        return false;
    }
    return true;
}

namespace {

// Runs the report tool with `args` after its path and waits for it.
bool runReportTool(std::vector<std::string> args, std::string& error) {
#if defined(DOVRANE_REPORT_PYTHON) && defined(DOVRANE_REPORT_TOOL)
    args.insert(args.begin(), {DOVRANE_REPORT_PYTHON, DOVRANE_REPORT_TOOL, "--quiet"});
    return runProgram(std::move(args), false, error);
#else
    (void)args;
    error = "this build has no report tool (python3 was not found when it was configured)";
    return false;
#endif
}

} // namespace

bool makeFlightReport(const std::string& logPath, const std::string& dir, std::string& error) {
    return runReportTool({logPath, dir}, error);
}

bool makeFlightKml(const std::string& logPath, const std::string& kmlPath, std::string& error) {
    return runReportTool({"--kml", logPath, kmlPath}, error);
}

} // namespace simhost
