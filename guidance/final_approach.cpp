// Final approach, flare and rollout: the steep outer glideslope to an aim
// point before the threshold, the shallow inner one after the preflare, the
// flare below 30 m, the gear, and on the ground full brakes with braking and
// steering forces along the centreline. Runs once per atmospheric step on
// final, through the stop.
#include "guidance/atmospheric_guidance.h"

#include "host/numeric_guards.h"
#include "host/status_line.h"
#include "panel/status_format.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr double kSpeedbrakeGain = 0.06;       // level per m/s above the schedule
constexpr double kSpeedbrakeRateGain = 0.04;   // level per m/s^2
constexpr double kMaxSpeedbrake = 2.0;         // level
constexpr double kScheduleSpeedBase = 120.0;   // m/s at the target point
// Departure: the schedule is held this much higher, so that the brake opens
// later and the vessel keeps speed for the flare. The inner glideslope and
// the flare bleed some 40 m/s; a vessel that arrives slow (more drag, less
// lift, a headwind) then needs more angle of attack than the tail allows.
constexpr double kFlareEnergyMargin = 10.0;    // m/s
// Departure: into a headwind the schedule rises by this share of it (the
// airspeed less the ground speed): the glide over the ground is steeper and
// the flare shorter in a headwind, and the speed brake would otherwise spend
// the energy the approach needs. Zero in still air, and in a tailwind.
constexpr double kHeadwindShare = 0.5;         // -
constexpr double kScheduleSpeedPerMetre = 0.0041667; // 1/s

// Simulated G key that lowers the gear, pressed once and released once.
constexpr DWORD kGearKey = 0x22;               // the host's key code of G (its scan code)
constexpr int kKeyStateSize = 256;             // bytes of the keyboard state a vessel's key handler reads
constexpr std::uint8_t kGearKeyUnpressed = 0;
constexpr std::uint8_t kGearKeyPressed = 1;
constexpr std::uint8_t kGearKeyReleased = 2;
// Departure: the key is pressed at 120 m (released at 80 m) instead of 200 m
// (152 m). Down, the gear adds a fifth to the vessel's drag on the inner
// glideslope, where it only loses speed: lowered at 200 m it cost a slow
// vessel some 60 m of energy height, 5-6 m/s at touchdown, the difference
// between a firm and a soft one. With the lead time below, the key is in
// practice pressed 8 s from the ground at the sink of the preflare (some
// 130 m); the gear locks 5 s after the key, before every touchdown. 90 m
// flies the same as 120 m.
constexpr double kGearPressAltitude = 120.0;   // m
constexpr double kGearReleaseAltitude = 80.0;  // m
// Departure: the key is pressed also once the time to touchdown at the
// present sink rate falls below this: the gear takes 5 s to come down and
// lock, and a steep, fast descent covers the press height in less.
constexpr double kGearLeadTime = 8.0;          // s

