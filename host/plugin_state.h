// The autopilot's one state record: every value that outlives a call from
// the host. Default member values are the values at module load; the
// settings defaults of the custom command's initialisation are assigned by
// initSettings (host/step_driver.h).
#pragma once

#include "host/orbiter_api.h"

#include <cstdint>

// Degrees to radians, as the autopilot has always computed it. Named apart
// from the host SDK's own RAD, which a module built against the SDK sees.
constexpr double kRadPerDeg = 3.14159265358979 / 180.0;
// Half and full turn used by the guidance's wraps and half-turn tests.
constexpr double kHalfTurn = 3.14159265358979;    // rad
constexpr double kFullTurn = 6.283185307179586;   // rad
constexpr double kQuarterTurn = 1.5707963267948966; // rad

// An angle difference brought into [-pi, pi] with one half-turn test each way,
// as the guidance has always wrapped headings and bank errors.
constexpr double wrapHalfTurn(double angle) {
    if (angle > kHalfTurn) {
        return angle - kFullTurn;
    }
    if (angle < -kHalfTurn) {
        return angle + kFullTurn;
    }
    return angle;
}

// Orbital sequence phases (orbitPhase); 1 and 2 are never assigned.
constexpr std::int32_t kOrbitPhaseOrienting = 0;
constexpr std::int32_t kOrbitPhaseBurn = 3;
constexpr std::int32_t kOrbitPhasePitchRate = 4;
constexpr std::int32_t kOrbitPhaseCoasting = 5;
constexpr std::int32_t kOrbitPhaseEntryAttitude = 6;

// U-key engage states (engageState).
constexpr std::uint8_t kEngageReleased = 0;
constexpr std::uint8_t kEngageKeyHeldAfterRelease = 1;
constexpr std::uint8_t kEngaged = 2;
constexpr std::uint8_t kEngageKeyHeldWhileEngaged = 3;

// Mode requests from the panel's selectors (modeRequest).
constexpr std::int32_t kModeRequestPending = 0x100;
constexpr std::int32_t kModeRequestPreBurn = 1;
constexpr std::int32_t kModeRequestPostBurn = 2;

// End marker of the profile table's altitude column.
constexpr std::uint16_t kProfileEndMarker = 999;
constexpr int kProfileRows = 256; // rows including the one for the marker

constexpr int kRunwayTableEntries = 32; // two runway directions per block
constexpr int kConfigDirLength = 84;    // characters including the terminator

// One runway direction of the selected base (radians).
struct RunwayEntry {
    double thresholdLat = 0.0; // touchdown end, north positive
    double thresholdLon = 0.0; // touchdown end, east positive
    double farEndLat = 0.0;    // end the vessel rolls toward
    double farEndLon = 0.0;
    double hacALat = 0.0;      // centre of the cone right of the final course
    double hacALon = 0.0;
    double hacBLat = 0.0;      // centre of the cone left of the final course
    double hacBLon = 0.0;
};

struct RunwayTable {
    RunwayEntry entries[kRunwayTableEntries]; // file order, from index 0
    std::uint8_t entryCount = 0; // entries filled by the last complete base load; bounds every selection
};

// Entry profile: three parallel columns, ended by kProfileEndMarker in the
// altitude column.
struct ProfileTable {
    std::uint16_t altitude[kProfileRows] = {}; // units of 10 m
    std::uint16_t speed[kProfileRows] = {};    // m/s
    std::uint16_t distance[kProfileRows] = {}; // km to go
};

// Commands that the atmospheric phases write and the control laws fly.
struct ControlCommand {
    double aoaCommand = 0.6981317;  // rad, angle of attack held in pitch mode 0
    double bankCommand = 0.0;       // rad, roll angle to hold, + right wing down
    double flightPathCommand = 0.0; // rad, flight-path angle held in pitch mode 1, + climbing
    std::int32_t pitchMode = 0;     // 0 holds aoaCommand, 1 holds flightPathCommand
    double speedbrakeLevel = 0.0;   // 0..2, this step's speedbrake command
    std::uint8_t speedbrakeArmed = 0; // once set, the speedbrake drag acts below 3500 m/s
    // rad, sideslip the yaw law holds (the host's slip angle): the decrab's (the flare below 10 m), else 0,
    // as the set-up writes it at the start of every step.
    double sideslipCommand = 0.0;
};

// The status line's texts: the longest a law formats, terminator included,
// and the most that one step sets (the orbital sequence passes up to four
// phases in a step; a step that sets more keeps the last in the last place).
constexpr int kStatusTextCapacity = 96; // characters
constexpr int kStatusTextsPerStep = 8;   // texts

