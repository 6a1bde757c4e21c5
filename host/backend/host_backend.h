// The seam behind the host layer: whoever stands in for the Orbiter host and
// for Windows implements these two interfaces and installs them. The
// autopilot never includes this file; the test host and the simulated host
// do, and host_seam.cpp forwards every declared host operation to them.
#pragma once

#include "host/orbiter_api.h"

// The Orbiter half: free functions and VESSEL methods. A vessel is named by
// the handle the backend gave to its VESSEL (VESSEL::GetHandle).
class OrbiterBackend {
public:
    virtual ~OrbiterBackend() = default;

    // Folder that stands for the host's working directory: the autopilot's
    // relative host paths (".\Orbiter.cfg") are resolved inside it.
    virtual const char* workingFolder() const = 0;

    virtual DWORD registerCustomCmd(const char* label, const char* desc, CustomFunc func, void* context) = 0;
    virtual bool unregisterCustomCmd(int cmdId) = 0;
    virtual HWND openDialog(HINSTANCE inst, int resourceId, DLGPROC proc, void* context) = 0;
    virtual bool closeDialog(HWND dlg) = 0;
    virtual INT_PTR defDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual VESSEL* focusInterface() = 0;
    virtual BOOL focusHeading(double* heading) = 0;
    virtual BOOL heading(OBJHANDLE v, double* heading) = 0;
    // False for a handle that names no vessel, or a vessel that was deleted.
    virtual bool isVessel(OBJHANDLE v) = 0;
    virtual double simMJD() = 0;
    virtual OBJHANDLE objectByName(const char* name) = 0;
    virtual void objectName(OBJHANDLE obj, char* name, int n) = 0;
    virtual bool cameraInternal() = 0;
    // m above the planet's mean radius at a longitude and latitude (rad).
    virtual double surfaceElevation(OBJHANDLE planet, double lng, double lat) = 0;

    virtual double altitude(OBJHANDLE v) = 0;
    virtual double airspeed(OBJHANDLE v) = 0;
    virtual double mass(OBJHANDLE v) = 0;
    virtual double dynPressure(OBJHANDLE v) = 0;
    virtual double aoa(OBJHANDLE v) = 0;
    virtual double slipAngle(OBJHANDLE v) = 0;
    virtual double pitch(OBJHANDLE v) = 0;
    virtual double bank(OBJHANDLE v) = 0;
    virtual bool horizonAirspeedVector(OBJHANDLE v, VECTOR3& out) = 0;
    virtual bool groundspeedVector(OBJHANDLE v, REFFRAME frame, VECTOR3& out) = 0;
    virtual OBJHANDLE equPos(OBJHANDLE v, double& lng, double& lat, double& rad) = 0;
    virtual void relativePos(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) = 0;
    virtual void relativeVel(OBJHANDLE v, OBJHANDLE body, VECTOR3& out) = 0;
    virtual void angularVel(OBJHANDLE v, VECTOR3& out) = 0;
    virtual OBJHANDLE surfaceRef(OBJHANDLE v) = 0;
    virtual void setThrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g, double level) = 0;
    virtual double thrusterGroupLevel(OBJHANDLE v, THGROUP_TYPE g) = 0;
    virtual THGROUP_HANDLE thrusterGroupHandle(OBJHANDLE v, THGROUP_TYPE g) = 0;
    virtual DWORD groupThrusterCount(OBJHANDLE v, THGROUP_TYPE g) = 0;
    virtual DWORD thrusterCount(OBJHANDLE v) = 0;
    virtual THRUSTER_HANDLE thrusterHandleByIndex(OBJHANDLE v, DWORD idx) = 0;
    virtual void thrusterDir(OBJHANDLE v, THRUSTER_HANDLE th, VECTOR3& out) = 0;
    virtual double thrusterMax(OBJHANDLE v, THRUSTER_HANDLE th) = 0;
    virtual double thrusterIsp(OBJHANDLE v, THRUSTER_HANDLE th) = 0;
    virtual bool groundContact(OBJHANDLE v) = 0;
    virtual void setWheelbrakeLevel(OBJHANDLE v, double level, int which, bool permanent) = 0;
    virtual void addForce(OBJHANDLE v, const VECTOR3& F, const VECTOR3& r) = 0;
    // A key event for the vessel's own key handling (host key code).
    virtual int sendBufferedKey(OBJHANDLE v, DWORD key, bool down, const char* kstate) = 0;
};

// The Windows half: dialog items, keyboard and drawing.
class WindowsBackend {
public:
    virtual ~WindowsBackend() = default;

    virtual LRESULT sendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual UINT getDlgItemText(HWND dlg, int id, LPSTR text, int cchMax) = 0;
    virtual BOOL setDlgItemText(HWND dlg, int id, LPCSTR text) = 0;
    virtual SHORT keyState(int vkey) = 0;
    virtual HDC getDC(HWND wnd) = 0;
    virtual int releaseDC(HWND wnd, HDC dc) = 0;
    virtual HPEN createPen(int style, int width, COLORREF color) = 0;
    virtual HGDIOBJ selectObject(HDC dc, HGDIOBJ obj) = 0;
    virtual BOOL deleteObject(HGDIOBJ obj) = 0;
    virtual HGDIOBJ stockObject(int i) = 0;
    virtual COLORREF setTextColor(HDC dc, COLORREF c) = 0;
    virtual COLORREF setBkColor(HDC dc, COLORREF c) = 0;
    virtual int setBkMode(HDC dc, int mode) = 0;
    virtual BOOL arc(HDC dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) = 0;
    virtual BOOL moveToEx(HDC dc, int x, int y, LPPOINT prev) = 0;
    virtual BOOL lineTo(HDC dc, int x, int y) = 0;
};

// Install (or, with null, remove) the backends. Until one is installed the
// host operations answer as a host with nothing in it would: zero, null,
// false.
void installOrbiterBackend(OrbiterBackend* backend);
void installWindowsBackend(WindowsBackend* backend);
OrbiterBackend* installedOrbiterBackend();
WindowsBackend* installedWindowsBackend();
