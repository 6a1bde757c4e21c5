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
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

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

// Hunts a runway elevation read at the wrong place or kept from the last
// runway, and a bad reading flown: the host's ground at the chosen
// threshold, asked of the vessel's planet when the runway is chosen; 0 for
// a reading that is no elevation, and without a vessel.
TEST_F(RunwayCatalogueTest, RunwayElevationIsTheHostsGroundAtTheThreshold) {
    useFolder("sites");
    host.groundElevation = 701.65;
    loadBaseList(s);
    EXPECT_EQ(s.runwayElevation, 701.65);
    EXPECT_EQ(host.elevationLat, s.thresholdLat);
    EXPECT_EQ(host.elevationLng, s.thresholdLon);
    host.groundElevation = 1192.68;
    selectRunway(s, 1);
    EXPECT_EQ(s.runwayElevation, 1192.68);
    EXPECT_EQ(host.elevationLat, s.runwayTable.entries[1].thresholdLat);

    const double unreadable[] = {std::nan(""), INFINITY, -INFINITY, 3.0e4 + 1.0, -3.0e4 - 1.0};
    for (const double e : unreadable) {
        host.groundElevation = e;
        selectRunway(s, 0);
        EXPECT_EQ(s.runwayElevation, 0.0) << e;
    }
    host.groundElevation = -28.0; // a runway below the mean radius is a reading too
    selectRunway(s, 0);
    EXPECT_EQ(s.runwayElevation, -28.0);
    captureVessel(s, nullptr);
    selectRunway(s, 1);
    EXPECT_EQ(s.runwayElevation, 0.0);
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

// Hunts the fallback's geometry and a base list that lists what is no base:
// an entry without a latitude, an empty line, one with nothing before its
// colon, and the bases of a later block (the host reads only the first).
TEST_F(RunwayCatalogueTest, BaseWithoutRunwaysGivesTheNoneFallback) {
    useFolder("sites");
    s.baseIndex = 0;
    loadBaseList(s);
    EXPECT_EQ(bases(), (std::vector<std::string>{"Plain", "North", "Missing", "Blocks"}));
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

// Hunts block rules other than the host's: "RUNWAY" and "END" with blanks
// and remarks around them still count, "END1xyz" is no END1, and a block
// without both ends (or with too few figures) gives no runway.
TEST_F(RunwayCatalogueTest, BlockRulesAndIncompleteBlocks) {
    useFolder("sites");
    s.baseIndex = 3;
    loadBaseList(s);
    // " RUNWAY" opens the first block, whose END1 is the line after it (the
    // "END1xyz" line is not), 500 m south and east of the base, to END2
    // 1000 m north: 1581 m at 341.6 deg.
    EXPECT_EQ(runways(), (std::vector<std::string>{"RW34", "RW16", "RW09", "RW27", "RW09", "RW27"}));
    ASSERT_EQ(s.runwayTable.entryCount, 6);
    const RunwayEntry& first = s.runwayTable.entries[0];
    EXPECT_DOUBLE_EQ(first.thresholdLat, -500.0 * kArcPerMetre);
    EXPECT_DOUBLE_EQ(first.farEndLat, 1000.0 * kArcPerMetre);
    // "RUNWAY " and "END " are a block's lines like any other.
    EXPECT_DOUBLE_EQ(s.runwayTable.entries[2].farEndLon, 5000.0 * kArcPerMetre);
    EXPECT_DOUBLE_EQ(s.runwayTable.entries[4].farEndLon, 2000.0 * kArcPerMetre);
}

// Hunts a reader that splits long lines: each line of up to the host's 255
// characters is read whole with its remark stripped, a longer one is passed
// over whole, so that no tail of a line reads as a line of its own.
TEST_F(RunwayCatalogueTest, LinesOfUpTo255CharactersAreReadWhole) {
    struct Case {
        const char* name;
        const char* planet;
        std::vector<std::string> bases;
    } cases[] = {
        // Split at 79 characters these gave "n site" and "0 28.61500" at the default position.
        {"a remark of 85 characters", "Commented", {"Edwards", "Kennedy"}},
        {"a name of 69 characters",
         "LongName",
         {"Kennedy Space Center Shuttle Landing Facility runway fifteen thirty-t", "Kennedy"}},
        {"a line of 255 characters, then one of 266 passed over", "Earth", {"Full", "Kennedy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFolder("long_lines");
        host.planetName = c.planet;
        loadBaseList(s);
        // The remark after the folder is no part of it; the later long line no line at all.
        EXPECT_EQ(std::string(s.configDir), "Config\\");
        EXPECT_EQ(bases(), c.bases);
        EXPECT_EQ(host.windows.comboSelection(s.panelWindow, IDC_BASE_LIST), 1);
        // Kennedy's END2 line of 255 characters is read; the remark of 261
        // whose last six would read "RUNWAY" opens no second block.
        EXPECT_EQ(runways(), (std::vector<std::string>{"RW00", "RW18"}));
        EXPECT_DOUBLE_EQ(s.thresholdLat, 28.615 * kRadPerDeg);
        EXPECT_NEAR(s.runwayLength, 3000.0, 1e-6);
    }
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

// Hunts indices that leave the block, the list or the table, and a load of a
// base that the combo does not show as selected.
TEST_F(RunwayCatalogueTest, IndexBounds) {
    useFolder("sites");
    loadBaseList(s); // North, two entries
    markSite(s);
    s.runwayTable.entryCount = 2;
    for (std::int8_t index : {std::int8_t{-5}, std::int8_t{-128}, std::int8_t{4}, std::int8_t{8}, std::int8_t{100}}) {
        loadRunways(s, index); // no list position: nothing changes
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

    // A base position beyond the list, or past what a signed 8-bit index
    // reaches, selects nothing in the combo and loads nothing.
    for (std::uint8_t index : {std::uint8_t{20}, std::uint8_t{200}}) {
        useFolder("sites");
        markSite(s);
        s.baseIndex = index;
        loadBaseList(s);
        EXPECT_EQ(host.windows.comboSelection(s.panelWindow, IDC_BASE_LIST), -1);
        expectSiteMarked(s);
    }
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
        {"no main configuration, no planet file in the default folder", "sites/Config", "Earth", 1},
        {"no ConfigDir: the default folder, without the base file", "no_configdir", "Earth", 1},
        {"no planet file", "sites", "Mars", 1},
        {"no base file", "sites", "Earth", 2},
        {"base path over 255 characters: not listed", "long_path", "Earth", 1},
        {"a folder without base files", "mixed", "Empty", 0},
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
    // Without the main file, or without the key in it, the folder is the host's default.
    host.planetName = "Earth";
    for (const char* folder : {"sites/Config", "no_configdir"}) {
        SCOPED_TRACE(folder);
        useFolder(folder);
        std::strcpy(s.configDir, "Earlier\\");
        loadBaseList(s);
        EXPECT_EQ(std::string(s.configDir), "Config\\");
    }
    EXPECT_EQ(bases(), (std::vector<std::string>{"Zero", "North"}));
}

// Hunts a stock host's layout read wrong: no ConfigDir, the bases listed by
// a DIR entry, each base file's Name, Location and object list; the folder's
// files in file-name order (any case), only its ".cfg" files that begin with
// BASE-V2.0 and give a name and a location; the runway placed as the host
// places an object (x m south, z m east, on its 6 371 010 m Earth, with the
// cosine of the base's latitude), and only the RUNWAY objects taken.
TEST_F(RunwayCatalogueTest, StockLayoutListsTheFolderBases) {
    useFolder("stock");
    loadBaseList(s);
    EXPECT_EQ(std::string(s.configDir), "Config\\");
    EXPECT_EQ(bases(), (std::vector<std::string>{"Alpha", "Bravo Field"}));
    EXPECT_EQ(host.windows.comboSelection(s.panelWindow, IDC_BASE_LIST), 1);
    EXPECT_EQ(runways(), (std::vector<std::string>{"RW00", "RW18"}));
    ASSERT_EQ(s.runwayTable.entryCount, 2);
    constexpr double kHostEarthRadius = 6371010.0; // m
    EXPECT_DOUBLE_EQ(s.thresholdLat, 28.0 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.thresholdLon, -80.0 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.farEndLat, 28.0 * kRadPerDeg + 3000.0 / kHostEarthRadius);
    EXPECT_DOUBLE_EQ(s.farEndLon, -80.0 * kRadPerDeg);

    loadRunways(s, 0);
    EXPECT_EQ(runways(), (std::vector<std::string>{"RW09", "RW27"}));
    EXPECT_DOUBLE_EQ(s.farEndLat, 20.0 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.farEndLon, 10.0 * kRadPerDeg + 2000.0 / (kHostEarthRadius * std::cos(20.0 * kRadPerDeg)));

    // Without a block the host reads its default folder, <planet>\Base.
    useFolder("default_folder");
    s.baseIndex = 0;
    loadBaseList(s);
    EXPECT_EQ(bases(), (std::vector<std::string>{"Solo"}));
    EXPECT_DOUBLE_EQ(s.thresholdLat, 45.0 * kRadPerDeg);
}

// Hunts a base index that names one base in the list and loads another:
// list entries and folders mixed in block order, a folder with a context
// limiter or none of its own skipped, a listed base's own Name and Location
// taken as the host takes them; every list position loads its own base.
TEST_F(RunwayCatalogueTest, EveryListPositionLoadsItsOwnBase) {
    useFolder("mixed");
    loadBaseList(s);
    EXPECT_EQ(std::string(s.configDir), "Sites\\");
    const std::vector<std::string> list = bases();
    const std::vector<std::string> expected{"First", "One", "Two", "Middle Base", "Last"};
    ASSERT_EQ(list, expected);
    const double latitudes[] = {0.0, 5.0, 6.0, 21.0, 40.0}; // deg, each base's threshold
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        SCOPED_TRACE(list[static_cast<std::size_t>(i)]);
        s.baseIndex = static_cast<std::uint8_t>(i);
        loadBaseList(s);
        EXPECT_EQ(host.windows.comboSelection(s.panelWindow, IDC_BASE_LIST), i);
        EXPECT_DOUBLE_EQ(s.thresholdLat, latitudes[i] * kRadPerDeg);
        markSite(s);
        loadRunways(s, static_cast<std::int8_t>(i)); // as the panel does on a pick
        EXPECT_DOUBLE_EQ(s.thresholdLat, latitudes[i] * kRadPerDeg);
    }
}

// Hunts a list past what a signed 8-bit index reaches: a folder of 130 base
// files lists its first 128 by name, and the last listed position loads
// its own base.
TEST_F(RunwayCatalogueTest, AFolderListsAtMost128Bases) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("dovrane-many-bases-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Config/Earth/Base");
    std::ofstream(folder / "Config/Earth.cfg") << "BEGIN_SURFBASE\nDIR Earth\\Base\nEND_SURFBASE\n";
    for (int i = 129; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "B%03d", i);
        std::ofstream(folder / "Config/Earth/Base" / (std::string(name) + ".cfg"))
            << "BASE-V2.0\nName = " << name << "\nLocation = 0 " << 0.5 * i
            << "\nBEGIN_OBJECTLIST\nRUNWAY\nEND1 0 0 0\nEND2 -3000 0 0\nEND\nEND_OBJECTLIST\n";
    }
    useFolder("");
    host.hostFolder = folder.string();
    loadBaseList(s);
    const std::vector<std::string> list = bases();
    ASSERT_EQ(list.size(), 128u);
    EXPECT_EQ(list.front(), "B000");
    EXPECT_EQ(list.back(), "B127");
    loadRunways(s, 127);
    EXPECT_DOUBLE_EQ(s.thresholdLat, 63.5 * kRadPerDeg);
    std::filesystem::remove_all(folder);
}

// Hunts bad figures taken as a base or a runway: a latitude past 90 deg, the
// old -999 marker, NaN and infinite numbers, a longitude of 1e9 deg, an
// entry without its colon, folder bases with such a Location; and runways
// without length, of 50 m, of 30 km, 1 000 km from their base, or with a
// figure that is no finite number. Only the good base and runway remain,
// and the base combo is only added to.
TEST_F(RunwayCatalogueTest, BadValuesGiveNoBaseAndNoRunway) {
    useFolder("bad_values");
    SendDlgItemMessageA(s.panelWindow, IDC_BASE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Old"));
    s.baseIndex = 0;
    loadBaseList(s);
    EXPECT_EQ(bases(), (std::vector<std::string>{"Old", "Good"}));
    EXPECT_EQ(runways(), (std::vector<std::string>{"RW00", "RW18"}));
    EXPECT_NEAR(s.runwayLength, 3000.0, 1e-6);

    // The labels fixture: the 100 deg and -999 deg entries are no bases.
    useFolder("labels");
    loadBaseList(s);
    EXPECT_EQ(bases(), (std::vector<std::string>{"Zero", "Labels"}));
    markSite(s);
    loadRunways(s, 2);
    expectSiteMarked(s);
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

// Hunts a shipped stock-layout folder that lists its bases in another order
// than the panel's default expects, or whose object-list figures place the
// runway ends elsewhere than data/host's.
TEST_F(RunwayCatalogueTest, ShippedStockHostGivesTheSameEnds) {
    struct Ends {
        std::vector<std::string> bases;
        std::vector<std::string> runways;
        RunwayTable table;
    } ends[2];
    const char* folders[] = {"/host", "/stock-host"};
    for (int f = 0; f < 2; ++f) {
        host.hostFolder = std::string(DOVRANE_DATA_DIR) + folders[f];
        initSettings(s);
        captureVessel(s, host.focusVessel());
        s.panelWindow = host.windows.createDialog(IDD_CONTROL_PANEL, panelDialogProc, nullptr);
        loadBaseList(s);
        ends[f].bases = bases();
        ends[f].runways = runways();
        ends[f].table = s.runwayTable;
    }
    EXPECT_EQ(ends[1].bases, (std::vector<std::string>{"Edwards", "Kennedy", "Moron", "WhiteSands", "Zaragoza"}));
    EXPECT_EQ(ends[1].runways, ends[0].runways);
    ASSERT_EQ(ends[1].table.entryCount, 2);
    for (int i = 0; i < 2; ++i) {
        const RunwayEntry& a = ends[0].table.entries[i];
        const RunwayEntry& b = ends[1].table.entries[i];
        EXPECT_NEAR(b.thresholdLat / kRadPerDeg, a.thresholdLat / kRadPerDeg, 1e-8);
        EXPECT_NEAR(b.thresholdLon / kRadPerDeg, a.thresholdLon / kRadPerDeg, 1e-8);
        EXPECT_NEAR(b.farEndLat / kRadPerDeg, a.farEndLat / kRadPerDeg, 1e-8);
        EXPECT_NEAR(b.farEndLon / kRadPerDeg, a.farEndLon / kRadPerDeg, 1e-8);
    }
}

} // namespace