struct PluginState {
    // ---- Host binding and windows ----
    HINSTANCE moduleInstance = nullptr; // the module's instance from opcDLLInit
    DWORD customCommandId = 0;          // identifier of the registered custom command
    HWND panelWindow = nullptr;         // control panel; null stops every step
    HWND statusWindow = nullptr;        // one-line status window
    // The status texts the laws set in the step under way, in the order set:
    // the driver shows the last of them in the status window as the step
    // ends. Cleared as each step begins.
    char statusTexts[kStatusTextsPerStep][kStatusTextCapacity] = {};
    std::int32_t statusTextCount = 0;   // texts in statusTexts, 0..kStatusTextsPerStep
    VESSEL* vessel = nullptr;           // focus vessel captured when the panel opens
    OBJHANDLE vesselHandle = nullptr;   // its host handle, taken at the capture: checked every step
                                        // (oapiIsVessel) without touching an interface that may be gone
    HWND viewportWindow = nullptr;      // the host's render window
    HDC viewportDC = nullptr;           // its drawing context
    HPEN directorPen = nullptr;         // 2-pixel green pen selected into viewportDC
    HGDIOBJ viewportOriginalPen = nullptr; // the context's pen before it, selected back before the pen is deleted
    std::int32_t viewportWidth = 0;     // pixels
    std::int32_t viewportHeight = 0;    // pixels

    // ---- Engagement and orbital guidance ----
    std::uint8_t engageState = kEngaged;   // U-key state machine
    std::int32_t modeRequest = 0;          // 0x101/0x102 pending, 1/2 consumed, 0 nothing armed
    std::int32_t orbitPhase = kOrbitPhaseOrienting;
    double orbitInclination = 0.0;         // rad
    double orbitNodeLongitude = 0.0;       // rad, right ascension of the ascending node, 0..2pi
    double orbitSemiMajorAxis = 0.0;       // m
    double orbitEccentricity = 0.0;        // -
    double orbitPeriapsisArgument = 0.0;   // rad, 0..2pi
    double burnDuration = 0.0;             // s, planned burn; 0 once the orbit reaches the entry interface
    double burnEndTime = 0.0;              // s of simulation time when the countdown reaches zero
    std::uint8_t burnTimerSet = 0;         // set when the burn starts; never cleared
    std::uint8_t burnWindowAhead = 0;      // 1 while this pass has the burn window still ahead: a prediction put
                                           // the entry point at or beyond eiDistance and it has not since fallen
                                           // below the window; 0 at load and at simulation time 0 inside eiDistance
    std::uint8_t heldAttitudeGroups = 0;   // bit 1 << (group - 3) for each attitude group 3..8 the orbital
                                           // guidance left at a non-zero level
    double lastPredictedDistance = 99999999.0; // m, prediction of the previous unarmed step
    double lastCrossRange = 0.0;           // m, cross-range of the last prediction, shown in the entry-attitude text
    double lastEiLatitude = 0.0;           // rad, predicted entry-interface point of the last prediction
    double lastEiLongitude = 0.0;          // rad, planet-fixed, east positive
    // The Earth's axes as the host has them, found from where it puts the
    // vessel in space (GetRelativePos) and on the planet (GetEquPos) at two
    // moments: a first sample, then the axes once a later one is far enough
    // from it. The Earth's equatorial frame of the sample's moment is
    // inertial; the planet turns in it from longitude 0 along earthZero.
    double earthSampleMjd = 0.0;           // days, MJD of the first sample; 0 none
    double earthSampleTime = 0.0;          // s of simulation time of the first sample
    double earthSampleX = 0.0;             // -, unit vector of the vessel's position then, J2000 equatorial
    double earthSampleY = 0.0;             // -
    double earthSampleZ = 0.0;             // -
    double earthSampleLatitude = 0.0;      // rad, the same place on the planet
    double earthSampleLongitude = 0.0;     // rad
    std::uint8_t earthAxesKnown = 0;       // 1: earthAxis and earthZero hold
    double earthAxisX = 0.0;               // -, the Earth's axis, J2000 equatorial unit vector
    double earthAxisY = 0.0;               // -
    double earthAxisZ = 0.0;               // -
    double earthZeroX = 0.0;               // -, longitude 0 on the equator at earthSampleTime, J2000 equatorial
    double earthZeroY = 0.0;               // -
    double earthZeroZ = 0.0;               // -

    // ---- Settings (control panel) ----
    std::uint8_t enableRoll = 0;           // the autopilot may command roll
    std::uint8_t enablePitch = 0;          // ... pitch
    std::uint8_t enableYaw = 0;            // ... yaw
    std::uint8_t enableThrust = 0;         // it fires and stops the de-orbit burn itself
    std::uint8_t enableFlightDirector = 0; // the flight director is drawn
    double burnPitch = 0.0;                // rad, burn attitude pitch above the flight path
    double burnRoll = 0.0;                 // rad, burn attitude bank
    double burnYaw = 0.0;                  // rad, burn heading relative to the velocity heading
    double entryAoa = 0.0;                 // rad, angle of attack for the entry interface
    double entryRoll = 0.0;                // rad, bank for the entry interface
    double eiDistance = 0.0;               // m, wanted entry-interface distance before the threshold
    double reversalThreshold = 0.0;        // rad, heading error that reverses the entry bank

    // ---- Burn thrusters ----
    double burnThrust = 0.0;               // N, summed maximum thrust of the burn thrusters
    double burnMassFlow = 0.0;             // kg/s, summed maximum mass flow
    std::int32_t burnGroup = 0;            // 1: group 1 nose forward; 0: group 0 tail forward

