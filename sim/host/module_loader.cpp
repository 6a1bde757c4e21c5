// Opening the plugin module with the dynamic loader. The module's host
// operations (oapi*, VESSEL::*, the Windows functions) are resolved against
// the host program, which exports them.
#include "sim/host/module_loader.h"

#include <dlfcn.h>

namespace simhost {
namespace {

// dlsym gives an object pointer; the module's symbols are functions.
template <typename Fn>
bool lookUp(void* handle, const char* name, Fn& out) {
    void* p = dlsym(handle, name);
    if (p == nullptr) {
        return false;
    }
    out = reinterpret_cast<Fn>(p);
    return true;
}

} // namespace

LoadedModule::~LoadedModule() { close(); }

bool LoadedModule::open(const std::string& path) {
    close();
    // RTLD_NOW: an unresolved host operation is reported at load, not mid-flight.
    // RTLD_LOCAL: the module's own symbols stay out of the program's namespace.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = "cannot load module '" + path + "': " + (why ? why : "unknown reason");
        return false;
    }
    ModuleEntryPoints e;
    const char* missing = nullptr;
    if (!lookUp(handle_, "opcDLLInit", e.dllInit)) {
        missing = "opcDLLInit";
    } else if (!lookUp(handle_, "opcDLLExit", e.dllExit)) {
        missing = "opcDLLExit";
    } else if (!lookUp(handle_, "opcPreStep", e.preStep)) {
        missing = "opcPreStep";
    } else if (!lookUp(handle_, "opcOpenRenderViewport", e.openRenderViewport)) {
        missing = "opcOpenRenderViewport";
    } else if (!lookUp(handle_, "opcCloseRenderViewport", e.closeRenderViewport)) {
        missing = "opcCloseRenderViewport";
    }
    if (missing != nullptr) {
        error_ = "module '" + path + "' does not export " + missing;
        close();
        return false;
    }
    lookUp(handle_, "dovrane_diag_dump_state", e.dumpState);
    lookUp(handle_, "dovrane_diag_flight_fields", e.flightFields);
    lookUp(handle_, "dovrane_diag_status_texts", e.statusTexts);
    entry_ = e;
    return true;
}

void LoadedModule::close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
    entry_ = ModuleEntryPoints{};
}

std::string defaultModulePath() {
#ifdef DOVRANE_MODULE_PATH
    return DOVRANE_MODULE_PATH;
#else
    return "Modules/Plugin/Dovrane.so";
#endif
}

} // namespace simhost
