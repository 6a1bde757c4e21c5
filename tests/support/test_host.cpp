// The test host: answers every host query from the scripted vessel, records
// every command, and runs the module's entry points as the host would.
#include "tests/support/test_host.h"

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

TestHost::TestHost() : vesselInterface_(static_cast<OBJHANDLE>(this)) {
    forces.reserve(kRecordReserve);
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
    vesselQueries = 0;
    windows.clearDrawCalls();
    windows.takeKeyEvents();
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

std::string TestHost::statusText() const {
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

VESSEL* TestHost::focusInterface() { return &vesselInterface_; }

BOOL TestHost::focusHeading(double* heading) {
    if (heading == nullptr) {
        return FALSE;
    }
    *heading = focusHeadingValue;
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

// ---- OrbiterBackend: the vessel -----------------------------------------------------
// Every query counts, and only the focus vessel's handle gets its answers.

double TestHost::altitude(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? vessel.altitude : 0.0;
}
double TestHost::airspeed(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? vessel.airspeed : 0.0;
}
double TestHost::mass(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? vessel.mass : 0.0;
}
double TestHost::dynPressure(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? vessel.dynPressure : 0.0;
}
double TestHost::aoa(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? vessel.aoa : 0.0;
}
double TestHost::slipAngle(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? vessel.slipAngle : 0.0;
}
double TestHost::pitch(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? vessel.pitch : 0.0;
}
double TestHost::bank(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? vessel.bank : 0.0;
}

bool TestHost::horizonAirspeedVector(OBJHANDLE v, VECTOR3& out) {
    ++vesselQueries;
    out = v == this ? vessel.horizonAirspeed : VECTOR3{0.0, 0.0, 0.0};
    return v == this;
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
    if (v != this) {
        lng = lat = rad = 0.0;
        return nullptr;
    }
    lng = vessel.longitude;
    lat = vessel.latitude;
    rad = vessel.radius;
    return static_cast<OBJHANDLE>(&planetName);
}

void TestHost::relativePos(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) {
    ++vesselQueries;
    const bool known = v == this && body == static_cast<OBJHANDLE>(&planetName);
    out = known ? vessel.relativePos : VECTOR3{0.0, 0.0, 0.0};
}

void TestHost::relativeVel(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) {
    ++vesselQueries;
    const bool known = v == this && body == static_cast<OBJHANDLE>(&planetName);
    out = known ? vessel.relativeVel : VECTOR3{0.0, 0.0, 0.0};
}

void TestHost::angularVel(OBJHANDLE v, VECTOR3& out) {
    ++vesselQueries;
    out = v == this ? vessel.angularVel : VECTOR3{0.0, 0.0, 0.0};
}

OBJHANDLE TestHost::surfaceRef(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? static_cast<OBJHANDLE>(&planetName) : nullptr;
}

void TestHost::setThrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g, double level) {
    levelSets.push_back(GroupLevelRecord{static_cast<int>(g), level});
    // A host keeps levels only for groups the vessel has, within 0..1.
    if (v == this && validGroup(g) && vessel.hasGroup[g]) {
        vessel.groupLevel[g] = std::min(std::max(level, 0.0), 1.0);
    }
}

double TestHost::thrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g) {
    ++vesselQueries;
    return v == this && validGroup(g) ? vessel.groupLevel[g] : 0.0;
}

THGROUP_HANDLE TestHost::thrusterGroupHandle(OBJHANDLE v, THGROUP_TYPE g) {
    ++vesselQueries;
    if (v != this || !validGroup(g) || !vessel.hasGroup[g]) {
        return nullptr;
    }
    return reinterpret_cast<THGROUP_HANDLE>(kGroupHandleBase + static_cast<std::uintptr_t>(g));
}

DWORD TestHost::thrusterCount(OBJHANDLE v) {
    ++vesselQueries;
    return v == this ? static_cast<DWORD>(vessel.thrusters.size()) : 0;
}

THRUSTER_HANDLE TestHost::thrusterHandleByIndex(OBJHANDLE v, DWORD idx) {
    ++vesselQueries;
    if (v != this || idx >= vessel.thrusters.size()) {
        return nullptr;
    }
    return reinterpret_cast<THRUSTER_HANDLE>(static_cast<std::uintptr_t>(idx) + 1);
}

namespace {
// The thruster a handle names (index + 1), or null for a handle the vessel never gave.
const TestThruster* thrusterOf(const TestVesselState& vessel, THRUSTER_HANDLE th) {
    const auto index = reinterpret_cast<std::uintptr_t>(th);
    if (index == 0 || index > vessel.thrusters.size()) {
        return nullptr;
    }
    return &vessel.thrusters[index - 1];
}
} // namespace

void TestHost::thrusterDir(OBJHANDLE v, THRUSTER_HANDLE th, VECTOR3& out) {
    ++vesselQueries;
    const TestThruster* t = v == this ? thrusterOf(vessel, th) : nullptr;
    out = t != nullptr ? t->dir : VECTOR3{0.0, 0.0, 0.0};
}

double TestHost::thrusterMax(OBJHANDLE v, THRUSTER_HANDLE th) {
    ++vesselQueries;
    const TestThruster* t = v == this ? thrusterOf(vessel, th) : nullptr;
    return t != nullptr ? t->maxThrust : 0.0;
}

double TestHost::thrusterIsp(OBJHANDLE v, THRUSTER_HANDLE th) {
    ++vesselQueries;
    const TestThruster* t = v == this ? thrusterOf(vessel, th) : nullptr;
    return t != nullptr ? t->isp : 0.0;
}

bool TestHost::groundContact(OBJHANDLE v) {
    ++vesselQueries;
    return v == this && vessel.groundContact;
}

void TestHost::setWheelbrakeLevel(OBJHANDLE, double level, int which, bool permanent) {
    wheelbrakes.push_back(WheelbrakeRecord{level, which, permanent});
}

void TestHost::addForce(OBJHANDLE, const VECTOR3& F, const VECTOR3& r) { forces.push_back(ForceRecord{F, r}); }

std::string fixturePath(const std::string& relative) { return std::string(DOVRANE_TEST_FIXTURES) + "/" + relative; }
