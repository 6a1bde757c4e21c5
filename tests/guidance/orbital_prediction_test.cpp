// The entry-interface prediction against a separately written model: the
// trajectory is integrated numerically (two-body, RK4) to the 6 493 010 m
// sphere, the burn taken as an impulse at its midpoint, and the crossing
// point placed on the turning Earth.
#include "tests/guidance/orbital_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMuEarth = 3.986004415e14;     // m^3/s^2
constexpr double kEiRadius = 6493010.0;          // m
constexpr double kTargetPerigee = 6430000.0;     // m
constexpr double kSphere = 6366707.019493707;    // m, navigation sphere
constexpr double kCrossRangeSphere = 6366707.0;  // m
constexpr double kTestMjd = 60000.25;            // days
// Obliquity of the host's ecliptic frame, as the host conventions give it.
const double kEps = 23.439281 * (3.14159265358979 / 180.0);
// A runway threshold (Kennedy Space Center's landing facility, about).
constexpr double kThresholdLat = 28.6307 * kPi / 180.0;
constexpr double kThresholdLon = -80.6947 * kPi / 180.0;

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double k, V3 a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }
V3 unit(V3 a) { return (1.0 / norm(a)) * a; }

// Rotation of v about the unit axis k by angle (Rodrigues).
V3 rotate(V3 v, V3 k, double angle) {
    return std::cos(angle) * v + std::sin(angle) * cross(k, v) + ((1.0 - std::cos(angle)) * dot(k, v)) * k;
}

V3 gravity(V3 r) {
    const double d = norm(r);
    return (-kMuEarth / (d * d * d)) * r;
}

void rk4(V3& r, V3& v, double dt) {
    const V3 k1r = v, k1v = gravity(r);
    const V3 k2r = v + (dt / 2) * k1v, k2v = gravity(r + (dt / 2) * k1r);
    const V3 k3r = v + (dt / 2) * k2v, k3v = gravity(r + (dt / 2) * k2r);
    const V3 k4r = v + dt * k3v, k4v = gravity(r + dt * k3r);
    r = r + (dt / 6) * (k1r + 2.0 * k2r + 2.0 * k3r + k4r);
    v = v + (dt / 6) * (k1v + 2.0 * k2v + 2.0 * k3v + k4v);
}

// Equatorial state of an orbit given by its elements (right-handed, Z north).
void stateFromElements(double a, double e, double i, double node, double argument, double anomaly, V3& r, V3& v) {
    const double p = a * (1.0 - e * e);
    const double radius = p / (1.0 + e * std::cos(anomaly));
    const V3 rPf{radius * std::cos(anomaly), radius * std::sin(anomaly), 0.0};
    const V3 vPf{-std::sqrt(kMuEarth / p) * std::sin(anomaly), std::sqrt(kMuEarth / p) * (e + std::cos(anomaly)), 0.0};
    auto toEquatorial = [&](V3 q) {
        const double cO = std::cos(node), sO = std::sin(node), cw = std::cos(argument), sw = std::sin(argument);
        const double ci = std::cos(i), si = std::sin(i);
        return V3{(cO * cw - sO * sw * ci) * q.x + (-cO * sw - sO * cw * ci) * q.y,
                  (sO * cw + cO * sw * ci) * q.x + (-sO * sw + cO * cw * ci) * q.y, (sw * si) * q.x + (cw * si) * q.y};
    };
    r = toEquatorial(rPf);
    v = toEquatorial(vPf);
}

// Equatorial (X, Y, Z) to the host's ecliptic frame (x, y to ecliptic north, z).
VECTOR3 toHost(V3 q) {
    return {q.x, q.z * std::cos(kEps) - q.y * std::sin(kEps), q.y * std::cos(kEps) + q.z * std::sin(kEps)};
}

