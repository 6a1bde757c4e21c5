// Atmospheric guidance at or below 122 km: the common set-up of every step,
// the phase dispatch and the four phases.
#pragma once

#include "host/plugin_state.h"
#include "host/step_driver.h"

#include <cmath>

// The per-step record of the atmospheric set-up, dropped at the end of the step.
struct AtmosphericSample {
    double stepInterval = 0.0;       // s, over which the rates are formed
    double hostStep = 0.0;           // s, the host's step, over which this step's forces act
    double verticalAccel = 0.0;      // m/s^2, + up
    double aoaRate = 0.0;            // rad/s
    double sideslipRate = 0.0;       // rad/s
    double rollRate = 0.0;           // rad/s, + rolling right
    double airspeedRate = 0.0;       // m/s^2
    double dynamicPressure = 0.0;    // Pa
    double flightPathRate = 0.0;     // rad/s
    double targetBearing = 0.0;      // rad, 0..2pi, vessel to target point
    double targetDistance = 0.0;     // m, vessel to target point
    // The profile targets at targetDistance; under 100 km (the terminal area,
    // the HAC turn and final alike) at that distance stretched by a headwind
    // (the air still to fly). Only the entry and the terminal area fly them.
    double speedTarget = 0.0;        // m/s, profile airspeed
    double verticalSpeedTarget = 0.0; // m/s, -200..0
    double altitudeTarget = 0.0;     // m, profile altitude
    double aoaUpperLimit = 0.0;      // rad, entry angle-of-attack limits
    double aoaLowerLimit = 0.0;      // rad
    double airspeedHeading = 0.0;    // rad, from the driver
    double groundTrack = 0.0;        // rad, 0..2pi clockwise from north, of the horizon ground speed
    double groundSpeed = 0.0;        // m/s, horizontal, over the turning surface
    double horizontalAirspeed = 0.0; // m/s, horizontal, through the air
    double vesselLatitude = 0.0;     // rad, from the driver
    double vesselLongitude = 0.0;    // rad, from the driver
};

constexpr double kEntryPhaseDistance = 100000.0; // m to the HAC centre: entry at or beyond
// Shared by the set-up, the phases and the control laws.
constexpr double kPreflareAltitude = 579.0;       // m, on final: inner glideslope and far-end target at or below
constexpr double kHacStartAngle = 75.0 * kRadPerDeg;     // rad, centre this far abeam in the turn direction starts the turn
constexpr double kSpeedbrakeMaxAirspeed = 3500.0; // m/s, speedbrake drag (and the SB status fields) only below
constexpr std::int32_t kPitchModeFlightPath = 1;  // pitchMode: the pitch law holds flightPathCommand (0: aoaCommand)
// The host steps the laws fly. Up to kTunedHostStep (6x time acceleration at
// 60 frames per second) every law flies as tuned; on longer steps, up to
// kLongestFlownStep (24x), the force pairs' slopes fall and the pitch
// integral grows per step at most as over the tuned step, so that one step
// does to the attitude rates what it does there, and the pitch integral and
// the HAC's angle of attack run on every step the host flies. Beyond that
// the laws fly on as best they can, and the status line asks for less time
// acceleration.
constexpr double kTunedHostStep = 0.1;            // s
constexpr double kLongestFlownStep = 0.4;         // s
constexpr double kHalfInverseGravity = 0.5 / 9.80665; // s^2/m, energy height per (m/s)^2 (standard gravity)
// Energy height (m): the altitude a glider could reach trading all its speed.
constexpr double energyHeight(double altitude, double speed) {
    return altitude + kHalfInverseGravity * speed * speed;
}

// Whether this step's rates are formed over a step the host flew, or over an
// interval no longer than the tuned step; not over a first or repeated step
// or a longer gap, across which the integrating laws (the pitch integral,
// the HAC's angle of attack) stand still.
inline bool intervalFlown(const AtmosphericSample& sample) {
    return sample.stepInterval <= std::fmax(kTunedHostStep, sample.hostStep);
}

// The profile's airspeed over the chosen runway per m/s of the profile's:
// 1/sqrt(sigma) at the runway's elevation, 1 exactly at the sea (the
// departure in atmospheric_setup.cpp).
double runwayAirspeedFactor(const PluginState& s);

// One atmospheric step, called by the driver at or below 122 km.
void runAtmosphericGuidance(PluginState& s, double simTime, double stepLength, const DriverSample& driver);
// The set-up of the step (everything before the phase dispatch).
void buildAtmosphericSample(PluginState& s, double simTime, double stepLength, const DriverSample& driver,
                            AtmosphericSample& sample);

// The phase of the step (entry, TAEM, HAC turn or final), chosen by the
// distance to the target point and the phase flags.
void runAtmosphericPhase(PluginState& s, const AtmosphericSample& sample);

void runEntryGuidance(PluginState& s, const AtmosphericSample& sample);
void runTaemGuidance(PluginState& s, const AtmosphericSample& sample);
void runHacTurnGuidance(PluginState& s, const AtmosphericSample& sample);
void runFinalApproach(PluginState& s, const AtmosphericSample& sample);
// The gear key of the final approach (pressed below 120 m or 8 s from the
// ground, released below 80 m), for a vessel that comes that low in the
// terminal area or the HAC turn: there only while sinking, the release too.
// No phase sends it to a vessel on the ground (G toggles the gear).
void pressGearKeyWhenDue(PluginState& s);
