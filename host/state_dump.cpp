// Diagnostics for the simulated host: every field of the state record as
// name/value text (read at the end of a run, for --dump-state and the loaded
// profile), the few fields a flight shows as it goes, copied as numbers in
// every step that needs them, and the status texts the last step set, in
// order (its phase lines and transcript). None is an entry point; none
// flies.
#include "host/flight_fields.h"
#include "host/plugin_state.h"

#include <cstdio>

#if !defined(_WIN32)
#define DOVRANE_DIAG_EXPORT __attribute__((visibility("default")))
#else
#define DOVRANE_DIAG_EXPORT
#endif

namespace {
using EmitFn = void (*)(const char* name, const char* value, void* context);

struct Emitter {
    EmitFn emit;
    void* context;

    void number(const char* name, double v) const {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v);
        emit(name, text, context);
    }
    void integer(const char* name, long long v) const {
        char text[24];
        std::snprintf(text, sizeof text, "%lld", v);
        emit(name, text, context);
    }
    void handle(const char* name, const void* p) const {
        char text[24];
        std::snprintf(text, sizeof text, "%p", p);
        emit(name, p != nullptr ? text : "0", context);
    }
    void text(const char* name, const char* v) const { emit(name, v, context); }
};

void dumpState(const PluginState& s, const Emitter& out) {
#define DUMP_NUMBER(field) out.number(#field, s.field)
#define DUMP_INTEGER(field) out.integer(#field, static_cast<long long>(s.field))
#define DUMP_HANDLE(field) out.handle(#field, static_cast<const void*>(s.field))
    DUMP_HANDLE(moduleInstance);
    DUMP_INTEGER(customCommandId);
    DUMP_HANDLE(panelWindow);
    DUMP_HANDLE(statusWindow);
    DUMP_INTEGER(statusTextCount);
    for (int i = 0; i < kStatusTextsPerStep; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "statusTexts[%d]", i);
        out.text(name, s.statusTexts[i]);
    }
    DUMP_HANDLE(vessel);
    DUMP_HANDLE(viewportWindow);
    DUMP_HANDLE(viewportDC);
    DUMP_HANDLE(directorPen);
    DUMP_HANDLE(viewportOriginalPen);
    DUMP_INTEGER(viewportWidth);
    DUMP_INTEGER(viewportHeight);

    DUMP_INTEGER(engageState);
    DUMP_INTEGER(modeRequest);
    DUMP_INTEGER(orbitPhase);
    DUMP_NUMBER(orbitInclination);
    DUMP_NUMBER(orbitNodeLongitude);
    DUMP_NUMBER(orbitSemiMajorAxis);
    DUMP_NUMBER(orbitEccentricity);
    DUMP_NUMBER(orbitPeriapsisArgument);
    DUMP_NUMBER(burnDuration);
    DUMP_NUMBER(burnEndTime);
    DUMP_INTEGER(burnTimerSet);
    DUMP_INTEGER(burnWindowAhead);
    DUMP_INTEGER(heldAttitudeGroups);
    DUMP_NUMBER(lastPredictedDistance);
    DUMP_NUMBER(lastCrossRange);
    DUMP_NUMBER(lastEiLatitude);
    DUMP_NUMBER(lastEiLongitude);
    DUMP_NUMBER(earthSampleMjd);
    DUMP_NUMBER(earthSampleTime);
    DUMP_NUMBER(earthSampleX);
    DUMP_NUMBER(earthSampleY);
    DUMP_NUMBER(earthSampleZ);
    DUMP_NUMBER(earthSampleLatitude);
    DUMP_NUMBER(earthSampleLongitude);
    DUMP_INTEGER(earthAxesKnown);
    DUMP_NUMBER(earthAxisX);
    DUMP_NUMBER(earthAxisY);
    DUMP_NUMBER(earthAxisZ);
    DUMP_NUMBER(earthZeroX);
    DUMP_NUMBER(earthZeroY);
    DUMP_NUMBER(earthZeroZ);

    DUMP_INTEGER(enableRoll);
    DUMP_INTEGER(enablePitch);
    DUMP_INTEGER(enableYaw);
    DUMP_INTEGER(enableThrust);
    DUMP_INTEGER(enableFlightDirector);
    DUMP_NUMBER(burnPitch);
    DUMP_NUMBER(burnRoll);
    DUMP_NUMBER(burnYaw);
    DUMP_NUMBER(entryAoa);
    DUMP_NUMBER(entryRoll);
    DUMP_NUMBER(eiDistance);
    DUMP_NUMBER(reversalThreshold);

    DUMP_NUMBER(burnThrust);
    DUMP_NUMBER(burnMassFlow);
    DUMP_INTEGER(burnGroup);

    DUMP_INTEGER(baseIndex);
    DUMP_INTEGER(runwayIndex);
    DUMP_NUMBER(thresholdLat);
    DUMP_NUMBER(thresholdLon);
    DUMP_NUMBER(farEndLat);
    DUMP_NUMBER(farEndLon);
    DUMP_NUMBER(hacALat);
    DUMP_NUMBER(hacALon);
    DUMP_NUMBER(hacBLat);
    DUMP_NUMBER(hacBLon);
    DUMP_NUMBER(hacRadius);
    DUMP_NUMBER(runwayBearing);
    DUMP_NUMBER(runwayLength);
    DUMP_NUMBER(runwayElevation);
    DUMP_INTEGER(hacSide);
    char configDir[kConfigDirLength];
    std::snprintf(configDir, sizeof configDir, "%s", s.configDir);
    out.text("configDir", configDir);

    char name[64];
    out.integer("runwayEntryCount", s.runwayTable.entryCount);
    for (int i = 0; i < kRunwayTableEntries; ++i) {
        const RunwayEntry& e = s.runwayTable.entries[i];
        const struct {
            const char* field;
            double value;
        } values[] = {{"thresholdLat", e.thresholdLat}, {"thresholdLon", e.thresholdLon},
                      {"farEndLat", e.farEndLat},       {"farEndLon", e.farEndLon},
                      {"hacALat", e.hacALat},           {"hacALon", e.hacALon},
                      {"hacBLat", e.hacBLat},           {"hacBLon", e.hacBLon}};
        for (const auto& v : values) {
            std::snprintf(name, sizeof name, "runwayTable[%d].%s", i, v.field);
            out.number(name, v.value);
        }
    }
    // Rows up to and including the end marker; rows beyond it are never read.
    for (int i = 0; i < kProfileRows; ++i) {
        const std::uint16_t columns[3] = {s.profileTable.altitude[i], s.profileTable.speed[i],
                                          s.profileTable.distance[i]};
        for (int c = 0; c < 3; ++c) {
            std::snprintf(name, sizeof name, "profileTable[%d][%d]", i, c);
            out.integer(name, columns[c]);
        }
        if (s.profileTable.altitude[i] == kProfileEndMarker) {
            break;
        }
    }

    DUMP_INTEGER(onHac);
    DUMP_INTEGER(onFinal);
    DUMP_INTEGER(inFlare);
    DUMP_INTEGER(touchedDown);

    DUMP_NUMBER(altitude);
    DUMP_NUMBER(heightAboveRunway);
    DUMP_NUMBER(airspeed);
    DUMP_NUMBER(aoa);
    DUMP_NUMBER(rollAngle);
    DUMP_NUMBER(sideslip);
    DUMP_NUMBER(verticalSpeed);
    DUMP_NUMBER(flightPathAngle);
    DUMP_NUMBER(simTime);
    DUMP_NUMBER(prevSimTime);
    DUMP_NUMBER(headingError);
    DUMP_NUMBER(prevHeadingError);
    DUMP_NUMBER(bankSign);
    DUMP_INTEGER(reversalEnabled);
    DUMP_NUMBER(hacAltitudeBias);
    DUMP_NUMBER(hacSpeedBias);
    DUMP_NUMBER(flightPathError);
    DUMP_NUMBER(prevFlightPathError);
    DUMP_NUMBER(alignError);
    DUMP_NUMBER(prevAlignError);
    DUMP_INTEGER(gearKeyState);
    DUMP_INTEGER(runwayOutOfReach);
    DUMP_NUMBER(shortAimShift);
    DUMP_NUMBER(glideslopeFlown);
    DUMP_NUMBER(glideslopeAimFlown);
    DUMP_NUMBER(speedbrakeSchedule);
    DUMP_NUMBER(lastSpeedTarget);
    DUMP_NUMBER(lastVerticalSpeedTarget);
    DUMP_NUMBER(lastAltitudeTarget);

    out.number("aoaCommand", s.command.aoaCommand);
    out.number("bankCommand", s.command.bankCommand);
    out.number("flightPathCommand", s.command.flightPathCommand);
    out.integer("pitchMode", s.command.pitchMode);
    out.number("speedbrakeLevel", s.command.speedbrakeLevel);
    out.integer("speedbrakeArmed", s.command.speedbrakeArmed);
    out.number("sideslipCommand", s.command.sideslipCommand);
    DUMP_NUMBER(prevAoa);
    DUMP_NUMBER(prevAirspeed);
    DUMP_NUMBER(prevRollAngle);
    DUMP_NUMBER(prevSideslip);
    DUMP_NUMBER(prevVerticalSpeed);
    DUMP_NUMBER(prevFlightPathAngle);
    DUMP_NUMBER(prevPitch);
    DUMP_NUMBER(pitchIntegral);

    DUMP_NUMBER(directorX);
    DUMP_NUMBER(directorY);
    DUMP_NUMBER(directorRoll);
