// The common set-up of every atmospheric step and the phase dispatch: step
// interval, target point, HAC start, bank-sign hysteresis, profile targets,
// HAC side choice, entry angle-of-attack limits and reversal threshold.
#include "guidance/atmospheric_guidance.h"

#include "navdata/spherical.h"
#include "host/step_driver.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979;

// The vessel on the equator at longitude 0; targets are placed by distance
// and bearing from it on the navigation sphere.
class AtmosSetup : public ::testing::Test {
protected:
    void SetUp() override {
        captureVessel(s, host.focusVessel());
        s.statusWindow = host.windows.createDialog(IDD_STATUS_WINDOW, nullptr, nullptr);
        s.hacSide = 1;
        s.hacRadius = 5556.0;
        s.reversalThreshold = 12.0 * kRadPerDeg;
        s.prevSimTime = 99.98;
        s.heightAboveRunway = 30000.0;
        s.airspeed = 1000.0;
        host.vessel.airspeed = 1000.0;
        host.vessel.horizonAirspeed = VECTOR3{0.0, -50.0, 1000.0};
        s.profileTable.altitude[0] = kProfileEndMarker; // no rows unless a test adds them
        placeHacA(200000.0);
        placeHacB(400000.0, kPi); // behind the vessel, out of the way
    }
    // A point at a distance due east (bearing pi/2) or at another bearing.
    static void pointAt(double distance, double bearing, double& lat, double& lon) {
        const double angle = distance / kSphereRadius;
        lat = std::asin(std::cos(bearing) * std::sin(angle));
        lon = std::atan2(std::sin(bearing) * std::sin(angle), std::cos(angle));
    }
    void placeHacA(double distance, double bearing = kPi / 2.0) { pointAt(distance, bearing, s.hacALat, s.hacALon); }
    void placeHacB(double distance, double bearing = kPi / 2.0) { pointAt(distance, bearing, s.hacBLat, s.hacBLon); }
    double bearingTo(double lat, double lon) const {
        double b = 0.0;
        double d = 0.0;
        greatCircleBearingDistance(0.0, 0.0, lat, lon, b, d);
        return b;
    }
    void setProfile(std::initializer_list<std::array<std::uint16_t, 3>> rows) {
        int i = 0;
        for (const auto& r : rows) {
            s.profileTable.altitude[i] = r[0];
            s.profileTable.speed[i] = r[1];
            s.profileTable.distance[i] = r[2];
            ++i;
        }
        s.profileTable.altitude[i] = kProfileEndMarker;
    }
    AtmosphericSample build(double simTime = 100.0, double stepLength = 0.02) {
        AtmosphericSample sample;
        buildAtmosphericSample(s, simTime, stepLength, driver, sample);
        return sample;
    }

    TestHost host;
    PluginState& s = gPluginState;
    DriverSample driver{0.0, kPi / 2.0, 0.0, 0.0}; // flying due east
};

struct IntervalCase {
    double prevSimTime, simTime, stepLength, interval;
};

// Hunts a first or repeated step that divides by the host step, a gap that is not counted whole, and the
// host step (over which the forces act) taken from the repaired interval.
TEST_F(AtmosSetup, StepIntervalRepairsAndCountsGaps) {
    const IntervalCase cases[] = {
        {-1.0, 10.0, 0.02, 1.0},  // first step after loading
        {10.0, 10.0, 0.02, 1.0},  // repeated simulation time
        {-1.0, 10.0, 0.5, 0.5},   // 1 s is not longer than 2 x 0.5 s
        {-1.0, 10.0, 0.25, 1.0},
        {9.5, 10.0, 0.25, 0.25},  // an ordinary step
        {9.25, 10.0, 0.25, 0.75}, // a gap of three steps
        {500.0, 0.5, 0.25, 0.25}, // time went back: the host step
    };
    for (const IntervalCase& c : cases) {
        s.prevSimTime = c.prevSimTime;
        s.prevAoa = 0.25;
        host.vessel.aoa = 0.75;
        const AtmosphericSample sample = build(c.simTime, c.stepLength);
        EXPECT_EQ(sample.stepInterval, c.interval) << c.prevSimTime << " " << c.simTime << " " << c.stepLength;
        EXPECT_DOUBLE_EQ(sample.aoaRate, 0.5 / c.interval);
        EXPECT_EQ(sample.hostStep, c.stepLength);
    }
    s.prevSimTime = -1.0;
    build(10.0, 0.02);
    EXPECT_EQ(s.prevSimTime, 9.0);
}

// Hunts a sign slip in the sampled attitude or the driver's values not reaching the sample.
TEST_F(AtmosSetup, SamplesAttitudeAndCopiesDriverValues) {
    host.vessel.bank = 0.3;
    host.vessel.slipAngle = 0.02;
    host.vessel.dynPressure = 1234.0;
    driver = DriverSample{0.0, 1.25, -0.001, 0.002};
    const AtmosphericSample sample = build();
    EXPECT_EQ(s.rollAngle, -0.3);
    EXPECT_EQ(s.sideslip, 0.02);
    EXPECT_EQ(s.verticalSpeed, -50.0);
    EXPECT_EQ(s.simTime, 100.0);
    EXPECT_EQ(sample.dynamicPressure, 1234.0);
    EXPECT_EQ(sample.airspeedHeading, 1.25);
    EXPECT_EQ(sample.vesselLongitude, -0.001);
    EXPECT_EQ(sample.vesselLatitude, 0.002);
    EXPECT_DOUBLE_EQ(s.flightPathAngle, std::asin(-0.05));
}

