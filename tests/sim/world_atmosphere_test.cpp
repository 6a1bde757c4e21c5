// The standard atmosphere against the US Standard Atmosphere 1976 table,
// and the join of its upper extension.
#include "tests/sim/world_test_support.h"

#include <cmath>

using namespace simworld;

// Hunts a wrong layer constant, lapse rate, geopotential conversion or gas
// constant: values of US76 Table I (NOAA-S/T 76-1562) at geometric altitudes
// (temperature K, pressure Pa, density kg/m^3; 5 significant digits).
TEST(WorldAtmosphere, MatchesUs1976Table) {
    struct Row {
        double altitude, temperature, pressure, density;
    };
    const Row rows[] = {
        {0.0, 288.150, 1.01325e5, 1.2250},      {11000.0, 216.774, 2.2700e4, 3.6480e-1},
        {20000.0, 216.650, 5.5293e3, 8.8910e-2}, {32000.0, 228.490, 8.8906e2, 1.3555e-2},
        {47000.0, 269.684, 1.1585e2, 1.4965e-3}, {71000.0, 216.846, 4.4796, 7.1965e-5},
        {86000.0, 186.87, 3.7338e-1, 6.958e-6},
    };
    for (const Row& r : rows) {
        const AtmosphereSample s = standardAtmosphere(r.altitude);
        EXPECT_NEAR(s.temperature, r.temperature, 0.01) << r.altitude;
        EXPECT_NEAR(s.pressure / r.pressure, 1.0, 1e-4) << r.altitude;
        EXPECT_NEAR(s.density / r.density, 1.0, 1e-4) << r.altitude;
    }
    EXPECT_NEAR(standardAtmosphere(0.0).speedOfSound, 340.294, 0.001);
}

// Hunts a step at the join with the upper extension (the autopilot forms
// rates from differences) and a wrong tabulated row above it.
TEST(WorldAtmosphere, ExtensionIsContinuousAt86KmAndFollowsTheTable) {
    const AtmosphereSample below = standardAtmosphere(86000.0 - 1e-3);
    const AtmosphereSample above = standardAtmosphere(86000.0 + 1e-3);
    EXPECT_NEAR(above.density / below.density, 1.0, 1e-6);
    EXPECT_NEAR(above.pressure / below.pressure, 1.0, 1e-6);
    EXPECT_NEAR(above.temperature, below.temperature, 1e-3);
    EXPECT_NEAR(above.speedOfSound, below.speedOfSound, 1e-3);
    // US76 Table I at 100, 122 (between rows) and 200 km.
    EXPECT_NEAR(standardAtmosphere(100000.0).density / 5.604e-7, 1.0, 1e-3);
    EXPECT_NEAR(standardAtmosphere(200000.0).density / 2.541e-10, 1.0, 1e-3);
    const double rho122 = standardAtmosphere(122000.0).density;
    EXPECT_LT(rho122, 2.222e-8);
    EXPECT_GT(rho122, 8.152e-9);
    // Density falls all the way up to 1000 km and beyond.
    double last = standardAtmosphere(0.0).density;
    for (double z = 1000.0; z <= 1.2e6; z += 1000.0) {
        const double rho = standardAtmosphere(z).density;
        ASSERT_LT(rho, last) << z;
        last = rho;
    }
}

// Hunts the upper air left at US 1976 where the host flies Jacchia 1971 (at
// 120 km the host's air is some 15 % denser), a wrong exospheric
// temperature or geomagnetic term, and a wrong join of the two tables: the
// world's air at 90 to 1000 km against the static model worked out apart
// (numerical quadrature of the same equations per height, in Python), at
// F10.7 140 and Kp 3; and the standard's own air below 90 km.
TEST(WorldAtmosphere, UpperAirIsJacchia1971AtTheHostsDefaults) {
    struct Row {
        double km, density; // kg/m^3
    };
    const Row rows[] = {{90.0, 3.761119e-06},  {120.0, 2.646541e-08}, {122.0, 2.085289e-08}, {150.0, 2.222640e-09},
                        {200.0, 2.951683e-10}, {400.0, 4.040134e-12}, {1000.0, 3.287747e-15}};
    for (const Row& r : rows) {
        EXPECT_NEAR(earthAtmosphere(r.km * 1000.0).density / r.density, 1.0, 2e-3) << r.km;
    }
    for (const double z : {0.0, 30000.0, 89999.0}) {
        EXPECT_EQ(earthAtmosphere(z).density, standardAtmosphere(z).density) << z;
    }
    // Vacuum above the host's 2 500 km, a finite speed of sound kept.
    EXPECT_GT(earthAtmosphere(2499000.0).density, 0.0);
    EXPECT_EQ(earthAtmosphere(2501000.0).density, 0.0);
    EXPECT_GT(earthAtmosphere(3.0e6).speedOfSound, 0.0);
}

