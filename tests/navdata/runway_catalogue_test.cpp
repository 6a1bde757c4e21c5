// The landing-site catalogue read from small host folders under
// tests/fixtures: the file rules, the runway geometry and the failures that
// must leave the earlier site in place.
#include "navdata/runway_catalogue.h"

#include "host/step_driver.h"
#include "navdata/spherical.h"
#include "panel/control_panel.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kArcPerMetre = 1.570670673262843e-7; // rad/m, the catalogue's metres to arc
constexpr double kHacRadius = 5556.0;                 // m

struct RunwayCatalogueTest : ::testing::Test {
    TestHost host;
    PluginState& s = gPluginState;

    // A host folder from the fixtures, the default site choice, a captured
    // vessel and a bare panel whose combos receive the lists.
    void useFolder(const std::string& fixture) {
        host.hostFolder = fixturePath(fixture);
        initSettings(s);
        captureVessel(s, host.focusVessel());
        s.panelWindow = host.windows.createDialog(IDD_CONTROL_PANEL, panelDialogProc, nullptr);
        ASSERT_NE(s.panelWindow, nullptr);
    }
    std::vector<std::string> bases() const { return host.windows.comboItems(s.panelWindow, IDC_BASE_LIST); }
    std::vector<std::string> runways() const { return host.windows.comboItems(s.panelWindow, IDC_RUNWAY_LIST); }
};

// Bearing and distance from a threshold to a point, split along and across
// the reverse of the landing direction (behind the threshold, to the right
// of a vessel on final).
void behindAndRight(double latT, double lonT, double landingBearing, double lat, double lon, double& behind,
                    double& right) {
    double bearing = 0.0;
    double distance = 0.0;
    greatCircleBearingDistance(latT, lonT, lat, lon, bearing, distance);
    const double relative = bearing - landingBearing;
    behind = -distance * std::cos(relative);
    right = distance * std::sin(relative);
}

// Marks the selected site and table so that a load that stops early shows.
void markSite(PluginState& s) {
    s.thresholdLat = 0.123;
    s.hacALat = 0.456;
    s.hacRadius = 1.0;
    s.hacSide = -1;
    s.runwayTable.entries[0].thresholdLat = 0.789;
    s.runwayTable.entryCount = 3;
}

void expectSiteMarked(const PluginState& s) {
    EXPECT_EQ(s.thresholdLat, 0.123);
    EXPECT_EQ(s.hacALat, 0.456);
    EXPECT_EQ(s.hacRadius, 1.0);
    EXPECT_EQ(s.hacSide, -1);
    EXPECT_EQ(s.runwayTable.entries[0].thresholdLat, 0.789);
    EXPECT_EQ(s.runwayTable.entryCount, 3);
}

