// Campaigns: bad campaign files are refused with file:line before anything
// flies; each case is drawn from its own generator, so it is the same alone
// as in any campaign around it; a case written out reads back as the same
// scenario; results survive their CSV; floors judge the statistics.
#include "sim/campaign/campaign.h"
#include "sim/campaign/runner.h"
#include "sim/campaign/statistics.h"
#include "sim/headless_windows/headless_windows.h"
#include "sim/host/module_loader.h"
#include "sim/world/sim_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace simcampaign;

const std::string kFinal = "  start atmosphere latitude 28.7 longitude -80.8 altitude 3000 speed 190 heading 150\n"
                           "  expect stopped\n";

// The runway direction of the campaign's host files by its name.
bool siteNamed(const Campaign& c, const std::string& name, Site& site) {
    std::string error;
    const std::vector<Site> sites = readSites(c.hostFolder, error);
    const auto found = std::find_if(sites.begin(), sites.end(), [&](const Site& s) { return s.name() == name; });
    if (found == sites.end()) {
        return false;
    }
    site = *found;
    return true;
}

Campaign parsed(const std::string& text) {
    const CampaignParse r = parseCampaignText(text, "c.campaign");
    EXPECT_TRUE(r.campaign) << r.error;
    return r.campaign ? *r.campaign : Campaign{};
}

// The scenario of a case without its comment lines (they name the campaign and list the draws).
std::string scenarioBody(const Case& k) {
    const std::size_t start = k.scenarioText.find("# one case");
    return start == std::string::npos ? k.scenarioText : k.scenarioText.substr(start);
}

// Hunts bad campaign input that would fly, or a refusal that names the wrong line.
TEST(Campaign, BadInputIsRefusedWithFileAndLine) {
    const struct {
        std::string text;
        std::string error;
    } rows[] = {
        {"sed 1\n", "c.campaign:1: unknown keyword 'sed' (seed, wall_limit, family)"},
        {"family f\n  count 2\n  colour red\nend\n", "c.campaign:3: unknown keyword 'colour' in family 'f'"},
        {"family f\n  count 2\n" + kFinal + "  vary speed uniform 180\nend\n",
         "c.campaign:5: usage: vary speed uniform LOW HIGH"},
        {"family f\n  count 2\n" + kFinal + "  vary speed normal 190\nend\n",
         "c.campaign:5: usage: vary speed normal MEAN SIGMA [LOW HIGH]"},
        {"family f\n  count 2\n" + kFinal + "  vary speed choice\nend\n", "c.campaign:5: usage: vary speed choice VALUE..."},
        {"family f\n  count 2\n" + kFinal + "  vary density_scale uniform 0.3 1.1\nend\n",
         "c.campaign:5: density_scale reaches 0.3, beyond what the world takes (0.5 to 2)"},
        {"family f\n  count 2\n" + kFinal + "  vary step normal 0.05 0.01 0.01 2\nend\n",
         "c.campaign:5: step reaches 2 s, beyond what the world takes (0.001 to 1 s)"},
        {"family f\n  count 2\n" + kFinal + "  vary speed unform 1 2\nend\n",
         "c.campaign:5: unknown distribution 'unform' (fixed, uniform, normal, choice, sweep)"},
        {"family f\n  count 0\n" + kFinal + "end\n",
         "c.campaign:2: count must lie from 1 to 100000 (a campaign flies at most 100000 flights)"},
        // The limit holds for the whole campaign, not each family.
        {"family a\n  count 60000\n" + kFinal + "end\nfamily b\n  count 50000\n" + kFinal + "end\n",
         "c.campaign:7: count must lie from 1 to 40000"},
        {"family f\n" + kFinal + "end\n", "c.campaign:1: family 'f' has no count"},
        {"family f\n  count 2\n" + kFinal, "c.campaign:4: family 'f' has no 'end'"},
        {"family f\n  count 2\n" + kFinal + "  vary periapsis uniform 200km 300km\nend\n",
         "c.campaign:5: 'periapsis' is no value of family 'f''s start kind"},
        {"family f\n  count 2\n" + kFinal + "  vary site choice Atlantis\nend\n",
         "c.campaign:5: no site 'Atlantis' in the host files"},
        {"family f\n  count 2\n  step 5\n" + kFinal + "end\n", "c.campaign:3: step '5' outside 0.001..1 s"},
        {"family f\n  count 2\n" + kFinal + "  at 0 command \"Dovrane\"\nend\n",
         "c.campaign:5: a family has no pilot actions: the campaign engages at engage_time and picks the site"},
        {"family f\n  count 2\n  time_limit 100\n" + kFinal + "  vary engage_time uniform 50 150\nend\n",
         "c.campaign:1: case 'f'#"},
        {"family f\n  count 2\n" + kFinal + "  vary azimuth uniform -5 5\nend\n",
         "c.campaign:1: family 'f' places its start from the runway: it needs range"},
        {"", "c.campaign:1: no family: a campaign needs at least one"},
        // A message quotes at most 32 characters of what it refuses.
        {std::string(1 << 20, 'k') + "\n", "c.campaign:1: unknown keyword '" + std::string(32, 'k') + "...' (seed"},
        {"family " + std::string(300, 'f') + "\n", "c.campaign:1: family '" + std::string(32, 'f') + "...' has no 'end'"},
    };
    for (const auto& row : rows) {
        const CampaignParse r = parseCampaignText(row.text, "c.campaign");
        EXPECT_FALSE(r.campaign) << row.text;
        EXPECT_EQ(r.error.substr(0, row.error.size()), row.error) << row.text;
    }
}

