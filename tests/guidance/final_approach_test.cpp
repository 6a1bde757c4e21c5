// Final approach, flare and rollout: the gear key, the two glideslopes, the
// alignment bank, the flare latch and its flight-path command, the rollout
// brakes and forces, the speedbrake schedule and the status lines.
#include "guidance/atmospheric_guidance.h"

#include "host/step_driver.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Runway heading north, 4000 m long; the vessel on the centreline.
class FinalApproach : public ::testing::Test {
protected:
    void SetUp() override {
        captureVessel(s, host.focusVessel());
        s.statusWindow = host.windows.createDialog(IDD_STATUS_WINDOW, nullptr, nullptr);
        s.runwayBearing = 0.0;
        s.runwayLength = 4000.0;
        s.onHac = s.onFinal = 1;
        s.simTime = 500.0;
        s.airspeed = 150.0;
        s.heightAboveRunway = 3000.0;
        sample.targetDistance = 12000.0;
        sample.stepInterval = 0.02;
    }
    void stepAt(double altitude) {
        s.heightAboveRunway = altitude;
        runFinalApproach(s, sample);
    }
    int keyEvents() const { return static_cast<int>(host.bufferedKeys.size()); }
    TestHost host;
    PluginState& s = gPluginState;
    AtmosphericSample sample;
};

// Hunts a gear key pressed at 120 m itself, released early, pressed twice, with the wrong
// code, or sent anywhere but to the vessel flown's own key handling.
TEST_F(FinalApproach, GearKeyPressedBelow120ReleasedBelow80) {
    const double altitudes[] = {150.0, 120.0, 119.0, 100.0, 80.0, 79.9, 50.0};
    const int eventsAfter[] = {0, 0, 1, 1, 1, 2, 2};
    host.focusOnOther = true; // the pilot has switched to another vessel
    for (int i = 0; i < 7; ++i) {
        stepAt(altitudes[i]);
        EXPECT_EQ(keyEvents(), eventsAfter[i]) << altitudes[i];
    }
    const auto& log = host.bufferedKeys;
    ASSERT_EQ(log.size(), 2u);
    for (const BufferedKeyRecord& key : log) {
        EXPECT_EQ(key.vessel, host.focusVessel()->GetHandle());
        EXPECT_EQ(key.key, 0x22u);
        EXPECT_TRUE(key.withKeyState);
    }
    EXPECT_TRUE(log[0].down);
    EXPECT_FALSE(log[1].down);
    EXPECT_EQ(s.gearKeyState, 2);
}

// Hunts a first step below 80 m that only presses, and a reset at time zero that does not rearm.
TEST_F(FinalApproach, GearKeyFirstStepLowAndRearmAtTimeZero) {
    stepAt(70.0);
    ASSERT_EQ(keyEvents(), 2);
    EXPECT_TRUE(host.bufferedKeys[0].down);
    EXPECT_FALSE(host.bufferedKeys[1].down);
    stepAt(60.0);
    EXPECT_EQ(keyEvents(), 2);
    s.simTime = 0.0;
    stepAt(60.0);
    EXPECT_EQ(keyEvents(), 4);
}

struct GearDueCase {
    double altitude, verticalSpeed; // m, m/s
    bool onFinal;                   // false: the terminal area or the HAC turn
    bool groundContact;
    std::uint8_t stateBefore;       // 0: not pressed yet, 1: pressed, not released
    int keys;                       // G key events sent in the step
};

