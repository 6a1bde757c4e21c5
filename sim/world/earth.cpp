// The Earth's orientation: the host's ecliptic frame, the equatorial frame
// the world integrates in, and the planet-fixed frame of latitude and
// longitude.
#include "sim/world/sim_world.h"

#include <cmath>

namespace simworld {

namespace {
constexpr double kPi = 3.14159265358979323846;
const double kCosObliquity = std::cos(kObliquity);
const double kSinObliquity = std::sin(kObliquity);

} // namespace

double earthRotationAngle(double day, double seconds) {
    // SidRotOffset + 2 pi (t - J2000) / SidRotPeriod - L cos(obliquity), t
    // counted from J2000 as N = day - 51544 whole days and the seconds
    // since 0h of `day` less the 43 200 s of J2000's noon. The whole turns
    // of the days are taken in integers, in units of 1e-5 s: a day is one
    // period (8 616 410 132 units) and 23 589 868 units more, so N days are
    // 23 589 868 N mod the period past whole turns, exact for every N (N
    // reduced mod the period first keeps the product under 2^58).
    constexpr long long kPeriodUnits = 8616410132LL;  // SidRotPeriod in 1e-5 s
    constexpr long long kDayExcessUnits = 23589868LL; // 86 400 s less SidRotPeriod, in 1e-5 s
    long long n = static_cast<long long>(day) - 51544LL;
    n %= kPeriodUnits;
    if (n < 0) n += kPeriodUnits;
    const long long daysPart = (kDayExcessUnits * n) % kPeriodUnits; // 1e-5 s
    const double since = static_cast<double>(daysPart) * 1e-5 + (seconds - 0.5 * 86400.0); // s, within turns of J2000
    const double spin = 2.0 * kPi * (since / kEarthSiderealPeriod);
    // The node's precession since J2000 times cos(obliquity), in turns: the
    // whole days' part reduced apart from the seconds', as the spin's.
    const double nodeFactor = std::cos(kEarthAxisObliquity) / kEarthPrecessionPeriod; // turns per day
    const double nodeTurns =
        std::fmod(nodeFactor * (day - kJ2000Mjd), 1.0) + nodeFactor * (seconds / 86400.0);
    double r = std::fmod(kEarthRotationAtJ2000 + spin - 2.0 * kPi * nodeTurns, 2.0 * kPi);
    if (r < 0.0) r += 2.0 * kPi;
    return r;
}

double earthAxisNode(double day, double seconds) {
    // The whole days' part reduced to a turn apart from the seconds', so that
    // the node moves smoothly from step to step at any date.
    const double daysPart = std::fmod(2.0 * kPi * (day - kJ2000Mjd) / kEarthPrecessionPeriod, 2.0 * kPi);
    return kEarthAxisNodeAtJ2000 + daysPart + 2.0 * kPi * (seconds / 86400.0) / kEarthPrecessionPeriod;
}

Mat3 earthAxisTilt(double node) {
    // The axis tilted by the obliquity away from the ecliptic pole (+y)
    // toward the node's normal, the tilt turned by the node about the pole.
    const double cl = std::cos(node), sl = std::sin(node);
    const double ce = std::cos(kEarthAxisObliquity), se = std::sin(kEarthAxisObliquity);
    return {{cl, -sl * se, -sl * ce}, {0.0, ce, -se}, {sl, cl * se, cl * ce}};
}

Vec3 hostGlobalToEquatorial(const Vec3& g) {
    return {g.x, g.z * kCosObliquity - g.y * kSinObliquity, g.y * kCosObliquity + g.z * kSinObliquity};
}

Vec3 equatorialToHostGlobal(const Vec3& e) {
    // The matrix [[1,0,0],[0,-s,c],[0,c,s]] is symmetric and squares to one.
    return {e.x, e.z * kCosObliquity - e.y * kSinObliquity, e.y * kCosObliquity + e.z * kSinObliquity};
}

Vec3 equatorialToPlanetFixed(const Vec3& e, double sidereal) {
    const double c = std::cos(sidereal), s = std::sin(sidereal);
    return {c * e.x + s * e.y, -s * e.x + c * e.y, e.z};
}

Vec3 planetFixedToEquatorial(const Vec3& f, double sidereal) {
    const double c = std::cos(sidereal), s = std::sin(sidereal);
    return {c * f.x - s * f.y, s * f.x + c * f.y, f.z};
}

Geodetic geodeticFromPlanetFixed(const Vec3& f) {
    const double r = norm(f);
    Geodetic g;
    g.altitude = r - kEarthRadius;
    g.latitude = r > 0.0 ? std::asin(f.z / r) : 0.0;
    g.longitude = std::atan2(f.y, f.x);
    return g;
}

Vec3 planetFixedFromGeodetic(const Geodetic& g) {
    const double r = kEarthRadius + g.altitude;
    return {r * std::cos(g.latitude) * std::cos(g.longitude), r * std::cos(g.latitude) * std::sin(g.longitude),
            r * std::sin(g.latitude)};
}

Quat quatFromAxes(const Vec3& a, const Vec3& b, const Vec3& c) {
    // Matrix with columns a, b, c (Shepperd's method, robust for any rotation).
    const double m00 = a.x, m01 = b.x, m02 = c.x;
    const double m10 = a.y, m11 = b.y, m12 = c.y;
    const double m20 = a.z, m21 = b.z, m22 = c.z;
    const double tr = m00 + m11 + m22;
    Quat q;
    if (tr > 0.0) {
        const double s = 2.0 * std::sqrt(1.0 + tr);
        q = {0.25 * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
    } else if (m00 > m11 && m00 > m22) {
        const double s = 2.0 * std::sqrt(1.0 + m00 - m11 - m22);
        q = {(m21 - m12) / s, 0.25 * s, (m01 + m10) / s, (m02 + m20) / s};
    } else if (m11 > m22) {
        const double s = 2.0 * std::sqrt(1.0 + m11 - m00 - m22);
        q = {(m02 - m20) / s, (m01 + m10) / s, 0.25 * s, (m12 + m21) / s};
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m22 - m00 - m11);
        q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25 * s};
    }
    return normalised(q);
}

double Table1::at(double v) const {
    const size_t n = x.size();
    if (n == 0) return 0.0;
    if (v <= x[0]) return y[0];
    if (v >= x[n - 1]) return y[n - 1];
    size_t i = 1;
    while (x[i] < v) ++i;
    const double f = (v - x[i - 1]) / (x[i] - x[i - 1]);
    return y[i - 1] + f * (y[i] - y[i - 1]);
}

} // namespace simworld
