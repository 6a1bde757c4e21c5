// The aerodynamic control laws: force pairs, gains and knees, saturation,
// order and points of application, the pitch integral, the end after the roll
// law on the ground, the flight director's arguments, the memories and the
// speedbrake drag.
#include "control/aero_control.h"

#include "host/step_driver.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Errors of 10 deg on every axis (all saturated), dynamic pressure below
// every knee, and a 0.5 s interval with no host step: a gap, which freezes
// the pitch integral, and every pair's whole slope.
class AeroControl : public ::testing::Test {
protected:
    void SetUp() override {
        captureVessel(s, host.focusVessel());
        s.enableRoll = s.enablePitch = s.enableYaw = 1;
        s.enableFlightDirector = 0;
        s.altitude = 20000.0;
        s.airspeed = 500.0;
        s.simTime = 50.0;
        s.rollAngle = 10.0 * kRadPerDeg;
        s.sideslip = 10.0 * kRadPerDeg;
        s.aoa = 50.0 * kRadPerDeg;
        s.command.aoaCommand = 40.0 * kRadPerDeg;
        s.command.bankCommand = 0.0;
        sample.stepInterval = 0.5;
        sample.dynamicPressure = 500.0;
    }
    void expectForce(size_t i, VECTOR3 force, VECTOR3 point, double tol = 1e-6) const {
        ASSERT_LT(i, host.forces.size());
        const ForceRecord& r = host.forces[i];
        EXPECT_NEAR(r.force.x, force.x, tol) << "force " << i;
        EXPECT_NEAR(r.force.y, force.y, tol) << "force " << i;
        EXPECT_NEAR(r.force.z, force.z, tol) << "force " << i;
        EXPECT_EQ(r.point.x, point.x) << "point " << i;
        EXPECT_EQ(r.point.y, point.y) << "point " << i;
        EXPECT_EQ(r.point.z, point.z) << "point " << i;
    }

    TestHost host;
    PluginState& s = gPluginState;
    AtmosphericSample sample;
};

// Hunts a wrong sign, point or order of any pair, or the drag at the wrong place: all seven forces.
TEST_F(AeroControl, SevenForcesInTheirOrderAtTheirPoints) {
    s.command.speedbrakeArmed = 1;
    s.command.speedbrakeLevel = 1.0;
    applyAeroControl(s, sample);
    ASSERT_EQ(host.forces.size(), 7u);
    expectForce(0, {0.0, -8000.0, 0.0}, {-7.0, -0.5, -15.0});
    expectForce(1, {0.0, 8000.0, 0.0}, {7.0, -0.5, -15.0});
    expectForce(2, {80000.0, 0.0, 0.0}, {0.0, 0.0, -16.0});
    expectForce(3, {-80000.0, 0.0, 0.0}, {0.0, 0.0, 16.0});
    expectForce(4, {0.0, 40000.0, 0.0}, {0.0, 0.0, -15.0});
    expectForce(5, {0.0, -40000.0, 0.0}, {0.0, 0.0, 15.0});
    expectForce(6, {0.0, 0.0, -2500.0}, {0.0, 0.0, 0.0});
}

struct GainCase {
    double dynamicPressure, roll, yaw, pitch; // N, magnitudes at full saturation
};

// Hunts the knees mixed up (1066.67 for roll and yaw, 1066.667 for pitch) or a gain without its excess.
TEST_F(AeroControl, GainsGrowAboveTheirKnees) {
    const GainCase cases[] = {
        {1066.66, 8000.0, 80000.0, 40000.0},
        {1066.667, 8000.0, 80000.0, 40000.0},
        {1066.67, 8000.0, 80000.0, 40000.003},
        {2066.67, 9000.0, 81000.0, 41000.003},
        {2066.667, 8999.997, 80999.997, 41000.0},
    };
    for (const GainCase& c : cases) {
        host.forces.clear();
        sample.dynamicPressure = c.dynamicPressure;
        applyAeroControl(s, sample);
        ASSERT_EQ(host.forces.size(), 6u);
        EXPECT_NEAR(host.forces[0].force.y, -c.roll, 1e-6) << c.dynamicPressure;
        EXPECT_NEAR(host.forces[2].force.x, c.yaw, 1e-6) << c.dynamicPressure;
        EXPECT_NEAR(host.forces[4].force.y, c.pitch, 1e-6) << c.dynamicPressure;
    }
}

