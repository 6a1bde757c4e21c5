// The Windows test host: a small orbiter.exe that exports the host operations
// under the host's own decorated names, loads Modules\Plugin\Dovrane.dll from
// its working folder as the host's loader does (LoadLibrary alone: the
// module's glue hands its instance to InitLib, which calls opcDLLInit;
// FreeLibrary must reach opcDLLExit the same way), and flies it with real
// dialogs, controls and GDI (under wine here), as a pilot would in a host
// session: several simulation sessions in one load, three vessels, a focus
// switch, the vessel flown deleted, the keyboard in the panel when the gear
// key comes, a second open of an open dialog and the Close button. Hunts a
// module that does not bind to the host, dialogs or lists that differ on
// real Windows controls, a panel click that does not reach the settings, a
// step loop that writes no status or fires the wrong thrusters, a level
// outside 0..1, a flight that inherits the last session's state, commands
// steered by the focus vessel, a call on a deleted vessel, a gear key that
// goes to the window with the keyboard, guidance without a landing site or
// a burn thruster, a module that never initialises or unregisters or reports
// another interface version, a pen left alive after a session, and dialogs
// left open when the module is unloaded with them up. Prints each failed
// check; the exit code is the number of failures. With the argument
// "no-site" it runs from a working folder without the host's files and
// checks only that the autopilot flies nothing;
// with "fly" it flies the DLL from a start in the air to a stop in the
// simulated world of dovrane-sim (sim/world, cross-built in), as dovrane-sim
// flies the Linux module, and prints the stop point.
#include "host/orbiter_api.h"
#include "resources/resource.h"
#include "sim/world/sim_world.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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
constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;               // rad per degree
constexpr int kGroupCount = 15;                    // the host's thruster group numbers used here
constexpr int kRenderWidth = 960;                  // pixels: the symbol at the centre, clear of the panel
constexpr int kRenderHeight = 720;                 // pixels
constexpr COLORREF kDirectorColour = RGB(0, 155, 0);
constexpr DWORD kGearKey = 0x22;                   // the host's key code of G
constexpr double kStep = 0.1;                      // s, the host's frames

// Final approach to Kennedy runway 33: its threshold as the module puts it
// from data/host (Kennedy.cfg: END2 2000.16 m south, 1151.16 m east of the
// base at 28.615 N, 80.6945 W), the vessel on the extended centreline
// (bearing 150 deg from the threshold) flying the runway's course of 330 deg.
constexpr double kArcPerMetre = 1.570670673262843e-7;      // rad/m on the module's navigation sphere
constexpr double kRunway33Lat = 28.615 * kDeg - 2000.16 * kArcPerMetre;
constexpr double kRunway33Lon = -80.6945 * kDeg + 1151.16 * kArcPerMetre / 0.87786; // cos of the mean latitude
constexpr double kFinalCourse = 330.0 * kDeg;      // rad
constexpr double kFinalStartDistance = 6000.0;     // m before the threshold
constexpr double kFinalStartAltitude = 400.0;      // m
constexpr double kFinalSpeed = 100.0;              // m/s along the course
constexpr double kFinalSinkRate = 10.0;            // m/s

// The vessels of the scenario. Each one's handle is the address of its hook.
enum CraftId { kFlown, kOther, kOnFinal, kCraftCount };
struct Craft {
    char hook = 0;
    bool exists = true;
    bool onFinal = false;       // on final to runway 33; else in the 300 km orbit
    bool burnEngines = true;    // two orbital-manoeuvring engines, or no thruster at all
    double heading = 0.0;       // rad, nose clockwise from north
    double pitch = 0.0;         // rad
    double bank = 0.0;          // rad
    double groupLevel[kGroupCount] = {}; // last level set per group
    int levelSets = 0;          // SetThrusterGroupLevel calls
    bool gearDown = false;      // toggled by the vessel's own key handling of G
    int gearPresses = 0;        // G pressed for this vessel (buffered key or keyboard in focus)
    int gearReleases = 0;
    int callsAfterDeletion = 0; // VESSEL calls through its interface once it was deleted
};

struct World {
    double simTime = 0.0;                    // s since the session started
    Craft crafts[kCraftCount];
    int focus = kFlown;                      // the vessel with the input focus
    bool nonFiniteLevel = false;             // a NaN or infinite level was handed over
    double lowestLevel = 0.0;                // over every level handed over
    double highestLevel = 0.0;
    bool nonFiniteForce = false;
    int forces = 0;                          // AddForce calls
    DWORD registeredId = 0;                  // custom command handed out, 0 none
    std::string commandLabel;                // its label
    CustomFunc command = nullptr;            // its function
    void* commandContext = nullptr;
    int unregisteredId = -1;                 // last id the module unregistered
    int dialogsClosed = 0;
    int dialogsRefused = 0;                  // opens of a dialog that was open already
    std::vector<HWND> dialogs;               // opened by the module, in order
    int initLibCalls = 0;                    // InitLib calls from the module's glue
    HINSTANCE initLibInstance = nullptr;     // the instance it was handed
    std::string initEntry;                   // the entry point it found and called
    int reportedVersion = 0;                 // GetModuleVersion as InitLib read it
    int sessions = 0;                        // render-window sessions ended
    int leakedPens = 0;                      // pens the module left alive at a session's end
    int pensNotDeselected = 0;               // sessions that left the context without its own pen
};
World gWorld;
// The vessel of a flight in the simulated world ("fly"): the one vessel, in focus.
simworld::World* gSimWorld = nullptr;
char gSimVesselHook = 'S';
VESSEL gSimVessel(&gSimVesselHook);
char gEarth = 'E';                    // the planet's handle is this byte's address
VESSEL gVessels[kCraftCount] = {VESSEL(&gWorld.crafts[kFlown].hook), VESSEL(&gWorld.crafts[kOther].hook),
                                VESSEL(&gWorld.crafts[kOnFinal].hook)};
char gMainThrusters[2] = {'0', '1'};  // two main engines, handles by address
HWND gRenderWindow = nullptr;

