// Entry-interface alignment after the burn (pitch rate, coasting, entry
// attitude) and the thruster attitude hold that ends every orbital step
// that gets this far, with the flight director.
#include "control/flight_director.h"

#include "guidance/orbital_guidance.h"
#include "host/numeric_guards.h"
#include "host/status_line.h"
#include "navdata/spherical.h"
#include "panel/status_format.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace {

constexpr double kPitchRateDeadBand = 0.0005 * kRadPerDeg;  // rad/s, pitch-rate error that ends phase 4
constexpr double kPitchRateLevelGain = 20.0;         // level per rad/s of pitch-rate error
constexpr double kEntryHoldRadius = 6496010.0;       // m, 3 km outside the entry interface
constexpr double kRollOnlyBank = 10.0 * kRadPerDeg;         // rad, beyond it only the roll is corrected
constexpr double kHoldDeadBand = 0.25 * kRadPerDeg;         // rad, attitude error below which an axis does not fire
constexpr double kHoldLevelGain = 6.0;               // level per rad of attitude error
constexpr double kPitchRateGain = 2.0;               // s, rate damping of the pitch error
constexpr double kYawRollRateGain = 5.0;             // s, rate damping of the yaw and roll errors
constexpr double kDirectorScale = 0.2;               // director units per degree (1 unit = 5 deg)
constexpr double kThreeQuarterTurn = 1.5 * kHalfTurn; // rad
constexpr std::size_t kStatusTextSize = 80; // characters, terminator included: the status line's width
constexpr double kNoThrust = 0.0;            // level
constexpr double kFullThrust = 1.0;          // level: the host's range is 0..1

// The attitude groups in the order the hold drives them: pitch, roll, yaw.
constexpr THGROUP_TYPE kAttitudeGroups[] = {THGROUP_ATT_PITCHDOWN, THGROUP_ATT_PITCHUP, THGROUP_ATT_BANKLEFT,
                                            THGROUP_ATT_BANKRIGHT, THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT};

// Bit of an attitude group (3..8) in heldAttitudeGroups.
std::uint8_t groupBit(THGROUP_TYPE group) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(group - THGROUP_ATT_PITCHUP));
}

// Levels pass through here on their way to the host: a level computed from
// an error outside the formulas' domain becomes 0 (no firing), and a level
// beyond full thrust (the hold's gain is not limited) becomes 1, the range
// the host's SDK gives the level. The groups left firing are remembered, so
// that a step that ends before the hold, or the hand-over to the
// atmosphere, can stop them.
void setLevel(PluginState& s, THGROUP_TYPE group, double level) {
    const double safeLevel = atmosLimit(finiteOr(level, 0.0), kNoThrust, kFullThrust);
    s.vessel->SetThrusterGroupLevel(group, safeLevel);
    if (safeLevel != 0.0) {
        s.heldAttitudeGroups = static_cast<std::uint8_t>(s.heldAttitudeGroups | groupBit(group));
    } else {
        s.heldAttitudeGroups = static_cast<std::uint8_t>(s.heldAttitudeGroups & ~groupBit(group));
    }
}

double flightPathAngle(const OrbitalStep& step) {
    return std::atan(step.radialVelocity /
                     std::sqrt(step.eastVelocity * step.eastVelocity + step.southVelocity * step.southVelocity));
}

// Phase 4: a pitch rate that turns the nose to the entry angle of attack by
// the time the vessel reaches the entry interface.
void setPitchRate(PluginState& s, OrbitalStep& step) {
    const double d = step.vesselHeading - step.velocityHeading;
    double pitchChange;
    if (d < kQuarterTurn || d > kThreeQuarterTurn) {
        pitchChange = s.entryAoa - step.vesselPitch; // nose along the velocity
    } else {
        pitchChange = s.entryAoa + step.vesselPitch + kHalfTurn; // nose against it
    }
    const double q = step.bodyRates.x - (pitchChange - step.eiTravelAngle) / step.timeToEi;
    setLevel(s, THGROUP_ATT_PITCHDOWN, q > kPitchRateDeadBand ? kPitchRateLevelGain * q : 0.0);
    setLevel(s, THGROUP_ATT_PITCHUP, q < -kPitchRateDeadBand ? -kPitchRateLevelGain * q : 0.0);
    step.rcsYawError = 0.0;
    step.rcsRollError = 0.0;
    setStatusLine(s, "Setting Pitch Rate");
    if (std::fabs(q) < kPitchRateDeadBand) {
        s.orbitPhase = kOrbitPhaseCoasting;
    }
    step.rcsPitchError = 0.0;
}

