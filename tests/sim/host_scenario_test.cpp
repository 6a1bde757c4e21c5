// The scenario reader: a good scenario arrives whole; every kind of bad
// input is refused with the file, the line and a reason.
#include "sim/host/scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace simhost;
namespace fs = std::filesystem;

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// A scratch folder with a host folder and a vessel file for the paths.
class ScenarioFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("dovrane_scn_" + std::to_string(::getpid()) +
                                             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_ / "host");
        fs::create_directories(root_ / "scn");
        std::ofstream(root_ / "shuttle.cfg") << "# vessel\n";
        defaults_.hostFolder = (root_ / "host").string();
        defaults_.vesselFile = (root_ / "shuttle.cfg").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    ParseResult parse(const std::string& text, const ControlExists& exists = {}) {
        return parseScenarioText(text, (root_ / "scn" / "t.scn").string(), exists, defaults_);
    }

    fs::path root_;
    ScenarioDefaults defaults_;
};

// Hunts: a value read into the wrong field, a unit not applied, relative
// paths taken from the wrong folder, actions out of time order.
TEST_F(ScenarioFiles, GoodScenarioArrivesWhole) {
    const ParseResult r = parse(R"(# engage and coast
host ../host            # the host's working directory
vessel ../shuttle.cfg
mjd 60310.25
step 0.01
warp 0.5s
time_limit 90s
camera external
runway_half_width 150ft
start orbit periapsis 290km apoapsis 310000 inclination 51.6 node 0.5rad argument 10 anomaly 20deg
expect status "Orienting"
at 2 press U 0.5
at 0 command "Dovrane"
at 1 click panel IDC_PREBURN_SEL
at 1 type panel 1004 "8.1"
at 1.5 choose panel IDC_BASE_LIST 2
at 1.5 choose panel IDC_RUNWAY_LIST "RW15"
)");
    ASSERT_TRUE(r.scenario) << r.error;
    const Scenario& s = *r.scenario;
    EXPECT_EQ(fs::path(s.hostFolder), fs::weakly_canonical(root_ / "host"));
    EXPECT_EQ(fs::path(s.vesselFile), fs::weakly_canonical(root_ / "shuttle.cfg"));
    EXPECT_DOUBLE_EQ(s.mjd, 60310.25);
    EXPECT_DOUBLE_EQ(s.step, 0.01);
    EXPECT_DOUBLE_EQ(s.warp, 0.5);
    EXPECT_DOUBLE_EQ(s.timeLimit, 90.0);
    EXPECT_FALSE(s.cameraInternal);
    EXPECT_DOUBLE_EQ(s.runwayHalfWidth, 150.0 * 0.3048);
    EXPECT_EQ(s.startKind, StartKind::Orbit);
    EXPECT_DOUBLE_EQ(s.orbit.periapsisAltitude, 290000.0);
    EXPECT_DOUBLE_EQ(s.orbit.apoapsisAltitude, 310000.0);
    EXPECT_DOUBLE_EQ(s.orbit.inclination, 51.6 * kDeg);
    EXPECT_DOUBLE_EQ(s.orbit.nodeLongitude, 0.5);
    EXPECT_DOUBLE_EQ(s.orbit.periapsisArgument, 10.0 * kDeg);
    EXPECT_DOUBLE_EQ(s.orbit.trueAnomaly, 20.0 * kDeg);
    EXPECT_EQ(s.expect, ExpectKind::Status);
    EXPECT_EQ(s.expectText, "Orienting");

    struct Want {
        double time;
        ActionKind kind;
        int dialog, control, index, key;
        const char* text;
    };
    const Want want[] = {
        {0.0, ActionKind::CustomCommand, 0, 0, 0, 0, "Dovrane"},
        {1.0, ActionKind::Click, 101, 1007, 0, 0, ""},
        {1.0, ActionKind::Type, 101, 1004, 0, 0, "8.1"},
        {1.5, ActionKind::ChooseIndex, 101, 1012, 2, 0, ""},
        {1.5, ActionKind::ChooseLabel, 101, 1013, 0, 0, "RW15"},
        {2.0, ActionKind::KeyDown, 0, 0, 0, 'U', ""},
        {2.5, ActionKind::KeyUp, 0, 0, 0, 'U', ""},
    };
    ASSERT_EQ(s.actions.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const Action& a = s.actions[i];
        EXPECT_DOUBLE_EQ(a.time, want[i].time);
        EXPECT_EQ(a.kind, want[i].kind);
        EXPECT_EQ(a.dialog, want[i].dialog);
        EXPECT_EQ(a.control, want[i].control);
        EXPECT_EQ(a.index, want[i].index);
        EXPECT_EQ(a.virtualKey, want[i].key);
        EXPECT_EQ(a.text, want[i].text);
    }
}

