// The front end of every atmospheric step (at or below 122 km): attitude and
// rates, the target point with its bearing and distance, the HAC start test,
// the bank-sign hysteresis, the profile targets, the HAC side choice, the
// entry angle-of-attack limits, the roll-reversal threshold; then the phase
// dispatch and the control laws.
#include "guidance/atmospheric_guidance.h"

#include "control/aero_control.h"
#include "host/numeric_guards.h"
#include "host/status_line.h"
#include "navdata/spherical.h"

#include <cmath>

namespace {
// Shown in place of the phase's text while the host step is longer than the
// laws fly (kLongestFlownStep): the pilot's time acceleration sets the step.
constexpr const char* kTimeAccelerationText = "Time acceleration too high";

// Step interval.
constexpr double kUnsetSimTime = -1.0;        // s, load value of prevSimTime
constexpr double kRepairedInterval = 1.0;     // s, interval of a first or repeated step
constexpr double kGapFactor = 2.0;            // gaps longer than this many host steps count whole

// Target point and HAC start.
constexpr double kHacStartRadii = 2.0;           // centre within this many HAC radii

// Profile walk.
constexpr double kProfileAltitudeUnit = 10.0;    // m per unit of the altitude column
constexpr double kProfileDistanceUnit = 1000.0;  // m per unit of the distance column
constexpr double kEqualRowNudge = 0.1;           // m, a repeated distance is taken this much nearer
constexpr double kEnergyGain = 50.0;             // m of altitude per m/s of speed error
constexpr double kEnergyLimit = 3000.0;          // m
constexpr double kEnergyFloorAltitude = 50000.0; // m, the speed term counts only above it
constexpr double kMaxClimbTarget = 0.0;          // m/s
constexpr double kMaxSinkTarget = -200.0;        // m/s
// Departure: in a headwind the terminal area reads its profile (the altitude
// and airspeed targets and the glide to the next row) at the distance the
// vessel has to fly through the air rather than over the ground: a metre of
// ground flown at ground speed Vg costs Va/Vg metres of air. The profile is
// by ground distance to the HAC centre and knows nothing of the wind; in
// upper winds of 30-60 m/s the vessel opened the speed brake for a minute at
// 500-700 m/s (the profile took it for 100-140 m/s fast), reached the HAC and
// final with too little energy for the ground still to go, and landed short
// or firm. The stretch counts the headwind on the way to the centre, and for
// the turn and final beyond it the wind along the runway against a final
// airspeed; still air and a tailwind stretch nothing. The ground beyond the
// centre is counted as 30 km, about half a HAC circle and final: counted
// shorter the vessel still arrives short, longer it brings EI flights in
// 60 m/s winds in too high. The stretch applies in every step with the
// target point under 100 km, the HAC turn and final too (on final from the
// distance to the runway); no law there flies the targets, so it changes
// only the remembered ones.
constexpr double kWindRestDistance = 30000.0;    // m of ground beyond the centre: about half a HAC circle and final
constexpr double kWindFinalAirspeed = 150.0;     // m/s, on final, where the wind along the runway is met
constexpr double kMaxWindStretch = 2.0;          // air metres per ground metre at most (a wind near the airspeed)

// HAC side choice: the altitude and airspeed that a turn of x radians needs.
constexpr double kSideChoiceOuter = 100000.0;      // m, it runs below this distance
constexpr double kSideChoiceInner = 50000.0;       // m, inside it only once after a bias reset
constexpr double kTurnAltitudePerRadian = 1885.15; // m/rad
constexpr double kTurnAltitudeBase = 2658.0;       // m
constexpr double kTurnSpeedPerRadian = 11.4592;    // m/s per rad
constexpr double kTurnSpeedBase = 150.0;           // m/s
constexpr double kAltitudeAllowance = 11600.0;     // m subtracted from the required altitude
constexpr double kSpeedAllowance = 238.0;          // m/s subtracted from the required airspeed
// Departure: the longer turn is taken when the vessel's energy height
// (altitude + V^2/2g) covers the altitude and the airspeed that it needs, one
// traded for the other as a glider trades them, and the side flown keeps
// the choice within a band of this much energy height either side. A relief
// of 2 000 m and 100 m/s for the side flown first, each met on its own, kept
// vessels short of energy on a turn of 200 deg and more where the other
// side's was 150 deg; a band of 0 lets the choice swap sides back and forth
// as the energy hovers at the limit.
constexpr double kSideChoiceBand = 300.0;          // m of energy height
// Departure: the profile targets (the altitude and airspeed biases) are
// never those of a turn shorter than a half circle. Final approach takes over
// some 80 deg before the turn's end, on a glideslope steeper than the glide,
// and a vessel with a few percent less lift or more drag than nominal loses
// more energy in the terminal area than the profile allows for: a short turn's
// targets left it below the outer glideslope and short of the runway. The
// higher target keeps the terminal area from spending the energy (less speed
// brake, the angle of attack trimmed up 1-2 deg); the side choice still
// compares each turn's own need. A half circle is the most that helps:
// beyond it the vessels reach the HAC above 8 000 m and are sent round one
// more circle they cannot afford.
constexpr double kMinTargetTurn = kHalfTurn;       // rad

// Entry angle-of-attack limits.
constexpr double kAoaLimitBase = 19.0 * kRadPerDeg;          // rad at 900 m/s
constexpr double kAoaLimitBaseSpeed = 900.0;          // m/s
constexpr double kAoaLimitSlope = 0.0088889 * kRadPerDeg;    // rad per m/s
constexpr double kAoaUpperCeiling = 43.0 * kRadPerDeg;       // rad
constexpr double kAoaBand = 5.5 * kRadPerDeg;                // rad between the upper and lower limit
constexpr double kAoaLowerFloor = 13.0 * kRadPerDeg;         // rad

// Roll-reversal threshold.
constexpr double kReversalFarDistance = 500000.0;     // m
constexpr double kReversalNearDistance = 50000.0;     // m
constexpr double kReversalSurplusDistance = 30000.0;  // m, the speed term counts beyond it
constexpr double kReversalFar = 12.0 * kRadPerDeg;           // rad
constexpr double kReversalPerSurplus = 0.1 * kRadPerDeg;     // rad per m/s of speed excess
constexpr double kReversalMidMin = 10.0 * kRadPerDeg;        // rad
constexpr double kReversalMidMax = 15.0 * kRadPerDeg;        // rad
constexpr double kReversalNearBase = 15.0 * kRadPerDeg;      // rad at 50 km
constexpr double kReversalNearSlope = 0.00075 * kRadPerDeg;  // rad per m nearer than 50 km
constexpr double kReversalNearMax = 25.0 * kRadPerDeg;       // rad
constexpr double kReversalSurplusMin = 30.0;          // m/s, no reversals near the HAC at or below it


double positiveTurn(double angle) { return angle < 0.0 ? angle + kFullTurn : angle; }

// The first row of the profile at or nearer than a distance, -1 for none.
int profileRowAt(const ProfileTable& table, double distance) {
    for (int i = 0; i < kProfileRows; ++i) {
        if (table.altitude[i] == kProfileEndMarker) {
            break;
        }
        if (table.distance[i] * kProfileDistanceUnit <= distance) {
            return i;
        }
    }
    return -1;
}

// The headwind along a bearing: the airspeed's component along it less the
// ground speed's (0 in still air, negative in a tailwind).
double headwindAlong(const AtmosphericSample& sample, double bearing) {
    return sample.horizontalAirspeed * std::cos(sample.airspeedHeading - bearing) -
           sample.groundSpeed * std::cos(sample.groundTrack - bearing);
}

// Metres of air per metre of ground flown at an airspeed into a headwind:
// 1 in still air and in a tailwind, at most kMaxWindStretch.
double windStretch(double airspeed, double headwind) {
    if (!(headwind > 0.0)) {
        return 1.0;
    }
    const double groundShare = (airspeed - headwind) / airspeed;
    return groundShare > 1.0 / kMaxWindStretch ? 1.0 / groundShare : kMaxWindStretch;
}

// The distance at which the profile is read for a ground distance and
// bearing: while the target point is under 100 km (the terminal area, the
// HAC turn and final alike) the air to fly to it and beyond it (the
// departure at kWindRestDistance); the ground distance itself in the entry.
// The phase decides, not the distance read: the side choice's yardstick,
// midway between the centres, lies beyond 100 km while the active centre is
// nearer, and read by ground there it would drop by the whole stretch as the
// vessel crossed 100 km midway, a surplus out of nothing spent on the longer
// turn.
double windProfileDistance(const PluginState& s, const AtmosphericSample& sample, double distance, double bearing) {
    if (!(sample.targetDistance < kEntryPhaseDistance)) {
        return distance;
    }
    const double toCentre = windStretch(sample.horizontalAirspeed, headwindAlong(sample, bearing));
    const double beyond = windStretch(kWindFinalAirspeed, headwindAlong(sample, s.runwayBearing));
    return distance * toCentre + kWindRestDistance * (beyond - 1.0);
}

// Step 8: profile targets at targetDistance (under 100 km at its wind
// distance), or the previous step's targets when no row applies.
void walkProfile(PluginState& s, AtmosphericSample& sample) {
    const ProfileTable& table = s.profileTable;
    const double distance = windProfileDistance(s, sample, sample.targetDistance, sample.targetBearing);
    const int found = profileRowAt(table, distance);

    if (found < 0) {
        if (s.lastSpeedTarget > 0.0) {
            sample.speedTarget = s.lastSpeedTarget;
            sample.verticalSpeedTarget = s.lastVerticalSpeedTarget;
            sample.altitudeTarget = s.lastAltitudeTarget;
        } else {
            // Nothing flown yet: the present state, so the laws see no error.
            sample.speedTarget = s.airspeed;
            sample.verticalSpeedTarget = atmosLimit(s.verticalSpeed, kMaxSinkTarget, kMaxClimbTarget);
            sample.altitudeTarget = s.heightAboveRunway;
        }
    } else if (found == 0) {
        sample.verticalSpeedTarget = 0.0;
        sample.speedTarget = table.speed[0];
        // Biased like an interpolated altitude, so that the side choice sees
        // the row's own altitude as the unbiased profile value.
        sample.altitudeTarget = table.altitude[0] * kProfileAltitudeUnit + s.hacAltitudeBias;
    } else {
        const double a0 = table.altitude[found - 1] * kProfileAltitudeUnit;
        const double b0 = table.speed[found - 1];
        const double d0 = table.distance[found - 1] * kProfileDistanceUnit;
        const double a1 = table.altitude[found] * kProfileAltitudeUnit;
        const double b1 = table.speed[found];
        double d1 = table.distance[found] * kProfileDistanceUnit;
        if (d1 == d0) {
            d1 = d0 - kEqualRowNudge;
        }
        const double f = (distance - d0) / (d1 - d0);
        sample.speedTarget = b0 + (b1 - b0) * f + s.hacSpeedBias;
        sample.altitudeTarget = a0 + (a1 - a0) * f + s.hacAltitudeBias;
        double e = atmosLimit(kEnergyGain * (sample.speedTarget * runwayAirspeedFactor(s) - s.airspeed), -kEnergyLimit,
                              kEnergyLimit);
        if (!(a1 + e > kEnergyFloorAltitude)) {
            e = 0.0;
        }
        const double climb =
            s.airspeed * (a1 + e + s.hacAltitudeBias - s.heightAboveRunway) / (distance - d1);
        // At row i's own distance the quotient is unbounded: the limits take
        // +-infinity, and 0/0 (already at the row's altitude) is no demand.
        sample.verticalSpeedTarget = numberOr(atmosLimit(climb, kMaxSinkTarget, kMaxClimbTarget), 0.0);
    }

    s.lastSpeedTarget = sample.speedTarget;
    s.lastVerticalSpeedTarget = sample.verticalSpeedTarget;
    s.lastAltitudeTarget = sample.altitudeTarget;
}

// The profile's altitude and airspeed (unbiased) at a distance from a HAC
// centre, interpolated as walkProfile does; false where no row applies.
bool profileAt(const ProfileTable& table, double distance, double& altitude, double& speed) {
    const int found = profileRowAt(table, distance);
    if (found < 0) {
        return false;
    }
    if (found == 0) {
        altitude = table.altitude[0] * kProfileAltitudeUnit;
        speed = table.speed[0];
        return true;
    }
    const double d0 = table.distance[found - 1] * kProfileDistanceUnit;
    double d1 = table.distance[found] * kProfileDistanceUnit;
    if (d1 == d0) {
        d1 = d0 - kEqualRowNudge;
    }
    const double f = (distance - d0) / (d1 - d0);
    altitude = (table.altitude[found - 1] + (table.altitude[found] - table.altitude[found - 1]) * f) *
               kProfileAltitudeUnit;
    speed = table.speed[found - 1] + (table.speed[found] - table.speed[found - 1]) * f;
    return true;
}

// Step 9: which HAC to fly and the energy biases that its turn needs.
void chooseHacSide(PluginState& s, const AtmosphericSample& sample) {
    double otherBearing = 0.0;
    double otherDistance = 0.0;
    const bool activeA = s.hacSide == 1;
    if (activeA) {
        greatCircleBearingDistance(sample.vesselLatitude, sample.vesselLongitude, s.hacBLat, s.hacBLon, otherBearing,
                                   otherDistance);
    } else {
        greatCircleBearingDistance(sample.vesselLatitude, sample.vesselLongitude, s.hacALat, s.hacALon, otherBearing,
                                   otherDistance);
    }
    const double bearingA = activeA ? sample.targetBearing : otherBearing;
    const double bearingB = activeA ? otherBearing : sample.targetBearing;
    // Heading change of each turn (clockwise around A, anticlockwise around B)
    // that ends on the runway heading.
    const double angleA = positiveTurn(s.runwayBearing - bearingA);
    const double angleB = positiveTurn(bearingB - s.runwayBearing);

    // Both sides against the profile midway between the two centres (two radii
    // apart): a yardstick that the choice itself does not move, where the
    // active centre's distance jumps with every change of side. In a headwind
    // it is read at its wind distance as the targets are: else the energy the
    // higher targets keep is taken for a surplus and spent on the longer turn,
    // and the vessel, taken round it even in winds under 10 m/s, lands short.
    double profileSpeed = sample.speedTarget - s.hacSpeedBias;
    double profileAltitude = sample.altitudeTarget - s.hacAltitudeBias;
    double midSpeed = 0.0;
    double midAltitude = 0.0;
    const double midDistance =
        windProfileDistance(s, sample, 0.5 * (sample.targetDistance + otherDistance), sample.targetBearing);
    if (profileAt(s.profileTable, midDistance, midAltitude, midSpeed)) {
        profileSpeed = midSpeed;
        profileAltitude = midAltitude;
    }
    const double energy = energyHeight(s.heightAboveRunway, s.airspeed);
    auto acceptable = [&](double angle, bool active) {
        const double neededSpeed = kTurnSpeedPerRadian * angle + kTurnSpeedBase - kSpeedAllowance + profileSpeed;
        const double neededAltitude =
            kTurnAltitudePerRadian * angle + kTurnAltitudeBase - kAltitudeAllowance + profileAltitude;
        const double margin = energy - energyHeight(neededAltitude, neededSpeed);
        return margin >= (active ? -kSideChoiceBand : kSideChoiceBand);
    };

    bool chooseA;
    if (angleA >= angleB) {
        chooseA = acceptable(angleA, activeA);
    } else {
        chooseA = !acceptable(angleB, !activeA);
    }
    const double angle = chooseA ? angleA : angleB;
    s.hacSide = chooseA ? 1 : -1;
    const double biasAngle = std::fmax(angle, kMinTargetTurn);
    s.hacAltitudeBias = kTurnAltitudePerRadian * biasAngle + kTurnAltitudeBase - kAltitudeAllowance;
    s.hacSpeedBias = kTurnSpeedPerRadian * biasAngle + kTurnSpeedBase - kSpeedAllowance;
}

// Step 12: the heading error at which the bank direction reverses.
double reversalThresholdFor(double targetDistance, double speedExcess) {
    if (targetDistance > kReversalFarDistance) {
        return kReversalFar;
    }
    if (targetDistance > kReversalNearDistance) {
        return atmosLimit(kReversalFar + kReversalPerSurplus * speedExcess, kReversalMidMin, kReversalMidMax);
    }
    if (!(speedExcess > kReversalSurplusMin)) {
        return 0.0;
    }
    double threshold = kReversalNearBase - kReversalNearSlope * (kReversalNearDistance - targetDistance);
    if (targetDistance > kReversalSurplusDistance) {
        threshold += kReversalPerSurplus * speedExcess;
    }
    return atmosLimit(threshold, 0.0, kReversalNearMax);
}

// Departure: the laws that manage the energy weigh the speed against the
// profile's as the air does. The profile was drawn over a runway at the sea;
// over a runway higher up the air at the same height above it is thinner,
// and the vessel meets the profile's dynamic pressure at a higher true
// airspeed. A law on the surplus of true airspeed over the profile's speed
// takes speed that is no surplus for one: the terminal area's speed brake
// opened on it and spent energy the approach then lacked; the entry pitched
// up and opened its brake on it, and lowered its altitude targets for it,
// and handed the terminal area a vessel out of balance with the profile;
// the HAC turn braked toward, and judged its surplus and its shortfall
// against, a schedule of speeds that in the thin air are slow. The
// profile's speed is taken at the dynamic pressure it had: times
// 1/sqrt(sigma), sigma the density of the standard troposphere at the
// runway's elevation over that at the sea (US Standard Atmosphere 1976:
// (1 - L h / T0)^(g0 M / (R* L) - 1)); at the sea 1 exactly, so a runway
// there is flown as before.
constexpr double kLapseOverSeaTemperature = 2.25577e-5; // 1/m, 0.0065 K/m over 288.15 K
constexpr double kTroposphereDensityExponent = 4.255876; // -, g0 M / (R* L) - 1
} // namespace

