// HAC turn guidance: the turn still to go with its extra circle, the speed
// schedule, the glide path, the bank from the radius to fly, the rate-limited
// angle of attack, the end of the turn and the status line.
#include "guidance/atmospheric_guidance.h"

#include "host/step_driver.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kRunwayBearing = 1.0; // rad

// The vessel on the circle of HAC A (or B), flying along it, wings level,
// with the flight-path angle on the glide path so that no vertical demand
// arises unless a test makes one.
class HacTurn : public ::testing::Test {
protected:
    void SetUp() override {
        captureVessel(s, host.focusVessel());
        s.statusWindow = host.windows.createDialog(IDD_STATUS_WINDOW, nullptr, nullptr);
        s.hacRadius = 5556.0;
        s.runwayBearing = kRunwayBearing;
        s.airspeed = 150.0;
        s.heightAboveRunway = 5000.0;
        s.command.aoaCommand = 10.0 * kRadPerDeg;
        sample.stepInterval = 0.02;
        onCircle(1, 180.0);
    }
    // On the circle, theta (deg) still to go, flying along the circle.
    void onCircle(int side, double thetaDeg, double distance = 5556.0) {
        s.hacSide = side;
        sample.airspeedHeading = kRunwayBearing - side * thetaDeg * kRadPerDeg;
        sample.groundTrack = sample.airspeedHeading; // still air
        sample.targetBearing = sample.airspeedHeading + side * kPi / 2.0;
        sample.targetDistance = distance;
    }
    // The flight-path angle on this step's glide path: no flight-path error.
    void onGlidePath(double thetaRad) {
        s.flightPathAngle = std::atan(-s.heightAboveRunway / (thetaRad * sample.targetDistance + 9500.0));
        s.prevFlightPathError = 0.0;
    }
    TestHost host;
    PluginState& s = gPluginState;
    AtmosphericSample sample;
};

// Hunts a missing extra circle above 8000 m: the speed schedule must see theta + 360 deg.
TEST_F(HacTurn, HighAndNearlyLinedUpFliesAnotherCircle) {
    onCircle(1, 80.0);
    const double withCircle = 150.0 + 11.4592 * (440.0 * kRadPerDeg);
    s.airspeed = withCircle + 10.0;
    s.heightAboveRunway = 9000.0;
    runHacTurnGuidance(s, sample);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.6, 1e-6);
    EXPECT_EQ(s.onFinal, 0);

    s.heightAboveRunway = 7000.0; // below 8000 m: 80 deg to go, far above the schedule
    runHacTurnGuidance(s, sample);
    EXPECT_EQ(s.command.speedbrakeLevel, 2.0);
}

// Hunts a turn that brakes toward the sea's schedule in thin air: over White
// Sands' runway (1 192.68 m, sigma 0.8904) the schedule at 180 deg to go,
// 150 + 11.4592 pi m/s at the sea, is 197.114 m/s of true airspeed; 10 m/s
// above the sea's figure is then below it, and the brake stays shut.
TEST_F(HacTurn, SpeedScheduleOverTheRunwaysAir) {
    const double seaSchedule = 150.0 + 11.4592 * kPi;
    s.airspeed = seaSchedule + 10.0;
    runHacTurnGuidance(s, sample);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.6, 1e-6);

    s.runwayElevation = 1192.68;
    runHacTurnGuidance(s, sample);
    EXPECT_EQ(s.command.speedbrakeLevel, 0.0);
    s.airspeed = 197.11394 + 10.0;
    runHacTurnGuidance(s, sample);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.6, 1e-4);
}

struct EndCase {
    int side;
    double thetaDeg, altitude;
    bool ends;
};

// Hunts the end of the turn on the wrong alignment angle, altitude or turn angle, a wings-level vessel
// just past lined up sent round a full circle, or a banked one (perhaps on its extra circle) taken off it.
TEST_F(HacTurn, TurnEndsWhenLinedUpLowOrNearlyDone) {
    const EndCase cases[] = {
        {1, 70.0, 5000.0, true},    // alpha about 12 deg below 6000 m
        {1, 100.0, 5000.0, false},  // alpha about 20.5 deg
        {1, 70.0, 6500.0, false},   // alpha counts only below 6000 m
        {1, 29.0, 7000.0, true},    // nearly done below 8000 m
        {1, 31.0, 7000.0, false},
        {1, 29.0, 9000.0, false},   // above 8000 m: another circle
        {-1, 150.0, 5000.0, true},  // around B alpha falls under 15 deg early
        {-1, 90.0, 5000.0, false},  // alpha about 17.6 deg
        {1, 354.0, 7000.0, true},   // wings level 6 deg past lined up: not a full circle to go
        {-1, 331.0, 7000.0, true},
        {1, 329.0, 7000.0, false},
        {1, 354.0, 8500.0, false},  // above 8000 m the circle is flown
    };
    for (const EndCase& c : cases) {
        for (const double bankDeg : {0.0, 30.0}) {
            s.onFinal = 0;
            s.heightAboveRunway = c.altitude;
            s.rollAngle = c.side * bankDeg * kRadPerDeg;
            onCircle(c.side, c.thetaDeg);
            s.airspeed = 150.0 + 11.4592 * c.thetaDeg * kRadPerDeg; // on the speed schedule: not short of energy
            runHacTurnGuidance(s, sample);
            // Banked into the turn, past lined up is the rest of a circle (one given above 8000 m).
            const bool ends = c.ends && !(bankDeg > 0.0 && c.thetaDeg > 300.0);
            EXPECT_EQ(s.onFinal, ends ? 1 : 0) << c.side << " " << c.thetaDeg << " " << c.altitude << " " << bankDeg;
        }
    }
}

