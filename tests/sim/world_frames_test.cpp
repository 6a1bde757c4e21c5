// The world's frames against the host's: the Earth's orientation, the
// ecliptic-to-equatorial transform and the host's attitude angles.
#include "tests/sim/world_test_support.h"

#include <array>
#include <cmath>

using namespace simworld;
using namespace worldtest;

namespace {

World airWorld() {
    World w;
    w.setVessel(shuttle());
    w.setMjd(60310.25);
    return w;
}

double wrap(double a) { return std::remainder(a, 2.0 * kPi); }

// The host's orientation of its Earth, written out here from its
// configuration (Config/Earth.cfg) and its planet code, apart from the
// world's: the axis tilted by Obliquity from the ecliptic pole toward the
// precessing node L, the planet turned about it by SidRotOffset +
// 2 pi t / SidRotPeriod - L cos(Obliquity), a planet-fixed direction
// (cos lat cos lon, sin lat, cos lat sin lon) in the host's left-handed
// frames. Latitude and longitude (rad) of a host global direction.
void hostLatitudeLongitude(const Vec3& g, double mjd, double& latitude, double& longitude) {
    const double eps = 0.4090928023;
    const double node = 2.0 * kPi / -9413040.4 * (mjd - 51544.5);
    const double rotation = 4.88948754 + 2.0 * kPi * (mjd - 51544.5) * 86400.0 / 86164.10132 - node * std::cos(eps);
    const double cl = std::cos(node), sl = std::sin(node), ce = std::cos(eps), se = std::sin(eps);
    // Tilt transposed, then the rotation undone.
    const Vec3 a{cl * g.x + sl * g.z, -sl * se * g.x + ce * g.y + cl * se * g.z, -sl * ce * g.x - se * g.y + cl * ce * g.z};
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    const Vec3 l{cr * a.x + sr * a.z, a.y, -sr * a.x + cr * a.z};
    latitude = std::asin(l.y / norm(l));
    longitude = std::atan2(l.z, l.x);
}

} // namespace

// Hunts the Earth turned by a formula of our own in place of the host's:
// where the host puts two fixed points of space on the planet at three
// dates, worked out apart from this code (the host's formulas above, in
// double precision, from its configuration's figures). The sidereal-angle
// formula 280.4606 + 360.9856473 deg/day on a fixed pole puts the
// longitude 0.31 deg off at J2000 and 0.73 deg off in 2025, and the
// latitude up to 0.14 deg off.
TEST(WorldFrames, EarthTurnsAsTheHostTurnsIt) {
    struct Case {
        double node, inclination, argument; // deg, J2000 equatorial elements of the point
        double mjd;
        double longitude, latitude;         // deg, where the host has it
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 51544.5, 79.8529999762, 0.0},
        {0.0, 0.0, 0.0, 55000.25, 3.8583185630, 0.0525719888},
        {0.0, 0.0, 0.0, 60676.5, 79.3340304887, 0.1389236078},
        {45.0, 60.0, 50.0, 51544.5, 155.6427308283, 41.5607722651},
        {45.0, 60.0, 50.0, 55000.25, 79.6932612192, 41.5736036562},
        {45.0, 60.0, 50.0, 60676.5, 155.2433504933, 41.5943581732},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mjd);
        World w;
        w.setVessel(shuttle());
        w.setMjd(c.mjd);
        OrbitStart o;
        o.nodeLongitude = c.node * kDeg;
        o.inclination = c.inclination * kDeg;
        o.argumentOfLatitude = c.argument * kDeg;
        w.startInOrbit(o);
        double lng = 0.0, lat = 0.0, rad = 0.0;
        w.equPos(lng, lat, rad);
        EXPECT_NEAR(wrap(lng - c.longitude * kDeg), 0.0, 1e-9);
        EXPECT_NEAR(lat, c.latitude * kDeg, 1e-9);
        // The point itself stays where the J2000 elements put it.
        const Vec3 g = w.relativePos();
        const double n = c.node * kDeg, i = c.inclination * kDeg, u = c.argument * kDeg;
        const Vec3 e{std::cos(u) * std::cos(n) - std::sin(u) * std::cos(i) * std::sin(n),
                     std::cos(u) * std::sin(n) + std::sin(u) * std::cos(i) * std::cos(n), std::sin(u) * std::sin(i)};
        EXPECT_NEAR(norm((1.0 / norm(g)) * g - equatorialToHostGlobal(e)), 0.0, 1e-12);
    }
}