// A new scenario: every vessel in its place, the focus on the vessel flown.
void loadScenario(int focus) {
    for (Craft& c : gWorld.crafts) {
        c = Craft{};
    }
    gWorld.crafts[kFlown].heading = 1.2;
    gWorld.crafts[kFlown].pitch = 0.05;
    gWorld.crafts[kFlown].bank = -0.1;
    // Another vessel in the same orbit, nose elsewhere and without engines.
    gWorld.crafts[kOther].heading = 2.9;
    gWorld.crafts[kOther].pitch = 0.3;
    gWorld.crafts[kOther].bank = 0.2;
    gWorld.crafts[kOther].burnEngines = false;
    gWorld.crafts[kOnFinal].onFinal = true;
    gWorld.crafts[kOnFinal].heading = kFinalCourse;
    gWorld.focus = focus;
}

bool inSimWorld(OBJHANDLE h) { return gSimWorld != nullptr && h == &gSimVesselHook; }
VECTOR3 toHost(const simworld::Vec3& v) { return _V(v.x, v.y, v.z); }
simworld::Vec3 toWorld(const VECTOR3& v) { return simworld::Vec3{v.x, v.y, v.z}; }
// Thruster handles of the simulated vessel: its index plus one, so that none is null.
THRUSTER_HANDLE simThruster(DWORD index) { return reinterpret_cast<THRUSTER_HANDLE>(static_cast<std::uintptr_t>(index) + 1u); }
int simThrusterIndex(THRUSTER_HANDLE th) {
    const auto raw = reinterpret_cast<std::uintptr_t>(th);
    return raw == 0 || raw > static_cast<std::uintptr_t>(gSimWorld->thrusterCount()) ? -1 : static_cast<int>(raw - 1u);
}

// The craft a handle names, or null.
Craft* craftOf(OBJHANDLE h) {
    for (Craft& c : gWorld.crafts) {
        if (h == &c.hook) {
            return &c;
        }
    }
    return nullptr;
}
// The craft behind an interface: a call on a deleted vessel is counted and
// answered with nothing (in the host it would run on freed memory).
Craft* live(OBJHANDLE hook) {
    Craft* c = craftOf(hook);
    if (c != nullptr && !c->exists) {
        ++c->callsAfterDeletion;
        return nullptr;
    }
    return c;
}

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
using VersionFn = int (*)();

double finalAltitude() { return kFinalStartAltitude - kFinalSinkRate * gWorld.simTime; }
// Latitude and longitude on the extended centreline, flat-Earth steps from the threshold.
void finalPosition(double& lat, double& lon) {
    const double d = kFinalStartDistance - kFinalSpeed * gWorld.simTime; // m before the threshold
    const double back = kFinalCourse - kPi;
    lat = kRunway33Lat + d * std::cos(back) * kArcPerMetre;
    lon = kRunway33Lon + d * std::sin(back) * kArcPerMetre / std::cos(kRunway33Lat);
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
// The host opens a dialog once: while it is open, a second open of the same
// resource is refused (no window).
HWND oapiOpenDialog(HINSTANCE hDLLInst, int resourceId, DLGPROC msgProc, void* context) {
    for (HWND open : gWorld.dialogs) {
        if (IsWindow(open) && GetWindowLongPtrA(open, GWLP_USERDATA) == resourceId) {
            ++gWorld.dialogsRefused;
            return nullptr;
        }
    }
    HWND dlg = CreateDialogParamA(hDLLInst, MAKEINTRESOURCEA(resourceId), gRenderWindow, msgProc,
                                  reinterpret_cast<LPARAM>(context));
    if (dlg != nullptr) {
        SetWindowLongPtrA(dlg, GWLP_USERDATA, resourceId);
        gWorld.dialogs.push_back(dlg);
        ShowWindow(dlg, SW_SHOWNOACTIVATE);
    }
    return dlg;
}
// As the host's dialog manager: only a dialog it has open is closed; any
// other handle (one closed already) is ignored.
void oapiCloseDialog(HWND hDlg) {
    for (HWND open : gWorld.dialogs) {
        if (open == hDlg && IsWindow(open)) {
            ++gWorld.dialogsClosed;
            DestroyWindow(hDlg);
            return;
        }
    }
}
INT_PTR oapiDefDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
VESSEL* oapiGetFocusInterface() { return gSimWorld != nullptr ? &gSimVessel : &gVessels[gWorld.focus]; }
BOOL oapiGetFocusHeading(double* heading) {
    *heading = gSimWorld != nullptr ? gSimWorld->focusHeading() : gWorld.crafts[gWorld.focus].heading;
    return TRUE;
}
BOOL oapiGetHeading(OBJHANDLE hVessel, double* heading) {
    if (inSimWorld(hVessel)) {
        *heading = gSimWorld->focusHeading();
        return TRUE;
    }
    const Craft* c = craftOf(hVessel);
    if (c == nullptr || !c->exists) {
        return FALSE;
    }
    *heading = c->heading;
    return TRUE;
}
bool oapiIsVessel(OBJHANDLE hVessel) {
    if (inSimWorld(hVessel)) {
        return true;
    }
    const Craft* c = craftOf(hVessel);
    return c != nullptr && c->exists;
}
double oapiGetSimMJD() { return gSimWorld != nullptr ? gSimWorld->mjd() : kStartMjd + gWorld.simTime / 86400.0; }
OBJHANDLE oapiGetObjectByName(char* name) { return std::strcmp(name, "Earth") == 0 ? &gEarth : nullptr; }
void oapiGetObjectName(OBJHANDLE hObj, char* name, int n) {
    std::snprintf(name, static_cast<std::size_t>(n), "%s", hObj == &gEarth ? "Earth" : "");
}
bool oapiCameraInternal() { return true; }
// The simulated world's terrain; the scripted world is a host without
// elevation data. A handle that is no planet has none either.
double oapiSurfaceElevation(OBJHANDLE hPlanet, double lng, double lat) {
    if (hPlanet != &gEarth || gSimWorld == nullptr) {
        return 0.0;
    }
    return gSimWorld->surfaceElevation(lat, lng);
}

// The host's month-day-year date ("Feb  6 2005", as __DATE__ writes it) as
// the number yymmdd; an unknown month counts as the thirteenth.
int Date2Int(const char* date) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[32] = {};
    int day = 0;
    int year = 0;
    std::sscanf(date, "%31s %d %d", month, &day, &year);
    int m = 0;
    while (m < 12 && _strnicmp(month, kMonths[m], 3) != 0) {
        ++m;
    }
    return (year % 100) * 10000 + (m + 1) * 100 + day;
}

