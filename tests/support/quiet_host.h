// A host that answers every query with a fixed vessel in flight and records
// nothing, so that a measurement of the autopilot's own work (time per step,
// allocations per step) sees no work of the host.
#pragma once

#include "host/backend/host_backend.h"
#include "host/plugin_state.h"
#include "host/step_driver.h"

#include <cmath>

class QuietHost : public OrbiterBackend, public WindowsBackend {
public:
    // A vessel in a 300 km circular equatorial orbit, or gliding at 40 km.
    double altitudeM = 300000.0;
    double airspeedMs = 7700.0;
    VECTOR3 position{6671010.0, 0.0, 0.0};
    VECTOR3 velocity{0.0, 0.0, 7730.0};
    VECTOR3 horizon{7300.0, -50.0, 100.0};
    VESSEL vesselInterface{this};

    QuietHost() {
        installOrbiterBackend(this);
        installWindowsBackend(this);
    }
    ~QuietHost() override {
        installOrbiterBackend(nullptr);
        installWindowsBackend(nullptr);
    }
    QuietHost(const QuietHost&) = delete;
    QuietHost& operator=(const QuietHost&) = delete;

    // ---- OrbiterBackend ----
    const char* workingFolder() const override { return ""; }
    DWORD registerCustomCmd(const char*, const char*, CustomFunc, void*) override { return 1; }
    bool unregisterCustomCmd(int) override { return true; }
    HWND openDialog(HINSTANCE, int, DLGPROC, void*) override { return reinterpret_cast<HWND>(this); }
    bool closeDialog(HWND) override { return true; }
    INT_PTR defDialogProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    VESSEL* focusInterface() override { return &vesselInterface; }
    BOOL focusHeading(double* heading) override {
        *heading = 1.5;
        return TRUE;
    }
    BOOL heading(OBJHANDLE, double* heading) override {
        *heading = 1.5;
        return TRUE;
    }
    bool isVessel(OBJHANDLE v) override { return v == this; }
    double simMJD() override { return 60000.0; }
    OBJHANDLE objectByName(const char*) override { return this; }
    void objectName(OBJHANDLE, char* name, int n) override {
        if (n > 0) {
            name[0] = '\0';
        }
    }
    bool cameraInternal() override { return true; }
    double surfaceElevation(OBJHANDLE, double, double) override { return 0.0; }
    double altitude(OBJHANDLE) override { return altitudeM; }
    double airspeed(OBJHANDLE) override { return airspeedMs; }
    double mass(OBJHANDLE) override { return 94000.0; }
    double dynPressure(OBJHANDLE) override { return 2000.0; }
    double aoa(OBJHANDLE) override { return 0.6; }
    double slipAngle(OBJHANDLE) override { return 0.01; }
    double pitch(OBJHANDLE) override { return 0.1; }
    double bank(OBJHANDLE) override { return 0.2; }
    bool horizonAirspeedVector(OBJHANDLE, VECTOR3& out) override {
        out = horizon;
        return true;
    }
    bool groundspeedVector(OBJHANDLE, REFFRAME, VECTOR3& out) override {
        out = horizon;
        return true;
    }
    OBJHANDLE equPos(OBJHANDLE, double& lng, double& lat, double& rad) override {
        lng = -1.4;
        lat = 0.4;
        rad = 6371010.0 + altitudeM;
        return this;
    }
    void relativePos(OBJHANDLE, OBJHANDLE, VECTOR3& out) override { out = position; }
    void relativeVel(OBJHANDLE, OBJHANDLE, VECTOR3& out) override { out = velocity; }
    void angularVel(OBJHANDLE, VECTOR3& out) override { out = VECTOR3{0.001, -0.002, 0.003}; }
    OBJHANDLE surfaceRef(OBJHANDLE) override { return this; }
    void setThrusterGroupLevel(OBJHANDLE, THGROUP_TYPE, double) override {}
    double thrusterGroupLevel(OBJHANDLE, THGROUP_TYPE) override { return 0.0; }
    THGROUP_HANDLE thrusterGroupHandle(OBJHANDLE, THGROUP_TYPE) override { return nullptr; }
    DWORD groupThrusterCount(OBJHANDLE, THGROUP_TYPE) override { return 0; }
    DWORD thrusterCount(OBJHANDLE) override { return 0; }
    THRUSTER_HANDLE thrusterHandleByIndex(OBJHANDLE, DWORD) override { return nullptr; }
    void thrusterDir(OBJHANDLE, THRUSTER_HANDLE, VECTOR3& out) override { out = VECTOR3{0.0, 0.0, 1.0}; }
    double thrusterMax(OBJHANDLE, THRUSTER_HANDLE) override { return 0.0; }
    double thrusterIsp(OBJHANDLE, THRUSTER_HANDLE) override { return 0.0; }
    bool groundContact(OBJHANDLE) override { return false; }
    void setWheelbrakeLevel(OBJHANDLE, double, int, bool) override {}
    void addForce(OBJHANDLE, const VECTOR3&, const VECTOR3&) override {}
    int sendBufferedKey(OBJHANDLE, DWORD, bool, const char*) override { return 0; }

    // ---- WindowsBackend ----
    LRESULT sendDlgItemMessage(HWND, int, UINT, WPARAM, LPARAM) override { return 0; }
    UINT getDlgItemText(HWND, int, LPSTR text, int cchMax) override {
        if (cchMax > 0) {
            text[0] = '\0';
        }
        return 0;
    }
    BOOL setDlgItemText(HWND, int, LPCSTR) override { return TRUE; }
    SHORT keyState(int) override { return 0; }
    HDC getDC(HWND) override { return reinterpret_cast<HDC>(this); }
    int releaseDC(HWND, HDC) override { return 1; }
    HPEN createPen(int, int, COLORREF) override { return reinterpret_cast<HPEN>(this); }
    HGDIOBJ selectObject(HDC, HGDIOBJ) override { return nullptr; }
    BOOL deleteObject(HGDIOBJ) override { return TRUE; }
    HGDIOBJ stockObject(int) override { return reinterpret_cast<HGDIOBJ>(this); }
    COLORREF setTextColor(HDC, COLORREF) override { return 0; }
    COLORREF setBkColor(HDC, COLORREF) override { return 0; }
    int setBkMode(HDC, int) override { return 0; }
    BOOL arc(HDC, int, int, int, int, int, int, int, int) override { return TRUE; }
    BOOL moveToEx(HDC, int, int, LPPOINT) override { return TRUE; }
    BOOL lineTo(HDC, int, int) override { return TRUE; }

    // Loads the module with its render window and panel over this vessel, and
    // flies the first step at simulation time zero: the autopilot is engaged.
    void startEngagedModule() {
        opcDLLInit(nullptr);
        opcOpenRenderViewport(reinterpret_cast<HWND>(this), 800, 600, FALSE);
        gPluginState.panelWindow = reinterpret_cast<HWND>(this);
        gPluginState.statusWindow = reinterpret_cast<HWND>(this);
        captureVessel(gPluginState, &vesselInterface);
        opcPreStep(0.0, 0.02, 60000.0);
    }
    void stopModule() {
        opcCloseRenderViewport();
        opcDLLExit(nullptr);
    }

    // Puts the vessel in the atmosphere (40 km, 2 km/s) or back in orbit.
    void setAtmospheric(bool atmospheric) {
        altitudeM = atmospheric ? 40000.0 : 300000.0;
        airspeedMs = atmospheric ? 2000.0 : 7700.0;
        horizon = atmospheric ? VECTOR3{1900.0, -40.0, 600.0} : VECTOR3{7300.0, -50.0, 100.0};
    }
};