// Hunts: the other two start kinds losing a value or its sign, and the
// defaults (paths, step, camera) not applying when a scenario says nothing.
TEST_F(ScenarioFiles, AtmosphereAndGroundStartsAndDefaults) {
    ParseResult r = parse("start atmosphere latitude 28.6 longitude -80.6 altitude 30km speed 1500 heading 90 fpa -2 "
                          "aoa 20 bank -10 gear down\nexpect stopped\nwind 0 3 -4\nwind 2km 10 0\nj2 on\n");
    ASSERT_TRUE(r.scenario) << r.error;
    const AtmosphereStart& a = r.scenario->atmosphere;
    EXPECT_EQ(r.scenario->startKind, StartKind::Atmosphere);
    EXPECT_DOUBLE_EQ(a.latitude, 28.6 * kDeg);
    EXPECT_DOUBLE_EQ(a.longitude, -80.6 * kDeg);
    EXPECT_DOUBLE_EQ(a.altitude, 30000.0);
    EXPECT_DOUBLE_EQ(a.airspeed, 1500.0);
    EXPECT_DOUBLE_EQ(a.heading, 90.0 * kDeg);
    EXPECT_DOUBLE_EQ(a.flightPathAngle, -2.0 * kDeg);
    EXPECT_DOUBLE_EQ(a.aoa, 20.0 * kDeg);
    EXPECT_DOUBLE_EQ(a.bank, -10.0 * kDeg);
    EXPECT_TRUE(a.gearDown);
    EXPECT_TRUE(r.scenario->j2);
    ASSERT_EQ(r.scenario->wind.size(), 2u);
    EXPECT_DOUBLE_EQ(r.scenario->wind[0].north, -4.0);
    EXPECT_DOUBLE_EQ(r.scenario->wind[1].altitude, 2000.0);
    EXPECT_EQ(r.scenario->expect, ExpectKind::Stopped);
    EXPECT_EQ(r.scenario->hostFolder, defaults_.hostFolder);
    EXPECT_EQ(r.scenario->vesselFile, defaults_.vesselFile);
    EXPECT_DOUBLE_EQ(r.scenario->step, 0.02);
    EXPECT_TRUE(r.scenario->cameraInternal);
    EXPECT_DOUBLE_EQ(r.scenario->runwayHalfWidth, 45.7);
    EXPECT_TRUE(r.scenario->elevation) << "the sites stand at their elevations unless a scenario says otherwise";

    r = parse("start ground latitude 28.6 longitude -80.7 heading 150\nelevation off\n");
    ASSERT_TRUE(r.scenario) << r.error;
    EXPECT_EQ(r.scenario->startKind, StartKind::Ground);
    EXPECT_DOUBLE_EQ(r.scenario->ground.heading, 150.0 * kDeg);
    EXPECT_FALSE(r.scenario->elevation);
    EXPECT_EQ(r.scenario->expect, ExpectKind::TimeLimit);

    r = parse("start orbit sma 6671.01km ecc 0.01 yaw 180 pitch -15 bank 180\n");
    ASSERT_TRUE(r.scenario) << r.error;
    EXPECT_NEAR(r.scenario->orbit.periapsisAltitude, 6671010.0 * 0.99 - 6371010.0, 1e-6);
    EXPECT_NEAR(r.scenario->orbit.apoapsisAltitude, 6671010.0 * 1.01 - 6371010.0, 1e-6);
    EXPECT_DOUBLE_EQ(r.scenario->orbit.yaw, 180.0 * kDeg);
    EXPECT_DOUBLE_EQ(r.scenario->orbit.pitch, -15.0 * kDeg);
}

