// The autopilot linked into a host program (a test, the benchmark) rather
// than loaded as a module: its entry points and its flight-fields and
// status-texts diagnostics, as the simulated host calls them.
#pragma once

#include "sim/host/module_loader.h"

extern "C" int dovrane_diag_flight_fields(FlightFields* out, std::size_t size);
extern "C" void dovrane_diag_status_texts(simhost::DiagEmit emit, void* context);

inline simhost::ModuleEntryPoints linkedAutopilot() {
    simhost::ModuleEntryPoints module;
    module.dllInit = opcDLLInit;
    module.dllExit = opcDLLExit;
    module.preStep = opcPreStep;
    module.openRenderViewport = opcOpenRenderViewport;
    module.closeRenderViewport = opcCloseRenderViewport;
    module.flightFields = dovrane_diag_flight_fields;
    module.statusTexts = dovrane_diag_status_texts;
    return module;
}
