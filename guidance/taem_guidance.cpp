// Terminal-area energy management: from 100 km to the HAC. Angle of attack
// on an airspeed schedule trimmed by the vertical-speed error; S-turns to
// shed surplus speed, else steering onto the tangent of the HAC circle;
// wings level within two HAC radii until the turn starts. The heading error
// of the S-turns and the steering is the set-up's, from the track over the
// ground. Runs once per atmospheric step inside 100 km of the HAC centre
// before the turn.
#include "guidance/atmospheric_guidance.h"

#include "host/numeric_guards.h"
#include "host/status_line.h"
#include "panel/status_format.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr double kSpeedbrakeGain = 0.03;      // level per m/s
constexpr double kSpeedbrakeDeadband = 20.0;  // m/s of surplus before the brake opens
constexpr double kMaxSpeedbrake = 2.0;        // level
constexpr double kSpeedbrakeFieldScale = 5.0; // SB field steps per unit of level

// Angle-of-attack schedule: 9 deg at 457 m/s rising to 16 deg at 914 m/s.
constexpr double kAoaBaseMin = 9.0 * kRadPerDeg;                      // rad
constexpr double kAoaBaseMax = 16.0 * kRadPerDeg;                     // rad
constexpr double kAoaBaseSpeed = 457.0;                        // m/s
constexpr double kAoaBaseSlope = 0.015317286652078774 * kRadPerDeg;   // rad per m/s (7 deg over 457 m/s)
constexpr double kAoaSinkGain = 0.001;                         // rad per m/s of vertical-speed error
constexpr double kAoaTrimLimit = 3.0 * kRadPerDeg;                    // rad either side of the schedule

constexpr double kSTurnDistance = 20000.0;    // m, S-turns and tangent steering at or beyond
constexpr double kSTurnSinkGain = 0.025;      // rad per m/s of vertical-speed error
constexpr double kSTurnAccelWeight = 15.0;    // s
constexpr double kSTurnMaxBank = 70.0 * kRadPerDeg;  // rad
constexpr double kTangentGain = 5.0;          // rad of bank per rad of tangent error
constexpr double kTangentRateGain = 2.0;      // s
constexpr double kTangentMaxBank = 55.0 * kRadPerDeg; // rad
constexpr double kAlignMaxBank = 45.0 * kRadPerDeg;  // rad
constexpr double kCoastRadii = 2.0;           // wings level within this many HAC radii
constexpr double kMetresPerKm = 1000.0;
// Departure: no S-turns while the vessel's energy (height plus speed height)
// is more than this below the profile's at its distance, however fast it is
// for that distance. Early in the terminal area a vessel low on its profile
// but fast for it (in strong upper winds, or with a few percent less lift)
// S-turned away the energy it then missed: a vessel with lift 4.5 % under
// nominal crashed 1.7 km short, one in a 30 m/s upper wind reached the HAC
// at 5 km instead of 9-12 and touched down firm. Margins of 0 to 500 m fly
// alike; at 1 000 m the one in the upper wind is lost again. Closing the
// speed brake as well when short changes nothing, and is left out.
constexpr double kShortEnergyMargin = 500.0;          // m of energy height
constexpr int kStatusLength = 96;             // characters of the status buffer
// Heading error to the line that touches the HAC circle on the side of the
// turn. Beyond one radius the sine's argument is within range by itself.
double tangentError(const PluginState& s, double distance) {
    const double ratio = numberOr(atmosLimit(s.hacRadius / distance, -1.0, 1.0), 0.0);
    return s.headingError - s.hacSide * std::asin(ratio);
}

// Bank toward the tangent line, damped by the turn rate of the heading error.
double tangentBank(const PluginState& s, const AtmosphericSample& sample, double maxBank) {
    const double bank = kTangentGain * tangentError(s, sample.targetDistance) +
                        kTangentRateGain * (s.headingError - s.prevHeadingError) / sample.stepInterval;
    return atmosLimit(numberOr(bank, s.command.bankCommand), -maxBank, maxBank);
}
} // namespace