// Hunts a vertical speed a hair above the airspeed turning the flight-path angle into NaN.
TEST_F(AtmosSetup, FlightPathAngleStaysFiniteWhenVerticalSpeedExceedsAirspeed) {
    host.vessel.horizonAirspeed = VECTOR3{0.0, -1000.0000001, 0.0};
    build();
    EXPECT_NEAR(s.flightPathAngle, -kPi / 2.0, 1e-12);
}

// Hunts the biases and memories of an earlier flight surviving a new start at time zero.
TEST_F(AtmosSetup, SimulationTimeZeroClearsBiasesAndMemories) {
    s.hacAltitudeBias = 100.0;
    s.hacSpeedBias = 10.0;
    s.prevFlightPathError = 0.1;
    s.prevAlignError = 0.2;
    placeHacA(300000.0); // beyond the side choice
    build(0.0, 0.02);
    EXPECT_EQ(s.hacAltitudeBias, 0.0);
    EXPECT_EQ(s.hacSpeedBias, 0.0);
    EXPECT_EQ(s.prevFlightPathError, 0.0);
    EXPECT_EQ(s.prevAlignError, 0.0);
}

struct TargetCase {
    int hacSide;
    std::uint8_t onFinal, inFlare;
    double altitude;
    const char* expected; // "A", "B", "threshold", "far end"
};

// Hunts the wrong target point for the phase, the side or the preflare switch at 579 m.
TEST_F(AtmosSetup, TargetPointFollowsPhaseSideAndAltitude) {
    placeHacA(60000.0, 0.3);
    placeHacB(70000.0, 0.6);
    pointAt(80000.0, 0.9, s.thresholdLat, s.thresholdLon);
    pointAt(90000.0, 1.2, s.farEndLat, s.farEndLon);
    const TargetCase cases[] = {
        {1, 0, 0, 3000.0, "A"},          {-1, 0, 0, 3000.0, "B"},         {1, 1, 0, 579.5, "threshold"},
        {1, 1, 0, 579.0, "far end"},     {1, 1, 1, 3000.0, "far end"},    {-1, 1, 0, 3000.0, "threshold"},
    };
    for (const TargetCase& c : cases) {
        s.hacSide = c.hacSide;
        s.onFinal = c.onFinal;
        s.inFlare = c.inFlare;
        s.heightAboveRunway = c.altitude;
        s.hacAltitudeBias = 1.0; // keep the side choice from moving hacSide
        s.hacSpeedBias = 1.0;
        s.onHac = 1;
        const AtmosphericSample sample = build();
        const std::string which = c.expected;
        const double expectedDistance =
            which == "A" ? 60000.0 : which == "B" ? 70000.0 : which == "threshold" ? 80000.0 : 90000.0;
        const double expectedBearing = which == "A" ? 0.3 : which == "B" ? 0.6 : which == "threshold" ? 0.9 : 1.2;
        EXPECT_NEAR(sample.targetDistance, expectedDistance, 1e-3) << which;
        EXPECT_NEAR(sample.targetBearing, expectedBearing, 1e-9) << which;
        EXPECT_NEAR(s.headingError, expectedBearing - kPi / 2.0, 1e-9) << which;
    }
}

// Hunts a heading error left outside -pi..pi.
TEST_F(AtmosSetup, HeadingErrorWrapsIntoHalfTurn) {
    placeHacA(300000.0, 0.2);
    driver.airspeedHeading = 6.0; // 0.2 - 6.0 + 2pi
    build();
    EXPECT_NEAR(s.headingError, 0.2 - 6.0 + 2.0 * kPi, 1e-9);
    placeHacA(300000.0, 6.0);
    driver.airspeedHeading = 0.2;
    build();
    EXPECT_NEAR(s.headingError, 6.0 - 0.2 - 2.0 * kPi, 1e-9);
}

struct HacStartCase {
    int hacSide;
    double distance, bearing; // of the active centre
    std::uint8_t onFinal;
    bool starts;
};

// Hunts the HAC start firing on the wrong side, too far out, or on final.
TEST_F(AtmosSetup, HacTurnStartsWhenCentreWellAbeamAndNear) {
    const double east = kPi / 2.0;
    const HacStartCase cases[] = {
        {1, 10000.0, east + 80.0 * kRadPerDeg, 0, true},
        {1, 10000.0, east + 70.0 * kRadPerDeg, 0, false},
        {1, 11200.0, east + 80.0 * kRadPerDeg, 0, false}, // beyond two radii
        {1, 10000.0, east - 80.0 * kRadPerDeg, 0, false}, // abeam on the wrong side
        {-1, 10000.0, east - 80.0 * kRadPerDeg, 0, true},
        {1, 10000.0, east + 80.0 * kRadPerDeg, 1, false},
    };
    for (const HacStartCase& c : cases) {
        s.onHac = 0;
        s.onFinal = c.onFinal;
        s.hacSide = c.hacSide;
        s.hacAltitudeBias = 1.0;
        s.hacSpeedBias = 1.0;
        if (c.hacSide == 1) {
            placeHacA(c.distance, c.bearing);
        } else {
            placeHacB(c.distance, c.bearing);
        }
        build();
        EXPECT_EQ(s.onHac, c.starts ? 1 : 0) << c.hacSide << " " << c.distance << " " << c.bearing;
    }
}