// Hunts: a bad scenario accepted, or refused without the line that is at
// fault. Each case: text, line, a fragment of the reason.
TEST_F(ScenarioFiles, EveryBadInputNamesFileLineAndReason) {
    const ControlExists panelControls = [](int dialog, int control) {
        return (dialog == 101 && control >= 1001 && control <= 1019) || (dialog == 102 && control == 1004);
    };
    struct Case {
        const char* text;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"start orbit\nstpe 0.02\n", 2, "unknown keyword 'stpe'"},
        {"step 0.0x2\nstart orbit\n", 1, "bad number '0.0x2' for step"},
        {"step abc\nstart orbit\n", 1, "bad number 'abc'"},
        {"step 0\nstart orbit\n", 1, "step '0' outside 0.001..1 s"},
        {"start orbit\nwarp 2\n", 2, "warp '2' outside 0.001..1 s"},
        {"start orbit\nwarp 0\n", 2, "warp '0' outside 0.001..1 s"},
        {"start orbit\nwarp 1 s\n", 2, "'warp' takes 1 value"},
        {"warp 1\nstart orbit\nwarp 0.5\n", 3, "given twice (first on line 1)"},
        {"start orbit periapsis 300 apoapsis miles\n", 1, "bad number 'miles'"},
        {"start orbit periapsis 300parsec\n", 1, "bad number '300parsec'"},
        {"start orbit periapsis 300km apoapsis\n", 1, "'apoapsis' has no value"},
        {"start orbit periapsis 300km apoapsis 200km\n", 1, "periapsis is above apoapsis"},
        {"start orbit perigee 300km apoapsis 200km\n", 1, "unknown start value 'perigee'"},
        {"start orbit sma 6700km ecc 1.2\n", 1, "0 <= ecc < 1"},
        {"start orbit periapsis 1 sma 2\n", 1, "not both"},
        {"start hover latitude 1\n", 1, "unknown start kind 'hover'"},
        {"start atmosphere latitude 10 longitude 10 altitude 1000\n", 1, "needs latitude, longitude, altitude and speed"},
        {"start atmosphere latitude 95 longitude 10 altitude 1000 speed 100\n", 1, "beyond the pole"},
        {"\n# nothing\n\n", 3, "no 'start' line"},
        {"start orbit\nstart orbit\n", 2, "given twice (first on line 1)"},
        {"start orbit\nhost ../nowhere\n", 2, "does not exist"},
        {"vessel ../missing.cfg\nstart orbit\n", 1, "does not exist"},
        {"start orbit\ncamera sideways\n", 2, "camera is 'internal' or 'external'"},
        {"start orbit\nelevation flat\n", 2, "elevation is 'on' or 'off', not 'flat'"},
        {"start orbit\nexpect landed\n", 2, "unknown outcome 'landed'"},
        {"start orbit\nwind 1000 1 1\nwind 500 1 1\n", 3, "wind rows go up in altitude"},
        {"start orbit\nwind 1000 1\n", 2, "'wind' takes 3 values"},
        {"start orbit\nexpect status\n", 2, "takes 2 values"},
        {"start orbit\nat 1 click panel 1099\n", 2, "dialog 101 has no control 1099"},
        {"start orbit\nat 1 click status IDC_PREBURN_SEL\n", 2, "dialog 102 has no control 1007"},
        {"start orbit\nat 1 click window 1001\n", 2, "unknown dialog 'window'"},
        {"start orbit\nat 1 click panel IDC_NOTHING\n", 2, "unknown control 'IDC_NOTHING'"},
        {"start orbit\nat 1 type panel 1004\n", 2, "usage: at TIME type"},
        {"start orbit\nat 1 choose panel 1012 -1\n", 2, "combo index '-1' outside 0..10000"},
        {"start orbit\nat 1 press UU\n", 2, "unknown key 'UU'"},
        {"start orbit\nat 1 press U 0\n", 2, "key press length must be positive"},
        {"start orbit\nat -1 command \"Dovrane\"\n", 2, "action time is negative"},
        {"start orbit\nat 1 fly away\n", 2, "unknown action 'fly'"},
        {"start orbit\nat 1 command \"Dovrane\n", 2, "unterminated quoted text"},
        {"time_limit 10\nstart orbit\nat 11 press U\n", 3, "after the time limit"},
        // Values the world cannot fly: a step it does not integrate faithfully
        // (or that never ends a run), a run without end, a unit that turns a
        // number infinite, absurd finite values, a start below the surface.
        {"step 1e-9\ntime_limit 1\nstart orbit\n", 1, "step '1e-9' outside 0.001..1 s"},
        {"step 1e-300\nstart orbit\n", 1, "step '1e-300' outside"},
        {"step 1e-400\nstart orbit\n", 1, "step '1e-400' outside"},
        {"time_limit 1e400\nstart orbit\n", 1, "time_limit '1e400' is not a finite number"},
        {"step 1.5\nstart orbit\n", 1, "step '1.5' outside"},
        {"time_limit 1e12\nstart orbit\n", 1, "time_limit '1e12' outside 0..86400 s"},
        {"time_limit 7e6\nstart orbit\n", 1, "time_limit '7e6' outside"},
        {"time_limit 1e308\nstart orbit\n", 1, "time_limit '1e308' outside"},
        {"mjd 1e10\nstart orbit\n", 1, "mjd '1e10' outside 0..1e9 days"},
        {"mjd -1\nstart orbit\n", 1, "mjd '-1' outside"},
        {"start atmosphere latitude 0 longitude 0 altitude 1e308km speed 100\n", 1,
         "altitude '1e308km' is not a finite number"},
        {"start orbit periapsis 300km apoapsis 1e308km\n", 1, "apoapsis '1e308km' is not a finite number"},
        {"start atmosphere latitude 0 longitude 0 altitude 1e300 speed 100\n", 1, "altitude '1e300' outside 0..1000 km"},
        {"start atmosphere latitude 0 longitude 0 altitude -5 speed 100\n", 1, "altitude '-5' outside"},
        {"start atmosphere latitude 0 longitude 0 altitude 1000 speed 1e300\n", 1, "speed '1e300' outside 0..12000 m/s"},
        {"start atmosphere latitude 0 longitude 0 altitude 1000 speed 100 aoa 1e300\n", 1,
         "aoa '1e300' outside -360..360 deg"},
        {"start atmosphere latitude -90.5 longitude 0 altitude 1000 speed 100\n", 1, "latitude '-90.5' beyond the pole"},
        {"start ground latitude 1e300 longitude 0\n", 1, "latitude '1e300' beyond the pole"},
        {"start ground latitude 0 longitude 400\n", 1, "longitude '400' outside -360..360 deg"},
        {"start atmosphere latitude 0 longitude 0 altitude 1000 speed 100 fpa 91\n", 1, "fpa '91' outside -90..90"},
        {"start orbit inclination 190\n", 1, "inclination '190' outside 0..180 deg"},
        {"start orbit periapsis -1km apoapsis 300km\n", 1, "periapsis '-1km' outside 0..100000 km"},
        {"start orbit sma 6000km ecc 0\n", 1, "apsides lie outside 0..100000 km"},
        {"start orbit\nwind 0 1e300 1e300\n", 2, "wind east '1e300' outside -200..200 m/s"},
        {"start orbit\nwind 1e7 0 0\n", 2, "wind altitude '1e7' outside"},
        {"start orbit\nrunway_half_width 1e300\n", 2, "runway_half_width '1e300' outside"},
        // Numbers that are not plain decimal.
        {"start orbit periapsis 0x10km\n", 1, "bad number '0x10km' for periapsis"},
        {"start orbit\nviewport 0x400 010\n", 2, "bad number '0x400' for viewport width"},
        {"start orbit\nviewport 1024 0x8\n", 2, "bad number '0x8' for viewport height"},
        {"step inf\nstart orbit\n", 1, "bad number 'inf' for step"},
        {"step nan\nstart orbit\n", 1, "bad number 'nan' for step"},
        {"start ground latitude 0 longitude 0 heading 1e\n", 1, "bad number '1e' for heading"},
        {"start orbit\nviewport 99999 768\n", 2, "viewport width '99999' outside 1..16384"},
        // Messages quote a few dozen characters, not a 300-digit number.
        {"start orbit\nat 1 press U 1e308\n", 2, "key press length '1e308' beyond the longest run"},
        {"start orbit\nat 1e300 press U\n", 2, "action time '1e300' beyond the longest run"},
        {"start orbit\nnosuchkeywordnosuchkeywordnosuchkeywordnosuchkeyword 1\n", 2,
         "unknown keyword 'nosuchkeywordnosuchkeywordnosuch...'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ParseResult r = parse(c.text, panelControls);
        EXPECT_FALSE(r.scenario);
        const std::string prefix = (root_ / "scn" / "t.scn").string() + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        // One short line, whatever the file held.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        EXPECT_LT(r.error.size() - prefix.size(), 120u) << r.error;
    }
}

