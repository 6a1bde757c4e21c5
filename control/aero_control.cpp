// Aerodynamic attitude control below 122 km: the roll, yaw and pitch errors
// become pairs of equal and opposite forces (pure torques) at fixed points of
// the vessel; then the flight director, the end-of-step memories and the
// speedbrake drag. Runs once per atmospheric step, after the guidance phase.
#include "control/aero_control.h"

#include "control/flight_director.h"
#include "host/numeric_guards.h"

#include <cmath>

namespace {
constexpr double kHighAltitude = 100000.0;      // m, above it wings level at 40 deg
constexpr double kHighAltitudeAoa = 40.0 * kRadPerDeg; // rad

constexpr double kRateWeight = 2.0;             // s, weight of each rate in its error

// Gains grow one newton per pascal of dynamic pressure above their knee.
constexpr double kRollBaseGain = 8000.0;        // N
constexpr double kRollKnee = 1066.67;           // Pa
constexpr double kYawBaseGain = 80000.0;        // N
constexpr double kYawKnee = 1066.67;            // Pa
constexpr double kPitchBaseGain = 40000.0;      // N
constexpr double kPitchKnee = 1066.667;         // Pa

constexpr double kSaturationError = 5.0 * kRadPerDeg;  // rad, full force at and beyond it
constexpr double kLinearSlope = 0.2 / kRadPerDeg;      // per rad, reaches 1 at 5 deg
// A pair's force is held for the whole host step and its rate term is the
// change over the step, so what one step of force does to the rate grows
// with the pair's gain times the step: on long steps the yaw pair, the
// stiffest for its inertia, takes out more rate than there is, and the
// sideslip swings from side to side every few steps. Beyond the step named
// here a pair's slope falls as that step over the host's, which keeps the
// gain times the step as it is there; full force is still reached, at a
// larger error. The roll and yaw pairs keep their slope over the tuned step;
// the pitch pair, about half as stiff for its inertia, over a longer one (the
// flare needs its authority).
constexpr double kRollYawFullSlopeStep = kTunedHostStep; // s
constexpr double kPitchFullSlopeStep = 0.25;             // s

constexpr double kIntegralWeight = 2.0;         // per s

constexpr double kDirectorScale = 0.2 / kRadPerDeg;    // yaw and pitch errors in units of 5 deg

constexpr double kSpeedbrakeDragArea = 5.0;       // m^2 of drag per unit of level

// Roll pair: 7 m either side, 0.5 m below and 15 m behind the centre of mass.
constexpr VECTOR3 kRollPointLeft{-7.0, -0.5, -15.0};  // m
constexpr VECTOR3 kRollPointRight{7.0, -0.5, -15.0};  // m
// Yaw pair: 16 m aft and 16 m forward.
constexpr VECTOR3 kYawPointAft{0.0, 0.0, -16.0};      // m
constexpr VECTOR3 kYawPointFore{0.0, 0.0, 16.0};      // m
// Pitch pair: 15 m aft and 15 m forward.
constexpr VECTOR3 kPitchPointAft{0.0, 0.0, -15.0};    // m
constexpr VECTOR3 kPitchPointFore{0.0, 0.0, 15.0};    // m
constexpr VECTOR3 kCentreOfMass{0.0, 0.0, 0.0};       // m

// The share of its slope a pair keeps on a host step: all of it up to its
// full-slope step (and for a step without a value), less beyond.
double slopeShare(double fullSlopeStep, double hostStep) {
    return hostStep > fullSlopeStep ? fullSlopeStep / hostStep : 1.0;
}

double gainAbove(double baseGain, double knee, double dynamicPressure) {
    return dynamicPressure >= knee ? baseGain + (dynamicPressure - knee) : baseGain;
}

// +-1 at and beyond the error of full force (e/|e| for a finite error), a
// linear ramp inside; a share of the slope under 1 (a long host step) widens
// the ramp.
double saturate(double error, double share) {
    const double scaled = error * share;
    if (scaled >= kSaturationError) {
        return 1.0;
    }
    if (scaled <= -kSaturationError) {
        return -1.0;
    }
    return scaled * kLinearSlope;
}

// A force whose error had no value is applied as 0, so the pair still comes
// in its fixed order and count.
void addForce(const VECTOR3& force, const VECTOR3& point, const PluginState& s) {
    s.vessel->AddForce(_V(finiteOr(force.x, 0.0), finiteOr(force.y, 0.0), finiteOr(force.z, 0.0)), point);
}
} // namespace

