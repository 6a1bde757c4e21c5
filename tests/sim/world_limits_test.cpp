// The airframe's limits the world counts: the stagnation-point heating and
// the equivalent airspeed against figures worked out by hand, the normal
// load along the vessel's up axis, and the vessel file's limit keys.
#include "tests/sim/world_test_support.h"

#include <cmath>

using namespace simworld;
using namespace worldtest;

namespace {

// The vessel `v` started level at `altitude` over a point, heading east.
World worldAt(const VesselData& v, double latitude, double longitude, double altitude, double airspeed, double aoa,
              bool air = true) {
    World w;
    w.setVessel(v);
    w.earth().atmosphere = air;
    w.setMjd(60310.0);
    AirStart a;
    a.latitude = latitude;
    a.longitude = longitude;
    a.altitude = altitude;
    a.airspeed = airspeed;
    a.heading = 90.0 * kDeg;
    a.aoa = aoa;
    w.startInAir(a);
    return w;
}

} // namespace

// Hunts a wrong constant, power or unit in the heating correlation or the
// equivalent airspeed.
TEST(WorldLimits, HeatingAndEquivalentAirspeedMatchFiguresWorkedByHand) {
    // Sutton-Graves at 1e-4 kg/m^3, 7 000 m/s, nose 1 m: 1.7415e-4 * 0.01 * 3.43e11.
    EXPECT_NEAR(stagnationHeatingRate(1.0e-4, 7000.0, 1.0), 597334.5, 0.5);
    // Four times the radius halves it; no nose or no air, no heating.
    EXPECT_NEAR(stagnationHeatingRate(1.0e-4, 7000.0, 4.0), 597334.5 / 2.0, 0.5);
    EXPECT_EQ(stagnationHeatingRate(1.0e-4, 7000.0, 0.0), 0.0);
    EXPECT_EQ(stagnationHeatingRate(0.0, 7000.0, 1.0), 0.0);
    // 300 KEAS = 154.33 m/s at sea level: 0.5 * 1.225 * 154.33^2 = 14 588 Pa.
    EXPECT_NEAR(equivalentAirspeed(14588.4) / kKnot, 300.0, 0.01);
    EXPECT_EQ(equivalentAirspeed(-5.0), 0.0);
}

// Hunts the equivalent airspeed or heating of the world taken at the wrong
// density or speed: 250 m/s true at 10 km (ISA 0.41351 kg/m^3) is 145.25 m/s
// EAS (282.3 KEAS), and heats a 1 m nose at 1.7415e-4 * sqrt(0.41351) * 250^3.
TEST(WorldLimits, WorldCountsTheStateItFlies) {
    World w = worldAt(shuttle(), 20.0 * kDeg, -100.0 * kDeg, 10000.0, 250.0, 5.0 * kDeg);
    w.step(1e-3);
    EXPECT_NEAR(w.equivalentAirspeedNow() / kKnot, 282.3, 0.5);
    EXPECT_NEAR(w.heatingRate(), 1.7415e-4 * std::sqrt(0.41351) * 250.0 * 250.0 * 250.0, 0.005 * w.heatingRate());
}

// Hunts a normal load taken along the wrong axis, or as the whole specific
// force: in vacuum a push of twice the weight up the vessel's y axis is 2 g
// normal, the same push along its nose none (while the whole load is 2 g).
TEST(WorldLimits, NormalLoadIsAlongTheVesselsUpAxis) {
    struct Case {
        Vec3 direction;
        double normal;
    };
    const Case cases[] = {{{0, 1, 0}, 2.0}, {{0, -1, 0}, -2.0}, {{0, 0, 1}, 0.0}};
    for (const Case& c : cases) {
        World w = worldAt(shuttle(), 0.0, 0.0, 30000.0, 1000.0, 0.0, false);
        const double push = 2.0 * w.mass() * kStandardGravity;
        w.addForce(push * c.direction, {0, 0, 0});
        w.step(kStep);
        EXPECT_NEAR(w.normalLoad(), c.normal, 1e-6) << c.direction.x << c.direction.y << c.direction.z;
        EXPECT_NEAR(w.loadFactor(), 2.0, 1e-6);
    }
}

// Hunts a limit key the reader drops or reads in the wrong unit (the gear's
// speed is given in knots of equivalent airspeed).
TEST(WorldLimits, ShippedVesselCarriesItsPublishedLimits) {
    const VesselData v = shuttle();
    EXPECT_DOUBLE_EQ(v.dynamicPressureLimit, 17955.0); // 375 psf
    EXPECT_DOUBLE_EQ(v.normalLoadLimit, 2.5);
    EXPECT_NEAR(v.gearSpeedLimit, 312.0 * 1852.0 / 3600.0, 1e-9);
    EXPECT_DOUBLE_EQ(v.noseRadius, 1.0);
    EXPECT_DOUBLE_EQ(v.heatingLimit, 6.5e5);
}

// Hunts a ground effect of the wrong size or reach: at a tenth of the span
// (16 h/b = 1.6) the induced drag is 2.56/3.56 of its own and, for the
// orbiter's aspect ratio of 2.265 (a0/(pi A) = 0.8830), the lift slope
// 1.8830 / (1 + 0.7191 * 0.8830) = 1.1517 of its own; none from a span up.
TEST(WorldLimits, GroundEffectFactorsMatchTheModelsFigures) {
    struct Case {
        double heightOverSpan, induced, lift;
    };
    const Case cases[] = {{0.1, 2.56 / 3.56, 1.1517}, {0.5, 64.0 / 65.0, 1.8830 / (1.0 + 64.0 / 65.0 * 0.8830)},
                          {1.0, 1.0, 1.0}, {5.0, 1.0, 1.0}};
    for (const Case& c : cases) {
        double induced = 0.0, lift = 0.0;
        groundEffectFactors(c.heightOverSpan * 23.79, 23.79, 2.0 / 0.8830, induced, lift);
        EXPECT_NEAR(induced, c.induced, 1e-4) << c.heightOverSpan;
        EXPECT_NEAR(lift, c.lift, 1e-4) << c.heightOverSpan;
    }
}

// Hunts a ground effect the world leaves out, or applies when the vessel
// file has it off: 6 m over the sea at 100 m/s the vessel's lift (its normal
// load, nearly) rises by the model's factor at that height, only when on.
TEST(WorldLimits, GroundEffectActsInTheWorldOnlyWhenOn) {
    auto normalLoadAt = [](double altitude, bool on) {
        VesselData v = shuttle();
        v.groundEffect = on;
        // Over the Atlantic: ground at 0 m.
        World w = worldAt(v, 28.0 * kDeg, -75.0 * kDeg, altitude, 100.0, 8.0 * kDeg);
        w.step(1e-3);
        return w.normalLoad();
    };
    double induced = 0.0, lift = 0.0;
    groundEffectFactors(6.0, 23.79, 23.79 * 23.79 / 249.9, induced, lift);
    EXPECT_NEAR(normalLoadAt(6.0, true) / normalLoadAt(6.0, false), lift, 0.01);
    EXPECT_NEAR(normalLoadAt(30.0, true) / normalLoadAt(30.0, false), 1.0, 1e-12);
}