    // ---- Selected landing site ----
    std::uint8_t baseIndex = 0;            // position of the base in the base list
    std::uint8_t runwayIndex = 0;          // position of the runway direction in runwayTable
    double thresholdLat = 0.0;             // rad, touchdown end
    double thresholdLon = 0.0;
    double farEndLat = 0.0;                // rad, roll-out end
    double farEndLon = 0.0;
    double hacALat = 0.0;                  // rad, cone right of the final course
    double hacALon = 0.0;
    double hacBLat = 0.0;                  // rad, cone left of the final course
    double hacBLon = 0.0;
    double hacRadius = 0.0;                // m
    double runwayBearing = 0.0;            // rad, threshold to far end, 0..2pi
    double runwayLength = 0.0;             // m
    // m above the planet's mean radius: the ground at the threshold as the
    // host's elevation data have it when the runway is chosen, 0 without them.
    double runwayElevation = 0.0;
    std::int32_t hacSide = 0;              // +1 HAC A (clockwise), -1 HAC B (anticlockwise)
    char configDir[kConfigDirLength] = {}; // the host's configuration folder prefix
    RunwayTable runwayTable;

    // ---- Entry profile ----
    ProfileTable profileTable;

    // ---- Approach phase flags (set forward only) ----
    std::uint8_t onHac = 0;
    std::uint8_t onFinal = 0;
    std::uint8_t inFlare = 0;
    std::uint8_t touchedDown = 0;

    // ---- Atmospheric samples and guidance memories ----
    double altitude = 0.0;                 // m above the mean radius, sampled every engaged step
    // m above the selected runway's elevation: every height of the entry's
    // and the terminal area's targets, the approach and the landing.
    double heightAboveRunway = 0.0;
    double airspeed = 0.0;                 // m/s
    double aoa = 0.0;                      // rad
    double rollAngle = 0.0;                // rad, negated host bank: + right wing down
    double sideslip = 0.0;                 // rad
    double verticalSpeed = 0.0;            // m/s, + up
    double flightPathAngle = 0.0;          // rad, + climbing
    double simTime = 0.0;                  // s, this atmospheric step
    double prevSimTime = -1.0;             // s, last completed atmospheric step
    double headingError = 0.0;             // rad, target bearing minus the track over the ground, -pi..pi
    double prevHeadingError = 0.0;         // rad
    double bankSign = 0.0;                 // -1, 0, +1: direction of the entry bank
    std::uint8_t reversalEnabled = 1;      // the bank-sign hysteresis runs while set
    double hacAltitudeBias = 0.0;          // m, added to the profile's altitudes
    double hacSpeedBias = 0.0;             // m/s, added to the profile's speeds
    double flightPathError = 0.0;          // rad, HAC-turn flight-path error
    double prevFlightPathError = 0.0;      // rad
    double alignError = 0.0;               // rad, runway alignment error
    double prevAlignError = 0.0;           // rad
    std::uint8_t gearKeyState = 0;         // 0 not pressed, 1 pressed, 2 released
    std::uint8_t runwayOutOfReach = 0;     // set on final once the glide can no longer reach the threshold
    double shortAimShift = -1.0;           // m, inner aim point moved toward the vessel then; -1 until set
    // The targets final approach flew in its last step, kept for the state
    // diagnostics (the simulated host logs them): the glideslope, its aim
    // point along the centreline as the wind, the speed and a landing short
    // have placed it, and the speed the speed brake holds to. Never read back.
    double glideslopeFlown = 0.0;          // rad below the horizontal, outer or inner; 0 before final
    double glideslopeAimFlown = 0.0;       // m past the threshold, negative before it
    double speedbrakeSchedule = 0.0;       // m/s, airspeed above which the speed brake opens
    // Profile targets of the last step that found a profile row; flown again
    // when no row applies.
    double lastSpeedTarget = 0.0;          // m/s
    double lastVerticalSpeedTarget = 0.0;  // m/s, -200..0
    double lastAltitudeTarget = 0.0;       // m

    // ---- Control commands and control memories ----
    ControlCommand command;
    double prevAoa = 0.0;                  // rad
    double prevAirspeed = 0.0;             // m/s
    double prevRollAngle = 0.0;            // rad
    double prevSideslip = 0.0;             // rad
    double prevVerticalSpeed = 0.0;        // m/s
    double prevFlightPathAngle = 0.0;      // rad
    double prevPitch = 0.0;                // rad, pitch of the previous step in pitch mode 1
    double pitchIntegral = 0.0;            // N, integral term of the pitch law

    // ---- Flight director filters ----
    double directorX = 0.0;                // -1..1, 1 = 5 deg of yaw error
    double directorY = 0.0;                // -1..1, 1 = 5 deg of pitch error
    double directorRoll = 0.0;             // rad
};

// The module's one instance, reached by the host's entry points and the
// dialog procedures. Everything else takes the record by reference.
extern PluginState gPluginState;