// Hunts a site reader that knows only the planet file's list: a stock
// install's layout (DIR folders of BASE-V2.0 files, runways in the object
// list) gave no site, so a campaign over it could not draw one. Its bases
// come in the module's order (file names), each runway where the list
// layout puts the same one (the host's placement differs by metres).
TEST(Campaign, SitesOfAStockLayoutAreTheListLayoutsRunways) {
    std::string error;
    const std::vector<Site> list = readSites(simworld::dataDirectory() + "/host", error);
    ASSERT_FALSE(list.empty()) << error;
    const std::vector<Site> stock = readSites(simworld::dataDirectory() + "/stock-host", error);
    ASSERT_FALSE(stock.empty()) << error;
    std::vector<std::string> bases;
    for (const Site& s : stock) {
        if (bases.empty() || bases.back() != s.base) bases.push_back(s.base);
        const auto same = std::find_if(list.begin(), list.end(), [&](const Site& l) { return l.name() == s.name(); });
        ASSERT_NE(same, list.end()) << s.name();
        EXPECT_EQ(same->runwayIndex, s.runwayIndex) << s.name();
        EXPECT_NEAR(same->thresholdLat * simworld::kEarthRadius, s.thresholdLat * simworld::kEarthRadius, 10.0) << s.name();
        EXPECT_NEAR(same->thresholdLon * simworld::kEarthRadius * std::cos(s.thresholdLat),
                    s.thresholdLon * simworld::kEarthRadius * std::cos(s.thresholdLat), 10.0) << s.name();
        EXPECT_NEAR(same->course, s.course, 1e-3) << s.name();
    }
    EXPECT_EQ(bases, (std::vector<std::string>{"Edwards", "Kennedy", "Moron", "WhiteSands", "Zaragoza"}));
}

