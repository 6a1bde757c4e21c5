// The autopilot linked into a host program (a test, the benchmark) rather
// than loaded as a module: its entry points and its flight-fields
// diagnostic, as the simulated host calls them.
#pragma once

#include "sim/host/module_loader.h"

extern "C" int dovrane_diag_flight_fields(FlightFields* out, std::size_t size);

inline simhost::ModuleEntryPoints linkedAutopilot() {
    simhost::ModuleEntryPoints module;
    module.dllInit = opcDLLInit;
    module.dllExit = opcDLLExit;
    module.preStep = opcPreStep;
    module.openRenderViewport = opcOpenRenderViewport;
    module.closeRenderViewport = opcCloseRenderViewport;
    module.flightFields = dovrane_diag_flight_fields;
    return module;
}