constexpr double kFlareAltitude = 30.0;        // m
constexpr double kOuterGlideslope = 18.742 * kRadPerDeg; // rad
constexpr double kOuterAimPoint = 2000.0;      // m before the threshold
// Departure: into a headwind the outer glideslope's aim point comes this much
// nearer the threshold per m/s of headwind (the airspeed less the ground
// speed), at most to the threshold itself. Over the ground the vessel then
// reaches the preflare height nearer the runway and flies less of the
// shallow inner glideslope, on which it only loses speed, and a headwind
// makes that stretch last longer. Zero in still air and in a tailwind.
// Moved on beyond the threshold, it landed fewer vessels from the HAC in
// strong winds.
constexpr double kAimPointPerHeadwind = 130.0; // m per m/s
constexpr double kMaxAimPointShift = kOuterAimPoint; // m, the aim point never passes the threshold
constexpr double kInnerGlideslope = 1.5 * kRadPerDeg; // rad
constexpr double kInnerAimPoint = 764.0;       // m beyond the threshold
// Departure: a vessel more than kInnerAimMargin under the speed-brake
// schedule on the inner glideslope aims this much nearer the threshold per
// m/s of the rest, at nearest kMinInnerAimPoint past it. The inner glideslope
// is where a slow vessel bleeds the speed it needs to flare (after a final
// into a headwind or with too little lift, it reaches the preflare at 110-130
// m/s against some 160); the nearer aim ends it sooner, and it touches down
// 150-250 m nearer the threshold, still on the runway, 3-5 m/s faster.
// Beyond about 10 m per m/s the steeper inner glideslope brings vessels into
// the flare sinking faster than it can stop; without the margin nominal
// flights, a little under the schedule near the flare, move too; with the
// nearest aim at 400 m a gust set a vessel down 0.5 m short of the runway.
constexpr double kInnerAimPerDeficit = 10.0;   // m per m/s
constexpr double kInnerAimMargin = 20.0;       // m/s under the schedule
constexpr double kMinInnerAimPoint = 500.0;    // m beyond the threshold
constexpr double kDeviationGain = 2.0;         // rad of command per rad above the glideslope

constexpr double kFinalBankGain = 2.5;         // rad of bank per rad of alignment error
constexpr double kFinalMaxBank = 40.0 * kRadPerDeg;   // rad
// Departure: the track final approach asks for is never more than this off
// the bearing to the threshold. The law asks for the bearing plus twice the
// offset from the centreline (seen from the threshold), which intercepts the
// centreline from the small offsets a HAC turn ends at; a slow vessel that
// leaves its HAC early 40-50 deg off the centreline was sent 80-100 deg off
// the bearing, away from the runway: one flew 2 km further out before it
// came round, and crashed 2 km short. Limits of 20-60 deg fly alike; 10 and
// 15 deg also bend the shipped flights' finals. Offsets under 10 deg (every
// shipped final) fly the law itself.
constexpr double kMaxIntercept = 20.0 * kRadPerDeg;   // rad
constexpr double kFlareBankGain = 10.0;        // rad of bank per rad of alignment error
constexpr double kFlareBankRateWeight = 10.0;  // s
constexpr double kFlareMaxBank = 30.0 * kRadPerDeg;   // rad
constexpr double kFlareProfileSlope = 0.1 * kRadPerDeg; // rad of descent per m of altitude
constexpr double kFlareGain = 7.0;             // per step
constexpr double kFlareRateWeight = 4.0;       // s

// Departure: the pitch attitude in the flare is held below the angle at which
// the tail meets the runway (14.0 deg on free struts, 13.3 deg with the
// struts compressed by the vessel's weight), with a margin for the nose's
// rise as the mains compress at touchdown. Beyond it the flight-path command
// is lowered by the excess: a firmer touchdown instead of a tail strike.
// 11.5-12.5 deg all strike no tail; 12.5 deg leaves the fewest firm
// touchdowns.
constexpr double kFlarePitchLimit = 12.5 * kRadPerDeg; // rad
// Departure: above the flare, an angle of attack beyond this one no longer
// buys glide (the lift curve bends, the drag climbs, the speed falls and the
// vessel departs); the flight-path command is lowered by the excess, trading
// height for the speed that keeps the glide. Nominal finals fly at 4-11 deg.
constexpr double kFinalAoaLimit = 15.0 * kRadPerDeg;   // rad
// Departure: the glideslope law never commands a dive steeper than this,
// and the limits that lower its command (the angle-of-attack ceilings on
// final, the pitch limit in the flare) stop there too. A vessel handed to
// final far above the outer glideslope (one came off its HAC at 8 km,
// 13 km out, when its extra circle lapsed) was
// commanded -53 deg; the pitch pair overshot to -71 deg of pitch and -41 deg
// of angle of attack, the vessel tumbled and hit the ground 10 km short. At
// -45 deg it follows, opens the speed brake and lands (stop 2 047 m along).
// The law's own commands in the five shipped flights reach -25 deg. 40 and
// 50 deg fly as 45 does; 30-35 deg take away the steeper dive that some
// vessels from orbit and in strong winds need.
constexpr double kFinalMaxDive = 45.0 * kRadPerDeg;   // rad

