// Gusts of the Dryden model: the forming filters give the handbook's
// variance and correlation at any step, the intensities and scales follow
// its forms by altitude, the world flies them deterministically and only
// when asked, and the scenario reader reads the levels and seeds.
#include "sim/host/scenario.h"
#include "world_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace simworld;
using worldtest::kDeg;
using worldtest::shuttle;

// Variance and autocorrelation at whole lags of a long sample.
struct SampleStats {
    std::vector<double> x;
    double variance() const {
        double s = 0.0;
        for (double v : x) s += v * v;
        return s / static_cast<double>(x.size());
    }
    double correlation(std::size_t lag) const {
        double s = 0.0;
        for (std::size_t i = lag; i < x.size(); ++i) s += x[i] * x[i - lag];
        return s / static_cast<double>(x.size() - lag) / variance();
    }
};

// Hunts a wrong forming filter (a first-order v or w, a wrong constant) or a
// discretisation that holds only for small steps: a long sample at a fine
// and at a coarse step (0.02 and 0.5 scale lengths flown per step) has the
// Dryden variance, the u autocorrelation e^-d and the v, w one e^-d (1 - d/2)
// (zero at two scale lengths).
TEST(Turbulence, FiltersHaveTheDrydenVarianceAndCorrelation) {
    TurbulenceScales s;
    s.sigmaU = 2.0;
    s.sigmaV = 1.5;
    s.sigmaW = 1.0;
    s.lengthU = s.lengthV = s.lengthW = 300.0; // m
    for (const double perStep : {0.02, 0.5}) {
        GustFilter f;
        seedGustFilter(f, 7);
        const std::size_t n = static_cast<std::size_t>(8000.0 / perStep); // 8 000 scale lengths
        SampleStats u, v, w;
        for (std::size_t i = 0; i < n; ++i) {
            advanceGustFilter(f, perStep * 300.0, s);
            const Vec3 g = gustVelocities(f, s);
            u.x.push_back(g.x);
            v.x.push_back(g.y);
            w.x.push_back(g.z);
        }
        const std::size_t one = static_cast<std::size_t>(1.0 / perStep + 0.5), two = 2 * one;
        EXPECT_NEAR(u.variance() / 4.0, 1.0, 0.06) << perStep;
        EXPECT_NEAR(v.variance() / 2.25, 1.0, 0.06) << perStep;
        EXPECT_NEAR(w.variance() / 1.0, 1.0, 0.06) << perStep;
        EXPECT_NEAR(u.correlation(one), std::exp(-1.0), 0.03) << perStep;
        EXPECT_NEAR(u.correlation(two), std::exp(-2.0), 0.03) << perStep;
        for (const SampleStats* lateral : {&v, &w}) {
            EXPECT_NEAR(lateral->correlation(one), 0.5 * std::exp(-1.0), 0.03) << perStep;
            EXPECT_NEAR(lateral->correlation(two), 0.0, 0.03) << perStep;
        }
    }
}

// Hunts feet taken for metres, a wrong exponent of the low-altitude forms,
// a wrong chart row for a level, or a gap between the two forms: figures of
// the handbook's forms worked out by hand.
TEST(Turbulence, IntensitiesAndScalesFollowTheHandbookByAltitude) {
    const double ft = 0.3048;
    const struct {
        double wind20, altitudeFt, sigmaU, sigmaW, lengthU, lengthW; // m/s, ft, m/s, m/s, ft, ft
    } rows[] = {
        // Low altitude: sigma_w = W20 / 10, sigma_u = sigma_w / (0.177 + 0.000823 h)^0.4, L_w = h,
        // L_u = h / (0.177 + 0.000823 h)^1.2.
        {kTurbulenceModerate, 500.0, 1.90792, 1.54333, 944.657, 500.0},
        {kTurbulenceLight, 1000.0, 0.77167, 0.77167, 1000.0, 1000.0},
        {kTurbulenceLight, 2.0, 1.51476, 0.77167, 75.639, 10.0}, // held at 10 ft below it
        // Medium/high altitude: L = 1750 ft, sigma from the chart (ft/s).
        {kTurbulenceLight, 2000.0, 6.9625 * ft, 6.9625 * ft, 1750.0, 1750.0},
        {kTurbulenceModerate, 15000.0, 8.0 * ft, 8.0 * ft, 1750.0, 1750.0},
        {kTurbulenceSevere, 80000.0, 5.1 * ft, 5.1 * ft, 1750.0, 1750.0},
        {0.5 * (kTurbulenceLight + kTurbulenceModerate), 15000.0, 6.3 * ft, 6.3 * ft, 1750.0, 1750.0},
        // Between the forms: each figure halfway at 1500 ft.
        {kTurbulenceLight, 1500.0, 0.5 * (0.77167 + 6.9625 * ft), 0.5 * (0.77167 + 6.9625 * ft), 1375.0, 1375.0},
        // Nothing above the chart, nor without wind.
        {kTurbulenceSevere, 80001.0, 0.0, 0.0, 1750.0, 1750.0},
        {0.0, 500.0, 0.0, 0.0, 1750.0, 1750.0},
    };
    for (const auto& r : rows) {
        const TurbulenceScales s = drydenScales(r.wind20, r.altitudeFt * ft);
        EXPECT_NEAR(s.sigmaU, r.sigmaU, 1e-4 * (1.0 + r.sigmaU)) << r.altitudeFt;
        EXPECT_EQ(s.sigmaV, s.sigmaU) << r.altitudeFt;
        EXPECT_NEAR(s.sigmaW, r.sigmaW, 1e-4 * (1.0 + r.sigmaW)) << r.altitudeFt;
        EXPECT_NEAR(s.lengthU / ft, r.lengthU, 1e-3 * r.lengthU) << r.altitudeFt;
        EXPECT_EQ(s.lengthV, s.lengthU) << r.altitudeFt;
        EXPECT_NEAR(s.lengthW / ft, r.lengthW, 1e-3 * r.lengthW) << r.altitudeFt;
    }
}

