// The plugin module as the host sees it: a shared object opened at run time,
// its five entry points and the state diagnostics looked up by name.
#pragma once

#include "host/flight_fields.h"
#include "host/orbiter_api.h"

#include <string>

namespace simhost {

// Emits one state field as text; numbers carry 17 significant digits.
using DiagEmit = void (*)(const char* name, const char* value, void* context);

// The module's exported functions. A host program that links the autopilot
// statically (the benchmark) may fill them with the linked functions.
struct ModuleEntryPoints {
    void (*dllInit)(HINSTANCE) = nullptr;
    void (*dllExit)(HINSTANCE) = nullptr;
    void (*preStep)(double, double, double) = nullptr;
    void (*openRenderViewport)(HWND, DWORD, DWORD, BOOL) = nullptr;
    void (*closeRenderViewport)() = nullptr;
    // Optional: measurement only, never used to fly. The whole record as
    // text, the fields a flight shows as it goes as numbers, and the status
    // texts the last step set, in order (the window shows only the last).
    void (*dumpState)(DiagEmit emit, void* context) = nullptr;
    FlightFieldsFn flightFields = nullptr;
    void (*statusTexts)(DiagEmit emit, void* context) = nullptr;
};

// An opened module; closes it when destroyed.
class LoadedModule {
public:
    LoadedModule() = default;
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Opens the module and looks up its entry points; false with error()
    // set when the file cannot be opened or an entry point is missing (the
    // diagnostic may be missing).
    bool open(const std::string& path);
    void close();
    const ModuleEntryPoints& entryPoints() const { return entry_; }
    // The handle the host passes as the module's instance.
    HINSTANCE instance() const { return reinterpret_cast<HINSTANCE>(handle_); }
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    ModuleEntryPoints entry_;
    std::string error_;
};

// The module the build puts beside the program.
std::string defaultModulePath();

} // namespace simhost