struct ShortcutCase {
    int side;
    double thetaDeg, belowSchedule, altitude; // deg to go, m/s under 150 + 11.4592 theta, m
    bool ends;
};

// Hunts a vessel short of energy sent round the rest of the circle: 20 m/s under the schedule and
// below 6000 m it turns onto final with less than a half circle to go, on either HAC, and only then.
TEST_F(HacTurn, SlowVesselTurnsOntoFinalEarly) {
    const ShortcutCase cases[] = {
        {1, 170.0, 21.0, 5000.0, true},
        {-1, 170.0, 21.0, 5000.0, true},
        {1, 190.0, 21.0, 5000.0, false},
        {1, 170.0, 19.0, 5000.0, false},
        {1, 170.0, 21.0, 6500.0, false},
    };
    for (const ShortcutCase& c : cases) {
        s.onFinal = 0;
        s.heightAboveRunway = c.altitude;
        onCircle(c.side, c.thetaDeg);
        s.airspeed = 150.0 + 11.4592 * c.thetaDeg * kRadPerDeg - c.belowSchedule;
        runHacTurnGuidance(s, sample);
        EXPECT_EQ(s.onFinal, c.ends ? 1 : 0) << c.side << " " << c.thetaDeg << " " << c.belowSchedule << " "
                                             << c.altitude;
    }
}

// Hunts a wrong glide path: 6000 m with 180 deg to go on a 5556 m circle is about -12.5 deg; floor -50 deg.
TEST_F(HacTurn, GlidePathOverRemainingArc) {
    s.heightAboveRunway = 6000.0;
    onCircle(1, 180.0);
    runHacTurnGuidance(s, sample);
    EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, -12.549, 1e-3);
    EXPECT_NEAR(s.flightPathError, s.command.flightPathCommand - s.flightPathAngle, 1e-15);

    s.heightAboveRunway = 50000.0;
    onCircle(1, 180.0, 100.0);
    runHacTurnGuidance(s, sample);
    EXPECT_EQ(s.command.flightPathCommand, -50.0 * kRadPerDeg);
}

// Hunts a fast vessel glided to the ground beyond the arc (it ends the turn low and lands hard), the
// surplus share taken at or below 150 m/s, or the shallowest glide lost: at 6000 m with 180 deg to go the
// glide to 4000 m over the end of the arc is atan(-2000 / 17455) = -6.537 deg, blended in from 150 to
// 170 m/s; 4200 m would aim at -0.66 deg and is held at -6 deg; at the very end of the arc it stays finite.
TEST_F(HacTurn, FastVesselKeepsItsHeightForTheGlideslope) {
    const struct {
        double airspeed, altitude, thetaDeg, expectedDeg;
    } cases[] = {
        {150.0, 6000.0, 180.0, -12.549}, // no surplus: the glide to the ground 9 500 m beyond the arc
        {160.0, 6000.0, 180.0, -9.543},  // half of it
        {170.0, 6000.0, 180.0, -6.537},  // all of it
        {200.0, 6000.0, 180.0, -6.537},
        {170.0, 4200.0, 180.0, -6.0},    // low but fast: never shallower than -6 deg
    };
    for (const auto& c : cases) {
        s.airspeed = c.airspeed;
        s.heightAboveRunway = c.altitude;
        onCircle(1, c.thetaDeg);
        runHacTurnGuidance(s, sample);
        EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, c.expectedDeg, 2e-3) << c.airspeed << " " << c.altitude;
    }
    s.airspeed = 170.0;
    s.heightAboveRunway = 4000.0;
    onCircle(1, 0.0);
    runHacTurnGuidance(s, sample);
    EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, -6.0, 1e-9);
}

struct BankCase {
    int side;
    double distance, betaOffsetDeg; // beta = 90 deg + offset
    double expectedDeg;
};

