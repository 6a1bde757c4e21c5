// Orbit state and entry-interface prediction. Every orbital step turns the
// vessel's state into orbital elements, plans the de-orbit burn that would
// put the periapsis at 6430 km if it started now, follows that trajectory by
// Kepler's equation to the entry interface and measures the entry point
// against the selected runway; then the burn sequence and the entry
// alignment of the same step follow.
#include "guidance/orbital_guidance.h"
#include "host/numeric_guards.h"
#include "navdata/spherical.h"
#include "panel/control_panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Earth's gravitational parameter (EGM96 / WGS 84 value) and the products
// the burn plan uses, written out as the autopilot has always used them.
constexpr double kMu = 3.986004415e14;                 // m^3/s^2
constexpr double kInvMu = 2.5087779537745445e-15;      // s^2/m^3, 1/kMu
constexpr double kTwoMu = 797200883000000.0;           // m^3/s^2, 2 kMu
constexpr double kMuSquared = 1.5888231196399492e29;   // m^6/s^4
// Obliquity of the ecliptic at J2000 (IAU): host ecliptic frame to equator.
constexpr double kObliquity = 23.439281 * kRadPerDeg;         // rad

constexpr double kEntryInterfaceRadius = 6493010.0;              // m, 122 km above the 6 371 010 m surface
constexpr double kInvEntryInterfaceRadius = 1.540117757403731e-07; // 1/m
constexpr double kTargetPeriapsis = 6430000.0;                   // m, periapsis the de-orbit burn aims at
constexpr double kInvTargetPeriapsis = 1.5552099533437014e-07;   // 1/m
constexpr double kTwoMuTargetPeriapsis = 5.12600167769e21;       // m^4/s^2, 2 kMu r_T
constexpr double kTwoMuTargetPeriapsisSquared = 3.29601907875467e28; // m^5/s^2, 2 kMu r_T^2
constexpr double kTargetPeriapsisSquared = 4.13449e13;           // m^2

// Earth rotation: the host's rate (its Earth's SidRotPeriod, 86 164.10132 s);
// where the planet stands is taken from the host itself (toEarthFrame).
constexpr double kEarthSpinRate = 7.2921151467064e-05; // rad/s, 2 pi / 86164.10132 s
// Two samples of the vessel's place whose directions are at least this far
// apart (sine of the angle, some 9 s of orbit) fix the Earth's axes to
// rounding; before that the J2000 pole stands in for the axis.
constexpr double kMinSampleSeparation = 0.01;         // -
// Axes found longer ago than this are found again: the host's axis
// precesses by 2.7e-7 rad a day.
constexpr double kEarthAxesMaxAge = 1.0;              // days

constexpr double kCrossRangeRadius = 6366707.0;       // m, cross-range angle to metres
constexpr double kApproachWindow = 1.3;               // of eiDistance: the autopilot starts orienting inside it
constexpr double kNoPrediction = 99999999.0;          // m, lastPredictedDistance before any prediction

constexpr std::size_t kStatusTextSize = 80;           // characters, terminator included: the status line's width

double squared(double x) { return x * x; }

// Appends a suffix to a status text without overrunning its buffer.
void appendText(char* text, std::size_t size, const char* suffix) {
    const std::size_t used = std::strlen(text);
    if (used + 1 < size) {
        formatStatusText(text + used, size - used, "%s", suffix);
    }
}

// Position and velocity relative to the Earth in the right-handed equatorial
// frame (X toward the equinox, Z toward the north pole).
struct EquatorialState {
    double X, Y, Z;    // m
    double VX, VY, VZ; // m/s
};