double runwayAirspeedFactor(const PluginState& s) {
    const double sigma = std::pow(1.0 - kLapseOverSeaTemperature * s.runwayElevation, kTroposphereDensityExponent);
    return 1.0 / std::sqrt(sigma);
}

void buildAtmosphericSample(PluginState& s, double simTime, double stepLength, const DriverSample& driver,
                            AtmosphericSample& sample) {
    sample = AtmosphericSample{};
    sample.airspeedHeading = driver.airspeedHeading;
    sample.vesselLatitude = driver.vesselLatitude;
    sample.vesselLongitude = driver.vesselLongitude;

    // 1. Attitude and vertical speed.
    const VESSEL& vessel = *s.vessel;
    s.aoa = vessel.GetAOA();
    s.rollAngle = -vessel.GetBank();
    s.sideslip = vessel.GetSlipAngle();
    if (simTime == 0.0) {
        s.prevFlightPathError = 0.0;
        s.prevAlignError = 0.0;
        s.hacAltitudeBias = 0.0;
        s.hacSpeedBias = 0.0;
        // A new flight has no profile targets to fall back on yet.
        s.lastSpeedTarget = 0.0;
        s.lastVerticalSpeedTarget = 0.0;
        s.lastAltitudeTarget = 0.0;
    }
    // No sideslip but the decrab's, which the flare sets afresh each step it
    // applies: the command is no memory, and a phase left after a decrab (a
    // new approach, the autopilot engaged again) holds none.
    s.command.sideslipCommand = 0.0;
    VECTOR3 horizonAirspeed{0.0, 0.0, 0.0};
    vessel.GetHorizonAirspeedVector(horizonAirspeed);
    s.simTime = simTime;
    // The track over the ground, which the approach laws steer: the airspeed
    // heading's own components in still air, turned by the wind's drift
    // otherwise. A host that cannot answer leaves the airspeed's.
    VECTOR3 horizonGround{0.0, 0.0, 0.0};
    if (!vessel.GetGroundspeedVector(FRAME_HORIZON, horizonGround)) {
        horizonGround = horizonAirspeed;
    }
    // Departure: the vertical speed is the ground speed's, the rate at which
    // the altitude changes, not the airspeed's. The two are one in steady
    // wind, which blows level; in gusty air the airspeed's carries every
    // vertical gust in full, and the flare, which holds a sink rate over the
    // runway, chased the gusts: in light Dryden turbulence it touched down
    // firm (3 m/s of sink and more) and ran vessels off the runway. In steady
    // air the two are the same to the bit.
    s.verticalSpeed = horizonGround.y;
    // The drift angle (track less airspeed heading) is exactly zero in still
    // air, which leaves the driver's airspeed heading as the track.
    const double drift = wrapHalfTurn(headingFromComponents(horizonGround.z, horizonGround.x) -
                                      headingFromComponents(horizonAirspeed.z, horizonAirspeed.x));
    double track = sample.airspeedHeading + drift;
    if (track < 0.0) {
        track += kFullTurn;
    } else if (track >= kFullTurn) {
        track -= kFullTurn;
    }
    sample.groundTrack = track;
    sample.groundSpeed = std::hypot(horizonGround.x, horizonGround.z);
    sample.horizontalAirspeed = std::hypot(horizonAirspeed.x, horizonAirspeed.z);

    // 2. Step interval: a first or repeated time counts as one second; a gap
    // since the last atmospheric step counts whole when it spans several steps.
    if (s.prevSimTime == kUnsetSimTime || s.prevSimTime == s.simTime) {
        s.prevSimTime = s.simTime - kRepairedInterval;
    }
    const double elapsed = s.simTime - s.prevSimTime;
    sample.stepInterval = elapsed > kGapFactor * stepLength ? elapsed : stepLength;
    sample.hostStep = stepLength;

    // 3. Rates against the previous step's memories.
    const double dt = sample.stepInterval;
    sample.verticalAccel = (s.verticalSpeed - s.prevVerticalSpeed) / dt;
    sample.aoaRate = (s.aoa - s.prevAoa) / dt;
    sample.sideslipRate = (s.sideslip - s.prevSideslip) / dt;
    sample.rollRate = (s.rollAngle - s.prevRollAngle) / dt;
    sample.airspeedRate = (s.airspeed - s.prevAirspeed) / dt;
    sample.dynamicPressure = vessel.GetDynPressure();

    // 4. Target point: the active HAC centre, on final the threshold, and the
    // far end once the flare has begun or below the preflare altitude.
    double targetLat;
    double targetLon;
    if (s.onFinal == 0) {
        targetLat = s.hacSide == 1 ? s.hacALat : s.hacBLat;
        targetLon = s.hacSide == 1 ? s.hacALon : s.hacBLon;
    } else if (s.inFlare == 0 && s.heightAboveRunway > kPreflareAltitude) {
        targetLat = s.thresholdLat;
        targetLon = s.thresholdLon;
    } else {
        targetLat = s.farEndLat;
        targetLon = s.farEndLon;
    }
    greatCircleBearingDistance(sample.vesselLatitude, sample.vesselLongitude, targetLat, targetLon,
                               sample.targetBearing, sample.targetDistance);

    // 5. Heading error to the target point, from the track over the ground:
    // the entry's bank direction and reversals, the terminal area and the
    // HAC start below all steer by it.
    s.headingError = wrapHalfTurn(sample.targetBearing - sample.groundTrack);

    // 6. The HAC turn starts once the centre is well abeam and near.
    if (s.onFinal == 0 && s.hacSide * s.headingError > kHacStartAngle &&
        kHacStartRadii * s.hacRadius > sample.targetDistance) {
        s.onHac = 1;
    }

    // 7. Bank-sign hysteresis with the previous step's threshold.
    if (s.reversalEnabled == 0) {
        s.bankSign = 0.0;
    } else if (s.bankSign == 0.0) {
        s.bankSign = s.headingError < 0.0 ? -1.0 : 1.0;
    } else if (s.bankSign == -1.0 && s.headingError > s.reversalThreshold) {
        s.bankSign = 1.0;
    } else if (s.bankSign == 1.0 && s.headingError < -s.reversalThreshold) {
        s.bankSign = -1.0;
    }

    // 8. Profile targets.
    walkProfile(s, sample);

    // 9. HAC side choice.
    if (sample.targetDistance < kSideChoiceOuter &&
        (sample.targetDistance > kSideChoiceInner || (s.hacAltitudeBias == 0.0 && s.hacSpeedBias == 0.0))) {
        chooseHacSide(s, sample);
    }

    // 10. Entry angle-of-attack limits, rising with airspeed.
    sample.aoaUpperLimit = kAoaLimitBase + kAoaLimitSlope * (s.airspeed - kAoaLimitBaseSpeed);
    if (sample.aoaUpperLimit > kAoaUpperCeiling) {
        sample.aoaUpperLimit = kAoaUpperCeiling;
    }
    sample.aoaLowerLimit = sample.aoaUpperLimit - kAoaBand;
    if (sample.aoaLowerLimit < kAoaLowerFloor) {
        sample.aoaLowerLimit = kAoaLowerFloor;
    }

    // 11. Flight-path angle. The vertical speed is the ground's and can
    // exceed the airspeed (rising or sinking air, a slow vessel); the
    // quotient is held to the sine's range.
    s.flightPathAngle = std::asin(numberOr(atmosLimit(s.verticalSpeed / s.airspeed, -1.0, 1.0), 0.0));
    sample.flightPathRate = (s.flightPathAngle - s.prevFlightPathAngle) / dt;

    // 12. Roll-reversal threshold from the speed excess.
    s.reversalThreshold = reversalThresholdFor(sample.targetDistance, s.airspeed - sample.speedTarget);
}

void runAtmosphericPhase(PluginState& s, const AtmosphericSample& sample) {
    if (sample.targetDistance >= kEntryPhaseDistance) {
        runEntryGuidance(s, sample);
    } else if (s.onHac == 0) {
        runTaemGuidance(s, sample);
        pressGearKeyWhenDue(s);
    } else if (s.onFinal == 0) {
        runHacTurnGuidance(s, sample);
        pressGearKeyWhenDue(s);
    } else {
        runFinalApproach(s, sample);
    }
}

void runAtmosphericGuidance(PluginState& s, double simTime, double stepLength, const DriverSample& driver) {
    AtmosphericSample sample;
    buildAtmosphericSample(s, simTime, stepLength, driver, sample);
    // 13. One phase per step; the entry phase has no latch.
    runAtmosphericPhase(s, sample);
    // 14. The control laws end the step.
    applyAeroControl(s, sample);
    // 15. Beyond the longest step the laws fly, they fly on as best they can
    // and the status line asks the pilot for less time acceleration.
    if (stepLength > kLongestFlownStep) {
        setStatusLine(s, kTimeAccelerationText);
    }
}