// Hunts a gear key that waits for 120 m in a steep descent (the gear takes 5 s: pressed once the ground is
// less than 8 s away), that only final approach presses, or that a vessel on the ground gets, press or
// release, in any phase (G toggles the gear: a take-off roll lined up on a runway counts as final).
TEST_F(FinalApproach, GearKeyByTimeToTouchdownAndFromAnyPhase) {
    const GearDueCase cases[] = {
        {400.0, -60.0, true, false, 0, 1},  {400.0, -45.0, true, false, 0, 0}, {250.0, -35.0, true, false, 0, 1},
        {119.0, 0.0, true, false, 0, 1},    {119.0, -5.0, false, false, 0, 1}, {400.0, -60.0, false, false, 0, 1},
        {199.0, -20.0, true, false, 0, 0}, // 10 s from the ground at 199 m: not yet
        {400.0, -45.0, false, false, 0, 0}, {10.0, 0.0, false, true, 0, 0},   {10.0, -1.0, false, true, 0, 0},
        {10.0, 0.0, true, true, 0, 0},      // on final on the ground: a take-off or taxi roll
        {50.0, -1.0, true, true, 1, 0},     // down before the release: none on the ground either
        {50.0, -1.0, true, false, 1, 1},    {50.0, -1.0, false, true, 1, 0},
        {50.0, 0.0, false, false, 1, 0},    // the terminal area releases only while sinking
    };
    for (const GearDueCase& c : cases) {
        host.bufferedKeys.clear();
        s.gearKeyState = c.stateBefore;
        s.verticalSpeed = c.verticalSpeed;
        host.vessel.groundContact = c.groundContact;
        s.heightAboveRunway = c.altitude;
        if (c.onFinal) {
            runFinalApproach(s, sample);
        } else {
            pressGearKeyWhenDue(s);
        }
        EXPECT_EQ(keyEvents(), c.keys) << c.altitude << " " << c.verticalSpeed << " ground " << c.groundContact;
    }
}

// Hunts a wrong glideslope: on the outer one the command is -18.742 deg, on the inner -1.5 deg.
TEST_F(FinalApproach, GlideslopesThroughTheirAimPoints) {
    sample.targetDistance = 12000.0;
    s.flightPathAngle = -18.642 * kRadPerDeg;
    stepAt(10000.0 * std::tan(18.742 * kRadPerDeg)); // on the outer glideslope, aim point 2000 m short
    EXPECT_NEAR(s.command.flightPathCommand, -18.742 * kRadPerDeg, 1e-12);
    EXPECT_EQ(s.command.pitchMode, 1);
    EXPECT_EQ(host.statusText(), "Final  GS   0.1 Loc   0.0");

    // Exactly 579 m: the inner glideslope toward the far end, aim point 764 m past the threshold
    // (a vessel on the speed-brake schedule).
    sample.targetDistance = 579.0 / std::tan(1.5 * kRadPerDeg) + 4000.0 - 764.0;
    s.airspeed = 130.0 + 0.0041667 * sample.targetDistance;
    s.flightPathAngle = -1.5 * kRadPerDeg;
    stepAt(579.0);
    EXPECT_NEAR(s.command.flightPathCommand, -1.5 * kRadPerDeg, 1e-12);
    EXPECT_EQ(host.statusText().rfind("Preflare  GS", 0), 0u) << host.statusText();
    EXPECT_EQ(s.inFlare, 0);
}

struct AimCase {
    double groundSpeed; // m/s, at 190 m/s of airspeed
    double aimPoint;    // m before the threshold the outer glideslope passes through
};

// Hunts an aim point that a headwind does not bring nearer (130 m per m/s of it), that passes the
// threshold in a strong one, or that a tailwind moves.
TEST_F(FinalApproach, HeadwindBringsTheOuterAimPointNearer) {
    const AimCase cases[] = {{190.0, 2000.0}, {180.0, 700.0}, {160.0, 0.0}, {210.0, 2000.0}};
    for (const AimCase& c : cases) {
        sample.targetDistance = 12000.0;
        sample.horizontalAirspeed = 190.0;
        sample.groundSpeed = c.groundSpeed;
        s.flightPathAngle = -18.742 * kRadPerDeg;
        stepAt((12000.0 - c.aimPoint) * std::tan(18.742 * kRadPerDeg));
        EXPECT_NEAR(s.command.flightPathCommand, -18.742 * kRadPerDeg, 1e-12) << c.groundSpeed;
    }
}

struct AlignCase {
    double targetBearingDeg, groundTrackDeg, alignDeg, bankDeg;
};