// Steps 4 to 10 of the prediction: elements of the present orbit, the orbit
// after the planned burn, the time and place of the entry interface and its
// distance and cross-range to the runway threshold.
void predictEntryInterface(PluginState& s, OrbitalStep& step, const EquatorialState& q, double sidereal) {
    const double X = q.X, Y = q.Y, Z = q.Z;
    const double VX = q.VX, VY = q.VY, VZ = q.VZ;
    const double r = step.orbitRadius;
    const double v = step.orbitSpeed;

    // Elements of the present orbit.
    const double hx = Y * VZ - Z * VY;
    const double hy = Z * VX - X * VZ;
    const double hz = X * VY - Y * VX;
    const double h = std::sqrt(hx * hx + hy * hy + hz * hz);
    const double nx = -hy; // node vector, toward the ascending node
    const double ny = hx;
    const double n = std::sqrt(nx * nx + ny * ny);
    const double radialDotVelocity = X * VX + Y * VY + Z * VZ;
    const double energyTerm = v * v - kMu / r;
    const double ex = (energyTerm * X - radialDotVelocity * VX) * kInvMu;
    const double ey = (energyTerm * Y - radialDotVelocity * VY) * kInvMu;
    const double ez = (energyTerm * Z - radialDotVelocity * VZ) * kInvMu;
    const double e = std::sqrt(ex * ex + ey * ey + ez * ez);
    const double a = -(kMu / 2.0) / (v * v / 2.0 - kMu / r);
    const double i = unitAcos(hz / h);

    double node = 0.0;
    double periapsisArgument = 0.0;
    if (i == 0.0) {
        if (e != 0.0) {
            periapsisArgument = unitAcos(ex / e);
            if (ey < 0.0) {
                periapsisArgument = kFullTurn - periapsisArgument;
            }
        }
    } else {
        node = unitAcos(nx / n);
        if (ny < 0.0) {
            node = kFullTurn - node;
        }
        if (e != 0.0) {
            periapsisArgument = unitAcos((ex * nx + ey * ny) / (n * e));
            if (ez < 0.0) {
                periapsisArgument = kFullTurn - periapsisArgument;
            }
        }
    }

    double trueAnomaly;
    if (e != 0.0) {
        trueAnomaly = unitAcos((ex * X + ey * Y + ez * Z) / (e * r));
        if (radialDotVelocity < 0.0) {
            trueAnomaly = kFullTurn - trueAnomaly;
        }
    } else if (i != 0.0) {
        // Circular: measured from the ascending node (argument of latitude).
        trueAnomaly = unitAcos((nx * X + ny * Y) / (n * r));
        if (nx * VX + ny * VY > 0.0) {
            trueAnomaly = kFullTurn - trueAnomaly;
        }
    } else {
        // Circular and equatorial: measured from the equinox.
        trueAnomaly = unitAcos(X / r);
        if (VX > 0.0) {
            trueAnomaly = kFullTurn - trueAnomaly;
        }
    }

    s.orbitInclination = i;
    s.orbitNodeLongitude = node;
    s.orbitSemiMajorAxis = a;
    s.orbitEccentricity = e;
    s.orbitPeriapsisArgument = periapsisArgument;

    // The orbit after the burn, or the present one once it reaches the
    // entry interface.
    double aAfter, eAfter, argumentAfter, anomalyAfter;
    double meanMotion; // rad/s, of the orbit followed to the entry interface
    step.periapsisRadius = (1.0 - e) * a;
    if (step.periapsisRadius > kEntryInterfaceRadius) {
        step.periapsisRadius = kTargetPeriapsis;
        const double cosGamma = std::sqrt(v * v - step.radialVelocity * step.radialVelocity) / v;
        // Speed that, at this radius and flight-path angle, gives the target periapsis.
        const double requiredSpeed =
            std::sqrt((kTwoMuTargetPeriapsis * r - kTwoMuTargetPeriapsisSquared) /
                      (cosGamma * cosGamma * r * r * r - r * kTargetPeriapsisSquared));
        const double periapsisSpeed = requiredSpeed * cosGamma * r * kInvTargetPeriapsis;
        const double k = requiredSpeed * requiredSpeed - kTwoMu / r;
        const double apoapsisRadius =
            (-kMu - std::sqrt(kMuSquared + k * periapsisSpeed * periapsisSpeed * kTargetPeriapsisSquared)) / k;
        aAfter = (apoapsisRadius + kTargetPeriapsis) / 2.0;
        eAfter = (apoapsisRadius - kTargetPeriapsis) / (apoapsisRadius + kTargetPeriapsis);
        anomalyAfter = unitAcos(((1.0 - eAfter) * apoapsisRadius - r) / (r * eAfter));
        if (step.radialVelocity < 0.0) {
            anomalyAfter = kFullTurn - anomalyAfter;
        }
        // Rocket equation solved for the time to shed the speed difference.
        s.burnDuration = (step.vesselMass / s.burnMassFlow) *
                         (1.0 - std::exp(-(v - requiredSpeed) * s.burnMassFlow / s.burnThrust));
        // Half the burn is flown before the new orbit takes over.
        meanMotion = std::sqrt(kMu / (aAfter * aAfter * aAfter));
        argumentAfter = periapsisArgument + trueAnomaly - anomalyAfter + 0.5 * meanMotion * s.burnDuration;
    } else {
        aAfter = a;
        eAfter = e;
        argumentAfter = periapsisArgument;
        anomalyAfter = trueAnomaly;
        meanMotion = std::sqrt(kMu / (aAfter * aAfter * aAfter));
        s.burnDuration = 0.0;
        if (s.orbitPhase < kOrbitPhaseBurn) {
            s.orbitPhase = kOrbitPhaseCoasting;
        }
    }

    // Kepler's equation from here to the entry interface on the way down.
    double eccentricAnomaly = unitAcos((1.0 - r / aAfter) / eAfter);
    if (anomalyAfter > kHalfTurn) {
        eccentricAnomaly = kFullTurn - eccentricAnomaly;
    }
    const double eccentricAnomalyEi = kFullTurn - unitAcos((1.0 - kEntryInterfaceRadius / aAfter) / eAfter);
    step.timeToEi = ((eccentricAnomalyEi - eAfter * std::sin(eccentricAnomalyEi)) -
                     (eccentricAnomaly - eAfter * std::sin(eccentricAnomaly))) /
                        meanMotion +
                    s.burnDuration / 2.0;

    // The entry point in space.
    const double anomalyEi =
        kFullTurn - unitAcos(((1.0 - eAfter * eAfter) * aAfter - kEntryInterfaceRadius) *
                             kInvEntryInterfaceRadius / eAfter);
    step.eiTravelAngle = anomalyEi - trueAnomaly;
    const double u = anomalyEi + argumentAfter; // argument of latitude at entry
    const double xE = kEntryInterfaceRadius * (std::cos(u) * std::cos(node) - std::sin(u) * std::cos(i) * std::sin(node));
    const double yE = kEntryInterfaceRadius * (std::sin(u) * std::cos(i) * std::cos(node) + std::cos(u) * std::sin(node));
    const double zE = kEntryInterfaceRadius * std::sin(i) * std::sin(u);
    const double rightAscensionEi = headingFromComponents(xE, yE);
    // A southern latitude comes out as 2pi plus the latitude.
    const double latitudeEi = headingFromComponents(std::sqrt(xE * xE + yE * yE), zE);

    // The entry point on the turning Earth.
    const double siderealAngle = sidereal + kEarthSpinRate * step.timeToEi; // rad
    const double turns = (rightAscensionEi - siderealAngle) / kFullTurn;
    const double longitudeEi = kFullTurn * (turns - std::trunc(turns));

    // The threshold's latitude serves the distance and the cross-range.
    const double sinThresholdLat = std::sin(s.thresholdLat);
    const double cosThresholdLat = std::cos(s.thresholdLat);
    step.predictedDistance =
        greatCircleDistanceTo(latitudeEi, longitudeEi, sinThresholdLat, cosThresholdLat, s.thresholdLon);

    // Threshold's distance from the orbital plane at the time of entry.
    const double thresholdAngle = siderealAngle + s.thresholdLon; // right ascension of the threshold
    const double sx = cosThresholdLat * std::cos(thresholdAngle);
    const double sy = cosThresholdLat * std::sin(thresholdAngle);
    const double sz = sinThresholdLat;
    const double hatX = std::sin(node) * std::sin(i);
    const double hatY = -std::cos(node) * std::sin(i);
    const double hatZ = std::cos(i);
    double c = std::sqrt(squared(hatY * sz - hatZ * sy) + squared(hatZ * sx - hatX * sz) +
                         squared(hatX * sy - hatY * sx));
    if (c > 1.0) {
        c = 1.0;
    } else if (c < -1.0) {
        c = -1.0;
    }
    step.crossRange = std::fabs(kQuarterTurn - std::asin(c)) * kCrossRangeRadius;

    // For the entry-attitude text and for the simulated host's check of the
    // prediction: the last crossing point predicted, as a real latitude and
    // a longitude in -pi..pi.
    s.lastCrossRange = step.crossRange;
    s.lastEiLatitude = latitudeEi > kHalfTurn ? latitudeEi - kFullTurn : latitudeEi;
    double longitude = longitudeEi;
    if (longitude > kHalfTurn) {
        longitude -= kFullTurn;
    } else if (longitude < -kHalfTurn) {
        longitude += kFullTurn;
    }
    s.lastEiLongitude = longitude;
}