void applyAeroControl(PluginState& s, const AtmosphericSample& sample) {
    ControlCommand& command = s.command;
    const double dt = sample.stepInterval;
    const double rollYawShare = slopeShare(kRollYawFullSlopeStep, sample.hostStep);

    // 1. Above 100 km the air is too thin to steer by: hold the entry attitude.
    if (s.altitude > kHighAltitude) {
        command.bankCommand = 0.0;
        command.aoaCommand = kHighAltitudeAoa;
    }

    // 2. Pitch error: angle of attack, or on final the flight-path angle with
    // the pitch attitude's rate as damping.
    double pitchError;
    if (command.pitchMode == kPitchModeFlightPath) {
        if (s.simTime == 0.0) {
            s.prevPitch = 0.0;
        }
        const double pitch = s.vessel->GetPitch();
        const double pitchRate = (pitch - s.prevPitch) / dt;
        pitchError = (s.flightPathAngle - command.flightPathCommand) + kRateWeight * pitchRate;
        s.prevPitch = pitch;
    } else {
        pitchError = (s.aoa - command.aoaCommand) + kRateWeight * sample.aoaRate;
    }

    // 3, 4. Roll error; the yaw law drives the sideslip to its command (zero
    // but in the flare, where it takes the crab out).
    const double rollError = (s.rollAngle - command.bankCommand) + kRateWeight * sample.rollRate;
    const double yawError = (s.sideslip - command.sideslipCommand) + kRateWeight * sample.sideslipRate;

    // 5. Roll pair: a torque about the longitudinal axis.
    if (s.enableRoll != 0) {
        const double rollForce =
            -gainAbove(kRollBaseGain, kRollKnee, sample.dynamicPressure) * saturate(rollError, rollYawShare);
        addForce(_V(0.0, rollForce, 0.0), kRollPointLeft, s);
        addForce(_V(0.0, -rollForce, 0.0), kRollPointRight, s);
    }

    // 6. On the ground only the roll law and the rollout forces act.
    if (s.touchedDown != 0) {
        return;
    }

    // 7. Yaw pair: a torque about the vertical axis.
    if (s.enableYaw != 0) {
        const double yawForce =
            gainAbove(kYawBaseGain, kYawKnee, sample.dynamicPressure) * saturate(yawError, rollYawShare);
        addForce(_V(yawForce, 0.0, 0.0), kYawPointAft, s);
        addForce(_V(-yawForce, 0.0, 0.0), kYawPointFore, s);
    }

    // 8. Pitch pair with an integral that a gap freezes. On a long host step
    // the integral grows per step at most as over the tuned step: grown over
    // the whole of a longer step it overshoots, and the entry diverges.
    if (s.enablePitch != 0) {
        if (s.simTime == 0.0) {
            s.pitchIntegral = 0.0;
        }
        const double u = gainAbove(kPitchBaseGain, kPitchKnee, sample.dynamicPressure) *
                         saturate(pitchError, slopeShare(kPitchFullSlopeStep, sample.hostStep));
        const double g = intervalFlown(sample) ? std::fmin(dt, kTunedHostStep) : 0.0;
        // An increment that is NaN or infinite leaves the integral as it was:
        // the integral has no limit to meet, and once infinite it would hold
        // the pitch pair at no force for the rest of the flight.
        s.pitchIntegral = finiteOr(s.pitchIntegral + kIntegralWeight * g * u, s.pitchIntegral);
        const double pitchForce = u + s.pitchIntegral;
        addForce(_V(0.0, pitchForce, 0.0), kPitchPointAft, s);
        addForce(_V(0.0, -pitchForce, 0.0), kPitchPointFore, s);
    }

    // 9. Flight director: yaw and pitch errors in units of 5 deg, roll in rad.
    // The director guards its own inputs (an infinite yaw or pitch error at
    // full deflection, an error without a value as none); a step length that
    // is not finite would poison its filters and counts as a reset.
    if (s.enableFlightDirector != 0) {
        drawFlightDirector(s, -kDirectorScale * yawError, kDirectorScale * pitchError, -rollError, finiteOr(dt, 0.0));
    }

    // 10. Memories from which the next step forms its rates.
    s.prevSimTime = s.simTime;
    s.prevRollAngle = s.rollAngle;
    s.prevAoa = s.aoa;
    s.prevSideslip = s.sideslip;
    s.prevVerticalSpeed = s.verticalSpeed;
    s.prevAirspeed = s.airspeed;
    s.prevFlightPathAngle = s.flightPathAngle;
    s.prevHeadingError = s.headingError;
    s.prevFlightPathError = s.flightPathError;
    s.prevAlignError = s.alignError;

    // 11. Speedbrake: drag proportional to dynamic pressure, along -z.
    if (s.command.speedbrakeArmed != 0 && s.airspeed < kSpeedbrakeMaxAirspeed) {
        addForce(_V(0.0, 0.0, -kSpeedbrakeDragArea * command.speedbrakeLevel * sample.dynamicPressure), kCentreOfMass, s);
    }
}