// Called by the module's glue as it is attached (inside LoadLibrary): the
// host reads the module's interface version, then finds its initialisation
// by name (InitModule, else opcDLLInit) and hands it the instance.
void InitLib(HINSTANCE hModule) {
    ++gWorld.initLibCalls;
    gWorld.initLibInstance = hModule;
    if (const auto version = entryPoint<VersionFn>(hModule, "GetModuleVersion")) {
        gWorld.reportedVersion = version();
    }
    for (const char* name : {"InitModule", "opcDLLInit"}) {
        if (const auto init = entryPoint<InitFn>(hModule, name)) {
            gWorld.initEntry = name;
            init(hModule);
            return;
        }
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
const OBJHANDLE VESSEL::GetHandle() const {
    if (!inSimWorld(hook_)) {
        live(hook_);
    }
    return hook_;
}
#pragma GCC diagnostic pop
double VESSEL::GetAltitude() const {
    if (inSimWorld(hook_)) {
        return gSimWorld->altitude();
    }
    const Craft* c = live(hook_);
    return c == nullptr ? 0.0 : c->onFinal ? finalAltitude() : kOrbitRadius - kEarthRadius;
}
double VESSEL::GetAirspeed() const {
    if (inSimWorld(hook_)) {
        return gSimWorld->airspeed();
    }
    const Craft* c = live(hook_);
    return c == nullptr ? 0.0 : c->onFinal ? kFinalSpeed : std::sqrt(kEarthMu / kOrbitRadius) - 400.0;
}
double VESSEL::GetMass() const {
    if (inSimWorld(hook_)) {
        return gSimWorld->mass();
    }
    return live(hook_) != nullptr ? 100000.0 : 0.0;
}
double VESSEL::GetDynPressure() const {
    if (inSimWorld(hook_)) {
        return gSimWorld->dynamicPressure();
    }
    const Craft* c = live(hook_);
    return c != nullptr && c->onFinal ? 0.5 * 1.2 * kFinalSpeed * kFinalSpeed : 0.0; // sea-level density
}
double VESSEL::GetAOA() const {
    if (inSimWorld(hook_)) {
        return gSimWorld->aoa();
    }
    const Craft* c = live(hook_);
    return c != nullptr && c->onFinal ? 0.1 : 0.0;
}
double VESSEL::GetSlipAngle() const {
    if (inSimWorld(hook_)) {
        return gSimWorld->slipAngle();
    }
    live(hook_);
    return 0.0;
}
double VESSEL::GetPitch() const {
    if (inSimWorld(hook_)) {
        return gSimWorld->pitch();
    }
    const Craft* c = live(hook_);
    return c != nullptr ? c->pitch : 0.0;
}
double VESSEL::GetBank() const {
    if (inSimWorld(hook_)) {
        return gSimWorld->bank();
    }
    const Craft* c = live(hook_);
    return c != nullptr ? c->bank : 0.0;
}
bool VESSEL::GetHorizonAirspeedVector(VECTOR3& v) const {
    if (inSimWorld(hook_)) {
        v = toHost(gSimWorld->horizonAirspeed());
        return true;
    }
    const Craft* c = live(hook_);
    if (c == nullptr) {
        v = _V(0.0, 0.0, 0.0);
        return false;
    }
    v = c->onFinal ? _V(kFinalSpeed * std::sin(kFinalCourse), -kFinalSinkRate, kFinalSpeed * std::cos(kFinalCourse))
                   : _V(7000.0, -10.0, 2500.0);
    return true;
}
// Still air: over the ground as through the air.
// The scripted vessels fly in still air (ground speed = airspeed); the
// simulated world has its wind.
bool VESSEL::GetGroundspeedVector(REFFRAME frame, VECTOR3& v) const {
    v = _V(0.0, 0.0, 0.0);
    if (frame != FRAME_HORIZON) {
        return false;
    }
    if (inSimWorld(hook_)) {
        v = toHost(gSimWorld->horizonGroundspeed());
        return true;
    }
    return GetHorizonAirspeedVector(v);
}
OBJHANDLE VESSEL::GetEquPos(double& longitude, double& latitude, double& radius) const {
    if (inSimWorld(hook_)) {
        gSimWorld->equPos(longitude, latitude, radius);
        return &gEarth;
    }
    const Craft* c = live(hook_);
    if (c == nullptr) {
        longitude = latitude = radius = 0.0;
        return nullptr;
    }
    if (c->onFinal) {
        finalPosition(latitude, longitude);
        radius = kEarthRadius + finalAltitude();
        return &gEarth;
    }
    const double u = argumentOfLatitude();
    latitude = std::asin(std::sin(u) * std::sin(kInclination));
    longitude = std::remainder(std::atan2(std::sin(u) * std::cos(kInclination), std::cos(u)) - 1.0 -
                                   kEarthRate * gWorld.simTime,
                               2.0 * kPi);
    radius = kOrbitRadius;
    return &gEarth;
}
void VESSEL::GetRelativePos(OBJHANDLE, VECTOR3& pos) const {
    if (inSimWorld(hook_)) {
        pos = toHost(gSimWorld->relativePos());
        return;
    }
    VECTOR3 vel;
    orbitState(pos, vel);
    live(hook_);
}
void VESSEL::GetRelativeVel(OBJHANDLE, VECTOR3& vel) const {
    if (inSimWorld(hook_)) {
        vel = toHost(gSimWorld->relativeVel());
        return;
    }
    VECTOR3 pos;
    orbitState(pos, vel);
    live(hook_);
}
void VESSEL::GetAngularVel(VECTOR3& avel) const {
    if (inSimWorld(hook_)) {
        avel = toHost(gSimWorld->angularVel());
        return;
    }
    live(hook_);
    avel = _V(0.0, 0.0, 0.0);
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
const OBJHANDLE VESSEL::GetSurfaceRef() const { return inSimWorld(hook_) || live(hook_) != nullptr ? &gEarth : nullptr; }
#pragma GCC diagnostic pop
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const {
    if (inSimWorld(hook_) && thgt >= THGROUP_MAIN && thgt <= THGROUP_ATT_BANKRIGHT) {
        gSimWorld->setGroupLevel(thgt, level); // the world clamps to 0..1, as the host does
    }
    const int g = static_cast<int>(thgt);
    if (!std::isfinite(level)) {
        gWorld.nonFiniteLevel = true;
    } else {
        gWorld.lowestLevel = std::fmin(gWorld.lowestLevel, level);
        gWorld.highestLevel = std::fmax(gWorld.highestLevel, level);
    }
    Craft* c = live(hook_);
    if (c != nullptr && g >= 0 && g < kGroupCount) {
        c->groupLevel[g] = level;
        ++c->levelSets;
    }
}
double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE thgt) const {
    if (inSimWorld(hook_)) {
        return thgt >= THGROUP_MAIN && thgt <= THGROUP_ATT_BANKRIGHT ? gSimWorld->groupLevel(thgt) : 0.0;
    }
    const Craft* c = live(hook_);
    const int g = static_cast<int>(thgt);
    return c != nullptr && g >= 0 && g < kGroupCount ? c->groupLevel[g] : 0.0;
}
THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE thgt) const {
    if (inSimWorld(hook_)) {
        // As the host: every default group has its handle, with thrusters or none.
        return thgt >= THGROUP_MAIN && static_cast<int>(thgt) < kGroupCount ? gMainThrusters : nullptr;
    }
    const Craft* c = live(hook_);
    // A main group and the attitude groups; no retro group.
    return c == nullptr || thgt == THGROUP_RETRO || thgt == THGROUP_HOVER ||
                   (!c->burnEngines && thgt == THGROUP_MAIN)
               ? nullptr
               : gMainThrusters;
}
DWORD VESSEL::GetGroupThrusterCount(THGROUP_TYPE thgt) const {
    if (inSimWorld(hook_)) {
        return static_cast<DWORD>(gSimWorld->groupThrusterCount(thgt));
    }
    const Craft* c = live(hook_);
    return c != nullptr && c->burnEngines && thgt == THGROUP_MAIN ? 2 : 0;
}
DWORD VESSEL::GetThrusterCount() const {
    if (inSimWorld(hook_)) {
        return static_cast<DWORD>(gSimWorld->thrusterCount());
    }
    const Craft* c = live(hook_);
    return c != nullptr && c->burnEngines ? 2 : 0;
}
THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(DWORD idx) const {
    if (inSimWorld(hook_)) {
        return idx < static_cast<DWORD>(gSimWorld->thrusterCount()) ? simThruster(idx) : nullptr;
    }
    return live(hook_) != nullptr && idx < 2 ? &gMainThrusters[idx] : nullptr;
}
void VESSEL::GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const {
    if (inSimWorld(hook_)) {
        const int i = simThrusterIndex(th);
        dir = i >= 0 ? toHost(gSimWorld->thruster(i).direction) : _V(0.0, 0.0, 0.0);
        return;
    }
    live(hook_);
    dir = _V(0.0, 0.0, 1.0);
}
// Two orbital-manoeuvring engines of a Shuttle-class vehicle: 26.7 kN at
// 316 s specific impulse each (NASA Shuttle Press Kit, OMS).
double VESSEL::GetThrusterMax(THRUSTER_HANDLE th) const {
    if (inSimWorld(hook_)) {
        const int i = simThrusterIndex(th);
        return i >= 0 ? gSimWorld->thruster(i).maxThrust : 0.0;
    }
    return live(hook_) != nullptr ? 26700.0 : 0.0;
}
double VESSEL::GetThrusterIsp(THRUSTER_HANDLE th) const {
    if (inSimWorld(hook_)) {
        const int i = simThrusterIndex(th);
        return i >= 0 ? gSimWorld->thruster(i).isp : 0.0;
    }
    return live(hook_) != nullptr ? 316.0 * 9.80665 : 0.0;
}
bool VESSEL::GroundContact() const {
    if (inSimWorld(hook_)) {
        return gSimWorld->groundContact();
    }
    live(hook_);
    return false;
}
void VESSEL::SetWheelbrakeLevel(double level, int which, bool permanent) const {
    if (inSimWorld(hook_)) {
        gSimWorld->setWheelbrakeLevel(level, which, permanent); // from the next step, as the host
        return;
    }
    live(hook_);
}
void VESSEL::AddForce(const VECTOR3& F, const VECTOR3& r) const {
    if (inSimWorld(hook_)) {
        gSimWorld->addForce(toWorld(F), toWorld(r));
        return;
    }
    live(hook_);
    ++gWorld.forces;
    if (!std::isfinite(F.x + F.y + F.z + r.x + r.y + r.z)) {
        gWorld.nonFiniteForce = true;
    }
}
// The vessel's own key handling: G toggles its gear.
int VESSEL::SendBufferedKey(DWORD key, bool down, char*) {
    if (inSimWorld(hook_)) {
        // At once, and its answer returned, as the host and dovrane-sim do.
        return down && key == kGearKey ? gSimWorld->gearKey() : 0;
    }
    Craft* c = live(hook_);
    if (c != nullptr && key == kGearKey) {
        if (down) {
            ++c->gearPresses;
            c->gearDown = !c->gearDown;
        } else {
            ++c->gearReleases;
        }
    }
    return 0;
}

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

// The messages queued so far, the keyboard's among them, to their windows.
void drainMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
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

// The host's keyboard: a key reaches the focus vessel's key handling only
// while the render window has the keyboard, as in the host.
void focusVesselKey(WPARAM virtualKey, bool down) {
    if (virtualKey != 'G') {
        return;
    }
    Craft& c = gWorld.crafts[gWorld.focus];
    if (down) {
        ++c.gearPresses;
        c.gearDown = !c.gearDown;
    } else {
        ++c.gearReleases;
    }
}

LRESULT CALLBACK renderWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP) {
        focusVesselKey(wParam, msg == WM_KEYDOWN);
        return 0;
    }
    if (msg == WM_DESTROY) {
        RemovePropA(w, "painted");
    }
    if (msg == WM_ERASEBKGND) {
        return 1; // the scene is the module's drawing: nothing erases it
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        if (GetPropA(w, "painted") == nullptr) {
            drawScene(w);
            SetPropA(w, "painted", w);
        }
        return 0;
    }
    return DefWindowProcA(w, msg, wParam, lParam);
}

