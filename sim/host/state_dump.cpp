// The text diagnostic calls back once per field, and this callback collects
// them; the numeric one fills a record at once.
#include "sim/host/state_dump.h"

namespace simhost {
namespace {

void collectAll(const char* name, const char* value, void* context) {
    auto* fields = static_cast<StateFields*>(context);
    fields->emplace_back(name ? name : "", value ? value : "");
}

} // namespace

StateFields dumpAllFields(const ModuleEntryPoints& module) {
    StateFields fields;
    if (module.dumpState != nullptr) {
        module.dumpState(collectAll, &fields);
    }
    return fields;
}

bool readFlightFields(const ModuleEntryPoints& module, FlightFields& out) {
    return module.flightFields != nullptr && module.flightFields(&out, sizeof out) != 0;
}

} // namespace simhost
