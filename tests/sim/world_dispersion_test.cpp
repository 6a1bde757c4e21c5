// Dispersions of the world and the vessel: the density factors act where
// they are said to, lift and drag scale the aerodynamic force, the
// scenario's masses replace the vessel file's, and every key refuses a
// value out of its range with the file and line.
#include "sim/host/flight.h"
#include "sim/host/scenario.h"
#include "world_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace simworld;
using worldtest::kDeg;
using worldtest::shuttle;

World airborne(double altitude, const VesselData& v) {
    World w;
    w.setVessel(v);
    w.setMjd(60310.0);
    AirStart a;
    a.latitude = 20.0 * kDeg;
    a.altitude = altitude;
    a.airspeed = 2000.0;
    a.aoa = 20.0 * kDeg;
    w.startInAir(a);
    return w;
}

// Hunts a density factor applied outside its band, or not applied inside it.
TEST(WorldDispersion, DensityFactorsActOverTheirBandOnly) {
    const VesselData v = shuttle();
    struct Row {
        double altitude, scale, bandLow, bandHigh, bandScale, expectedRatio;
    } rows[] = {
        {40000.0, 1.1, 0.0, 0.0, 1.0, 1.1},             // whole profile
        {40000.0, 1.0, 30000.0, 50000.0, 0.9, 0.9},     // inside the band
        {60000.0, 1.0, 30000.0, 50000.0, 0.9, 1.0},     // above it
        {40000.0, 1.1, 30000.0, 50000.0, 0.9, 0.99},    // both: they multiply
    };
    for (const Row& r : rows) {
        World plain = airborne(r.altitude, v);
        World dispersed = airborne(r.altitude, v);
        dispersed.earth().densityScale = r.scale;
        if (r.bandHigh > r.bandLow) {
            dispersed.earth().densityBands.push_back(DensityBand{r.bandLow, r.bandHigh, r.bandScale});
        }
        EXPECT_NEAR(dispersed.dynamicPressure() / plain.dynamicPressure(), r.expectedRatio, 1e-12) << r.altitude;
        EXPECT_DOUBLE_EQ(dispersed.mach(), plain.mach()); // the temperature stays the standard's
    }
}

// Hunts lift and drag factors that do not reach the force on the vessel.
TEST(WorldDispersion, LiftAndDragFactorsScaleTheAerodynamicForce) {
    VesselData v = shuttle();
    World plain = airborne(40000.0, v);
    v.liftScale = 1.05;
    v.dragScale = 1.05;
    World scaled = airborne(40000.0, v);
    plain.step(0.001);
    scaled.step(0.001);
    // Both coefficients by the same factor: the aerodynamic load by that factor too.
    EXPECT_NEAR(scaled.loadFactor() / plain.loadFactor(), 1.05, 1e-4);
}

// Hunts a scenario mass that is not flown, or a propellant load beyond the tank that is.
TEST(WorldDispersion, ScenarioMassesReplaceTheVesselFilesAndStayInTheTank) {
    const VesselData file = shuttle();
    const std::string base = "start atmosphere latitude 0 longitude 0 altitude 3000 speed 190\n";
    simhost::ParseResult r = simhost::parseScenarioText(base + "dry_mass 90000kg\npropellant 1000\n", "m.scn");
    ASSERT_TRUE(r.scenario) << r.error;
    VesselData flown;
    std::string error;
    ASSERT_TRUE(simhost::vesselForScenario(*r.scenario, file, flown, error)) << error;
    EXPECT_EQ(flown.dryMass, 90000.0);
    EXPECT_EQ(flown.propellantMass, 1000.0);

    r = simhost::parseScenarioText(base + "\npropellant 20000\n", "m.scn");
    ASSERT_TRUE(r.scenario) << r.error;
    EXPECT_FALSE(simhost::vesselForScenario(*r.scenario, file, flown, error));
    EXPECT_EQ(error, "m.scn:3: propellant 20000.0 kg exceeds the tank's capacity of 10800.0 kg");
}

// Hunts a dispersion or turbulence key that lets a value the world cannot fly through.
TEST(WorldDispersion, EachKeyRefusesItsOutOfRangeValueWithFileAndLine) {
    const std::string start = "start atmosphere latitude 0 longitude 0 altitude 3000 speed 190\n";
    const struct {
        const char* line;
        const char* error;
    } rows[] = {
        {"density_scale 0.4", "k.scn:2: density_scale must lie from 0.5 to 2"},
        {"density_scale nan", "k.scn:2: bad number 'nan' for density_scale"},
        {"density_band 50km 30km 1.1", "k.scn:2: density_band needs 0 <= low < high <= 1000 km"},
        {"density_band 30km 50km 2.5", "k.scn:2: density_band must lie from 0.5 to 2"},
        {"lift_scale 1.6", "k.scn:2: lift_scale must lie from 0.5 to 1.5"},
        {"drag_scale inf", "k.scn:2: bad number 'inf' for drag_scale"},
        {"dry_mass 10", "k.scn:2: dry_mass must lie from 1000 kg to 1000000 kg"},
        {"propellant -1", "k.scn:2: propellant must lie from 0 kg to 1000000 kg (and within the tank)"},
        {"lift_scale 1 1", "k.scn:2: 'lift_scale' takes 1 value, found 2"},
        {"turbulence strong", "k.scn:2: turbulence is none, light, moderate, severe or the wind at 20 ft in m/s, not 'strong'"},
        {"turbulence \"light\"", "k.scn:2: turbulence is none, light, moderate, severe or the wind at 20 ft in m/s, not 'light'"},
        {"turbulence 24", "k.scn:2: turbulence '24' outside 0..23.15 m/s (the wind at 20 ft of severe turbulence, 45 kt)"},
        {"turbulence -1", "k.scn:2: turbulence '-1' outside 0..23.15 m/s (the wind at 20 ft of severe turbulence, 45 kt)"},
        {"turbulence 5km", "k.scn:2: bad number '5km' for turbulence"},
        {"turbulence", "k.scn:2: 'turbulence' takes 1 value, found 0"},
        {"turbulence light\nturbulence light", "k.scn:3: 'turbulence' given twice (first on line 2)"},
        {"turbulence_seed -1", "k.scn:2: turbulence_seed is a whole number from 0 to 999999999999999999, not '-1'"},
        {"turbulence_seed 1.5", "k.scn:2: turbulence_seed is a whole number from 0 to 999999999999999999, not '1.5'"},
        {"turbulence_seed 1000000000000000000",
         "k.scn:2: turbulence_seed is a whole number from 0 to 999999999999999999, not '1000000000000000000'"},
    };
    for (const auto& row : rows) {
        const simhost::ParseResult r = simhost::parseScenarioText(start + row.line + "\n", "k.scn");
        EXPECT_FALSE(r.scenario) << row.line;
        EXPECT_EQ(r.error, row.error);
    }
}

} // namespace
