// Campaign statistics from results.csv alone, so that a merged campaign and
// a single run give the same text.
#include "sim/campaign/statistics.h"

#include "sim/campaign/parameters.h"
#include "sim/campaign/runner.h"
#include "sim/host/output_file.h"
#include "sim/host/scenario.h"
#include "sim/world/sim_world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace simcampaign {
namespace {

constexpr int kParameterBins = 5;       // equal-count bins of a numeric value for the failure causes
constexpr std::size_t kMaxValuesBinned = 6; // a value drawn from at most this many numbers gets a bin per number
constexpr int kMinCauseInBin = 2;       // flights of a cause a bin needs before it is named as a trigger
constexpr std::size_t kTriggersShown = 2; // values named per cause
constexpr double kKmFrom = 10000.0;     // m: lengths this long or longer are shown in km
constexpr double kKnotsPerMs = 3600.0 / 1852.0; // a pilot reads the wind in knots (1 nmi = 1852 m)

double toNumber(const std::string& s) {
    if (s.empty()) {
        return std::nan("");
    }
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? std::nan("") : v;
}

// Percentile (0..100) of finite values by linear interpolation; NaN when none.
double percentile(std::vector<double> v, double p) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); }), v.end());
    if (v.empty()) {
        return std::nan("");
    }
    std::sort(v.begin(), v.end());
    const double pos = p / 100.0 * static_cast<double>(v.size() - 1);
    const std::size_t lo = static_cast<std::size_t>(pos);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (pos - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

std::string fmt(const char* format, double v) {
    if (!std::isfinite(v)) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string pct(std::size_t n, std::size_t of) {
    return of == 0 ? "-" : fmt("%.1f%%", 100.0 * static_cast<double>(n) / static_cast<double>(of));
}

// A table of text with aligned columns: the first left, the others right.
std::string aligned(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& r : rows) {
        width.resize(std::max(width.size(), r.size()), 0);
        for (std::size_t i = 0; i < r.size(); ++i) {
            width[i] = std::max(width[i], r[i].size());
        }
    }
    std::string out;
    for (const auto& r : rows) {
        std::string line = "  ";
        for (std::size_t i = 0; i < r.size(); ++i) {
            const std::string pad(width[i] - r[i].size(), ' ');
            line += i == 0 ? r[i] + pad : "  " + pad + r[i];
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line + "\n";
    }
    return out;
}

// The summary's limits_exceeded ("overstress+gear_overspeed") as the causes
// read: "overstress, gear overspeed".
std::string limitCauses(std::string past) {
    std::replace(past.begin(), past.end(), '_', ' ');
    for (std::size_t at = past.find('+'); at != std::string::npos; at = past.find('+', at)) {
        past.replace(at, 1, ", ");
    }
    return past;
}

// Why a flight failed (empty when it met its expectation).
std::string causeOf(const Table& t, const std::vector<std::string>& row) {
    auto field = [&](const char* name) {
        const int c = t.column(name);
        return c >= 0 && c < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(c)] : std::string();
    };
    if (field("expectation_met") == "1") {
        return "";
    }
    const std::string result = field("result");
    if (result == "crashed") {
        return "crashed: " + field("crash_cause");
    }
    if (result == "stopped" && field("touchdown_hard") == "1") {
        return "stopped: hard touchdown";
    }
    if (result == "stopped" && field("touchdown_gear_down") == "0") {
        return "stopped: gear not down";
    }
    // Past a limit, where that alone failed it: the limits enforced and the
    // run ending as its scenario expects.
    const std::string expected = field("expected");
    const bool endedAsMeant = result == expected || (expected == "ei" && result == "ei_reached") ||
                              (expected == "time_limit" && result == "timeout") || expected == "status";
    if (const std::string past = field("limits_exceeded");
        field("limits_mode") == "enforce" && endedAsMeant && !past.empty() && past != "none") {
        return "limits: " + limitCauses(past);
    }
    return result;
}

using Rows = std::vector<const std::vector<std::string>*>;

// The rows of one family ("" or "all": every row).
Rows familyRows(const Table& t, const std::string& family) {
    const int cFamily = t.column("family");
    Rows rows;
    for (const auto& r : t.rows) {
        if (family.empty() || family == "all" || r[static_cast<std::size_t>(cFamily)] == family) {
            rows.push_back(&r);
        }
    }
    return rows;
}

// A numeric column of the rows (NaN where empty or not a number), optionally its magnitude.
std::vector<double> columnValues(const Table& t, const Rows& rows, const char* name, bool absolute) {
    std::vector<double> v;
    const int c = t.column(name);
    for (const auto* r : rows) {
        const double x = c >= 0 ? toNumber((*r)[static_cast<std::size_t>(c)]) : std::nan("");
        v.push_back(absolute ? std::fabs(x) : x);
    }
    return v;
}

// One bin of a dispersed value: its range and the rows (indices into the table) that drew it.
struct Bin {
    double lo = 0.0, hi = 0.0;
    std::vector<std::size_t> members;
};

// Equal-count bins of (value, row) pairs sorted by value; rows of one value stay in one bin.
void equalCountBins(const std::vector<std::pair<double, std::size_t>>& v, int count, std::vector<Bin>& out) {
    std::size_t begin = 0;
    for (int b = 0; b < count && begin < v.size(); ++b) {
        std::size_t end = b + 1 == count ? v.size() : v.size() * static_cast<std::size_t>(b + 1) / count;
        end = std::max(end, begin + 1);
        while (end < v.size() && v[end].first == v[end - 1].first) {
            ++end;
        }
        Bin bin{v[begin].first, v[end - 1].first, {}};
        for (std::size_t k = begin; k < end; ++k) {
            bin.members.push_back(v[k].second);
        }
        out.push_back(std::move(bin));
        begin = end;
    }
}

// The bins of a numeric value, in rising order: one per number when it was
// drawn from a few (a choice of steps), otherwise equal-count bins that never
// straddle zero, so that a signed value (a crosswind from either side) shows
// each side apart. `values` is sorted by value.
std::vector<Bin> valueBins(const std::vector<std::pair<double, std::size_t>>& values) {
    std::vector<Bin> bins;
    std::set<double> distinct;
    for (const auto& [x, row] : values) {
        distinct.insert(x);
    }
    if (distinct.size() <= kMaxValuesBinned) {
        for (const auto& [x, row] : values) {
            if (bins.empty() || bins.back().lo != x) {
                bins.push_back(Bin{x, x, {}});
            }
            bins.back().members.push_back(row);
        }
        return bins;
    }
    const auto firstPositive = std::find_if(values.begin(), values.end(), [](const auto& p) { return p.first >= 0.0; });
    const std::size_t negatives = static_cast<std::size_t>(firstPositive - values.begin());
    if (negatives == 0 || negatives == values.size()) {
        equalCountBins(values, kParameterBins, bins);
        return bins;
    }
    const int below = std::clamp(static_cast<int>(std::lround(kParameterBins * static_cast<double>(negatives) /
                                                              static_cast<double>(values.size()))),
                                 1, kParameterBins - 1);
    equalCountBins({values.begin(), firstPositive}, below, bins);
    equalCountBins({firstPositive, values.end()}, kParameterBins - below, bins);
    return bins;
}

// A bin's range in the value's unit, rounded to what tells the bins apart:
// "3.2..4.7 m/s (6.3..9.2 kt)", "14.95..15.33 km", "0.05 s".
std::string binLabel(const std::string& column, double lo, double hi, double spanOfAll) {
    const std::string base = column.rfind("density_band", 0) == 0 ? "density_band" : column;
    const ParameterSpec* spec = findParameter(base);
    std::string unit = spec != nullptr ? spec->displayUnit : "";
    double scale = 1.0;
    if (unit == "m" && std::max(std::fabs(lo), std::fabs(hi)) >= kKmFrom) {
        unit = "km";
        scale = 1.0 / 1000.0;
    }
    // A twentieth of the whole spread, in the unit shown, sets the decimals.
    const double step = spanOfAll * scale / 20.0;
    const int decimals = step > 0.0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 4) : 2;
    auto range = [&](double a, double b, double s) {
        char text[96];
        if (a == b) {
            std::snprintf(text, sizeof text, "%.*f", decimals, a * s);
        } else {
            std::snprintf(text, sizeof text, "%.*f..%.*f", decimals, a * s, decimals, b * s);
        }
        return std::string(text);
    };
    std::string label = range(lo, hi, scale) + (unit.empty() ? "" : " " + unit);
    if (base == "crosswind" || base == "wind_speed") {
        label += " (" + range(lo, hi, kKnotsPerMs) + " kt)";
    }
    return label;
}

} // namespace