HWND createRenderWindow(HINSTANCE inst) {
    WNDCLASSA wc = {};
    // A drawing context of its own, kept from one GetDC to the next (the
    // module's pen stays selected in it until the module selects it out).
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = renderWindowProc;
    wc.hInstance = inst;
    wc.lpszClassName = "DovraneTestRender";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&wc); // once; a second session's registration fails harmlessly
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

// The module as the host holds it, its entry points found by name; the
// module handle is null once it is unloaded.
struct Module {
    HMODULE module = nullptr;
    StepFn preStep = nullptr;
    OpenViewportFn openViewport = nullptr;
    CloseViewportFn closeViewport = nullptr;
};

constexpr int kInterfaceVersion = 50206; // "Feb  6 2005" as the host's Date2Int numbers it

// The host's loader: the module from Modules\Plugin, relative to the
// working folder, its imports checked by name first, then LoadLibrary and
// nothing else: the module's own glue has the host initialise it.
bool loadModule(Module& m) {
    HMODULE probe = LoadLibraryExA("Modules\\Plugin\\Dovrane.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
    check(probe != nullptr, "Modules\\Plugin\\Dovrane.dll found in the working folder");
    if (probe == nullptr) {
        return false;
    }
    // Wine (unlike Windows) would bind a missing import to a stub that aborts
    // when called: the names are checked first, and a miss stops the run.
    const int missing = unresolvedImports(probe);
    check(missing == 0, "every import of the module resolves, host imports from orbiter.exe");
    FreeLibrary(probe);
    if (missing != 0) {
        return false;
    }
    m.module = LoadLibraryA("Modules\\Plugin\\Dovrane.dll");
    const DWORD loadError = GetLastError(); // read at once: the module's initialisation sets it too
    check(m.module != nullptr, "LoadLibrary binds the module to this host" +
                                   (m.module == nullptr ? " (error " + std::to_string(loadError) + ")" : std::string()));
    if (m.module == nullptr) {
        return false;
    }
    check(GetProcAddress(m.module, "InitModule") == nullptr && GetProcAddress(m.module, "ExitModule") == nullptr,
          "no InitModule/ExitModule: the host falls back to opcDLLInit/opcDLLExit");
    check(gWorld.initLibCalls == 1 && gWorld.initLibInstance == m.module && gWorld.initEntry == "opcDLLInit",
          "attached, the module hands its instance to InitLib once, which calls opcDLLInit (" +
              std::to_string(gWorld.initLibCalls) + " call(s), \"" + gWorld.initEntry + "\")");
    check(gWorld.command != nullptr && gWorld.commandLabel == "Dovrane",
          "LoadLibrary alone registers the \"Dovrane\" command");
    const auto version = entryPoint<VersionFn>(m.module, "GetModuleVersion");
    const int exported = version != nullptr ? version() : 0;
    check(gWorld.reportedVersion == kInterfaceVersion && exported == kInterfaceVersion,
          "GetModuleVersion reports " + std::to_string(kInterfaceVersion) + " (to InitLib " +
              std::to_string(gWorld.reportedVersion) + ", by name " + std::to_string(exported) + ")");
    m.preStep = entryPoint<StepFn>(m.module, "opcPreStep");
    m.openViewport = entryPoint<OpenViewportFn>(m.module, "opcOpenRenderViewport");
    m.closeViewport = entryPoint<CloseViewportFn>(m.module, "opcCloseRenderViewport");
    const bool all = GetProcAddress(m.module, "opcDLLInit") != nullptr &&
                     GetProcAddress(m.module, "opcDLLExit") != nullptr && m.preStep && m.openViewport &&
                     m.closeViewport;
    check(all, "the five entry points found by name");
    return all;
}

// The host unloads the module: FreeLibrary alone, whose detach must reach
// opcDLLExit through the module's glue.
void unloadModule(Module& m) {
    FreeLibrary(m.module);
    m.module = nullptr;
    check(gWorld.registeredId != 0 && gWorld.unregisteredId == static_cast<int>(gWorld.registeredId),
          "FreeLibrary reaches opcDLLExit: the custom command is unregistered");
}

// One simulation session: the scenario's vessels, the render window opened,
// the clock from 0, and the host's frames: its scene, then the module's step.
struct Session {
    Module& m;
    int step = 0;
    HWND panel = nullptr;
    HWND status = nullptr;

    HGDIOBJ hostPen = nullptr;   // the render window's pen before the module drew
    HGDIOBJ modulePen = nullptr; // the pen the module selected into it

    Session(Module& module, int focus) : m(module) {
        loadScenario(focus);
        gWorld.simTime = 0.0;
        gRenderWindow = createRenderWindow(GetModuleHandleA(nullptr));
        pumpMessages(200);
        // The window's own drawing context is the one the module gets.
        HDC own = GetDC(gRenderWindow);
        hostPen = GetCurrentObject(own, OBJ_PEN);
        m.openViewport(gRenderWindow, kRenderWidth, kRenderHeight, FALSE);
        modulePen = GetCurrentObject(own, OBJ_PEN);
        ReleaseDC(gRenderWindow, own);
    }
    // The render window closes: the host ends the session and its dialogs.
    // The module's pen must be gone and the context's own back, before the
    // window (and with it the context) is destroyed. A module unloaded in
    // the session is not called again.
    ~Session() {
        if (m.module != nullptr) {
            m.closeViewport();
            HDC own = GetDC(gRenderWindow);
            gWorld.pensNotDeselected += GetCurrentObject(own, OBJ_PEN) != hostPen ? 1 : 0;
            ReleaseDC(gRenderWindow, own);
            gWorld.leakedPens += modulePen != hostPen && GetObjectType(modulePen) != 0 ? 1 : 0;
            ++gWorld.sessions;
        }
        DestroyWindow(gRenderWindow);
        gRenderWindow = nullptr;
        pumpMessages(100);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The pilot picks the custom command; finds the two dialogs it opened.
    void pickCommand() {
        if (gWorld.command != nullptr) {
            gWorld.command(gWorld.commandContext);
        }
        panel = FindWindowA(nullptr, "Dovrane Control");
        status = nullptr;
        for (HWND w = GetWindow(gRenderWindow, GW_HWNDFIRST); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
            if (w != panel && GetWindow(w, GW_OWNER) == gRenderWindow && GetDlgItem(w, IDC_STATUS_TEXT) != nullptr) {
                status = w;
            }
        }
        pumpMessages(200);
    }
    std::string statusText() const { return status != nullptr ? itemText(status, IDC_STATUS_TEXT) : ""; }
    void flyUntil(int lastStep) {
        for (; step < lastStep; ++step) {
            gWorld.simTime = step * kStep;
            drawScene(gRenderWindow);
            m.preStep(gWorld.simTime, kStep, oapiGetSimMJD());
            drainMessages();
        }
    }
};

// The six attitude groups' levels of a vessel.
std::vector<double> attitudeLevels(const Craft& c) {
    return std::vector<double>(c.groupLevel + THGROUP_ATT_PITCHUP, c.groupLevel + THGROUP_ATT_BANKRIGHT + 1);
}
double largestChange(const std::vector<double>& a, const std::vector<double>& b) {
    double change = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        change = std::fmax(change, std::fabs(a[i] - b[i]));
    }
    return change;
}
std::string levelsText(const std::vector<double>& levels) {
    std::string text;
    for (double level : levels) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.3f", text.empty() ? "" : " ", level);
        text += number;
    }
    return text;
}