// The Earth's orientation as the host reports it. The vessel's place in
// space (unit g, J2000 equatorial) and on the planet (unit f, from GetEquPos)
// are the same point: g = B Rz(w (t - t0)) f, B the fixed rotation from the
// Earth's equatorial frame of the first sample's moment t0. Two samples far
// enough apart give B by the two-vector (TRIAD) construction; the state is
// then taken into that frame, in which the planet's sidereal angle is
// w (t - t0). Until then the J2000 pole stands in for the axis, with the
// angle from this one sample.
void toEarthFrame(PluginState& s, double simTime, double mjd, double latitude, double longitude,
                  EquatorialState& q, double& sidereal) {
    const double r = std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z);
    if (!(r > 0.0)) {
        sidereal = 0.0;
        return;
    }
    const double gx = q.X / r, gy = q.Y / r, gz = q.Z / r;
    // A place the host cannot give is no sample: nothing of it is kept.
    const bool usable = std::isfinite(gx + gy + gz + latitude + longitude + simTime + mjd);
    const double age = mjd - s.earthSampleMjd;
    if (usable &&
        (s.earthSampleMjd == 0.0 || !(age >= 0.0 && age <= kEarthAxesMaxAge) || simTime < s.earthSampleTime)) {
        s.earthSampleMjd = mjd;
        s.earthSampleTime = simTime;
        s.earthSampleX = gx;
        s.earthSampleY = gy;
        s.earthSampleZ = gz;
        s.earthSampleLatitude = latitude;
        s.earthSampleLongitude = longitude;
        s.earthAxesKnown = 0;
    }
    const double turn = kEarthSpinRate * (simTime - s.earthSampleTime); // rad since the sample
    if (usable && s.earthAxesKnown == 0) {
        // t: the two directions in space; u: the same in the Earth's frame of t0.
        const double t1x = s.earthSampleX, t1y = s.earthSampleY, t1z = s.earthSampleZ;
        double t2x = t1y * gz - t1z * gy, t2y = t1z * gx - t1x * gz, t2z = t1x * gy - t1y * gx;
        const double separation = std::sqrt(t2x * t2x + t2y * t2y + t2z * t2z);
        if (separation >= kMinSampleSeparation) {
            const double c0 = std::cos(s.earthSampleLatitude);
            const double u1x = c0 * std::cos(s.earthSampleLongitude), u1y = c0 * std::sin(s.earthSampleLongitude),
                         u1z = std::sin(s.earthSampleLatitude);
            const double c1 = std::cos(latitude);
            const double fx = c1 * std::cos(longitude), fy = c1 * std::sin(longitude), fz = std::sin(latitude);
            const double ex = std::cos(turn) * fx - std::sin(turn) * fy, ey = std::sin(turn) * fx + std::cos(turn) * fy;
            double u2x = u1y * fz - u1z * ey, u2y = u1z * ex - u1x * fz, u2z = u1x * ey - u1y * ex;
            const double n2 = std::sqrt(u2x * u2x + u2y * u2y + u2z * u2z);
            if (n2 > 0.0 && std::isfinite(n2)) {
                t2x /= separation, t2y /= separation, t2z /= separation;
                u2x /= n2, u2y /= n2, u2z /= n2;
                const double t3x = t1y * t2z - t1z * t2y, t3y = t1z * t2x - t1x * t2z, t3z = t1x * t2y - t1y * t2x;
                const double u3x = u1y * u2z - u1z * u2y, u3z = u1x * u2y - u1y * u2x; // u3 = u1 x u2, its y unused
                // B = t1 u1' + t2 u2' + t3 u3': its first and third columns.
                s.earthZeroX = t1x * u1x + t2x * u2x + t3x * u3x;
                s.earthZeroY = t1y * u1x + t2y * u2x + t3y * u3x;
                s.earthZeroZ = t1z * u1x + t2z * u2x + t3z * u3x;
                s.earthAxisX = t1x * u1z + t2x * u2z + t3x * u3z;
                s.earthAxisY = t1y * u1z + t2y * u2z + t3y * u3z;
                s.earthAxisZ = t1z * u1z + t2z * u2z + t3z * u3z;
                s.earthAxesKnown = 1;
            }
        }
    }
    if (s.earthAxesKnown == 0) {
        sidereal = headingFromComponents(q.X, q.Y) - longitude;
        return;
    }
    const double ax = s.earthAxisX, ay = s.earthAxisY, az = s.earthAxisZ;
    const double zx = s.earthZeroX, zy = s.earthZeroY, zz = s.earthZeroZ;
    const double yx = ay * zz - az * zy, yy = az * zx - ax * zz, yz = ax * zy - ay * zx;
    const EquatorialState j = q;
    q.X = zx * j.X + zy * j.Y + zz * j.Z;
    q.Y = yx * j.X + yy * j.Y + yz * j.Z;
    q.Z = ax * j.X + ay * j.Y + az * j.Z;
    q.VX = zx * j.VX + zy * j.VY + zz * j.VZ;
    q.VY = yx * j.VX + yy * j.VY + yz * j.VZ;
    q.VZ = ax * j.VX + ay * j.VY + az * j.VZ;
    sidereal = turn;
}

} // namespace

