// De-orbit burn sequence, run in orbital phases 0 to 4: the attitude errors
// toward the burn attitude, the wait for the burn window, and the firing and
// stopping of the burn group.
#include "guidance/orbital_guidance.h"

#include "host/numeric_guards.h"
#include "host/status_line.h"
#include "navdata/spherical.h"
#include "panel/status_format.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace {

constexpr double kAlignedError = 0.5 * kRadPerDeg;        // rad, all three axes within it: burn attitude reached
constexpr double kBurnStopPeriapsis = 6430000.0;   // m, the burn goes on while the periapsis is not below it
constexpr double kPitchRateGain = 2.0;             // s, rate damping of the pitch error
constexpr double kYawRollRateGain = 5.0;           // s, rate damping of the yaw and roll errors
constexpr double kBurnOn = 1.0;                    // burn group level while firing
constexpr double kBurnOff = 0.0;
constexpr std::size_t kStatusTextSize = 80; // characters, terminator included: the status line's width

} // namespace

void trackBurnWindow(PluginState& s, const OrbitalStep& step) {
    if (step.predictedDistance >= s.eiDistance) {
        s.burnWindowAhead = 1;
    } else if (step.simTime == 0.0 || step.predictedDistance <= s.eiDistance - kBurnWindowDepth) {
        // Inside eiDistance with no earlier prediction of this pass (the
        // start of a run), or past the window: the next pass is the one.
        s.burnWindowAhead = 0;
    }
}

bool insideBurnWindow(const PluginState& s, const OrbitalStep& step) {
    return s.burnWindowAhead != 0 && step.predictedDistance < s.eiDistance &&
           step.predictedDistance > s.eiDistance - kBurnWindowDepth && step.crossRange <= kWideCrossRange;
}

bool waitForNextPass(PluginState& s, const OrbitalStep& step) {
    // Armed from the panel, the sequence holds the burn attitude whatever the
    // pass, as the pilot asked; only its burn waits for the window.
    if (s.modeRequest != 0 || s.orbitPhase > kOrbitPhaseBurn || s.burnTimerSet != 0 || s.burnWindowAhead != 0 ||
        !(step.predictedDistance < s.eiDistance)) {
        return false;
    }
    // Back to orienting: the display and its wait run again until the next
    // pass comes; nothing is held until then.
    s.orbitPhase = kOrbitPhaseOrienting;
    showPrediction(s, step);
    return true;
}

void runBurnSequence(PluginState& s, OrbitalStep& step) {
    if (s.orbitPhase > kOrbitPhasePitchRate) {
        return;
    }
    const VECTOR3& rates = step.bodyRates;

    // Wanted thrust axis in the local horizon frame, then turned into the
    // vessel's pitch and bank.
    const double flightPath = std::atan(step.radialVelocity / std::sqrt(step.eastVelocity * step.eastVelocity +
                                                                        step.southVelocity * step.southVelocity));
    const double headingOffset = step.velocityHeading + s.burnYaw - step.vesselHeading;
    const double pitch = step.vesselPitch;
    const double bank = step.vesselBank;
    const double x1 = std::cos(headingOffset);
    const double y1 = -std::sin(headingOffset);
    const double up = std::sin(flightPath + s.burnPitch);
    const double x2 = x1 * std::cos(pitch) - up * std::sin(pitch);
    const double z2 = x1 * std::sin(pitch) + up * std::cos(pitch);
    const double z3 = z2 * std::cos(bank) - y1 * std::sin(bank);
    const double y3 = y1 * std::cos(bank) + z2 * std::sin(bank);
    step.rcsPitchError = wrapHalfTurn(unitAsin(z3) + kPitchRateGain * rates.x);
    step.rcsYawError = wrapHalfTurn(headingFromComponents(x2, y3) - kYawRollRateGain * rates.y);
    step.rcsRollError = wrapHalfTurn((s.burnRoll - bank) + kYawRollRateGain * rates.z);

    if (std::fabs(step.rcsRollError) < kAlignedError && std::fabs(step.rcsPitchError) < kAlignedError &&
        std::fabs(step.rcsYawError) < kAlignedError) {
        s.orbitPhase = kOrbitPhaseBurn;
    }
    // One text per step, the one the step ends on.
    char text[kStatusTextSize];
    if (s.orbitPhase != kOrbitPhaseBurn) {
        formatStatusText(text, sizeof text, "Orienting, Dist %4.2lfM Cross %5.0lfkm", step.predictedDistance * 1e-6,
                         step.crossRange * 0.001);
        setStatusLine(s, text);
        return;
    }

    // Burn window: the timer starts once the entry point comes within the
    // wanted distance, and no deeper than the window, with the runway within
    // reach of cross-range. A planned duration that is not a number never
    // starts it, so the countdown never runs toward a NaN end.
    const double endTime = s.burnDuration + step.simTime;
    if (insideBurnWindow(s, step) && s.burnTimerSet == 0 && std::isfinite(endTime)) {
        s.burnTimerSet = 1;
        s.burnEndTime = endTime;
    }
    if (s.burnTimerSet == 0) {
        formatStatusText(text, sizeof text, "Waiting for Burn, dist %4.2lfM Cross %5.0lf", step.predictedDistance * 1e-6,
                      step.crossRange * 0.001);
        setStatusLine(s, text);
        return;
    }

    const THGROUP_TYPE burnGroup = s.burnGroup == 1 ? THGROUP_RETRO : THGROUP_MAIN;
    if (s.enableThrust != 0) {
        s.vessel->SetThrusterGroupLevel(burnGroup, kBurnOn);
    }
    // The trajectory still misses the entry interface.
    if (s.burnDuration != 0.0) {
        const double toGo = s.burnEndTime - step.simTime;
        if (s.enableThrust != 0) {
            formatStatusText(text, sizeof text, "Burning, %4.0lf sec to go", toGo);
        } else {
            // The pilot fires the engine by hand.
            formatStatusText(text, sizeof text, "Burn Now, %4.0lf sec to go", toGo);
        }
        setStatusLine(s, text);
        return;
    }

    // Deep enough, and the entry point lies the wanted distance before the runway.
    if (!(step.predictedDistance > s.eiDistance && step.periapsisRadius < kBurnStopPeriapsis)) {
        formatStatusText(text, sizeof text, "Downrange Err %7.0lf km", (step.predictedDistance - s.eiDistance) * 0.001);
        setStatusLine(s, text);
        return;
    }
    if (s.enableThrust != 0) {
        s.vessel->SetThrusterGroupLevel(burnGroup, kBurnOff);
        setStatusLine(s, "Orienting for EI");
    } else {
        setStatusLine(s, "Stop Burn - Orienting for EI");
    }
    if (s.vessel->GetThrusterGroupLevel(burnGroup) == 0.0) {
        s.orbitPhase = kOrbitPhasePitchRate;
    }
}