// Departure: a vessel that its glide can no longer bring to the runway lands
// short of it, softly, instead of stretching the glide into the ground. Into
// a strong headwind, with less lift or more drag than nominal, a final begun
// low holds kFinalAoaLimit at 85-95 m/s for kilometres (its glide over the
// ground there is some 3.3, against 4 at the speed to fly) and meets the
// ground at 12-22 m/s of sink before the flare can act. Once the runway is
// out of reach (decided on the outer glideslope, below kReachCheckAltitude)
// the vessel glides at no more than kShortAoaLimit, some 130 m/s, and at the
// preflare height its inner aim point is moved to lie kShortPreflareDistance
// ahead, where a nominal preflare has it: the preflare and the flare then fly
// as they do onto the runway, onto the ground before it.
// Out of reach: the energy height above a touchdown at kReachTouchdownSpeed,
// times the best lift/drag kReachLiftDrag, times the ratio of ground speed to
// airspeed (the wind taken as the airspeed less the ground speed, a tailwind
// counted) at the speed to fly, kReachSpeed or more, falls short of the
// threshold; or, flying within kStretchAoaMargin of the limit, the same at
// the present airspeed does (the ratio taken over at least kReachMinAirspeed).
// No vessel that reaches the runway decides it; those that decide stop
// 0.2-4.8 km short. A best lift/drag of 4.2 set down short a vessel that
// lands on the runway (lift +5 %, drag -3 % of nominal); 4.35 and more
// decide too late for some; without the test at the present airspeed a
// vessel stretching its glide decides too late. An inner aim moved by the
// whole shortfall, not to the preflare's distance, touched down at 76-82 m/s
// and 4-6 m/s of sink; the ceiling kept in the preflare left no angle of
// attack to pull up with (34 m/s of sink at the flare).
constexpr double kReachCheckAltitude = 2000.0;     // m, the decision is taken below it
constexpr double kReachTouchdownSpeed = 95.0;      // m/s, slowest touchdown the flare can still make soft
constexpr double kReachLiftDrag = 4.3;             // -, best glide allowed for
constexpr double kReachSpeed = 125.0;              // m/s, slowest speed to fly on the glide
constexpr double kReachMinAirspeed = 1.0;          // m/s, guards the ratio at the present airspeed
constexpr double kStretchAoaMargin = 2.0 * kRadPerDeg; // rad under kFinalAoaLimit
constexpr double kShortAoaLimit = 6.0 * kRadPerDeg;    // rad
constexpr double kShortPreflareDistance = 3800.0;  // m, preflare height to the inner aim point

// Departure: in the flare the nose is yawed from the crab onto the track
// over the ground (the yaw law holds a sideslip of the drift angle, the bank
// law keeps the track with a wing into the wind), so that the wheels meet
// the runway rolling along it; at most this much sideslip, and only in the
// last metres, where the drift the turn of the nose brings has no time to
// carry the vessel off the centreline.
constexpr double kDecrabMaxSideslip = 5.0 * kRadPerDeg; // rad
constexpr double kDecrabAltitude = 10.0;                // m

