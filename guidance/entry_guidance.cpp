// Entry guidance: from 122 km to 100 km before the HAC centre. The angle of
// attack holds the profile's airspeed, the bank magnitude its vertical speed,
// and the bank direction follows the heading error with roll reversals (the
// set-up's, to the HAC centre from the track over the ground).
// Runs once per atmospheric step while the HAC centre is 100 km away or more.
#include "guidance/atmospheric_guidance.h"

#include "host/numeric_guards.h"
#include "host/status_line.h"
#include "panel/status_format.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr double kAoaSpeedGain = 0.01;        // rad per m/s of speed error, per step
constexpr double kAoaDecelGain = 0.5;         // rad per m/s^2, per step
constexpr double kNominalDecel = 11.0;        // m/s^2, deceleration that leaves the command alone
constexpr double kBankSinkGain = 0.01;        // rad per m/s of vertical-speed error
constexpr double kBankAccelWeight = 20.0;     // s, weight of the vertical acceleration
constexpr double kMaxBank = 100.0 * kRadPerDeg;      // rad
constexpr double kSpeedbrakeArmSurplus = 50.0;    // m/s above the profile speed
constexpr double kSpeedbrakeGain = 0.03;      // level per m/s
constexpr double kSpeedbrakeDeadband = 20.0;  // m/s of surplus before the brake opens
constexpr double kMaxSpeedbrake = 2.0;        // level
constexpr double kSpeedbrakeFieldScale = 5.0; // SB field steps per unit of level
constexpr int kStatusLength = 96;             // characters of the status buffer
} // namespace

void runEntryGuidance(PluginState& s, const AtmosphericSample& sample) {
    ControlCommand& command = s.command;
    const double profileAirspeed = sample.speedTarget * runwayAirspeedFactor(s);
    const double v = s.airspeed - profileAirspeed;

    // 1. Integrate the angle of attack within the entry limits (the lower wins).
    const double aoa =
        command.aoaCommand + (kAoaSpeedGain * v + kAoaDecelGain * (sample.airspeedRate + kNominalDecel));
    command.aoaCommand = atmosLimit(numberOr(aoa, command.aoaCommand), sample.aoaLowerLimit, sample.aoaUpperLimit);

    // 2. Bank magnitude from the measured roll, direction from the hysteresis.
    const double magnitude =
        std::fabs(s.rollAngle) +
        kBankSinkGain * ((s.verticalSpeed - sample.verticalSpeedTarget) + kBankAccelWeight * sample.verticalAccel);
    command.bankCommand = atmosLimit(numberOr(magnitude, std::fabs(s.rollAngle)), 0.0, kMaxBank) * s.bankSign;

    // 3. Speed brake.
    if (s.airspeed < kSpeedbrakeMaxAirspeed && s.airspeed > profileAirspeed + kSpeedbrakeArmSurplus) {
        command.speedbrakeArmed = 1;
    }
    command.speedbrakeLevel = atmosLimit(kSpeedbrakeGain * (v - kSpeedbrakeDeadband), 0.0, kMaxSpeedbrake);

    // 4. Status: the vertical-speed target and the speed error.
    char text[kStatusLength];
    if (s.airspeed < kSpeedbrakeMaxAirspeed) {
        formatStatusText(text, sizeof text, "VS %4.2lf V %5.2lf SB%2d", sample.verticalSpeedTarget, v,
                      static_cast<int>(kSpeedbrakeFieldScale * command.speedbrakeLevel));
    } else {
        formatStatusText(text, sizeof text, "VS %4.2lf V %5.2lf", sample.verticalSpeedTarget, v);
    }
    setStatusLine(s, text);
}