double wrapPi(double a) {
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

// The test host's Earth: the J2000 pole, at the sidereal angle
// 280.4606 + 360.9856473 deg/day at kTestMjd (then turning at the host's
// rate, 2 pi / 86164.10132 s); the autopilot takes where it stands from
// GetEquPos against GetRelativePos.
constexpr double kTestSidereal = (280.4606 + 360.9856473 * (kTestMjd - 51544.5)) * kPi / 180.0; // rad
constexpr double kHostSpinRate = 2.0 * kPi / 86164.10132; // rad/s

// GetEquPos's latitude and longitude of the vessel the test host holds.
void equPosOf(const VECTOR3& g, double& latitude, double& longitude) {
    const double X = g.x, Y = g.z * std::cos(kEps) - g.y * std::sin(kEps), Z = g.y * std::cos(kEps) + g.z * std::sin(kEps);
    latitude = std::asin(Z / std::sqrt(X * X + Y * Y + Z * Z));
    longitude = wrapPi(std::atan2(Y, X) - kTestSidereal);
}

double haversine(double lat1, double lon1, double lat2, double lon2) {
    const double h = std::pow(std::sin((lat2 - lat1) / 2), 2) +
                     std::cos(lat1) * std::cos(lat2) * std::pow(std::sin((lon2 - lon1) / 2), 2);
    return 2.0 * std::asin(std::sqrt(h)) * kSphere;
}

struct Reference {
    bool burn = false;
    double burnDuration = 0.0; // s
    double latitude = 0.0;     // rad
    double longitude = 0.0;    // rad, -pi..pi
    double distance = 0.0;     // m to the threshold
    double crossRange = 0.0;   // m
};

// The prediction worked out independently: the burn along the velocity to
// the speed that gives a 6430 km perigee, its length by the rocket equation,
// the new orbit advanced by half the burn, then numerical integration; r and
// v in a frame whose Z is the Earth's axis, the Earth's longitude 0 at
// sidereal0 from its X.
Reference reference(V3 r, V3 v, double sidereal0 = kTestSidereal) {
    Reference out;
    const double speed = norm(v);
    const double a = 1.0 / (2.0 / norm(r) - speed * speed / kMuEarth);
    const double h = norm(cross(r, v));
    const double ecc = std::sqrt(std::max(0.0, 1.0 - h * h / (kMuEarth * a)));
    const V3 normal = unit(cross(r, v));
    double delay = 0.0;
    if (a * (1.0 - ecc) > kEiRadius) {
        out.burn = true;
        const double radius = norm(r);
        const double cosGamma = h / (radius * speed);
        // Energy and angular momentum kept between here and the new perigee.
        const double vNew = std::sqrt(2.0 * kMuEarth * (1.0 / radius - 1.0 / kTargetPerigee) /
                                      (1.0 - std::pow(radius * cosGamma / kTargetPerigee, 2)));
        const double exhaust = kTestBurnThrust / kTestBurnMassFlow;
        const double massAfter = kTestVesselMass * std::exp(-(speed - vNew) / exhaust);
        out.burnDuration = (kTestVesselMass - massAfter) / kTestBurnMassFlow;
        v = (vNew / speed) * v;
        const double aNew = 1.0 / (2.0 / radius - vNew * vNew / kMuEarth);
        const double halfBurnAngle = 0.5 * std::sqrt(kMuEarth / (aNew * aNew * aNew)) * out.burnDuration;
        r = rotate(r, normal, halfBurnAngle);
        v = rotate(v, normal, halfBurnAngle);
        delay = out.burnDuration / 2.0;
    }
    // Integrate to the first downward crossing of the entry interface.
    double t = 0.0;
    const double dt = 1.0;
    for (int n = 0; n < 40000; ++n) {
        V3 r1 = r, v1 = v;
        rk4(r1, v1, dt);
        if (norm(r1) < kEiRadius) {
            double lo = 0.0, hi = dt;
            for (int k = 0; k < 60; ++k) {
                const double mid = 0.5 * (lo + hi);
                V3 rm = r, vm = v;
                rk4(rm, vm, mid);
                (norm(rm) < kEiRadius ? hi : lo) = mid;
            }
            rk4(r, v, hi);
            t += hi;
            break;
        }
        r = r1;
        v = v1;
        t += dt;
    }
    const double arrival = t + delay;
    const double sidereal = sidereal0 + kHostSpinRate * arrival;
    out.latitude = std::asin(r.z / norm(r));
    out.longitude = wrapPi(std::atan2(r.y, r.x) - sidereal);
    out.distance = haversine(out.latitude, out.longitude, kThresholdLat, kThresholdLon);
    const double ra = kThresholdLon + sidereal;
    const V3 threshold{std::cos(kThresholdLat) * std::cos(ra), std::cos(kThresholdLat) * std::sin(ra),
                       std::sin(kThresholdLat)};
    out.crossRange = std::asin(std::fabs(dot(normal, threshold))) * kCrossRangeSphere;
    return out;
}

class PredictionTest : public OrbitalTest {
protected:
    void SetUp() override {
        OrbitalTest::SetUp();
        host.mjd = kTestMjd;
        s.thresholdLat = kThresholdLat;
        s.thresholdLon = kThresholdLon;
    }
    void place(V3 r, V3 v) {
        host.vessel.relativePos = toHost(r);
        host.vessel.relativeVel = toHost(v);
    }
    void predict() { predictAt(100.0); }
    void predictAt(double simTime) {
        double latitude = 0.0, longitude = 0.0;
        equPosOf(host.vessel.relativePos, latitude, longitude);
        runOrbitalGuidance(s, simTime, 0.1, kTestVesselMass, latitude, longitude);
    }
    // A circular 300 km orbit with the runway threshold put on its predicted
    // entry point (cross-range 0); returns the predicted distance (about 0),
    // against which a test sets eiDistance to place the pass.
    double placeRunwayUnderTheEntryPoint() {
        V3 r, v;
        stateFromElements(6671010.0, 0.0, 51.6 * kPi / 180.0, 30.0 * kPi / 180.0, 0.0, 95.0 * kPi / 180.0, r, v);
        place(r, v);
        s.eiDistance = 0.0; // the runway out of reach: each step ends at the gate, storing its prediction
        predict();
        s.thresholdLat = s.lastEiLatitude;
        s.thresholdLon = s.lastEiLongitude;
        predict();
        return s.lastPredictedDistance;
    }
    // From a circular start the post-burn anomaly is an arccosine next to -1,
    // where rounding of 1e-13 in its argument moves the point by metres: the
    // tolerance (20 m) allows for that, far below any figure a pilot reads.
    void expectMatches(const Reference& ref, double positionTolerance) {
        EXPECT_NEAR(s.lastEiLatitude, ref.latitude, positionTolerance / kEiRadius);
        EXPECT_NEAR(wrapPi(s.lastEiLongitude - ref.longitude), 0.0, positionTolerance / kEiRadius);
        EXPECT_NEAR(s.lastCrossRange, ref.crossRange, positionTolerance);
        EXPECT_NEAR(s.burnDuration, ref.burnDuration, 0.01);
    }
};

struct OrbitCase {
    const char* name;
    double a, e, i, node, argument, anomaly; // m, -, rad
};

// Hunts wrong element quadrants, a wrong post-burn anomaly or eccentric
// anomaly branch, and a wrong Earth rotation, over burns from circular and
// elliptic orbits, ascending and descending.
TEST_F(PredictionTest, EntryPointMatchesAnIntegratedTrajectory) {
    const double d = kPi / 180.0;
    const OrbitCase cases[] = {
        {"circular 300 km, 51.6 deg, u 0", 6671010.0, 0.0, 51.6 * d, 30.0 * d, 0.0, 0.0},
        {"circular 300 km, 51.6 deg, u 95", 6671010.0, 0.0, 51.6 * d, 30.0 * d, 0.0, 95.0 * d},
        {"circular 300 km, 51.6 deg, u 250", 6671010.0, 0.0, 51.6 * d, 200.0 * d, 0.0, 250.0 * d},
        {"circular 400 km, 28.5 deg, u 330", 6771010.0, 0.0, 28.5 * d, 300.0 * d, 0.0, 330.0 * d},
        {"elliptic, ascending", 6800000.0, 0.02, 40.0 * d, 100.0 * d, 70.0 * d, 60.0 * d},
        {"elliptic, descending", 6800000.0, 0.02, 40.0 * d, 100.0 * d, 70.0 * d, 250.0 * d},
        {"elliptic, retrograde node", 6700000.0, 0.01, 97.0 * d, 10.0 * d, 300.0 * d, 170.0 * d},
    };
    for (const OrbitCase& c : cases) {
        SCOPED_TRACE(c.name);
        V3 r, v;
        stateFromElements(c.a, c.e, c.i, c.node, c.argument, c.anomaly, r, v);
        place(r, v);
        s.orbitPhase = kOrbitPhaseOrienting;
        s.lastPredictedDistance = 99999999.0;
        predict();
        const Reference ref = reference(r, v);
        ASSERT_TRUE(ref.burn);
        expectMatches(ref, 20.0);
        EXPECT_NEAR(s.lastPredictedDistance, ref.distance, 20.0);
        EXPECT_NEAR(s.orbitInclination, c.i, 1e-9);
        EXPECT_EQ(s.orbitPhase, kOrbitPhaseOrienting);
    }
}

// Hunts the Earth's rotation taken from a formula of the autopilot's own
// rather than from the host: an Earth whose axis leans 0.14 deg from the
// J2000 pole and whose longitude 0 stands 0.73 deg from the formula's (as
// the host's Earth does in 2025), told only by GetEquPos against
// GetRelativePos at two moments 20 s apart.
TEST_F(PredictionTest, EntryPointFollowsTheHostsEarth) {
    const double d = kPi / 180.0;
    const double tilt = 0.14 * d;
    const double offset = 0.73 * d;
    auto toJ2000 = [&](V3 e) {
        return V3{e.x, std::cos(tilt) * e.y - std::sin(tilt) * e.z, std::sin(tilt) * e.y + std::cos(tilt) * e.z};
    };
    auto sample = [&](double simTime, V3 r, V3 v) { // r, v in the Earth's frame
        host.vessel.relativePos = toHost(toJ2000(r));
        host.vessel.relativeVel = toHost(toJ2000(v));
        const double sidereal = kTestSidereal + offset + kHostSpinRate * (simTime - 100.0);
        const double latitude = std::asin(r.z / norm(r));
        const double longitude = wrapPi(std::atan2(r.y, r.x) - sidereal);
        runOrbitalGuidance(s, simTime, 0.1, kTestVesselMass, latitude, longitude);
        return sidereal;
    };
    V3 r1, v1, r2, v2;
    stateFromElements(6671010.0, 0.0, 51.6 * d, 30.0 * d, 0.0, 95.0 * d, r1, v1);
    stateFromElements(6671010.0, 0.0, 51.6 * d, 30.0 * d, 0.0, 96.3 * d, r2, v2); // some 20 s on
    // A place on the planet the host could not give first: it must leave nothing behind.
    host.vessel.relativePos = toHost(toJ2000(r1));
    host.vessel.relativeVel = toHost(toJ2000(v1));
    runOrbitalGuidance(s, 90.0, 0.1, kTestVesselMass, std::nan(""), std::nan(""));
    sample(100.0, r1, v1);
    const double sidereal = sample(120.0, r2, v2);
    const Reference ref = reference(r2, v2, sidereal);
    ASSERT_TRUE(ref.burn);
    expectMatches(ref, 20.0);
    EXPECT_NEAR(s.lastPredictedDistance, ref.distance, 20.0);
}

// Hunts a NaN prediction from an exactly circular start: there the burn
// point is the new apoapsis, and rounding pushes the arccosine of the
// post-burn anomaly just past -1 at some points of the orbit.
TEST_F(PredictionTest, ExactlyCircularInclinedOrbitGivesARealPrediction) {
    const double radius = 6671010.0;
    const double speed = std::sqrt(kMuEarth / radius);
    for (int k = 0; k < 36; ++k) {
        SCOPED_TRACE(k);
        const double u = k * 10.0 * kPi / 180.0;
        // Circular in exact arithmetic: radius and speed at right angles,
        // the speed the circular one; only rounding is left.
        const V3 r{radius * std::cos(u), radius * std::sin(u) * std::cos(0.9), radius * std::sin(u) * std::sin(0.9)};
        const V3 v{-speed * std::sin(u), speed * std::cos(u) * std::cos(0.9), speed * std::cos(u) * std::sin(0.9)};
        place(r, v);
        s.orbitPhase = kOrbitPhaseOrienting;
        predict();
        ASSERT_TRUE(std::isfinite(s.lastEiLatitude) && std::isfinite(s.lastEiLongitude) &&
                    std::isfinite(s.lastCrossRange) && std::isfinite(s.burnDuration));
        expectMatches(reference(r, v), 20.0);
    }
}

// Hunts the generic element formulas used where they divide by zero: with
// e = 0 and i = 0 exactly the node and periapsis argument are 0 and the
// anomaly is measured from the equinox.
TEST_F(PredictionTest, CircularEquatorialOrbitTakesZeroNodeAndArgument) {
    // Position on the equatorial Y axis and velocity along -X, both exact in
    // the host frame (a power-of-two scale keeps the products exact), at a
    // radius where v^2 equals mu/r to the last bit.
    const double w = 8388608.0; // m, 2^23
    host.vessel.relativePos = {0.0, -std::sin(kEps) * w, std::cos(kEps) * w};
    const double radius = std::cos(kEps) * w * std::cos(kEps) - (-std::sin(kEps) * w) * std::sin(kEps);
    const double speed = std::sqrt(kMuEarth / radius);
    ASSERT_EQ(speed * speed - kMuEarth / radius, 0.0);
    host.vessel.relativeVel = {-speed, 0.0, 0.0};
    predict();
    EXPECT_EQ(s.orbitEccentricity, 0.0);
    EXPECT_EQ(s.orbitInclination, 0.0);
    EXPECT_EQ(s.orbitNodeLongitude, 0.0);
    EXPECT_EQ(s.orbitPeriapsisArgument, 0.0);
    EXPECT_NEAR(s.orbitSemiMajorAxis, radius, 1e-6);
    const Reference ref = reference({0.0, radius, 0.0}, {-speed, 0.0, 0.0});
    expectMatches(ref, 20.0);
    EXPECT_NEAR(s.lastPredictedDistance, ref.distance, 20.0);
}

// Hunts a burn planned for an orbit that already dips into the atmosphere,
// and a wrong propagation of the present orbit.
TEST_F(PredictionTest, OrbitReachingTheEntryInterfaceCoastsWithoutBurn) {
    V3 r, v;
    stateFromElements(6550000.0, 0.018, 51.6 * kPi / 180.0, 1.0, 2.0, 3.9, r, v); // perigee 6 432 100 m, descending
    ASSERT_GT(norm(r), kEiRadius + 3000.0);
    place(r, v);
    s.burnDuration = 123.0;
    predict();
    const Reference ref = reference(r, v);
    ASSERT_FALSE(ref.burn);
    expectMatches(ref, 20.0);
    EXPECT_EQ(s.burnDuration, 0.0);
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseCoasting);
    EXPECT_EQ(status(), "Coasting to EI");
}

