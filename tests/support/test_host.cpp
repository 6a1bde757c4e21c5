// The test host: answers every host query from the scripted vessel, records
// every command, and runs the module's entry points as the host would.
#include "tests/support/test_host.h"

#include "host/status_line.h"
#include "resources/resource.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD kCustomCommandId = 1;      // the one command the test host hands out
constexpr std::size_t kRecordReserve = 8192; // commands kept without reallocating inside a step
constexpr int kGroupCount = 9;             // THGROUP_MAIN .. THGROUP_ATT_BANKRIGHT
constexpr std::uintptr_t kGroupHandleBase = 0x100; // group handles: base + group number

bool iequals(const char* a, const std::string& b) {
    if (a == nullptr || std::strlen(a) != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool validGroup(THGROUP_TYPE g) { return static_cast<int>(g) >= 0 && static_cast<int>(g) < kGroupCount; }

} // namespace

TestHost::TestHost()
    : vesselInterface_(static_cast<OBJHANDLE>(this)), otherInterface_(static_cast<OBJHANDLE>(&otherVessel)) {
    forces.reserve(kRecordReserve);
    bufferedKeys.reserve(kRecordReserve);
    levelSets.reserve(kRecordReserve);
    wheelbrakes.reserve(kRecordReserve);
    installOrbiterBackend(this);
    installWindowsBackend(&windows);
    gPluginState = PluginState{};
}

TestHost::~TestHost() {
    if (installedOrbiterBackend() == this) {
        installOrbiterBackend(nullptr);
    }
    if (installedWindowsBackend() == &windows) {
        installWindowsBackend(nullptr);
    }
}

void TestHost::clearRecords() {
    forces.clear();
    levelSets.clear();
    wheelbrakes.clear();
    bufferedKeys.clear();
    vesselQueries = 0;
    windows.clearDrawCalls();
}

VESSEL* TestHost::focusVessel() { return &vesselInterface_; }

// ---- Pilot and host actions ---------------------------------------------------

bool TestHost::runCustomCommand() {
    if (customFunc_ == nullptr) {
        return false;
    }
    customFunc_(customContext_);
    return true;
}

HWND TestHost::panel() const { return windows.findDialog(IDD_CONTROL_PANEL); }
HWND TestHost::status() const { return windows.findDialog(IDD_STATUS_WINDOW); }

std::string TestHost::statusText() {
    postStatusLine(gPluginState);
    beginStatusStep(gPluginState);
    const HWND s = status();
    return s == nullptr ? std::string() : windows.controlText(s, IDC_STATUS_TEXT);
}

void TestHost::startModule(int viewportWidth, int viewportHeight) {
    opcDLLInit(nullptr);
    renderWindow_ = windows.createRenderWindow(viewportWidth, viewportHeight);
    opcOpenRenderViewport(renderWindow_, static_cast<DWORD>(viewportWidth), static_cast<DWORD>(viewportHeight), FALSE);
}

void TestHost::step(double simTime, double stepLength) { opcPreStep(simTime, stepLength, mjd); }

// ---- OrbiterBackend: the host -----------------------------------------------------

const char* TestHost::workingFolder() const { return hostFolder.c_str(); }

DWORD TestHost::registerCustomCmd(const char* label, const char* desc, CustomFunc func, void* context) {
    customCommandLabel = label != nullptr ? label : "";
    customCommandDescription = desc != nullptr ? desc : "";
    customFunc_ = func;
    customContext_ = context;
    customCommandRegistered = true;
    return kCustomCommandId;
}

bool TestHost::unregisterCustomCmd(int cmdId) {
    if (!customCommandRegistered || cmdId != static_cast<int>(kCustomCommandId)) {
        return false;
    }
    customCommandRegistered = false;
    customFunc_ = nullptr;
    customContext_ = nullptr;
    return true;
}

HWND TestHost::openDialog(HINSTANCE, int resourceId, DLGPROC proc, void* context) {
    return refuseDialogs ? nullptr : windows.createDialog(resourceId, proc, context);
}

bool TestHost::closeDialog(HWND dlg) { return windows.destroyDialog(dlg); }

INT_PTR TestHost::defDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

VESSEL* TestHost::focusInterface() { return focusOnOther ? &otherInterface_ : &vesselInterface_; }

BOOL TestHost::focusHeading(double* heading) {
    if (heading == nullptr) {
        return FALSE;
    }
    *heading = focusOnOther ? otherVessel.heading : vessel.heading;
    return TRUE;
}

double TestHost::simMJD() { return mjd; }

// The one planet of the test world; its handle is the address of its name.
OBJHANDLE TestHost::objectByName(const char* name) {
    const OBJHANDLE planet = static_cast<OBJHANDLE>(&planetName);
    if (earthExists && iequals(name, "Earth")) {
        return planet;
    }
    if (!iequals(planetName.c_str(), "Earth") && iequals(name, planetName)) {
        return planet;
    }
    return nullptr;
}

void TestHost::objectName(OBJHANDLE obj, char* name, int n) {
    if (name == nullptr || n <= 0) {
        return;
    }
    const std::string& source = obj == static_cast<OBJHANDLE>(&planetName) ? planetName : std::string();
    const std::size_t count = std::min(source.size(), static_cast<std::size_t>(n - 1));
    std::memcpy(name, source.data(), count);
    name[count] = '\0';
}

bool TestHost::cameraInternal() { return cameraIsInternal; }

// The planet's ground stands at one elevation everywhere; any other handle
// is no planet, for which the host answers 0.
double TestHost::surfaceElevation(OBJHANDLE planet, double lng, double lat) {
    elevationLng = lng;
    elevationLat = lat;
    return planet == static_cast<OBJHANDLE>(&planetName) ? groundElevation : 0.0;
}

// ---- OrbiterBackend: the vessels --------------------------------------------------
// Every query counts; each vessel's handle gets its own answers, a deleted
// vessel's none (and the call is counted as a use after deletion).

TestVesselState* TestHost::stateOf(OBJHANDLE v) {
    if (v == static_cast<OBJHANDLE>(this)) {
        if (vesselDeleted) {
            ++deletedVesselCalls;
            return nullptr;
        }
        return &vessel;
    }
    return v == static_cast<OBJHANDLE>(&otherVessel) ? &otherVessel : nullptr;
}

BOOL TestHost::heading(OBJHANDLE v, double* heading) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    if (heading == nullptr || t == nullptr) {
        return FALSE;
    }
    *heading = t->heading;
    return TRUE;
}

