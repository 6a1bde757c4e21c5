// The few fields of the state record that the simulated host shows while a
// flight goes (its phase lines, log rows and summary), copied as numbers by
// the diagnostic dovrane_diag_flight_fields. Measurement only: nothing here
// flies, and the Windows module has no such diagnostic.
#pragma once

#include <cstddef>

// Each field as the record has it, turned into a double (flags and indices
// exactly, angles in radians, distances in metres).
struct FlightFields {
    double engageState;           // U-key state, 2 engaged
    double orbitPhase;            // orbital sequence phase
    double modeRequest;           // the panel's pending or consumed selector
    double onHac;                 // 0/1 flags of the atmospheric phase
    double onFinal;
    double inFlare;
    double touchedDown;
    double aoaCommand;            // rad
    double bankCommand;           // rad
    double flightPathCommand;     // rad
    double pitchMode;             // 0 angle of attack, 1 flight-path angle
    double speedbrakeLevel;       // 0..2
    double headingError;          // rad
    double pitchIntegral;         // N
    double burnDuration;          // s, planned burn
    double lastPredictedDistance; // m, entry point to threshold, of the last unarmed prediction
    double lastCrossRange;        // m, of the last prediction
    double lastEiLatitude;        // rad, last predicted entry-interface point
    double lastEiLongitude;       // rad
    double hacSide;               // +1 cone A (right of final), -1 cone B
    double bankSign;              // -1, 0, +1: direction of the entry bank
    double baseIndex;             // position in the base list
    double runwayIndex;           // position in the runway table
    double runwayLength;          // m, 0 before a runway is selected
    double thresholdLat;          // rad
    double thresholdLon;          // rad
    double farEndLat;             // rad
    double farEndLon;             // rad
    double hacALat;               // rad, centre of cone A
    double hacALon;               // rad
    double hacBLat;               // rad, centre of cone B
    double hacBLon;               // rad
    double hacRadius;             // m
    double glideslopeFlown;       // rad below the horizontal, of final's last step; 0 before final
    double glideslopeAimFlown;    // m past the threshold (negative before it), its aim point
    double speedbrakeSchedule;    // m/s, the speed brake's schedule in final's last step
    double directorX;             // -1..1, the flight director's smoothed yaw error (1 = 5 deg)
    double directorY;             // -1..1, its pitch error, + down the window
    double directorRoll;          // rad, its roll error, + turns the symbol clockwise
};

// Fills `out` when `size` is sizeof(FlightFields) (a host built against
// another layout gets 0 and nothing written); 1 otherwise.
using FlightFieldsFn = int (*)(FlightFields* out, std::size_t size);