struct HysteresisCase {
    std::uint8_t reversalEnabled;
    double bankSign;
    double headingErrorDeg; // of the heading error relative to the threshold below
    double thresholdOffsetDeg; // threshold = |heading error| + offset
    double expected;
};

// Hunts a reversal at the threshold itself, a zero error given sign -1, or a sign kept while disabled.
TEST_F(AtmosSetup, BankSignHysteresis) {
    const HysteresisCase cases[] = {
        {1, 0.0, 0.0, 12.0, 1.0},     {1, 0.0, -3.0, 12.0, -1.0},  {0, 1.0, 30.0, 12.0, 0.0},
        {1, -1.0, 12.0, 0.0, -1.0},   // exactly at the threshold: kept
        {1, -1.0, 12.1, -0.1, 1.0},   // 12.1 deg beyond a 12 deg threshold
        {1, 1.0, -12.0, 0.0, 1.0},    {1, 1.0, -12.1, -0.1, -1.0}, {1, 1.0, 30.0, -20.0, 1.0},
    };
    for (const HysteresisCase& c : cases) {
        placeHacA(300000.0, kPi / 2.0);
        const double bearing = bearingTo(s.hacALat, s.hacALon);
        driver.airspeedHeading = bearing - c.headingErrorDeg * kRadPerDeg;
        // The threshold measured against the heading error as the set-up forms it.
        const double headingError = bearing - driver.airspeedHeading;
        s.reversalThreshold = std::fabs(headingError) + c.thresholdOffsetDeg * kRadPerDeg;
        s.reversalEnabled = c.reversalEnabled;
        s.bankSign = c.bankSign;
        build();
        EXPECT_EQ(s.bankSign, c.expected) << c.bankSign << " " << c.headingErrorDeg;
    }
}

// The profile of these tests: 80 km at 7000 m/s 5000 km out, 60 km at 6000 m/s
// 3000 km out, 30 km at 800 m/s 100 km out, 1 km at 200 m/s at 0 km.
class ProfileWalk : public AtmosSetup {
protected:
    void SetUp() override {
        AtmosSetup::SetUp();
        setProfile({{8000, 7000, 5000}, {6000, 6000, 3000}, {3000, 800, 100}, {100, 200, 0}});
        s.hacAltitudeBias = 1.0; // the side choice stays out of these steps
        s.hacSpeedBias = 0.0;
    }
};

struct WalkCase {
    double distance, airspeed, altitude;
    double speedTarget, altitudeTarget, verticalSpeedTarget;
};

// Hunts an interpolation between the wrong rows, the energy term counted below 50 km, and the -200..0 limits.
TEST_F(ProfileWalk, InterpolatesTargetsBetweenRows) {
    const WalkCase cases[] = {
        // Halfway between rows 0 and 1; e = 50 x 100 limited to 3000 counts (60 km + e above 50 km).
        {4000000.0, 6400.0, 70000.0, 6500.0, 70001.0, 6400.0 * (63001.0 - 70000.0) / 1.0e6},
        // The same with no speed error: e = 0.
        {4000000.0, 6500.0, 70000.0, 6500.0, 70001.0, 6500.0 * (60001.0 - 70000.0) / 1.0e6},
        // Near row 2 (30 km): e would count only above 50 km, so it is dropped.
        {1550000.0, 3000.0, 50000.0, 3400.0, 45001.0, 3000.0 * (30001.0 - 50000.0) / 1.45e6},
        // A climb demand is used as 0, a steep one as -200.
        {1550000.0, 3000.0, 20000.0, 3400.0, 45001.0, 0.0},
        {110000.0, 900.0, 60000.0, 800.0 + 5200.0 * 10.0 / 2900.0, 30001.0 + 30000.0 * 10.0 / 2900.0, -200.0},
    };
    for (const WalkCase& c : cases) {
        placeHacA(c.distance);
        s.airspeed = c.airspeed;
        s.heightAboveRunway = c.altitude;
        const AtmosphericSample sample = build();
        EXPECT_NEAR(sample.speedTarget, c.speedTarget, 1e-3) << c.distance;
        EXPECT_NEAR(sample.altitudeTarget, c.altitudeTarget, 1e-2) << c.distance;
        EXPECT_NEAR(sample.verticalSpeedTarget, c.verticalSpeedTarget, 1e-6) << c.distance;
    }
}