constexpr double kRolloutMaxAlign = 10.0 * kRadPerDeg; // rad
constexpr double kSteerGain = 800000.0;        // N per rad
constexpr double kSteerRateWeight = 0.02;      // s
// Departure: the steering forces also damp the yaw rate (the host's angular
// velocity about the vessel's up axis, positive as the nose turns left), as
// this many seconds of the steering gain per rad/s. The force pair on the
// track error alone is barely damped (about 0.02 of critical for our
// vessel): in still air nothing excites it, but a gust at touchdown started
// a swing of the heading that grew every 4-5 s until the vessel spun off the
// runway; from 0.3 s on the gusts of moderate turbulence no longer do.
constexpr double kSteerYawDamping = 0.3;       // s
constexpr double kBrakeForce = 75000.0;        // N per point
constexpr double kSteerOffSpeed = 20.0;        // m/s, pure braking below it
constexpr double kForcesOffSpeed = 5.0;        // m/s, no rollout force at or below it
constexpr double kStoppedSpeed = 1.0;          // m/s, "Stopped" at or below it
constexpr double kFullWheelbrake = 1.0;        // level
constexpr VECTOR3 kBrakePointAft{0.0, 0.0, -16.0};  // m
constexpr VECTOR3 kBrakePointFore{0.0, 0.0, 16.0};  // m
constexpr int kStatusLength = 96;              // characters of the status buffer


// Reduced to one turn by the fractional part of turns (with its sign), then
// into -pi..pi.
double reduceToTurn(double angle) {
    double turns = angle / kFullTurn;
    turns -= std::trunc(turns);
    return wrapHalfTurn(turns * kFullTurn);
}

// The G key goes to the vessel flown, to its own key handling: not into the
// system's input queue, where the window with the keyboard (the panel, or
// another vessel in focus) would get it. No modifier key is held.
void sendGearKey(PluginState& s, bool down) {
    char keyState[kKeyStateSize] = {};
    s.vessel->SendBufferedKey(kGearKey, down, keyState);
}

// Whether the gear is due: below the height, or falling to the ground within
// the lead time.
bool gearDue(const PluginState& s) {
    return s.heightAboveRunway < kGearPressAltitude ||
           (s.verticalSpeed < 0.0 && s.heightAboveRunway < -kGearLeadTime * s.verticalSpeed);
}

// Never to a vessel on the ground, press or release, in any phase: the G key
// toggles the gear on most vessels, and a vessel lined up on a runway (a
// take-off or a taxi with the autopilot engaged) may be on final.
void pressGearKey(PluginState& s) {
    if (s.vessel->GroundContact()) {
        return;
    }
    if (s.gearKeyState == kGearKeyUnpressed && gearDue(s)) {
        sendGearKey(s, true);
        s.gearKeyState = kGearKeyPressed;
    }
    if (s.gearKeyState == kGearKeyPressed && s.heightAboveRunway < kGearReleaseAltitude) {
        sendGearKey(s, false);
        s.gearKeyState = kGearKeyReleased;
    }
}

// Whether the glide can no longer bring the vessel to the threshold,
// thresholdDistance ahead: not with the best glide at the speed to fly, nor,
// when it stretches the glide at the angle-of-attack limit, at the speed it
// flies.
bool runwayOutOfReach(const PluginState& s, const AtmosphericSample& sample, double thresholdDistance) {
    const double headwind = numberOr(sample.horizontalAirspeed - sample.groundSpeed, 0.0);
    const double energy = energyHeight(s.heightAboveRunway, s.airspeed) - energyHeight(0.0, kReachTouchdownSpeed);
    const double speedToFly = std::fmax(s.airspeed, kReachSpeed);
    const double bestReach = energy * kReachLiftDrag * std::fmax(speedToFly - headwind, 0.0) / speedToFly;
    const double presentReach = energy * kReachLiftDrag * std::fmax(s.airspeed - headwind, 0.0) /
                                std::fmax(s.airspeed, kReachMinAirspeed);
    const bool stretching = s.aoa > kFinalAoaLimit - kStretchAoaMargin;
    return bestReach < thresholdDistance || (stretching && presentReach < thresholdDistance);
}