// Hunts ">=" in place of ">" at the entry interface: a perigee of exactly
// 6 493 010 m plans no burn; one a unit in the last place higher plans one.
TEST_F(PredictionTest, PerigeeExactlyAtTheEntryInterfaceCountsAsReaching) {
    // At perigee on the equatorial X axis with an exact 8192 m/s along Y.
    const double w = 8192.0;
    host.vessel.relativeVel = {0.0, -std::sin(kEps) * w, std::cos(kEps) * w};
    const double vy = std::cos(kEps) * w * std::cos(kEps) - (-std::sin(kEps) * w) * std::sin(kEps);
    const double invMu = 2.5087779537745445e-15;
    // Perigee (1 - e) a by the definitions of e and a, for a start at radius x.
    auto perigee = [&](double x) {
        const double speed = std::sqrt(0.0 * 0.0 + vy * vy + 0.0 * 0.0);
        const double energyTerm = speed * speed - kMuEarth / x;
        const double e = std::fabs((energyTerm * x - 0.0 * 0.0) * invMu);
        const double a = -(kMuEarth / 2.0) / (speed * speed / 2.0 - kMuEarth / x);
        return (1.0 - e) * a;
    };
    double exact = 0.0, above = 0.0;
    double x = kEiRadius;
    for (int k = 0; k < 5000; ++k) x = std::nextafter(x, 0.0);
    for (int k = 0; k < 10000; ++k, x = std::nextafter(x, 1e300)) {
        const double p = perigee(x);
        if (p == kEiRadius && exact == 0.0) exact = x;
        if (p == std::nextafter(kEiRadius, 1e300) && above == 0.0) above = x;
    }
    ASSERT_NE(exact, 0.0);
    ASSERT_NE(above, 0.0);

    host.vessel.relativePos = {exact, 0.0, 0.0};
    s.burnDuration = 55.0;
    predict();
    EXPECT_EQ(s.burnDuration, 0.0);
    // Coasting, and at once the entry attitude: the start lies inside 6 496 010 m.
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseEntryAttitude);

    host.vessel.relativePos = {above, 0.0, 0.0};
    s.orbitPhase = kOrbitPhaseOrienting;
    predict();
    EXPECT_GT(s.burnDuration, 0.0);
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseOrienting);
}

