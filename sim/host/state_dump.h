// Reading the plugin's state through its measurement diagnostics: the whole
// record as name/value text, or the fields a flight shows as it goes, copied
// as numbers without a text or an allocation.
#pragma once

#include "sim/host/module_loader.h"

#include <string>
#include <utility>
#include <vector>

namespace simhost {

using StateFields = std::vector<std::pair<std::string, std::string>>;

// Every field the diagnostic emits, in its order; empty without a diagnostic.
StateFields dumpAllFields(const ModuleEntryPoints& module);

// The fields a flight shows, through the module's dovrane_diag_flight_fields
// (the same values as the text diagnostic's, without its cost). False, with
// `out` untouched, when the module lacks it or was built with another layout.
bool readFlightFields(const ModuleEntryPoints& module, FlightFields& out);

} // namespace simhost
