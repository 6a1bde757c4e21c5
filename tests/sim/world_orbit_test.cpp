// Orbital motion of the world: Kepler's laws and the integrator's energy
// drift, in vacuum so that only gravity acts.
#include "tests/sim/world_test_support.h"

#include <cmath>
#include <cstdio>

using namespace simworld;
using namespace worldtest;

namespace {

World vacuumWorld() {
    World w;
    w.setVessel(shuttle());
    w.earth().atmosphere = false;
    w.setMjd(60000.0);
    return w;
}

OrbitStart circular(double altitude) {
    OrbitStart o;
    o.apoapsisAltitude = altitude;
    o.periapsisAltitude = altitude;
    o.inclination = 51.6 * kDeg;
    o.nodeLongitude = 30.0 * kDeg;
    o.argumentOfLatitude = 10.0 * kDeg;
    return o;
}

} // namespace

// Hunts a wrong circular speed, a gravity or integrator fault: the radius must
// stay put and the vessel come back to its start after Kepler's period.
TEST(WorldOrbit, CircularOrbitKeepsRadiusAndKeplerPeriod) {
    World w = vacuumWorld();
    w.startInOrbit(circular(300000.0));
    const double r0 = norm(w.state().position);
    const Vec3 p0 = w.state().position;
    const double period = 2.0 * kPi * std::sqrt(r0 * r0 * r0 / kEarthMu);
    const long steps = static_cast<long>(period / kStep);
    double worst = 0.0;
    for (long i = 0; i < steps; ++i) {
        w.step(kStep);
        worst = std::max(worst, std::fabs(norm(w.state().position) - r0));
    }
    w.step(period - static_cast<double>(steps) * kStep); // the last fraction of a step
    EXPECT_LT(worst, 0.01);                                     // m over a whole orbit
    EXPECT_LT(norm(w.state().position - p0), 0.05);             // m from the start after one period
    EXPECT_NEAR(w.simTime(), period, 1e-6);
}

// Hunts energy drift of the integrator: over one orbit at the host step the
// specific energy must hold to 1e-10 of itself (measured: about 1e-13, the
// rounding floor of double precision; the guidance could notice 1e-6).
TEST(WorldOrbit, EnergyDriftOverOneOrbitIsNegligible) {
    World w = vacuumWorld();
    OrbitStart o = circular(0.0);
    o.apoapsisAltitude = 400000.0;
    o.periapsisAltitude = 200000.0; // eccentric, so that speed and radius both vary
    w.startInOrbit(o);
    const double e0 = w.specificOrbitalEnergy();
    const double a = kEarthRadius + 300000.0;
    run(w, 2.0 * kPi * std::sqrt(a * a * a / kEarthMu));
    const double drift = std::fabs((w.specificOrbitalEnergy() - e0) / e0);
    char text[32];
    std::snprintf(text, sizeof text, "%.3e", drift);
    RecordProperty("relative_energy_drift", text);
    EXPECT_LT(drift, 1e-10);
}

// Hunts a wrong element conversion: apsides as asked, the vessel at the
// asked argument of latitude, the orbit plane at the asked inclination.
TEST(WorldOrbit, ElementsGiveTheAskedApsidesAndPlane) {
    World w = vacuumWorld();
    OrbitStart o = circular(0.0);
    o.apoapsisAltitude = 350000.0;
    o.periapsisAltitude = 150000.0;
    o.argumentOfPeriapsis = 40.0 * kDeg;
    o.argumentOfLatitude = 40.0 * kDeg; // at periapsis
    w.startInOrbit(o);
    EXPECT_NEAR(w.altitude(), 150000.0, 1e-3);
    EXPECT_NEAR(w.verticalSpeed(), 0.0, 1e-6);
    // The elements are of the J2000 equator, whatever the Earth's axis at the date.
    const Vec3 h = unit(cross(hostGlobalToEquatorial(w.relativePos()), hostGlobalToEquatorial(w.relativeVel())));
    EXPECT_NEAR(std::acos(h.z), 51.6 * kDeg, 1e-12);
    const double a = kEarthRadius + 250000.0;
    run(w, kPi * std::sqrt(a * a * a / kEarthMu)); // half a period: apoapsis
    EXPECT_NEAR(w.altitude(), 350000.0, 1.0);
}

// Hunts J2 switched on by default or not acting when asked: with J2 the node
// regresses at the classical rate -1.5 n J2 (Re/p)^2 cos i.
TEST(WorldOrbit, J2IsOptionalAndRegressesTheNode) {
    World w = vacuumWorld();
    EXPECT_FALSE(w.earth().j2);
    w.earth().j2 = true;
    w.startInOrbit(circular(300000.0));
    auto node = [&] {
        const Vec3 h = cross(w.state().position, w.state().velocity);
        return std::atan2(h.x, -h.y);
    };
    const double n0 = node();
    const double a = kEarthRadius + 300000.0;
    const double n = std::sqrt(kEarthMu / (a * a * a));
    const double period = 2.0 * kPi / n;
    run(w, period);
    const double rate = -1.5 * n * kEarthJ2 * std::pow(kEarthJ2Radius / a, 2) * std::cos(51.6 * kDeg);
    EXPECT_NEAR(node() - n0, rate * period, 0.05 * std::fabs(rate * period));
}
