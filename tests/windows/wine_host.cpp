// The Windows test host: a small orbiter.exe that exports the host operations
// under the host's own decorated names, loads Modules\Plugin\Dovrane.dll from
// its working folder as the host's loader does, and flies it with real
// dialogs, controls and GDI (under wine here). Hunts a module that does not
// bind to the host, dialogs or lists that differ on real Windows controls, a
// panel click that does not reach the settings, and a step loop that writes
// no status or fires the wrong thrusters. Prints each failed check; the exit
// code is the number of failures.
#include "host/orbiter_api.h"
#include "resources/resource.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- The scripted world ---------------------------------------------------------

constexpr double kEarthRadius = 6371000.0;         // m, mean
constexpr double kEarthMu = 3.986004418e14;        // m^3/s^2 (WGS 84)
constexpr double kOrbitRadius = kEarthRadius + 300000.0; // m, a 300 km circular orbit
constexpr double kInclination = 0.9006;            // rad, 51.6 deg
constexpr double kObliquity = 0.40909280;          // rad, 23.439 deg: ecliptic of J2000
constexpr double kEarthRate = 7.2921159e-5;        // rad/s, sidereal
constexpr double kStartMjd = 60000.0;              // days
constexpr double kStartArgument = -1.2;            // rad along the orbit from the ascending node
constexpr int kGroupCount = 15;                    // the host's thruster group numbers used here
constexpr int kRenderWidth = 960;                  // pixels: the symbol at the centre, clear of the panel
constexpr int kRenderHeight = 720;                 // pixels
constexpr COLORREF kDirectorColour = RGB(0, 155, 0);

struct World {
    double simTime = 0.0;                    // s
    double groupLevel[kGroupCount] = {};     // last level set per group
    int levelSets[kGroupCount] = {};         // SetThrusterGroupLevel calls per group
    bool nonFiniteLevel = false;             // a NaN or infinite level was handed over
    DWORD registeredId = 0;                  // custom command handed out, 0 none
    std::string commandLabel;                // its label
    CustomFunc command = nullptr;            // its function
    void* commandContext = nullptr;
    int unregisteredId = -1;                 // last id the module unregistered
    int dialogsClosed = 0;
};
World gWorld;
char gEarth = 'E';                    // the planet's handle is this byte's address
char gVesselHook = 'V';
VESSEL gVessel(&gVesselHook);
char gMainThrusters[2] = {'0', '1'};  // two main engines, handles by address
HWND gRenderWindow = nullptr;

double argumentOfLatitude() { return kStartArgument + std::sqrt(kEarthMu / kOrbitRadius) / kOrbitRadius * gWorld.simTime; }

// Position and velocity in the host's ecliptic frame (x equinox, y ecliptic north, z completing a left-handed set).
void orbitState(VECTOR3& pos, VECTOR3& vel) {
    const double u = argumentOfLatitude();
    const double v = std::sqrt(kEarthMu / kOrbitRadius);
    // Right-handed equatorial components.
    const double px = kOrbitRadius * std::cos(u), py = kOrbitRadius * std::sin(u) * std::cos(kInclination),
                 pz = kOrbitRadius * std::sin(u) * std::sin(kInclination);
    const double vx = -v * std::sin(u), vy = v * std::cos(u) * std::cos(kInclination),
                 vz = v * std::cos(u) * std::sin(kInclination);
    const double c = std::cos(kObliquity), s = std::sin(kObliquity);
    pos = _V(px, pz * c - py * s, py * c + pz * s);
    vel = _V(vx, vz * c - vy * s, vy * c + vz * s);
}

} // namespace

// ---- The host's operations, exported under its decorated names ------------------