// Hunts cases that depend on their neighbours: another family before them,
// another dispersion beside them, or the order in which they are made.
TEST(Campaign, EachCaseDrawsFromItsOwnGenerator) {
    const std::string b = "family b\n  count 6\n" + kFinal +
                          "  vary speed normal 190 5 180 200\n  vary fpa uniform -8 -6\n  vary site sweep every\nend\n";
    const Campaign alone = parsed("seed 5\n" + b);
    const Campaign after = parsed("seed 5\nfamily a\n  count 3\n" + kFinal + "  vary aoa uniform 3 6\nend\n" + b);
    const std::string bWithMore = "family b\n  count 6\n" + kFinal +
                                  "  vary speed normal 190 5 180 200\n  vary engage_time uniform 0 1\n"
                                  "  vary fpa uniform -8 -6\n  vary site sweep every\nend\n";
    const Campaign wider = parsed("seed 5\n" + bWithMore);
    const Campaign otherSeed = parsed("seed 6\n" + b);
    std::string error;
    const std::size_t sites = readSites(alone.hostFolder, error).size();
    ASSERT_GT(sites, 2u) << error;
    for (int i = 0; i < 6; ++i) {
        const Case k = generateCase(alone, i);
        EXPECT_EQ(scenarioBody(k), scenarioBody(generateCase(after, 3 + i))) << i;
        EXPECT_EQ(scenarioBody(k), scenarioBody(generateCase(alone, i))) << i;
        EXPECT_NE(scenarioBody(k), scenarioBody(generateCase(otherSeed, i))) << i;
        const Case w = generateCase(wider, i);
        EXPECT_EQ(k.values[0], w.values[0]); // speed
        EXPECT_EQ(k.values[1], w.values[2]); // fpa
        EXPECT_EQ(k.values[2], w.values[3]); // site
        // A sweep goes through the host's runway directions in turn.
        EXPECT_EQ(k.values[2], readSites(alone.hostFolder, error)[static_cast<std::size_t>(i) % sites].name());
        const double speed = std::stod(k.values[0]);
        EXPECT_TRUE(speed >= 180.0 && speed <= 200.0) << speed;
    }
}

// Hunts a written case that flies differently from the case drawn: it must
// read back to the same scenario, which writes the same text again.
TEST(Campaign, AWrittenCaseReadsBackToTheSameScenario) {
    const Campaign c = parsed("family o\n  count 3\n  start orbit periapsis 290km apoapsis 310km inclination 51.6\n"
                              "  time_limit 9000\n  warp 1\n  vary node uniform 0 360\n  vary j2 choice on off\n"
                              "  vary site choice Edwards\n  vary engage_time uniform 0 10\n"
                              "  vary density_band 20km 60km uniform 0.9 1.1\n  vary propellant uniform 4000 6000\n"
                              "  vary wind_speed uniform 0 10\n  vary crosswind uniform -3 3\nend\n"
                              "family a\n  count 2\n" + kFinal + "  vary range uniform 14km 16km\n"
                              "  vary heading_offset uniform -2 2\n  vary site sweep Kennedy\n"
                              "  vary turbulence uniform 1 15\nend\n");
    for (int i = 0; i < caseCount(c); ++i) {
        const Case k = generateCase(c, i);
        const simhost::ParseResult r = simhost::parseScenarioText(k.scenarioText, "case.scn");
        ASSERT_TRUE(r.scenario) << r.error << "\n" << k.scenarioText;
        EXPECT_EQ(writeScenario(*r.scenario), scenarioBody(k));
        EXPECT_EQ(r.scenario->warp, i < 3 ? 1.0 : 0.0); // the orbit family's time acceleration is carried
        // Its readable form (a failing case's file) reads back to the very same
        // scenario from the folder it is written for: degrees, paths relative to it.
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        const std::string readable = readableScenario(*r.scenario, folder);
        const simhost::ParseResult back = simhost::parseScenarioText(readable, (folder / "case.scn").string());
        ASSERT_TRUE(back.scenario) << back.error << "\n" << readable;
        EXPECT_EQ(writeScenario(*back.scenario), scenarioBody(k)) << readable;
        // An angle left in radians (no degrees give it exactly) is shown in degrees beside it.
        EXPECT_EQ(readable.find("rad ") == std::string::npos && readable.find("rad\n") == std::string::npos,
                  readable.find("# in degrees") == std::string::npos)
            << readable;
        EXPECT_EQ(readable.find("host \"/"), std::string::npos) << readable;
    }
    // The runway-relative start lies where it was put: 14-16 km from the threshold.
    const simhost::ParseResult r = simhost::parseScenarioText(generateCase(c, 3).scenarioText, "case.scn");
    ASSERT_TRUE(r.scenario);
    Site kennedy;
    ASSERT_TRUE(siteNamed(c, "Kennedy/RW15", kennedy));
    const double d = 6371010.0 * std::acos(std::sin(kennedy.thresholdLat) * std::sin(r.scenario->atmosphere.latitude) +
                                           std::cos(kennedy.thresholdLat) * std::cos(r.scenario->atmosphere.latitude) *
                                               std::cos(r.scenario->atmosphere.longitude - kennedy.thresholdLon));
    EXPECT_TRUE(d > 13999.0 && d < 16001.0) << d;
}