int Table::column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool readTable(const std::string& path, Table& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    table = Table{};
    if (std::getline(in, line)) {
        table.header = csvFields(line);
    }
    while (std::getline(in, line)) {
        if (!line.empty()) {
            table.rows.push_back(csvFields(line));
            table.rows.back().resize(table.header.size());
        }
    }
    return true;
}

// Each family's peaks against the vessel's limits (median/max of the
// flights' peaks in the air, the limit, the flights past it), whether or not
// the campaign let them pass as expected.
std::string limitsTable(const Table& t, const std::vector<std::string>& families) {
    struct Limit {
        const char* peak;
        const char* limit;
        const char* title;
        double unit; // the column's unit in the summary's
        const char* format;
    };
    const Limit limits[] = {
        {"peak_dynamic_pressure", "limit_dynamic_pressure", "q kPa", 1000.0, "%.1f"},
        {"peak_normal_load", "limit_normal_load", "normal load g", 1.0, "%.2f"},
        {"peak_gear_speed", "limit_gear_speed", "gear KEAS", simworld::kKnot, "%.0f"},
        {"peak_heating", "limit_heating", "heating kW/m^2", 1000.0, "%.0f"},
    };
    std::vector<std::vector<std::string>> rows{{"family"}};
    for (const Limit& l : limits) {
        rows[0].push_back(std::string(l.title) + " p50/max/limit past");
    }
    bool any = false;
    for (const std::string& fam : families) {
        const Rows of = familyRows(t, fam);
        std::vector<std::string> row{fam.empty() ? "all" : fam};
        for (const Limit& l : limits) {
            const std::vector<double> peak = columnValues(t, of, l.peak, false),
                                      limit = columnValues(t, of, l.limit, false);
            std::size_t past = 0;
            double shown = 0.0;
            for (std::size_t i = 0; i < peak.size(); ++i) {
                past += limit[i] > 0.0 && peak[i] > limit[i] ? 1 : 0;
                shown = std::isfinite(limit[i]) ? std::max(shown, limit[i]) : shown;
            }
            any = any || shown > 0.0;
            row.push_back(fmt(l.format, percentile(peak, 50) / l.unit) + "/" + fmt(l.format, percentile(peak, 100) / l.unit) +
                          "/" + (shown > 0.0 ? fmt(l.format, shown / l.unit) : std::string("-")) + " " +
                          std::to_string(past));
        }
        rows.push_back(row);
    }
    return any ? "\nLimits of the vessel (peaks in the air; flights past each)\n" + aligned(rows) : std::string();
}