// Hunts a yaw law that ignores its sideslip command (the flare's decrab): a sideslip equal to the command
// asks no yaw force, and 2.5 deg short of it half the saturated force the other way.
TEST_F(AeroControl, YawHoldsTheSideslipCommand) {
    s.command.sideslipCommand = 10.0 * kRadPerDeg;
    applyAeroControl(s, sample);
    ASSERT_EQ(host.forces.size(), 6u);
    EXPECT_NEAR(host.forces[2].force.x, 0.0, 1e-9);
    host.forces.clear();
    s.command.sideslipCommand = 12.5 * kRadPerDeg;
    applyAeroControl(s, sample);
    ASSERT_EQ(host.forces.size(), 6u);
    EXPECT_NEAR(host.forces[2].force.x, -40000.0, 1e-6);
    s.command.sideslipCommand = 0.0;
}

struct SaturationCase {
    double rollDeg, rollRateDegS, bankDeg, rollForce;
};

// Hunts the saturation branch taken only beyond 5 deg, a wrong ramp, or the rate term left out.
TEST_F(AeroControl, RollForceSaturatesAtFiveDegrees) {
    const SaturationCase cases[] = {
        {5.0, 0.0, 0.0, -8000.0}, {-5.0, 0.0, 0.0, 8000.0}, {2.5, 0.0, 0.0, -4000.0},
        {1.0, 0.5, 0.0, -3200.0}, // 1 deg + 2 s x 0.5 deg/s
        {10.0, 0.0, 12.0, 3200.0}, {30.0, 0.0, 0.0, -8000.0},
    };
    for (const SaturationCase& c : cases) {
        host.forces.clear();
        s.rollAngle = c.rollDeg * kRadPerDeg;
        s.command.bankCommand = c.bankDeg * kRadPerDeg;
        sample.rollRate = c.rollRateDegS * kRadPerDeg;
        applyAeroControl(s, sample);
        EXPECT_NEAR(host.forces[0].force.y, c.rollForce, 1e-6) << c.rollDeg;
        EXPECT_NEAR(host.forces[1].force.y, -c.rollForce, 1e-6) << c.rollDeg;
    }
}

// Hunts the high-altitude override applied at 100 km itself, or not replacing the phase's commands.
TEST_F(AeroControl, AboveHundredKilometresHoldsFortyDegreesWingsLevel) {
    s.command.bankCommand = 0.5;
    s.command.aoaCommand = 0.1;
    s.altitude = 100000.0;
    applyAeroControl(s, sample);
    EXPECT_EQ(s.command.bankCommand, 0.5);
    s.altitude = 100000.5;
    applyAeroControl(s, sample);
    EXPECT_EQ(s.command.bankCommand, 0.0);
    EXPECT_EQ(s.command.aoaCommand, 40.0 * kRadPerDeg);
}

// Hunts the flight-path pitch law using a stale pitch at time zero, or forgetting to store the pitch.
TEST_F(AeroControl, FlightPathModeFormsPitchRateFromPreviousPitch) {
    s.command.pitchMode = 1;
    s.flightPathAngle = -0.1;
    s.command.flightPathCommand = -0.1;
    s.prevPitch = 0.3;
    host.vessel.pitch = 0.01;
    sample.stepInterval = 1.0;
    s.simTime = 0.0;
    applyAeroControl(s, sample);
    // Pitch rate 0.01 rad/s from a previous pitch of 0: error 0.02 rad on the linear ramp.
    EXPECT_NEAR(host.forces[4].force.y, 40000.0 * 0.02 * 0.2 / kRadPerDeg, 1e-6);
    EXPECT_EQ(s.prevPitch, 0.01);

    host.forces.clear();
    s.simTime = 51.0;
    s.prevPitch = 0.3; // now the stored pitch counts: -0.29 rad/s saturates downward
    applyAeroControl(s, sample);
    EXPECT_NEAR(host.forces[4].force.y, -40000.0, 1e-6);
}

struct IntegralCase {
    double interval, hostStep, proportional, integral; // s, s, N, N after one step from 1000 N at 10 deg
};

