// Warnings to the pilot: the flight envelope by host step and the runway
// without length.
#include "sim/host/pilot_warnings.h"

#include "sim/host/state_dump.h"

namespace simhost {

std::string stepEnvelopeWarning(const Scenario& scenario) {
    if (scenario.step <= kEnvelopeStepMax) {
        return {};
    }
    char text[320];
    std::snprintf(text, sizeof text,
                  "step %g s is outside the flight envelope: the atmospheric phases (entry to rollout) are flown "
                  "safely up to %g s, the orbital phases up to %g s; in the air the status line says \"Time "
                  "acceleration too high\"; expect a firm landing, off the runway, or a crash",
                  scenario.step, kEnvelopeStepMax, kEnvelopeOrbitalStepMax);
    return text;
}

std::string runwayWithoutLengthWarning(const ModuleEntryPoints& module, const std::string& hostFolder) {
    FlightFields fields{};
    if (!readFlightFields(module, fields) || !(fields.runwayLength <= 0.0)) {
        return {};
    }
    return "the selected runway has no length (no runway loaded, the runway list is empty): the host's "
           "Orbiter.cfg, planet or base files in " + hostFolder +
           " are missing or damaged, and the autopilot flies nothing (\"No landing site loaded\")";
}

void printWarning(std::FILE* out, const std::string& warning) {
    if (out != nullptr && !warning.empty()) {
        std::fprintf(out, "dovrane-sim: warning: %s\n", warning.c_str());
        std::fflush(out);
    }
}

} // namespace simhost