// The first session: the panel as the templates and the host's files give
// it, the pilot's clicks, an unarmed and an armed orbit, the flight director,
// a second open of the open dialogs, the Close button, a focus switch and
// the deletion of the vessel flown.
void flyFirstSession(Module& m, const char* screenshot) {
    Session session(m, kFlown);
    session.pickCommand();
    HWND panel = session.panel;
    HWND status = session.status;
    check(panel != nullptr && IsWindowVisible(panel), "control panel open with the caption \"Dovrane Control\"");
    check(status != nullptr && IsWindowVisible(status), "status window open, owned by the render window");
    if (panel == nullptr || status == nullptr) {
        return;
    }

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
            labels += '|';
            labels += windowText(c);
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

    // The lists from the host folder: Kennedy second, with its two runway
    // directions. DOVRANE_WINE_BASES names the whole base list of a folder
    // other than data/host.
    const std::vector<std::string> bases = comboItems(panel, IDC_BASE_LIST);
    const char* wantedBases = std::getenv("DOVRANE_WINE_BASES");
    const std::string wanted =
        wantedBases != nullptr ? wantedBases : "Edwards,Kennedy,WhiteSands,Zaragoza,Moron,Istres,BenGuerir";
    check(joined(bases) == wanted && bases.size() > 1 && bases[1] == "Kennedy",
          "base list from Config\\Earth.cfg, Kennedy second (" + joined(bases) + ")");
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
    Craft& flown = gWorld.crafts[kFlown];
    session.flyUntil(150);
    const std::string waiting = session.statusText();
    check(waiting.rfind("Dist ", 0) == 0 && waiting.find(" Cross ") != std::string::npos,
          "unarmed: \"Dist ... Cross ...\" in the status window (\"" + waiting + "\")");
    check(flown.levelSets == 0, "unarmed: no thruster group commanded");

    // Armed at the pre-burn phase with an EI distance of the pilot's: the
    // attitude thrusters turn the vessel, the main engines wait.
    SetDlgItemTextA(panel, IDC_EI_DISTANCE, "7.50");
    click(panel, IDC_PREBURN_SEL);
    session.flyUntil(300);
    const std::string orienting = session.statusText();
    check(orienting.rfind("Orienting, Dist ", 0) == 0 && orienting.find(" Cross ") != std::string::npos,
          "armed: \"Orienting, Dist ... Cross ...\" (\"" + orienting + "\")");
    bool attitudeFired = false;
    for (int g = THGROUP_ATT_PITCHUP; g <= THGROUP_ATT_BANKRIGHT; ++g) {
        attitudeFired = attitudeFired || flown.groupLevel[g] > 0.0;
    }
    check(flown.levelSets > 0 && attitudeFired, "armed: the attitude groups 3 to 8 fire toward the burn attitude");
    check(flown.groupLevel[THGROUP_MAIN] == 0.0 && flown.groupLevel[THGROUP_RETRO] == 0.0,
          "armed: the main engines stay off while orienting");
    check(!gWorld.nonFiniteLevel, "every level handed over is finite");
    char range[96];
    std::snprintf(range, sizeof range, "every level handed over lies within 0..1 (%.3f..%.3f)", gWorld.lowestLevel,
                  gWorld.highestLevel);
    check(gWorld.lowestLevel >= 0.0 && gWorld.highestLevel <= 1.0, range);

    // The flight director drawn over the scene of the last step.
    pumpMessages(300);
    const int pixels = directorPixels(gRenderWindow);
    check(pixels > 20, "flight-director symbol on the render window (" + std::to_string(pixels) + " pixels)");
    check(saveScreen(screenshot), std::string("screenshot saved to ") + screenshot);

    // The pilot picks the command again with both dialogs open: the host
    // refuses both opens, and the panel and the flight go on as they were.
    session.pickCommand();
    check(gWorld.dialogsRefused == 2 && session.panel == panel && session.status == status,
          "a second open of the open dialogs is refused (" + std::to_string(gWorld.dialogsRefused) + " refused)");
    const int setsBeforeClose = flown.levelSets;
    session.flyUntil(320);
    check(flown.levelSets > setsBeforeClose && session.statusText().rfind("Orienting, Dist ", 0) == 0,
          "after the refused open the autopilot flies on");

    // The Close button closes the panel; the autopilot flies on. Picking the
    // command opens it again, over the same vessel.
    click(panel, IDC_CLOSE);
    pumpMessages(100);
    check(!IsWindow(panel) && gWorld.dialogsClosed == 1, "the panel's Close button closes it");
    const int setsAfterClose = flown.levelSets;
    session.flyUntil(340);
    check(flown.levelSets > setsAfterClose && session.statusText().rfind("Orienting, Dist ", 0) == 0,
          "with the panel closed the autopilot flies on");
    session.pickCommand();
    check(session.panel != nullptr && session.panel != panel && IsWindowVisible(session.panel) &&
              SendDlgItemMessageA(session.panel, IDC_RUNWAY_LIST, CB_GETCURSEL, 0, 0) == 1,
          "the command opens the panel again, with RW33 still picked");
    session.flyUntil(360);

    // A focus switch to another vessel, nose elsewhere: the vessel flown
    // keeps its commands (the levels change no more than from one frame to
    // the next), the other gets none.
    const std::vector<double> beforeLast = attitudeLevels(flown);
    session.flyUntil(361);
    const std::vector<double> lastInFocus = attitudeLevels(flown);
    gWorld.focus = kOther;
    session.flyUntil(362);
    const std::vector<double> firstOutOfFocus = attitudeLevels(flown);
    const double frameChange = largestChange(beforeLast, lastInFocus);
    const double switchChange = largestChange(lastInFocus, firstOutOfFocus);
    char change[160];
    std::snprintf(change, sizeof change, "focus switch: the vessel flown keeps its commands (%s -> %s)",
                  levelsText(lastInFocus).c_str(), levelsText(firstOutOfFocus).c_str());
    check(switchChange <= frameChange + 0.01, change);
    session.flyUntil(380);
    check(gWorld.crafts[kOther].levelSets == 0, "focus switch: the vessel in focus is not commanded");

    // The vessel flown is deleted (a crash, a scenario editor): the next
    // steps make no call through its interface and command nothing.
    flown.exists = false;
    const int otherSets = gWorld.crafts[kOther].levelSets;
    session.flyUntil(400);
    check(flown.callsAfterDeletion == 0,
          "vessel flown deleted: no call through its interface (" + std::to_string(flown.callsAfterDeletion) + ")");
    check(gWorld.crafts[kOther].levelSets == otherSets, "vessel flown deleted: nothing commanded");
    check(session.statusText() == "Vessel lost", "vessel flown deleted: \"Vessel lost\" (\"" + session.statusText() + "\")");
}