void runTaemGuidance(PluginState& s, const AtmosphericSample& sample) {
    ControlCommand& command = s.command;
    const double distance = sample.targetDistance;

    // 1. The speed brake is armed for good.
    command.speedbrakeArmed = 1;
    const double v = s.airspeed - sample.speedTarget * runwayAirspeedFactor(s);
    command.speedbrakeLevel = atmosLimit(kSpeedbrakeGain * (v - kSpeedbrakeDeadband), 0.0, kMaxSpeedbrake);

    // 2. Status: speed error, distance, heading error and turn direction.
    const char side = s.hacSide == 1 ? 'R' : 'L';
    char text[kStatusLength];
    if (s.airspeed < kSpeedbrakeMaxAirspeed) {
        formatStatusText(text, sizeof text, "TAEM V%5.2lf D%2.0lf B%3.0lf SB%2d %c ", v, distance / kMetresPerKm,
                      s.headingError / kRadPerDeg, static_cast<int>(kSpeedbrakeFieldScale * command.speedbrakeLevel), side);
    } else {
        formatStatusText(text, sizeof text, "TAEM V%5.2lf D %2.0lf B%3.0lf %c", v, distance / kMetresPerKm,
                      s.headingError / kRadPerDeg, side);
    }
    setStatusLine(s, text);

    // 3. Angle of attack, set afresh within 3 deg of the schedule.
    const double base =
        atmosLimit(kAoaBaseMin + (s.airspeed - kAoaBaseSpeed) * kAoaBaseSlope, kAoaBaseMin, kAoaBaseMax);
    double aoa = numberOr(base + kAoaSinkGain * (sample.verticalSpeedTarget - s.verticalSpeed), base);
    if (aoa > base + kAoaTrimLimit) {
        aoa = base + kAoaTrimLimit;
    } else if (aoa < base - kAoaTrimLimit) {
        aoa = base - kAoaTrimLimit;
    }
    command.aoaCommand = aoa;

    // 4. Bank by distance to the HAC centre.
    const double energyError =
        energyHeight(s.heightAboveRunway, s.airspeed) - energyHeight(sample.altitudeTarget, sample.speedTarget);
    const bool shortOfEnergy = energyError < -kShortEnergyMargin;
    if (distance >= kSTurnDistance && s.airspeed >= sample.speedTarget && s.reversalThreshold > 0.0 &&
        !shortOfEnergy) {
        const double magnitude =
            std::fabs(s.rollAngle) +
            kSTurnSinkGain * ((s.verticalSpeed - sample.verticalSpeedTarget) + kSTurnAccelWeight * sample.verticalAccel);
        command.bankCommand =
            atmosLimit(numberOr(magnitude, std::fabs(s.rollAngle)), 0.0, kSTurnMaxBank) * s.bankSign;
        s.reversalEnabled = 1;
    } else if (distance >= kSTurnDistance) {
        s.reversalEnabled = 0;
        command.bankCommand = tangentBank(s, sample, kTangentMaxBank);
    } else if (distance > kCoastRadii * s.hacRadius) {
        s.reversalEnabled = 0;
        command.bankCommand = tangentBank(s, sample, kAlignMaxBank);
        formatStatusText(text, sizeof text, "HAC Align  B %3.0lf D %4.1lf %c", tangentError(s, distance) / kRadPerDeg, distance,
                      side);
        setStatusLine(s, text);
    } else {
        // Within two radii: wings level until the centre is 75 deg abeam.
        s.reversalEnabled = 0;
        command.bankCommand = 0.0;
        formatStatusText(text, sizeof text, "Coast to HAC  D %4.1lf %c",
                      std::sin(kHacStartAngle - s.hacSide * s.headingError) * distance / kMetresPerKm, side);
        setStatusLine(s, text);
    }
}
