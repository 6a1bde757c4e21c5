// The files a campaign leaves in its folder, read back whole and checked
// before anything is made of them: the journal of flights a run appends to
// as each ends (what a resumed run starts from), and a shard's
// campaign.txt, results.csv and timing.csv (what a merge joins).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace simcampaign {

// The cases a set of rows may hold: 0 <= case < cases, case % shards == shard - 1.
struct CaseRange {
    int cases = 0;
    int shard = 1, shards = 1;
};

// The two columns that end every row: a digest of the case the row was
// flown from (its scenario text, family, index and drawn values, keyed by
// the campaign's digest), and a digest of the whole row before it, keyed by
// the campaign's identity (its texts and the inputs its flights were flown
// with). A row of another campaign, seed or build, or one edited by hand,
// shows by them (one of another shard by its case number).
extern const char* const kCaseDigestColumn;
extern const char* const kRowDigestColumn;

struct Campaign;
struct Case;
// The case_digest of a generated case.
std::string caseDigest(const Campaign& c, const Case& k);

// A 64-bit digest as its 16 hexadecimal digits.
std::string hexDigest(std::uint64_t v);
// The row_digest of a row's fields (all of them up to its case_digest).
std::string rowDigest(const std::vector<std::string>& fieldsUpToCaseDigest, std::uint64_t identityKey);

// The lines of campaign.txt (and the journal's head) that name a campaign:
// its digest, seed, number of cases, results columns and the digests of
// the inputs its flights were flown with; the digest of that text keys the
// row digests.
std::string identityText(const std::string& digest, const std::string& seed, const std::string& cases,
                         const std::string& columns, const std::string& inputs);

// What is known of one row beyond its place: the result and the proofs
// checked (checkRowProof), and more of the caller's own (`check`, given the
// case and the fields; false with the reason).
struct RowRules {
    std::uint64_t identityKey = 0;
    std::function<bool(int, const std::vector<std::string>&, std::string&)> check;
    // A journal may hold a case again after a row of a flight killed from
    // outside (flown again on resume): the later row stands, and
    // `killedBefore` counts such rows of each case.
    bool repeatAfterOutsideKill = false;
    std::map<int, int>* killedBefore = nullptr;
};

// The rows of a CSV text whose first line (line `firstLine` of its file)
// must be `header`: every row complete (ends in a line end), of the
// header's number of fields, its first field the number of a case of
// `range`, no case twice, its result one a flight gives and its row digest
// its own (RowRules). Into `rows` (case -> line without its end).
// With `cutTailAllowed` a last line without its end (a row cut short when
// the run was killed while writing it) is left out, and `complete` is the
// length of the text up to it. False with `error` "PATH:LINE: reason".
bool readCaseRows(const std::string& text, const std::string& path, int firstLine, const std::string& header,
                  const CaseRange& range, bool cutTailAllowed, const RowRules& rules, std::map<int, std::string>& rows,
                  std::size_t& complete, std::string& error);

// A row of a flight whose process was killed by a signal from outside the
// flight (the kernel's OOM killer, an operator): SIGKILL not sent by the
// runner, SIGTERM, SIGINT, SIGHUP or SIGQUIT. `result` and `status` are its fields.
bool killedFromOutside(const std::string& result, const std::string& status);

// The header of timing.csv.
extern const char* const kTimingHeader;

// What a merge takes from one folder.
struct ShardFolder {
    std::string identity;  // the lines of campaign.txt that name the campaign (identityText)
    std::string header;    // results.csv's first line
    CaseRange range;       // its cases (a merged folder: every case)
    std::map<int, std::string> rows, timings; // case -> line of results.csv, of timing.csv
};

// A folder's files as texts (`dir` names them in messages), checked whole:
// campaign.txt's identity and shard, the results' header against its
// columns, every row (readCaseRows, its digest against the identity) and
// timing row, the same cases in both, of the same family and index.
// False with `error` "PATH[:LINE]: reason".
bool readShardTexts(const std::string& dir, const std::string& meta, const std::string& results,
                    const std::string& timing, ShardFolder& out, std::string& error);

} // namespace simcampaign