// Hunts an integral that runs across a gap (a first or repeated step, counted as 1 s), stands still on the
// long steps the host flies, grows over the whole of a long step (where it overshoots and the entry
// diverges), is added before its update, or survives time zero.
TEST_F(AeroControl, PitchIntegralGrowsPerStepAtMostAsOverTheTunedStep) {
    const IntegralCase cases[] = {
        {0.05, 0.05, 40000.0, 5000.0}, // 2/s x 0.05 s x 40000 N
        {0.1, 0.02, 40000.0, 9000.0},  // a gap no longer than the tuned step still counts
        {0.4, 0.4, 40000.0, 9000.0},   // as over 0.1 s
        {1.0, 1.0, 20000.0, 5000.0},   // the pitch slope down to a quarter: 10 deg is on the ramp
        {1.0, 0.02, 40000.0, 1000.0},  // the first step: frozen
        {0.5, 0.4, 40000.0, 1000.0},   // a gap: frozen
    };
    for (const IntegralCase& c : cases) {
        host.forces.clear();
        s.pitchIntegral = 1000.0;
        sample.stepInterval = c.interval;
        sample.hostStep = c.hostStep;
        applyAeroControl(s, sample);
        EXPECT_NEAR(s.pitchIntegral, c.integral, 1e-9) << c.interval << " " << c.hostStep;
        EXPECT_NEAR(host.forces[4].force.y, c.proportional + c.integral, 1e-6) << c.interval << " " << c.hostStep;
    }

    host.forces.clear();
    s.simTime = 0.0;
    sample.stepInterval = 0.1;
    sample.hostStep = 0.1;
    applyAeroControl(s, sample);
    EXPECT_NEAR(s.pitchIntegral, 8000.0, 1e-9);
}

struct SlopeCase {
    double hostStep, errorDeg, roll, yaw, pitch; // s, deg on every axis, N of each pair's first force (magnitudes)
};

// Hunts the pairs' slopes left whole on long host steps (the yaw pair then takes out more rate in one step than
// there is, and the sideslip swings), narrowed on the tuned steps, the pitch pair narrowed with the roll and yaw
// pairs, full force lost at large errors, or a host step without a value turned into a sign flip or no force.
TEST_F(AeroControl, LongHostStepsWidenThePairsRamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SlopeCase cases[] = {
        {0.02, 1.0, 1600.0, 16000.0, 8000.0},
        {0.1, 1.0, 1600.0, 16000.0, 8000.0},
        {0.2, 1.0, 800.0, 8000.0, 8000.0},
        {0.25, 1.0, 640.0, 6400.0, 8000.0},
        {0.4, 1.0, 400.0, 4000.0, 5000.0},
        {0.4, 20.0, 8000.0, 80000.0, 40000.0}, // full force at four times the error
        {0.0, 1.0, 1600.0, 16000.0, 8000.0},
        {-0.4, 1.0, 1600.0, 16000.0, 8000.0},
        {nan, 1.0, 1600.0, 16000.0, 8000.0},
    };
    for (const SlopeCase& c : cases) {
        host.forces.clear();
        sample.hostStep = c.hostStep;
        s.rollAngle = c.errorDeg * kRadPerDeg;
        s.sideslip = c.errorDeg * kRadPerDeg;
        s.aoa = s.command.aoaCommand + c.errorDeg * kRadPerDeg;
        applyAeroControl(s, sample);
        ASSERT_EQ(host.forces.size(), 6u) << c.hostStep;
        EXPECT_NEAR(host.forces[0].force.y, -c.roll, 1e-6) << c.hostStep;
        EXPECT_NEAR(host.forces[2].force.x, c.yaw, 1e-6) << c.hostStep;
        EXPECT_NEAR(host.forces[4].force.y, c.pitch, 1e-6) << c.hostStep;
    }
}

// Hunts yaw, pitch, drag or the memories running on the ground.
TEST_F(AeroControl, AfterTouchdownOnlyTheRollPairActs) {
    s.touchedDown = 1;
    s.command.speedbrakeArmed = 1;
    s.command.speedbrakeLevel = 2.0;
    s.prevSimTime = 40.0;
    s.prevRollAngle = 0.123;
    applyAeroControl(s, sample);
    ASSERT_EQ(host.forces.size(), 2u);
    EXPECT_EQ(host.forces[0].point.x, -7.0);
    EXPECT_EQ(s.prevSimTime, 40.0);
    EXPECT_EQ(s.prevRollAngle, 0.123);
}

