// Fuzzes the floors reader: a floors file it accepts gives one report line
// per floor, each "ok" or "LOW"; a bad one is refused with the file and the
// line it stopped at, which the text has.
//
// Input: a floors file's text, checked against a few flights of two families.
#include "fuzz/fuzz_check.h"
#include "sim/campaign/runner.h"
#include "sim/campaign/statistics.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace simcampaign;

namespace {

Table flights() {
    Table t;
    t.header = {"case", "family", "index"};
    t.header.insert(t.header.end(), kSummaryColumns, kSummaryColumns + kSummaryColumnCount);
    const char* const results[] = {"stopped", "crashed", "stopped_off_runway", "hung"};
    for (int i = 0; i < 6; ++i) {
        std::vector<std::string> row(t.header.size());
        row[0] = std::to_string(i);
        row[1] = i < 4 ? "final" : "hac";
        row[2] = std::to_string(i);
        row[static_cast<std::size_t>(t.column("result"))] = results[i % 4];
        row[static_cast<std::size_t>(t.column("expectation_met"))] = i % 2 == 0 ? "1" : "0";
        row[static_cast<std::size_t>(t.column("touchdown_sink"))] = i == 3 ? "nan" : std::to_string(0.5 * i);
        row[static_cast<std::size_t>(t.column("touchdown_across"))] = std::to_string(-3.0 + i);
        t.rows.push_back(row);
    }
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Table t = flights();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string report;
    bool bad = false;
    const bool held = checkFloorsText(t, text, "f.floors", report, bad);
    if (bad) {
        FUZZ_CHECK(!held && report.rfind("f.floors:", 0) == 0, "a refusal names the file");
        const long line = std::strtol(report.c_str() + 9, nullptr, 10);
        const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
        FUZZ_CHECK(line >= 1 && line <= lines, "the line it names is one of the text's");
        FUZZ_CHECK(report.find('\n') == std::string::npos && report.size() < 400, "one short line");
        return 0;
    }
    std::size_t ok = 0, low = 0, lines = 0;
    for (std::size_t at = 0; at < report.size(); at = report.find('\n', at) + 1) {
        ++lines;
        ok += report.compare(at, 6, "  ok  ") == 0 ? 1 : 0;
        low += report.compare(at, 6, "  LOW ") == 0 ? 1 : 0;
        if (report.find('\n', at) == std::string::npos) {
            break;
        }
    }
    FUZZ_CHECK(ok + low == lines, "each report line ok or LOW");
    FUZZ_CHECK(held == (low == 0), "the floors hold when no line is LOW");
    return 0;
}