// Hunts: an angle kept beyond its range, or one already in range changed
// in its last bit (the shipped flights must fly as before).
TEST_F(ScenarioFiles, AnglesAreNormalised) {
    ParseResult r = parse("start atmosphere latitude 0 longitude 270 altitude 1000 speed 100 heading -30 aoa 190 "
                          "bank -180\n");
    ASSERT_TRUE(r.scenario) << r.error;
    const AtmosphereStart& a = r.scenario->atmosphere;
    EXPECT_NEAR(a.longitude, -90.0 * kDeg, 1e-12);
    EXPECT_NEAR(a.heading, 330.0 * kDeg, 1e-12);
    EXPECT_NEAR(a.aoa, -170.0 * kDeg, 1e-12);
    EXPECT_DOUBLE_EQ(a.bank, 180.0 * kDeg);
    r = parse("start orbit node 193.86 argument -10 anomaly 360 yaw 180\n");
    ASSERT_TRUE(r.scenario) << r.error;
    EXPECT_EQ(r.scenario->orbit.nodeLongitude, 193.86 * kDeg);
    EXPECT_NEAR(r.scenario->orbit.periapsisArgument, 350.0 * kDeg, 1e-12);
    EXPECT_NEAR(r.scenario->orbit.trueAnomaly, 0.0, 1e-12);
    EXPECT_EQ(r.scenario->orbit.yaw, 180.0 * kDeg);
}