// Hunts an entry whose altitude targets take the thin air's speed for a
// surplus: over White Sands' runway (1 192.68 m, sigma 0.8904) the profile's
// 6 500 m/s is 6 888.39 m/s of true airspeed, so a vessel at 6 500 m/s is slow
// for it and the energy term is +3 000 m (its limit), where at the sea there
// is none.
TEST_F(ProfileWalk, EnergyTermOverTheRunwaysAir) {
    placeHacA(4000000.0);
    s.airspeed = 6500.0;
    s.heightAboveRunway = 70000.0;
    EXPECT_NEAR(build().verticalSpeedTarget, 6500.0 * (60001.0 - 70000.0) / 1.0e6, 1e-6);
    s.runwayElevation = 1192.68;
    EXPECT_NEAR(build().verticalSpeedTarget, 6500.0 * (63001.0 - 70000.0) / 1.0e6, 1e-6);
    s.airspeed = 6500.0 * 1.0597516;
    const AtmosphericSample sample = build();
    EXPECT_NEAR(sample.verticalSpeedTarget, s.airspeed * (60001.0 - 70000.0) / 1.0e6, 1e-2);
}

struct WindWalkCase {
    double windEast;      // m/s, the air's motion (the vessel flies east at 200 m/s through the air)
    double runwayBearing; // rad
    double hacDistance;   // m, due east
    double readAt;        // m, where the profile must be read
};

// Hunts terminal-area targets by ground distance in a headwind (the vessel reaches the HAC short
// of energy), a tailwind or a wind across the runway counted as a headwind, the stretch reaching
// the entry beyond 100 km, and no cap when the wind nears the airspeed.
TEST_F(ProfileWalk, HeadwindReadsTheTerminalAreaProfileFurtherOut) {
    const double east = kPi / 2.0;
    const WindWalkCase cases[] = {
        {0.0, east, 50000.0, 50000.0},                                            // still air
        {40.0, east, 50000.0, 50000.0},                                           // a tailwind all the way
        {-40.0, 0.0, 50000.0, 50000.0 * 200.0 / 160.0},                           // runway square to the wind
        {-40.0, east, 50000.0, 50000.0 * 200.0 / 160.0 + 30000.0 * (150.0 / 110.0 - 1.0)},
        {-190.0, east, 50000.0, 2.0 * 50000.0 + 30000.0},                         // at most twice the ground
        {-40.0, east, 150000.0, 150000.0},                                        // the entry: by ground
    };
    driver.airspeedHeading = east;
    for (const WindWalkCase& c : cases) {
        host.vessel.horizonAirspeed = VECTOR3{200.0, -20.0, 0.0};
        host.vessel.horizonWind = VECTOR3{c.windEast, 0.0, 0.0};
        s.runwayBearing = c.runwayBearing;
        placeHacA(c.hacDistance);
        s.airspeed = 200.0;
        s.heightAboveRunway = 40000.0;
        const AtmosphericSample sample = build();
        // Between the 100 km and 0 km rows: 1 km + 290 m per km, 200 m/s + 6 m/s per km; beyond
        // 100 km toward 3 000 km: 30 km + 30 km over 2 900 km, 800 m/s + 5 200 m/s over 2 900 km.
        const double km = c.readAt / 1000.0;
        const double altitude = km <= 100.0 ? 1000.0 + 290.0 * km : 30000.0 + 30000.0 * (km - 100.0) / 2900.0;
        const double speed = km <= 100.0 ? 200.0 + 6.0 * km : 800.0 + 5200.0 * (km - 100.0) / 2900.0;
        EXPECT_NEAR(sample.altitudeTarget, altitude + 1.0, 0.5) << c.windEast << " " << c.hacDistance;
        EXPECT_NEAR(sample.speedTarget, speed, 0.01) << c.windEast << " " << c.hacDistance;
    }
}

// Hunts the speed bias added to the first row, or an altitude target left at a stale value there.
TEST_F(ProfileWalk, FirstRowGivesItsSpeedAndLevelFlight) {
    s.hacSpeedBias = 25.0;
    placeHacA(6000000.0);
    const AtmosphericSample sample = build();
    EXPECT_EQ(sample.speedTarget, 7000.0);
    EXPECT_EQ(sample.verticalSpeedTarget, 0.0);
    EXPECT_EQ(sample.altitudeTarget, 80001.0); // the row's altitude plus the altitude bias
}

// Hunts a non-finite target at a row's own distance: 0/0 and +-x/0.
TEST_F(ProfileWalk, RowDistanceQuotientStaysFinite) {
    s.hacAltitudeBias = 0.0;
    s.hacSpeedBias = 1.0;
    placeHacA(0.0); // at the centre: exactly the last row's 0 km
    const double altitudes[] = {1000.0, 1100.0, 900.0};
    const double expected[] = {0.0, -200.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        s.heightAboveRunway = altitudes[i];
        s.airspeed = 200.0; // on the profile speed: no energy term
        const AtmosphericSample sample = build();
        EXPECT_EQ(sample.verticalSpeedTarget, expected[i]) << altitudes[i];
    }
}

