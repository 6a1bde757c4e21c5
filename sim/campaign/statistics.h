// The statistics of a campaign's results.csv: outcomes per family and
// overall, touchdown figures, loads, failure causes ranked with the values
// that trigger them, and the time per flight.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace simcampaign {

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // Column position of a header name, -1 when absent.
    int column(const std::string& name) const;
};

// Reads a CSV file written by csvLine; false when it cannot be read.
bool readTable(const std::string& path, Table& table);

// The statistics as text (the terminal table and summary.txt). `timing`
// may be empty (no wall or CPU times known).
std::string campaignStatistics(const Table& results, const Table& timing);

// Checks the statistics against a floors file: lines "FAMILY FIGURE >= VALUE"
// or "... <= VALUE" (FAMILY a family or "all"; FIGURE on_runway,
// as_expected, crashed (shares 0..1), sink_p50, sink_p95, sink_max (m/s),
// across_p95 (m)). True when every floor holds; `report` tells each one.
// False with `report` = "file:line: reason" on a bad floors file
// (`bad` set then).
bool checkFloors(const Table& results, const std::string& floorsPath, std::string& report, bool& bad);
// The same of a floors file's text (read whole, at most kFloorsFileSizeMax bytes).
bool checkFloorsText(const Table& results, const std::string& text, const std::string& floorsPath,
                     std::string& report, bool& bad);
constexpr std::size_t kFloorsFileSizeMax = 1u << 20; // bytes, 1 MiB (a floors file is a few lines)

} // namespace simcampaign