// Hunts a wrong alignment error (3 x bearing - 2 x runway - ground track), its turn reduction, the 40 deg
// limit, a law that steers the airspeed heading (held 30 deg off the track here) in place of the track, or
// an intercept (twice the offset from the centreline) not held to 20 deg off the bearing to the threshold.
TEST_F(FinalApproach, AlignmentBankOnFinal) {
    const AlignCase cases[] = {
        {5.0, 0.0, 15.0, 37.5}, {2.0, 10.0, -4.0, -10.0}, {6.0, 0.0, 18.0, 40.0},
        // More than 10 deg off the centreline the intercept is held at 20 deg off the bearing.
        {15.0, 20.0, 15.0, 37.5}, {170.0, 0.0, -170.0, -40.0}, {100.0, 0.0, 120.0, 40.0}, {-170.0, 200.0, -30.0, -40.0},
    };
    for (const AlignCase& c : cases) {
        sample.targetBearing = c.targetBearingDeg * kRadPerDeg;
        sample.groundTrack = c.groundTrackDeg * kRadPerDeg;
        sample.airspeedHeading = sample.groundTrack + 30.0 * kRadPerDeg;
        stepAt(3000.0);
        EXPECT_NEAR(s.alignError / kRadPerDeg, c.alignDeg, 1e-9) << c.targetBearingDeg;
        EXPECT_NEAR(s.command.bankCommand / kRadPerDeg, c.bankDeg, 1e-9) << c.targetBearingDeg;
    }
    sample.targetBearing = 5.0 * kRadPerDeg;
    stepAt(3000.0);
    EXPECT_EQ(host.statusText().substr(host.statusText().size() - 9), "Loc  -5.0");
}

// Hunts a flare that starts above 30 m, is not latched, or commands a climb or a steeper descent.
TEST_F(FinalApproach, FlareLatchAndFlightPathCommand) {
    stepAt(30.5);
    EXPECT_EQ(s.inFlare, 0);
    s.verticalSpeed = -1.5;
    sample.flightPathRate = -0.001;
    stepAt(30.0);
    EXPECT_EQ(s.inFlare, 1);
    EXPECT_EQ(s.command.flightPathCommand, 0.0); // a falling flight-path angle: level
    EXPECT_EQ(host.statusText(), "Flare  VS  -1.5 H  30.0");

    s.flightPathAngle = -2.5 * kRadPerDeg;
    sample.flightPathRate = 0.005;
    stepAt(40.0); // latched: still the flare above 30 m
    EXPECT_EQ(host.statusText().rfind("Flare", 0), 0u);
    s.heightAboveRunway = 20.0;
    runFinalApproach(s, sample);
    EXPECT_NEAR(s.command.flightPathCommand, 1.0 * kRadPerDeg - 0.02, 1e-12); // -2.5 - 7 x (2 - 2.5) deg - 4 x 0.005

    s.flightPathAngle = -1.0 * kRadPerDeg; // already shallower than the profile: no steeper command
    runFinalApproach(s, sample);
    EXPECT_EQ(s.command.flightPathCommand, -1.0 * kRadPerDeg);
    s.flightPathAngle = -3.0 * kRadPerDeg; // far below the profile: never a climb
    s.heightAboveRunway = 5.0;
    runFinalApproach(s, sample);
    EXPECT_EQ(s.command.flightPathCommand, 0.0);
}

// Hunts a flare bank without its rate term or limit.
TEST_F(FinalApproach, FlareBankFromFarEndAlignment) {
    s.inFlare = 1;
    sample.targetBearing = 0.1 * kRadPerDeg; // 4 x 0.1 deg
    s.prevAlignError = 0.4 * kRadPerDeg;
    stepAt(20.0);
    EXPECT_NEAR(s.command.bankCommand, 4.0 * kRadPerDeg, 1e-12);
    s.prevAlignError = 0.0; // turning away: 10 x (0.4 + 10 x 0.4 / 0.02) deg, limited
    stepAt(20.0);
    EXPECT_NEAR(s.command.bankCommand, 30.0 * kRadPerDeg, 1e-12);
}

