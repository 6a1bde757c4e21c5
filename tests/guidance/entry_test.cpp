// Entry guidance: the integrated angle of attack within its limits, the bank
// magnitude from the vertical-speed error with the hysteresis sign, the
// speedbrake and the status line.
#include "guidance/atmospheric_guidance.h"

#include "host/step_driver.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

class Entry : public ::testing::Test {
protected:
    void SetUp() override {
        captureVessel(s, host.focusVessel());
        s.statusWindow = host.windows.createDialog(IDD_STATUS_WINDOW, nullptr, nullptr);
        s.airspeed = 5000.0;
        s.bankSign = 1.0;
        sample.speedTarget = 5000.0;
        sample.airspeedRate = -11.0; // the nominal deceleration: no angle-of-attack change from it
        sample.aoaUpperLimit = 43.0 * kRadPerDeg;
        sample.aoaLowerLimit = 37.5 * kRadPerDeg;
        sample.targetDistance = 3000000.0;
        sample.stepInterval = 0.02;
    }
    TestHost host;
    PluginState& s = gPluginState;
    AtmosphericSample sample;
};

struct AoaCase {
    double startDeg, speedError, airspeedRate, upperDeg, lowerDeg, expectedRad;
};

// Hunts an increment scaled by the step, a wrong sign of a term, the limits applied in the wrong order, or
// the two terms added to the command one by one instead of summed first.
TEST_F(Entry, AngleOfAttackIntegratesWithinLimits) {
    const AoaCase cases[] = {
        {40.0, 0.0, -11.0, 43.0, 37.5, 40.0 * kRadPerDeg},
        {40.0, 0.5, -11.0, 43.0, 37.5, 40.0 * kRadPerDeg + 0.005},
        {40.0, 0.0, -11.01, 43.0, 37.5, 40.0 * kRadPerDeg - 0.005},
        {40.0, 10.0, -11.0, 43.0, 37.5, 43.0 * kRadPerDeg},  // upper limit
        {40.0, -10.0, -11.0, 43.0, 37.5, 37.5 * kRadPerDeg}, // lower limit
        {20.0, 0.0, -11.0, 12.0, 13.0, 13.0 * kRadPerDeg},   // crossed limits: the lower wins
    };
    for (const AoaCase& c : cases) {
        s.command.aoaCommand = c.startDeg * kRadPerDeg;
        s.airspeed = sample.speedTarget + c.speedError;
        sample.airspeedRate = c.airspeedRate;
        sample.aoaUpperLimit = c.upperDeg * kRadPerDeg;
        sample.aoaLowerLimit = c.lowerDeg * kRadPerDeg;
        runEntryGuidance(s, sample);
        EXPECT_NEAR(s.command.aoaCommand, c.expectedRad, 1e-12) << c.speedError << " " << c.airspeedRate;
    }
    // Terms that cancel exactly (0.375 - 0.375) leave the command as it was to the last bit.
    s.command.aoaCommand = 40.0 * kRadPerDeg;
    s.airspeed = sample.speedTarget + 37.5;
    sample.airspeedRate = -11.75;
    sample.aoaUpperLimit = 43.0 * kRadPerDeg;
    sample.aoaLowerLimit = 37.5 * kRadPerDeg;
    runEntryGuidance(s, sample);
    EXPECT_EQ(s.command.aoaCommand, 40.0 * kRadPerDeg);
}

struct BankCase {
    double rollDeg, verticalSpeed, verticalSpeedTarget, verticalAccel, bankSign, expectedRad;
};

// Hunts the magnitude integrated from the last command, a wrong limit, or the sign not taken from the hysteresis.
TEST_F(Entry, BankMagnitudeFromMeasuredRollAndSinkError) {
    const BankCase cases[] = {
        {30.0, -50.0, -60.0, 0.0, 1.0, 30.0 * kRadPerDeg + 0.1},
        {-30.0, -50.0, -60.0, 0.5, -1.0, -(30.0 * kRadPerDeg + 0.2)},
        {30.0, -50.0, -60.0, 0.0, 0.0, 0.0},       // hysteresis off
        {99.0, 0.0, -200.0, 0.0, 1.0, 100.0 * kRadPerDeg}, // upper limit
        {2.0, -200.0, 0.0, 0.0, 1.0, 0.0},          // negative magnitude becomes 0
    };
    for (const BankCase& c : cases) {
        s.command.bankCommand = 1.0; // must not feed the magnitude
        s.rollAngle = c.rollDeg * kRadPerDeg;
        s.verticalSpeed = c.verticalSpeed;
        sample.verticalSpeedTarget = c.verticalSpeedTarget;
        sample.verticalAccel = c.verticalAccel;
        s.bankSign = c.bankSign;
        runEntryGuidance(s, sample);
        EXPECT_NEAR(s.command.bankCommand, c.expectedRad, 1e-12) << c.rollDeg;
    }
}