// Hunts a wrong end order, a HAC on the wrong side or behind the wrong
// threshold, and labels from the wrong heading, on a runway with END2 3 000 m
// north of END1.
TEST_F(RunwayCatalogueTest, OneBlockGivesBothDirectionsWithTheirCones) {
    useFolder("sites");
    loadBaseList(s);
    EXPECT_EQ(std::string(s.configDir), "Config\\");
    EXPECT_EQ(runways(), (std::vector<std::string>{"RW00", "RW18"}));
    EXPECT_EQ(host.windows.comboSelection(s.panelWindow, IDC_RUNWAY_LIST), 0);
    ASSERT_EQ(s.runwayTable.entryCount, 2);

    const double baseLat = 28.0 * kRadPerDeg;
    const double baseLon = -80.0 * kRadPerDeg;
    const RunwayEntry& north = s.runwayTable.entries[0]; // lands at END1, rolls north
    const RunwayEntry& south = s.runwayTable.entries[1]; // lands at END2, rolls south
    EXPECT_DOUBLE_EQ(north.thresholdLat, baseLat);
    EXPECT_DOUBLE_EQ(north.thresholdLon, baseLon);
    EXPECT_DOUBLE_EQ(north.farEndLat, baseLat + 3000.0 * kArcPerMetre);
    EXPECT_DOUBLE_EQ(north.farEndLon, baseLon);
    EXPECT_EQ(south.thresholdLat, north.farEndLat);
    EXPECT_EQ(south.farEndLat, north.thresholdLat);

    // Entry 0: HAC A south-east, HAC B south-west of END1; entry 1: HAC A
    // north-west, HAC B north-east of END2.
    EXPECT_LT(north.hacALat, north.thresholdLat);
    EXPECT_GT(north.hacALon, north.thresholdLon);
    EXPECT_LT(north.hacBLat, north.thresholdLat);
    EXPECT_LT(north.hacBLon, north.thresholdLon);
    EXPECT_GT(south.hacALat, south.thresholdLat);
    EXPECT_LT(south.hacALon, south.thresholdLon);
    EXPECT_GT(south.hacBLat, south.thresholdLat);
    EXPECT_GT(south.hacBLon, south.thresholdLon);

    // Each centre about 12.00 km behind its threshold and 5.556 km to the side
    // of the final course: HAC A on the right, HAC B on the left.
    struct Cone {
        const RunwayEntry* entry;
        double landingBearing; // rad
    } cones[] = {{&north, 0.0}, {&south, kHalfTurn}};
    for (const Cone& c : cones) {
        double behind = 0.0;
        double right = 0.0;
        behindAndRight(c.entry->thresholdLat, c.entry->thresholdLon, c.landingBearing, c.entry->hacALat,
                       c.entry->hacALon, behind, right);
        EXPECT_NEAR(behind, 12000.0, 5.0);
        EXPECT_NEAR(right, kHacRadius, 5.0);
        behindAndRight(c.entry->thresholdLat, c.entry->thresholdLon, c.landingBearing, c.entry->hacBLat,
                       c.entry->hacBLon, behind, right);
        EXPECT_NEAR(behind, 12000.0, 5.0);
        EXPECT_NEAR(right, -kHacRadius, 5.0);
    }

    // The selected fields are entry 0 with its great-circle course.
    EXPECT_EQ(s.thresholdLat, north.thresholdLat);
    EXPECT_EQ(s.hacBLon, north.hacBLon);
    EXPECT_EQ(s.hacRadius, kHacRadius);
    EXPECT_NEAR(s.runwayBearing, 0.0, 1e-9);
    EXPECT_NEAR(s.runwayLength, 3000.0, 1e-6);
    EXPECT_EQ(s.hacSide, 1);

    selectRunway(s, 1);
    EXPECT_EQ(s.thresholdLat, south.thresholdLat);
    EXPECT_NEAR(s.runwayBearing, kHalfTurn, 1e-9);
    EXPECT_NEAR(s.runwayLength, 3000.0, 1e-6);
}

// Hunts labels rounded the wrong way or wrapped: 4.99 deg is RW00, 5.01 deg
// RW01, 355.2 deg RW36 (not RW00), and the reverse of each; and a reverse
// heading formed with the guidance's shorter pi, which labels the exact half
// 315 + 180 deg RW13 instead of RW14.
TEST_F(RunwayCatalogueTest, LabelsAreTensOfDegreesHalvesUpUnwrapped) {
    useFolder("labels");
    loadBaseList(s);
    EXPECT_EQ(runways(), (std::vector<std::string>{"RW00", "RW18", "RW01", "RW19", "RW36", "RW18", "RW17", "RW35",
                                                   "RW32", "RW14"}));
}

// Hunts the fallback's geometry and a base list that skips the empty entries.
TEST_F(RunwayCatalogueTest, BaseWithoutRunwaysGivesTheNoneFallback) {
    useFolder("sites");
    s.baseIndex = 0;
    loadBaseList(s);
    EXPECT_EQ(bases(), (std::vector<std::string>{"Plain", "North", "NoLatitude", "Missing", "Blocks", "", "",
                                                 "Later"}));
    EXPECT_EQ(host.windows.comboSelection(s.panelWindow, IDC_BASE_LIST), 0);
    EXPECT_EQ(runways(), (std::vector<std::string>{"None"}));
    EXPECT_EQ(s.runwayTable.entryCount, 1);
    EXPECT_DOUBLE_EQ(s.thresholdLat, 20.0 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.thresholdLon, 10.0 * kRadPerDeg);
    EXPECT_NEAR(s.runwayBearing, 0.0, 1e-9);
    EXPECT_NEAR(s.runwayLength, 5000.0, 1e-3);
    // Cones about 7.59 km south of the base and 5 556 m to either side.
    double bearing = 0.0;
    double distance = 0.0;
    greatCircleBearingDistance(s.thresholdLat, s.thresholdLon, s.hacALat, s.thresholdLon, bearing, distance);
    EXPECT_NEAR(distance, 7591.0, 5.0);
    greatCircleBearingDistance(s.hacALat, s.hacALon, s.hacBLat, s.hacBLon, bearing, distance);
    EXPECT_NEAR(distance, 2.0 * kHacRadius, 5.0);
    EXPECT_GT(s.hacALon, s.thresholdLon);
    EXPECT_LT(s.hacBLon, s.thresholdLon);
}

