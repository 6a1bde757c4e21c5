// The test host: a scriptable vessel whose queries answer what a test sets,
// a record of every command the autopilot gives it, and the headless
// Windows stand-in for the panel, keys and drawing. Constructing a TestHost
// installs it as the backend and resets the autopilot's state record;
// destroying it uninstalls it.
#pragma once

#include "host/backend/host_backend.h"
#include "host/plugin_state.h"
#include "resources/resource.h"
#include "sim/headless_windows/headless_windows.h"

#include <string>
#include <vector>

struct TestThruster {
    VECTOR3 dir{0.0, 0.0, 1.0}; // unit thrust direction, vessel frame
    double maxThrust = 0.0;     // N
    double isp = 0.0;           // m/s
    int group = THGROUP_MAIN;   // host thruster group it belongs to (-1 none)
};

// What the vessel answers. Every field may be set by the test at any time.
struct TestVesselState {
    double altitude = 0.0;      // m
    double airspeed = 0.0;      // m/s
    double mass = 100000.0;     // kg
    double dynPressure = 0.0;   // Pa
    double aoa = 0.0;           // rad
    double slipAngle = 0.0;     // rad
    double pitch = 0.0;         // rad
    double bank = 0.0;          // rad
    double heading = 0.0;       // rad, nose clockwise from north (oapiGetHeading, and oapiGetFocusHeading in focus)
    VECTOR3 horizonAirspeed{0.0, 0.0, 0.0}; // x east, y up, z north, m/s
    VECTOR3 horizonWind{0.0, 0.0, 0.0};     // x east, y up, z north, m/s: ground speed = airspeed + wind
    double longitude = 0.0;     // rad
    double latitude = 0.0;      // rad
    double radius = 6371010.0;  // m
    VECTOR3 relativePos{0.0, 0.0, 0.0}; // host global frame, m
    VECTOR3 relativeVel{0.0, 0.0, 0.0}; // host global frame, m/s
    VECTOR3 angularVel{0.0, 0.0, 0.0};  // rad/s about x, y, z
    bool groundContact = false;
    std::vector<TestThruster> thrusters;
    bool hasGroup[9] = {true, false, false, true, true, true, true, true, true}; // THGROUP numbers
    double groupLevel[9] = {};  // last level set per group (clamped to 0..1 as a host does)
};

// Commands the autopilot gave, in order.
struct ForceRecord {
    VECTOR3 force; // N, vessel frame
    VECTOR3 point; // m, vessel frame
};
struct GroupLevelRecord {
    int group;
    double level;              // as passed, before the host's clamp
    OBJHANDLE vessel = nullptr; // the vessel commanded
};
struct BufferedKeyRecord {
    OBJHANDLE vessel; // the vessel whose key handling gets the key
    DWORD key;        // host key code
    bool down;        // pressed, or released
    bool withKeyState; // a keyboard state was handed along
};
struct WheelbrakeRecord {
    double level;
    int which;
    bool permanent;
};

class TestHost : public OrbiterBackend {
public:
    TestHost();
    ~TestHost() override;
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // ---- Scripted world ----
    TestVesselState vessel;        // the focus vessel's answers (handle: this host)
    TestVesselState otherVessel;   // a second vessel (handle: its address)
    bool focusOnOther = false;     // the focus has switched to the second vessel
    bool vesselDeleted = false;    // the first vessel is gone: oapiIsVessel says so and it answers nothing
    double mjd = 51544.5;          // simulation date
    bool cameraIsInternal = true;
    bool earthExists = true;       // oapiGetObjectByName("Earth") finds the planet
    std::string planetName = "Earth"; // name of the vessel's surface reference
    std::string hostFolder;        // working folder of the host files
    bool refuseDialogs = false;    // oapiOpenDialog returns null
    double groundElevation = 0.0;  // m, what oapiSurfaceElevation answers for the planet anywhere

    HeadlessWindows windows;       // the Windows side

    // ---- Records ----
    std::vector<ForceRecord> forces;
    std::vector<GroupLevelRecord> levelSets;
    std::vector<WheelbrakeRecord> wheelbrakes;
    std::vector<BufferedKeyRecord> bufferedKeys;
    int vesselQueries = 0;         // every VESSEL query answered
    double elevationLng = 0.0;     // rad, the position of the last oapiSurfaceElevation
    double elevationLat = 0.0;     // rad
    int deletedVesselCalls = 0;    // VESSEL calls on the first vessel after its deletion
    std::string customCommandLabel;
    std::string customCommandDescription;
    bool customCommandRegistered = false;

    void clearRecords();
    // The vessel interface the host hands out as focus vessel.
    VESSEL* focusVessel();

    // ---- Pilot and host actions ----
    // Runs the registered custom command as the pilot picking it from the menu.
    bool runCustomCommand();
    HWND panel() const;   // the open control panel, or null
    HWND status() const;  // the open status window, or null
    // The text of the status line as the step under way would end: the last
    // text the laws set is shown as the driver shows it (a law called on its
    // own shows its text too), then read; "" without a window.
    std::string statusText();
    // Loads the module (opcDLLInit) and opens a render window (opcOpenRenderViewport).
    void startModule(int viewportWidth = 1024, int viewportHeight = 768);
    // One host step (opcPreStep).
    void step(double simTime, double stepLength);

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
    // The scripted state a handle names, or null (counting a call on the deleted vessel).
    TestVesselState* stateOf(OBJHANDLE v);

    VESSEL vesselInterface_;
    VESSEL otherInterface_;
    CustomFunc customFunc_ = nullptr;
    void* customContext_ = nullptr;
    HWND renderWindow_ = nullptr;
};

// A fixture folder under tests/fixtures/.
std::string fixturePath(const std::string& relative);
