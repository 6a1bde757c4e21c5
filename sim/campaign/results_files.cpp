// Reading a campaign's own files back: nothing is trusted that was not
// checked to the last row, so a merge or a resumed run writes nothing from
// a damaged, cut or foreign file.
#include "sim/campaign/results_files.h"

#include "sim/campaign/campaign.h"
#include "sim/campaign/runner.h"
#include "sim/host/scenario.h"

#include <sstream>
#include <vector>

namespace simcampaign {

const char* const kTimingHeader = "case,family,index,wall_s,cpu_s";

namespace {

// A whole number of at most 9 digits (a case, a count, a shard); -1 otherwise.
int wholeNumberOf(const std::string& t) {
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoi(t);
}

std::string at(const std::string& path, int line) {
    return path + ":" + std::to_string(line) + ": ";
}

} // namespace

bool readCaseRows(const std::string& text, const std::string& path, int firstLine, const std::string& header,
                  const CaseRange& range, bool cutTailAllowed, std::map<int, std::string>& rows, std::size_t& complete,
                  std::string& error) {
    rows.clear();
    complete = 0;
    const std::size_t expected = csvFields(header).size();
    std::size_t pos = 0;
    for (int lineNo = firstLine; pos < text.size(); ++lineNo) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            if (cutTailAllowed) {
                return true; // the row being written when the run was killed: flown again
            }
            error = at(path, lineNo) + "cut short (no line end): a damaged file";
            return false;
        }
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (lineNo == firstLine) {
            if (line != header) {
                error = at(path, lineNo) + "the header is not the campaign's (" + simhost::quoteText(line) + ")";
                return false;
            }
            complete = pos;
            continue;
        }
        const std::vector<std::string> fields = csvFields(line);
        if (fields.size() != expected) {
            error = at(path, lineNo) + std::to_string(fields.size()) + " fields, the header has " +
                    std::to_string(expected);
            return false;
        }
        const int k = wholeNumberOf(fields[0]);
        if (k < 0 || k >= range.cases || k % range.shards != range.shard - 1) {
            error = at(path, lineNo) + "no case of this campaign's shard " + std::to_string(range.shard) + "/" +
                    std::to_string(range.shards) + ": " + simhost::quoteText(fields[0]);
            return false;
        }
        if (!rows.emplace(k, line).second) {
            error = at(path, lineNo) + "case " + std::to_string(k) + " a second time";
            return false;
        }
        complete = pos;
    }
    if (complete == 0) {
        error = at(path, firstLine) + "no header: an empty file";
        return false;
    }
    return true;
}

bool readShardTexts(const std::string& dir, const std::string& meta, const std::string& results,
                    const std::string& timing, ShardFolder& out, std::string& error) {
    out = ShardFolder{};
    const std::string metaPath = dir + "/campaign.txt";
    std::map<std::string, std::string> named;
    std::istringstream in(meta);
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || !named.emplace(line.substr(0, eq), line.substr(eq + 1)).second) {
            error = at(metaPath, lineNo) + "not a line NAME=VALUE given once: " + simhost::quoteText(line);
            return false;
        }
    }
    for (const char* name : {"digest", "seed", "cases", "columns", "shard"}) {
        if (named.count(name) == 0) {
            error = metaPath + ": no " + name + "= line (a folder of another program, or of a runner before the digest)";
            return false;
        }
    }
    out.identity = "digest=" + named["digest"] + "\nseed=" + named["seed"] + "\ncases=" + named["cases"] +
                   "\ncolumns=" + named["columns"] + "\n";
    out.range.cases = wholeNumberOf(named["cases"]);
    if (out.range.cases < 1 || out.range.cases > kMaxCampaignCases) {
        error = metaPath + ": cases=" + simhost::quoteText(named["cases"]) + " is no number of cases";
        return false;
    }
    const std::string& shard = named["shard"];
    const std::size_t slash = shard.find('/');
    if (shard != "merged") {
        out.range.shard = slash == std::string::npos ? -1 : wholeNumberOf(shard.substr(0, slash));
        out.range.shards = slash == std::string::npos ? -1 : wholeNumberOf(shard.substr(slash + 1));
        if (out.range.shards < 1 || out.range.shard < 1 || out.range.shard > out.range.shards) {
            error = metaPath + ": shard=" + simhost::quoteText(shard) + " is no shard K/N";
            return false;
        }
    }
    out.header = named["columns"];
    // The columns the statistics read by name: case, family, index first, the summary's last.
    const std::vector<std::string> columns = csvFields(out.header);
    const std::size_t n = columns.size(), summary = static_cast<std::size_t>(kSummaryColumnCount);
    bool known = n >= 3 + summary && columns[0] == "case" && columns[1] == "family" && columns[2] == "index";
    for (std::size_t i = 0; known && i < summary; ++i) {
        known = columns[n - summary + i] == kSummaryColumns[i];
    }
    if (!known) {
        error = metaPath + ": columns= are not a campaign's (case, family, index, the drawn values, the summary)";
        return false;
    }
    std::size_t complete = 0;
    if (!readCaseRows(results, dir + "/results.csv", 1, out.header, out.range, false, out.rows, complete, error) ||
        !readCaseRows(timing, dir + "/timing.csv", 1, kTimingHeader, out.range, false, out.timings, complete, error)) {
        return false;
    }
    for (const auto& [k, row] : out.rows) {
        if (out.timings.count(k) == 0) {
            error = dir + "/timing.csv: no row of case " + std::to_string(k) + ", which results.csv holds";
            return false;
        }
    }
    for (const auto& [k, row] : out.timings) {
        if (out.rows.count(k) == 0) {
            error = dir + "/results.csv: no row of case " + std::to_string(k) + ", which timing.csv holds";
            return false;
        }
    }
    return true;
}

} // namespace simcampaign