// Hunts a clock kept as one MJD double: at MJD 1e9 a 0.02 s step is two
// units in its last place, and the planet's rotation, taken from it, moves
// in jumps under the vessel. Kept as whole days and seconds, the angle
// advances by the rate times the step at any date, and a flight over the
// turning planet goes as it goes at a date of today.
TEST(WorldFrames, RotationIsExactAtAnyDate) {
    // rad/s: the spin, less the node's own drift times cos(obliquity)
    const double rate = 2.0 * kPi / 86164.10132 - 2.0 * kPi / (-9413040.4 * 86400.0) * std::cos(0.4090928023);
    for (const double day : {60676.0, 1.0e9, 0.0}) {
        SCOPED_TRACE(day);
        for (const double s : {0.0, 43200.0, 86399.98, 90000.0}) {
            EXPECT_NEAR(wrap(earthRotationAngle(day, s + kStep) - earthRotationAngle(day, s)), rate * kStep, 1e-13);
        }
        // The seconds may run past the day: the same angle as the next day's.
        EXPECT_NEAR(wrap(earthRotationAngle(day, 86400.0 + 10.0) - earthRotationAngle(day + 1.0, 10.0)), 0.0, 1e-10);
    }
    // 1e9 + 1 days after J2000: (1e9 + 1) 86 400 / 86 164.10132 turns, of
    // which 0.7942022730 is left (in exact fractions), and the node at
    // -667.4979652 rad: 0.2616722424 rad, worked out apart.
    EXPECT_NEAR(wrap(earthRotationAngle(51545.0 + 1.0e9, 43200.0) - 0.26167224243845766), 0.0, 1e-9);
    auto flown = [](double mjd) {
        World w;
        w.setVessel(shuttle());
        w.setMjd(mjd);
        AirStart a;
        a.latitude = 28.6 * kDeg;
        a.longitude = -80.6 * kDeg;
        a.altitude = 30000.0;
        a.airspeed = 1500.0;
        a.aoa = 10.0 * kDeg;
        w.startInAir(a);
        run(w, 60.0);
        return std::array<double, 4>{w.latitude(), w.longitude(), w.altitude(), w.airspeed()};
    };
    const std::array<double, 4> today = flown(60676.5), far = flown(1.0e9 + 0.5);
    EXPECT_NEAR(far[0], today[0], 1e-9); // rad: 6 mm
    EXPECT_NEAR(far[1], today[1], 1e-9);
    EXPECT_NEAR(far[2], today[2], 0.01); // m
    EXPECT_NEAR(far[3], today[3], 0.001); // m/s
}