// Hunts a disabled axis that still pushes, the drag tied to an enable, or memories skipped.
TEST_F(AeroControl, DisabledAxesApplyNothingButDragAndMemoriesRun) {
    s.enableRoll = s.enablePitch = s.enableYaw = 0;
    s.command.speedbrakeArmed = 1;
    s.command.speedbrakeLevel = 0.5;
    s.headingError = 0.4;
    s.flightPathError = 0.05;
    s.alignError = -0.02;
    s.verticalSpeed = -30.0;
    s.flightPathAngle = -0.06;
    applyAeroControl(s, sample);
    ASSERT_EQ(host.forces.size(), 1u);
    EXPECT_EQ(host.forces[0].force.z, -1250.0);
    EXPECT_EQ(s.prevSimTime, 50.0);
    EXPECT_EQ(s.prevRollAngle, s.rollAngle);
    EXPECT_EQ(s.prevAoa, s.aoa);
    EXPECT_EQ(s.prevSideslip, s.sideslip);
    EXPECT_EQ(s.prevVerticalSpeed, -30.0);
    EXPECT_EQ(s.prevAirspeed, 500.0);
    EXPECT_EQ(s.prevFlightPathAngle, -0.06);
    EXPECT_EQ(s.prevHeadingError, 0.4);
    EXPECT_EQ(s.prevFlightPathError, 0.05);
    EXPECT_EQ(s.prevAlignError, -0.02);

    host.forces.clear();
    s.airspeed = 3500.0; // no drag at and above 3500 m/s
    applyAeroControl(s, sample);
    EXPECT_TRUE(host.forces.empty());
}

// Hunts rates without a value (a zero step) reaching the host as NaN forces or poisoning the integral.
TEST_F(AeroControl, NonFiniteRatesNeverReachTheHost) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    sample.stepInterval = 0.0;
    sample.rollRate = nan;
    sample.sideslipRate = nan;
    sample.aoaRate = nan;
    s.pitchIntegral = 500.0;
    applyAeroControl(s, sample);
    ASSERT_EQ(host.forces.size(), 6u);
    for (const ForceRecord& r : host.forces) {
        EXPECT_TRUE(std::isfinite(r.force.x) && std::isfinite(r.force.y) && std::isfinite(r.force.z));
    }
    EXPECT_EQ(s.pitchIntegral, 500.0);
    EXPECT_EQ(host.forces[4].force.y, 0.0); // no proportional term; the integral alone is withheld too

    host.forces.clear();
    sample.rollRate = std::numeric_limits<double>::infinity(); // an unbounded error saturates
    applyAeroControl(s, sample);
    EXPECT_EQ(host.forces[0].force.y, -8000.0);
}

// Hunts the flight director fed in the wrong order, sign or unit.
TEST_F(AeroControl, FlightDirectorGetsErrorsInFiveDegreeUnits) {
    s.enableFlightDirector = 1;
    s.sideslip = 2.0 * kRadPerDeg;    // lateral -0.4
    s.aoa = 41.0 * kRadPerDeg;        // pitch error 1 deg: vertical 0.2
    s.rollAngle = 3.0 * kRadPerDeg;   // roll argument -3 deg
    sample.stepInterval = 0.5; // the director's filters move halfway
    applyAeroControl(s, sample);
    EXPECT_NEAR(s.directorX, -0.2, 1e-9);
    EXPECT_NEAR(s.directorY, 0.1, 1e-9);
    EXPECT_NEAR(s.directorRoll, -1.5 * kRadPerDeg, 1e-12);
}

// Hunts an infinite attitude error shown on the flight director as no error instead of at full deflection.
TEST_F(AeroControl, FlightDirectorShowsAnInfiniteErrorAtItsLimit) {
    s.enableFlightDirector = 1;
    s.sideslip = 0.0;
    s.aoa = 40.0 * kRadPerDeg;
    s.rollAngle = 0.0;
    sample.stepInterval = 0.5;
    sample.sideslipRate = std::numeric_limits<double>::infinity();  // lateral -inf
    sample.aoaRate = -std::numeric_limits<double>::infinity();      // vertical -inf
    applyAeroControl(s, sample);
    EXPECT_NEAR(s.directorX, -0.5, 1e-12);
    EXPECT_NEAR(s.directorY, -0.5, 1e-12);
}

} // namespace