// Hunts cases in turbulence that share one field of gusts (or lose it when
// written), and a family's own seed that the generator overwrites.
TEST(Campaign, EachCaseInTurbulenceMeetsGustsOfItsOwn) {
    const Campaign c = parsed("family a\n  count 3\n" + kFinal + "  turbulence light\nend\n"
                              "family b\n  count 1\n" + kFinal + "  turbulence light\n  turbulence_seed 77\nend\n"
                              "family c\n  count 1\n" + kFinal + "end\n");
    std::vector<std::uint64_t> seeds;
    for (int i = 0; i < caseCount(c); ++i) {
        const simhost::ParseResult r = simhost::parseScenarioText(generateCase(c, i).scenarioText, "case.scn");
        ASSERT_TRUE(r.scenario) << r.error;
        seeds.push_back(r.scenario->turbulenceSeed.value_or(0));
        EXPECT_EQ(r.scenario->turbulence, i < 4 ? simworld::kTurbulenceLight : 0.0) << i;
    }
    EXPECT_NE(seeds[0], seeds[1]);
    EXPECT_NE(seeds[1], seeds[2]);
    EXPECT_NE(seeds[0], seeds[2]);
    EXPECT_EQ(seeds[3], 77u);
    EXPECT_EQ(seeds[4], 0u); // still air: no seed written
}

// Hunts a wind without its surface layer: inside 300 m the wind falls off as the one-seventh power of
// height (the crosswind is its 10 m value, the upper wind its shape's value at 300 m), and above the layer
// the crosswind is the layer top's and the shape's rows are kept. Hunts too a layer, or a start placed
// from the site, left on the sphere under a site above the sea: both stand on the runway's ground as the
// world's terrain has it (White Sands 1 193 m up), and on the sphere with the elevation off.
TEST(Campaign, WindHasASurfaceLayer) {
    const struct {
        const char* site;
        const char* elevation; // the family's line, or none
        bool raised;
    } cases[] = {
        {"Kennedy/RW15", "", true}, {"WhiteSands/RW17", "", true}, {"WhiteSands/RW17", "  elevation off\n", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.site) + (k.raised ? "" : ", elevation off"));
        const Campaign c = parsed("family a\n  count 1\n" + kFinal + k.elevation + "  vary site fixed " + k.site +
                                  "\n  vary range fixed 15km\n  vary wind_speed fixed 20\n"
                                  "  vary wind_from fixed 90\n  vary crosswind fixed 5\nend\n");
        const simhost::ParseResult r = simhost::parseScenarioText(generateCase(c, 0).scenarioText, "case.scn");
        ASSERT_TRUE(r.scenario);
        Site site;
        ASSERT_TRUE(siteNamed(c, k.site, site));
        const double ground =
            k.raised ? simworld::terrainElevation(simworld::landingSiteTerrain(), site.thresholdLat, site.thresholdLon)
                     : 0.0;
        EXPECT_GT(ground, k.raised ? 3.0 : -1.0);
        EXPECT_DOUBLE_EQ(r.scenario->atmosphere.altitude, 3000.0 + ground);
        const double course = site.course;
        // Wind from the east (the air moving west, U) plus a crosswind from the right of the course (C).
        const double deg = 3.14159265358979323846 / 180.0;
        const double top = 0.3 + 0.7 * 300.0 / 10000.0; // the default shape at 300 m
        const double expectedRows[][2] = {{10.0, 0.0},     {30.0, 0.0},     {100.0, 0.0},    {300.0, 0.0},
                                          {10000.0, 1.0},  {15000.0, 1.0},  {30000.0, 0.3},  {50000.0, 0.0}};
        const auto& rows = r.scenario->wind;
        ASSERT_EQ(rows.size(), std::size(expectedRows));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double alt = expectedRows[i][0];
            const double layer = std::min(alt, 300.0);
            const double U = alt <= 300.0 ? 20.0 * top * std::pow(alt / 300.0, 1.0 / 7.0) : 20.0 * expectedRows[i][1];
            const double C = 5.0 * std::pow(layer / 10.0, 1.0 / 7.0);
            EXPECT_NEAR(rows[i].altitude, ground + alt, 1e-6);
            EXPECT_NEAR(rows[i].east, -U * std::sin(90.0 * deg) - C * std::sin(course + 90.0 * deg), 1e-9) << alt;
            EXPECT_NEAR(rows[i].north, -U * std::cos(90.0 * deg) - C * std::cos(course + 90.0 * deg), 1e-9) << alt;
        }
    }
}