// Hunts a prediction or plan that goes on in coasting and entry attitude,
// where the elements of the last prediction must stay as they were.
TEST_F(PredictionTest, CoastingAndEntryAttitudeKeepTheLastPlan) {
    V3 r, v;
    stateFromElements(6671010.0, 0.0, 0.5, 0.2, 0.0, 1.0, r, v);
    place(r, v);
    for (int phase : {kOrbitPhaseCoasting, kOrbitPhaseEntryAttitude}) {
        s.orbitPhase = phase;
        s.burnDuration = 42.0;
        s.orbitInclination = 0.1;
        s.lastEiLatitude = 0.3;
        predict();
        EXPECT_EQ(s.burnDuration, 42.0);
        EXPECT_EQ(s.orbitInclination, 0.1);
        EXPECT_EQ(s.lastEiLatitude, 0.3);
    }
}

// Hunts a step that acts without the Earth: the prediction needs it.
TEST_F(PredictionTest, WithoutTheEarthTheStepDoesNothing) {
    host.earthExists = false;
    V3 r, v;
    stateFromElements(6671010.0, 0.0, 0.5, 0.2, 0.0, 1.0, r, v);
    place(r, v);
    s.modeRequest = kModeRequestPreBurn;
    const std::string before = status();
    predict();
    EXPECT_TRUE(host.levelSets.empty());
    EXPECT_EQ(s.orbitInclination, 0.0);
    EXPECT_EQ(status(), before);
}