// Hunts targets made up when no row applies: the previous step's stay, or the present state at first.
TEST_F(AtmosSetup, NoRowKeepsPreviousTargets) {
    setProfile({{3000, 800, 300}, {1000, 300, 150}});
    s.hacAltitudeBias = 1.0;
    placeHacA(120000.0); // nearer than the last row, beyond the side choice
    s.airspeed = 420.0;
    s.heightAboveRunway = 9000.0;
    AtmosphericSample sample = build();
    EXPECT_EQ(sample.speedTarget, 420.0);
    EXPECT_EQ(sample.verticalSpeedTarget, -50.0);
    EXPECT_EQ(sample.altitudeTarget, 9000.0);

    placeHacA(200000.0);
    const AtmosphericSample onProfile = build(100.02);
    placeHacA(120000.0);
    s.airspeed = 380.0;
    sample = build(100.04);
    EXPECT_EQ(sample.speedTarget, onProfile.speedTarget);
    EXPECT_EQ(sample.verticalSpeedTarget, onProfile.verticalSpeedTarget);
    EXPECT_EQ(sample.altitudeTarget, onProfile.altitudeTarget);

    s.profileTable.altitude[0] = kProfileEndMarker; // an empty table behaves alike
    sample = build(100.06);
    EXPECT_EQ(sample.speedTarget, onProfile.speedTarget);
}

// HAC side choice with the runway heading north and both centres north of
// the vessel, A east and B west of its meridian.
class SideChoice : public AtmosSetup {
protected:
    void SetUp() override {
        AtmosSetup::SetUp();
        s.runwayBearing = 0.0;
        setProfile({{1000, 300, 500}, {1000, 300, 0}}); // 10 km at 300 m/s everywhere inside 500 km
    }
};

struct SideEnergyCase {
    int activeSide;
    double altitudeOffset; // m from the altitude the turn needs
    double energyOffset;   // m of energy height from the need, made up by airspeed
    int chosen;
};

// Hunts a tie that does not go to A, altitude and airspeed not traded as energy, the old relief of
// 2 000 m / 100 m/s for the side flown (a vessel 1 500 m short keeping the 330 deg turn), or a band
// around the limit missing or given to the wrong side (the choice would swap back and forth).
TEST_F(SideChoice, EqualTurnAnglesTryAFirst) {
    placeHacA(80000.0, 30.0 * kRadPerDeg);
    s.hacBLat = s.hacALat; // the mirror image across the vessel's meridian: equal turns to the bit
    s.hacBLon = -s.hacALon;
    // Both turns are 330 deg: required 2658 + 1885.15 x 5.7596 m, 150 + 11.4592 x 5.7596 m/s, as an
    // energy height h + V^2/2g.
    const double angle = 2.0 * kPi - 30.0 * kRadPerDeg;
    const double needAltitude = 1885.15 * angle + 2658.0 - 11600.0 + 10000.0;
    const double needSpeed = 11.4592 * angle + 150.0 - 238.0 + 300.0;
    const double needEnergy = needAltitude + needSpeed * needSpeed / (2.0 * 9.80665);
    const SideEnergyCase cases[] = {
        {-1, 0.0, 301.0, 1},     {-1, 0.0, 299.0, -1},   // A taken only 300 m above the need
        {1, 0.0, -299.0, 1},     {1, 0.0, -301.0, -1},   // and kept down to 300 m below it
        {-1, -1000.0, 301.0, 1},                          // 1 000 m low, made up by airspeed
        {1, -1500.0, -1500.0, -1},                        // 1 500 m short: not kept
    };
    double t = 100.0;
    for (const SideEnergyCase& c : cases) {
        s.hacSide = c.activeSide;
        s.hacAltitudeBias = 0.0;
        s.hacSpeedBias = 0.0;
        s.heightAboveRunway = needAltitude + c.altitudeOffset;
        s.airspeed = std::sqrt(2.0 * 9.80665 * (needEnergy + c.energyOffset - s.heightAboveRunway));
        build(t += 0.02);
        EXPECT_EQ(s.hacSide, c.chosen) << c.activeSide << " " << c.altitudeOffset << " " << c.energyOffset;
    }
    s.hacSide = -1;
    s.heightAboveRunway = needAltitude;
    s.airspeed = needSpeed + 20.0; // some 590 m of energy height above the need
    build(t += 0.02);
    EXPECT_EQ(s.hacSide, 1);
    EXPECT_NEAR(s.hacAltitudeBias, 1885.15 * angle + 2658.0 - 11600.0, 1e-6);
    EXPECT_NEAR(s.hacSpeedBias, 11.4592 * angle + 150.0 - 238.0, 1e-6);
}

// Hunts a short turn given its own, smaller energy targets: a vessel 60 deg from lined up is
// held to the altitude and airspeed of a half circle, while the choice still takes that turn.
TEST_F(SideChoice, ShortTurnTargetsTheEnergyOfAHalfCircle) {
    placeHacA(80000.0, 300.0 * kRadPerDeg); // A needs 60 deg, B 290 deg
    placeHacB(80000.0, 290.0 * kRadPerDeg);
    s.hacSide = -1;
    s.heightAboveRunway = 6000.0; // some 8 km of energy height: enough for 60 deg, not for 300 deg
    s.airspeed = 200.0;
    s.hacAltitudeBias = 0.0;
    s.hacSpeedBias = 0.0;
    build();
    EXPECT_EQ(s.hacSide, 1);
    EXPECT_NEAR(s.hacAltitudeBias, 1885.15 * kPi + 2658.0 - 11600.0, 1e-6);
    EXPECT_NEAR(s.hacSpeedBias, 11.4592 * kPi + 150.0 - 238.0, 1e-6);
}