// Hunts a result field that a comma, a quote or a blank would split.
TEST(Campaign, ResultFieldsSurviveTheirCsvLine) {
    const std::vector<std::string> fields{"1", "final", "Flare  VS  -1.2", "a,b", "say \"hi\"", "", "nan"};
    EXPECT_EQ(csvFields(csvLine(fields)), fields);
}

// Hunts a base name that a spreadsheet runs as a formula, and a number or a
// name that the mark taking it off does not give back as it was.
TEST(Campaign, FormulaLikeCellsAreWrittenAsText) {
    const struct {
        std::string field, written;
    } cases[] = {
        {"=HYPERLINK(\"x\")/RW15", "\"'=HYPERLINK(\"\"x\"\")/RW15\""},
        {"+Base/RW04", "'+Base/RW04"},
        {"-Base/RW04", "'-Base/RW04"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"'quoted", "''quoted"},
        {"'", "''"},
        {"-6.25", "-6.25"},
        {"-nan", "-nan"},
        {"+1e3", "+1e3"},
        {"Kennedy/RW15", "Kennedy/RW15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(csvLine({c.field}), c.written);
        EXPECT_EQ(csvFields(csvLine({"0", c.field, "x"})), (std::vector<std::string>{"0", c.field, "x"}));
    }
}

// Hunts floors that pass below their figure, or a floors file whose typo passes.
TEST(Campaign, FloorsJudgeTheStatistics) {
    Table t;
    t.header = {"case", "family", "index", "result", "expectation_met", "touchdown_sink", "touchdown_across"};
    t.rows = {{"0", "a", "0", "stopped", "1", "1.5", "2"},
              {"1", "a", "1", "stopped", "1", "1.7", "-3"},
              {"2", "a", "2", "stopped", "1", "1.6", "1"},
              {"3", "a", "3", "crashed", "0", "8", "5"}};
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("dovrane_floors_" + std::to_string(::getpid()) + ".txt")).string();
    auto check = [&](const std::string& text, bool& bad) {
        std::ofstream(path) << text;
        std::string report;
        const bool held = checkFloors(t, path, report, bad);
        return std::make_pair(held, report);
    };
    bool bad = false;
    EXPECT_TRUE(check("a on_runway >= 0.75\nall crashed <= 0.25\n", bad).first);
    EXPECT_FALSE(check("a on_runway >= 0.8\n", bad).first);
    EXPECT_FALSE(bad);
    EXPECT_FALSE(check("all sink_max <= 3\n", bad).first);
    auto r = check("# floors\na on_runway => 0.8\n", bad);
    EXPECT_TRUE(bad);
    EXPECT_EQ(r.second, path + ":2: a floor is FAMILY FIGURE >=|<= VALUE");
    r = check("b on_runway >= 0.8\n", bad);
    EXPECT_TRUE(bad);
    std::filesystem::remove(path);
    // The statistics name the cause of the failure.
    const std::string text = campaignStatistics(t, Table{});
    EXPECT_NE(text.find("crashed: : 1 (25.0%)"), std::string::npos) << text;
}

// Hunts a campaign's load figure that mixes the gear's impact into the
// manoeuvres' (a firm touchdown tops every flight's max_load).
TEST(Campaign, LoadsAreToldInFlightAndAtTouchdownApart) {
    Table t;
    t.header = {"case", "family", "index", "result", "max_load", "max_load_in_flight", "max_load_ground"};
    t.rows = {{"0", "a", "0", "stopped", "2.01", "1.45", "2.01"},
              {"1", "a", "1", "stopped", "2.05", "1.50", "2.05"},
              {"2", "a", "2", "stopped", "1.60", "1.60", "1.20"}};
    const std::string text = campaignStatistics(t, Table{});
    EXPECT_NE(text.find("load in flight p50/max g  at touchdown p50/max g"), std::string::npos) << text;
    EXPECT_NE(text.find("1.50/1.60               2.01/2.05"), std::string::npos) << text;
}

