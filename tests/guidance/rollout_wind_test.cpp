// The rollout in steady wind, flown in the simulated host: the autopilot is
// linked in and driven through its entry points from final approach to the
// stop, and on at rest, as the host goes on stepping after the stop.
#include "host/plugin_state.h"
#include "resources/resource.h"
#include "sim/host/flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

// The module's diagnostic of the fields a flight shows (the runway's ends for the summary).
extern "C" int dovrane_diag_flight_fields(FlightFields* out, std::size_t size);

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kRunwayCourse = 149.99 * kDeg; // rad, Kennedy runway 15
constexpr double kWindSpeed = 8.0;              // m/s at every height
constexpr double kSettleTime = 2.0;             // s after the stop: the struts settle, the nose rocks back a centimetre
constexpr double kAtRestTime = 20.0;            // s flown on after the stop
constexpr double kCreepTolerance = 0.01;        // m, backwards along the runway once settled
constexpr double kAtRestSpeed = 0.01;           // m/s over the ground

// final-to-stop.scn: on final to Kennedy runway 15, 3 km up and 15 km out.
std::string scenarioText(double windSpeed, double windFromDeg) {
    // The air moves toward the opposite of where it comes from.
    const double toward = windFromDeg * kDeg + 3.14159265358979323846;
    const double east = windSpeed * std::sin(toward);
    const double north = windSpeed * std::cos(toward);
    return std::string("host ") + DOVRANE_DATA_DIR + "/host\nvessel " + DOVRANE_DATA_DIR +
           "/vessels/shuttle.cfg\nmjd 60676.5\nstep 0.02\ntime_limit 400\n"
           "start atmosphere latitude 28.7496675 longitude -80.7832237 altitude 3000 speed 190 heading 149.987 "
           "fpa -7 aoa 5 bank 0 gear up\nexpect stopped\nat 0 command \"Dovrane\"\n" +
           "wind 0 " + std::to_string(east) + " " + std::to_string(north) + "\n";
}

simhost::ModuleEntryPoints linkedAutopilot() {
    simhost::ModuleEntryPoints module;
    module.dllInit = opcDLLInit;
    module.dllExit = opcDLLExit;
    module.preStep = opcPreStep;
    module.openRenderViewport = opcOpenRenderViewport;
    module.closeRenderViewport = opcCloseRenderViewport;
    module.flightFields = dovrane_diag_flight_fields;
    return module;
}

// Along the runway from the threshold, m.
double alongRunway(simhost::Flight& flight) {
    const PluginState& s = gPluginState;
    double along = 0.0;
    double across = 0.0;
    simhost::runwayCoordinates(s.thresholdLat, s.thresholdLon, s.farEndLat, s.farEndLon, flight.world().latitude(),
                               flight.world().longitude(), along, across);
    return along;
}

// Hunts a rollout that goes by the airspeed: in a steady wind the vessel at
// rest keeps the wind's airspeed, so the status line never said "Stopped"
// and the braking forces went on, pushing the vessel at rest backwards
// (4 cm/s) in a head-, tail- or crosswind alike. Now each flight stops on
// the runway, the status line says "Stopped", and at rest the vessel stays
// put, as in still air.
TEST(RolloutInWind, StopsAndStaysAtRest) {
    const struct {
        const char* name;
        double speed;   // m/s
        double fromDeg; // where the wind comes from
    } winds[] = {{"headwind", kWindSpeed, 149.99},
                 {"tailwind", kWindSpeed, 329.99},
                 {"crosswind from the right", kWindSpeed, 239.99},
                 {"still air", 0.0, 0.0}};
    for (const auto& wind : winds) {
        SCOPED_TRACE(wind.name);
        const simhost::ParseResult parsed = simhost::parseScenarioText(scenarioText(wind.speed, wind.fromDeg),
                                                                       std::string(DOVRANE_SCENARIO_DIR) + "/wind.scn");
        ASSERT_TRUE(parsed.scenario) << parsed.error;
        const simhost::Scenario& scenario = *parsed.scenario;
        simworld::VesselData vessel;
        std::string error;
        ASSERT_TRUE(simworld::loadVesselData(scenario.vesselFile, vessel, error)) << error;
        HeadlessWindows windows;
        simhost::FlightOptions options;
        options.transcript = false;
        auto flight = std::make_unique<simhost::Flight>(scenario, vessel, windows, linkedAutopilot(), nullptr, options);
        flight->runToEnd();
        ASSERT_EQ(flight->summary().result, simhost::FlightResult::Stopped);

        // The host goes on stepping with the vessel at rest.
        simworld::World& world = flight->world();
        const double stopTime = world.simTime();
        double settledAlong = 0.0;
        double leastAlong = 0.0;
        bool settled = false;
        while (world.simTime() < stopTime + kAtRestTime) {
            flight->host().deliverKeyEvents();
            opcPreStep(world.simTime(), scenario.step, world.mjd());
            world.step(scenario.step);
            flight->host().endStep();
            const double along = alongRunway(*flight);
            if (!settled && world.simTime() >= stopTime + kSettleTime) {
                settled = true;
                settledAlong = leastAlong = along;
            }
            leastAlong = std::fmin(leastAlong, along);
        }
        EXPECT_EQ(windows.controlText(gPluginState.statusWindow, IDC_STATUS_TEXT), "Stopped");
        EXPECT_GT(leastAlong, settledAlong - kCreepTolerance) << "settled at " << settledAlong << " m";
        EXPECT_LT(world.groundSpeed(), kAtRestSpeed);
    }
}

} // namespace