// Hunts a wrong centripetal bank, a missing floor or limit, the side's sign lost, or a wanted angle to the
// centre let fall so low far outside the circle that the radius turns negative and the turn is given up.
TEST_F(HacTurn, BankHoldsTheCircle) {
    const auto bankFor = [](double radius) { return std::atan(150.0 * 150.0 / (radius * 9.80665044)) / kRadPerDeg; };
    const double onCircleBank = std::atan(150.0 * 150.0 / (5556.0 * 9.80665044)) / kRadPerDeg; // about 22.44 deg
    const BankCase cases[] = {
        {1, 5556.0, 0.0, onCircleBank},
        {-1, 5556.0, 0.0, -onCircleBank},
        {1, 5556.0, -90.0, 5.0},        // centre dead ahead: unbounded radius
        {1, 5556.0 + 599.0, 0.0, bankFor(6155.0 * 30.1 / 90.0)}, // 599 m out: wanted 90 - 59.9 deg
        {-1, 5556.0 + 901.0, 0.0, -bankFor(6457.0 / 3.0)}, // 901 m out: held at 30 deg, not a negative radius
        {1, 5556.0 + 5000.0, 0.0, bankFor(10556.0 / 3.0)}, // 5 km out: still closing, not given up at 5 deg
    };
    for (const BankCase& c : cases) {
        s.heightAboveRunway = 0.0; // a level glide path: cos(command) = 1
        onCircle(c.side, 180.0, c.distance);
        sample.targetBearing = sample.airspeedHeading + c.side * (90.0 + c.betaOffsetDeg) * kRadPerDeg;
        onGlidePath(kPi);
        runHacTurnGuidance(s, sample);
        EXPECT_NEAR(s.command.bankCommand / kRadPerDeg, c.expectedDeg, 1e-6) << c.side << " " << c.distance;
    }
}

// Hunts a circle held through the air in place of over the ground: the track, not the airspeed heading,
// sets the turn to go, and a ground speed 20 % above the airspeed (a tailwind) asks 1.44 times the
// centripetal acceleration.
TEST_F(HacTurn, CircleFlownOverTheGround) {
    s.heightAboveRunway = 0.0;
    onCircle(1, 180.0);
    sample.airspeedHeading += 20.0 * kRadPerDeg; // crabbed: the nose and the air 20 deg off the track
    sample.horizontalAirspeed = 150.0;
    sample.groundSpeed = 180.0;
    onGlidePath(kPi);
    runHacTurnGuidance(s, sample);
    const double expected = std::atan(1.44 * 150.0 * 150.0 / (5556.0 * 9.80665044)) / kRadPerDeg;
    EXPECT_NEAR(s.command.bankCommand / kRadPerDeg, expected, 1e-6);
}

// Hunts an angle of attack that moves faster than 1 deg/s, stands still on a long host step (the turn then
// flies its glide at the angle it had), moves across a gap, or leaves -4..25 deg.
TEST_F(HacTurn, AngleOfAttackRateLimited) {
    onCircle(1, 180.0);
    onGlidePath(kPi);
    s.flightPathAngle += 0.1; // well above the glide path: a strong downward demand
    runHacTurnGuidance(s, sample);
    EXPECT_NEAR(s.command.aoaCommand / kRadPerDeg, 9.98, 1e-9);

    sample.stepInterval = 0.4;
    sample.hostStep = 0.4;
    runHacTurnGuidance(s, sample);
    EXPECT_NEAR(s.command.aoaCommand / kRadPerDeg, 9.58, 1e-9);

    sample.stepInterval = 1.0; // the first step after a gap
    sample.hostStep = 0.02;
    runHacTurnGuidance(s, sample);
    EXPECT_NEAR(s.command.aoaCommand / kRadPerDeg, 9.58, 1e-9);

    sample.stepInterval = 0.02;
    s.command.aoaCommand = -4.0 * kRadPerDeg;
    runHacTurnGuidance(s, sample);
    EXPECT_EQ(s.command.aoaCommand, -4.0 * kRadPerDeg);
}

// Hunts a NaN from the radius 0/0 (at the centre, centre dead ahead) reaching the commands.
TEST_F(HacTurn, RadiusWithoutValueKeepsCommands) {
    sample.targetDistance = 0.0;
    sample.targetBearing = sample.airspeedHeading;
    s.command.bankCommand = 0.3;
    runHacTurnGuidance(s, sample);
    EXPECT_EQ(s.command.bankCommand, 0.3);
    EXPECT_EQ(s.command.aoaCommand, 10.0 * kRadPerDeg);
    EXPECT_TRUE(std::isfinite(s.command.flightPathCommand));
    EXPECT_TRUE(std::isfinite(s.flightPathError));
}

// Hunts a wrong status: glide-path error in degrees and radial error in units of 500 m, + inside.
TEST_F(HacTurn, StatusLine) {
    onCircle(1, 180.0, 5056.0);
    onGlidePath(kPi);
    s.flightPathAngle -= 2.0 * kRadPerDeg;
    runHacTurnGuidance(s, sample);
    EXPECT_EQ(host.statusText(), "HAC  GS   2.0 Loc   1.0");
}

} // namespace