void showPrediction(PluginState& s, const OrbitalStep& step) {
    const bool tooWide = step.crossRange > kWideCrossRange;
    const bool receding = s.lastPredictedDistance < step.predictedDistance;
    char text[kStatusTextSize];
    formatStatusText(text, sizeof text, "Dist %4.2lfM Cross %5.0lfkm", step.predictedDistance * 1e-6,
                  step.crossRange * 0.001);
    if (tooWide) {
        appendText(text, sizeof text, " Too Wide");
    } else if (step.predictedDistance < s.eiDistance || receding) {
        appendText(text, sizeof text, " Past Ldg");
    }
    setStatusLine(s, text);
}

bool runPredictionWait(PluginState& s, const OrbitalStep& step) {
    if (step.simTime == 0.0) {
        s.lastPredictedDistance = kNoPrediction;
    }
    const bool tooWide = step.crossRange > kWideCrossRange;
    const bool receding = s.lastPredictedDistance < step.predictedDistance;
    const bool wait = step.predictedDistance > kApproachWindow * s.eiDistance || receding || tooWide;
    // A step that goes on shows the sequence's own text instead.
    if (wait) {
        showPrediction(s, step);
    }
    s.lastPredictedDistance = step.predictedDistance;
    return !wait;
}

void runOrbitalGuidance(PluginState& s, double simTime, double stepLength, double vesselMass,
                        double vesselLatitude, double vesselLongitude) {
    if (s.vessel == nullptr) {
        return;
    }
    // The prediction always works relative to the Earth. The host takes the
    // name as writable text.
    char earthName[] = "Earth";
    const OBJHANDLE earth = oapiGetObjectByName(earthName);
    if (earth == nullptr) {
        releaseHeldAttitudeGroups(s);
        return;
    }

    OrbitalStep step;
    step.simTime = simTime;
    step.stepLength = stepLength;
    step.vesselMass = vesselMass;
    step.vesselLatitude = vesselLatitude;
    step.vesselLongitude = vesselLongitude;

    VECTOR3 pos{0.0, 0.0, 0.0};
    VECTOR3 vel{0.0, 0.0, 0.0};
    s.vessel->GetRelativePos(earth, pos);
    s.vessel->GetRelativeVel(earth, vel);
    s.vessel->GetAngularVel(step.bodyRates);
    const double mjd = oapiGetSimMJD();

    // Host ecliptic (left-handed, y to ecliptic north) to right-handed equatorial.
    const double cosObliquity = std::cos(kObliquity);
    const double sinObliquity = std::sin(kObliquity);
    EquatorialState q{};
    q.X = pos.x;
    q.Y = pos.z * cosObliquity - pos.y * sinObliquity;
    q.Z = pos.y * cosObliquity + pos.z * sinObliquity;
    q.VX = vel.x;
    q.VY = vel.z * cosObliquity - vel.y * sinObliquity;
    q.VZ = vel.y * cosObliquity + vel.z * sinObliquity;
    // Then into the Earth's own equatorial frame, as the host turns it.
    double sidereal = 0.0;
    toEarthFrame(s, simTime, mjd, vesselLatitude, vesselLongitude, q, sidereal);
    step.orbitRadius = std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z);
    step.orbitSpeed = std::sqrt(q.VX * q.VX + q.VY * q.VY + q.VZ * q.VZ);

    // Local horizon components of the velocity.
    const double sinLatitude = q.Z / step.orbitRadius;
    const double cosLatitude = std::sqrt(q.X * q.X + q.Y * q.Y) / step.orbitRadius;
    const double rightAscension = headingFromComponents(q.X, q.Y);
    const double outward = q.VX * std::cos(rightAscension) + q.VY * std::sin(rightAscension);
    step.radialVelocity = outward * cosLatitude + q.VZ * sinLatitude;
    step.eastVelocity = q.VY * std::cos(rightAscension) - q.VX * std::sin(rightAscension);
    step.southVelocity = outward * sinLatitude - q.VZ * cosLatitude;

    // Coasting and entry attitude keep the plan of the last step that made one.
    const bool predicting = s.orbitPhase <= kOrbitPhasePitchRate;
    if (predicting) {
        predictEntryInterface(s, step, q, sidereal);
        trackBurnWindow(s, step);
    }

    // Without a burn thruster no burn can be planned, and the plan's entry
    // point has no value to show: the pre-burn sequence does nothing.
    if (predicting && s.burnDuration != 0.0 && !(s.burnThrust > 0.0 && s.burnMassFlow > 0.0)) {
        releaseHeldAttitudeGroups(s);
        setStatusLine(s, "No burn thruster");
        return;
    }

    // Not armed: show the prediction and hold back until the runway is in reach.
    // Every step that ends here leaves no attitude thruster firing.
    if (predicting && s.modeRequest == 0 && s.orbitPhase < kOrbitPhaseBurn) {
        if (!runPredictionWait(s, step)) {
            releaseHeldAttitudeGroups(s);
            return;
        }
    }
    // The burn window of this pass is missed: wait for the next one.
    if (predicting && waitForNextPass(s, step)) {
        releaseHeldAttitudeGroups(s);
        return;
    }

    // The attitude, for the burn sequence and the hold only.
    step.velocityHeading = headingFromComponents(-step.southVelocity, step.eastVelocity);
    // The vessel flown, which need not be the one in focus.
    oapiGetHeading(s.vesselHandle, &step.vesselHeading);
    step.vesselPitch = s.vessel->GetPitch();
    step.vesselBank = s.vessel->GetBank();

    runBurnSequence(s, step);
    runEntryAlignment(s, step);
}
