// The Orbiter half of the simulated host: answers every host operation of
// the autopilot from the simulated world's one vessel (the focus vessel),
// keeps the custom-command menu, manages dialogs through the headless
// Windows stand-in and hands the vessel the keys the autopilot presses.
#pragma once

#include "host/backend/host_backend.h"
#include "sim/headless_windows/headless_windows.h"
#include "sim/world/sim_world.h"

#include <string>
#include <vector>

namespace simhost {

class SimHost : public OrbiterBackend {
public:
    SimHost(simworld::World& world, HeadlessWindows& windows, std::string hostFolder, bool cameraInternal);
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Installs this host and its Windows stand-in behind the host layer
    // (and removes them when destroyed).
    void install();

    // ---- The host's own actions ----
    // Runs the custom command with this menu label, as the pilot picking it;
    // false when no such command is registered.
    bool runCustomCommand(const std::string& label);
    std::vector<std::string> customCommandLabels() const;
    OBJHANDLE vesselHandle() const { return const_cast<char*>(&vesselTag_); }
    OBJHANDLE earthHandle() const { return const_cast<char*>(&earthTag_); }

    // ---- OrbiterBackend ----
    const char* workingFolder() const override;
    DWORD registerCustomCmd(const char* label, const char* desc, CustomFunc func, void* context) override;
    bool unregisterCustomCmd(int cmdId) override;
    HWND openDialog(HINSTANCE inst, int resourceId, DLGPROC proc, void* context) override;
    bool closeDialog(HWND dlg) override;
    INT_PTR defDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) override;
    VESSEL* focusInterface() override;
    BOOL focusHeading(double* heading) override;
    BOOL heading(OBJHANDLE v, double* heading) override;
    bool isVessel(OBJHANDLE v) override;
    double simMJD() override;
    OBJHANDLE objectByName(const char* name) override;
    void objectName(OBJHANDLE obj, char* name, int n) override;
    bool cameraInternal() override;
    double surfaceElevation(OBJHANDLE planet, double lng, double lat) override;
    double altitude(OBJHANDLE v) override;
    double airspeed(OBJHANDLE v) override;
    double mass(OBJHANDLE v) override;
    double dynPressure(OBJHANDLE v) override;
    double aoa(OBJHANDLE v) override;
    double slipAngle(OBJHANDLE v) override;
    double pitch(OBJHANDLE v) override;
    double bank(OBJHANDLE v) override;
    bool horizonAirspeedVector(OBJHANDLE v, VECTOR3& out) override;
    bool groundspeedVector(OBJHANDLE v, REFFRAME frame, VECTOR3& out) override;
    OBJHANDLE equPos(OBJHANDLE v, double& lng, double& lat, double& rad) override;
    void relativePos(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) override;
    void relativeVel(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) override;
    void angularVel(OBJHANDLE v, VECTOR3& out) override;
    OBJHANDLE surfaceRef(OBJHANDLE v) override;
    void setThrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g, double level) override;
    double thrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g) override;
    THGROUP_HANDLE thrusterGroupHandle(OBJHANDLE v, THGROUP_TYPE g) override;
    DWORD groupThrusterCount(OBJHANDLE v, THGROUP_TYPE g) override;
    DWORD thrusterCount(OBJHANDLE v) override;
    THRUSTER_HANDLE thrusterHandleByIndex(OBJHANDLE v, DWORD idx) override;
    void thrusterDir(OBJHANDLE v, THRUSTER_HANDLE th, VECTOR3& out) override;
    double thrusterMax(OBJHANDLE v, THRUSTER_HANDLE th) override;
    double thrusterIsp(OBJHANDLE v, THRUSTER_HANDLE th) override;
    bool groundContact(OBJHANDLE v) override;
    void setWheelbrakeLevel(OBJHANDLE v, double level, int which, bool permanent) override;
    void addForce(OBJHANDLE v, const VECTOR3& F, const VECTOR3& r) override;
    int sendBufferedKey(OBJHANDLE v, DWORD key, bool down, const char* kstate) override;

private:
    struct CustomCommand {
        DWORD id;
        std::string label;
        std::string description;
        CustomFunc func;
        void* context;
    };
    int thrusterIndex(THRUSTER_HANDLE th) const; // -1 for a handle this host never gave

    simworld::World& world_;
    HeadlessWindows& windows_;
    std::string hostFolder_;
    bool cameraInternal_;
    char vesselTag_ = 0; // its address is the vessel's handle
    char earthTag_ = 0;  // its address is the Earth's handle
    VESSEL vessel_;
    std::vector<CustomCommand> commands_;
    DWORD nextCommandId_ = 1;
    bool installed_ = false;
};

} // namespace simhost
