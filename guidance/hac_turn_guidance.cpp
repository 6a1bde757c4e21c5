// HAC turn: around the heading-alignment cone onto the runway centreline.
// The bank comes from the centripetal acceleration that holds the circle,
// the angle of attack moves at a limited rate toward the lift that the turn
// and the glide path need, and the speed brake follows a schedule on the
// turn still to go. Runs once per atmospheric step while on the HAC.
#include "guidance/atmospheric_guidance.h"

#include "host/numeric_guards.h"
#include "host/status_line.h"
#include "navdata/spherical.h"
#include "panel/status_format.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr double kGravity = 9.80665044;             // m/s^2
constexpr double kInverseGravity = 0.10197161672257994; // s^2/m

constexpr double kLowTurnAngle = 90.0 * kRadPerDeg;        // rad, nearly lined up ...
constexpr double kExtraCircleAltitude = 8000.0;     // m ... above this: one more circle

constexpr double kSpeedbrakeGain = 0.06;            // level per m/s above the schedule
constexpr double kSpeedbrakeRateGain = 0.04;        // level per m/s^2
constexpr double kMaxSpeedbrake = 2.0;              // level
constexpr double kScheduleSpeedBase = 150.0;        // m/s with no turn to go
constexpr double kScheduleSpeedPerRadian = 11.4592; // m/s per rad to go

constexpr double kHacAlongCentreline = 12000.0;     // m, HAC A lies this far before the threshold
constexpr double kFinalLength = 9500.0;             // m of final approach after the turn
constexpr double kMinGlidePath = -50.0 * kRadPerDeg;       // rad
// Departure: a vessel fast in the turn (the energy to spare: it entered the
// HAC high and fast, or a tailwind carried it) aims its glide at this height
// over the end of the arc instead of the ground 9 500 m beyond it. The glide
// to the ground takes such a vessel down to 3.6-4.3 km at the end of the turn,
// some 1.3 km below the outer glideslope, and it then flares slow and lands
// hard; with the height kept it meets the glideslope with its speed. Heights
// from 3 393 m (the outer glideslope's over the tangent point 12 km out) to
// 4 700 m land alike; 4 000 m is the middle of them.
constexpr double kSurplusExitHeight = 4000.0;              // m over the end of the arc
// ... never shallower than this, however low the vessel (a shallower glide
// is bought with the speed that made the surplus).
constexpr double kSurplusShallowestGlide = -6.0 * kRadPerDeg; // rad
// ... blended in from the first airspeed (none of it at or below) to the
// second (all of it): a vessel slow in the turn has no surplus, and the steep
// glide to the ground keeps its speed up (aimed high, slow vessels land
// short). The slowest shipped turn (deorbit-to-stop) is flown at 135-144 m/s
// and is left untouched.
constexpr double kSurplusSpeedLow = 150.0;                 // m/s
constexpr double kSurplusSpeedHigh = 170.0;                // m/s

constexpr double kOnCircleAngle = 90.0 * kRadPerDeg;       // rad, centre abeam when on the circle
constexpr double kAnglePerMetreOutside = 0.1 * kRadPerDeg; // rad per m outside the circle
// Departure: the wanted angle to the centre never falls below this. Far
// outside the circle (a wind that blew the vessel off it) 90 deg - 0.1 deg/m
// goes to zero and below: the radius to fly turns negative, the bank falls
// to its floor and the turn is given up while the wind carries the vessel
// away. Held here the vessel still closes on the centre at this angle.
// Reached only more than 600 m outside the circle, never in still air.
constexpr double kMinWantedAngle = 30.0 * kRadPerDeg;     // rad

constexpr double kVerticalGain = 20.0;              // m/s^2 per rad of flight-path error
constexpr double kMinBank = 5.0 * kRadPerDeg;              // rad, always this much into the turn
constexpr double kMaxBank = 60.0 * kRadPerDeg;             // rad
constexpr double kAoaGain = 5.0;                    // rad per (m/s^2) s of lift error
constexpr double kAoaRateLimit = 1.0 * kRadPerDeg;         // rad/s
constexpr double kMinAoa = -4.0 * kRadPerDeg;              // rad
constexpr double kMaxAoa = 25.0 * kRadPerDeg;              // rad

