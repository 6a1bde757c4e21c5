// Flying the cases of a campaign in worker processes, each flight in a
// fresh child with a fresh module, and the files of its results.
#pragma once

#include "sim/campaign/campaign.h"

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
    bool progress = true;      // the progress bar on stderr
};

// The header of results.csv for a campaign.
std::vector<std::string> resultsHeader(const Campaign& c);

// Flies `cases` (ordinals) of the campaign, at most `jobs` at once, each in a
// forked child that loads the module afresh; a child that outlives the
// campaign's wall limit is killed and recorded "hung", one that dies
// without a result "died". Results in the order of `cases`.
std::vector<CaseResult> flyCases(const Campaign& c, const std::vector<int>& cases, HeadlessWindows& windows,
                                 const RunOptions& options);

// A CSV line of fields (quoted where a field holds a comma, a quote or a blank).
std::string csvLine(const std::vector<std::string>& fields);
// The fields of a CSV line as csvLine writes them.
std::vector<std::string> csvFields(const std::string& line);

} // namespace simcampaign
