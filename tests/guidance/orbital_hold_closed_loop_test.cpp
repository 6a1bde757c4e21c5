// The thruster attitude hold in closed loop with the simulated world: the
// Shuttle-class vessel starts tumbling a few degrees per second away from
// the burn attitude, the orbital guidance runs every step (armed, the burn
// window never reached), and the world's own attitude figures are checked.
#include "sim/world/sim_world.h"
#include "tests/guidance/orbital_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kStep = 0.1;           // s, host step
constexpr double kRunTime = 400.0;      // s
constexpr double kHeldFor = 100.0;      // s, the attitude must hold to the end for this long
constexpr double kTolerance = 0.5 * kDeg;

double wrapPi(double a) { return std::remainder(a, 2.0 * 3.14159265358979323846); }

struct AttitudeErrors {
    double yaw, pitch, bank; // rad, world attitude minus the burn attitude
};

// The burn attitude in the world's own terms. Nose heading: the horizontal
// velocity's heading plus burnYaw; bank: burnRoll. Pitch: with the vessel
// inverted (burnRoll 180 deg) and the heading offset zero, the burn-attitude
// pitch error vanishes where tan(pitch) = -sin(gamma + burnPitch), gamma the
// flight-path angle (the wanted direction is not normalised).
AttitudeErrors burnAttitudeErrors(const simworld::World& world, const PluginState& s) {
    const simworld::Vec3 r = simworld::hostGlobalToEquatorial(world.relativePos());
    const simworld::Vec3 v = simworld::hostGlobalToEquatorial(world.relativeVel());
    const simworld::Vec3 up = simworld::unit(r);
    const simworld::Vec3 east = simworld::unit(simworld::cross(simworld::Vec3{0.0, 0.0, 1.0}, up));
    const simworld::Vec3 north = simworld::cross(up, east);
    const double velocityHeading = std::atan2(simworld::dot(v, east), simworld::dot(v, north));
    const double gamma = std::asin(simworld::dot(v, up) / simworld::norm(v));
    const double pitch = -std::atan(std::sin(gamma + s.burnPitch));
    return {wrapPi(world.focusHeading() - velocityHeading - s.burnYaw), world.pitch() - pitch,
            wrapPi(world.bank() - s.burnRoll)};
}

class HoldClosedLoopTest : public OrbitalTest {
protected:
    simworld::World world;

    void SetUp() override {
        OrbitalTest::SetUp();
        simworld::VesselData shuttle;
        std::string error;
        ASSERT_TRUE(simworld::loadVesselData(simworld::dataDirectory() + "/vessels/shuttle.cfg", shuttle, error))
            << error;
        world.setVessel(shuttle);
        world.earth().atmosphere = false;
        world.setMjd(60000.0);
    }

    // One host step: the world's answers to the test host, the orbital step,
    // the levels back to the world, the physics.
    void hostStep() {
        const simworld::Vec3 pos = world.relativePos();
        const simworld::Vec3 vel = world.relativeVel();
        const simworld::Vec3 rates = world.angularVel();
        host.vessel.relativePos = {pos.x, pos.y, pos.z};
        host.vessel.relativeVel = {vel.x, vel.y, vel.z};
        host.vessel.angularVel = {rates.x, rates.y, rates.z};
        host.vessel.pitch = world.pitch();
        host.vessel.bank = world.bank();
        host.vessel.slipAngle = world.slipAngle();
        host.vessel.heading = world.focusHeading();
        host.mjd = world.mjd();
        double longitude = 0.0, latitude = 0.0, radius = 0.0;
        world.equPos(longitude, latitude, radius);
        runOrbitalGuidance(s, world.simTime(), kStep, world.mass(), latitude, longitude);
        for (int g = 0; g < 9; ++g) {
            if (world.groupExists(g)) {
                world.setGroupLevel(g, host.vessel.groupLevel[g]);
            }
        }
        world.step(kStep);
    }
};

// Hunts sign errors of the hold on any axis (a wrong group for an error
// sign, or a rate term of the wrong sign, diverges or oscillates) and a
// dead band that never settles: from a tumble the vessel must come to the
// burn attitude within 0.5 deg on every axis and stay there.
TEST_F(HoldClosedLoopTest, TumblingVesselSettlesInTheBurnAttitude) {
    simworld::OrbitStart start;
    start.inclination = 51.6 * kDeg;
    start.nodeLongitude = 40.0 * kDeg;
    start.argumentOfLatitude = 10.0 * kDeg;
    start.attitude = {150.0 * kDeg, 20.0 * kDeg, 150.0 * kDeg}; // 30 deg of yaw and bank, 5 deg of pitch off
    world.startInOrbit(start);
    simworld::BodyState tumble = world.state();
    tumble.angularVelocity = tumble.angularVelocity + simworld::Vec3{3.0 * kDeg, -2.0 * kDeg, 4.0 * kDeg};
    world.setState(tumble);

    s.modeRequest = kModeRequestPreBurn; // armed: no wait for the runway
    s.orbitPhase = kOrbitPhaseOrienting;
    s.eiDistance = 1.0;                  // the burn window never opens: the hold keeps the attitude
    s.enableFlightDirector = 0;

    std::FILE* csv = std::getenv("DOVRANE_HOLD_CSV") ? std::fopen(std::getenv("DOVRANE_HOLD_CSV"), "w") : nullptr;
    double worst = 0.0;       // rad, largest error over the last kHeldFor seconds
    double worstTime = 0.0;   // s
    double firstAligned = -1.0;
    const int steps = static_cast<int>(kRunTime / kStep);
    for (int k = 0; k < steps; ++k) {
        hostStep();
        const AttitudeErrors e = burnAttitudeErrors(world, s);
        const double largest = std::max({std::fabs(e.yaw), std::fabs(e.pitch), std::fabs(e.bank)});
        if (firstAligned < 0.0 && s.orbitPhase == kOrbitPhaseBurn) {
            firstAligned = world.simTime();
        }
        if (world.simTime() > kRunTime - kHeldFor && largest > worst) {
            worst = largest;
            worstTime = world.simTime();
        }
        if (csv != nullptr) {
            std::fprintf(csv, "%.1f,%.4f,%.4f,%.4f,%d\n", world.simTime(), e.yaw / kDeg, e.pitch / kDeg,
                         e.bank / kDeg, s.orbitPhase);
        }
    }
    if (csv != nullptr) {
        std::fclose(csv);
    }
    EXPECT_GT(firstAligned, 0.0) << "never aligned";
    EXPECT_LT(worst, kTolerance) << "worst " << worst / kDeg << " deg at " << worstTime << " s";
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseBurn);
    EXPECT_EQ(world.nonFiniteInputs(), 0);
    EXPECT_EQ(status().rfind("Waiting for Burn", 0), 0u);
}

} // namespace
