// Fuzzes the merge's reader of a shard folder (campaign.txt, results.csv,
// timing.csv): what it accepts is whole (every row of the header's fields,
// a case of its shard, a timing row for each), and joined as a merge joins
// it, reads back as the same rows; a refusal names the folder's file.
//
// Input: the three files' texts, separated by NUL bytes.
#include "fuzz/fuzz_check.h"
#include "sim/campaign/results_files.h"
#include "sim/campaign/runner.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace simcampaign;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t a = input.find('\0');
    const std::size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
    if (b == std::string::npos) {
        return 0;
    }
    const std::string meta = input.substr(0, a), results = input.substr(a + 1, b - a - 1),
                      timing = input.substr(b + 1);
    ShardFolder shard;
    std::string error;
    if (!readShardTexts("shard", meta, results, timing, shard, error)) {
        FUZZ_CHECK(error.rfind("shard/", 0) == 0 && error.find('\n') == std::string::npos,
                   "a refusal names the folder's file, on one line");
        return 0;
    }
    const std::size_t fields = csvFields(shard.header).size();
    FUZZ_CHECK(shard.rows.size() == shard.timings.size(), "a timing row for every row");
    std::string joined = shard.header + "\n", times = std::string(kTimingHeader) + "\n";
    for (const auto& [k, line] : shard.rows) {
        FUZZ_CHECK(csvFields(line).size() == fields, "every row of the header's fields");
        FUZZ_CHECK(k >= 0 && k < shard.range.cases && k % shard.range.shards == shard.range.shard - 1,
                   "every row a case of its shard");
        FUZZ_CHECK(shard.timings.count(k) == 1, "its timing row");
        joined += line + "\n";
        times += shard.timings[k] + "\n";
    }
    ShardFolder merged;
    FUZZ_CHECK(readShardTexts("merged", shard.identity + "shard=merged\n", joined, times, merged, error),
               error.c_str());
    FUZZ_CHECK(merged.rows == shard.rows && merged.timings == shard.timings && merged.identity == shard.identity,
               "a merge of one folder reads back as the folder");
    return 0;
}
