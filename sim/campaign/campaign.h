// A dispersion campaign: families of flights, each case a scenario whose
// values are drawn from stated distributions by a generator of its own,
// seeded by (campaign seed, family name, case index). Read from a
// line-based text file (format in sim/README.md, "Campaigns").
#pragma once

#include "sim/host/scenario.h"

#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

namespace simcampaign {

// How a dispersed value is drawn.
enum class DistributionKind {
    Fixed,   // one value
    Uniform, // uniform between two values
    Normal,  // normal with mean and standard deviation, optionally limited (drawn again outside)
    Choice,  // one of a list, at random
    Sweep,   // one of a list, in turn: case index modulo the list's length
};

struct Distribution {
    DistributionKind kind = DistributionKind::Fixed;
    double a = 0.0;        // Fixed value, Uniform low, Normal mean
    double b = 0.0;        // Uniform high, Normal standard deviation
    bool limited = false;  // Normal: limits given
    double low = 0.0;      // Normal limits
    double high = 0.0;
    std::vector<double> values;     // Choice, Sweep: numbers (SI, radians)
    std::vector<std::string> words; // Choice, Sweep of words (site, j2); Fixed word
};

// A dispersed scenario value of a family.
struct Dispersion {
    std::string name;    // parameter name as written ("speed", "site", "density_band")
    std::string column;  // its results.csv column ("density_band_20000_60000")
    double bandLow = 0.0, bandHigh = 0.0; // m, density_band only
    Distribution distribution;
    int line = 0;        // line of the campaign file
};

// A runway direction of the host's files: a base and the label the panel shows.
struct Site {
    std::string base;     // as in the planet file
    std::string runway;   // "RW15"
    int runwayIndex = 0;  // position in the panel's runway list
    double thresholdLat = 0.0, thresholdLon = 0.0; // rad
    double course = 0.0;  // rad, threshold toward the far end, clockwise from north
    std::string name() const { return base + "/" + runway; }
};

struct Family {
    std::string name;
    int count = 0;
    int line = 0;                    // line of its `family` statement
    std::string baseText;            // the scenario lines the cases start from
    std::vector<std::pair<std::string, int>> baseOrigin; // file and line of each base line
    simhost::Scenario base;          // those lines read
    std::vector<Dispersion> dispersions;
    std::vector<std::pair<double, double>> windShape; // m, factor: the wind's strength by altitude
    std::vector<Site> sites;         // the sites `site` draws from (in the order of the host's files)
};

struct Campaign {
    std::string path;
    std::uint64_t seed = 1;
    double wallLimit = 600.0; // s of CPU time a flight may use before it counts as hung (runner.h)
    // `limits warn|enforce`: how every flight of the campaign takes its
    // vessel's limits, over its scenario's; unset, each scenario's own.
    bool limitsGiven = false;
    simhost::LimitsMode limits = simhost::LimitsMode::Enforce;
    std::vector<Family> families;
    std::vector<std::string> columns; // every dispersion column, in order of first appearance
    std::string hostFolder;           // of the first family, for the site list
    // Of the campaign file's text and its base scenarios' texts: shards of
    // one campaign carry the same, whatever folder they were flown from.
    std::uint64_t digest = 0;
};

// Flights of one campaign at most (a standard campaign is 1 000; 100 000
// flights of 3 s of CPU each are some 3.5 CPU-days, and every case is
// generated and read before the first flies).
constexpr int kMaxCampaignCases = 100000;
// Bytes of a campaign file and of each of its base scenarios.
constexpr std::size_t kCampaignFileSizeMax = simhost::limits::kFileSizeMax;

// A 64-bit FNV-1a digest of `text`, continuing from `digest` (0: a new one).
std::uint64_t textDigest(const std::string& text, std::uint64_t digest = 0);

struct CampaignParse {
    std::optional<Campaign> campaign;
    std::string error; // "file:line: reason"
};

// Reads and checks a campaign file: every family's base scenario is read,
// every dispersion's range checked against what the world takes, and
// (through generateCase) every case of the campaign generated and read as
// a scenario, so that a bad campaign is refused before anything flies.
CampaignParse parseCampaignFile(const std::string& path, const simhost::ControlExists& controlExists = {});
CampaignParse parseCampaignText(const std::string& text, const std::string& path,
                                const simhost::ControlExists& controlExists = {});

// One case of a campaign.
struct Case {
    int ordinal = 0;   // position in the whole campaign (families in order, indices from 0)
    int family = 0;    // index into Campaign::families
    int index = 0;     // within the family
    std::vector<std::string> values; // per Campaign::columns; empty when the family does not disperse it
    std::string scenarioText;        // an ordinary scenario file
};

// Total number of cases.
int caseCount(const Campaign& c);
// The case with the given ordinal: values drawn, scenario written.
Case generateCase(const Campaign& c, int ordinal);

// The runway directions of the host folder's planet file, in the panel's
// order; empty with `error` set when the files cannot be read.
std::vector<Site> readSites(const std::string& hostFolder, std::string& error);

// Writes a scenario as a scenario file that reads back to the same values
// (numbers with 17 significant digits, angles in radians).
std::string writeScenario(const simhost::Scenario& s);
// The same for a person to read, as a campaign writes a failing case: angles
// in degrees and every number in the fewest digits that read back to the
// same values, the host folder and vessel file relative to `folder` (where
// the file goes).
std::string readableScenario(const simhost::Scenario& s, const std::filesystem::path& folder);

} // namespace simcampaign
