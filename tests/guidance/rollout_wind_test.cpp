// The rollout in steady wind, flown in the simulated host: the autopilot is
// linked in and driven through its entry points from final approach to the
// stop, and on at rest, as the host goes on stepping after the stop.
#include "host/plugin_state.h"
#include "resources/resource.h"
#include "sim/host/flight.h"
#include "tests/support/linked_autopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kRunwayCourse = 149.99 * kDeg; // rad, Kennedy runway 15, flown by final-to-stop.scn
constexpr double kWindSpeed = 8.0;              // m/s at every height
constexpr double kSettleTime = 2.0;             // s after the stop: the struts settle, the nose rocks back a centimetre
constexpr double kAtRestTime = 20.0;            // s flown on after the stop
constexpr double kCreepTolerance = 0.01;        // m, backwards along the runway once settled
constexpr double kAtRestSpeed = 0.01;           // m/s over the ground

// The shipped flight from final approach, 3 km up and 15 km out, to a stop,
// in a steady wind from `fromCourse` off the runway's course.
simhost::Scenario finalToStopInWind(double windSpeed, double fromCourse) {
    const std::string path = std::string(DOVRANE_SCENARIO_DIR) + "/final-to-stop.scn";
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // The air moves toward the opposite of where it comes from.
    const double toward = kRunwayCourse + fromCourse + 180.0 * kDeg;
    text << "\nwind 0 " << windSpeed * std::sin(toward) << " " << windSpeed * std::cos(toward) << "\n";
    const simhost::ParseResult parsed = simhost::parseScenarioText(text.str(), path);
    EXPECT_TRUE(parsed.scenario) << parsed.error;
    return parsed.scenario.value_or(simhost::Scenario{});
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
        double speed;      // m/s
        double fromCourse; // rad, where the wind comes from, off the runway's course
    } winds[] = {{"headwind", kWindSpeed, 0.0},
                 {"tailwind", kWindSpeed, 180.0 * kDeg},
                 {"crosswind from the right", kWindSpeed, 90.0 * kDeg},
                 {"still air", 0.0, 0.0}};
    for (const auto& wind : winds) {
        SCOPED_TRACE(wind.name);
        const simhost::Scenario scenario = finalToStopInWind(wind.speed, wind.fromCourse);
        simworld::VesselData vessel;
        std::string error;
        ASSERT_TRUE(simworld::loadVesselData(scenario.vesselFile, vessel, error)) << error;
        HeadlessWindows windows;
        simhost::FlightOptions options;
        options.transcript = false;
        auto flight = std::make_unique<simhost::Flight>(scenario, vessel, windows, linkedAutopilot(), nullptr, options);
        flight->runToEnd();
        ASSERT_EQ(flight->summary().result, simhost::FlightResult::Stopped);
        EXPECT_NEAR(flight->summary().runwayHeadwind, wind.speed * std::cos(wind.fromCourse), 0.1);
        EXPECT_NEAR(flight->summary().runwayCrosswind, wind.speed * std::sin(wind.fromCourse), 0.1);

        // The host goes on stepping with the vessel at rest.
        simworld::World& world = flight->world();
        const double stopTime = world.simTime();
        double settledAlong = 0.0;
        double leastAlong = 0.0;
        bool settled = false;
        while (world.simTime() < stopTime + kAtRestTime) {
            opcPreStep(world.simTime(), scenario.step, world.mjd());
            world.step(scenario.step);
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
