// Simulated seconds per wall second of the simulated host with the autopilot
// engaged: the world's physics, the host operations and the autopilot's
// step together, as dovrane-sim flies them. The autopilot is linked in and
// called through its entry points (dovrane-sim loads the same code as a
// module; the cost of a call through the loader is the same).
#include "sim/host/flight.h"
#include "tests/support/linked_autopilot.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// An orbit with the sequence armed (prediction, burn attitude, attitude
// hold by thrusters), and an entry at 60 km (atmospheric set-up, entry
// guidance, force-pair control laws, the flight director).
constexpr const char* kOrbitalStretch =
    "host ../data/host\ntime_limit 86400\n"
    "start orbit periapsis 300km apoapsis 300km inclination 51.6\n"
    "at 0 command \"Dovrane\"\nat 0 click panel IDC_PREBURN_SEL\n";
constexpr const char* kAtmosphericStretch =
    "host ../data/host\ntime_limit 86400\n"
    "start atmosphere latitude 20 longitude -120 altitude 60km speed 6000 heading 60 fpa -0.5 aoa 40\n"
    "at 0 command \"Dovrane\"\n";

struct Rig {
    HeadlessWindows windows;
    simhost::Scenario scenario;
    simworld::VesselData vessel;
    std::unique_ptr<simhost::Flight> flight;

    bool build(const char* text, std::string& error) {
        const simhost::ParseResult r =
            simhost::parseScenarioText(text, std::string(DOVRANE_SCENARIO_DIR) + "/bench.scn");
        if (!r.scenario) {
            error = r.error;
            return false;
        }
        scenario = *r.scenario;
        if (!simworld::loadVesselData(scenario.vesselFile, vessel, error)) {
            return false;
        }
        restart();
        return true;
    }
    void restart() {
        flight.reset();
        simhost::FlightOptions options;
        options.transcript = false;
        flight = std::make_unique<simhost::Flight>(scenario, vessel, windows, linkedAutopilot(), nullptr, options);
        flight->begin();
    }
};

void engagedFlight(benchmark::State& state, const char* scenarioText) {
    Rig rig;
    std::string error;
    if (!rig.build(scenarioText, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double simulated = 0.0;
    for (auto _ : state) {
        if (!rig.flight->step()) {
            // The stretch ended (a landing, a crash): fly it again.
            state.PauseTiming();
            rig.restart();
            state.ResumeTiming();
            continue;
        }
        simulated += rig.scenario.step;
    }
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}

void BM_SimEngagedOrbital(benchmark::State& state) { engagedFlight(state, kOrbitalStretch); }
void BM_SimEngagedAtmospheric(benchmark::State& state) { engagedFlight(state, kAtmosphericStretch); }

} // namespace

BENCHMARK(BM_SimEngagedOrbital);
BENCHMARK(BM_SimEngagedAtmospheric);