// Hunts a side choice whose yardstick stays at the ground distance while the targets move out with
// the headwind: the energy the higher targets keep would be taken for a surplus and spent on the
// longer turn. The energy that affords the 330 deg turn in still air and in a tailwind does not
// in a 40 m/s headwind, which takes the 300 deg turn.
TEST_F(SideChoice, HeadwindRaisesTheYardstickOfTheTurn) {
    setProfile({{8000, 7000, 5000}, {6000, 6000, 3000}, {3000, 800, 100}, {100, 200, 0}});
    placeHacA(80000.0, 30.0 * kRadPerDeg);   // A needs 330 deg
    placeHacB(80000.0, 300.0 * kRadPerDeg);  // B needs 300 deg
    // At the 80 km midway: 24.2 km and 680 m/s of profile; A's turn needs 2658 + 1885.15 x 5.76 m
    // and 150 + 11.4592 x 5.76 m/s above less 11 600 m and 238 m/s.
    const double angle = 2.0 * kPi - 30.0 * kRadPerDeg;
    const double needAltitude = 1885.15 * angle + 2658.0 - 11600.0 + 24200.0;
    const double needSpeed = 11.4592 * angle + 150.0 - 238.0 + 680.0;
    const double needEnergy = needAltitude + needSpeed * needSpeed / (2.0 * 9.80665);
    const double windsNorth[] = {0.0, 40.0, -40.0};
    const int chosen[] = {1, 1, -1};
    driver.airspeedHeading = 0.0; // flying north, the runway's course
    double t = 100.0;
    for (int i = 0; i < 3; ++i) {
        s.hacSide = 1;
        s.hacAltitudeBias = 0.0;
        s.hacSpeedBias = 0.0;
        s.heightAboveRunway = needAltitude;
        s.airspeed = std::sqrt(2.0 * 9.80665 * (needEnergy + 1000.0 - s.heightAboveRunway)); // 1 000 m to spare
        host.vessel.horizonAirspeed = VECTOR3{0.0, -20.0, s.airspeed};
        host.vessel.horizonWind = VECTOR3{0.0, 0.0, windsNorth[i]};
        build(t += 0.02);
        EXPECT_EQ(s.hacSide, chosen[i]) << windsNorth[i];
    }
}

// Hunts a yardstick that falls back to the ground distance while the midway point is 100 km or
// more out: there the headwind's stretch was dropped, the profile read some 8 km nearer took a
// vessel 1.2 km short of B's 270 deg turn for 2.7 km to spare, and the choice jumped to B as the
// vessel came in past 100 km midway. A vessel 1.2 km short keeps A's 90 deg turn on either side,
// one 1.2 km to spare takes B's.
TEST_F(SideChoice, YardstickKeepsTheHeadwindBeyond100kmMidway) {
    setProfile({{6000, 1000, 200}, {1000, 200, 0}}); // 250 m and 4 m/s per km, straight through 100 km
    const double airspeed = 700.0;
    const double headwind = 50.0;
    driver.airspeedHeading = 1.5 * kPi; // flying west, to A, into a wind from the west
    const double aDistances[] = {90000.0, 96000.0, 98000.0, 99900.0}; // midway 95.6 ... 105.5 km
    const double spares[] = {-1200.0, 1200.0}; // m of energy height over B's need by air
    const int chosen[] = {1, -1};
    double t = 100.0;
    for (const double aDistance : aDistances) {
        for (int k = 0; k < 2; ++k) {
            placeHacA(aDistance, 1.5 * kPi);                    // A: a 90 deg turn onto north
            placeHacB(aDistance + 2.0 * s.hacRadius, 1.5 * kPi); // B beyond it: 270 deg
            double bearing = 0.0;
            double aGround = 0.0;
            double bGround = 0.0;
            greatCircleBearingDistance(0.0, 0.0, s.hacALat, s.hacALon, bearing, aGround);
            greatCircleBearingDistance(0.0, 0.0, s.hacBLat, s.hacBLon, bearing, bGround);
            const double midAir = 0.5 * (aGround + bGround) * airspeed / (airspeed - headwind);
            const double angle = 1.5 * kPi;
            const double needAltitude = 1885.15 * angle + 2658.0 - 11600.0 + 10000.0 + 0.25 * midAir;
            const double needSpeed = 11.4592 * angle + 150.0 - 238.0 + 200.0 + 0.004 * midAir;
            const double needEnergy = needAltitude + needSpeed * needSpeed / (2.0 * 9.80665);
            s.hacSide = 1;
            s.hacAltitudeBias = 0.0;
            s.hacSpeedBias = 0.0;
            s.airspeed = airspeed;
            s.heightAboveRunway = needEnergy + spares[k] - airspeed * airspeed / (2.0 * 9.80665);
            host.vessel.airspeed = airspeed;
            host.vessel.horizonAirspeed = VECTOR3{-airspeed, -20.0, 0.0};
            host.vessel.horizonWind = VECTOR3{headwind, 0.0, 0.0};
            build(t += 0.02);
            EXPECT_EQ(s.hacSide, chosen[k]) << aDistance << " " << spares[k];
        }
    }
}

