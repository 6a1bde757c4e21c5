// Test stand-in for the host SDK's VesselAPI.h, written for this repository
// from the SDK's published declarations of the VESSEL methods the module
// calls (the class has many more in the SDK). Not the SDK.
#ifndef DOVRANE_STANDIN_VESSELAPI_H
#define DOVRANE_STANDIN_VESSELAPI_H

#include "OrbiterAPI.h"

class OAPIFUNC VESSEL {
public:
    VESSEL(OBJHANDLE hVessel, int fmodel = 1);
    virtual ~VESSEL();
    const OBJHANDLE GetHandle() const;
    double GetMass() const;
    const OBJHANDLE GetSurfaceRef() const;
    double GetAltitude() const;
    double GetPitch() const;
    double GetBank() const;
    double GetAirspeed() const;
    bool GetHorizonAirspeedVector(VECTOR3& v) const;
    bool GetGroundspeedVector(REFFRAME frame, VECTOR3& v) const;
    double GetAOA() const;
    double GetSlipAngle() const;
    double GetDynPressure() const;
    OBJHANDLE GetEquPos(double& longitude, double& latitude, double& radius) const;
    void GetRelativePos(OBJHANDLE hRef, VECTOR3& pos) const;
    void GetRelativeVel(OBJHANDLE hRef, VECTOR3& vel) const;
    void GetAngularVel(VECTOR3& avel) const;
    DWORD GetThrusterCount() const;
    THRUSTER_HANDLE GetThrusterHandleByIndex(DWORD idx) const;
    void GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const;
    double GetThrusterMax(THRUSTER_HANDLE th) const;
    double GetThrusterIsp(THRUSTER_HANDLE th) const;
    THGROUP_HANDLE GetThrusterGroupHandle(THGROUP_TYPE thgt) const;
    DWORD GetGroupThrusterCount(THGROUP_TYPE thgt) const;
    void SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const;
    double GetThrusterGroupLevel(THGROUP_TYPE thgt) const;
    bool GroundContact() const;
    void SetWheelbrakeLevel(double level, int which = 0, bool permanent = true) const;
    void AddForce(const VECTOR3& F, const VECTOR3& r) const;
    int SendBufferedKey(DWORD key, bool down = true, char* kstate = 0);

private:
    void* vessel_; // the host's own
    short flightmodel_;
    short version_;
};

#endif