DWORD oapiRegisterCustomCmd(char* label, char* /*desc*/, CustomFunc func, void* context) {
    gWorld.registeredId = 17;
    gWorld.commandLabel = label != nullptr ? label : "";
    gWorld.command = func;
    gWorld.commandContext = context;
    return gWorld.registeredId;
}
bool oapiUnregisterCustomCmd(int cmdId) {
    gWorld.unregisteredId = cmdId;
    return cmdId == static_cast<int>(gWorld.registeredId);
}
HWND oapiOpenDialog(HINSTANCE hDLLInst, int resourceId, DLGPROC msgProc, void* context) {
    HWND dlg = CreateDialogParamA(hDLLInst, MAKEINTRESOURCEA(resourceId), gRenderWindow, msgProc,
                                  reinterpret_cast<LPARAM>(context));
    if (dlg != nullptr) {
        ShowWindow(dlg, SW_SHOWNOACTIVATE);
    }
    return dlg;
}
void oapiCloseDialog(HWND hDlg) {
    ++gWorld.dialogsClosed;
    DestroyWindow(hDlg);
}
INT_PTR oapiDefDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
VESSEL* oapiGetFocusInterface() { return &gVessel; }
BOOL oapiGetFocusHeading(double* heading) {
    *heading = 1.2; // rad
    return TRUE;
}
double oapiGetSimMJD() { return kStartMjd + gWorld.simTime / 86400.0; }
OBJHANDLE oapiGetObjectByName(char* name) { return std::strcmp(name, "Earth") == 0 ? &gEarth : nullptr; }
void oapiGetObjectName(OBJHANDLE hObj, char* name, int n) {
    std::snprintf(name, static_cast<std::size_t>(n), "%s", hObj == &gEarth ? "Earth" : "");
}
bool oapiCameraInternal() { return true; }

double VESSEL::GetAltitude() const { return kOrbitRadius - kEarthRadius; }
double VESSEL::GetAirspeed() const { return std::sqrt(kEarthMu / kOrbitRadius) - 400.0; }
double VESSEL::GetMass() const { return 100000.0; }
double VESSEL::GetDynPressure() const { return 0.0; }
double VESSEL::GetAOA() const { return 0.0; }
double VESSEL::GetSlipAngle() const { return 0.0; }
double VESSEL::GetPitch() const { return 0.05; }
double VESSEL::GetBank() const { return -0.1; }
bool VESSEL::GetHorizonAirspeedVector(VECTOR3& v) const {
    v = _V(7000.0, -10.0, 2500.0);
    return true;
}
// Still air: over the ground as through the air.
bool VESSEL::GetGroundspeedVector(REFFRAME frame, VECTOR3& v) const {
    v = _V(0.0, 0.0, 0.0);
    return frame == FRAME_HORIZON && GetHorizonAirspeedVector(v);
}
OBJHANDLE VESSEL::GetEquPos(double& longitude, double& latitude, double& radius) const {
    const double u = argumentOfLatitude();
    latitude = std::asin(std::sin(u) * std::sin(kInclination));
    longitude = std::remainder(std::atan2(std::sin(u) * std::cos(kInclination), std::cos(u)) - 1.0 -
                                   kEarthRate * gWorld.simTime,
                               2.0 * 3.141592653589793);
    radius = kOrbitRadius;
    return &gEarth;
}
void VESSEL::GetRelativePos(OBJHANDLE, VECTOR3& pos) const {
    VECTOR3 vel;
    orbitState(pos, vel);
}
void VESSEL::GetRelativeVel(OBJHANDLE, VECTOR3& vel) const {
    VECTOR3 pos;
    orbitState(pos, vel);
}
void VESSEL::GetAngularVel(VECTOR3& avel) const { avel = _V(0.0, 0.0, 0.0); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
const OBJHANDLE VESSEL::GetSurfaceRef() const { return &gEarth; }
#pragma GCC diagnostic pop
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const {
    const int g = static_cast<int>(thgt);
    if (!std::isfinite(level)) {
        gWorld.nonFiniteLevel = true;
    }
    if (g >= 0 && g < kGroupCount) {
        gWorld.groupLevel[g] = level;
        ++gWorld.levelSets[g];
    }
}
double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE thgt) const {
    const int g = static_cast<int>(thgt);
    return g >= 0 && g < kGroupCount ? gWorld.groupLevel[g] : 0.0;
}
THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE thgt) const {
    // A main group and the attitude groups; no retro group.
    return thgt == THGROUP_RETRO || thgt == THGROUP_HOVER ? nullptr : gMainThrusters;
}
DWORD VESSEL::GetThrusterCount() const { return 2; }
THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(DWORD idx) const {
    return idx < 2 ? &gMainThrusters[idx] : nullptr;
}
void VESSEL::GetThrusterDir(THRUSTER_HANDLE, VECTOR3& dir) const { dir = _V(0.0, 0.0, 1.0); }
// Two orbital-manoeuvring engines of a Shuttle-class vehicle: 26.7 kN at
// 316 s specific impulse each (NASA Shuttle Press Kit, OMS).
double VESSEL::GetThrusterMax(THRUSTER_HANDLE) const { return 26700.0; }
double VESSEL::GetThrusterIsp(THRUSTER_HANDLE) const { return 316.0 * 9.80665; }
bool VESSEL::GroundContact() const { return false; }
void VESSEL::SetWheelbrakeLevel(double, int, bool) const {}
void VESSEL::AddForce(const VECTOR3&, const VECTOR3&) const {}