struct UnboundedCase {
    double airspeedRate, verticalAccel, aoaDeg, bankDeg;
};

// Hunts an infinite term (a zero step interval) that keeps the previous angle of attack or the measured roll
// instead of meeting the limit, and a NaN that does not keep them.
TEST_F(Entry, InfiniteTermsMeetTheLimitsNaNKeepsTheCommand) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const UnboundedCase cases[] = {
        {inf, inf, 43.0, 100.0},
        {-inf, -inf, 37.5, 0.0},
        {nan, nan, 40.0, 30.0},
    };
    for (const UnboundedCase& c : cases) {
        s.command.aoaCommand = 40.0 * kRadPerDeg;
        s.rollAngle = -30.0 * kRadPerDeg;
        sample.airspeedRate = c.airspeedRate;
        sample.verticalAccel = c.verticalAccel;
        runEntryGuidance(s, sample);
        EXPECT_NEAR(s.command.aoaCommand, c.aoaDeg * kRadPerDeg, 1e-12) << c.airspeedRate;
        EXPECT_NEAR(s.command.bankCommand, c.bankDeg * kRadPerDeg, 1e-12) << c.verticalAccel;
    }
}

struct BrakeCase {
    double airspeed, speedSurplus;
    bool armed;
    double level;
    const char* status;
};

// Hunts arming at 3500 m/s, a wrong dead band or field, and the SB field shown at high speed.
TEST_F(Entry, SpeedbrakeAndStatusLine) {
    const BrakeCase cases[] = {
        {3500.0, 100.0, false, 2.0, "VS -200.00 V 100.00"},
        {3000.0, 20.0, false, 0.0, "VS -200.00 V 20.00 SB 0"},
        {3000.0, 50.0, false, 0.9, "VS -200.00 V 50.00 SB 4"},
        {3000.0, 86.7, true, 2.0, "VS -200.00 V 86.70 SB10"},
    };
    for (const BrakeCase& c : cases) {
        s.command.speedbrakeArmed = 0;
        s.airspeed = c.airspeed;
        sample.speedTarget = c.airspeed - c.speedSurplus;
        sample.verticalSpeedTarget = -200.0;
        runEntryGuidance(s, sample);
        EXPECT_EQ(s.command.speedbrakeArmed, c.armed ? 1 : 0) << c.airspeed << " " << c.speedSurplus;
        EXPECT_NEAR(s.command.speedbrakeLevel, c.level, 1e-9) << c.speedSurplus;
        EXPECT_EQ(host.statusText(), c.status);
    }
    sample.verticalSpeedTarget = 0.0;
    sample.speedTarget = 2990.0;
    runEntryGuidance(s, sample);
    EXPECT_EQ(host.statusText(), "VS 0.00 V 10.00 SB 0");
}

// Hunts an entry that takes the thin air's speed for a surplus: over White
// Sands' runway (1 192.68 m, the standard troposphere's sigma 0.8904 there)
// the profile's 2 950 m/s is 3 126.27 m/s of true airspeed, so 3 000 m/s is
// slow for it (the angle of attack eases off, the brake stays shut) where
// over a runway at the sea it is 50 m/s fast.
TEST_F(Entry, SpeedSurplusOverTheRunwaysAir) {
    s.airspeed = 3000.0;
    sample.speedTarget = 2950.0;
    s.command.aoaCommand = 40.0 * kRadPerDeg;
    runEntryGuidance(s, sample);
    EXPECT_DOUBLE_EQ(s.command.aoaCommand, sample.aoaUpperLimit);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.9, 1e-9);

    s.runwayElevation = 1192.68;
    s.command.aoaCommand = 40.0 * kRadPerDeg;
    runEntryGuidance(s, sample);
    EXPECT_DOUBLE_EQ(s.command.aoaCommand, sample.aoaLowerLimit);
    EXPECT_EQ(s.command.speedbrakeLevel, 0.0);

    s.airspeed = 3126.2671 + 50.0;
    runEntryGuidance(s, sample);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.9, 1e-4);
}

} // namespace
