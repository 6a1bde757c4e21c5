// The per-step driver: reset at simulation time zero, the engage key, the
// samples of an engaged step, mode requests and the regime split.
#include "host/step_driver.h"

#include "control/flight_director.h"
#include "guidance/atmospheric_guidance.h"
#include "guidance/orbital_guidance.h"
#include "host/status_line.h"
#include "navdata/spherical.h"

namespace {
constexpr SHORT kKeyDownBit = 0x80;             // of the key state Windows reports
constexpr int kEngageKey = 'U';                 // virtual-key code: a letter key's is its capital
constexpr int kTestLineKey = 'D';               // virtual-key code of the D key
constexpr double kResetAoaCommand = 0.6981317;  // rad, 40 deg
constexpr int kDebugLineStart = 50;             // pixel of the D-key test line's start
constexpr int kDebugLineEnd = 150;              // pixel of its end
constexpr const char* kVesselLostText = "Vessel lost";
constexpr const char* kNoLandingSiteText = "No landing site loaded";
constexpr const char* kNoProfileText = "No entry profile loaded";

bool keyDown(int virtualKey) { return (GetKeyState(virtualKey) & kKeyDownBit) != 0; }

void resetAtSimulationStart(PluginState& s) {
    s.engageState = kEngaged;
    if (s.vessel != nullptr) {
        s.prevAirspeed = s.vessel->GetAirspeed();
        s.prevAoa = s.vessel->GetAOA();
    }
    s.command.aoaCommand = kResetAoaCommand;
    s.prevRollAngle = 0.0;
    s.command.bankCommand = 0.0;
    s.prevSideslip = 0.0;
    s.prevVerticalSpeed = 0.0;
    s.verticalSpeed = 0.0;
    s.prevHeadingError = 0.0;
    s.bankSign = 0.0;
    s.orbitPhase = kOrbitPhaseOrienting;
    if (s.enableFlightDirector != 0) {
        drawFlightDirector(s, 0.0, 0.0, 0.0, 0.0);
    }
}

// U-key state machine; returns false when the autopilot is released.
bool updateEngageKey(PluginState& s) {
    if (keyDown(kEngageKey)) {
        if (s.engageState == kEngageReleased) {
            s.engageState = kEngageKeyHeldAfterRelease;
        } else if (s.engageState == kEngaged) {
            s.engageState = kEngageKeyHeldWhileEngaged;
        }
    } else if (s.engageState == kEngageKeyHeldAfterRelease) {
        s.engageState = kEngaged;
    } else if (s.engageState == kEngageKeyHeldWhileEngaged) {
        s.engageState = kEngageReleased;
        setStatusLine(s, " ");
        releaseAttitudeThrusters(s);
    }
    return s.engageState != kEngageReleased;
}

void consumeModeRequest(PluginState& s) {
    if ((s.modeRequest & kModeRequestPending) == 0) {
        return;
    }
    s.modeRequest &= 0xFF;
    if (s.modeRequest == kModeRequestPreBurn) {
        s.orbitPhase = kOrbitPhaseOrienting;
    } else if (s.modeRequest == kModeRequestPostBurn) {
        s.orbitPhase = kOrbitPhasePitchRate;
    }
}
} // namespace

void captureVessel(PluginState& s, VESSEL* vessel) {
    s.vessel = vessel;
    s.vesselHandle = vessel != nullptr ? vessel->GetHandle() : nullptr;
}

void captureFocusVessel(PluginState& s, VESSEL* focus) {
    const OBJHANDLE next = focus != nullptr ? focus->GetHandle() : nullptr;
    if (s.vessel != nullptr && s.vesselHandle != next) {
        // The hold's groups fire on the vessel left behind until someone
        // stops them: the autopilot does, while the host still has it.
        if (oapiIsVessel(s.vesselHandle)) {
            releaseHeldAttitudeGroups(s);
        }
        s.heldAttitudeGroups = 0; // they were that vessel's
    }
    captureVessel(s, focus);
}

bool keepVesselFlown(PluginState& s) {
    if (s.vessel == nullptr) {
        return false;
    }
    if (oapiIsVessel(s.vesselHandle)) {
        return true;
    }
    // Its thrusters went with it: nothing is left to release.
    captureVessel(s, nullptr);
    s.heldAttitudeGroups = 0;
    setStatusLine(s, kVesselLostText);
    return false;
}

namespace {
void flyStep(PluginState& s, double simTime, double stepLength) {
    keepVesselFlown(s);
    if (simTime == 0.0) {
        resetAtSimulationStart(s);
    }
    if (s.panelWindow == nullptr) {
        return;
    }
    if (keyDown(kTestLineKey)) {
        MoveToEx(s.viewportDC, kDebugLineStart, kDebugLineStart, nullptr);
        LineTo(s.viewportDC, kDebugLineEnd, kDebugLineEnd);
    }
    if (!updateEngageKey(s)) {
        return;
    }
    if (s.vessel == nullptr) {
        return; // nothing captured: no vessel to sample or command
    }

    DriverSample sample;
    sample.vesselMass = s.vessel->GetMass();
    s.altitude = s.vessel->GetAltitude();
    s.heightAboveRunway = s.altitude - s.runwayElevation;
    s.airspeed = s.vessel->GetAirspeed();
    if (s.airspeed < kMinimumAirspeed) {
        return;
    }
    double radius = 0.0;
    s.vessel->GetEquPos(sample.vesselLongitude, sample.vesselLatitude, radius);

    consumeModeRequest(s);

    // The host's files gave no runway (another working folder, no ConfigDir):
    // there is nothing to fly to, so neither guidance runs.
    if (s.runwayTable.entryCount == 0) {
        releaseHeldAttitudeGroups(s);
        setStatusLine(s, kNoLandingSiteText);
        return;
    }
    // No sound entry profile (Modules\Plugin\Dovrane.ini missing or damaged):
    // the entry and the terminal area would fly to no energy targets, so
    // nothing is flown from orbit on, and the pilot learns it before the burn.
    if (s.profileTable.altitude[0] == kProfileEndMarker) {
        releaseHeldAttitudeGroups(s);
        setStatusLine(s, kNoProfileText);
        return;
    }

    if (s.altitude > kRegimeSplitAltitude) {
        runOrbitalGuidance(s, simTime, stepLength, sample.vesselMass, sample.vesselLatitude, sample.vesselLongitude);
    } else {
        // Hand-over: the air takes over the attitude, the thrusters stop.
        releaseHeldAttitudeGroups(s);
        // Only the atmospheric guidance steers by the airspeed's heading.
        VECTOR3 horizonAirspeed{0.0, 0.0, 0.0};
        s.vessel->GetHorizonAirspeedVector(horizonAirspeed);
        // North component first, east second: the compass heading of the airspeed.
        sample.airspeedHeading = headingFromComponents(horizonAirspeed.z, horizonAirspeed.x);
        runAtmosphericGuidance(s, simTime, stepLength, sample);
    }
}
} // namespace

void runStepDriver(PluginState& s, double simTime, double stepLength) {
    beginStatusStep(s);
    flyStep(s, simTime, stepLength);
    // One write of the status window a step, of the text the step ended on.
    postStatusLine(s);
}