// The speed brake on a schedule falling toward the target point, higher by
// the flare's margin and a share of the headwind; returns the schedule.
double flySpeedbrakeSchedule(PluginState& s, const AtmosphericSample& sample, double headwind) {
    ControlCommand& command = s.command;
    command.speedbrakeArmed = 1;
    const double scheduleSpeed = kScheduleSpeedBase + kFlareEnergyMargin + kHeadwindShare * headwind +
                                 kScheduleSpeedPerMetre * sample.targetDistance;
    s.speedbrakeSchedule = scheduleSpeed;
    command.speedbrakeLevel =
        atmosLimit(kSpeedbrakeGain * (s.airspeed - scheduleSpeed) + kSpeedbrakeRateGain * sample.airspeedRate, 0.0,
                   kMaxSpeedbrake);
    return scheduleSpeed;
}

// The reach decision, latched: taken on the outer glideslope below
// kReachCheckAltitude; at the preflare height the inner aim point of a
// vessel out of reach is moved to lie kShortPreflareDistance ahead.
void decideRunwayReach(PluginState& s, const AtmosphericSample& sample, double thresholdDistance) {
    if (s.runwayOutOfReach == 0 && s.heightAboveRunway > kPreflareAltitude &&
        s.heightAboveRunway < kReachCheckAltitude && runwayOutOfReach(s, sample, thresholdDistance)) {
        s.runwayOutOfReach = 1;
    }
    if (s.runwayOutOfReach != 0 && s.heightAboveRunway <= kPreflareAltitude && s.shortAimShift < 0.0) {
        s.shortAimShift = std::fmax(numberOr(thresholdDistance + kInnerAimPoint - kShortPreflareDistance, 0.0), 0.0);
    }
}

// The flight-path angle of the glideslope flown: the outer one to its aim
// point (nearer in a headwind), below the preflare height the inner one to
// its aim point beyond the threshold (nearer for a slow vessel, moved ahead
// for one out of reach). The glideslope and aim point are kept for the log.
double glideslopePath(PluginState& s, const AtmosphericSample& sample, double headwind, double scheduleSpeed) {
    if (s.heightAboveRunway > kPreflareAltitude) {
        const double aim = kOuterAimPoint - std::fmin(kAimPointPerHeadwind * headwind, kMaxAimPointShift);
        s.glideslopeFlown = kOuterGlideslope;
        s.glideslopeAimFlown = -aim;
        return kOuterGlideslope - kDeviationGain * std::atan(s.heightAboveRunway / (sample.targetDistance - aim));
    }
    const double deficit = std::fmax(numberOr(scheduleSpeed - kInnerAimMargin - s.airspeed, 0.0), 0.0);
    const double innerAim = std::fmax(kInnerAimPoint - kInnerAimPerDeficit * deficit, kMinInnerAimPoint) -
                            std::fmax(s.shortAimShift, 0.0);
    s.glideslopeFlown = kInnerGlideslope;
    s.glideslopeAimFlown = innerAim;
    return kInnerGlideslope - kDeviationGain * std::atan(s.heightAboveRunway / (sample.targetDistance - s.runwayLength +
                                                                        innerAim));
}

// The limits that lower the flight-path command: the angle-of-attack
// ceiling (kShortAoaLimit out of reach above the preflare, kFinalAoaLimit
// otherwise), then the dive floor.
void limitGlideCommand(PluginState& s) {
    ControlCommand& command = s.command;
    const double aoaLimit =
        s.runwayOutOfReach != 0 && s.heightAboveRunway > kPreflareAltitude ? kShortAoaLimit : kFinalAoaLimit;
    if (s.aoa > aoaLimit) {
        command.flightPathCommand = std::fmin(command.flightPathCommand, s.flightPathAngle - (s.aoa - aoaLimit));
    }
    // The dive floor last: the ceiling lowers the command from the present
    // flight path, which in a dive lies near or below the floor already.
    command.flightPathCommand = std::fmax(command.flightPathCommand, -kFinalMaxDive);
}