// Hunts a NaN or infinite level handed to the host when the orbit lies
// outside the formulas' domain (an escape trajectory, no burn thrusters).
TEST_F(PredictionTest, OutOfDomainOrbitsHandNoNonFiniteValueToTheHost) {
    struct Case {
        const char* name;
        double speedFactor; // of the local circular speed
        double thrust;      // N
    } cases[] = {{"escape", 1.5, kTestBurnThrust}, {"no burn thrusters", 1.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clearRecords();
        const double radius = 6671010.0;
        place({radius, 0.0, 0.0}, {0.0, c.speedFactor * std::sqrt(kMuEarth / radius), 2000.0});
        s.burnThrust = c.thrust;
        s.burnMassFlow = c.thrust == 0.0 ? 0.0 : kTestBurnMassFlow;
        s.burnTimerSet = 1; // a burn would fire at once
        s.burnEndTime = 50.0;
        for (int phase : {kOrbitPhaseOrienting, kOrbitPhaseBurn, kOrbitPhasePitchRate}) {
            s.orbitPhase = phase;
            s.modeRequest = kModeRequestPreBurn;
            host.vessel.angularVel = {0.01, -0.02, 0.03};
            predict();
        }
        EXPECT_FALSE(host.levelSets.empty());
        for (const GroupLevelRecord& rec : host.levelSets) {
            EXPECT_TRUE(std::isfinite(rec.level)) << "group " << rec.group;
        }
        EXPECT_TRUE(std::isfinite(s.directorX) && std::isfinite(s.directorY) && std::isfinite(s.directorRoll));
    }
}

class PredictionWaitTest : public OrbitalTest {};

// Hunts wrong comparisons in the wait while nothing is armed: the 1.3
// window, the receding test against the last prediction, the 1000 km
// cross-range limit (exactly 1 000 000 m is not too wide), the suffix
// precedence and the reset at simulation time 0; and a prediction text
// written in a step that goes on, where the sequence's text replaces it.
TEST_F(PredictionWaitTest, WaitAndSuffixesFollowTheStatedComparisons) {
    const double ei = 8064000.0;
    const double window = 1.3 * ei;
    struct Case {
        const char* name;
        double simTime, predicted, crossRange, last; // s, m, m, m
        bool goesOn;
        const char* text;
    } cases[] = {
        {"beyond 1.3 eiDistance", 100.0, std::nextafter(window, 1e300), 12000.0, 2e7, false, "Dist 10.48M Cross    12km"},
        {"at 1.3 eiDistance", 100.0, window, 12000.0, 2e7, true, "Dist 10.48M Cross    12km"},
        {"receding", 100.0, 9e6, 12000.0, std::nextafter(9e6, 0.0), false, "Dist 9.00M Cross    12km Past Ldg"},
        {"same as last: not receding", 100.0, 9e6, 12000.0, 9e6, true, "Dist 9.00M Cross    12km"},
        {"inside eiDistance", 100.0, ei - 1.0, 12000.0, 9e6, true, "Dist 8.06M Cross    12km Past Ldg"},
        {"cross-range exactly 1000 km", 100.0, 9e6, 1e6, 2e7, true, "Dist 9.00M Cross  1000km"},
        {"cross-range above 1000 km", 100.0, 9e6, std::nextafter(1e6, 1e300), 2e7, false,
         "Dist 9.00M Cross  1000km Too Wide"},
        {"too wide before past landing", 100.0, 9e6, 2e6, 1.0, false, "Dist 9.00M Cross  2000km Too Wide"},
        {"time 0 forgets the last prediction", 0.0, 9e6, 12000.0, 1.0, true, "Dist 9.00M Cross    12km"},
        {"time 1e-9 does not", 1e-9, 9e6, 12000.0, 1.0, false, "Dist 9.00M Cross    12km Past Ldg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.eiDistance = ei;
        s.lastPredictedDistance = c.last;
        OrbitalStep step;
        step.simTime = c.simTime;
        step.predictedDistance = c.predicted;
        step.crossRange = c.crossRange;
        SetDlgItemTextA(s.statusWindow, IDC_STATUS_TEXT, "");
        EXPECT_EQ(runPredictionWait(s, step), c.goesOn);
        EXPECT_EQ(status(), c.goesOn ? "" : c.text);
        EXPECT_EQ(s.lastPredictedDistance, c.predicted);
        // The display of the same prediction, as the wait would have shown it.
        s.lastPredictedDistance = c.simTime == 0.0 ? 99999999.0 : c.last;
        showPrediction(s, step);
        EXPECT_EQ(status(), c.text);
    }
}

// Hunts a wait that still commands the vessel, and a wait or prediction
// text while the sequence is armed from the panel.
TEST_F(PredictionTest, OnlyAnUnarmedStepWaitsAndAWaitingStepCommandsNothing) {
    V3 r, v;
    stateFromElements(6671010.0, 0.0, 0.9, 0.3, 0.0, 2.0, r, v);
    place(r, v);
    host.vessel.angularVel = {0.05, 0.05, 0.05}; // far from any attitude: the hold fires
    s.eiDistance = 1000.0;                       // the runway out of reach
    s.enableFlightDirector = 1;
    predict();
    EXPECT_EQ(status().rfind("Dist ", 0), 0u);
    EXPECT_TRUE(host.levelSets.empty());
    EXPECT_EQ(s.directorX, 0.0);

    for (int request : {kModeRequestPreBurn, kModeRequestPostBurn}) {
        SCOPED_TRACE(request);
        host.clearRecords();
        s.modeRequest = request;
        s.orbitPhase = kOrbitPhaseOrienting;
        s.lastPredictedDistance = 5.0;
        predict();
        EXPECT_EQ(status().rfind("Orienting, Dist ", 0), 0u);
        EXPECT_FALSE(host.levelSets.empty());
        EXPECT_EQ(s.lastPredictedDistance, 5.0);
        EXPECT_NE(s.directorX, 0.0);
    }
}

// Hunts the late burn: aligned and waiting (phase 3) on a pass whose entry
// point is already 1 Mm inside eiDistance, the sequence used to fire at once
// and burn until the entry point was back out; now it says " Past Ldg",
// drops the burn attitude (the groups it held go to 0, nothing else is set)
// and waits. The same holds at simulation time 0, where the approach test
// compares with 99 999 999 and used to let the sequence orient and fire.
// The next pass that comes from above fires in the window.
TEST_F(PredictionTest, MissedWindowWaitsUnheldForTheNextPassFromAbove) {
    const double predicted = placeRunwayUnderTheEntryPoint();
    host.vessel.angularVel = {0.05, 0.05, 0.05}; // far from the burn attitude: a hold would fire

    // Aligned and waiting, the pass came from above, now 1 Mm inside.
    s.eiDistance = predicted + 1000000.0;
    s.orbitPhase = kOrbitPhaseBurn;
    s.burnWindowAhead = 1;
    s.heldAttitudeGroups = (1u << (THGROUP_ATT_PITCHUP - 3)) | (1u << (THGROUP_ATT_BANKLEFT - 3));
    host.clearRecords();
    predict();
    EXPECT_EQ(s.burnTimerSet, 0);
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseOrienting);
    EXPECT_EQ(status(), "Dist 0.00M Cross     0km Past Ldg");
    ASSERT_EQ(host.levelSets.size(), 2u);
    EXPECT_EQ(host.levelSets[0].group, THGROUP_ATT_PITCHUP);
    EXPECT_EQ(host.levelSets[1].group, THGROUP_ATT_BANKLEFT);
    EXPECT_EQ(host.levelSets[0].level, 0.0);
    EXPECT_EQ(host.levelSets[1].level, 0.0);
    EXPECT_EQ(s.heldAttitudeGroups, 0);

    // Simulation time 0, nothing armed, the entry point inside the window.
    s.eiDistance = predicted + 0.5 * kBurnWindowDepth;
    host.clearRecords();
    predictAt(0.0);
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseOrienting);
    EXPECT_EQ(status(), "Dist 0.00M Cross     0km Past Ldg");
    EXPECT_TRUE(host.levelSets.empty());

    // Armed from the panel: the sequence holds the burn attitude as the pilot
    // asked, but the burn still waits for the window.
    s.modeRequest = kModeRequestPreBurn;
    s.eiDistance = predicted + 1000000.0;
    s.orbitPhase = kOrbitPhaseBurn;
    host.clearRecords();
    predict();
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseBurn);
    EXPECT_EQ(s.burnTimerSet, 0);
    EXPECT_EQ(status(), "Waiting for Burn, dist 0.00M Cross     0");
    EXPECT_FALSE(host.levelSets.empty());
    s.modeRequest = 0;

    // The next pass: the entry point beyond eiDistance, then inside the
    // window with the vessel aligned again.
    s.eiDistance = predicted - 1.0;
    predict();
    EXPECT_EQ(s.burnWindowAhead, 1);
    s.eiDistance = predicted + 0.5 * kBurnWindowDepth;
    s.orbitPhase = kOrbitPhaseBurn;
    predict();
    EXPECT_EQ(s.burnTimerSet, 1);
    EXPECT_EQ(host.vessel.groupLevel[THGROUP_MAIN], 1.0);
}

