// The flight report of a run: the plotting tool (tools/flight_report.py,
// run by the system's python3 with matplotlib) turns a log and its run facts
// into DIR/index.html with its figures.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace simhost {

// The run facts beside a log: FILE.csv -> FILE.run.json (other names get
// ".run.json" added).
std::string runFactsPath(const std::string& logPath);

// A new empty folder beside `reportDir` (".NAME.flight-XXXXXX" in its
// parent, which is created when missing) for the log of a report; empty
// with `error` when it cannot be made.
std::string makeStagingFolder(const std::string& reportDir, std::string& error);

// Starts `args[0]` with the argument vector `args` (no shell sees them)
// and waits for it; its standard output goes to /dev/null when
// `quietStdout`. False with `error` when it could not be started or did not
// exit with a status of at most `highestSuccess` (its own message is on
// stderr).
// With `stop`, a signal handler's flag: once it is set (the wait ends at
// once when the handler was installed without SA_RESTART) the program is
// sent SIGTERM and waited for, and runProgram returns false.
bool runProgram(std::vector<std::string> args, bool quietStdout, std::string& error, int highestSuccess = 0,
                const volatile std::sig_atomic_t* stop = nullptr);

// Runs the report tool on `logPath` (its run facts beside it) into `dir`;
// the tool writes into a temporary folder and renames it, so that a failed
// report leaves no half-written folder. False with `error` when the tool
// could not be started or failed (its own message is on stderr).
bool makeFlightReport(const std::string& logPath, const std::string& dir, std::string& error);

// Runs the report tool on `logPath` for the track alone, as KML in
// `kmlPath` (written whole or not at all); false with `error` as above.
bool makeFlightKml(const std::string& logPath, const std::string& kmlPath, std::string& error);

} // namespace simhost