// A second session in the same load, the clock from 0: a new flight, with
// the pilot's settings of the first.
void flySecondSession(Module& m) {
    Session session(m, kFlown);
    session.pickCommand();
    check(session.panel != nullptr && session.status != nullptr, "second session: both dialogs open");
    if (session.panel == nullptr) {
        return;
    }
    check(itemText(session.panel, IDC_EI_DISTANCE) == "7.50" &&
              SendDlgItemMessageA(session.panel, IDC_RUNWAY_LIST, CB_GETCURSEL, 0, 0) == 1,
          "second session: the pilot's EI distance (" + itemText(session.panel, IDC_EI_DISTANCE) +
              ") and RW33 kept");
    check(!checked(session.panel, IDC_PREBURN_SEL) && !looksPressed(session.panel, IDC_PREBURN_SEL),
          "second session: nothing armed on the panel");
    session.flyUntil(150);
    const std::string text = session.statusText();
    check(text.rfind("Dist ", 0) == 0, "second session: a new flight, unarmed: \"Dist ...\" (\"" + text + "\")");
    check(gWorld.crafts[kFlown].levelSets == 0, "second session: no thruster group commanded");
}

// A vessel without any thruster for the burn.
void flyWithoutBurnThruster(Module& m) {
    Session session(m, kOther);
    session.pickCommand();
    session.flyUntil(50);
    const std::string text = session.statusText();
    check(text == "No burn thruster", "vessel without burn thruster: \"No burn thruster\" (\"" + text + "\")");
    check(gWorld.crafts[kOther].levelSets == 0, "vessel without burn thruster: nothing commanded");
}