// Hunts the side choice running inside 50 km when a bias is set, or not running once both are reset.
TEST_F(SideChoice, RunsInside50kmOnlyAfterBiasReset) {
    placeHacA(40000.0, 30.0 * kRadPerDeg);
    placeHacB(40000.0, 2.0 * kPi - 100.0 * kRadPerDeg); // B needs 260 deg, A 330 deg: A is tried first
    s.airspeed = 1000.0;
    s.heightAboveRunway = 30000.0;
    s.hacSide = -1;
    s.hacAltitudeBias = 0.0;
    s.hacSpeedBias = 0.0;
    build();
    EXPECT_EQ(s.hacSide, 1);
    s.hacSide = -1; // a bias is now set: no further choice inside 50 km
    build(100.02);
    EXPECT_EQ(s.hacSide, -1);
}

struct LimitCase {
    double airspeed, upperDeg, lowerDeg;
};

// Hunts a wrong slope, ceiling or floor of the entry angle-of-attack limits.
TEST_F(AtmosSetup, EntryAoaLimits) {
    const LimitCase cases[] = {
        {4000.0, 43.0, 37.5},
        {2000.0, 19.0 + 0.0088889 * 1100.0, 19.0 + 0.0088889 * 1100.0 - 5.5}, // about 28.8 and 23.3
        {700.0, 19.0 - 0.0088889 * 200.0, 13.0},                              // about 17.2; floor holds
    };
    for (const LimitCase& c : cases) {
        s.airspeed = c.airspeed;
        const AtmosphericSample sample = build();
        EXPECT_NEAR(sample.aoaUpperLimit / kRadPerDeg, c.upperDeg, 1e-9) << c.airspeed;
        EXPECT_NEAR(sample.aoaLowerLimit / kRadPerDeg, c.lowerDeg, 1e-9) << c.airspeed;
    }
}

struct ThresholdCase {
    double distance, speedExcess, thresholdDeg;
};

// Hunts a wrong band, slope or limit of the roll-reversal threshold.
TEST_F(AtmosSetup, ReversalThresholdByDistanceAndSpeedExcess) {
    setProfile({{1000, 500, 9000}, {1000, 500, 0}});
    const ThresholdCase cases[] = {
        {600000.0, 200.0, 12.0}, {200000.0, 20.0, 14.0},  {200000.0, 50.0, 15.0}, {200000.0, -30.0, 10.0},
        {40000.0, 40.0, 11.5},   {40000.0, 30.0, 0.0},    {40000.0, 200.0, 25.0}, {20000.0, 40.0, 0.0},
        {45000.0, 35.0, 14.75},  {20000.0, 200.0, 0.0}, // the speed term counts only beyond 30 km
    };
    for (const ThresholdCase& c : cases) {
        placeHacA(c.distance);
        s.hacAltitudeBias = 1.0;
        s.hacSpeedBias = 0.0;
        s.airspeed = 500.0 + c.speedExcess;
        build();
        EXPECT_NEAR(s.reversalThreshold / kRadPerDeg, c.thresholdDeg, 1e-6) << c.distance << " " << c.speedExcess;
    }
}

struct DispatchCase {
    double distance;
    std::uint8_t onHac, onFinal;
    const char* statusPrefix;
};

// Hunts the entry phase ending before 100 km exactly, or the flags choosing the wrong phase.
TEST_F(AtmosSetup, DispatchByDistanceAndFlags) {
    const DispatchCase cases[] = {
        {100000.0, 1, 1, "VS "},        {99999.99, 0, 0, "TAEM"},       {99999.99, 1, 0, "HAC  GS"},
        {99999.99, 1, 1, "Final  GS"},  {250000.0, 1, 0, "VS "},
    };
    for (const DispatchCase& c : cases) {
        s.onHac = c.onHac;
        s.onFinal = c.onFinal;
        s.heightAboveRunway = 3000.0;
        AtmosphericSample sample;
        sample.stepInterval = 0.02;
        sample.targetDistance = c.distance;
        runAtmosphericPhase(s, sample);
        EXPECT_EQ(host.statusText().rfind(c.statusPrefix, 0), 0u) << c.distance << " -> " << host.statusText();
    }
}

// Hunts the HAC start and the dispatch of the same step disagreeing: 80 deg abeam at 10 km runs the turn.
TEST_F(AtmosSetup, HacStartRunsTheTurnInTheSameStep) {
    placeHacA(10000.0, kPi / 2.0 + 80.0 * kRadPerDeg);
    s.hacAltitudeBias = 1.0;
    s.heightAboveRunway = 9000.0;
    s.airspeed = 200.0;
    host.vessel.horizonAirspeed = VECTOR3{200.0, -10.0, 0.0};
    runAtmosphericGuidance(s, 100.0, 0.02, driver);
    EXPECT_EQ(s.onHac, 1);
    EXPECT_EQ(host.statusText().rfind("HAC  GS", 0), 0u) << host.statusText();
}

struct StepTextCase {
    double stepLength; // s, the host step
    bool shown;        // "Time acceleration too high" in place of the phase's text
};