// Hunts the whole-line "RUNWAY"/"END" rules, the first-word END1 prefix, and
// ends carried over from another block or from a line with too few numbers.
TEST_F(RunwayCatalogueTest, BlockRulesAndIncompleteBlocks) {
    useFolder("sites");
    s.baseIndex = 4;
    loadBaseList(s);
    EXPECT_EQ(runways(), (std::vector<std::string>{"RW00", "RW18", "RW09", "RW27"}));
    ASSERT_EQ(s.runwayTable.entryCount, 4);
    const RunwayEntry& first = s.runwayTable.entries[0];
    EXPECT_DOUBLE_EQ(first.thresholdLat, 0.0);
    EXPECT_DOUBLE_EQ(first.farEndLat, 1000.0 * kArcPerMetre);
    const RunwayEntry& east = s.runwayTable.entries[2];
    EXPECT_DOUBLE_EQ(east.thresholdLon, 0.0);
    EXPECT_DOUBLE_EQ(east.farEndLon, 2000.0 * kArcPerMetre);
}

// Hunts a reader that does not split long lines as the host's line buffers
// do: the tail of a long line is a line of its own in all three files.
TEST_F(RunwayCatalogueTest, LongLinesComeInPieces) {
    useFolder("pieces");
    loadBaseList(s);
    EXPECT_EQ(std::string(s.configDir), "Pieces\\");
    const std::vector<std::string> list = bases();
    ASSERT_EQ(list.size(), 3u); // "Far", the tail of its line, "North"
    EXPECT_EQ(list[0], "Far");
    EXPECT_EQ(list[2], "North");
    // Position 1 is the tail piece: it has no position, so nothing loads.
    EXPECT_EQ(s.runwayTable.entryCount, 0);
    EXPECT_TRUE(runways().empty());

    loadRunways(s, 2);
    EXPECT_EQ(runways(), (std::vector<std::string>{"RW00", "RW18"})); // "RUNWAY" as the tail of a long line
    EXPECT_DOUBLE_EQ(s.thresholdLat, 28.0 * kRadPerDeg);
}

// Hunts a table overrun: seventeen runway blocks fill 32 entries and no more.
TEST_F(RunwayCatalogueTest, BlocksBeyondTheTableAreIgnored) {
    useFolder("many_runways");
    loadBaseList(s);
    EXPECT_EQ(s.runwayTable.entryCount, kRunwayTableEntries);
    EXPECT_EQ(runways().size(), static_cast<std::size_t>(kRunwayTableEntries));
    // The sixteenth block (c = 1 500 m) is the last one taken.
    EXPECT_DOUBLE_EQ(s.runwayTable.entries[30].thresholdLon, 1500.0 * kArcPerMetre);
}

// Hunts indices that leave the block, the list or the table.
TEST_F(RunwayCatalogueTest, IndexBounds) {
    useFolder("sites");
    loadBaseList(s); // North, two entries

    loadRunways(s, -5); // 0 or less: the first entry line
    EXPECT_EQ(runways(), (std::vector<std::string>{"None"}));

    loadBaseList(s); // back to North
    markSite(s);
    s.runwayTable.entryCount = 2;
    for (std::int8_t index : {std::int8_t{7}, std::int8_t{8}, std::int8_t{100}}) {
        loadRunways(s, index); // a later block, past every block: nothing changes
        EXPECT_EQ(s.thresholdLat, 0.123);
        EXPECT_EQ(runways(), (std::vector<std::string>{"RW00", "RW18"}));
    }
    for (int index : {-1, 2, 31, 1000}) {
        selectRunway(s, index); // not a loaded entry: nothing changes
        EXPECT_EQ(s.thresholdLat, 0.123);
        EXPECT_EQ(s.hacRadius, 1.0);
    }

    // A direction kept from a base with more runways falls back to the first.
    s.runwayIndex = 3;
    loadRunways(s, 1);
    EXPECT_EQ(s.runwayIndex, 0);
    EXPECT_EQ(host.windows.comboSelection(s.panelWindow, IDC_RUNWAY_LIST), 0);
    EXPECT_DOUBLE_EQ(s.thresholdLat, 28.0 * kRadPerDeg);

    // A base position beyond the list selects nothing in the combo.
    useFolder("sites");
    s.baseIndex = 20;
    loadBaseList(s);
    EXPECT_EQ(host.windows.comboSelection(s.panelWindow, IDC_BASE_LIST), -1);
}