// ---- The checks ---------------------------------------------------------------

namespace {

int gFailures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) {
        ++gFailures;
    }
}

std::string windowText(HWND w) {
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}
std::string itemText(HWND dlg, int id) { return windowText(GetDlgItem(dlg, id)); }

std::vector<std::string> comboItems(HWND dlg, int id) {
    std::vector<std::string> items;
    const LRESULT n = SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[128] = {};
        SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

std::string joined(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& item : items) {
        all += (all.empty() ? "" : ",") + item;
    }
    return all;
}

void pumpMessages(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while (GetTickCount() < end);
}

bool checked(HWND dlg, int id) { return SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// A push-like check box looks pressed when it is checked or highlighted: an
// enable flag that is set.
bool looksPressed(HWND dlg, int id) {
    return checked(dlg, id) || (SendDlgItemMessageA(dlg, id, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
}
void click(HWND dlg, int id) { SendDlgItemMessageA(dlg, id, BM_CLICK, 0, 0); }

// A pilot's pick in a drop-down list: the selection, then the notifications
// the combo sends its dialog when the list closes on it.
void pick(HWND dlg, int id, int index) {
    HWND combo = GetDlgItem(dlg, id);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

// Every import of the loaded image, resolved as the loader would; prints and
// counts the ones that do not resolve.
int unresolvedImports(HMODULE image) {
    auto* base = reinterpret_cast<const BYTE*>(image);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int missing = 0;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        HMODULE from = _stricmp(dll, "orbiter.exe") == 0 ? GetModuleHandleA(nullptr) : LoadLibraryA(dll);
        if (from == nullptr) {
            std::printf("unresolved: %s (library not found)\n", dll);
            ++missing;
            continue;
        }
        for (auto* t = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + d->OriginalFirstThunk); t->u1.AddressOfData != 0; ++t) {
            if (IMAGE_SNAP_BY_ORDINAL64(t->u1.Ordinal)) {
                std::printf("unresolved: %s ordinal %u (imports must be by name)\n", dll,
                            static_cast<unsigned>(IMAGE_ORDINAL64(t->u1.Ordinal)));
                ++missing;
                continue;
            }
            auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + t->u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(byName->Name);
            if (GetProcAddress(from, name) == nullptr) {
                std::printf("unresolved: %s!%s\n", dll, name);
                ++missing;
            }
        }
    }
    std::fflush(stdout);
    return missing;
}

// The host draws its scene over the render window every frame; the module's
// symbol comes on top of it.
void drawScene(HWND w) {
    HDC dc = GetDC(w);
    RECT all;
    GetClientRect(w, &all);
    HBRUSH sky = CreateSolidBrush(RGB(0, 0, 48)); // dark blue: the window apart from the screen
    FillRect(dc, &all, sky);
    DeleteObject(sky);
    ReleaseDC(w, dc);
}

LRESULT CALLBACK renderWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    static bool painted = false;
    if (msg == WM_ERASEBKGND) {
        return 1; // the scene is the module's drawing: nothing erases it
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        if (!painted) {
            drawScene(w);
            painted = true;
        }
        return 0;
    }
    return DefWindowProcA(w, msg, wParam, lParam);
}

HWND createRenderWindow(HINSTANCE inst) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = renderWindowProc;
    wc.hInstance = inst;
    wc.lpszClassName = "DovraneTestRender";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
    RECT r = {0, 0, kRenderWidth, kRenderHeight};
    // A borderless pop-up, as a host render window at the screen's corner
    // (also one that wine shows on a display without a window manager).
    const DWORD style = WS_POPUP | WS_VISIBLE;
    AdjustWindowRect(&r, style, FALSE);
    HWND w = CreateWindowA("DovraneTestRender", "Orbiter render window", style, 0, 0, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, inst, nullptr);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    return w;
}

