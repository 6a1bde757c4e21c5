// The Orbiter host as the autopilot sees it: the types, free functions and
// VESSEL methods it calls, declared under the host's own names and with the
// host SDK's exact parameter and return types, so that a Windows build asks
// orbiter.exe for the very symbols it exports. Whatever backend is installed
// behind host/backend/ answers them elsewhere (the test host, the simulated
// host). Built with DOVRANE_HOST_SDK, the SDK's own headers stand here instead.
#pragma once

#include "host/windows_api.h"

#if defined(DOVRANE_HOST_SDK)

#include "OrbiterAPI.h"
#include "VesselAPI.h"

#else

// Three-component vector of the host: a position, velocity, force or point,
// readable by component or as an array. The host's own layout: a union whose
// anonymous struct GCC's pedantic mode would reject.
#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4201) // nameless struct in the union
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
typedef union {
    double data[3];            // the three components in order
    struct {
        double x;              // component along the frame's first axis
        double y;              // component along the frame's second axis
        double z;              // component along the frame's third axis
    };
} VECTOR3;
#if defined(_MSC_VER)
#pragma warning(pop)
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

inline VECTOR3 _V(double x, double y, double z) {
    VECTOR3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// Opaque handles of the host's objects.
using OBJHANDLE = void*;
using THRUSTER_HANDLE = void*;
using THGROUP_HANDLE = void*;

// Frames of reference, by the host's numbers: the autopilot asks only for
// the local horizon frame (x east, y up, z north).
enum REFFRAME : int {
    FRAME_GLOBAL = 0,
    FRAME_LOCAL = 1,
    FRAME_REFLOCAL = 2,
    FRAME_HORIZON = 3,
};

// Thruster groups, by the host's numbers.
enum THGROUP_TYPE : int {
    THGROUP_MAIN = 0,
    THGROUP_RETRO = 1,
    THGROUP_HOVER = 2,
    THGROUP_ATT_PITCHUP = 3,
    THGROUP_ATT_PITCHDOWN = 4,
    THGROUP_ATT_YAWLEFT = 5,
    THGROUP_ATT_YAWRIGHT = 6,
    THGROUP_ATT_BANKLEFT = 7,
    THGROUP_ATT_BANKRIGHT = 8,
};

// The host's vessel interface. The autopilot holds a pointer to the focus
// vessel that the host hands out; it never creates one itself.
class VESSEL {
public:
    explicit VESSEL(OBJHANDLE hVessel) : hook_(hVessel) {}

    // The host's handle of this vessel. The host exports it and declares the
    // returned handle const; the qualifier is part of its name. (A VESSEL2 or
    // later interface starts with its table of virtual functions, so the
    // handle is not the object's first word.)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    const OBJHANDLE GetHandle() const;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    double GetAltitude() const;    // m above the mean surface
    double GetAirspeed() const;    // m/s relative to the local atmosphere
    double GetMass() const;        // kg, including propellant
    double GetDynPressure() const; // Pa
    double GetAOA() const;         // rad, nose above the flight path positive
    double GetSlipAngle() const;   // rad
    double GetPitch() const;       // rad, nose above the local horizon positive
    double GetBank() const;        // rad, left wing down positive

    // Airspeed in the local horizon frame: x east, y up, z north.
    bool GetHorizonAirspeedVector(VECTOR3& v) const;
    // Velocity relative to the reference body's turning surface, in a frame:
    // in FRAME_HORIZON x east, y up, z north. In still air it is the airspeed
    // vector; in wind it differs by the wind.
    bool GetGroundspeedVector(REFFRAME frame, VECTOR3& v) const;
    // Longitude, latitude (rad) and radius (m) relative to the reference body.
    OBJHANDLE GetEquPos(double& longitude, double& latitude, double& radius) const;
    // Position and velocity relative to a body, in the host's global frame
    // (ecliptic of J2000, x toward the equinox, y toward the ecliptic north).
    void GetRelativePos(OBJHANDLE body, VECTOR3& pos) const;
    void GetRelativeVel(OBJHANDLE body, VECTOR3& vel) const;
    // Body rates about the vessel's x, y and z axes, rad/s.
    void GetAngularVel(VECTOR3& avel) const;
    // Body the vessel is referenced to for surface quantities. The host
    // declares the returned handle const; the qualifier is part of its name.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-qualifiers"
#endif
    const OBJHANDLE GetSurfaceRef() const;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    void SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const;
    double GetThrusterGroupLevel(THGROUP_TYPE thgt) const;
    THGROUP_HANDLE GetThrusterGroupHandle(THGROUP_TYPE thgt) const;
    DWORD GetGroupThrusterCount(THGROUP_TYPE thgt) const;
    DWORD GetThrusterCount() const;
    THRUSTER_HANDLE GetThrusterHandleByIndex(DWORD idx) const;
    void GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const; // unit vector, vessel frame
    double GetThrusterMax(THRUSTER_HANDLE th) const;             // N
    double GetThrusterIsp(THRUSTER_HANDLE th) const;             // m/s

    bool GroundContact() const;
    void SetWheelbrakeLevel(double level, int which = 0, bool permanent = true) const;
    // A force (N) at a point (m), both in the vessel frame, for this step only.
    void AddForce(const VECTOR3& F, const VECTOR3& r) const;
    // A simulated key event handed to this vessel's own key handling, whatever
    // window has the keyboard: key by the host's key code, pressed or
    // released, with the keyboard state of 256 bytes its handler may read.
    int SendBufferedKey(DWORD key, bool down = true, char* kstate = nullptr);

private:
    OBJHANDLE hook_; // the host's handle of this vessel
};

// Custom commands in the host's menu. The host takes the label and the
// description as writable text: the autopilot hands it buffers of its own.
using CustomFunc = void (*)(void* context);
DWORD oapiRegisterCustomCmd(char* label, char* desc, CustomFunc func, void* context);
bool oapiUnregisterCustomCmd(int cmdId);

// Dialogs managed by the host.
HWND oapiOpenDialog(HINSTANCE hDLLInst, int resourceId, DLGPROC msgProc, void* context = nullptr);
void oapiCloseDialog(HWND hDlg);
INT_PTR oapiDefDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

VESSEL* oapiGetFocusInterface();
BOOL oapiGetFocusHeading(double* heading); // rad, clockwise from north, 0..2pi
// Heading of a given vessel in its local horizon, rad clockwise from north.
BOOL oapiGetHeading(OBJHANDLE hVessel, double* heading);
// Whether the handle still names a vessel: false once the vessel is deleted.
bool oapiIsVessel(OBJHANDLE hVessel);
double oapiGetSimMJD();                    // Modified Julian Date, days
OBJHANDLE oapiGetObjectByName(char* name); // writable text, as the host declares it
void oapiGetObjectName(OBJHANDLE hObj, char* name, int n);
bool oapiCameraInternal();
// Elevation of a planet's surface (m above its mean radius) at a longitude
// and latitude (rad), from the host's elevation data; 0 where it has none.
// The host stands a surface base on the ground there.
double oapiSurfaceElevation(OBJHANDLE hPlanet, double lng, double lat);

#endif // DOVRANE_HOST_SDK

// The module's entry points, as the host looks them up: the only names the
// module exports (marked on this first declaration, as MSVC requires).
#if defined(DOVRANE_MODULE_EXPORT) && defined(_WIN32)
#define DOVRANE_EXPORT __declspec(dllexport)
#elif defined(DOVRANE_MODULE_EXPORT)
#define DOVRANE_EXPORT __attribute__((visibility("default")))
#else
#define DOVRANE_EXPORT
#endif
extern "C" {
DOVRANE_EXPORT void opcDLLInit(HINSTANCE hDLL);
DOVRANE_EXPORT void opcDLLExit(HINSTANCE hDLL);
DOVRANE_EXPORT void opcPreStep(double simt, double simdt, double mjd);
DOVRANE_EXPORT void opcOpenRenderViewport(HWND hRenderWnd, DWORD width, DWORD height, BOOL fullscreen);
DOVRANE_EXPORT void opcCloseRenderViewport();
}