constexpr double kFinalAlignAngle = 15.0 * kRadPerDeg;     // rad off the centreline seen from the threshold
constexpr double kFinalAlignAltitude = 6000.0;      // m
constexpr double kFinalTurnAngle = 30.0 * kRadPerDeg;      // rad to go
// Departure: a vessel this much slower than the turn's speed schedule (its
// speed brake shut) has not the energy for the rest of the circle; below the
// final-approach altitude it turns onto final as soon as less than a half
// circle is left to turn, on either HAC. Final approach's alignment turns it
// in more tightly than the circle, and its ground path to the runway is the
// straight one, kilometres shorter than the arc. A vessel on or above the
// schedule, as in still, nominal air, ends the turn as before. The test is
// on the turn still to go, not on the offset from the centreline seen from
// the threshold: the turn to go treats both HACs alike; the offset is HAC
// A's geometry, and on HAC B it passes under 45 deg with as much as 270 deg
// still to turn.
constexpr double kShortcutSpeedDeficit = 20.0;          // m/s below the schedule
constexpr double kShortcutTurnAngle = kHalfTurn;        // rad still to turn
// Departure: a vessel that begins its turn (still wings level) less than
// kFinalTurnAngle past lined up with the runway, below the extra circle's
// height, is lined up: final approach from the next step. The turn to go
// counts in the turn's direction, so a track a few degrees past the runway
// heading reads as almost a full circle: a vessel on the circle at 7.3 km
// and 154 m/s with its track 6 deg past was sent round 354 deg it could not
// afford, slowed to 90 m/s at 25 deg of angle of attack and crashed 2 km
// short. Once banked into the turn the vessel may be on the extra circle it
// was given above 8 km, which it keeps: without the bank test, vessels left
// their extra circle as it lapsed at 8 km, 10 km out, and dived into the
// ground.
constexpr double kLinedUpPastBank = 10.0 * kRadPerDeg;    // rad
constexpr double kRadialUnit = 0.002;               // status units per m (500 m)
constexpr int kStatusLength = 96;                   // characters of the status buffer

double positiveTurn(double angle) { return angle < 0.0 ? angle + kFullTurn : angle; }
} // namespace

