// The de-orbit burn sequence: alignment bounds, the burn window, firing and
// stopping the burn group, with the thrust enabled and by hand.
#include "tests/guidance/orbital_fixture.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kEi = 8064000.0; // m, the default entry-interface distance

class BurnTest : public OrbitalTest {
protected:
    OrbitalStep step;

    void SetUp() override {
        OrbitalTest::SetUp();
        // Vessel exactly in a burn attitude of zero pitch, roll and yaw
        // offset, flying level: every error is zero.
        s.burnPitch = 0.0;
        s.burnRoll = 0.0;
        s.burnYaw = 0.0;
        step.simTime = 1000.0;
        step.eastVelocity = 7700.0;
        step.velocityHeading = 1.0;
        step.vesselHeading = 1.0;
        step.predictedDistance = 9000000.0;
        step.crossRange = 12000.0;
        step.periapsisRadius = 6430000.0;
        // A pass that was seen with the entry point beyond eiDistance.
        s.burnWindowAhead = 1;
    }
};

// Hunts "<=" in place of "<" in the alignment test, axis by axis: an error
// of exactly 0.5 deg is not aligned, one just below is.
TEST_F(BurnTest, AlignmentNeedsAllErrorsStrictlyBelowHalfADegree) {
    // A yaw rate that the 5 s damping turns into exactly -0.5 deg of yaw error.
    double yawRate = 0.1 * kRadPerDeg;
    while (5.0 * yawRate != 0.5 * kRadPerDeg) {
        yawRate = std::nextafter(yawRate, 5.0 * yawRate < 0.5 * kRadPerDeg ? 1.0 : 0.0);
    }
    double yawRateBelow = yawRate;
    while (5.0 * yawRateBelow >= 0.5 * kRadPerDeg) {
        yawRateBelow = std::nextafter(yawRateBelow, 0.0);
    }
    const double below = std::nextafter(0.25 * kRadPerDeg, 0.0);
    struct Case {
        const char* name;
        double pitchRate, yawRate, burnRoll; // rad/s, rad/s, rad
        bool aligned;
    } cases[] = {
        {"pitch +0.5 deg", 0.25 * kRadPerDeg, 0.0, 0.0, false},
        {"pitch -0.5 deg", -0.25 * kRadPerDeg, 0.0, 0.0, false},
        {"roll +0.5 deg", 0.0, 0.0, 0.5 * kRadPerDeg, false},
        {"roll -0.5 deg", 0.0, 0.0, -0.5 * kRadPerDeg, false},
        {"yaw -0.5 deg", 0.0, yawRate, 0.0, false},
        {"all just below", below, yawRateBelow, std::nextafter(0.5 * kRadPerDeg, 0.0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.orbitPhase = kOrbitPhaseOrienting;
        step.bodyRates = {c.pitchRate, c.yawRate, 0.0};
        s.burnRoll = c.burnRoll;
        runBurnSequence(s, step);
        EXPECT_EQ(s.orbitPhase, c.aligned ? kOrbitPhaseBurn : kOrbitPhaseOrienting);
        if (!c.aligned) {
            EXPECT_EQ(status(), "Orienting, Dist 9.00M Cross    12km");
        }
    }
}

// Hunts wrong sign conventions in the burn-attitude errors: each rate and
// attitude offset must show on its own axis with the damping gains.
TEST_F(BurnTest, ErrorsCombineAttitudeAndRatesPerAxis) {
    step.bodyRates = {0.01, 0.02, 0.03};
    s.burnRoll = 0.1;
    runBurnSequence(s, step);
    EXPECT_NEAR(step.rcsPitchError, 2.0 * 0.01, 1e-15);
    EXPECT_NEAR(step.rcsYawError, -5.0 * 0.02, 1e-15);
    EXPECT_NEAR(step.rcsRollError, 0.1 + 5.0 * 0.03, 1e-15);

    // A 10 deg heading offset shows on the yaw axis alone, a 10 deg burn
    // pitch on the pitch axis alone.
    step.bodyRates = {0.0, 0.0, 0.0};
    s.burnRoll = 0.0;
    step.vesselHeading = 1.0 + 10.0 * kRadPerDeg;
    runBurnSequence(s, step);
    EXPECT_NEAR(step.rcsYawError, 10.0 * kRadPerDeg, 1e-12);
    step.vesselHeading = 1.0;
    s.burnPitch = 10.0 * kRadPerDeg;
    runBurnSequence(s, step);
    EXPECT_NEAR(step.rcsPitchError, 10.0 * kRadPerDeg, 1e-12);
    EXPECT_NEAR(step.rcsYawError, 0.0, 1e-12);
}

// Hunts wrong comparisons and order in the burn window and stop test, the
// thrust flag, the burn group and a non-finite planned duration.
TEST_F(BurnTest, BurnWindowStartsAndStopsOnTheStatedComparisons) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double predicted;      // m
        bool timerSet;
        double burnEndTime;    // s
        double burnDuration;   // s
        double periapsis;      // m
        bool thrust;           // enableThrust
        int burnGroupSetting;  // burnGroup
        double pilotLevel;     // burn group level before the step
        // expected
        bool timerAfter;
        double endTimeAfter;
        std::vector<double> levels; // set on the burn group, in order
        int phaseAfter;
        const char* text;
    } cases[] = {
        {"equal distance does not start", kEi, false, 0.0, 180.0, 6430000.0, true, 0, 0.0,
         false, 0.0, {}, kOrbitPhaseBurn, "Waiting for Burn, dist 8.06M Cross    12"},
        {"starts in the step it is set", kEi - 1.0, false, 0.0, 180.0, 6430000.0, true, 0, 0.0,
         true, 1180.0, {1.0}, kOrbitPhaseBurn, "Burning,  180 sec to go"},
        {"group 1 burns on group 1", kEi - 1.0, false, 0.0, 180.0, 6430000.0, true, 1, 0.0,
         true, 1180.0, {1.0}, kOrbitPhaseBurn, "Burning,  180 sec to go"},
        {"by hand: no level", kEi - 1.0, false, 0.0, 180.0, 6430000.0, false, 0, 0.0,
         true, 1180.0, {}, kOrbitPhaseBurn, "Burn Now,  180 sec to go"},
        {"second burn runs at once on the old timer", 9000000.0, true, 500.0, 180.0, 6430000.0, true, 0, 0.0,
         true, 500.0, {1.0}, kOrbitPhaseBurn, "Burning, -500 sec to go"},
        {"NaN duration never starts the timer", kEi - 1.0, false, 0.0, kNaN, 6430000.0, true, 0, 0.0,
         false, 0.0, {}, kOrbitPhaseBurn, "Waiting for Burn, dist 8.06M Cross    12"},
        {"stops past the distance below the perigee", kEi + 1000.0, true, 1100.0, 0.0, 6429999.0, true, 0, 1.0,
         true, 1100.0, {1.0, 0.0}, kOrbitPhasePitchRate, "Orienting for EI"},
        {"equal distance does not stop", kEi, true, 1100.0, 0.0, 6000000.0, true, 0, 1.0,
         true, 1100.0, {1.0}, kOrbitPhaseBurn, "Downrange Err       0 km"},
        {"perigee of exactly 6430 km does not stop", kEi + 1000.0, true, 1100.0, 0.0, 6430000.0, true, 0, 1.0,
         true, 1100.0, {1.0}, kOrbitPhaseBurn, "Downrange Err       1 km"},
        {"by hand, engine still on", kEi + 1000.0, true, 1100.0, 0.0, 6000000.0, false, 0, 1.0,
         true, 1100.0, {}, kOrbitPhaseBurn, "Stop Burn - Orienting for EI"},
        {"by hand, engine stopped by the pilot", kEi + 1000.0, true, 1100.0, 0.0, 6000000.0, false, 0, 0.0,
         true, 1100.0, {}, kOrbitPhasePitchRate, "Stop Burn - Orienting for EI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clearRecords();
        s.orbitPhase = kOrbitPhaseBurn;
        s.burnTimerSet = c.timerSet ? 1 : 0;
        s.burnEndTime = c.burnEndTime;
        s.burnDuration = c.burnDuration;
        s.enableThrust = c.thrust ? 1 : 0;
        s.burnGroup = c.burnGroupSetting;
        const int group = c.burnGroupSetting == 1 ? THGROUP_RETRO : THGROUP_MAIN;
        host.vessel.groupLevel[THGROUP_MAIN] = host.vessel.groupLevel[THGROUP_RETRO] = c.pilotLevel;
        step.predictedDistance = c.predicted;
        step.periapsisRadius = c.periapsis;
        runBurnSequence(s, step);
        EXPECT_EQ(s.burnTimerSet != 0, c.timerAfter);
        EXPECT_EQ(s.burnEndTime, c.endTimeAfter);
        EXPECT_EQ(levelsOf(group), c.levels);
        EXPECT_TRUE(levelsOf(group == THGROUP_MAIN ? THGROUP_RETRO : THGROUP_MAIN).empty());
        EXPECT_EQ(s.orbitPhase, c.phaseAfter);
        EXPECT_EQ(status(), c.text);
    }
}

// Hunts a burn started anywhere inside eiDistance (the late burn that runs
// until the tanks are empty) and one started on a pass out of cross-range
// reach while waiting aligned: before, every case below started the burn as
// soon as the entry point was inside eiDistance; now only a pass that came
// from above, inside the window and within 1000 km of cross-range starts it.
TEST_F(BurnTest, BurnStartsOnlyInsideTheWindowOfAnApproachingPassWithinReach) {
    const double floor = kEi - kBurnWindowDepth;
    struct Case {
        const char* name;
        std::uint8_t ahead; // burnWindowAhead
        double predicted, crossRange; // m
        bool starts;
        const char* text;
    } cases[] = {
        {"just inside eiDistance", 1, kEi - 1.0, 12000.0, true, "Burning,  180 sec to go"},
        {"just above the window's floor", 1, std::nextafter(floor, 1e300), 12000.0, true, "Burning,  180 sec to go"},
        {"at the window's floor", 1, floor, 12000.0, false, nullptr},
        {"1 Mm inside", 1, kEi - 1000000.0, 12000.0, false, "Waiting for Burn, dist 7.06M Cross    12"},
        {"no pass from above (start of a run)", 0, kEi - 1.0, 12000.0, false, nullptr},
        {"cross-range exactly 1000 km", 1, kEi - 1.0, 1000000.0, true, "Burning,  180 sec to go"},
        {"wide pass while waiting: 1522 km", 1, kEi - 1.0, 1522000.0, false,
         "Waiting for Burn, dist 8.06M Cross  1522"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clearRecords();
        s.orbitPhase = kOrbitPhaseBurn;
        s.burnTimerSet = 0;
        s.burnDuration = 180.0;
        s.burnWindowAhead = c.ahead;
        step.predictedDistance = c.predicted;
        step.crossRange = c.crossRange;
        runBurnSequence(s, step);
        EXPECT_EQ(s.burnTimerSet != 0, c.starts);
        EXPECT_EQ(levelsOf(THGROUP_MAIN), c.starts ? std::vector<double>{1.0} : std::vector<double>{});
        if (c.text != nullptr) {
            EXPECT_EQ(status(), c.text);
        }
    }
}

// Hunts a window that opens on a receding pass or at the start of a run:
// only a prediction at or beyond eiDistance puts the window ahead, and it
// is dropped once the entry point falls below it, or at simulation time 0
// inside eiDistance.
TEST_F(BurnTest, WindowIsAheadOnlyAfterAPredictionBeyondEiDistance) {
    const double floor = kEi - kBurnWindowDepth;
    struct Case {
        const char* name;
        std::uint8_t before;
        double simTime, predicted; // s, m
        std::uint8_t after;
    } cases[] = {
        {"at eiDistance", 0, 100.0, kEi, 1},
        {"inside, coming from above", 1, 100.0, kEi - 1.0, 1},
        {"inside, coming from below (receding)", 0, 100.0, kEi - 1.0, 0},
        {"at the floor", 1, 100.0, floor, 0},
        {"time 0 inside eiDistance", 1, 0.0, kEi - 1.0, 0},
        {"time 0 beyond eiDistance", 0, 0.0, kEi + 1.0, 1},
        {"NaN prediction keeps the state", 1, 100.0, std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.burnWindowAhead = c.before;
        step.simTime = c.simTime;
        step.predictedDistance = c.predicted;
        trackBurnWindow(s, step);
        EXPECT_EQ(s.burnWindowAhead, c.after);
    }
}

// Hunts a burn left firing after the stop: a phase-4 step still in the burn
// attitude falls back to phase 3, fires, stops again and ends in phase 4 at
// level 0; once turned away it stays in phase 4 without touching the group.
TEST_F(BurnTest, PhaseFourInTheBurnAttitudeEndsAtLevelZero) {
    s.orbitPhase = kOrbitPhasePitchRate;
    s.burnTimerSet = 1;
    s.burnDuration = 0.0;
    step.predictedDistance = kEi + 5000.0;
    step.periapsisRadius = 6300000.0;
    runBurnSequence(s, step);
    EXPECT_EQ(s.orbitPhase, kOrbitPhasePitchRate);
    EXPECT_EQ(host.vessel.groupLevel[THGROUP_MAIN], 0.0);
    EXPECT_EQ(levelsOf(THGROUP_MAIN).back(), 0.0);

    host.clearRecords();
    step.bodyRates = {0.3 * kRadPerDeg, 0.0, 0.0}; // pitch error 0.6 deg
    runBurnSequence(s, step);
    EXPECT_EQ(s.orbitPhase, kOrbitPhasePitchRate);
    EXPECT_TRUE(host.levelSets.empty());
}

// Hunts a burn sequence that runs in coasting or entry attitude.
TEST_F(BurnTest, CoastingAndEntryAttitudeSkipTheBurnSequence) {
    for (int phase : {kOrbitPhaseCoasting, kOrbitPhaseEntryAttitude}) {
        s.orbitPhase = phase;
        s.burnTimerSet = 1;
        step.rcsPitchError = 0.0;
        step.bodyRates = {0.1, 0.0, 0.0};
        runBurnSequence(s, step);
        EXPECT_EQ(s.orbitPhase, phase);
        EXPECT_EQ(step.rcsPitchError, 0.0);
        EXPECT_TRUE(host.levelSets.empty());
    }
}

} // namespace