// Hunts attitude thrusters left firing for hours: the gate lets one step
// through (the hold fires) and shuts the next (the runway recedes). Before,
// that step set nothing and the groups kept firing; now it sets exactly the
// groups that fire back to 0, once.
TEST_F(PredictionTest, GateOpenForOneStepThenShutLeavesNoAttitudeThrusterFiring) {
    const double predicted = placeRunwayUnderTheEntryPoint();
    host.vessel.angularVel = {0.05, -0.05, 0.05};
    s.eiDistance = predicted; // in reach and not receding: the gate opens
    s.lastPredictedDistance = 99999999.0;
    predict();
    ASSERT_EQ(status().rfind("Orienting, Dist ", 0), 0u);
    std::vector<int> firing;
    for (int group = THGROUP_ATT_PITCHUP; group <= THGROUP_ATT_BANKRIGHT; ++group) {
        if (host.vessel.groupLevel[group] != 0.0) {
            firing.push_back(group);
        }
    }
    ASSERT_FALSE(firing.empty());

    s.lastPredictedDistance = predicted - 1.0; // receding: the gate shuts
    host.clearRecords();
    predict();
    ASSERT_EQ(status().rfind("Dist ", 0), 0u);
    std::vector<int> zeroed;
    for (const GroupLevelRecord& rec : host.levelSets) {
        EXPECT_EQ(rec.level, 0.0);
        zeroed.push_back(rec.group);
    }
    std::sort(zeroed.begin(), zeroed.end());
    EXPECT_EQ(zeroed, firing);
    host.clearRecords();
    s.lastPredictedDistance = predicted - 1.0;
    predict();
    EXPECT_TRUE(host.levelSets.empty());
}

