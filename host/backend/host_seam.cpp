// The host layer of a build without the real host: every Orbiter and Windows
// operation that the autopilot declares is forwarded to the installed
// backend. Linked into the host program (test host, simulated host), never
// into the autopilot module, whose references it resolves at load time.
#include "host/backend/host_backend.h"
#include "host/host_files.h"

#include <string>

namespace {
OrbiterBackend* gOrbiter = nullptr; // installed Orbiter half, or null
WindowsBackend* gWindows = nullptr; // installed Windows half, or null
} // namespace

void installOrbiterBackend(OrbiterBackend* backend) { gOrbiter = backend; }
void installWindowsBackend(WindowsBackend* backend) { gWindows = backend; }
OrbiterBackend* installedOrbiterBackend() { return gOrbiter; }
WindowsBackend* installedWindowsBackend() { return gWindows; }

// ---- Host files -------------------------------------------------------------

std::FILE* hostOpenTextFile(const char* hostPath) {
    if (hostPath == nullptr || hostPath[0] == '\0') {
        return nullptr;
    }
    std::string path(hostPath);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    // A path relative to the host's working directory lives in the backend's folder.
    if (path[0] != '/') {
        if (path.rfind("./", 0) == 0) {
            path.erase(0, 2);
        }
        const char* folder = gOrbiter != nullptr ? gOrbiter->workingFolder() : nullptr;
        if (folder != nullptr && folder[0] != '\0') {
            std::string base(folder);
            if (base.back() != '/') {
                base.push_back('/');
            }
            path = base + path;
        }
    }
    // Binary mode: the line reader folds CR LF itself, as the host platform would.
    return std::fopen(path.c_str(), "rb");
}

// ---- Orbiter: free functions ------------------------------------------------

DWORD oapiRegisterCustomCmd(char* label, char* desc, CustomFunc func, void* context) {
    return gOrbiter ? gOrbiter->registerCustomCmd(label, desc, func, context) : 0;
}
bool oapiUnregisterCustomCmd(int cmdId) { return gOrbiter ? gOrbiter->unregisterCustomCmd(cmdId) : false; }
HWND oapiOpenDialog(HINSTANCE inst, int resourceId, DLGPROC proc, void* context) {
    return gOrbiter ? gOrbiter->openDialog(inst, resourceId, proc, context) : nullptr;
}
void oapiCloseDialog(HWND dlg) {
    if (gOrbiter) {
        gOrbiter->closeDialog(dlg);
    }
}
INT_PTR oapiDefDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    return gOrbiter ? gOrbiter->defDialogProc(dlg, msg, wParam, lParam) : 0;
}
VESSEL* oapiGetFocusInterface() { return gOrbiter ? gOrbiter->focusInterface() : nullptr; }
BOOL oapiGetFocusHeading(double* heading) {
    if (gOrbiter) {
        return gOrbiter->focusHeading(heading);
    }
    if (heading) {
        *heading = 0.0;
    }
    return FALSE;
}
BOOL oapiGetHeading(OBJHANDLE hVessel, double* heading) {
    if (gOrbiter) {
        return gOrbiter->heading(hVessel, heading);
    }
    if (heading) {
        *heading = 0.0;
    }
    return FALSE;
}
bool oapiIsVessel(OBJHANDLE hVessel) { return gOrbiter ? gOrbiter->isVessel(hVessel) : false; }
double oapiGetSimMJD() { return gOrbiter ? gOrbiter->simMJD() : 0.0; }
OBJHANDLE oapiGetObjectByName(char* name) { return gOrbiter ? gOrbiter->objectByName(name) : nullptr; }
void oapiGetObjectName(OBJHANDLE obj, char* name, int n) {
    if (gOrbiter) {
        gOrbiter->objectName(obj, name, n);
    } else if (name && n > 0) {
        name[0] = '\0';
    }
}
bool oapiCameraInternal() { return gOrbiter ? gOrbiter->cameraInternal() : false; }