// Hunts a GetEquPos that does not agree with GetRelativePos by the host's
// orientation (a transposed tilt, a mis-signed rotation, the frame left at
// another date by setMjd), and a mis-signed J2000 obliquity rotation.
TEST(WorldFrames, HostPositionAndEquPosAgreeByTheHostsOrientation) {
    const double e = 23.439281 * kDeg;
    const double places[][2] = {{28.6 * kDeg, -80.6 * kDeg}, {-33.9 * kDeg, 151.2 * kDeg}, {60.0 * kDeg, 5.0 * kDeg}};
    for (const auto& p : places) {
        World w = airWorld();
        AirStart a;
        a.latitude = p[0];
        a.longitude = p[1];
        a.altitude = 50000.0;
        a.airspeed = 2000.0;
        w.startInAir(a);
        run(w, 60.0); // the planet turns under it meanwhile
        double lat = 0.0, lng = 0.0;
        hostLatitudeLongitude(w.relativePos(), w.mjd(), lat, lng);
        double lngHost, latHost, radHost;
        w.equPos(lngHost, latHost, radHost);
        // The world holds the axis of the start: 60 s later it has moved 2e-10 rad.
        EXPECT_NEAR(lat, latHost, 1e-9);
        EXPECT_NEAR(wrap(lng - lngHost), 0.0, 1e-9);
        EXPECT_NEAR(norm(w.relativePos()), radHost, 1e-6);
        // A later date set over the placed vessel keeps it in space.
        const Vec3 before = w.relativePos();
        w.setMjd(w.mjd() + 3650.0);
        EXPECT_NEAR(norm(w.relativePos() - before), 0.0, 1e-6);
        hostLatitudeLongitude(w.relativePos(), w.mjd(), lat, lng);
        w.equPos(lngHost, latHost, radHost);
        EXPECT_NEAR(lat, latHost, 1e-12);
        EXPECT_NEAR(wrap(lng - lngHost), 0.0, 1e-9);
    }
    // The J2000 pole lies in the host's y-z plane, 23.439281 deg from +y toward +z.
    const Vec3 pole = equatorialToHostGlobal({0.0, 0.0, 1.0});
    EXPECT_NEAR(pole.x, 0.0, 1e-15);
    EXPECT_NEAR(pole.y, std::cos(e), 1e-15);
    EXPECT_NEAR(pole.z, std::sin(e), 1e-15);
    const Vec3 back = hostGlobalToEquatorial(equatorialToHostGlobal({0.3, -0.4, 0.5}));
    EXPECT_NEAR(norm(back - Vec3{0.3, -0.4, 0.5}), 0.0, 1e-15);
}

// Hunts a sign or axis fault in the attitude queries: for attitudes built
// from heading, flight-path angle, angle of attack and bank, GetAOA, GetPitch,
// GetBank, the heading and the horizon airspeed come out with the host's
// signs, checked against geometry taken independently of the queries.
TEST(WorldFrames, AttitudeAnglesHaveTheHostsSigns) {
    struct Case {
        double heading, gamma, aoa, bank;
    };
    const Case cases[] = {
        {0.0, 0.0, 10.0, 0.0},   {90.0, -5.0, 0.0, 0.0},  {200.0, 0.0, 0.0, 30.0},
        {359.0, 0.0, 0.0, -45.0}, {45.0, -20.0, 40.0, 60.0},
    };
    for (const Case& c : cases) {
        World w = airWorld();
        AirStart a;
        a.latitude = 10.0 * kDeg;
        a.altitude = 30000.0;
        a.airspeed = 1000.0;
        a.heading = c.heading * kDeg;
        a.flightPathAngle = c.gamma * kDeg;
        a.aoa = c.aoa * kDeg;
        a.bank = c.bank * kDeg;
        w.startInAir(a);
        EXPECT_NEAR(w.aoa(), c.aoa * kDeg, 1e-9) << c.heading;
        EXPECT_NEAR(w.slipAngle(), 0.0, 1e-9) << c.heading;
        EXPECT_NEAR(w.bank(), c.bank * kDeg, 1e-9) << c.heading;
        const Vec3 h = w.horizonAirspeed();
        EXPECT_NEAR(std::atan2(h.y, std::hypot(h.x, h.z)), c.gamma * kDeg, 1e-9);
        EXPECT_NEAR(wrap(std::atan2(h.x, h.z) - c.heading * kDeg), 0.0, 1e-9);
        // Left wing down (bank > 0) lifts the right wing: its inertial
        // direction has a positive component along the local up.
        const Vec3 up = unit(w.state().position);
        const Vec3 rightWing = rotate(w.state().attitude, Vec3{1.0, 0.0, 0.0});
        EXPECT_EQ(dot(rightWing, up) > 1e-9, c.bank > 0.0) << c.heading;
        const Vec3 nose = rotate(w.state().attitude, Vec3{0.0, 0.0, -1.0});
        EXPECT_NEAR(w.pitch(), std::asin(dot(nose, up)), 1e-12);
        if (c.bank == 0.0) {
            // Wings level: the nose is raised above the flight path by the angle of attack.
            EXPECT_NEAR(w.pitch(), (c.gamma + c.aoa) * kDeg, 1e-9);
            EXPECT_NEAR(wrap(w.focusHeading() - c.heading * kDeg), 0.0, 1e-9);
        }
        EXPECT_GE(w.focusHeading(), 0.0);
        EXPECT_LT(w.focusHeading(), 2.0 * kPi);
    }
}

