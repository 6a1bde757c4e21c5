// The burn-thruster survey on test vessels and the approach-phase check near
// a runway, called directly on the state record.
#include "panel/burn_thrusters.h"

#include "host/step_driver.h"
#include "navdata/spherical.h"
#include "panel/control_panel.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kArcPerMetre = 1.570670673262843e-7; // rad/m
constexpr double kMass = 100000.0;                    // kg of the test vessel
constexpr double kStrong = 50000.0;                   // N, 0.5 m/s^2 on the test vessel
constexpr double kIsp = 3000.0;                       // m/s

// A thruster in the main group, or in the retro group where it pushes backward.
TestThruster thruster(double x, double y, double z, double maxThrust = kStrong) {
    const double n = std::sqrt(x * x + y * y + z * z);
    return TestThruster{VECTOR3{x / n, y / n, z / n}, maxThrust, kIsp, z < 0.0 ? THGROUP_RETRO : THGROUP_MAIN};
}
// The same thruster in no group at all.
TestThruster ungrouped(TestThruster t) {
    t.group = -1;
    return t;
}
// A forward (+z) thruster pitched up by `deg` toward +y.
TestThruster pitchedForward(double deg) { return thruster(0.0, std::sin(deg * kRadPerDeg), std::cos(deg * kRadPerDeg)); }

struct BurnThrusterTest : ::testing::Test {
    TestHost host;
    PluginState& s = gPluginState;
    void SetUp() override {
        initSettings(s);
        host.vessel.mass = kMass;
        captureVessel(s, host.focusVessel());
        s.panelWindow = host.windows.createDialog(IDD_CONTROL_PANEL, panelDialogProc, nullptr);
    }
    std::string text(int id) const { return host.windows.controlText(s.panelWindow, id); }
};