// Pixels of the flight director's colour in a square around the window's centre.
int directorPixels(HWND w) {
    HDC dc = GetDC(w);
    int count = 0;
    for (int y = kRenderHeight / 2 - 60; y < kRenderHeight / 2 + 60; ++y) {
        for (int x = kRenderWidth / 2 - 60; x < kRenderWidth / 2 + 60; ++x) {
            count += GetPixel(dc, x, y) == kDirectorColour ? 1 : 0;
        }
    }
    ReleaseDC(w, dc);
    return count;
}

// The whole screen as a 24-bit BMP (converted to PNG by the test script).
bool saveScreen(const char* path) {
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h; // bottom-up, as a BMP file stores it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD rowBytes = static_cast<DWORD>((w * 3 + 3) & ~3);
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(h);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42; // "BM"
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + imageBytes;
    bool ok = false;
    if (std::FILE* f = std::fopen(path, "wb")) {
        ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
             std::fwrite(bits, imageBytes, 1, f) == 1;
        ok = std::fclose(f) == 0 && ok;
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

// An exported function by name, as the host's loader finds it.
template <class Function> Function entryPoint(HMODULE module, const char* name) {
    FARPROC found = GetProcAddress(module, name);
    Function f = nullptr;
    static_assert(sizeof f == sizeof found);
    std::memcpy(&f, &found, sizeof f);
    return f;
}

using InitFn = void (*)(HINSTANCE);
using StepFn = void (*)(double, double, double);
using OpenViewportFn = void (*)(HWND, DWORD, DWORD, BOOL);
using CloseViewportFn = void (*)();

} // namespace

int main(int argc, char** argv) {
    const char* screenshot = argc > 1 ? argv[1] : "Modules\\Plugin\\Dovrane-wine.bmp";
    HINSTANCE self = GetModuleHandleA(nullptr);

    // The host's loader: the module from Modules\Plugin, relative to the
    // working folder, its imports checked by name first.
    HMODULE probe = LoadLibraryExA("Modules\\Plugin\\Dovrane.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
    check(probe != nullptr, "Modules\\Plugin\\Dovrane.dll found in the working folder");
    if (probe == nullptr) {
        return 1;
    }
    // Wine (unlike Windows) would bind a missing import to a stub that aborts
    // when called: the names are checked first, and a miss stops the run.
    const int missing = unresolvedImports(probe);
    check(missing == 0, "every import of the module resolves, host imports from orbiter.exe");
    FreeLibrary(probe);
    if (missing != 0) {
        return 1;
    }
    HMODULE module = LoadLibraryA("Modules\\Plugin\\Dovrane.dll");
    check(module != nullptr, "LoadLibrary binds the module to this host (error " + std::to_string(GetLastError()) + ")");
    if (module == nullptr) {
        return 1;
    }
    check(GetProcAddress(module, "InitModule") == nullptr && GetProcAddress(module, "ExitModule") == nullptr,
          "no InitModule/ExitModule: the host falls back to opcDLLInit/opcDLLExit");
    auto init = entryPoint<InitFn>(module, "opcDLLInit");
    auto exitModule = entryPoint<InitFn>(module, "opcDLLExit");
    auto preStep = entryPoint<StepFn>(module, "opcPreStep");
    auto openViewport = entryPoint<OpenViewportFn>(module, "opcOpenRenderViewport");
    auto closeViewport = entryPoint<CloseViewportFn>(module, "opcCloseRenderViewport");
    check(init && exitModule && preStep && openViewport && closeViewport, "the five entry points found by name");
    if (!(init && exitModule && preStep && openViewport && closeViewport)) {
        return 1;
    }

    init(module);
    check(gWorld.command != nullptr && gWorld.commandLabel == "Dovrane", "opcDLLInit registers the \"Dovrane\" command");
    gRenderWindow = createRenderWindow(self);
    pumpMessages(200);
    openViewport(gRenderWindow, kRenderWidth, kRenderHeight, FALSE);

    // The pilot picks the custom command: both dialogs open.
    if (gWorld.command != nullptr) {
        gWorld.command(gWorld.commandContext);
    }
    HWND panel = FindWindowA(nullptr, "Dovrane Control");
    check(panel != nullptr && IsWindowVisible(panel), "control panel open with the caption \"Dovrane Control\"");
    HWND status = nullptr;
    for (HWND w = GetWindow(gRenderWindow, GW_HWNDFIRST); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w != panel && GetWindow(w, GW_OWNER) == gRenderWindow && GetDlgItem(w, IDC_STATUS_TEXT) != nullptr) {
            status = w;
        }
    }
    check(status != nullptr && IsWindowVisible(status), "status window open, owned by the render window");
    if (panel == nullptr || status == nullptr) {
        return 1;
    }
    pumpMessages(300);

    // Captions and control texts as the templates give them; every visible control a tab stop.
    struct {
        int id;
        const char* text;
    } const texts[] = {{IDC_CLOSE, "Close"}, {IDC_PREBURN_SEL, "SEL"}, {IDC_POSTBURN_SEL, "SEL"},
                       {IDC_EI_DISTANCE, "8.06"}, {IDC_ENTRY_AOA, "40.00"}, {IDC_ENTRY_ROLL, "0.00"},
                       {IDC_BURN_YAW, "180.0"}, {IDC_BURN_ROLL, "180.0"}};
    for (const auto& t : texts) {
        check(itemText(panel, t.id) == t.text,
              "control " + std::to_string(t.id) + " shows \"" + t.text + "\" (shows \"" + itemText(panel, t.id) + "\")");
    }
    std::string labels;
    bool allTabStops = true;
    for (HWND c = GetWindow(panel, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrA(c, GWL_STYLE);
        if (GetDlgCtrlID(c) == -1 || GetDlgCtrlID(c) == 0xFFFF) {
            labels += "|" + windowText(c);
        }
        if ((style & WS_VISIBLE) != 0 && (style & WS_TABSTOP) == 0) {
            allTabStops = false;
            std::printf("not a tab stop: \"%s\" (id %d)\n", windowText(c).c_str(), GetDlgCtrlID(c));
        }
    }
    check(labels == "|Roll|Pitch|Yaw|Enables|Pre-Burn|EI Dist (M)|AOA (deg)|Roll (deg)|Post-Burn / EI|Pitch (deg)"
                    "|Alt Spd Dist Trajectory|Landing Site / Runway|Roll (deg)|Yaw (deg)|Thrust|Flt. Dir.",
          "labels and group boxes in template order (" + labels + ")");
    check(allTabStops, "every visible control of the panel is a tab stop");
    check((GetWindowLongPtrA(GetDlgItem(status, IDC_STATUS_TEXT), GWL_STYLE) & ES_READONLY) != 0,
          "the status line is a read-only edit");

    // The lists from data/host: Kennedy second, with its two runway directions.
    const std::vector<std::string> bases = comboItems(panel, IDC_BASE_LIST);
    check(bases.size() == 7 && bases[1] == "Kennedy", "base list from Config\\Earth.cfg, Kennedy second (" + joined(bases) + ")");
    check(SendDlgItemMessageA(panel, IDC_BASE_LIST, CB_GETCURSEL, 0, 0) == 1, "Kennedy selected");
    check(joined(comboItems(panel, IDC_RUNWAY_LIST)) == "RW15,RW33", "Kennedy's runways RW15 and RW33");
    check(SendDlgItemMessageA(panel, IDC_PROFILE_LIST, CB_GETCOUNT, 0, 0) > 0, "profile rows listed from Dovrane.ini");

    // The pilot's clicks: an enable toggled off and on, the selectors exclusive.
    const int enables[] = {IDC_ENABLE_ROLL, IDC_ENABLE_PITCH, IDC_ENABLE_YAW, IDC_ENABLE_THRUST, IDC_ENABLE_DIRECTOR};
    for (int id : enables) {
        const std::string name = "enable " + std::to_string(id);
        check(looksPressed(panel, id), name + " set: looks pressed");
        click(panel, id);
        check(!looksPressed(panel, id), name + " clicked: released");
        click(panel, id);
        check(looksPressed(panel, id), name + " clicked again: set");
    }
    click(panel, IDC_POSTBURN_SEL);
    check(checked(panel, IDC_POSTBURN_SEL), "post-burn SEL armed");
    click(panel, IDC_PREBURN_SEL);
    check(checked(panel, IDC_PREBURN_SEL) && !checked(panel, IDC_POSTBURN_SEL), "pre-burn SEL disarms post-burn");
    click(panel, IDC_PREBURN_SEL);
    check(!checked(panel, IDC_PREBURN_SEL), "pre-burn SEL clicked again: nothing armed");

    // Base and runway choices refill and select.
    pick(panel, IDC_BASE_LIST, 0);
    const std::string edwards = joined(comboItems(panel, IDC_RUNWAY_LIST));
    check(!edwards.empty() && edwards != "RW15,RW33", "Edwards picked: its own runways (" + edwards + ")");
    pick(panel, IDC_BASE_LIST, 1);
    check(joined(comboItems(panel, IDC_RUNWAY_LIST)) == "RW15,RW33", "Kennedy picked again: RW15, RW33");
    pick(panel, IDC_RUNWAY_LIST, 1);
    check(SendDlgItemMessageA(panel, IDC_RUNWAY_LIST, CB_GETCURSEL, 0, 0) == 1, "RW33 picked");

    // Unarmed orbit: the prediction in the status line, no thruster fired.
    // The host's frames, 0.1 s apart from time zero: its scene, then the module's step.
    int step = 0;
    auto flyUntil = [&](int lastStep) {
        constexpr double kStep = 0.1; // s
        for (; step < lastStep; ++step) {
            gWorld.simTime = step * kStep;
            drawScene(gRenderWindow);
            preStep(gWorld.simTime, kStep, oapiGetSimMJD());
        }
    };
    flyUntil(150);
    const std::string waiting = itemText(status, IDC_STATUS_TEXT);
    check(waiting.rfind("Dist ", 0) == 0 && waiting.find(" Cross ") != std::string::npos,
          "unarmed: \"Dist ... Cross ...\" in the status window (\"" + waiting + "\")");
    int setsBefore = 0;
    for (int g = 0; g < kGroupCount; ++g) {
        setsBefore += gWorld.levelSets[g];
    }
    check(setsBefore == 0, "unarmed: no thruster group commanded");

    // Armed at the pre-burn phase: the attitude thrusters turn the vessel, the main engines wait.
    click(panel, IDC_PREBURN_SEL);
    flyUntil(300);
    const std::string orienting = itemText(status, IDC_STATUS_TEXT);
    check(orienting.rfind("Orienting, Dist ", 0) == 0 && orienting.find(" Cross ") != std::string::npos,
          "armed: \"Orienting, Dist ... Cross ...\" (\"" + orienting + "\")");
    int attitudeSets = 0;
    bool attitudeFired = false;
    for (int g = THGROUP_ATT_PITCHUP; g <= THGROUP_ATT_BANKRIGHT; ++g) {
        attitudeSets += gWorld.levelSets[g];
        attitudeFired = attitudeFired || gWorld.groupLevel[g] > 0.0;
    }
    check(attitudeSets > 0 && attitudeFired, "armed: the attitude groups 3 to 8 fire toward the burn attitude");
    check(gWorld.levelSets[THGROUP_MAIN] == 0 && gWorld.levelSets[THGROUP_RETRO] == 0,
          "armed: the main engines stay off while orienting");
    check(!gWorld.nonFiniteLevel, "every level handed over is finite");

    // The flight director drawn over the scene of the last step.
    pumpMessages(300);
    const int pixels = directorPixels(gRenderWindow);
    check(pixels > 20, "flight-director symbol on the render window (" + std::to_string(pixels) + " pixels)");

    check(saveScreen(screenshot), std::string("screenshot saved to ") + screenshot);

    closeViewport();
    exitModule(module);
    check(gWorld.unregisteredId == static_cast<int>(gWorld.registeredId), "opcDLLExit unregisters the custom command");
    DestroyWindow(panel);
    DestroyWindow(status);
    DestroyWindow(gRenderWindow);
    FreeLibrary(module);
    std::printf("%d check(s) failed\n", gFailures);
    return gFailures;
}