// Bank onto the centreline: the bearing to the threshold plus twice the
// offset seen from it, never more than kMaxIntercept off that bearing.
void alignOnFinal(PluginState& s, const AtmosphericSample& sample) {
    s.alignError = reduceToTurn(3.0 * sample.targetBearing - 2.0 * s.runwayBearing - sample.groundTrack);
    const double intercept = 2.0 * wrapHalfTurn(sample.targetBearing - s.runwayBearing);
    if (std::fabs(intercept) > kMaxIntercept) {
        s.alignError = wrapHalfTurn(wrapHalfTurn(sample.targetBearing - sample.groundTrack) +
                                    std::copysign(kMaxIntercept, intercept));
    }
    s.command.bankCommand = atmosLimit(kFinalBankGain * s.alignError, -kFinalMaxBank, kFinalMaxBank);
}

// Outer glideslope to the threshold, then the inner one to the far end.
void flyGlideslope(PluginState& s, const AtmosphericSample& sample, double headwind, double scheduleSpeed) {
    ControlCommand& command = s.command;
    const double locError = wrapHalfTurn(s.runwayBearing - sample.targetBearing);
    const double thresholdDistance =
        s.heightAboveRunway > kPreflareAltitude ? sample.targetDistance : sample.targetDistance - s.runwayLength;
    decideRunwayReach(s, sample, thresholdDistance);
    command.flightPathCommand = numberOr(glideslopePath(s, sample, headwind, scheduleSpeed), command.flightPathCommand);
    limitGlideCommand(s);
    char text[kStatusLength];
    formatStatusText(text, sizeof text,
                  s.heightAboveRunway > kPreflareAltitude ? "Final  GS %5.1lf Loc %5.1lf"
                                                          : "Preflare  GS %5.1lf Loc %5.1lf",
                  (s.flightPathAngle - command.flightPathCommand) / kRadPerDeg, locError / kRadPerDeg);
    setStatusLine(s, text);

    alignOnFinal(s, sample);
    command.pitchMode = kPitchModeFlightPath;
}

// The flare, latched: wings on the centreline, the crab out in the last
// metres, the flight path brought round to level at -0.1 deg per metre of
// height, the pitch held under the tail-strike limit.
void flyFlare(PluginState& s, const AtmosphericSample& sample) {
    ControlCommand& command = s.command;
    command.pitchMode = kPitchModeFlightPath;
    char text[kStatusLength];
    formatStatusText(text, sizeof text, "Flare  VS  %4.1lf H  %3.1lf", s.verticalSpeed, s.heightAboveRunway);
    setStatusLine(s, text);
    s.alignError = reduceToTurn(4.0 * sample.targetBearing - 3.0 * s.runwayBearing - sample.groundTrack);
    const double bank =
        kFlareBankGain * (s.alignError + kFlareBankRateWeight * (s.alignError - s.prevAlignError) / sample.stepInterval);
    command.bankCommand = atmosLimit(numberOr(bank, command.bankCommand), -kFlareMaxBank, kFlareMaxBank);
    s.inFlare = 1;
    if (s.heightAboveRunway < kDecrabAltitude) {
        command.sideslipCommand = atmosLimit(numberOr(wrapHalfTurn(sample.groundTrack - sample.airspeedHeading), 0.0),
                                             -kDecrabMaxSideslip, kDecrabMaxSideslip);
    }
    // Aim at -0.1 deg per metre of altitude, never steeper than now, never up.
    if (sample.flightPathRate <= 0.0) {
        command.flightPathCommand = 0.0;
    } else {
        double c = s.flightPathAngle - kFlareGain * (kFlareProfileSlope * s.heightAboveRunway + s.flightPathAngle) -
                   kFlareRateWeight * sample.flightPathRate;
        if (c < s.flightPathAngle) {
            c = s.flightPathAngle;
        }
        if (c > 0.0) {
            c = 0.0;
        }
        command.flightPathCommand = numberOr(c, command.flightPathCommand);
    }
    const double pitch = s.vessel->GetPitch();
    if (pitch > kFlarePitchLimit) {
        command.flightPathCommand = std::fmax(
            std::fmin(command.flightPathCommand, s.flightPathAngle - (pitch - kFlarePitchLimit)), -kFinalMaxDive);
    }
}