// On final with the keyboard in the panel (the pilot's last click): the gear
// key must reach the vessel flown all the same, once pressed, once released.
void flyFinalWithKeyboardInThePanel(Module& m) {
    Session session(m, kOnFinal);
    session.pickCommand();
    if (session.panel == nullptr) {
        check(false, "final: the panel opens");
        return;
    }
    SetForegroundWindow(session.panel);
    SetActiveWindow(session.panel);
    SetFocus(GetDlgItem(session.panel, IDC_EI_DISTANCE));
    pumpMessages(200);
    HWND keyboard = GetFocus();
    check(keyboard != nullptr && (keyboard == session.panel || IsChild(session.panel, keyboard)),
          "final: the keyboard is in the panel");
    const Craft& onFinal = gWorld.crafts[kOnFinal];
    session.flyUntil(290); // from 400 m down to 110 m: below 120 m
    pumpMessages(200);
    check(onFinal.gearPresses == 1 && onFinal.gearDown,
          "final: the gear key lowers the gear of the vessel flown below 120 m (" +
              std::to_string(onFinal.gearPresses) + " presses)");
    session.flyUntil(340); // down to 60 m: below 80 m
    pumpMessages(200);
    check(onFinal.gearPresses == 1 && onFinal.gearReleases == 1 && onFinal.gearDown,
          "final: the gear key pressed once and released once (" + std::to_string(onFinal.gearReleases) +
              " releases)");
    check(itemText(session.panel, IDC_EI_DISTANCE) == "7.50", "final: the panel's field got no key (\"" +
                                                                  itemText(session.panel, IDC_EI_DISTANCE) + "\")");
    const std::string text = session.statusText();
    check(text.rfind("Final ", 0) == 0 || text.rfind("Preflare ", 0) == 0,
          "final: the final-approach text (\"" + text + "\")");
    check(gWorld.forces > 0 && !gWorld.nonFiniteForce, "final: finite forces handed over");
}

// From a working folder without the host's files: no runway is loaded, so
// the autopilot, armed, commands nothing and says why. With the host's
// files but a damaged entry profile (a nan row), the runways are listed,
// and it commands nothing either, saying the profile is missing.
void flyWithoutSiteOrProfile(Module& m, bool site) {
    const std::string what = site ? "no profile: " : "no site: ";
    Session session(m, kFlown);
    session.pickCommand();
    if (session.panel == nullptr) {
        check(false, what + "the panel opens");
        return;
    }
    const LRESULT runways = SendDlgItemMessageA(session.panel, IDC_RUNWAY_LIST, CB_GETCOUNT, 0, 0);
    check(site ? runways > 0 : runways == 0, what + std::to_string(runways) + " runways listed");
    click(session.panel, IDC_PREBURN_SEL);
    session.flyUntil(100);
    const std::string text = session.statusText();
    const std::string wanted = site ? "No entry profile loaded" : "No landing site loaded";
    check(text == wanted, what + "\"" + wanted + "\" (\"" + text + "\")");
    check(gWorld.crafts[kFlown].levelSets == 0, what + "nothing commanded");
}