std::string campaignStatistics(const Table& t, const Table& timing) {
    const int cFamily = t.column("family"), cResult = t.column("result");
    std::vector<std::string> families;
    for (const auto& r : t.rows) {
        if (std::find(families.begin(), families.end(), r[static_cast<std::size_t>(cFamily)]) == families.end()) {
            families.push_back(r[static_cast<std::size_t>(cFamily)]);
        }
    }
    families.push_back(""); // all
    std::map<int, std::pair<double, double>> times; // case -> wall, cpu
    const int tCase = timing.column("case"), tWall = timing.column("wall_s"), tCpu = timing.column("cpu_s");
    if (tCase >= 0 && tWall >= 0 && tCpu >= 0) {
        for (const auto& r : timing.rows) {
            times[std::atoi(r[static_cast<std::size_t>(tCase)].c_str())] = {
                toNumber(r[static_cast<std::size_t>(tWall)]), toNumber(r[static_cast<std::size_t>(tCpu)])};
        }
    }
    const int cCase = t.column("case");

    std::vector<std::vector<std::string>> outcomes{
        {"family", "flights", "on runway", "off runway", "crashed", "other", "as expected"}};
    std::vector<std::vector<std::string>> touchdown{
        {"family", "along p5/p50/p95 m", "|across| p50/p95 m", "sink p50/p95/max m/s", "speed p50 m/s",
         "stop along p50 m"}};
    std::vector<std::vector<std::string>> loads{
        {"family", "load in flight p50/max g", "at touchdown p50/max g", "q p50/max kPa", "propellant p50 kg", "wall p50/max s", "cpu mean s"}};
    for (const std::string& fam : families) {
        const Rows rows = familyRows(t, fam);
        auto values = [&](const char* name, bool absolute = false) { return columnValues(t, rows, name, absolute); };
        std::size_t onRunway = 0, off = 0, crashed = 0, other = 0, met = 0;
        const int cMet = t.column("expectation_met");
        for (const auto* r : rows) {
            const std::string& res = (*r)[static_cast<std::size_t>(cResult)];
            (res == "stopped" ? onRunway : res == "stopped_off_runway" ? off : res == "crashed" ? crashed : other)++;
            met += cMet >= 0 && (*r)[static_cast<std::size_t>(cMet)] == "1" ? 1 : 0;
        }
        const std::string name = fam.empty() ? "all" : fam;
        const std::size_t n = rows.size();
        outcomes.push_back({name, std::to_string(n), pct(onRunway, n), pct(off, n), pct(crashed, n), pct(other, n),
                            pct(met, n)});
        const auto along = values("touchdown_along"), across = values("touchdown_across", true),
                   sink = values("touchdown_sink");
        touchdown.push_back({name,
                             fmt("%.0f", percentile(along, 5)) + "/" + fmt("%.0f", percentile(along, 50)) + "/" +
                                 fmt("%.0f", percentile(along, 95)),
                             fmt("%.1f", percentile(across, 50)) + "/" + fmt("%.1f", percentile(across, 95)),
                             fmt("%.2f", percentile(sink, 50)) + "/" + fmt("%.2f", percentile(sink, 95)) + "/" +
                                 fmt("%.2f", percentile(sink, 100)),
                             fmt("%.1f", percentile(values("touchdown_speed"), 50)),
                             fmt("%.0f", percentile(values("stop_along"), 50))});
        // A campaign of an older build has only max_load, the two together.
        const bool split = t.column("max_load_in_flight") >= 0;
        const auto load = values(split ? "max_load_in_flight" : "max_load"), q = values("max_dynamic_pressure");
        const auto ground = values("max_load_ground");
        std::vector<double> wall, cpu;
        for (const auto* r : rows) {
            auto it = times.find(std::atoi((*r)[static_cast<std::size_t>(cCase)].c_str()));
            if (it != times.end()) {
                wall.push_back(it->second.first);
                cpu.push_back(it->second.second);
            }
        }
        double cpuSum = 0.0;
        for (double x : cpu) {
            cpuSum += x;
        }
        loads.push_back({name, fmt("%.2f", percentile(load, 50)) + "/" + fmt("%.2f", percentile(load, 100)),
                         split ? fmt("%.2f", percentile(ground, 50)) + "/" + fmt("%.2f", percentile(ground, 100)) : "-",
                         fmt("%.1f", percentile(q, 50) / 1000.0) + "/" + fmt("%.1f", percentile(q, 100) / 1000.0),
                         fmt("%.0f", percentile(values("propellant_used"), 50)),
                         fmt("%.2f", percentile(wall, 50)) + "/" + fmt("%.2f", percentile(wall, 100)),
                         cpu.empty() ? "-" : fmt("%.3f", cpuSum / static_cast<double>(cpu.size()))});
    }

    // Failure causes, most frequent first, each with the drawn values whose
    // bins hold it most often against its share overall.
    std::map<std::string, std::vector<std::size_t>> byCause;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const std::string cause = causeOf(t, t.rows[i]);
        if (!cause.empty()) {
            byCause[cause].push_back(i);
        }
    }
    std::vector<std::pair<std::string, std::vector<std::size_t>>> causes(byCause.begin(), byCause.end());
    std::stable_sort(causes.begin(), causes.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    const int firstParameter = t.column("index") + 1, lastParameter = cResult; // drawn values lie between
    std::string causeText;
    for (const auto& [cause, rowsOf] : causes) {
        const std::set<std::size_t> hit(rowsOf.begin(), rowsOf.end());
        const double overall = static_cast<double>(hit.size()) / static_cast<double>(t.rows.size());
        struct Trigger {
            double lift;
            std::size_t count;
            std::string value; // "family: column", named once per cause
            std::string text;
            int sign;          // -1 a bin below zero, +1 at or above it, 0 a value of one sign
        };
        std::vector<Trigger> triggers;
        // The family "" (all) has no flight of its own: it gives no bins.
        for (std::size_t fc = 0; fc < families.size() * static_cast<std::size_t>(lastParameter - firstParameter); ++fc) {
            const std::string& family = families[fc / static_cast<std::size_t>(lastParameter - firstParameter)];
            const int c = firstParameter + static_cast<int>(fc % static_cast<std::size_t>(lastParameter - firstParameter));
            // Bins, within one family: each word, or ranges of numbers, among the flights that drew this value.
            std::vector<std::pair<double, std::size_t>> numeric;
            std::map<std::string, std::vector<std::size_t>> words;
            for (std::size_t i = 0; i < t.rows.size(); ++i) {
                const std::string& v = t.rows[i][static_cast<std::size_t>(c)];
                if (v.empty() || t.rows[i][static_cast<std::size_t>(cFamily)] != family) {
                    continue;
                }
                const double x = toNumber(v);
                if (std::isfinite(x)) {
                    numeric.emplace_back(x, i);
                } else {
                    words[v].push_back(i);
                }
            }
            struct Labelled {
                std::string label;
                std::vector<std::size_t> members;
                int sign;
            };
            std::vector<Labelled> bins;
            for (auto& [word, members] : words) {
                bins.push_back({word, members, 0});
            }
            if (!numeric.empty()) {
                std::stable_sort(numeric.begin(), numeric.end());
                const bool signedValue = numeric.front().first < 0.0 && numeric.back().first > 0.0;
                const double span = numeric.back().first - numeric.front().first;
                for (Bin& b : valueBins(numeric)) {
                    bins.push_back({binLabel(t.header[static_cast<std::size_t>(c)], b.lo, b.hi, span),
                                    std::move(b.members), signedValue ? (b.lo < 0.0 ? -1 : 1) : 0});
                }
            }
            for (const auto& [label, members, sign] : bins) {
                std::size_t count = 0;
                for (std::size_t m : members) {
                    count += hit.count(m);
                }
                if (count < kMinCauseInBin || members.empty()) {
                    continue;
                }
                const double share = static_cast<double>(count) / static_cast<double>(members.size());
                triggers.push_back(Trigger{share / overall, count, family + ": " + t.header[static_cast<std::size_t>(c)],
                                           label + " (" + std::to_string(count) + " of " +
                                               std::to_string(members.size()) + ")",
                                           sign});
            }
        }
        std::stable_sort(triggers.begin(), triggers.end(), [](const Trigger& a, const Trigger& b) {
            return a.lift != b.lift ? a.lift > b.lift : a.count > b.count;
        });
        // The values most telling first, each named once; a signed value also
        // with its most telling bin on the other side of zero, when it has one.
        std::string named;
        std::set<std::string> valuesNamed;
        for (std::size_t i = 0; i < triggers.size() && valuesNamed.size() < kTriggersShown; ++i) {
            const Trigger& tr = triggers[i];
            if (!(tr.lift > 1.0) || !valuesNamed.insert(tr.value).second) {
                continue;
            }
            std::string text = tr.value + " " + tr.text;
            if (tr.sign != 0) {
                for (std::size_t k = i + 1; k < triggers.size(); ++k) {
                    if (triggers[k].value == tr.value && triggers[k].sign == -tr.sign && triggers[k].lift > 1.0) {
                        text = tr.sign < 0 ? tr.value + " " + tr.text + " and " + triggers[k].text
                                           : tr.value + " " + triggers[k].text + " and " + tr.text;
                        break;
                    }
                }
            }
            named += (named.empty() ? "; most in " : ", ") + text;
        }
        causeText += "  " + cause + ": " + std::to_string(hit.size()) + " (" + pct(hit.size(), t.rows.size()) + ")" +
                     named + "\n";
    }

    std::string out = "Campaign of " + std::to_string(t.rows.size()) + " flights\n\nOutcomes\n" + aligned(outcomes) +
                      "\nTouchdown (flights that touched down; along from the threshold)\n" + aligned(touchdown) +
                      "\nLoads, propellant and time per flight\n" + aligned(loads) + "\nFailure causes\n" +
                      (causeText.empty() ? "  none\n" : causeText) + limitsTable(t, families);
    return out;
}

