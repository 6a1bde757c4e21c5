// Reading a campaign's own files back: nothing is trusted that was not
// checked to the last row, so a merge or a resumed run writes nothing from
// a damaged, cut or foreign file.
#include "sim/campaign/results_files.h"

#include "sim/campaign/campaign.h"
#include "sim/campaign/runner.h"
#include "sim/host/flight.h"
#include "sim/host/scenario.h"

#include <csignal>
#include <cstdio>
#include <sstream>
#include <vector>

namespace simcampaign {

const char* const kTimingHeader = "case,family,index,wall_s,cpu_s";
const char* const kCaseDigestColumn = "case_digest";
const char* const kRowDigestColumn = "row_digest";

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

// A result the runner writes: one of a flight's, or its own hung and died.
bool knownResult(const std::string& r) {
    if (r == "hung" || r == "died") {
        return true;
    }
    for (int i = 0; i <= static_cast<int>(simhost::FlightResult::Diverged); ++i) {
        if (r == simhost::resultName(static_cast<simhost::FlightResult>(i))) {
            return true;
        }
    }
    return false;
}

// Positions of the named columns of a header; -1 where absent.
struct ProofColumns {
    int result = -1, met = -1, status = -1, caseDigest = -1, rowDigest = -1;
    explicit ProofColumns(const std::vector<std::string>& header) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            const std::string& h = header[i];
            const int n = static_cast<int>(i);
            result = h == "result" ? n : result;
            met = h == "expectation_met" ? n : met;
            status = h == "status" ? n : status;
            caseDigest = h == kCaseDigestColumn ? n : caseDigest;
            rowDigest = h == kRowDigestColumn ? n : rowDigest;
        }
    }
    bool rows() const { return result >= 0 && met >= 0 && status >= 0 && caseDigest >= 0 && rowDigest == caseDigest + 1; }
};

// The result and the row's digest of a results row; false with the reason.
bool checkRowProof(const ProofColumns& p, const std::vector<std::string>& f, std::uint64_t key, std::string& reason) {
    const std::string& result = f[static_cast<std::size_t>(p.result)];
    const std::string& met = f[static_cast<std::size_t>(p.met)];
    if (!knownResult(result)) {
        reason = "result " + simhost::quoteText(result) + " is none a flight gives";
        return false;
    }
    if (!(met == "0" || met == "1" || (met.empty() && (result == "hung" || result == "died")))) {
        reason = "expectation_met " + simhost::quoteText(met) + " is neither 0 nor 1";
        return false;
    }
    const std::vector<std::string> proven(f.begin(), f.begin() + p.caseDigest + 1);
    if (f[static_cast<std::size_t>(p.rowDigest)] != rowDigest(proven, key)) {
        reason = "its row_digest is not its own: a row edited, or of another campaign, seed or build";
        return false;
    }
    return true;
}

} // namespace

std::string hexDigest(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

std::string caseDigest(const Campaign& c, const Case& k) {
    std::uint64_t d = textDigest(c.families[static_cast<std::size_t>(k.family)].name, c.digest);
    d = textDigest(std::to_string(k.index), d);
    d = textDigest(csvLine(k.values), d);
    return hexDigest(textDigest(k.scenarioText, d));
}

std::string rowDigest(const std::vector<std::string>& fieldsUpToCaseDigest, std::uint64_t identityKey) {
    return hexDigest(textDigest(csvLine(fieldsUpToCaseDigest), identityKey));
}

std::string identityText(const std::string& digest, const std::string& seed, const std::string& cases,
                         const std::string& columns, const std::string& inputs) {
    return "digest=" + digest + "\nseed=" + seed + "\ncases=" + cases + "\ncolumns=" + columns + "\ninputs=" + inputs +
           "\n";
}

bool killedFromOutside(const std::string& result, const std::string& status) {
    if (result != "died") {
        return false;
    }
    for (int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        if (status == "signal " + std::to_string(signal)) {
            return true;
        }
    }
    return false;
}

bool readCaseRows(const std::string& text, const std::string& path, int firstLine, const std::string& header,
                  const CaseRange& range, bool cutTailAllowed, const RowRules& rules, std::map<int, std::string>& rows,
                  std::size_t& complete, std::string& error) {
    rows.clear();
    complete = 0;
    const std::vector<std::string> headerFields = csvFields(header);
    const std::size_t expected = headerFields.size();
    const ProofColumns proof(headerFields);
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
        std::string reason;
        if (proof.rows() && !checkRowProof(proof, fields, rules.identityKey, reason)) {
            error = at(path, lineNo) + "case " + std::to_string(k) + ": " + reason;
            return false;
        }
        if (rules.check && !rules.check(k, fields, reason)) {
            error = at(path, lineNo) + "case " + std::to_string(k) + ": " + reason;
            return false;
        }
        const auto [earlier, fresh] = rows.emplace(k, line);
        if (!fresh) {
            const std::vector<std::string> before = csvFields(earlier->second);
            const bool killed = proof.rows() && killedFromOutside(before[static_cast<std::size_t>(proof.result)],
                                                                  before[static_cast<std::size_t>(proof.status)]);
            if (!rules.repeatAfterOutsideKill || !killed) {
                error = at(path, lineNo) + "case " + std::to_string(k) + " a second time";
                return false;
            }
            // Flown again after its flight was killed from outside: the later row stands.
            earlier->second = line;
            if (rules.killedBefore != nullptr) {
                ++(*rules.killedBefore)[k];
            }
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
    for (const char* name : {"digest", "seed", "cases", "columns", "inputs", "shard"}) {
        if (named.count(name) == 0) {
            error = metaPath + ": no " + name +
                    "= line (a folder of another program, or of a runner before the row digests: fly it again)";
            return false;
        }
    }
    out.identity = identityText(named["digest"], named["seed"], named["cases"], named["columns"], named["inputs"]);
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
    bool known = n >= 5 + summary && columns[0] == "case" && columns[1] == "family" && columns[2] == "index" &&
                 columns[n - 2] == kCaseDigestColumn && columns[n - 1] == kRowDigestColumn;
    for (std::size_t i = 0; known && i < summary; ++i) {
        known = columns[n - 2 - summary + i] == kSummaryColumns[i];
    }
    if (!known) {
        error = metaPath + ": columns= are not a campaign's (case, family, index, the drawn values, the summary, "
                           "case_digest, row_digest)";
        return false;
    }
    RowRules rules;
    rules.identityKey = textDigest(out.identity);
    std::size_t complete = 0;
    if (!readCaseRows(results, dir + "/results.csv", 1, out.header, out.range, false, rules, out.rows, complete, error) ||
        !readCaseRows(timing, dir + "/timing.csv", 1, kTimingHeader, out.range, false, RowRules{}, out.timings, complete,
                      error)) {
        return false;
    }
    for (const auto& [k, row] : out.rows) {
        const auto t = out.timings.find(k);
        if (t == out.timings.end()) {
            error = dir + "/timing.csv: no row of case " + std::to_string(k) + ", which results.csv holds";
            return false;
        }
        const std::vector<std::string> r = csvFields(row), w = csvFields(t->second);
        if (r[1] != w[1] || r[2] != w[2]) {
            error = dir + "/timing.csv: case " + std::to_string(k) + " is " + simhost::quoteText(w[1]) + "#" + w[2] +
                    " there, " + simhost::quoteText(r[1]) + "#" + r[2] + " in results.csv";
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