#undef DUMP_NUMBER
#undef DUMP_INTEGER
#undef DUMP_HANDLE
}
} // namespace

extern "C" DOVRANE_DIAG_EXPORT void dovrane_diag_dump_state(EmitFn emit, void* context) {
    if (emit == nullptr) {
        return;
    }
    dumpState(gPluginState, Emitter{emit, context});
}

extern "C" DOVRANE_DIAG_EXPORT void dovrane_diag_status_texts(EmitFn emit, void* context) {
    if (emit == nullptr) {
        return;
    }
    const PluginState& s = gPluginState;
    for (int i = 0; i < s.statusTextCount && i < kStatusTextsPerStep; ++i) {
        emit("statusText", s.statusTexts[i], context);
    }
}

extern "C" DOVRANE_DIAG_EXPORT int dovrane_diag_flight_fields(FlightFields* out, std::size_t size) {
    if (out == nullptr || size != sizeof(FlightFields)) {
        return 0;
    }
    const PluginState& s = gPluginState;
    out->engageState = s.engageState;
    out->orbitPhase = s.orbitPhase;
    out->modeRequest = s.modeRequest;
    out->onHac = s.onHac;
    out->onFinal = s.onFinal;
    out->inFlare = s.inFlare;
    out->touchedDown = s.touchedDown;
    out->aoaCommand = s.command.aoaCommand;
    out->bankCommand = s.command.bankCommand;
    out->flightPathCommand = s.command.flightPathCommand;
    out->pitchMode = s.command.pitchMode;
    out->speedbrakeLevel = s.command.speedbrakeLevel;
    out->headingError = s.headingError;
    out->pitchIntegral = s.pitchIntegral;
    out->burnDuration = s.burnDuration;
    out->lastPredictedDistance = s.lastPredictedDistance;
    out->lastCrossRange = s.lastCrossRange;
    out->lastEiLatitude = s.lastEiLatitude;
    out->lastEiLongitude = s.lastEiLongitude;
    out->hacSide = s.hacSide;
    out->bankSign = s.bankSign;
    out->baseIndex = s.baseIndex;
    out->runwayIndex = s.runwayIndex;
    out->runwayLength = s.runwayLength;
    out->thresholdLat = s.thresholdLat;
    out->thresholdLon = s.thresholdLon;
    out->farEndLat = s.farEndLat;
    out->farEndLon = s.farEndLon;
    out->hacALat = s.hacALat;
    out->hacALon = s.hacALon;
    out->hacBLat = s.hacBLat;
    out->hacBLon = s.hacBLon;
    out->hacRadius = s.hacRadius;
    out->glideslopeFlown = s.glideslopeFlown;
    out->glideslopeAimFlown = s.glideslopeAimFlown;
    out->speedbrakeSchedule = s.speedbrakeSchedule;
    out->directorX = s.directorX;
    out->directorY = s.directorY;
    out->directorRoll = s.directorRoll;
    return 1;
}