// Hunts the time-acceleration text shown at the longest step the laws fly (0.4 s, 24x at 60 frames per second),
// not beyond it, or left standing once the step is short again, and laws that stop flying under it: the
// terminal area's text gives way, its commands and the force pairs go on.
TEST_F(AtmosSetup, TimeAccelerationTextBeyondTheLongestFlownStep) {
    const StepTextCase cases[] = {
        {0.02, false}, {0.1, false}, {0.4, false}, {0.4000001, true}, {1.0, true}, {0.4, false},
    };
    for (const StepTextCase& c : cases) {
        placeHacA(50000.0);
        s.onHac = 0;
        s.onFinal = 0;
        s.enableRoll = s.enablePitch = s.enableYaw = 1;
        s.command.bankCommand = 0.7;
        s.prevSimTime = 100.0 - c.stepLength;
        host.forces.clear();
        runAtmosphericGuidance(s, 100.0, c.stepLength, driver);
        EXPECT_EQ(host.statusText() == "Time acceleration too high", c.shown)
            << c.stepLength << ": " << host.statusText();
        EXPECT_EQ(host.statusText().rfind("TAEM", 0) == 0, !c.shown) << c.stepLength;
        EXPECT_NE(s.command.bankCommand, 0.7) << c.stepLength;
        EXPECT_GE(host.forces.size(), 6u) << c.stepLength;
    }
}

// Hunts a gear left to final approach only: a vessel at 100 m still in the HAC turn or the terminal area
// gets its gear key.
TEST_F(AtmosSetup, GearKeyInTheTurnAndTheTerminalArea) {
    for (const std::uint8_t onHac : {std::uint8_t{1}, std::uint8_t{0}}) {
        placeHacA(20000.0);
        s.onHac = onHac;
        s.onFinal = 0;
        s.gearKeyState = 0;
        s.heightAboveRunway = 100.0;
        s.airspeed = 150.0;
        host.vessel.horizonAirspeed = VECTOR3{0.0, -10.0, 150.0};
        runAtmosphericGuidance(s, 100.0, 0.02, driver);
        EXPECT_NE(s.gearKeyState, 0) << int(onHac);
    }
}

struct AfterDecrabCase {
    const char* phase;
    double hacDistance; // m
    std::uint8_t onHac;
};

// Hunts a sideslip command that outlives the decrab: the yaw law would hold the last metres' crab
// angle through a later entry, terminal area or HAC turn (the autopilot engaged again, a new approach).
TEST_F(AtmosSetup, NoSideslipCommandOutsideTheDecrab) {
    const AfterDecrabCase cases[] = {{"entry", 200000.0, 0}, {"TAEM", 60000.0, 0}, {"HAC", 6000.0, 1}};
    host.vessel.horizonAirspeed = VECTOR3{0.0, -5.0, 100.0};
    host.vessel.horizonWind = VECTOR3{10.0, 0.0, 0.0}; // 5.7 deg of drift
    for (const AfterDecrabCase& c : cases) {
        s.onHac = s.onFinal = s.inFlare = 1;
        s.heightAboveRunway = 5.0;
        s.airspeed = 100.0;
        runAtmosphericGuidance(s, 100.0, 0.02, driver);
        ASSERT_NEAR(s.command.sideslipCommand, 5.0 * kRadPerDeg, 1e-12) << "the decrab step";
        placeHacA(c.hacDistance);
        s.onHac = c.onHac;
        s.onFinal = s.inFlare = 0;
        s.heightAboveRunway = 3000.0;
        runAtmosphericGuidance(s, 100.02, 0.02, driver);
        EXPECT_EQ(s.command.sideslipCommand, 0.0) << c.phase;
    }
}

} // namespace

namespace {
// Hunts a ground track taken from the airspeed (wind ignored) or with north
// and east swapped: a 10 m/s wind from the west across a 100 m/s northward
// airspeed turns the track 5.71 deg east; still air leaves it the airspeed's.
TEST_F(AtmosSetup, GroundTrackCarriesTheWind) {
    driver.airspeedHeading = 0.0;
    host.vessel.horizonAirspeed = VECTOR3{0.0, -5.0, 100.0};
    host.vessel.horizonWind = VECTOR3{10.0, 0.0, 0.0};
    AtmosphericSample sample = build();
    EXPECT_NEAR(sample.groundTrack, std::atan2(10.0, 100.0), 1e-12);
    EXPECT_NEAR(sample.groundSpeed, std::hypot(10.0, 100.0), 1e-12);
    host.vessel.horizonWind = VECTOR3{0.0, 0.0, 0.0};
    sample = build();
    EXPECT_EQ(sample.groundTrack, 0.0);
    EXPECT_EQ(sample.groundSpeed, 100.0);
}

// Hunts a vertical speed taken from the airspeed, which a vertical gust moves: sinking 5 m/s through
// the air in a 3 m/s updraught, the vessel comes down at 2 m/s over the ground.
TEST_F(AtmosSetup, VerticalSpeedIsTheGroundsInAGust) {
    host.vessel.horizonAirspeed = VECTOR3{0.0, -5.0, 100.0};
    host.vessel.horizonWind = VECTOR3{0.0, 3.0, 0.0};
    build();
    EXPECT_EQ(s.verticalSpeed, -2.0);
}
} // namespace