// Phase 6: hold the entry angle of attack and bank, no sideslip.
void holdEntryAttitude(PluginState& s, OrbitalStep& step) {
    const double aoa = step.vesselPitch - flightPathAngle(step);
    step.rcsRollError = (s.entryRoll - step.vesselBank) + kYawRollRateGain * step.bodyRates.z;
    step.rcsYawError = s.vessel->GetSlipAngle() - kYawRollRateGain * step.bodyRates.y;
    if (step.orbitRadius <= kEntryHoldRadius) {
        step.rcsPitchError = (aoa - s.entryAoa) + kPitchRateGain * step.bodyRates.x;
        const double distance =
            greatCircleDistance(step.vesselLatitude, step.vesselLongitude, s.thresholdLat, s.thresholdLon);
        // The second figure is the cross-range of the last prediction (km).
        char text[kStatusTextSize];
        formatStatusText(text, sizeof text, "Orienting for EI Dist %4.2lfM %5.0lf", distance * 1e-6,
                      s.lastCrossRange * 0.001);
        setStatusLine(s, text);
    } else {
        // Climbed back out: keep the nose along the flight path.
        step.rcsPitchError = aoa + kPitchRateGain * step.bodyRates.x;
    }
    if (std::fabs(step.vesselBank) > kRollOnlyBank) {
        step.rcsPitchError = 0.0;
        step.rcsYawError = 0.0;
    }
}

// One axis of the hold: the group for a positive error, then the one for a
// negative error. A zero error or a disabled axis leaves both as they are.
void holdAxis(PluginState& s, double error, std::uint8_t enabled, THGROUP_TYPE positiveGroup,
              THGROUP_TYPE negativeGroup) {
    if (error == 0.0 || enabled == 0) {
        return;
    }
    setLevel(s, positiveGroup, error >= kHoldDeadBand ? kHoldLevelGain * error : 0.0);
    setLevel(s, negativeGroup, error <= -kHoldDeadBand ? -kHoldLevelGain * error : 0.0);
}

} // namespace

void runEntryAlignment(PluginState& s, OrbitalStep& step) {
    // Phases 4, 5 and 6 may follow each other within one step.
    if (s.orbitPhase == kOrbitPhasePitchRate) {
        setPitchRate(s, step);
    }
    if (s.orbitPhase == kOrbitPhaseCoasting) {
        setStatusLine(s, "Coasting to EI");
        step.rcsPitchError = 0.0;
        step.rcsYawError = 0.0;
        step.rcsRollError = 0.0;
        if (step.orbitRadius < kEntryHoldRadius) {
            s.orbitPhase = kOrbitPhaseEntryAttitude;
        }
    }
    if (s.orbitPhase == kOrbitPhaseEntryAttitude) {
        holdEntryAttitude(s, step);
    }

    // Attitude hold by the thruster pairs: pitch, roll, yaw.
    holdAxis(s, step.rcsPitchError, s.enablePitch, THGROUP_ATT_PITCHDOWN, THGROUP_ATT_PITCHUP);
    holdAxis(s, step.rcsRollError, s.enableRoll, THGROUP_ATT_BANKLEFT, THGROUP_ATT_BANKRIGHT);
    holdAxis(s, step.rcsYawError, s.enableYaw, THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT);

    if (s.enableFlightDirector != 0) {
        drawFlightDirector(s, -kDirectorScale * step.rcsYawError / kRadPerDeg, kDirectorScale * step.rcsPitchError / kRadPerDeg,
                           -step.rcsRollError, step.stepLength);
    }
}

void releaseHeldAttitudeGroups(PluginState& s) {
    if (s.heldAttitudeGroups == 0 || s.vessel == nullptr) {
        return;
    }
    for (THGROUP_TYPE group : kAttitudeGroups) {
        if ((s.heldAttitudeGroups & groupBit(group)) != 0) {
            s.vessel->SetThrusterGroupLevel(group, 0.0);
        }
    }
    s.heldAttitudeGroups = 0;
}