// ---- Orbiter: VESSEL methods ------------------------------------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
const OBJHANDLE VESSEL::GetHandle() const { return hook_; }
#pragma GCC diagnostic pop
double VESSEL::GetAltitude() const { return gOrbiter ? gOrbiter->altitude(hook_) : 0.0; }
double VESSEL::GetAirspeed() const { return gOrbiter ? gOrbiter->airspeed(hook_) : 0.0; }
double VESSEL::GetMass() const { return gOrbiter ? gOrbiter->mass(hook_) : 0.0; }
double VESSEL::GetDynPressure() const { return gOrbiter ? gOrbiter->dynPressure(hook_) : 0.0; }
double VESSEL::GetAOA() const { return gOrbiter ? gOrbiter->aoa(hook_) : 0.0; }
double VESSEL::GetSlipAngle() const { return gOrbiter ? gOrbiter->slipAngle(hook_) : 0.0; }
double VESSEL::GetPitch() const { return gOrbiter ? gOrbiter->pitch(hook_) : 0.0; }
double VESSEL::GetBank() const { return gOrbiter ? gOrbiter->bank(hook_) : 0.0; }
bool VESSEL::GetHorizonAirspeedVector(VECTOR3& v) const {
    v = VECTOR3{0.0, 0.0, 0.0};
    return gOrbiter ? gOrbiter->horizonAirspeedVector(hook_, v) : false;
}
bool VESSEL::GetGroundspeedVector(REFFRAME frame, VECTOR3& v) const {
    v = VECTOR3{0.0, 0.0, 0.0};
    return gOrbiter ? gOrbiter->groundspeedVector(hook_, frame, v) : false;
}
OBJHANDLE VESSEL::GetEquPos(double& longitude, double& latitude, double& radius) const {
    longitude = latitude = radius = 0.0;
    return gOrbiter ? gOrbiter->equPos(hook_, longitude, latitude, radius) : nullptr;
}
void VESSEL::GetRelativePos(OBJHANDLE body, VECTOR3& pos) const {
    pos = VECTOR3{0.0, 0.0, 0.0};
    if (gOrbiter) {
        gOrbiter->relativePos(hook_, body, pos);
    }
}
void VESSEL::GetRelativeVel(OBJHANDLE body, VECTOR3& vel) const {
    vel = VECTOR3{0.0, 0.0, 0.0};
    if (gOrbiter) {
        gOrbiter->relativeVel(hook_, body, vel);
    }
}
void VESSEL::GetAngularVel(VECTOR3& avel) const {
    avel = VECTOR3{0.0, 0.0, 0.0};
    if (gOrbiter) {
        gOrbiter->angularVel(hook_, avel);
    }
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
const OBJHANDLE VESSEL::GetSurfaceRef() const { return gOrbiter ? gOrbiter->surfaceRef(hook_) : nullptr; }
#pragma GCC diagnostic pop
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const {
    if (gOrbiter) {
        gOrbiter->setThrusterGroupLevel(hook_, thgt, level);
    }
}
double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE thgt) const {
    return gOrbiter ? gOrbiter->thrusterGroupLevel(hook_, thgt) : 0.0;
}
THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE thgt) const {
    return gOrbiter ? gOrbiter->thrusterGroupHandle(hook_, thgt) : nullptr;
}
DWORD VESSEL::GetGroupThrusterCount(THGROUP_TYPE thgt) const {
    return gOrbiter ? gOrbiter->groupThrusterCount(hook_, thgt) : 0;
}
DWORD VESSEL::GetThrusterCount() const { return gOrbiter ? gOrbiter->thrusterCount(hook_) : 0; }
THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(DWORD idx) const {
    return gOrbiter ? gOrbiter->thrusterHandleByIndex(hook_, idx) : nullptr;
}
void VESSEL::GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const {
    dir = VECTOR3{0.0, 0.0, 0.0};
    if (gOrbiter) {
        gOrbiter->thrusterDir(hook_, th, dir);
    }
}
double VESSEL::GetThrusterMax(THRUSTER_HANDLE th) const { return gOrbiter ? gOrbiter->thrusterMax(hook_, th) : 0.0; }
double VESSEL::GetThrusterIsp(THRUSTER_HANDLE th) const { return gOrbiter ? gOrbiter->thrusterIsp(hook_, th) : 0.0; }
bool VESSEL::GroundContact() const { return gOrbiter ? gOrbiter->groundContact(hook_) : false; }
void VESSEL::SetWheelbrakeLevel(double level, int which, bool permanent) const {
    if (gOrbiter) {
        gOrbiter->setWheelbrakeLevel(hook_, level, which, permanent);
    }
}
void VESSEL::AddForce(const VECTOR3& F, const VECTOR3& r) const {
    if (gOrbiter) {
        gOrbiter->addForce(hook_, F, r);
    }
}
int VESSEL::SendBufferedKey(DWORD key, bool down, char* kstate) {
    return gOrbiter ? gOrbiter->sendBufferedKey(hook_, key, down, kstate) : 0;
}

// ---- Windows ----------------------------------------------------------------

extern "C" {
LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    return gWindows ? gWindows->sendDlgItemMessage(dlg, id, msg, wParam, lParam) : 0;
}
UINT GetDlgItemTextA(HWND dlg, int id, LPSTR text, int cchMax) {
    if (gWindows) {
        return gWindows->getDlgItemText(dlg, id, text, cchMax);
    }
    if (text && cchMax > 0) {
        text[0] = '\0';
    }
    return 0;
}
BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) { return gWindows ? gWindows->setDlgItemText(dlg, id, text) : FALSE; }
SHORT GetKeyState(int vkey) { return gWindows ? gWindows->keyState(vkey) : 0; }
HDC GetDC(HWND wnd) { return gWindows ? gWindows->getDC(wnd) : nullptr; }
int ReleaseDC(HWND wnd, HDC dc) { return gWindows ? gWindows->releaseDC(wnd, dc) : 0; }
HPEN CreatePen(int style, int width, COLORREF color) { return gWindows ? gWindows->createPen(style, width, color) : nullptr; }
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) { return gWindows ? gWindows->selectObject(dc, obj) : nullptr; }
BOOL DeleteObject(HGDIOBJ obj) { return gWindows ? gWindows->deleteObject(obj) : FALSE; }
HGDIOBJ GetStockObject(int i) { return gWindows ? gWindows->stockObject(i) : nullptr; }
COLORREF SetTextColor(HDC dc, COLORREF c) { return gWindows ? gWindows->setTextColor(dc, c) : 0; }
COLORREF SetBkColor(HDC dc, COLORREF c) { return gWindows ? gWindows->setBkColor(dc, c) : 0; }
int SetBkMode(HDC dc, int mode) { return gWindows ? gWindows->setBkMode(dc, mode) : 0; }
BOOL Arc(HDC dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return gWindows ? gWindows->arc(dc, x1, y1, x2, y2, x3, y3, x4, y4) : FALSE;
}
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT prev) { return gWindows ? gWindows->moveToEx(dc, x, y, prev) : FALSE; }
BOOL LineTo(HDC dc, int x, int y) { return gWindows ? gWindows->lineTo(dc, x, y) : FALSE; }
}