// Hunts a slip angle of the wrong sign: a vessel sliding toward its left
// (airflow from its left) has a positive GetSlipAngle of atan(v_left / v).
TEST(WorldFrames, SlidingLeftGivesPositiveSlip) {
    World w = airWorld();
    AirStart a;
    a.altitude = 30000.0;
    a.airspeed = 1000.0; // heading north, wings level
    w.startInAir(a);
    BodyState s = w.state();
    const Vec3 left = rotate(s.attitude, Vec3{-1.0, 0.0, 0.0});
    s.velocity += 50.0 * left;
    w.setState(s);
    EXPECT_NEAR(w.slipAngle(), std::atan(50.0 / 1000.0), 1e-9);
    EXPECT_NEAR(w.aoa(), 0.0, 1e-9);
}

// Hunts an airspeed taken in the inertial frame: at rest on the ground the
// air turns with the planet, so airspeed and horizon airspeed are zero while
// the inertial speed is the surface's rotation speed.
TEST(WorldFrames, AtmosphereTurnsWithThePlanet) {
    World w = airWorld();
    w.startOnGround({28.6 * kDeg, -80.6 * kDeg, 150.0 * kDeg});
    EXPECT_NEAR(w.airspeed(), 0.0, 1e-6);
    EXPECT_NEAR(norm(w.relativeVel()), kEarthRotationRate * kEarthRadius * std::cos(28.6 * kDeg), 0.5);
    EXPECT_NEAR(wrap(w.focusHeading() - 150.0 * kDeg), 0.0, 1e-9);
    // A steady wind from the west at 10 m/s: air moving east, airspeed westward.
    w.earth().wind = {{0.0, 10.0, 0.0}, {1000.0, 10.0, 0.0}};
    const Vec3 h = w.horizonAirspeed();
    EXPECT_NEAR(h.x, -10.0, 1e-6);
    EXPECT_NEAR(h.z, 0.0, 1e-6);
}

// Hunts a ground-speed vector that carries the wind (or drops the planet's
// turn): in still air it is the horizon airspeed to the last bit, in wind the
// airspeed plus the wind.
TEST(WorldFrames, GroundspeedIsAirspeedPlusWind) {
    World w = airWorld();
    AirStart a;
    a.altitude = 3000.0;
    a.airspeed = 150.0;
    a.heading = 40.0 * kDeg;
    a.flightPathAngle = -10.0 * kDeg;
    w.startInAir(a);
    const Vec3 still = w.horizonAirspeed();
    const Vec3 ground = w.horizonGroundspeed();
    EXPECT_EQ(ground.x, still.x);
    EXPECT_EQ(ground.y, still.y);
    EXPECT_EQ(ground.z, still.z);
    w.earth().wind = {{0.0, 6.0, -8.0}};
    w.setState(w.state()); // the queries are worked out afresh
    const Vec3 air = w.horizonAirspeed();
    const Vec3 over = w.horizonGroundspeed();
    EXPECT_NEAR(over.x - air.x, 6.0, 1e-9);
    EXPECT_NEAR(over.z - air.z, -8.0, 1e-9);
    EXPECT_NEAR(over.y - air.y, 0.0, 1e-9);
    EXPECT_EQ(over.x, ground.x);
}