struct FlareZeroStepCase {
    double alignDeg, prevAlignDeg, bankDeg;
};

// Hunts an infinite flare rate term (a zero step interval) that keeps the previous bank instead of meeting
// the 30 deg limit, and a 0/0 rate term that does not keep it.
TEST_F(FinalApproach, FlareBankOnAZeroStep) {
    const FlareZeroStepCase cases[] = {
        {0.4, 0.0, 30.0},
        {-0.4, 0.0, -30.0},
        {0.4, 0.4, 5.0}, // 0/0: the previous command
    };
    s.inFlare = 1;
    sample.stepInterval = 0.0;
    for (const FlareZeroStepCase& c : cases) {
        sample.targetBearing = c.alignDeg / 4.0 * kRadPerDeg; // alignment 4 x bearing
        s.prevAlignError = c.prevAlignDeg * kRadPerDeg;
        s.command.bankCommand = 5.0 * kRadPerDeg;
        stepAt(20.0);
        EXPECT_NEAR(s.command.bankCommand, c.bankDeg * kRadPerDeg, 1e-12) << c.alignDeg << " " << c.prevAlignDeg;
    }
}

struct RolloutCase {
    double groundSpeed; // m/s
    double airspeed;    // m/s: the ground speed plus the headwind
    double trackDeg;    // of the ground velocity; the nose points north
    bool steering;
    bool forces;
    const char* status;
};

// Hunts the steering or braking switched at the wrong speed, "Stopped" shown
// too early, and a rollout that goes by the airspeed: in a steady wind a
// vessel at rest never showed "Stopped" and was braked backwards. The brake
// force acts against the way the vessel rolls over the ground.
TEST_F(FinalApproach, RolloutBrakesSteersAndStops) {
    const RolloutCase cases[] = {
        {25.0, 25.0, 0.0, true, true, "Rollout"},   {20.0, 20.0, 0.0, true, true, "Rollout"},
        {19.9, 19.9, 0.0, false, true, "Rollout"},  {5.0, 5.0, 0.0, false, false, "Rollout"},
        {1.0, 1.0, 0.0, false, false, "Stopped"},
        {0.0, 8.0, 0.0, false, false, "Stopped"},   // at rest in a headwind
        {3.0, 11.0, 0.0, false, false, "Rollout"},  // slow, into a headwind
        {6.0, 1.0, 0.0, false, true, "Rollout"},    // in a tailwind
        {19.0, 27.0, 0.0, false, true, "Rollout"},  // still steered by the track error only from 20 m/s
        {6.0, 6.0, 180.0, false, true, "Rollout"},  // rolling backwards
    };
    host.vessel.groundContact = true;
    sample.targetBearing = 5.0 * kRadPerDeg; // alignment 20 deg, limited to 10 deg
    sample.stepInterval = 0.5;
    s.prevAlignError = 0.0;
    const double steer = -800000.0 * (10.0 * kRadPerDeg + 0.02 * 10.0 * kRadPerDeg / 0.5);
    for (const RolloutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groundSpeed << " m/s over the ground, track " << c.trackDeg);
        host.forces.clear();
        host.wheelbrakes.clear();
        sample.groundSpeed = c.groundSpeed;
        sample.groundTrack = c.trackDeg * kRadPerDeg;
        s.airspeed = c.airspeed;
        s.command.aoaCommand = 0.2;
        s.command.bankCommand = 0.1;
        stepAt(2.0);
        EXPECT_EQ(s.touchedDown, 1);
        EXPECT_EQ(s.command.aoaCommand, 0.0);
        EXPECT_EQ(s.command.bankCommand, 0.0);
        EXPECT_NEAR(std::fabs(s.alignError), 10.0 * kRadPerDeg, 1e-15);
        ASSERT_EQ(host.wheelbrakes.size(), 1u);
        EXPECT_EQ(host.wheelbrakes[0].level, 1.0);
        EXPECT_EQ(host.wheelbrakes[0].which, 0);
        EXPECT_TRUE(host.wheelbrakes[0].permanent);
        EXPECT_EQ(host.statusText(), c.status);
        if (!c.forces) {
            EXPECT_TRUE(host.forces.empty());
            continue;
        }
        ASSERT_EQ(host.forces.size(), 2u);
        const double x = c.steering ? steer : 0.0;
        const double brake = c.trackDeg == 180.0 ? 75000.0 : -75000.0;
        EXPECT_NEAR(host.forces[0].force.x, x, 1e-6);
        EXPECT_EQ(host.forces[0].force.z, brake);
        EXPECT_EQ(host.forces[0].point.z, -16.0);
        EXPECT_NEAR(host.forces[1].force.x, -x, 1e-6);
        EXPECT_EQ(host.forces[1].force.z, brake);
        EXPECT_EQ(host.forces[1].point.z, 16.0);
    }
}