// Hunts: an unreadable file passing as an empty one, a folder read as a
// scenario without a start, a device without end (/dev/zero) read until
// memory runs out, a FIFO whose open waits for a writer for ever, and a file
// beyond the size limit read whole.
TEST(ScenarioFile, UnreadableFolderAndEndlessFilesAreRefused) {
    const std::string big = testing::TempDir() + "dovrane_big_" + std::to_string(::getpid()) + ".scn";
    const std::string fifo = testing::TempDir() + "dovrane_fifo_" + std::to_string(::getpid()) + ".scn";
    {
        std::ofstream out(big);
        out << "start orbit\n" << std::string(limits::kFileSizeMax, '#') << "\n";
    }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/nonexistent/dir/x.scn", "cannot open the scenario file"},
        {testing::TempDir(), "a folder, not a scenario file"},
        {"/dev/zero", "not a regular file (a FIFO, socket or device), not a scenario file"},
        {fifo, "not a regular file (a FIFO, socket or device), not a scenario file"},
        {big, "larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ParseResult r = parseScenarioFile(c.path);
        EXPECT_FALSE(r.scenario);
        EXPECT_EQ(r.error.rfind(c.path + ":0: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
    std::remove(big.c_str());
    std::remove(fifo.c_str());
}

} // namespace