// Hunts failure causes told in raw SI with six digits, a signed value named
// on one side of zero only, and a bin that straddles zero.
TEST(Campaign, FailureCausesNameEachSideOfASignedValueRoundedInItsUnit) {
    Table t;
    t.header = {"case", "family", "index", "crosswind", "step", "result", "expectation_met"};
    for (int i = 0; i < 20; ++i) {
        const double crosswind = -4.7 + 0.5 * i; // m/s; beyond 3 m/s either way the flight ends beside the runway
        const bool beside = std::fabs(crosswind) > 3.0;
        t.rows.push_back({std::to_string(i), "final", std::to_string(i), std::to_string(crosswind),
                          i % 2 == 0 ? "0.02" : "0.05", beside ? "stopped_off_runway" : "stopped", beside ? "0" : "1"});
    }
    const std::string text = campaignStatistics(t, Table{});
    EXPECT_NE(text.find("stopped_off_runway: 8 (40.0%); most in final: crosswind -4.7..-3.7 m/s (-9.1..-7.2 kt) "
                        "(3 of 3) and 2.8..4.8 m/s (5.4..9.3 kt) (4 of 5)\n"),
              std::string::npos)
        << text;
}

// Hunts a limit named as the cause where it failed nothing (the limits let
// pass, or the flight failed otherwise), or left unnamed where it alone
// failed the flight; and a limits table that miscounts the flights past.
TEST(Campaign, LimitsAreACauseOnlyWhereTheyFailedTheFlight) {
    Table t;
    t.header = {"case", "family", "index", "result", "expected", "expectation_met", "limits_mode", "limits_exceeded",
                "peak_normal_load", "limit_normal_load"};
    t.rows = {{"0", "a", "0", "stopped", "stopped", "0", "enforce", "overstress+gear_overspeed", "2.7", "2.5"},
              {"1", "a", "1", "stopped", "stopped", "1", "warn", "overstress", "2.6", "2.5"},
              {"2", "a", "2", "stopped_off_runway", "stopped", "0", "enforce", "overheat", "2.0", "2.5"},
              {"3", "a", "3", "timeout", "time_limit", "0", "enforce", "overheat", "2.4", "2.5"}};
    const std::string text = campaignStatistics(t, Table{});
    EXPECT_NE(text.find("  limits: overstress, gear overspeed: 1 (25.0%)"), std::string::npos) << text;
    EXPECT_NE(text.find("  limits: overheat: 1 (25.0%)"), std::string::npos) << text;
    EXPECT_NE(text.find("  stopped_off_runway: 1 (25.0%)"), std::string::npos) << text;
    EXPECT_NE(text.find("2.50/2.70/2.50 2"), std::string::npos) << text; // p50/max/limit, two flights past
}

// Hunts a runner that waits for ever on a flight, or stops the campaign
// there: the flight past the wall limit is killed and recorded, the next flies.
TEST(Campaign, AFlightPastTheWallLimitIsRecordedHungAndTheCampaignGoesOn) {
    const Campaign c = parsed("wall_limit 0.3\nfamily orbit\n  count 1\n  time_limit 86400\n"
                              "  start orbit periapsis 300km apoapsis 300km inclination 51.6\nend\n"
                              "family ground\n  count 1\n  start ground latitude 28.6 longitude -80.7\n"
                              "  time_limit 2\nend\n");
    HeadlessWindows windows;
    ASSERT_TRUE(windows.loaded());
    RunOptions options;
    options.jobs = 2;
    options.modulePath = simhost::defaultModulePath();
    options.progress = false;
    const std::vector<CaseResult> results = flyCases(c, {0, 1}, windows, options);
    ASSERT_EQ(results.size(), 2u);
    const std::size_t result = 3 + c.columns.size();
    EXPECT_EQ(results[0].fields[1], "orbit");
    EXPECT_EQ(results[0].fields[result], "hung");
    EXPECT_EQ(results[1].fields[1], "ground");
    EXPECT_EQ(results[1].fields[result], "timeout");
    EXPECT_EQ(results[1].fields[result + 2], "1"); // expectation_met: the time limit was expected
}

} // namespace