bool checkFloors(const Table& t, const std::string& floorsPath, std::string& report, bool& bad) {
    std::string text, problem;
    if (!simhost::readBoundedFile(floorsPath, kFloorsFileSizeMax, "floors file", text, problem)) {
        bad = true;
        report = floorsPath + ":0: " + problem;
        return false;
    }
    return checkFloorsText(t, text, floorsPath, report, bad);
}

bool checkFloorsText(const Table& t, const std::string& floors, const std::string& floorsPath, std::string& report,
                     bool& bad) {
    bad = false;
    report.clear();
    std::istringstream in(floors);
    const int cResult = t.column("result"), cMet = t.column("expectation_met");
    bool all = true;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        std::vector<std::string> w;
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string x; words >> x;) {
            w.push_back(x);
        }
        if (w.empty()) {
            continue;
        }
        char* end = nullptr;
        const double limit = w.size() == 4 ? std::strtod(w[3].c_str(), &end) : 0.0;
        if (w.size() != 4 || (w[2] != ">=" && w[2] != "<=") || end == w[3].c_str() || *end != '\0' ||
            !std::isfinite(limit)) {
            bad = true;
            report = floorsPath + ":" + std::to_string(lineNo) + ": a floor is FAMILY FIGURE >=|<= VALUE";
            return false;
        }
        const Rows rows = familyRows(t, w[0]);
        if (rows.empty()) {
            bad = true;
            report = floorsPath + ":" + std::to_string(lineNo) + ": no flight of family " + simhost::quoteText(w[0]);
            return false;
        }
        auto share = [&](auto pred) {
            std::size_t n = 0;
            for (const auto* r : rows) {
                n += pred(*r) ? 1 : 0;
            }
            return static_cast<double>(n) / static_cast<double>(rows.size());
        };
        auto column = [&](const char* name, bool absolute) { return columnValues(t, rows, name, absolute); };
        const std::string& figure = w[1];
        double value = std::nan("");
        if (figure == "on_runway") {
            value = share([&](const auto& r) { return r[static_cast<std::size_t>(cResult)] == "stopped"; });
        } else if (figure == "as_expected") {
            value = share([&](const auto& r) { return cMet >= 0 && r[static_cast<std::size_t>(cMet)] == "1"; });
        } else if (figure == "crashed") {
            value = share([&](const auto& r) { return r[static_cast<std::size_t>(cResult)] == "crashed"; });
        } else if (figure == "sink_p50" || figure == "sink_p95" || figure == "sink_max") {
            const double p = figure == "sink_p50" ? 50.0 : figure == "sink_p95" ? 95.0 : 100.0;
            value = percentile(column("touchdown_sink", false), p);
        } else if (figure == "across_p95") {
            value = percentile(column("touchdown_across", true), 95.0);
        } else {
            bad = true;
            report = floorsPath + ":" + std::to_string(lineNo) + ": unknown figure " + simhost::quoteText(figure) +
                     " (on_runway, as_expected, crashed, sink_p50, sink_p95, sink_max, across_p95)";
            return false;
        }
        const bool holds = w[2] == ">=" ? value >= limit : value <= limit;
        all = all && holds;
        char text[200];
        std::snprintf(text, sizeof text, "  %-4s %-8s %-12s %.4g %s %.4g\n", holds ? "ok" : "LOW", w[0].c_str(),
                      figure.c_str(), value, w[2].c_str(), limit);
        report += text;
    }
    return all;
}

} // namespace simcampaign
