// Host operations answered from the simulated world. The world's accessors
// already speak the host's frames and signs, so this layer only routes,
// names objects and hands out handles.
#include "sim/host/sim_host.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace simhost {
namespace {

constexpr const char* kEarthName = "Earth";
constexpr DWORD kGearKey = 0x22; // the host's key code of G

VECTOR3 toHost(const simworld::Vec3& v) { return VECTOR3{v.x, v.y, v.z}; }
simworld::Vec3 toWorld(const VECTOR3& v) { return simworld::Vec3{v.x, v.y, v.z}; }

// Thruster handles are the thruster's index plus one, so that none is null.
THRUSTER_HANDLE thrusterHandle(int index) {
    return reinterpret_cast<THRUSTER_HANDLE>(static_cast<std::uintptr_t>(index) + 1u);
}

// Group handles are the group number plus 0x100, distinct from thrusters.
THGROUP_HANDLE groupHandle(int group) {
    return reinterpret_cast<THGROUP_HANDLE>(static_cast<std::uintptr_t>(group) + 0x100u);
}

bool knownGroup(THGROUP_TYPE g) { return g >= THGROUP_MAIN && g <= THGROUP_ATT_BANKRIGHT; }

// The host's default groups, main to the last translation group (14): each
// has its handle on every vessel, with thrusters in it or none.
constexpr int kDefaultGroupCount = 15;
bool defaultGroup(THGROUP_TYPE g) { return g >= THGROUP_MAIN && static_cast<int>(g) < kDefaultGroupCount; }

} // namespace

SimHost::SimHost(simworld::World& world, HeadlessWindows& windows, std::string hostFolder, bool cameraInternal)
    : world_(world), windows_(windows), hostFolder_(std::move(hostFolder)), cameraInternal_(cameraInternal),
      vessel_(vesselHandle()) {}

SimHost::~SimHost() {
    if (installed_) {
        if (installedOrbiterBackend() == this) {
            installOrbiterBackend(nullptr);
        }
        if (installedWindowsBackend() == &windows_) {
            installWindowsBackend(nullptr);
        }
    }
}

void SimHost::install() {
    installOrbiterBackend(this);
    installWindowsBackend(&windows_);
    installed_ = true;
}

bool SimHost::runCustomCommand(const std::string& label) {
    for (const CustomCommand& c : commands_) {
        if (c.label == label) {
            if (c.func != nullptr) {
                c.func(c.context);
            }
            return true;
        }
    }
    return false;
}

std::vector<std::string> SimHost::customCommandLabels() const {
    std::vector<std::string> labels;
    for (const CustomCommand& c : commands_) {
        labels.push_back(c.label);
    }
    return labels;
}

const char* SimHost::workingFolder() const { return hostFolder_.c_str(); }

DWORD SimHost::registerCustomCmd(const char* label, const char* desc, CustomFunc func, void* context) {
    const DWORD id = nextCommandId_++;
    commands_.push_back(CustomCommand{id, label ? label : "", desc ? desc : "", func, context});
    return id;
}

bool SimHost::unregisterCustomCmd(int cmdId) {
    for (auto it = commands_.begin(); it != commands_.end(); ++it) {
        if (static_cast<int>(it->id) == cmdId) {
            commands_.erase(it);
            return true;
        }
    }
    return false;
}

HWND SimHost::openDialog(HINSTANCE /*inst*/, int resourceId, DLGPROC proc, void* context) {
    return windows_.createDialog(resourceId, proc, context);
}

bool SimHost::closeDialog(HWND dlg) { return windows_.destroyDialog(dlg); }

INT_PTR SimHost::defDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

VESSEL* SimHost::focusInterface() { return &vessel_; }

BOOL SimHost::focusHeading(double* heading) {
    if (heading == nullptr) {
        return FALSE;
    }
    *heading = world_.focusHeading();
    return TRUE;
}

BOOL SimHost::heading(OBJHANDLE v, double* heading) {
    if (heading == nullptr || !isVessel(v)) {
        return FALSE;
    }
    *heading = world_.focusHeading();
    return TRUE;
}

bool SimHost::isVessel(OBJHANDLE v) { return v != nullptr && v == vesselHandle(); }

double SimHost::simMJD() { return world_.mjd(); }

OBJHANDLE SimHost::objectByName(const char* name) {
    if (name != nullptr && std::strcmp(name, kEarthName) == 0) {
        return earthHandle();
    }
    if (name != nullptr && std::strcmp(name, world_.vessel().name.c_str()) == 0 && !world_.vessel().name.empty()) {
        return vesselHandle();
    }
    return nullptr;
}

void SimHost::objectName(OBJHANDLE obj, char* name, int n) {
    if (name == nullptr || n <= 0) {
        return;
    }
    const char* text = "";
    if (obj == earthHandle()) {
        text = kEarthName;
    } else if (isVessel(obj)) {
        text = world_.vessel().name.c_str();
    }
    std::strncpy(name, text, static_cast<std::size_t>(n) - 1);
    name[n - 1] = '\0';
}

bool SimHost::cameraInternal() { return cameraInternal_; }

double SimHost::surfaceElevation(OBJHANDLE planet, double lng, double lat) {
    // The host answers 0 for a body that is no planet; so does a position
    // that is no position.
    if (planet != earthHandle() || !std::isfinite(lng) || !std::isfinite(lat)) {
        return 0.0;
    }
    return world_.surfaceElevation(lat, lng);
}