// Hunts a wrong group choice, a missing fallback to group 0, wrong sums, a
// pitch that is not minus the mean elevation, and a group commanded for the
// burn that has no thruster in it (the host gives an empty default group its
// handle too, so a handle alone does not make a retro group).
TEST_F(BurnThrusterTest, ChoosesGroupAndPitch) {
    struct Case {
        const char* name;
        bool retroGroup;
        std::vector<TestThruster> thrusters;
        int group;
        double thrust;   // N
        double pitchDeg; // shown in edit 1010
        const char* pitchText;
    } cases[] = {
        {"retro group, two straight back", true, {thruster(0, 0, -1), thruster(0, 0, -1, 30000.0)}, 1, 80000.0, 0.0,
         " 0.0"},
        {"retro group, nothing backward strong enough", true,
         {thruster(0, 0, -1, 20000.0), pitchedForward(0.0)}, 0, kStrong, 0.0, " 0.0"},
        {"no retro group: backward thrusters do not count", false, {thruster(0, 0, -1), pitchedForward(0.0)}, 0,
         kStrong, 0.0, " 0.0"},
        {"level and pitched up 10 deg", false, {pitchedForward(0.0), pitchedForward(10.0)}, 0, 2 * kStrong, -5.0,
         "-5.0"},
        // Rounding may leave a sign on the zero: "-0.0" or " 0.0".
        {"up 10 and down 10", false, {pitchedForward(10.0), pitchedForward(-10.0)}, 0, 2 * kStrong, 0.0, nullptr},
        {"one pitched up 10", false, {pitchedForward(10.0)}, 0, kStrong, -10.0, "-10.0"},
        {"25 deg off the axis: not with group 0", false,
         {thruster(std::sin(25 * kRadPerDeg), 0, std::cos(25 * kRadPerDeg)), pitchedForward(0.0)}, 0, kStrong, 0.0, " 0.0"},
        {"25 deg off the axis backward: any azimuth with group 1", true,
         {thruster(std::sin(25 * kRadPerDeg), 0, -std::cos(25 * kRadPerDeg))}, 1, kStrong, 0.0, " 0.0"},
        {"canted 60 deg but backward: group 1", true, {thruster(0, std::sin(60 * kRadPerDeg), -std::cos(60 * kRadPerDeg))}, 1,
         kStrong, -60.0, "-60.0"},
        {"no thrusters", true, {}, 0, 0.0, 0.0, " 0.0"},
        {"empty retro group, strong backward thrusters outside it", true,
         {ungrouped(thruster(0, 0, -1)), pitchedForward(0.0)}, 0, kStrong, 0.0, " 0.0"},
        {"empty main group: nothing to burn", false, {ungrouped(pitchedForward(0.0))}, 0, 0.0, 0.0, " 0.0"},
        {"too weak", false, {thruster(0, 0, 1, 20000.0), thruster(0, 0, 1, 100.0)}, 0, 0.0, 0.0, " 0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.vessel.hasGroup[THGROUP_RETRO] = c.retroGroup;
        host.vessel.thrusters = c.thrusters;
        s.burnPitch = 1.0; // replaced by the survey whatever it held
        chooseBurnThrusters(s);
        EXPECT_EQ(s.burnGroup, c.group);
        EXPECT_DOUBLE_EQ(s.burnYaw, c.group == 1 ? 0.0 : 180.0 * kRadPerDeg);
        EXPECT_EQ(text(IDC_BURN_YAW), c.group == 1 ? "0.0" : "180.0");
        EXPECT_DOUBLE_EQ(s.burnThrust, c.thrust);
        EXPECT_DOUBLE_EQ(s.burnMassFlow, c.thrust / kIsp);
        EXPECT_NEAR(s.burnPitch, c.pitchDeg * kRadPerDeg, 1e-12);
        if (c.pitchText != nullptr) {
            EXPECT_EQ(text(IDC_BURN_PITCH), c.pitchText);
        }
        EXPECT_EQ(text(IDC_BURN_ROLL), "180.0");
    }
}

// Hunts non-strict comparisons: exactly 0.2 m/s^2, exactly z = 0 and exactly
// 20 deg of azimuth are refused; a hair inside each is accepted.
TEST_F(BurnThrusterTest, StrictBoundaries) {
    // The direction whose azimuth is exactly 20 deg as the survey computes it.
    const double window = 20.0 * kRadPerDeg;
    double w = window;
    VECTOR3 edge{0, 0, 1};
    bool found = false;
    for (int i = 0; i < 64 && !found; ++i) {
        edge = VECTOR3{-std::sin(w), 0.0, std::cos(w)};
        const double az = headingFromComponents(edge.z, -edge.x);
        if (az == window) {
            found = true;
        } else {
            w = std::nextafter(w, az < window ? 1.0 : 0.0);
        }
    }
    ASSERT_TRUE(found);
    const VECTOR3 inside{-std::sin(19.999 * kRadPerDeg), 0.0, std::cos(19.999 * kRadPerDeg)};

    struct Case {
        const char* name;
        int group;
        TestThruster t;
        int accepted;
    } cases[] = {
        {"T/m exactly 0.2", 0, TestThruster{{0, 0, 1}, 0.2 * kMass, kIsp}, 0},
        {"T/m just above 0.2", 0, TestThruster{{0, 0, 1}, 20000.01, kIsp}, 1},
        {"z exactly 0, group 1", 1, TestThruster{{1, 0, 0}, kStrong, kIsp}, 0},
        {"z exactly 0, group 0 (azimuth 0)", 0, TestThruster{{0, 1, 0}, kStrong, kIsp}, 0},
        {"azimuth exactly 20 deg", 0, TestThruster{edge, kStrong, kIsp}, 0},
        {"azimuth 19.999 deg", 0, TestThruster{inside, kStrong, kIsp}, 1},
        {"no specific impulse", 0, TestThruster{{0, 0, 1}, kStrong, 0.0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.burnGroup = c.group;
        host.vessel.thrusters = {c.t};
        EXPECT_EQ(surveyBurnThrusters(s), c.accepted);
        EXPECT_TRUE(std::isfinite(s.burnMassFlow));
    }
}

// The approach check: a runway whose threshold lies at (0, 0) pointing north,
// with its cones placed by the test.
struct ApproachPhaseTest : BurnThrusterTest {
    void SetUp() override {
        BurnThrusterTest::SetUp();
        s.thresholdLat = 0.0;
        s.thresholdLon = 0.0;
        s.runwayBearing = 0.0;
        s.hacRadius = 5556.0;
        s.hacALat = s.hacALon = s.hacBLat = s.hacBLon = 1.0; // far away unless placed
        s.onHac = s.onFinal = 0;
        s.hacSide = 0;
    }
    // Puts the vessel `metres` south of the threshold.
    void vesselSouth(double metres) {
        host.vessel.latitude = -metres * kArcPerMetre;
        host.vessel.longitude = 0.0;
    }
    // A point at `metres` from the vessel along `bearingDeg`.
    void fromVessel(double bearingDeg, double metres, double& lat, double& lon) const {
        lat = host.vessel.latitude + metres * kArcPerMetre * std::cos(bearingDeg * kRadPerDeg);
        lon = host.vessel.longitude + metres * kArcPerMetre * std::sin(bearingDeg * kRadPerDeg) / std::cos(lat);
    }
};

// Hunts wrong final conditions, a check that runs too far out, and cones
// accepted on the wrong bank.
TEST_F(ApproachPhaseTest, PhaseFromPositionHeadingAndBank) {
    struct Case {
        const char* name;
        double south;       // m from the threshold
        double altitude;    // m
        double headingDeg;  // vessel heading
        double coneBearingDeg; // relative to the nose, for the placed cone
        char cone;          // 'A', 'B' or 0 for none
        double bankDeg;     // host bank, + left wing down
        std::uint8_t onHac, onFinal;
        std::int32_t hacSide;
    } cases[] = {
        {"final: 3 000 m, 20 km out, 30 deg off", 20000, 3000, 30, 0, 0, 0, 1, 1, 0},
        {"not final: 100 deg off, no cone near", 20000, 3000, 100, 0, 0, 0, 0, 0, 0},
        {"not final above 5 000 m", 20000, 5000, 0, 0, 0, 0, 0, 0, 0},
        {"HAC A 92 deg right at 5 000 m, right bank", 20000, 8000, 0, 92, 'A', -20, 1, 0, 1},
        {"HAC A with left bank: not on it", 20000, 8000, 0, 92, 'A', 20, 0, 0, 0},
        {"HAC A dead ahead: not abeam", 20000, 8000, 0, 0, 'A', -20, 0, 0, 0},
        {"HAC B 88 deg left, left bank", 20000, 8000, 0, -88, 'B', 20, 1, 0, -1},
        {"HAC B with right bank: not on it", 20000, 8000, 0, -88, 'B', -20, 0, 0, 0},
        {"HAC B wings level: not on it", 20000, 8000, 0, -88, 'B', 0, 0, 0, 0},
        {"60 km out: nothing, even aligned and low", 60000, 3000, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        vesselSouth(c.south);
        host.vessel.altitude = c.altitude;
        host.vessel.bank = c.bankDeg * kRadPerDeg;
        host.vessel.heading = std::fmod(c.headingDeg * kRadPerDeg + kFullTurn, kFullTurn);
        if (c.cone == 'A') {
            fromVessel(c.headingDeg + c.coneBearingDeg, 5000.0, s.hacALat, s.hacALon);
        } else if (c.cone == 'B') {
            fromVessel(c.headingDeg + c.coneBearingDeg, 5000.0, s.hacBLat, s.hacBLon);
        }
        checkApproachPhase(s);
        EXPECT_EQ(s.onHac, c.onHac);
        EXPECT_EQ(s.onFinal, c.onFinal);
        EXPECT_EQ(s.hacSide, c.hacSide);
    }
}

// Hunts a check that clears flags the guidance has set.
TEST_F(ApproachPhaseTest, NeverClearsFlags) {
    s.onHac = 1;
    s.onFinal = 1;
    s.inFlare = 1;
    vesselSouth(60000.0);
    checkApproachPhase(s);
    vesselSouth(20000.0);
    host.vessel.altitude = 8000.0;
    checkApproachPhase(s);
    EXPECT_EQ(s.onHac, 1);
    EXPECT_EQ(s.onFinal, 1);
    EXPECT_EQ(s.inFlare, 1);
}

} // namespace