// A flight in the simulated world: a scenario's start in the air, the
// pilot's command at time 0, then dovrane-sim's frame: the keys of the last
// step reach the vessel, the module's step, the world's step, a one-step
// wheel-brake level lapses. Ends stopped, crashed or at the time limit, and
// prints the vessel's place as of the module's last step (as dovrane-sim's
// log row of that step has it). Arguments: the vessel file, latitude and
// longitude (deg), altitude (m), airspeed (m/s), heading, flight-path
// angle, angle of attack and bank (deg), step (s), MJD, time limit (s).
void flyInSimWorld(Module& m, char** args) {
    simworld::VesselData vesselData;
    std::string error;
    if (!simworld::loadVesselData(args[0], vesselData, error)) {
        check(false, "simulated world: vessel file " + std::string(args[0]) + ": " + error);
        return;
    }
    double v[11] = {};
    for (int i = 0; i < 11; ++i) {
        v[i] = std::strtod(args[i + 1], nullptr);
    }
    static simworld::World world; // large: not on the stack
    world.setVessel(vesselData);
    world.earth().terrain = simworld::landingSiteTerrain(); // as dovrane-sim's scenarios have it by default
    world.setMjd(v[9]);
    simworld::AirStart start;
    start.latitude = v[0] * kDeg;
    start.longitude = v[1] * kDeg;
    start.altitude = v[2];
    start.airspeed = v[3];
    start.heading = v[4] * kDeg;
    start.flightPathAngle = v[5] * kDeg;
    start.aoa = v[6] * kDeg;
    start.bank = v[7] * kDeg;
    world.startInAir(start);
    world.setSimTime(0.0);
    gSimWorld = &world;
    const double dt = v[8];
    const double timeLimit = v[10];
    {
        Session session(m, kFlown);
        session.pickCommand();
        const char* result = "timeout";
        double lastTime = 0.0;
        double lastLat = world.latitude();
        double lastLon = world.longitude();
        while (world.simTime() < timeLimit - 1e-9) {
            const double t = world.simTime();
            m.preStep(t, dt, world.mjd());
            lastTime = t;
            lastLat = world.latitude();
            lastLon = world.longitude();
            world.step(dt);
            drainMessages();
            if (!std::isfinite(world.altitude()) || !std::isfinite(world.airspeed())) {
                result = "diverged";
                break;
            }
            if (world.crashed()) {
                result = "crashed";
                break;
            }
            if (world.touchdown().happened && world.stopped()) {
                result = "stopped";
                break;
            }
        }
        std::printf("simulated world: result=%s time=%.3f latitude_deg=%.9f longitude_deg=%.9f\n", result, lastTime,
                    lastLat / kDeg, lastLon / kDeg);
        check(std::strcmp(result, "stopped") == 0, std::string("simulated world: the DLL flies to a stop (") + result + ")");
        check(world.nonFiniteInputs() == 0, "simulated world: every force and level handed over is finite");
    }
    gSimWorld = nullptr;
}

// The host unloads the module with the panel and the status window open (the
// pilot quits with them up): the module must close them while its dialog
// procedure is still there, or the next message to them runs freed code.
void unloadWithThePanelOpen(Module& m) {
    Session session(m, kFlown);
    session.pickCommand();
    HWND panel = session.panel;
    HWND status = session.status;
    check(panel != nullptr && status != nullptr && IsWindow(panel) && IsWindow(status),
          "before the unload: both dialogs open");
    const int closedBefore = gWorld.dialogsClosed;
    unloadModule(m);
    // Messages to the dialogs, as the host's own would come: to a dialog
    // left open they run its freed procedure (a page fault under wine).
    SendMessageA(panel, WM_NULL, 0, 0);
    SendMessageA(status, WM_NULL, 0, 0);
    InvalidateRect(gRenderWindow, nullptr, TRUE);
    pumpMessages(300);
    check(!IsWindow(panel) && !IsWindow(status) && gWorld.dialogsClosed == closedBefore + 2,
          "unloaded with the dialogs open: the module closed both through the host, messages pumped on (" +
              std::to_string(gWorld.dialogsClosed - closedBefore) + " closed)");
}

} // namespace

int main(int argc, char** argv) {
    const char* screenshot = argc > 1 ? argv[1] : "Modules\\Plugin\\Dovrane-wine.bmp";
    const bool noSite = argc > 2 && std::strcmp(argv[2], "no-site") == 0;
    const bool noProfile = argc > 2 && std::strcmp(argv[2], "no-profile") == 0;
    constexpr int kFlightArguments = 12; // after "fly": the vessel file and the start, step, date and limit
    const bool fly = argc == 3 + kFlightArguments && std::strcmp(argv[2], "fly") == 0;
    Module m;
    if (!loadModule(m)) {
        std::printf("%d check(s) failed\n", gFailures);
        return gFailures > 0 ? gFailures : 1;
    }
    if (gWorld.command == nullptr) {
        std::printf("%d check(s) failed\n", gFailures);
        return gFailures; // no command: the pilot could not start a flight
    }
    if (noSite || noProfile) {
        flyWithoutSiteOrProfile(m, noProfile);
    } else if (fly) {
        flyInSimWorld(m, argv + 3);
    } else {
        flyFirstSession(m, screenshot);
        flySecondSession(m);
        flyWithoutBurnThruster(m);
        flyFinalWithKeyboardInThePanel(m);
    }
    check(gWorld.sessions > 0 && gWorld.leakedPens == 0 && gWorld.pensNotDeselected == 0,
          "no pen of the module outlives its session, the context's own pen back (" +
              std::to_string(gWorld.sessions) + " sessions, " + std::to_string(gWorld.leakedPens) + " pens left, " +
              std::to_string(gWorld.pensNotDeselected) + " not deselected)");
    if (!noSite && !noProfile && !fly) {
        unloadWithThePanelOpen(m);
    } else {
        unloadModule(m);
    }
    std::printf("%d check(s) failed\n", gFailures);
    return gFailures;
}