// Hunts a static core with a wrong temperature profile, composition or
// diffusion: at an exospheric temperature of 1000 K it gives CIRA 1972's
// mean thermosphere (itself Jacchia 1971), as Vallado, Fundamentals of
// Astrodynamics and Applications (4th ed., 2013), table 8-4, lists it.
TEST(WorldAtmosphere, StaticCoreGivesCira72AtThousandKelvin) {
    const double rows[][2] = {{120.0, 2.438e-8}, {150.0, 2.070e-9}, {200.0, 2.789e-10}, {300.0, 2.418e-11},
                              {500.0, 6.967e-13}, {1000.0, 3.019e-15}};
    for (const auto& r : rows) {
        EXPECT_NEAR(jacchiaStaticDensity(r[0], 1000.0) / r[1], 1.0, 0.015) << r[0];
    }
    EXPECT_NEAR(jacchiaTemperature(90.0, 1000.0), 183.0, 1e-9);
    EXPECT_NEAR(jacchiaTemperature(2500.0, 1000.0), 1000.0, 0.01);
}

// Hunts the speed of sound taken from the standard's layers by geopotential
// height, or with the standard's gas constant: the host switches layers at
// geometric heights (at 11.5 km it still has the troposphere's lapse) and
// takes sqrt(1.4 x 286.91 x T).
TEST(WorldAtmosphere, SpeedOfSoundIsTheHosts) {
    auto host = [](double t) { return std::sqrt(1.4 * 286.91 * t); };
    EXPECT_NEAR(earthAtmosphere(0.0).speedOfSound, host(288.15), 1e-9);
    // 11.5 km: h = 11.5 x 6369 / 6380.5 km', T = 288.15 - 6.5 h = 213.535 K.
    EXPECT_NEAR(earthAtmosphere(11500.0).speedOfSound, host(288.15 - 6.5 * 11.5 * 6369.0 / 6380.5), 1e-9);
    EXPECT_NEAR(earthAtmosphere(12500.0).speedOfSound, host(216.65), 1e-9);
    EXPECT_NEAR(earthAtmosphere(88000.0).speedOfSound, host(188.0), 1e-9);
    EXPECT_NEAR(earthAtmosphere(120000.0).speedOfSound, host(earthAtmosphere(120000.0).temperature), 1e-9);
}

// Hunts a dynamic pressure cut off at 200 km where the host's goes on to its
// air's top (8.9e-3 Pa at 200 km in orbit), or one reported above that top.
TEST(WorldAtmosphere, DynamicPressureGoesUpToTheHostsTopOfTheAir) {
    for (const double altitude : {200000.0, 1000000.0, 2600000.0}) {
        SCOPED_TRACE(altitude);
        World w;
        w.setVessel(worldtest::shuttle());
        w.setMjd(60676.5);
        OrbitStart o;
        o.apoapsisAltitude = o.periapsisAltitude = altitude;
        w.startInOrbit(o);
        const double expected = altitude < 2.5e6 ? 0.5 * earthAtmosphere(altitude).density * w.airspeed() * w.airspeed() : 0.0;
        EXPECT_NEAR(w.dynamicPressure(), expected, 1e-9 * expected);
        if (altitude == 200000.0) {
            EXPECT_GT(w.dynamicPressure(), 5e-3);
        }
    }
}