// Hunts a rollout that does not damp the yaw rate (0.3 s of the steering gain per rad/s), or damps it the
// wrong way: lined up, the nose turning left at 0.1 rad/s is steered right, turning right steered left.
TEST_F(FinalApproach, RolloutDampsTheYawRate) {
    host.vessel.groundContact = true;
    sample.targetBearing = 0.0;
    sample.groundTrack = 0.0;
    sample.stepInterval = 0.5;
    s.prevAlignError = 0.0;
    s.airspeed = 60.0;
    sample.groundSpeed = 60.0;
    for (const double yawRate : {0.1, -0.1}) {
        host.forces.clear();
        host.vessel.angularVel = VECTOR3{0.0, yawRate, 0.0};
        stepAt(2.0);
        ASSERT_EQ(host.forces.size(), 2u);
        EXPECT_NEAR(host.forces[0].force.x, -800000.0 * 0.3 * yawRate, 1e-6) << yawRate;
        EXPECT_NEAR(host.forces[1].force.x, 800000.0 * 0.3 * yawRate, 1e-6) << yawRate;
    }
}

// Hunts a bounce leaving the rollout, or a zero step sending NaN steering or bank to the host.
TEST_F(FinalApproach, BounceStaysInRolloutAndZeroStepStaysFinite) {
    s.touchedDown = 1;
    s.inFlare = 1;
    host.vessel.groundContact = false;
    s.airspeed = 60.0;
    sample.groundSpeed = 60.0;
    sample.stepInterval = 0.0;
    s.prevAlignError = 0.0; // alignment 0: 0/0 in both rate terms
    s.command.bankCommand = 0.25;
    stepAt(3.0);
    EXPECT_EQ(host.statusText(), "Rollout");
    ASSERT_EQ(host.forces.size(), 2u);
    EXPECT_EQ(host.forces[0].force.x, 0.0);
    EXPECT_EQ(host.forces[0].force.z, -75000.0);
    EXPECT_EQ(s.command.bankCommand, 0.0);
}

// Hunts a wrong speedbrake schedule or the speedbrake left unarmed on final.
// Hunts the schedule without its flare-energy margin (10 m/s above 120 m/s + 0.0041667 /s x distance).
TEST_F(FinalApproach, SpeedbrakeScheduleOnDistance) {
    s.airspeed = 200.0;
    sample.targetDistance = 12000.0;
    sample.airspeedRate = -1.0;
    stepAt(3000.0);
    EXPECT_EQ(s.command.speedbrakeArmed, 1);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.06 * (200.0 - 130.0 - 0.0041667 * 12000.0) - 0.04, 1e-12);
    s.airspeed = 150.0;
    stepAt(3000.0);
    EXPECT_EQ(s.command.speedbrakeLevel, 0.0);
}

