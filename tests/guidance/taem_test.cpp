// TAEM and HAC acquisition: the angle-of-attack schedule and its trim, the
// S-turns, the tangent steering, the HAC alignment and the coast to the HAC,
// the speedbrake and the status lines.
#include "guidance/atmospheric_guidance.h"

#include "host/step_driver.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

class Taem : public ::testing::Test {
protected:
    void SetUp() override {
        captureVessel(s, host.focusVessel());
        s.statusWindow = host.windows.createDialog(IDD_STATUS_WINDOW, nullptr, nullptr);
        s.hacSide = 1;
        s.hacRadius = 5556.0;
        s.airspeed = 600.0;
        s.reversalThreshold = 12.0 * kRadPerDeg;
        s.bankSign = 1.0;
        sample.speedTarget = 600.0;
        sample.targetDistance = 60000.0;
        sample.stepInterval = 0.02;
    }
    TestHost host;
    PluginState& s = gPluginState;
    AtmosphericSample sample;
};

struct AoaCase {
    double airspeed, sinkError, expectedDeg; // sinkError = verticalSpeedTarget - verticalSpeed
};

// Hunts a wrong schedule slope or limits, or a trim that escapes the 3 deg band.
TEST_F(Taem, AngleOfAttackScheduleAndTrim) {
    const double base686 = 9.0 + 229.0 * 7.0 / 457.0; // about 12.5 deg
    const AoaCase cases[] = {
        {300.0, 0.0, 9.0},
        {686.0, 0.0, base686},
        {1200.0, 0.0, 16.0},
        {686.0, 20.0, base686 + 0.02 / kRadPerDeg},
        {686.0, 500.0, base686 + 3.0},
        {686.0, -500.0, base686 - 3.0},
    };
    for (const AoaCase& c : cases) {
        s.airspeed = c.airspeed;
        sample.speedTarget = c.airspeed;
        s.verticalSpeed = -50.0;
        sample.verticalSpeedTarget = -50.0 + c.sinkError;
        runTaemGuidance(s, sample);
        EXPECT_NEAR(s.command.aoaCommand / kRadPerDeg, c.expectedDeg, 1e-9) << c.airspeed << " " << c.sinkError;
    }
}

// Hunts the speedbrake left unarmed, a wrong dead band, or a wrong SB field.
TEST_F(Taem, SpeedbrakeArmedAndLevelFromSurplus) {
    const double surplus[] = {5.0, 50.0, 90.0};
    const double level[] = {0.0, 0.9, 2.0};
    const char* const status[] = {"TAEM V 5.00 D60 B 10 SB 0 R ", "TAEM V50.00 D60 B 10 SB 4 R ",
                                  "TAEM V90.00 D60 B 10 SB10 R "};
    s.headingError = 10.0 * kRadPerDeg;
    for (int i = 0; i < 3; ++i) {
        s.command.speedbrakeArmed = 0;
        s.airspeed = sample.speedTarget + surplus[i];
        runTaemGuidance(s, sample);
        EXPECT_EQ(s.command.speedbrakeArmed, 1);
        EXPECT_NEAR(s.command.speedbrakeLevel, level[i], 1e-9);
        EXPECT_EQ(host.statusText(), status[i]);
    }
    s.airspeed = 3500.0;
    s.hacSide = -1;
    runTaemGuidance(s, sample);
    EXPECT_EQ(host.statusText(), "TAEM V2900.00 D 60 B 10 L");
}

// Hunts a brake that spends the energy of thin air: over White Sands' runway
// (1 192.68 m, the standard troposphere's sigma 0.8904 there) the profile's
// 600 m/s is 635.85 m/s of true airspeed, so 650 m/s is a surplus of 14.15
// m/s, inside the dead band, where over a runway at the sea it is 50 m/s and
// opens the brake to 0.9.
TEST_F(Taem, SpeedbrakeSurplusOverTheRunwaysAir) {
    s.airspeed = 650.0;
    runTaemGuidance(s, sample);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.9, 1e-9);
    s.runwayElevation = 1192.68;
    runTaemGuidance(s, sample);
    EXPECT_EQ(s.command.speedbrakeLevel, 0.0);
    s.airspeed = 635.851 + 50.0;
    runTaemGuidance(s, sample);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.9, 1e-4);
}

struct BankCase {
    double distance, speedSurplus, thresholdDeg;
    const char* mode; // "S", "tangent55", "align45", "coast"
};

// Hunts the S-turn, tangent, alignment and coast cases switching at the wrong distance or condition.
TEST_F(Taem, BankCaseByDistanceSpeedAndThreshold) {
    const BankCase cases[] = {
        {20000.0, 0.0, 12.0, "S"},         // exactly 20 km with the speed on target
        {20000.0, -1.0, 12.0, "tangent55"}, // slower than the profile
        {60000.0, 50.0, 0.0, "tangent55"},  // no reversals allowed
        {19999.0, 50.0, 12.0, "align45"},
        {11112.0, 50.0, 12.0, "coast"},     // exactly two radii
    };
    for (const BankCase& c : cases) {
        sample.targetDistance = c.distance;
        s.airspeed = sample.speedTarget + c.speedSurplus;
        s.reversalThreshold = c.thresholdDeg * kRadPerDeg;
        s.reversalEnabled = 7; // neither value, to see which one the case writes
        s.rollAngle = 20.0 * kRadPerDeg;
        s.verticalSpeed = -40.0;
        sample.verticalSpeedTarget = -50.0;
        sample.verticalAccel = 0.0;
        s.headingError = 60.0 * kRadPerDeg; // far off the tangent: the steering cases hit their limits
        s.prevHeadingError = 60.0 * kRadPerDeg;
        runTaemGuidance(s, sample);
        const std::string mode = c.mode;
        if (mode == "S") {
            EXPECT_EQ(s.reversalEnabled, 1);
            EXPECT_NEAR(s.command.bankCommand, 20.0 * kRadPerDeg + 0.25, 1e-12);
        } else {
            EXPECT_EQ(s.reversalEnabled, 0) << c.distance;
            const double expected = mode == "tangent55" ? 55.0 * kRadPerDeg : mode == "align45" ? 45.0 * kRadPerDeg : 0.0;
            EXPECT_NEAR(s.command.bankCommand, expected, 1e-12) << c.distance;
        }
    }
}

