// The two measurement diagnostics of the state record: the numbers the
// simulated host reads every step must be the record's, as the full text
// dump (for --dump-state) gives them.
#include "host/flight_fields.h"
#include "host/plugin_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

extern "C" void dovrane_diag_dump_state(void (*emit)(const char*, const char*, void*), void* context);
extern "C" int dovrane_diag_flight_fields(FlightFields* out, std::size_t size);

namespace {

void collect(const char* name, const char* value, void* context) {
    auto* fields = static_cast<std::map<std::string, std::string>*>(context);
    fields->emplace(name, value); // the first of a name, as a reader by name takes it
}

#define FIELD(name) {#name, &FlightFields::name}
const struct {
    const char* name;
    double FlightFields::*field;
} kFields[] = {
    FIELD(engageState),  FIELD(orbitPhase),     FIELD(modeRequest),       FIELD(onHac),
    FIELD(onFinal),      FIELD(inFlare),        FIELD(touchedDown),       FIELD(aoaCommand),
    FIELD(bankCommand),  FIELD(flightPathCommand), FIELD(pitchMode),      FIELD(speedbrakeLevel),
    FIELD(headingError), FIELD(pitchIntegral),  FIELD(burnDuration),      FIELD(lastPredictedDistance),
    FIELD(lastCrossRange), FIELD(lastEiLatitude), FIELD(lastEiLongitude), FIELD(hacSide),
    FIELD(bankSign),     FIELD(baseIndex),      FIELD(runwayIndex),       FIELD(runwayLength),
    FIELD(thresholdLat), FIELD(thresholdLon),   FIELD(farEndLat),         FIELD(farEndLon),
    FIELD(hacALat),      FIELD(hacALon),        FIELD(hacBLat),           FIELD(hacBLon),
    FIELD(hacRadius),    FIELD(glideslopeFlown), FIELD(glideslopeAimFlown), FIELD(speedbrakeSchedule),
    FIELD(directorX),    FIELD(directorY),      FIELD(directorRoll),
};
#undef FIELD
static_assert(sizeof kFields / sizeof kFields[0] * sizeof(double) == sizeof(FlightFields),
              "every field of FlightFields is compared");

// Hunts a field of the numeric diagnostic copied from the wrong member of
// the record (two alike swapped, a stale copy), or one written for a host
// built against another layout.
TEST(FlightFieldsDiagnostic, EveryFieldIsTheRecordsAsTheTextDumpGivesIt) {
    const PluginState saved = gPluginState;
    PluginState& s = gPluginState;
    // A value of its own in every field, so that no two can be taken for each other.
    s.engageState = 2;
    s.orbitPhase = 5;
    s.modeRequest = 0x102;
    s.onHac = 1;
    s.onFinal = 0;
    s.inFlare = 1;
    s.touchedDown = 0;
    s.command.aoaCommand = 0.61;
    s.command.bankCommand = -0.72;
    s.command.flightPathCommand = -0.083;
    s.command.pitchMode = 1;
    s.command.speedbrakeLevel = 1.25;
    s.headingError = 0.0123;
    s.pitchIntegral = -4567.25;
    s.burnDuration = 131.5;
    s.lastPredictedDistance = 8123456.75;
    s.lastCrossRange = 412345.5;
    s.lastEiLatitude = -0.251;
    s.lastEiLongitude = 2.91;
    s.hacSide = -1;
    s.bankSign = 1.0;
    s.baseIndex = 3;
    s.runwayIndex = 7;
    s.runwayLength = 4572.0;
    s.thresholdLat = 0.4998;
    s.thresholdLon = -1.4082;
    s.farEndLat = 0.5004;
    s.farEndLon = -1.4087;
    s.hacALat = 0.4991;
    s.hacALon = -1.4071;
    s.hacBLat = 0.4989;
    s.hacBLon = -1.4093;
    s.hacRadius = 6096.0;
    s.glideslopeFlown = 0.3271;
    s.glideslopeAimFlown = -650.0;
    s.speedbrakeSchedule = 187.5;
    s.directorX = 0.375;
    s.directorY = -0.625;
    s.directorRoll = 0.0875;

    std::map<std::string, std::string> text;
    dovrane_diag_dump_state(collect, &text);
    FlightFields numbers{};
    ASSERT_EQ(dovrane_diag_flight_fields(&numbers, sizeof numbers), 1);
    for (const auto& f : kFields) {
        ASSERT_EQ(text.count(f.name), 1u) << f.name;
        EXPECT_EQ(numbers.*f.field, std::strtod(text[f.name].c_str(), nullptr)) << f.name;
    }

    FlightFields untouched{};
    EXPECT_EQ(dovrane_diag_flight_fields(&untouched, sizeof untouched - sizeof(double)), 0);
    EXPECT_EQ(untouched.runwayLength, 0.0);
    EXPECT_EQ(dovrane_diag_flight_fields(nullptr, sizeof untouched), 0);
    gPluginState = saved;
}

} // namespace