double SimHost::altitude(OBJHANDLE v) { return isVessel(v) ? world_.altitude() : 0.0; }
double SimHost::airspeed(OBJHANDLE v) { return isVessel(v) ? world_.airspeed() : 0.0; }
double SimHost::mass(OBJHANDLE v) { return isVessel(v) ? world_.mass() : 0.0; }
double SimHost::dynPressure(OBJHANDLE v) { return isVessel(v) ? world_.dynamicPressure() : 0.0; }
double SimHost::aoa(OBJHANDLE v) { return isVessel(v) ? world_.aoa() : 0.0; }
double SimHost::slipAngle(OBJHANDLE v) { return isVessel(v) ? world_.slipAngle() : 0.0; }
double SimHost::pitch(OBJHANDLE v) { return isVessel(v) ? world_.pitch() : 0.0; }
double SimHost::bank(OBJHANDLE v) { return isVessel(v) ? world_.bank() : 0.0; }

bool SimHost::horizonAirspeedVector(OBJHANDLE v, VECTOR3& out) {
    if (!isVessel(v)) {
        out = VECTOR3{0.0, 0.0, 0.0};
        return false;
    }
    out = toHost(world_.horizonAirspeed());
    return true;
}

// Only the horizon frame, the one the autopilot asks for; any other frame is
// refused with a zero vector.
bool SimHost::groundspeedVector(OBJHANDLE v, REFFRAME frame, VECTOR3& out) {
    if (!isVessel(v) || frame != FRAME_HORIZON) {
        out = VECTOR3{0.0, 0.0, 0.0};
        return false;
    }
    out = toHost(world_.horizonGroundspeed());
    return true;
}

OBJHANDLE SimHost::equPos(OBJHANDLE v, double& lng, double& lat, double& rad) {
    if (!isVessel(v)) {
        lng = lat = rad = 0.0;
        return nullptr;
    }
    world_.equPos(lng, lat, rad);
    return earthHandle();
}

void SimHost::relativePos(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) {
    out = isVessel(v) && body == earthHandle() ? toHost(world_.relativePos()) : VECTOR3{0.0, 0.0, 0.0};
}

void SimHost::relativeVel(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) {
    out = isVessel(v) && body == earthHandle() ? toHost(world_.relativeVel()) : VECTOR3{0.0, 0.0, 0.0};
}

void SimHost::angularVel(OBJHANDLE v, VECTOR3& out) {
    out = isVessel(v) ? toHost(world_.angularVel()) : VECTOR3{0.0, 0.0, 0.0};
}

OBJHANDLE SimHost::surfaceRef(OBJHANDLE v) { return isVessel(v) ? earthHandle() : nullptr; }

void SimHost::setThrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g, double level) {
    if (isVessel(v) && knownGroup(g)) {
        world_.setGroupLevel(g, level); // the world clamps to 0..1, as the host does
    }
}

double SimHost::thrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g) {
    return isVessel(v) && knownGroup(g) ? world_.groupLevel(g) : 0.0;
}

THGROUP_HANDLE SimHost::thrusterGroupHandle(OBJHANDLE v, THGROUP_TYPE g) {
    return isVessel(v) && defaultGroup(g) ? groupHandle(g) : nullptr;
}

DWORD SimHost::groupThrusterCount(OBJHANDLE v, THGROUP_TYPE g) {
    return isVessel(v) && knownGroup(g) ? static_cast<DWORD>(world_.groupThrusterCount(g)) : 0;
}

DWORD SimHost::thrusterCount(OBJHANDLE v) { return isVessel(v) ? static_cast<DWORD>(world_.thrusterCount()) : 0; }

THRUSTER_HANDLE SimHost::thrusterHandleByIndex(OBJHANDLE v, DWORD idx) {
    if (!isVessel(v) || idx >= static_cast<DWORD>(world_.thrusterCount())) {
        return nullptr;
    }
    return thrusterHandle(static_cast<int>(idx));
}

int SimHost::thrusterIndex(THRUSTER_HANDLE th) const {
    const auto raw = reinterpret_cast<std::uintptr_t>(th);
    if (raw == 0 || raw > static_cast<std::uintptr_t>(world_.thrusterCount())) {
        return -1;
    }
    return static_cast<int>(raw - 1u);
}

void SimHost::thrusterDir(OBJHANDLE v, THRUSTER_HANDLE th, VECTOR3& out) {
    const int i = isVessel(v) ? thrusterIndex(th) : -1;
    out = i >= 0 ? toHost(world_.thruster(i).direction) : VECTOR3{0.0, 0.0, 0.0};
}

double SimHost::thrusterMax(OBJHANDLE v, THRUSTER_HANDLE th) {
    const int i = isVessel(v) ? thrusterIndex(th) : -1;
    return i >= 0 ? world_.thruster(i).maxThrust : 0.0;
}

double SimHost::thrusterIsp(OBJHANDLE v, THRUSTER_HANDLE th) {
    const int i = isVessel(v) ? thrusterIndex(th) : -1;
    return i >= 0 ? world_.thruster(i).isp : 0.0;
}

bool SimHost::groundContact(OBJHANDLE v) { return isVessel(v) && world_.groundContact(); }

void SimHost::setWheelbrakeLevel(OBJHANDLE v, double level, int which, bool permanent) {
    if (!isVessel(v)) {
        return;
    }
    world_.setWheelbrakeLevel(level, which, permanent); // from the next step, as the host
}

void SimHost::addForce(OBJHANDLE v, const VECTOR3& F, const VECTOR3& r) {
    if (isVessel(v)) {
        world_.addForce(toWorld(F), toWorld(r));
    }
}

// Handed at once to the vessel's own key handling, as the host does, and its
// answer returned: a press of G works the gear (1); anything else, and every
// key release, is not the vessel's (0).
int SimHost::sendBufferedKey(OBJHANDLE v, DWORD key, bool down, const char* /*kstate*/) {
    if (!isVessel(v) || !down || key != kGearKey) {
        return 0;
    }
    return world_.gearKey();
}

} // namespace simhost