bool TestHost::isVessel(OBJHANDLE v) {
    return (v == static_cast<OBJHANDLE>(this) && !vesselDeleted) || v == static_cast<OBJHANDLE>(&otherVessel);
}

double TestHost::altitude(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr ? t->altitude : 0.0;
}
double TestHost::airspeed(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr ? t->airspeed : 0.0;
}
double TestHost::mass(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr ? t->mass : 0.0;
}
double TestHost::dynPressure(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr ? t->dynPressure : 0.0;
}
double TestHost::aoa(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr ? t->aoa : 0.0;
}
double TestHost::slipAngle(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr ? t->slipAngle : 0.0;
}
double TestHost::pitch(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr ? t->pitch : 0.0;
}
double TestHost::bank(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr ? t->bank : 0.0;
}

bool TestHost::horizonAirspeedVector(OBJHANDLE v, VECTOR3& out) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    out = t != nullptr ? t->horizonAirspeed : VECTOR3{0.0, 0.0, 0.0};
    return t != nullptr;
}

bool TestHost::groundspeedVector(OBJHANDLE v, REFFRAME frame, VECTOR3& out) {
    ++vesselQueries;
    const bool known = v == this && frame == FRAME_HORIZON;
    const VECTOR3& a = vessel.horizonAirspeed;
    const VECTOR3& w = vessel.horizonWind;
    out = known ? _V(a.x + w.x, a.y + w.y, a.z + w.z) : VECTOR3{0.0, 0.0, 0.0};
    return known;
}

OBJHANDLE TestHost::equPos(OBJHANDLE v, double& lng, double& lat, double& rad) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    if (t == nullptr) {
        lng = lat = rad = 0.0;
        return nullptr;
    }
    lng = t->longitude;
    lat = t->latitude;
    rad = t->radius;
    return static_cast<OBJHANDLE>(&planetName);
}

void TestHost::relativePos(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    const bool known = t != nullptr && body == static_cast<OBJHANDLE>(&planetName);
    out = known ? t->relativePos : VECTOR3{0.0, 0.0, 0.0};
}

void TestHost::relativeVel(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    const bool known = t != nullptr && body == static_cast<OBJHANDLE>(&planetName);
    out = known ? t->relativeVel : VECTOR3{0.0, 0.0, 0.0};
}