// Hunts a schedule that spends the energy a headwind takes (half the headwind added: 20 m/s of it raises
// the schedule 10 m/s) or that a tailwind lowers.
TEST_F(FinalApproach, SpeedbrakeScheduleRisesIntoAHeadwind) {
    s.airspeed = 200.0;
    sample.targetDistance = 12000.0;
    sample.horizontalAirspeed = 190.0;
    sample.groundSpeed = 170.0;
    stepAt(3000.0);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.06 * (200.0 - 140.0 - 0.0041667 * 12000.0), 1e-12);
    sample.groundSpeed = 210.0;
    stepAt(3000.0);
    EXPECT_NEAR(s.command.speedbrakeLevel, 0.06 * (200.0 - 130.0 - 0.0041667 * 12000.0), 1e-12);
}

struct LimitCase {
    double altitude;    // m, 3000: on final, 20: in the flare
    double aoaDeg;      // angle of attack
    double pitchDeg;    // pitch attitude
    double expectedDeg; // flight-path command, nan: the law's own
};

// Hunts a flare that pitches the tail into the runway (beyond 12.5 deg the command is lowered by the
// excess), and a final that asks for more angle of attack than keeps the glide (beyond 15 deg
// likewise); neither may act inside its limit.
TEST_F(FinalApproach, PitchLimitInTheFlareAndAngleOfAttackLimitOnFinal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LimitCase cases[] = {
        {20.0, 14.0, 12.4, nan}, {20.0, 14.0, 13.0, -15.5}, {20.0, 10.0, 15.0, -17.5},
        {3000.0, 14.9, 0.0, nan}, {3000.0, 17.0, 0.0, -17.0}, {3000.0, 25.0, 0.0, -25.0},
    };
    for (const LimitCase& c : cases) {
        s.inFlare = 0;
        s.flightPathAngle = -15.0 * kRadPerDeg; // below the glide path's -14.66 deg
        s.aoa = c.aoaDeg * kRadPerDeg;
        host.vessel.pitch = c.pitchDeg * kRadPerDeg;
        sample.flightPathRate = -0.001; // in the flare the law's own command is level flight
        sample.targetDistance = 12000.0;
        stepAt(c.altitude);
        const double own = c.altitude > 30.0 ? 18.742 - 2.0 * std::atan(3000.0 / 10000.0) / kRadPerDeg : 0.0;
        const double expected = std::isnan(c.expectedDeg) ? own : c.expectedDeg;
        EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, expected, 1e-9) << c.altitude << " " << c.aoaDeg;
    }
}

// Hunts an inner aim point that a slow vessel does not bring nearer (10 m per m/s beyond 20 m/s under the
// speed-brake schedule), that moves for a vessel on the schedule or within the margin, or that comes
// nearer the threshold than 500 m.
TEST_F(FinalApproach, SlowVesselAimsTheInnerGlideslopeNearer) {
    const double cases[][2] = {{-10.0, 764.0}, {20.0, 764.0}, {40.0, 564.0}, {80.0, 500.0}}; // deficit m/s, aim m
    for (const auto& c : cases) {
        s.inFlare = 0;
        s.aoa = 8.0 * kRadPerDeg;
        s.flightPathAngle = -1.5 * kRadPerDeg;
        sample.targetDistance = 400.0 / std::tan(1.5 * kRadPerDeg) + 4000.0 - c[1];
        s.airspeed = 120.0 + 10.0 + 0.0041667 * sample.targetDistance - c[0];
        stepAt(400.0);
        EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, -1.5, 1e-9) << c[0] << " m/s under";
    }
}

struct ReachCase {
    double altitude, thresholdDistance; // m
    double airspeed, groundSpeed;       // m/s
    double aoaDeg;
    bool outOfReach;
};

