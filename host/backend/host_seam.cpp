// The host layer of a build without the real host: every Orbiter and Windows
// operation that the autopilot declares is forwarded to the installed
// backend. Linked into the host program (test host, simulated host), never
// into the autopilot module, whose references it resolves at load time.
#include "host/backend/host_backend.h"
#include "host/host_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
OrbiterBackend* gOrbiter = nullptr; // installed Orbiter half, or null
WindowsBackend* gWindows = nullptr; // installed Windows half, or null

// A regular file opened for reading, without waiting: a FIFO or a device in
// the host's folder would hold the module's read (and the host) for ever.
std::FILE* openRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return nullptr;
    }
    // Binary mode: the line reader folds CR LF itself, as the host platform would.
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}
} // namespace

void installOrbiterBackend(OrbiterBackend* backend) { gOrbiter = backend; }
void installWindowsBackend(WindowsBackend* backend) { gWindows = backend; }
OrbiterBackend* installedOrbiterBackend() { return gOrbiter; }
WindowsBackend* installedWindowsBackend() { return gWindows; }

// ---- Host files -------------------------------------------------------------

namespace {

// A host path as a path of this machine: backslashes become slashes, and a
// path relative to the host's working directory lives in the backend's folder.
std::string localPath(const char* hostPath) {
    std::string path(hostPath);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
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
    return path;
}

// A folder listing under way: the folder, the pattern its entries must match.
struct FolderSearch {
    DIR* dir = nullptr;
    std::string folder;
    std::string pattern;
};

// The platform's wildcards, in any case as its file names: * any run, ? one character.
bool matchesPattern(const char* pattern, const char* name) {
    if (*pattern == '\0') {
        return *name == '\0';
    }
    if (*pattern == '*') {
        for (const char* rest = name;; ++rest) {
            if (matchesPattern(pattern + 1, rest)) {
                return true;
            }
            if (*rest == '\0') {
                return false;
            }
        }
    }
    if (*name == '\0') {
        return false;
    }
    const bool same = *pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                             std::tolower(static_cast<unsigned char>(*name));
    return same && matchesPattern(pattern + 1, name + 1);
}

// The next entry that matches, or false at the end of the folder.
bool nextMatch(FolderSearch& search, WIN32_FIND_DATAA& data) {
    while (dirent* entry = readdir(search.dir)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (length >= MAX_PATH || !matchesPattern(search.pattern.c_str(), entry->d_name)) {
            continue;
        }
        data = WIN32_FIND_DATAA{};
        struct stat info {};
        if (stat((search.folder + "/" + entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        }
        std::memcpy(data.cFileName, entry->d_name, length + 1);
        return true;
    }
    return false;
}

} // namespace

std::FILE* hostOpenTextFile(const char* hostPath) {
    if (hostPath == nullptr || hostPath[0] == '\0') {
        return nullptr;
    }
    // Binary mode: the line reader folds CR LF itself, as the host platform would.
    return openRegularFile(localPath(hostPath));
}

// ---- Windows: folder listing --------------------------------------------------
// Answered from the backend's working folder, as the platform answers from
// the host's, with the entries in the order this machine lists them.

extern "C" {
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA data) {
    if (fileName == nullptr || fileName[0] == '\0' || data == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = localPath(fileName);
    const std::size_t slash = path.rfind('/');
    auto* search = new FolderSearch;
    search->folder = slash == std::string::npos ? "." : path.substr(0, slash);
    search->pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    search->dir = opendir(search->folder.empty() ? "/" : search->folder.c_str());
    if (search->dir == nullptr || !nextMatch(*search, *data)) {
        if (search->dir != nullptr) {
            closedir(search->dir);
        }
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    return search;
}
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE || data == nullptr) {
        return FALSE;
    }
    return nextMatch(*static_cast<FolderSearch*>(find), *data) ? TRUE : FALSE;
}
BOOL FindClose(HANDLE find) {
    if (find == nullptr || find == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    auto* search = static_cast<FolderSearch*>(find);
    closedir(search->dir);
    delete search;
    return TRUE;
}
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
double oapiSurfaceElevation(OBJHANDLE hPlanet, double lng, double lat) {
    return gOrbiter ? gOrbiter->surfaceElevation(hPlanet, lng, lat) : 0.0;
}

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
