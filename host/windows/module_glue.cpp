// The module glue that the host's development kit links into every add-on,
// for a build that links no kit (MinGW): the host loads a plugin with
// LoadLibrary alone, so attaching the DLL is what hands its instance to the
// host's InitLib, which then calls the module's opcDLLInit; detaching it
// calls opcDLLExit. With the kit (the MSVC build against the SDK) this file
// is left out: the kit brings its own DllMain and GetModuleVersion.
#include "host/windows_api.h"

#include <cstring>

// Exported by orbiter.exe for the glue (the SDK's headers do not declare them).
void InitLib(HINSTANCE hModule);   // finds and calls InitModule, else opcDLLInit
int Date2Int(const char* date);    // "Mmm dd yyyy" -> yymmdd

namespace {
// The kit's date this module reports as the interface it was built for.
constexpr const char kInterfaceDate[] = "Feb  6 2005"; // as the compiler's __DATE__ writes it

using ModuleExit = void (*)(HINSTANCE);
ModuleExit moduleExit = nullptr; // found at attach, called at detach

ModuleExit findExit(HINSTANCE instance) {
    FARPROC found = GetProcAddress(instance, "ExitModule");
    if (found == nullptr) {
        found = GetProcAddress(instance, "opcDLLExit");
    }
    ModuleExit exit = nullptr;
    static_assert(sizeof exit == sizeof found);
    std::memcpy(&exit, &found, sizeof exit);
    return exit;
}
} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitLib(instance);
        moduleExit = findExit(instance);
    } else if (reason == DLL_PROCESS_DETACH && moduleExit != nullptr) {
        moduleExit(instance);
    }
    return TRUE;
}

__declspec(dllexport) int GetModuleVersion(void) { return Date2Int(kInterfaceDate); }

} // extern "C"