// Hunts a filter that turns non-finite or loses its state at the extremes:
// no distance, a tiny one, one of many scale lengths, the smallest scales.
TEST(Turbulence, FilterStaysFiniteAtAnyDistance) {
    const TurbulenceScales s = drydenScales(kTurbulenceSevere, 0.0);
    GustFilter f;
    seedGustFilter(f, 3);
    const Vec3 before = gustVelocities(f, s);
    advanceGustFilter(f, 0.0, s);
    advanceGustFilter(f, -5.0, s);
    EXPECT_EQ(gustVelocities(f, s).x, before.x); // no distance flown: the same gust
    for (const double d : {1e-12, 1e-6, 1e-3, 1.0, 1e6, 1e300, HUGE_VAL}) {
        advanceGustFilter(f, d, s);
        const Vec3 g = gustVelocities(f, s);
        EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z)) << d;
    }
}

World gliding(double turbulence, std::uint64_t seed) {
    World w;
    w.setVessel(shuttle());
    w.setMjd(60310.0);
    w.earth().wind.push_back(WindRow{0.0, 5.0, -3.0});
    w.earth().turbulence = turbulence;
    w.earth().turbulenceSeed = seed;
    AirStart a;
    a.latitude = 28.0 * kDeg;
    a.altitude = 600.0;
    a.airspeed = 150.0;
    a.flightPathAngle = -10.0 * kDeg;
    a.aoa = 6.0 * kDeg;
    w.startInAir(a);
    return w;
}

// Hunts gusts where none were asked for, gusts the aerodynamics do not see,
// and a flight that is not the same on every run of the same seed.
TEST(Turbulence, WorldFliesGustsOnlyWhenAskedAndTheSameEachTime) {
    World still = gliding(0.0, 1);
    World a = gliding(kTurbulenceModerate, 1);
    World b = gliding(kTurbulenceModerate, 1);
    World other = gliding(kTurbulenceModerate, 2);
    double largest = 0.0;
    for (int i = 0; i < 500; ++i) { // 10 s
        for (World* w : {&still, &a, &b, &other}) w->step(0.02);
        const Vec3 g = a.horizonGust();
        largest = std::max(largest, norm(g));
        EXPECT_EQ(norm(still.horizonGust()), 0.0);
        // The air the vessel meets: its ground velocity less the wind and the gust.
        const Vec3 air = a.horizonAirspeed(), ground = a.horizonGroundspeed();
        double east = 0.0, north = 0.0;
        a.windAt(a.altitude(), east, north);
        EXPECT_NEAR(air.x, ground.x - east - g.x, 1e-6);
        EXPECT_NEAR(air.y, ground.y - g.y, 1e-6);
        EXPECT_NEAR(air.z, ground.z - north - g.z, 1e-6);
    }
    EXPECT_GT(largest, 0.5); // moderate turbulence at 600 m: sigma_w 1.5 m/s
    EXPECT_EQ(a.state().position.x, b.state().position.x);
    EXPECT_EQ(a.state().velocity.y, b.state().velocity.y);
    EXPECT_EQ(a.state().angularVelocity.z, b.state().angularVelocity.z);
    EXPECT_NE(a.state().velocity.y, other.state().velocity.y);
    EXPECT_NE(a.state().velocity.y, still.state().velocity.y);
}

// Hunts a level or seed read wrong, and a scenario without the keyword that
// gets gusts (the refusals are in world_dispersion_test.cpp's table).
TEST(Turbulence, ScenarioKeywordsReadLevelsAndSeeds) {
    const std::string start = "start atmosphere latitude 0 longitude 0 altitude 3000 speed 190\n";
    const struct {
        const char* line;
        double turbulence;
        std::uint64_t seed;
    } good[] = {
        {"", 0.0, 0},
        {"turbulence none\n", 0.0, 0},
        {"turbulence light\n", kTurbulenceLight, 0},
        {"turbulence moderate\nturbulence_seed 42\n", kTurbulenceModerate, 42},
        {"turbulence severe\n", kTurbulenceSevere, 0},
        {"turbulence 5.5\nturbulence_seed 999999999999999999\n", 5.5, 999999999999999999ull},
    };
    for (const auto& g : good) {
        const simhost::ParseResult r = simhost::parseScenarioText(start + g.line, "t.scn");
        ASSERT_TRUE(r.scenario) << r.error;
        EXPECT_EQ(r.scenario->turbulence, g.turbulence) << g.line;
        EXPECT_EQ(r.scenario->turbulenceSeed.value_or(0), g.seed) << g.line;
    }
}

} // namespace