// Hunts the vessel flown steered with the heading of the vessel in focus:
// after a switch to another vessel with another heading, the vessel flown
// gets the same commands as before the switch, and the other none.
TEST_F(PredictionTest, FocusSwitchLeavesTheCommandsOfTheVesselFlown) {
    V3 r, v;
    stateFromElements(6671010.0, 0.0, 0.9, 0.3, 0.0, 2.0, r, v);
    place(r, v);
    host.vessel.heading = 1.2;
    host.otherVessel.heading = 2.9;
    host.otherVessel.pitch = 0.4;
    s.modeRequest = kModeRequestPreBurn;
    const PluginState start = s;
    predict();
    const std::vector<GroupLevelRecord> inFocus = host.levelSets;
    ASSERT_FALSE(inFocus.empty());

    s = start;
    host.clearRecords();
    host.focusOnOther = true;
    predict();
    ASSERT_EQ(host.levelSets.size(), inFocus.size());
    for (std::size_t k = 0; k < inFocus.size(); ++k) {
        EXPECT_EQ(host.levelSets[k].vessel, host.focusVessel()->GetHandle()) << k;
        EXPECT_EQ(host.levelSets[k].group, inFocus[k].group) << k;
        EXPECT_EQ(host.levelSets[k].level, inFocus[k].level) << k;
    }
}

