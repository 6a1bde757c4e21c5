// Test stand-in for the host SDK's OrbiterAPI.h, written for this repository
// from the SDK's published declarations: the operations the module calls,
// declared as the SDK declares them, and the global names and macros the SDK
// defines that a module built against it must not define itself. Not the SDK.
#ifndef DOVRANE_STANDIN_ORBITERAPI_H
#define DOVRANE_STANDIN_ORBITERAPI_H

#include <windows.h>
#include <float.h>
#include <math.h>

#define DLLEXPORT __declspec(dllexport)
#define DLLIMPORT __declspec(dllimport)
#define DLLCLBK extern "C" __declspec(dllexport)
#ifdef OAPI_IMPLEMENTATION
#define OAPIFUNC DLLEXPORT
#else
#define OAPIFUNC DLLIMPORT
#endif

// Global constants of the SDK.
const double PI = 3.14159265358979323846;
const double PI05 = 1.57079632679489661923;
const double PI2 = 6.28318530717958647693;
const double RAD = PI / 180.0;
const double DEG = 180.0 / PI;
const double C0 = 299792458.0;
const double TAUA = 499.004783806;
const double AU = C0 * TAUA;
const double GGRAV = 6.67259e-11;
const double G = 9.81;
const double ATMP = 101.4e3;
const double ATMD = 1.293;

inline double normangle(double angle) {
    double a = fmod(angle, PI2);
    return a >= PI ? a - PI2 : a < -PI ? a + PI2 : a;
}
inline double posangle(double angle) {
    double a = fmod(angle, PI2);
    return a >= 0.0 ? a : a + PI2;
}
OAPIFUNC void FormatValue(char* cbuf, int n, double f, int precision = 4);

class VESSEL;

typedef void* OBJHANDLE;
typedef void* THRUSTER_HANDLE;
typedef void* THGROUP_HANDLE;
typedef void* PROPELLANT_HANDLE;
typedef void* SURFHANDLE;

typedef union {
    double data[3];
    struct { double x, y, z; };
} VECTOR3;

typedef union {
    double data[9];
    struct { double m11, m12, m13, m21, m22, m23, m31, m32, m33; };
} MATRIX3;

// Vector helpers of the SDK, by their names.
inline VECTOR3 _V(double x, double y, double z) {
    VECTOR3 v;
    v.x = x; v.y = y; v.z = z;
    return v;
}
inline VECTOR3 operator+(const VECTOR3& a, const VECTOR3& b) { return _V(a.x + b.x, a.y + b.y, a.z + b.z); }
inline VECTOR3 operator-(const VECTOR3& a, const VECTOR3& b) { return _V(a.x - b.x, a.y - b.y, a.z - b.z); }
inline VECTOR3 operator*(const VECTOR3& a, double f) { return _V(a.x * f, a.y * f, a.z * f); }
inline VECTOR3 operator/(const VECTOR3& a, double f) { return _V(a.x / f, a.y / f, a.z / f); }
inline double dotp(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VECTOR3 crossp(const VECTOR3& a, const VECTOR3& b) {
    return _V(a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - b.x * a.y);
}
inline double length(const VECTOR3& a) { return sqrt(dotp(a, a)); }
inline double dist(const VECTOR3& a, const VECTOR3& b) { return length(a - b); }
inline void normalise(VECTOR3& a) { a = a / length(a); }
inline VECTOR3 unit(const VECTOR3& a) { return a / length(a); }

typedef enum {
    THGROUP_MAIN,
    THGROUP_RETRO,
    THGROUP_HOVER,
    THGROUP_ATT_PITCHUP,
    THGROUP_ATT_PITCHDOWN,
    THGROUP_ATT_YAWLEFT,
    THGROUP_ATT_YAWRIGHT,
    THGROUP_ATT_BANKLEFT,
    THGROUP_ATT_BANKRIGHT,
    THGROUP_ATT_RIGHT,
    THGROUP_ATT_LEFT,
    THGROUP_ATT_UP,
    THGROUP_ATT_DOWN,
    THGROUP_ATT_FORWARD,
    THGROUP_ATT_BACK,
    THGROUP_USER = 0x40
} THGROUP_TYPE;

typedef enum {
    FRAME_GLOBAL,
    FRAME_LOCAL,
    FRAME_REFLOCAL,
    FRAME_HORIZON
} REFFRAME;

typedef void (*CustomFunc)(void* context);

OAPIFUNC DWORD oapiRegisterCustomCmd(char* label, char* desc, CustomFunc func, void* context);
OAPIFUNC bool oapiUnregisterCustomCmd(int cmdId);
OAPIFUNC HWND oapiOpenDialog(HINSTANCE hDLLInst, int resourceId, DLGPROC msgProc, void* context = 0);
OAPIFUNC void oapiCloseDialog(HWND hDlg);
OAPIFUNC INT_PTR oapiDefDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
OAPIFUNC VESSEL* oapiGetFocusInterface();
OAPIFUNC BOOL oapiGetFocusHeading(double* heading);
OAPIFUNC BOOL oapiGetHeading(OBJHANDLE hVessel, double* heading);
OAPIFUNC bool oapiIsVessel(OBJHANDLE hVessel);
OAPIFUNC double oapiGetSimMJD();
OAPIFUNC OBJHANDLE oapiGetObjectByName(char* name);
OAPIFUNC void oapiGetObjectName(OBJHANDLE hObj, char* name, int n);
OAPIFUNC bool oapiCameraInternal();
OAPIFUNC double oapiSurfaceElevation(OBJHANDLE hPlanet, double lng, double lat);

#endif
