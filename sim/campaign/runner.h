// Flying the cases of a campaign in worker processes, each flight in a
// fresh child with a fresh module, and the files of its results.
#pragma once

#include "sim/campaign/campaign.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class HeadlessWindows;

namespace simcampaign {

// Summary fields of a flight, in the order of results.csv after the drawn values.
extern const char* const kSummaryColumns[];
extern const int kSummaryColumnCount;

// One row of results.csv (all fields as text) and its wall and CPU times.
struct CaseResult {
    int ordinal = 0;
    std::vector<std::string> fields; // the whole row: case, family, index, drawn values, summary fields
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
};

struct RunOptions {
    int jobs = 1;
    std::string modulePath;
    std::uint64_t identityKey = 0; // keys each row's row_digest (results_files.h)
    bool progress = true;      // the progress bar on stderr
    // Called in the runner as each flight ends, in the order they end (the
    // campaign appends its row to disk there); false stops the campaign.
    std::function<bool(const CaseResult&)> onResult;
    // Set (to the signal's number) by a signal handler: every child is
    // killed, no row is made of the flights it cut short, flyCases returns.
    const volatile std::sig_atomic_t* stop = nullptr;
};

// A flight counts as hung when its process has used the campaign's
// wall_limit of CPU time (a busy machine slows the flight, not its CPU
// time), or, running or not (a stopped process uses none), when this many
// times the wall_limit of wall time has passed.
constexpr double kWallBackstopFactor = 10.0;

// The header of results.csv for a campaign: case, family, index, the drawn
// values, the summary fields, case_digest, row_digest.
std::vector<std::string> resultsHeader(const Campaign& c);

// Flies `cases` (ordinals) of the campaign, at most `jobs` at once, each in a
// forked child that loads the module afresh; a child past the campaign's
// wall limit (above) is killed and recorded "hung", one that dies without
// a result "died". Results in the order of `cases`; a case not flown (the
// campaign stopped first) has no fields.
std::vector<CaseResult> flyCases(const Campaign& c, const std::vector<int>& cases, HeadlessWindows& windows,
                                 const RunOptions& options);

// A CSV line of fields (quoted where a field holds a comma, a quote or a
// blank). A field that a spreadsheet would take as a formula (one beginning
// with = + - @ or a tab that is not a number) is written after an
// apostrophe, as is one that begins with an apostrophe, so that it reads as
// text; csvFields takes the apostrophe off again.
std::string csvLine(const std::vector<std::string>& fields);
// The fields of a CSV line as csvLine writes them (the apostrophe before a
// formula-like field taken off).
std::vector<std::string> csvFields(const std::string& line);

} // namespace simcampaign