// Hunts a vessel left stretching its glide toward a runway it cannot reach, or one sent short of a
// runway it can. Reach: (h + (V^2 - 95^2)/2g) x 4.3 x ground speed/airspeed at 125 m/s or faster, or at
// the present airspeed within 2 deg of the 15 deg limit; a tailwind counts; decided between 579 and 2000 m.
TEST_F(FinalApproach, RunwayOutOfReachOnlyWhereTheGlideFallsShort) {
    const ReachCase cases[] = {
        {1000.0, 5160.0, 154.0, 148.0, 4.0, false},  // a nominal final: 7.2 km of reach
        {1500.0, 8000.0, 100.0, 80.0, 12.0, true},   // 5.6 km at the speed to fly
        {1000.0, 3600.0, 94.0, 75.0, 14.5, true},    // 3.61 km at 125 m/s, 3.40 km as it flies at the limit
        {1000.0, 3600.0, 94.0, 75.0, 12.0, false},   // the same, not stretching
        {1500.0, 7500.0, 100.0, 120.0, 8.0, false},  // 7.7 km with the tailwind, 6.7 km without it
        {2500.0, 15000.0, 100.0, 80.0, 12.0, false}, // above 2000 m
        {500.0, 8000.0, 100.0, 80.0, 12.0, false},   // in the preflare
    };
    for (const ReachCase& c : cases) {
        s.runwayOutOfReach = 0;
        s.airspeed = c.airspeed;
        sample.horizontalAirspeed = c.airspeed;
        sample.groundSpeed = c.groundSpeed;
        s.aoa = c.aoaDeg * kRadPerDeg;
        sample.targetDistance = c.thresholdDistance + (c.altitude > 579.0 ? 0.0 : 4000.0);
        stepAt(c.altitude);
        EXPECT_EQ(s.runwayOutOfReach != 0, c.outOfReach) << c.altitude << " m, " << c.thresholdDistance << " m";
    }
}

// Hunts a vessel short of the runway that still stretches its glide beyond 6 deg of angle of attack, that
// keeps that ceiling in the preflare (it could not pull up), or whose inner aim point is not latched
// 3 800 m ahead at the preflare height (the distance of a nominal preflare), at most at the threshold's
// own 764 m, and kept there.
TEST_F(FinalApproach, ShortOfTheRunwayGlidesFasterAndPreflaresAhead) {
    s.runwayOutOfReach = 1;
    s.airspeed = 150.0; // on the speed-brake schedule: the slow vessel's nearer aim stays out
    sample.horizontalAirspeed = sample.groundSpeed = 150.0;
    s.aoa = 10.0 * kRadPerDeg;
    s.flightPathAngle = -10.0 * kRadPerDeg;
    sample.targetDistance = 8000.0;
    stepAt(1500.0); // the law's own command: 18.742 - 2 atan(1500/6000) = -9.33 deg
    EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, -14.0, 1e-9);
    EXPECT_EQ(s.shortAimShift, -1.0);

    sample.targetDistance = 4000.0 + 4000.0; // 4 000 m from the threshold at the preflare height
    s.flightPathAngle = -13.0 * kRadPerDeg; // 6 deg would ask for -17 deg, below the law's -15.8 deg
    stepAt(579.0);
    EXPECT_NEAR(s.shortAimShift, 4000.0 + 764.0 - 3800.0, 1e-9);
    const double onward = 1.5 - 2.0 * std::atan(579.0 / 3800.0) / kRadPerDeg;
    EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, onward, 1e-9);

    sample.targetDistance = 2000.0 + 4000.0;
    stepAt(300.0);
    EXPECT_NEAR(s.shortAimShift, 964.0, 1e-9);
    EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, 1.5 - 2.0 * std::atan(300.0 / 1800.0) / kRadPerDeg, 1e-9);

    s.shortAimShift = -1.0; // a vessel already near: the aim stays where the law puts it
    sample.targetDistance = 2500.0 + 4000.0;
    stepAt(500.0);
    EXPECT_EQ(s.shortAimShift, 0.0);
    EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, 1.5 - 2.0 * std::atan(500.0 / 3264.0) / kRadPerDeg, 1e-9);
}

