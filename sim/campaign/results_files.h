// The files a campaign leaves in its folder, read back whole and checked
// before anything is made of them: the journal of flights a run appends to
// as each ends (what a resumed run starts from), and a shard's
// campaign.txt, results.csv and timing.csv (what a merge joins).
#pragma once

#include <map>
#include <string>

namespace simcampaign {

// The cases a set of rows may hold: 0 <= case < cases, case % shards == shard - 1.
struct CaseRange {
    int cases = 0;
    int shard = 1, shards = 1;
};

// The rows of a CSV text whose first line (line `firstLine` of its file)
// must be `header`: every row complete (ends in a line end), of the
// header's number of fields, its first field the number of a case of
// `range`, no case twice. Into `rows` (case -> line without its end).
// With `cutTailAllowed` a last line without its end (a row cut short when
// the run was killed while writing it) is left out, and `complete` is the
// length of the text up to it. False with `error` "PATH:LINE: reason".
bool readCaseRows(const std::string& text, const std::string& path, int firstLine, const std::string& header,
                  const CaseRange& range, bool cutTailAllowed, std::map<int, std::string>& rows, std::size_t& complete,
                  std::string& error);

// The header of timing.csv.
extern const char* const kTimingHeader;

// What a merge takes from one folder.
struct ShardFolder {
    std::string identity;  // the lines of campaign.txt that name the campaign: digest, seed, cases, columns
    std::string header;    // results.csv's first line
    CaseRange range;       // its cases (a merged folder: every case)
    std::map<int, std::string> rows, timings; // case -> line of results.csv, of timing.csv
};

// A folder's files as texts (`dir` names them in messages), checked whole:
// campaign.txt's identity and shard, the results' header against its
// columns, every row and timing row (readCaseRows), the same cases in both.
// False with `error` "PATH[:LINE]: reason".
bool readShardTexts(const std::string& dir, const std::string& meta, const std::string& results,
                    const std::string& timing, ShardFolder& out, std::string& error);

} // namespace simcampaign