void TestHost::angularVel(OBJHANDLE v, VECTOR3& out) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    out = t != nullptr ? t->angularVel : VECTOR3{0.0, 0.0, 0.0};
}

OBJHANDLE TestHost::surfaceRef(OBJHANDLE v) {
    ++vesselQueries;
    return stateOf(v) != nullptr ? static_cast<OBJHANDLE>(&planetName) : nullptr;
}

void TestHost::setThrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g, double level) {
    levelSets.push_back(GroupLevelRecord{static_cast<int>(g), level, v});
    // A host keeps levels only for groups the vessel has, within 0..1.
    TestVesselState* t = stateOf(v);
    if (t != nullptr && validGroup(g) && t->hasGroup[g]) {
        t->groupLevel[g] = std::min(std::max(level, 0.0), 1.0);
    }
}

double TestHost::thrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr && validGroup(g) ? t->groupLevel[g] : 0.0;
}

THGROUP_HANDLE TestHost::thrusterGroupHandle(OBJHANDLE v, THGROUP_TYPE g) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    if (t == nullptr || !validGroup(g) || !t->hasGroup[g]) {
        return nullptr;
    }
    return reinterpret_cast<THGROUP_HANDLE>(kGroupHandleBase + static_cast<std::uintptr_t>(g));
}

DWORD TestHost::groupThrusterCount(OBJHANDLE v, THGROUP_TYPE g) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    DWORD n = 0;
    if (t != nullptr) {
        for (const TestThruster& th : t->thrusters) {
            n += th.group == static_cast<int>(g) ? 1u : 0u;
        }
    }
    return n;
}

DWORD TestHost::thrusterCount(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr ? static_cast<DWORD>(t->thrusters.size()) : 0;
}

THRUSTER_HANDLE TestHost::thrusterHandleByIndex(OBJHANDLE v, DWORD idx) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    if (t == nullptr || idx >= t->thrusters.size()) {
        return nullptr;
    }
    return reinterpret_cast<THRUSTER_HANDLE>(static_cast<std::uintptr_t>(idx) + 1);
}

namespace {
// The thruster a handle names (index + 1), or null for a handle the vessel never gave.
const TestThruster* thrusterOf(const TestVesselState* vessel, THRUSTER_HANDLE th) {
    const auto index = reinterpret_cast<std::uintptr_t>(th);
    if (vessel == nullptr || index == 0 || index > vessel->thrusters.size()) {
        return nullptr;
    }
    return &vessel->thrusters[index - 1];
}
} // namespace

void TestHost::thrusterDir(OBJHANDLE v, THRUSTER_HANDLE th, VECTOR3& out) {
    ++vesselQueries;
    const TestThruster* t = thrusterOf(stateOf(v), th);
    out = t != nullptr ? t->dir : VECTOR3{0.0, 0.0, 0.0};
}

double TestHost::thrusterMax(OBJHANDLE v, THRUSTER_HANDLE th) {
    ++vesselQueries;
    const TestThruster* t = thrusterOf(stateOf(v), th);
    return t != nullptr ? t->maxThrust : 0.0;
}

double TestHost::thrusterIsp(OBJHANDLE v, THRUSTER_HANDLE th) {
    ++vesselQueries;
    const TestThruster* t = thrusterOf(stateOf(v), th);
    return t != nullptr ? t->isp : 0.0;
}

bool TestHost::groundContact(OBJHANDLE v) {
    ++vesselQueries;
    const TestVesselState* t = stateOf(v);
    return t != nullptr && t->groundContact;
}

void TestHost::setWheelbrakeLevel(OBJHANDLE v, double level, int which, bool permanent) {
    stateOf(v);
    wheelbrakes.push_back(WheelbrakeRecord{level, which, permanent});
}

void TestHost::addForce(OBJHANDLE v, const VECTOR3& F, const VECTOR3& r) {
    stateOf(v);
    forces.push_back(ForceRecord{F, r});
}

int TestHost::sendBufferedKey(OBJHANDLE v, DWORD key, bool down, const char* kstate) {
    stateOf(v);
    bufferedKeys.push_back(BufferedKeyRecord{v, key, down, kstate != nullptr});
    return 0;
}

std::string fixturePath(const std::string& relative) { return std::string(DOVRANE_TEST_FIXTURES) + "/" + relative; }