// Hunts a glideslope law that dives a vessel handed to final far above the glideslope steeper than
// 45 deg (there it tumbles), or one whose cap also bends the law's own commands short of it.
TEST_F(FinalApproach, NoDiveSteeperThan45Deg) {
    const double cases[][3] = {
        // altitude m, target distance m, command deg
        {8000.0, 13000.0, -45.0},
        {5000.0, 13000.0, 18.742 - 2.0 * std::atan(5000.0 / 11000.0) / kRadPerDeg}, // -30.8 deg
        {400.0, 3400.0, -45.0},                                                       // inner glideslope too
    };
    for (const auto& c : cases) {
        s.inFlare = 0;
        s.aoa = 5.0 * kRadPerDeg;
        s.flightPathAngle = -20.0 * kRadPerDeg;
        sample.targetDistance = c[1];
        stepAt(c[0]);
        EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, c[2], 1e-9) << c[0] << " m";
    }
}

struct FloorCase {
    double altitude;       // m, 20: in the flare
    bool outOfReach;       // the 6 deg ceiling of a runway out of reach
    double aoaDeg, flightPathDeg, pitchDeg;
    double expectedDeg;    // flight-path command
};

// Hunts a limit that lowers the flight-path command past the 45 deg floor: the angle-of-attack ceilings
// (15 deg, 6 deg out of reach) and the flare's pitch limit take it from the present flight path, which
// in a dive already lies near the floor (-56.3 deg, and -118 deg, an angle no flight path has, before);
// above the floor they still act.
TEST_F(FinalApproach, LimitsThatLowerTheCommandStopAtTheDiveFloor) {
    const FloorCase cases[] = {
        {911.0, true, 40.8, -21.5, 0.0, -45.0},  // -21.5 - (40.8 - 6)
        {911.0, false, 40.8, -21.5, 0.0, -45.0}, // -21.5 - (40.8 - 15)
        {1500.0, true, 34.0, -90.0, 0.0, -45.0}, // -90 - (34 - 6)
        {911.0, false, 20.0, -21.5, 0.0, -26.5}, // the ceiling above the floor
        {20.0, false, 8.0, -40.0, 20.0, -45.0},  // flare: -40 - (20 - 12.5)
    };
    for (const FloorCase& c : cases) {
        s.inFlare = c.altitude < 30.0 ? 1 : 0;
        s.runwayOutOfReach = c.outOfReach ? 1 : 0;
        s.aoa = c.aoaDeg * kRadPerDeg;
        s.flightPathAngle = c.flightPathDeg * kRadPerDeg;
        host.vessel.pitch = c.pitchDeg * kRadPerDeg;
        sample.flightPathRate = -0.001; // in the flare the law's own command is level flight
        sample.targetDistance = 5000.0; // in reach at 150 m/s from 911 m: 6.9 km of glide
        stepAt(c.altitude);
        EXPECT_NEAR(s.command.flightPathCommand / kRadPerDeg, c.expectedDeg, 1e-9)
            << c.altitude << " m, " << c.aoaDeg << " deg, " << c.flightPathDeg << " deg";
        EXPECT_EQ(s.runwayOutOfReach != 0, c.outOfReach) << c.altitude;
    }
}

struct DecrabCase {
    double altitude;        // m
    bool flare;             // latched before the step
    double driftDeg;        // track less airspeed heading
    double expectedSlipDeg; // sideslip command
};

// Hunts a crab left in at touchdown (the nose yawed onto the track below 10 m in the flare, at most 5 deg),
// or a decrab begun on final or high in the flare, where the turn of the nose would drift the vessel off.
TEST_F(FinalApproach, FlareTakesTheCrabOutInTheLastMetres) {
    const DecrabCase cases[] = {
        {500.0, false, -3.0, 0.0}, {20.0, true, -3.0, 0.0}, {9.0, true, -3.0, -3.0},
        {5.0, true, 2.0, 2.0},     {5.0, true, 8.0, 5.0},   {5.0, true, -8.0, -5.0},
    };
    for (const DecrabCase& c : cases) {
        s.inFlare = c.flare ? 1 : 0;
        sample.airspeedHeading = 1.0;
        sample.groundTrack = 1.0 + c.driftDeg * kRadPerDeg;
        stepAt(c.altitude);
        EXPECT_NEAR(s.command.sideslipCommand / kRadPerDeg, c.expectedSlipDeg, 1e-9) << c.altitude << " " << c.driftDeg;
    }
}

} // namespace