// Hunts "Dist 20.00M Cross   nankm" and an orientation for a burn that no
// thruster can fly: without a burn thruster the pre-burn sequence says so and
// commands nothing, armed or not; an orbit that already reaches the entry
// interface needs no burn and coasts as before.
TEST_F(PredictionTest, WithoutABurnThrusterThePreBurnSequenceSaysSo) {
    s.burnThrust = 0.0;
    s.burnMassFlow = 0.0;
    host.vessel.angularVel = {0.05, 0.05, 0.05};
    V3 r, v;
    stateFromElements(6671010.0, 0.0, 0.9, 0.3, 0.0, 2.0, r, v);
    place(r, v);
    for (int request : {0, kModeRequestPreBurn}) {
        SCOPED_TRACE(request);
        host.clearRecords();
        s.modeRequest = request;
        s.orbitPhase = kOrbitPhaseOrienting;
        predict();
        EXPECT_EQ(status(), "No burn thruster");
        EXPECT_TRUE(host.levelSets.empty());
    }
    stateFromElements(6450000.0, 0.02, 0.9, 0.3, 0.0, 2.0, r, v); // periapsis below the entry interface
    place(r, v);
    host.clearRecords();
    predict();
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseCoasting);
    EXPECT_EQ(status(), "Coasting to EI");
}

} // namespace
