// Orbital guidance above 122 km: the entry-interface prediction, the de-orbit
// burn sequence and the entry alignment with the thruster attitude hold.
#pragma once

#include "host/plugin_state.h"

// Beyond this cross-range the pass is out of reach of the entry: no burn.
constexpr double kWideCrossRange = 1000000.0; // m
// The de-orbit burn starts only while the predicted entry point lies less
// than this far inside eiDistance, on a pass that reached the window from
// above. A burn started deeper runs on until the entry point is back out at
// eiDistance and leaves an entry the guidance cannot fly (over dispersed
// orbits; see docs/departures.md).
constexpr double kBurnWindowDepth = 500000.0; // m

// Values of one orbital step, computed by the prediction and used by the
// burn sequence and the entry alignment of the same step.
struct OrbitalStep {
    double simTime = 0.0;          // s
    double stepLength = 0.0;       // s
    double vesselMass = 0.0;       // kg
    double vesselLatitude = 0.0;   // rad
    double vesselLongitude = 0.0;  // rad
    double orbitRadius = 0.0;      // m from the planet's centre
    double orbitSpeed = 0.0;       // m/s relative to the planet
    double radialVelocity = 0.0;   // m/s, up
    double eastVelocity = 0.0;     // m/s
    double southVelocity = 0.0;    // m/s, the negative of north
    double velocityHeading = 0.0;  // rad, 0..2pi, of the horizontal velocity
    double vesselHeading = 0.0;    // rad, heading of the vessel flown's nose
    double vesselPitch = 0.0;      // rad
    double vesselBank = 0.0;       // rad
    VECTOR3 bodyRates{0.0, 0.0, 0.0}; // rad/s about the vessel's x, y, z axes
    double periapsisRadius = 0.0;  // m, r_T once a burn is planned
    double timeToEi = 0.0;         // s, including half the planned burn
    double eiTravelAngle = 0.0;    // rad, true anomaly to go to the entry interface
    double predictedDistance = 0.0; // m, entry-interface point to the threshold
    double crossRange = 0.0;       // m, threshold from the orbital plane at entry
    double rcsPitchError = 0.0;    // rad, fed to the attitude hold
    double rcsYawError = 0.0;      // rad
    double rcsRollError = 0.0;     // rad
};

// One orbital step, called by the driver above 122 km.
void runOrbitalGuidance(PluginState& s, double simTime, double stepLength, double vesselMass,
                        double vesselLatitude, double vesselLongitude);
// While nothing is armed: says whether the sequence may go on (false: the
// runway is out of reach, receding or too far aside, and the step ends on the
// prediction's text; true: the sequence's own text follows in this step).
bool runPredictionWait(PluginState& s, const OrbitalStep& step);
// The prediction text "Dist ... Cross ...km" with its suffix, on the status line.
void showPrediction(PluginState& s, const OrbitalStep& step);
// Follows the pass against the burn window after every prediction.
void trackBurnWindow(PluginState& s, const OrbitalStep& step);
// Whether the burn may start in this step: the entry point inside the window
// on a pass that came from above, and the runway within reach of cross-range.
bool insideBurnWindow(const PluginState& s, const OrbitalStep& step);
// Before the burn, while nothing is armed: when this pass has missed the
// window, says so, drops the burn attitude and returns true (the step ends
// before the attitude hold).
bool waitForNextPass(PluginState& s, const OrbitalStep& step);
// The burn sequence for orbitPhase 0 to 4.
void runBurnSequence(PluginState& s, OrbitalStep& step);
// Phases 4 to 6, the thruster attitude hold and the flight director.
void runEntryAlignment(PluginState& s, OrbitalStep& step);
// Sets every attitude group that the orbital guidance left firing back to 0:
// at the hand-over to the atmospheric guidance and in every orbital step
// that ends before the attitude hold.
void releaseHeldAttitudeGroups(PluginState& s);