// Hunts a base reader that filters what the files give: the base combo is only
// added to, a latitude past 90 deg is taken as written, and only -999 reads as
// no position.
TEST_F(RunwayCatalogueTest, BaseListAndPositionsAsWritten) {
    useFolder("labels");
    SendDlgItemMessageA(s.panelWindow, IDC_BASE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Old"));
    loadBaseList(s);
    EXPECT_EQ(bases(), (std::vector<std::string>{"Old", "Zero", "Labels", "Labels", "Labels"}));
    loadRunways(s, 2);
    EXPECT_EQ(s.runwayTable.entryCount, 10);
    EXPECT_DOUBLE_EQ(s.thresholdLat, 100.0 * kRadPerDeg);
    markSite(s);
    loadRunways(s, 3);
    expectSiteMarked(s);
}

// Hunts a failure at any stage that still changes the site, the table, the
// runway combo or the HAC side.
TEST_F(RunwayCatalogueTest, MissingFileAtEachStageKeepsTheEarlierSite) {
    struct Case {
        const char* name;
        const char* folder;
        const char* planet;
        std::uint8_t baseIndex;
    } cases[] = {
        {"no main configuration", "sites/Config", "Earth", 1},
        {"no ConfigDir key", "no_configdir", "Earth", 1},
        {"no planet file", "sites", "Mars", 1},
        {"planet path over 80 characters", "long_path", "PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP", 1},
        {"entry without latitude", "sites", "Earth", 2},
        {"no base file", "sites", "Earth", 3},
        {"entry with an empty line", "sites", "Earth", 5},
        {"entry with nothing before its colon", "sites", "Earth", 6},
        {"base in a later block", "sites", "Earth", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFolder(c.folder);
        host.planetName = c.planet;
        std::strcpy(s.configDir, "Earlier\\");
        markSite(s);
        s.baseIndex = c.baseIndex;
        SendDlgItemMessageA(s.panelWindow, IDC_RUNWAY_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Old"));
        loadBaseList(s);
        expectSiteMarked(s);
        EXPECT_EQ(runways(), (std::vector<std::string>{"Old"}));
    }
    // The main file missing keeps the folder; found without the key empties it.
    useFolder("sites/Config");
    std::strcpy(s.configDir, "Earlier\\");
    loadBaseList(s);
    EXPECT_EQ(std::string(s.configDir), "Earlier\\");
    useFolder("no_configdir");
    loadBaseList(s);
    EXPECT_EQ(std::string(s.configDir), "");
    EXPECT_TRUE(bases().empty());
}

// Hunts base files whose figures do not reproduce the published runway ends
// (the host data shipped in data/host). Reference ends from the sources cited
// in data/host/README.md, in degrees.
TEST_F(RunwayCatalogueTest, ShippedKennedyDataReproducesThePublishedEnds) {
    host.hostFolder = std::string(DOVRANE_DATA_DIR) + "/host";
    initSettings(s);
    captureVessel(s, host.focusVessel());
    s.panelWindow = host.windows.createDialog(IDD_CONTROL_PANEL, panelDialogProc, nullptr);
    loadBaseList(s);
    ASSERT_GE(s.runwayTable.entryCount, 2);
    EXPECT_EQ(runways()[0], "RW15");
    EXPECT_EQ(runways()[1], "RW33");
    // Runway 15 and 33 thresholds of the Shuttle Landing Facility.
    EXPECT_NEAR(s.runwayTable.entries[0].thresholdLat / kRadPerDeg, 28.63280, 1e-7);
    EXPECT_NEAR(s.runwayTable.entries[0].thresholdLon / kRadPerDeg, -80.70610, 1e-7);
    EXPECT_NEAR(s.runwayTable.entries[1].thresholdLat / kRadPerDeg, 28.59700, 1e-7);
    EXPECT_NEAR(s.runwayTable.entries[1].thresholdLon / kRadPerDeg, -80.68270, 1e-7);
    EXPECT_NEAR(s.runwayLength, 4572.0, 30.0);
}

} // namespace