// On the ground: brakes, braking and steering forces along the centreline.
// The wheels roll over the ground, so the speeds that end the steering and
// the braking forces and show "Stopped" are the ground speed: in a steady
// wind a vessel at rest keeps the wind's airspeed, and going by that the
// rollout never showed "Stopped" and its braking forces pushed the vessel
// at rest backwards.
void rollOut(PluginState& s, const AtmosphericSample& sample) {
    ControlCommand& command = s.command;
    const double groundSpeed = sample.groundSpeed;
    setStatusLine(s, groundSpeed <= kStoppedSpeed ? "Stopped" : "Rollout");
    s.touchedDown = 1;
    command.bankCommand = 0.0;
    command.aoaCommand = 0.0;
    s.alignError = atmosLimit(
        reduceToTurn(4.0 * sample.targetBearing - 3.0 * s.runwayBearing - sample.groundTrack), -kRolloutMaxAlign,
        kRolloutMaxAlign);
    double steerForce = -kSteerGain * (s.alignError + kSteerRateWeight * (s.alignError - s.prevAlignError) /
                                                          sample.stepInterval);
    VECTOR3 bodyRates{0.0, 0.0, 0.0};
    s.vessel->GetAngularVel(bodyRates);
    steerForce -= kSteerGain * kSteerYawDamping * bodyRates.y;
    s.vessel->SetWheelbrakeLevel(kFullWheelbrake, 0, true);
    if (groundSpeed < kSteerOffSpeed) {
        steerForce = 0.0;
    }
    if (groundSpeed > kForcesOffSpeed) {
        // A steering force that is NaN or infinite (a zero step) brakes only:
        // the host is never handed a non-finite force.
        steerForce = finiteOr(steerForce, 0.0);
        // Braking acts along the vessel's axis against the way it rolls over
        // the ground: aft rolling forward, forward if it rolls backwards. A
        // host that cannot give the nose's heading leaves it on the track.
        double noseHeading = sample.groundTrack;
        if (!oapiGetHeading(s.vesselHandle, &noseHeading) || !std::isfinite(noseHeading)) {
            noseHeading = sample.groundTrack;
        }
        const double brakeForce = std::cos(sample.groundTrack - noseHeading) < 0.0 ? kBrakeForce : -kBrakeForce;
        s.vessel->AddForce(_V(steerForce, 0.0, brakeForce), kBrakePointAft);
        s.vessel->AddForce(_V(-steerForce, 0.0, brakeForce), kBrakePointFore);
    }
}
} // namespace

// Only descending (and, as everywhere, in the air), the release too.
void pressGearKeyWhenDue(PluginState& s) {
    if (s.verticalSpeed < 0.0) {
        pressGearKey(s);
    }
}

void runFinalApproach(PluginState& s, const AtmosphericSample& sample) {
    // 1. A new flight may press the gear key again, and starts with the runway in reach.
    if (s.simTime == 0.0) {
        s.gearKeyState = kGearKeyUnpressed;
        s.runwayOutOfReach = 0;
        s.shortAimShift = -1.0;
    }

    // 2. Speed brake on a schedule falling toward the target point.
    const double headwind = std::fmax(numberOr(sample.horizontalAirspeed - sample.groundSpeed, 0.0), 0.0);
    const double scheduleSpeed = flySpeedbrakeSchedule(s, sample, headwind);

    // 3. Gear key: pressed below 120 m (or 8 s from the ground), released below 80 m, in the air only.
    pressGearKey(s);

    // 4, 5. Final and preflare.
    if (s.heightAboveRunway > kFlareAltitude && s.inFlare == 0) {
        flyGlideslope(s, sample, headwind, scheduleSpeed);
        return;
    }

    // 6. Flare, latched, and on the ground the rollout.
    flyFlare(s, sample);
    if (s.vessel->GroundContact() || s.touchedDown != 0) {
        rollOut(s, sample);
    }
}
