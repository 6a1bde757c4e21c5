// Adapting the autopilot to the vessel it has just captured: which thrusters
// fly the de-orbit burn and at what pitch, and whether the approach starts on
// final or on one of the heading-alignment cones.
#include "panel/burn_thrusters.h"

#include "navdata/spherical.h"
#include "resources/resource.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kMinBurnAcceleration = 0.2;      // m/s^2, maximum thrust over vessel mass
constexpr double kGroup0AzimuthWindow = 20.0 * kRadPerDeg; // rad, off the +z axis
constexpr double kRetroBurnYaw = 0.0;             // rad, group 1: nose forward
constexpr double kMainBurnYaw = 180.0 * kRadPerDeg;      // rad, group 0: tail forward
constexpr int kNumberTextLength = 352;            // "%4.1lf" of any finite double

constexpr double kApproachCheckRange = 50000.0;   // m from the threshold
constexpr double kFinalMaxAltitude = 5000.0;      // m
constexpr double kFinalMaxHeadingError = 1.5707963267948966; // rad, 90 deg
constexpr double kAbeam = 1.5707963267948966;     // rad, centre 90 deg off the nose
constexpr double kAbeamTolerance = 10.0 * kRadPerDeg;    // rad
constexpr double kHacDistanceTolerance = 6000.0;  // m off the cone's radius

void setEditText(HWND window, int id, const char* text) { SetDlgItemTextA(window, id, text); }

void setEditDegrees(HWND window, int id, double radians) {
    char text[kNumberTextLength];
    std::snprintf(text, sizeof text, "%4.1lf", radians / kRadPerDeg);
    SetDlgItemTextA(window, id, text);
}

// An angle from headingFromComponents folded into (-pi, pi].
double signedAngle(double heading) { return heading > kHalfTurn ? heading - kFullTurn : heading; }


void useGroup(PluginState& s, std::int32_t group) {
    s.burnGroup = group;
    s.burnYaw = group == 1 ? kRetroBurnYaw : kMainBurnYaw;
    setEditText(s.panelWindow, IDC_BURN_YAW, group == 1 ? "0.0" : "180.0");
}

// A cone whose centre lies abeam of the nose at about its radius.
bool onCone(const PluginState& s, double lat, double lon, double hacLat, double hacLon, double heading) {
    double bearing = 0.0;
    double distance = 0.0;
    greatCircleBearingDistance(lat, lon, hacLat, hacLon, bearing, distance);
    const double offNose = wrapHalfTurn(bearing - heading);
    return std::fabs(std::fabs(offNose) - kAbeam) <= kAbeamTolerance &&
           std::fabs(distance - s.hacRadius) < kHacDistanceTolerance;
}

} // namespace

int surveyBurnThrusters(PluginState& s) {
    s.burnThrust = 0.0;
    s.burnMassFlow = 0.0;
    s.burnPitch = 0.0;
    if (s.vessel == nullptr) {
        return 0;
    }
    const VESSEL& v = *s.vessel;
    const DWORD n = v.GetThrusterCount();
    const double mass = v.GetMass();
    int count = 0;
    for (DWORD i = 0; i < n; ++i) {
        THRUSTER_HANDLE th = v.GetThrusterHandleByIndex(i);
        VECTOR3 d{0.0, 0.0, 0.0};
        v.GetThrusterDir(th, d);
        // Angle about the y axis from +z, and out of the x-z plane toward +y.
        const double azimuth = signedAngle(headingFromComponents(d.z, -d.x));
        const double elevation = signedAngle(headingFromComponents(std::sqrt(d.x * d.x + d.z * d.z), d.y));
        const double maxThrust = v.GetThrusterMax(th);
        const double isp = v.GetThrusterIsp(th);
        // A vessel without positive mass, or a thruster without a positive
        // specific impulse, would give no finite acceleration or mass flow.
        if (!(mass > 0.0) || !(isp > 0.0) || !std::isfinite(maxThrust) || !std::isfinite(elevation)) {
            continue;
        }
        const bool strongEnough = maxThrust / mass > kMinBurnAcceleration;
        const bool pointsRight =
            s.burnGroup == 1 ? d.z < 0.0 : (std::fabs(azimuth) < kGroup0AzimuthWindow && d.z > 0.0);
        if (!strongEnough || !pointsRight) {
            continue;
        }
        s.burnThrust += maxThrust;
        s.burnMassFlow += maxThrust / isp;
        s.burnPitch -= elevation;
        ++count;
    }
    return count;
}

void chooseBurnThrusters(PluginState& s) {
    if (s.vessel == nullptr) {
        return;
    }
    // A retro group with thrusters in it flies the burn nose forward;
    // otherwise the main engines, tail forward. The host hands out a handle
    // for every default group, an empty one too: the handle alone says
    // nothing of what the group would burn.
    const bool retro = s.vessel->GetThrusterGroupHandle(THGROUP_RETRO) != nullptr &&
                       s.vessel->GetGroupThrusterCount(THGROUP_RETRO) > 0;
    useGroup(s, retro ? 1 : 0);
    setEditDegrees(s.panelWindow, IDC_BURN_ROLL, s.burnRoll);
    int count = surveyBurnThrusters(s);
    if (count == 0 && s.burnGroup == 1) {
        useGroup(s, 0);
        count = surveyBurnThrusters(s);
    }
    // An empty main group would burn nothing: no burn thruster.
    if (s.burnGroup == 0 && s.vessel->GetGroupThrusterCount(THGROUP_MAIN) == 0) {
        s.burnThrust = 0.0;
        s.burnMassFlow = 0.0;
        s.burnPitch = 0.0;
        count = 0;
    }
    // Minus the mean elevation of the burn thrusters.
    if (count > 1) {
        s.burnPitch = s.burnPitch / count;
    }
    setEditDegrees(s.panelWindow, IDC_BURN_PITCH, s.burnPitch);
}

void checkApproachPhase(PluginState& s) {
    if (s.vessel == nullptr) {
        return;
    }
    const VESSEL& v = *s.vessel;
    double lon = 0.0;
    double lat = 0.0;
    double radius = 0.0;
    v.GetEquPos(lon, lat, radius);
    const double height = v.GetAltitude() - s.runwayElevation; // m above the runway
    double bearing = 0.0;
    double distance = 0.0;
    greatCircleBearingDistance(lat, lon, s.thresholdLat, s.thresholdLon, bearing, distance);
    if (!(distance <= kApproachCheckRange)) {
        return; // too far (or no defined distance): the flags stay as they are
    }
    double heading = 0.0;
    oapiGetFocusHeading(&heading);
    const double headingError = wrapHalfTurn(heading - s.runwayBearing);
    if (height < kFinalMaxAltitude && std::fabs(headingError) < kFinalMaxHeadingError) {
        s.onFinal = 1;
        s.onHac = 1;
        return;
    }
    const double bank = v.GetBank();
    // HAC A is flown clockwise, in right turns: the right wing is down, so
    // the host's bank (+ left wing down) is negative.
    if (onCone(s, lat, lon, s.hacALat, s.hacALon, heading) && bank < 0.0) {
        s.hacSide = 1;
        s.onHac = 1;
        return;
    }
    // HAC B is flown anticlockwise, in left turns: the left wing is down, so
    // the host's bank is positive. Wings level is on neither cone.
    if (onCone(s, lat, lon, s.hacBLat, s.hacBLon, heading) && bank > 0.0) {
        s.hacSide = -1;
        s.onHac = 1;
    }
}