void runHacTurnGuidance(PluginState& s, const AtmosphericSample& sample) {
    ControlCommand& command = s.command;
    const double d = sample.targetDistance; // present radius about the centre
    const double dt = sample.stepInterval;
    const double side = s.hacSide;

    // The circle is flown over the ground: the track turns onto the runway,
    // and the centripetal acceleration that holds a circle over the ground
    // grows with the square of the ground speed. In still air the track is
    // the airspeed heading and the ratio is exactly 1.
    const double track = sample.groundTrack;
    double groundRatio = sample.groundSpeed / sample.horizontalAirspeed;
    groundRatio = groundRatio > 0.0 && std::isfinite(groundRatio) ? groundRatio * groundRatio : 1.0;

    // 1. Turn still to go; high and nearly lined up, one more circle.
    double theta = positiveTurn(side * (s.runwayBearing - track));
    const bool linedUpPast = theta > kFullTurn - kFinalTurnAngle && s.heightAboveRunway <= kExtraCircleAltitude &&
                             std::fabs(s.rollAngle) < kLinedUpPastBank;
    if (theta < kLowTurnAngle && s.heightAboveRunway > kExtraCircleAltitude) {
        theta += kFullTurn;
    }

    // 2. Speed brake on the side choice's speed schedule.
    const double airspeedFactor = runwayAirspeedFactor(s);
    const double scheduleSpeed = (kScheduleSpeedBase + kScheduleSpeedPerRadian * theta) * airspeedFactor;
    command.speedbrakeLevel =
        atmosLimit(kSpeedbrakeGain * (s.airspeed - scheduleSpeed) +
                       kSpeedbrakeRateGain * sample.airspeedRate,
                   0.0, kMaxSpeedbrake);

    // 3. Offset from the centreline as seen from the threshold.
    const double psi = s.runwayBearing - sample.targetBearing;
    const double alpha =
        headingFromComponents(d * std::cos(psi) + kHacAlongCentreline, d * std::sin(psi) + s.hacRadius);

    // 4. Angle from the heading to the centre, in the turn direction.
    const double beta = positiveTurn(side * (sample.targetBearing - track));

    // 5. Straight descent over the arc to go plus the final approach; a fast
    // vessel aims (in part) at the surplus height over the end of the arc.
    // At the end of the arc the aimed glide's quotient may be 0/0, which
    // fmin drops for the shallowest glide.
    command.flightPathCommand = std::atan(-s.heightAboveRunway / (theta * d + kFinalLength));
    const double surplusShare =
        atmosLimit((s.airspeed - kSurplusSpeedLow * airspeedFactor) /
                       ((kSurplusSpeedHigh - kSurplusSpeedLow) * airspeedFactor),
                   0.0, 1.0);
    if (surplusShare > 0.0) {
        const double aimed =
            std::fmin(std::atan((kSurplusExitHeight - s.heightAboveRunway) / (theta * d)), kSurplusShallowestGlide);
        command.flightPathCommand += surplusShare * (aimed - command.flightPathCommand);
    }
    if (command.flightPathCommand < kMinGlidePath) {
        command.flightPathCommand = kMinGlidePath;
    }

    // 6. Radius to fly: the wanted angle to the centre over the present one.
    double wanted = kOnCircleAngle - kAnglePerMetreOutside * (d - s.hacRadius);
    if (wanted < kMinWantedAngle) {
        wanted = kMinWantedAngle;
    }
    const double radius = d * wanted / beta;

    // 7, 8. Flight-path error and the vertical acceleration it asks for.
    s.flightPathError = command.flightPathCommand - s.flightPathAngle;
    const double cosGamma = std::cos(s.flightPathAngle);
    const double verticalDemand =
        kVerticalGain * (s.flightPathError + (s.flightPathError - s.prevFlightPathError) / dt) / cosGamma;
    const double slopeAccel = (s.verticalSpeed / s.airspeed) * sample.airspeedRate;

    // 9. Lateral acceleration error in g: what the radius needs less what the
    // present bank delivers.
    const double lateralError =
        groundRatio * cosGamma * s.airspeed * s.airspeed * kInverseGravity / radius -
        std::tan(s.rollAngle) * ((sample.verticalAccel - slopeAccel) * kInverseGravity + cosGamma * cosGamma);

    // 10. Lift error, signed by the vertical part.
    const double verticalError = verticalDemand - sample.verticalAccel;
    double liftError = std::sqrt(verticalError * verticalError + lateralError * lateralError);
    if (verticalError < 0.0) {
        liftError = -liftError;
    }

    // 11. Bank that holds the radius, at least 5 deg into the turn. An
    // unbounded radius (centre dead ahead) leaves 0/inf, which takes the floor.
    const double cosCommand = std::cos(command.flightPathCommand);
    const double phi = atmosLimit(std::atan((groundRatio * cosCommand * s.airspeed * s.airspeed / radius) /
                                            (verticalDemand - slopeAccel + cosCommand * cosCommand * kGravity)),
                                  kMinBank, kMaxBank);
    command.bankCommand = numberOr(side * phi, command.bankCommand);

    // 12. Angle of attack at most 1 deg/s; a gap leaves it alone.
    const double k = intervalFlown(sample) ? dt : 0.0;
    const double increment = atmosLimit(kAoaGain * k * liftError, -k * kAoaRateLimit, k * kAoaRateLimit);
    command.aoaCommand = atmosLimit(command.aoaCommand + numberOr(increment, 0.0), kMinAoa, kMaxAoa);

    // 13. Lined up: final approach from the next step.
    const bool shortOfEnergy = s.airspeed < scheduleSpeed - kShortcutSpeedDeficit;
    if ((alpha < kFinalAlignAngle && s.heightAboveRunway < kFinalAlignAltitude) || theta < kFinalTurnAngle ||
        linedUpPast || (shortOfEnergy && theta < kShortcutTurnAngle && s.heightAboveRunway < kFinalAlignAltitude)) {
        s.onFinal = 1;
    }

    // 14. Status: glide-path error and radial error (+ inside the circle).
    char text[kStatusLength];
    formatStatusText(text, sizeof text, "HAC  GS %5.1lf Loc %5.1lf", s.flightPathError / kRadPerDeg,
                  kRadialUnit * (s.hacRadius - d));
    setStatusLine(s, text);
}
