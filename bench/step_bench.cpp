// Cost of one engaged step of the autopilot (nanoseconds per opcPreStep),
// against a host that does no work of its own: in orbit with the sequence
// not armed (the prediction alone), in orbit armed and waiting for the burn
// window (where a flight from orbit spends most of its steps: the
// prediction, the burn attitude, the hold), and in the atmosphere (entry
// guidance and control laws).
#include "host/step_driver.h"

#include "tests/support/quiet_host.h"

#include <benchmark/benchmark.h>

namespace {
enum class Stretch { Orbit, OrbitWaitingForBurn, Atmosphere };

constexpr double kDeg = 3.14159265358979 / 180.0;
constexpr double kOmsThrust = 2.0 * 26700.0;      // N, the two burn thrusters of data/vessels/shuttle.cfg
constexpr double kOmsExhaustSpeed = 3070.0;       // m/s, their Isp
constexpr double kEdwardsLatitude = 34.9054 * kDeg;   // rad, the base position of data/host/Config/Edwards.cfg
constexpr double kEdwardsLongitude = -117.8837 * kDeg; // rad
constexpr double kWaitingEiDistance = 4000000.0;      // m, wanted entry-interface distance while waiting
// The first row of data/host/Modules/Plugin/Dovrane.ini.
constexpr std::uint16_t kProfileFirstAltitude = 12200; // units of 10 m
constexpr std::uint16_t kProfileFirstSpeed = 7687;     // m/s
constexpr std::uint16_t kProfileFirstDistance = 8500;  // km to go

// What the panel's thruster survey, the base load and the pilot's choice of
// a runway set before a flight, with the entry profile's first row that the
// module reads as it loads; without a runway or a profile the step stops at
// "no landing site" or "no entry profile", and without the rest the
// prediction's figures are not numbers and every text takes the library's
// slow road for "nan".
void surveyVesselAndSite(PluginState& s) {
    s.burnThrust = kOmsThrust;
    s.burnMassFlow = kOmsThrust / kOmsExhaustSpeed;
    s.runwayTable.entries[0].thresholdLat = kEdwardsLatitude;
    s.runwayTable.entries[0].thresholdLon = kEdwardsLongitude;
    s.runwayTable.entryCount = 1;
    s.thresholdLat = kEdwardsLatitude;
    s.thresholdLon = kEdwardsLongitude;
    s.profileTable.altitude[0] = kProfileFirstAltitude;
    s.profileTable.speed[0] = kProfileFirstSpeed;
    s.profileTable.distance[0] = kProfileFirstDistance;
    s.profileTable.altitude[1] = kProfileEndMarker;
}

// Whether the stretch's guidance ran at all: the prediction leaves the
// orbit's elements, the atmospheric sample the angle of attack read from
// the host. A step that stops early (no runway, not engaged) is far cheaper
// and would pass for a fast one.
bool guidanceRan(const PluginState& s, Stretch stretch) {
    return stretch == Stretch::Atmosphere ? s.aoa != 0.0 : s.orbitSemiMajorAxis != 0.0;
}

void engagedStep(benchmark::State& state, Stretch stretch) {
    // A freshly loaded module: the benchmarks of whole flights in the same
    // program leave phases, flags and a fired burn behind in the record.
    gPluginState = PluginState{};
    QuietHost host;
    host.setAtmospheric(stretch == Stretch::Atmosphere);
    host.startEngagedModule();
    surveyVesselAndSite(gPluginState);
    if (stretch == Stretch::OrbitWaitingForBurn) {
        // Pre-burn armed and the burn attitude reached; the entry point
        // (7.9 Mm before the runway) lies beyond the wanted distance, so
        // the timer never starts.
        gPluginState.modeRequest = kModeRequestPreBurn;
        gPluginState.orbitPhase = kOrbitPhaseBurn;
        gPluginState.eiDistance = kWaitingEiDistance;
    }
    double t = 0.0;
    for (auto _ : state) {
        t += 0.02;
        opcPreStep(t, 0.02, 60000.0);
    }
    if (!guidanceRan(gPluginState, stretch)) {
        state.SkipWithError("the step stopped before the stretch's guidance");
    }
    if (stretch == Stretch::OrbitWaitingForBurn &&
        (gPluginState.orbitPhase != kOrbitPhaseBurn || gPluginState.burnTimerSet != 0)) {
        state.SkipWithError("the stretch left the wait for the burn window");
    }
    host.stopModule();
}
void BM_OrbitalStep(benchmark::State& state) { engagedStep(state, Stretch::Orbit); }
void BM_OrbitalWaitingStep(benchmark::State& state) { engagedStep(state, Stretch::OrbitWaitingForBurn); }
void BM_AtmosphericStep(benchmark::State& state) { engagedStep(state, Stretch::Atmosphere); }
} // namespace

BENCHMARK(BM_OrbitalStep);
BENCHMARK(BM_OrbitalWaitingStep);
BENCHMARK(BM_AtmosphericStep);
