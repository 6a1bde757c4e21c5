// Entry alignment after the burn (phases 4, 5, 6) and the thruster
// attitude hold with its dead band and enable flags.
#include "tests/guidance/orbital_fixture.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kHoldRadius = 6496010.0; // m, 3 km outside the entry interface

class AlignmentTest : public OrbitalTest {
protected:
    OrbitalStep step;

    void SetUp() override {
        OrbitalTest::SetUp();
        s.enableFlightDirector = 0;
        step.stepLength = 0.1;
        step.eastVelocity = 7500.0;
        step.orbitRadius = 6600000.0;
        step.timeToEi = 1000.0;
    }
    struct Level {
        int group;
        double level;
    };
    void expectLevels(const std::vector<Level>& expected) {
        ASSERT_EQ(host.levelSets.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(host.levelSets[k].group, expected[k].group) << "record " << k;
            EXPECT_DOUBLE_EQ(host.levelSets[k].level, expected[k].level) << "record " << k;
        }
    }
};

// Hunts a wrong dead band (">" for ">="), wrong groups per axis and sign, a
// level beyond full thrust handed to the host, a set on a zero error or a
// disabled axis, and a non-finite error passed on as a level.
TEST_F(AlignmentTest, HoldFiresTheGroupOfTheErrorOutsideTheDeadBand) {
    const double quarter = 0.25 * kRadPerDeg;
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double pitch, roll, yaw; // rad
        std::uint8_t enablePitch, enableRoll, enableYaw;
        std::vector<Level> levels;
    } cases[] = {
        {"pitch exactly +0.25 deg", quarter, 0.0, 0.0, 1, 1, 1, {{4, 6.0 * quarter}, {3, 0.0}}},
        {"pitch just below 0.25 deg", std::nextafter(quarter, 0.0), 0.0, 0.0, 1, 1, 1, {{4, 0.0}, {3, 0.0}}},
        {"pitch -0.1 deg", -0.1 * kRadPerDeg, 0.0, 0.0, 1, 1, 1, {{4, 0.0}, {3, 0.0}}},
        {"pitch exactly -0.25 deg", -quarter, 0.0, 0.0, 1, 1, 1, {{4, 0.0}, {3, 6.0 * quarter}}},
        {"roll +, yaw -: 1.8 and 3.0 limited to full thrust", 0.0, 0.3, -0.5, 1, 1, 1,
         {{7, 1.0}, {8, 0.0}, {5, 0.0}, {6, 1.0}}},
        {"just below full thrust", 0.0, std::nextafter(1.0 / 6.0, 0.0), 0.0, 1, 1, 1,
         {{7, 6.0 * std::nextafter(1.0 / 6.0, 0.0)}, {8, 0.0}}},
        {"axes in order pitch, roll, yaw", -0.1, -0.2, 0.3, 1, 1, 1,
         {{4, 0.0}, {3, 0.6}, {7, 0.0}, {8, 1.0}, {5, 1.0}, {6, 0.0}}},
        {"disabled roll and yaw", 0.1, 0.3, 0.3, 1, 0, 0, {{4, 0.6}, {3, 0.0}}},
        {"disabled pitch", 0.1, 0.0, 0.0, 0, 1, 1, {}},
        {"NaN and infinite errors fire nothing", kNaN, kInf, -kInf, 1, 1, 1,
         {{4, 0.0}, {3, 0.0}, {7, 0.0}, {8, 0.0}, {5, 0.0}, {6, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clearRecords();
        s.orbitPhase = kOrbitPhaseBurn; // the errors come from the burn sequence
        s.enablePitch = c.enablePitch;
        s.enableRoll = c.enableRoll;
        s.enableYaw = c.enableYaw;
        step.rcsPitchError = c.pitch;
        step.rcsRollError = c.roll;
        step.rcsYawError = c.yaw;
        runEntryAlignment(s, step);
        expectLevels(c.levels);
    }
}

// Hunts a disabled axis that is zeroed instead of kept: its groups keep
// their last levels.
TEST_F(AlignmentTest, DisabledAxisKeepsItsLastLevels) {
    host.vessel.groupLevel[THGROUP_ATT_BANKLEFT] = 0.4;
    s.orbitPhase = kOrbitPhaseBurn;
    s.enableRoll = 0;
    step.rcsRollError = -0.3;
    runEntryAlignment(s, step);
    EXPECT_EQ(host.vessel.groupLevel[THGROUP_ATT_BANKLEFT], 0.4);
    EXPECT_EQ(host.vessel.groupLevel[THGROUP_ATT_BANKRIGHT], 0.0);
}

// Hunts the wrong branch of the pitch change (the heading difference is
// not wrapped) and a wrong pitch-rate sign or gain.
TEST_F(AlignmentTest, PitchRateFollowsTheNoseDirectionAgainstTheVelocity) {
    s.entryAoa = 40.0 * kRadPerDeg;
    step.vesselPitch = 0.1;
    step.eiTravelAngle = 0.2;
    step.bodyRates = {0.0, 0.0, 0.0};
    struct Case {
        const char* name;
        double vesselHeading, velocityHeading; // rad
        double pitchChange;                   // rad, expected branch
    } cases[] = {
        {"d = -3.0 (unwrapped, along the velocity)", 0.5, 3.5, 40.0 * kRadPerDeg - 0.1},
        {"d = +2.0 (against the velocity)", 4.0, 2.0, 40.0 * kRadPerDeg + 0.1 + kHalfTurn},
        {"d = +5.0 (along the velocity)", 5.5, 0.5, 40.0 * kRadPerDeg - 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clearRecords();
        s.orbitPhase = kOrbitPhasePitchRate;
        step.vesselHeading = c.vesselHeading;
        step.velocityHeading = c.velocityHeading;
        runEntryAlignment(s, step);
        // A pitch rate of (change - travel)/time is wanted; the vessel has none.
        const double q = -(c.pitchChange - step.eiTravelAngle) / step.timeToEi;
        expectLevels({{4, 0.0}, {3, -20.0 * q}});
        EXPECT_EQ(s.orbitPhase, kOrbitPhasePitchRate);
        EXPECT_EQ(status(), "Setting Pitch Rate");
    }
}

// Hunts "<=" in the pitch-rate dead band and a phase 4 that obeys the pitch
// enable flag or lets the burn errors through to the hold.
TEST_F(AlignmentTest, PitchRateErrorOfExactlyTheBandKeepsPhaseFour) {
    s.entryAoa = 40.0 * kRadPerDeg;
    step.vesselPitch = 0.0;
    step.eiTravelAngle = s.entryAoa; // nothing left to turn: q is the body rate
    step.vesselHeading = step.velocityHeading = 1.0;
    s.enablePitch = 0;
    struct Case {
        double rate; // rad/s
        int phaseAfter;
        const char* text;
    } cases[] = {
        {0.0005 * kRadPerDeg, kOrbitPhasePitchRate, "Setting Pitch Rate"},
        {-0.0005 * kRadPerDeg, kOrbitPhasePitchRate, "Setting Pitch Rate"},
        {std::nextafter(0.0005 * kRadPerDeg, 0.0), kOrbitPhaseCoasting, "Coasting to EI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        host.clearRecords();
        s.orbitPhase = kOrbitPhasePitchRate;
        step.bodyRates = {c.rate, 0.0, 0.0};
        step.rcsPitchError = step.rcsRollError = step.rcsYawError = 0.3; // left by the burn sequence
        runEntryAlignment(s, step);
        expectLevels({{4, 0.0}, {3, 0.0}});
        EXPECT_EQ(s.orbitPhase, c.phaseAfter);
        EXPECT_EQ(status(), c.text);
    }
    host.clearRecords();
    s.orbitPhase = kOrbitPhasePitchRate;
    step.bodyRates = {0.001 * kRadPerDeg, 0.0, 0.0};
    runEntryAlignment(s, step);
    expectLevels({{4, 20.0 * 0.001 * kRadPerDeg}, {3, 0.0}});
}

// Hunts the phase 5 to 6 boundary ("<" at 6 496 010 m), a phase 6 that does
// not run in the same step, and the pitch error inside and outside that
// radius in phase 6.
TEST_F(AlignmentTest, CoastingPassesToTheEntryAttitudeInsideThreeKilometres) {
    s.entryAoa = 40.0 * kRadPerDeg;
    s.lastCrossRange = 345678.0;
    step.vesselPitch = 0.5; // level flight path: angle of attack 0.5 rad
    step.vesselLatitude = s.thresholdLat = 0.4;
    step.vesselLongitude = s.thresholdLon = -1.2;
    struct Case {
        const char* name;
        int phase;
        double radius; // m
        int phaseAfter;
        std::vector<Level> levels;
        const char* text;
    } cases[] = {
        {"coasting at exactly 6 496 010 m", kOrbitPhaseCoasting, kHoldRadius, kOrbitPhaseCoasting, {},
         "Coasting to EI"},
        // 6 x 0.198 rad and 6 x 0.5 rad: full thrust.
        {"coasting just inside", kOrbitPhaseCoasting, std::nextafter(kHoldRadius, 0.0), kOrbitPhaseEntryAttitude,
         {{4, 0.0}, {3, 1.0}}, "Orienting for EI Dist 0.00M   346"},
        {"entry attitude at exactly 6 496 010 m", kOrbitPhaseEntryAttitude, kHoldRadius, kOrbitPhaseEntryAttitude,
         {{4, 0.0}, {3, 1.0}}, "Orienting for EI Dist 0.00M   346"},
        {"entry attitude climbed back out", kOrbitPhaseEntryAttitude, std::nextafter(kHoldRadius, 1e300),
         kOrbitPhaseEntryAttitude, {{4, 1.0}, {3, 0.0}}, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clearRecords();
        setStatusLine(s, "before");
        s.orbitPhase = c.phase;
        step.orbitRadius = c.radius;
        runEntryAlignment(s, step);
        EXPECT_EQ(s.orbitPhase, c.phaseAfter);
        expectLevels(c.levels);
        EXPECT_EQ(status(), c.text);
    }
}

// Hunts pitch or yaw commands at a bank beyond 10 deg, and wrong signs of
// the roll and sideslip errors in the entry attitude.
TEST_F(AlignmentTest, EntryAttitudeCorrectsOnlyTheRollBeyondTenDegreesOfBank) {
    s.entryAoa = 0.5;
    s.entryRoll = 0.0;
    step.orbitRadius = 6495000.0;
    step.vesselPitch = 0.5;
    host.vessel.slipAngle = 0.1;
    struct Case {
        double bank; // rad
        std::vector<Level> levels;
    } cases[] = {
        // 6 x 10 deg is beyond full thrust.
        {10.5 * kRadPerDeg, {{7, 0.0}, {8, 1.0}}},
        {10.0 * kRadPerDeg, {{7, 0.0}, {8, 1.0}, {5, 0.6}, {6, 0.0}}},
        {-10.5 * kRadPerDeg, {{7, 1.0}, {8, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bank / kRadPerDeg);
        host.clearRecords();
        s.orbitPhase = kOrbitPhaseEntryAttitude;
        step.vesselBank = c.bank;
        runEntryAlignment(s, step);
        expectLevels(c.levels);
    }
}

// Hunts wrong scaling, sign or order of the flight-director inputs.
TEST_F(AlignmentTest, FlightDirectorGetsTheErrorsInFiveDegreeUnits) {
    s.enableFlightDirector = 1;
    s.orbitPhase = kOrbitPhaseBurn;
    step.stepLength = 1.0; // the filters take the inputs at once
    step.rcsYawError = 1.0 * kRadPerDeg;
    step.rcsPitchError = 2.0 * kRadPerDeg;
    step.rcsRollError = 0.3;
    runEntryAlignment(s, step);
    EXPECT_NEAR(s.directorX, -0.2, 1e-12);
    EXPECT_NEAR(s.directorY, 0.4, 1e-12);
    EXPECT_NEAR(s.directorRoll, -0.3, 1e-12);
}

} // namespace