// Hunts S-turns flown by a vessel fast for its distance but more than 500 m of energy height under the
// profile (50 m/s over it at 600 m/s is 3 187 m of speed height), or given up within that margin.
TEST_F(Taem, NoSTurnsWhenShortOfEnergy) {
    const double cases[][2] = {{3600.0, 1.0}, {3700.0, 0.0}, {0.0, 1.0}}; // metres under the profile, S-turns
    for (const auto& c : cases) {
        sample.targetDistance = 60000.0;
        sample.altitudeTarget = 20000.0;
        s.heightAboveRunway = 20000.0 - c[0];
        s.airspeed = 650.0;
        s.reversalEnabled = 7;
        runTaemGuidance(s, sample);
        EXPECT_EQ(s.reversalEnabled, c[1]) << c[0] << " m under";
    }
}

// Hunts the tangent error aimed at the wrong side of the circle or the rate term dropped.
TEST_F(Taem, TangentSteeringPassesCentreOnTheTurnSide) {
    sample.targetDistance = 4.0 * 5556.0; // asin(1/4)
    s.airspeed = sample.speedTarget - 10.0;
    const double tangent = std::asin(0.25);
    for (int side : {1, -1}) {
        s.hacSide = side;
        s.headingError = side * tangent + 1.0 * kRadPerDeg; // 1 deg off the tangent line
        s.prevHeadingError = s.headingError - 0.1 * kRadPerDeg; // turning at 5 deg/s
        runTaemGuidance(s, sample);
        EXPECT_NEAR(s.command.bankCommand, 5.0 * kRadPerDeg + 2.0 * 5.0 * kRadPerDeg, 1e-9) << side;
    }
}

struct ZeroStepCase {
    double speedSurplus, verticalSpeed, verticalAccel, headingStepDeg, aoaTrimDeg, bankDeg;
};

// Hunts an infinite trim, S-turn magnitude or tangent rate term (a zero step interval) that keeps the
// schedule, the measured roll or the previous bank instead of meeting the limit, and a NaN that does not.
TEST_F(Taem, ZeroStepInfiniteTermsMeetTheLimitsNaNKeepsTheCommand) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double base686 = 9.0 + 229.0 * 7.0 / 457.0;
    const ZeroStepCase cases[] = {
        {-10.0, -inf, 0.0, 1.0, 3.0, 55.0},     // tangent steering
        {-10.0, inf, 0.0, -1.0, -3.0, -55.0},
        {-10.0, nan, 0.0, 0.0, 0.0, 6.0},       // NaN, rate term 0/0: schedule and previous bank
        {10.0, -50.0, inf, 0.0, 0.0, 70.0},     // S-turn
        {10.0, -50.0, nan, 0.0, 0.0, 20.0},     // NaN: measured roll
    };
    sample.stepInterval = 0.0;
    s.airspeed = 686.0;
    s.rollAngle = -20.0 * kRadPerDeg;
    sample.verticalSpeedTarget = -50.0;
    for (const ZeroStepCase& c : cases) {
        sample.speedTarget = s.airspeed - c.speedSurplus;
        s.verticalSpeed = c.verticalSpeed;
        sample.verticalAccel = c.verticalAccel;
        s.prevHeadingError = 60.0 * kRadPerDeg;
        s.headingError = s.prevHeadingError + c.headingStepDeg * kRadPerDeg;
        s.command.bankCommand = 6.0 * kRadPerDeg;
        runTaemGuidance(s, sample);
        EXPECT_NEAR(s.command.aoaCommand / kRadPerDeg, base686 + c.aoaTrimDeg, 1e-9) << c.verticalSpeed;
        EXPECT_NEAR(s.command.bankCommand / kRadPerDeg, c.bankDeg, 1e-9) << c.headingStepDeg << " " << c.verticalAccel;
    }
}

// Hunts wrong status texts of the alignment and coast cases (metres in one, km in the other).
TEST_F(Taem, AlignAndCoastStatusLines) {
    s.airspeed = sample.speedTarget;
    sample.targetDistance = 15000.0;
    s.headingError = std::asin(5556.0 / 15000.0) + 2.0 * kRadPerDeg;
    s.prevHeadingError = s.headingError;
    runTaemGuidance(s, sample);
    EXPECT_EQ(host.statusText(), "HAC Align  B   2 D 15000.0 R");

    sample.targetDistance = 10000.0;
    s.hacSide = -1;
    s.headingError = -45.0 * kRadPerDeg; // sin(75 - 45 deg) x 10 km = 5 km
    runTaemGuidance(s, sample);
    EXPECT_EQ(host.statusText(), "Coast to HAC  D  5.0 L");
}

} // namespace
