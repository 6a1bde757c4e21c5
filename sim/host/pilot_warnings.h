// What the simulator tells the pilot on stderr before or beside the
// autopilot: a host step outside the measured flight envelope (which the
// autopilot shows only once in the air, "Time acceleration too high"), and a
// selected runway without length (the autopilot's "None" fallback when the
// host's files are missing or damaged).
#pragma once

#include "sim/host/module_loader.h"
#include "sim/host/scenario.h"

#include <cstdio>
#include <string>

namespace simhost {

// The host steps within which the autopilot's phases are flown safely,
// measured with the shipped flights and the time-step campaign (sim/README.md,
// "Flight envelope"); the first is the autopilot's own longest flown step.
constexpr double kEnvelopeStepMax = 0.4;        // s: entry, terminal area, HAC, approach, flare, rollout
constexpr double kEnvelopeOrbitalStepMax = 1.0; // s: prediction, wait, orientation, burn, coast to EI

// The warning for a scenario whose step lies outside the envelope, or "".
std::string stepEnvelopeWarning(const Scenario& scenario);

// The warning when the autopilot's selected runway has no length, or ""
// (read through the module's diagnostic; "" without one).
std::string runwayWithoutLengthWarning(const ModuleEntryPoints& module, const std::string& hostFolder);

// Prints a warning line on `out` (nothing for "").
void printWarning(std::FILE* out, const std::string& warning);

} // namespace simhost
