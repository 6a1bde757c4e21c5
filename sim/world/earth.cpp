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

double siderealAngle(double mjd) {
    const double day = std::floor(mjd);
    return siderealAngle(day, (mjd - day) * 86400.0);
}

double siderealAngle(double day, double seconds) {
    // 280.4606 + 360.9856473 (day - 51544.5 + seconds / 86400) deg, with the
    // whole days N = day - 51545 apart: 360.9856473 N is 0.9856473 N whole
    // turns away, and 0.9856473 N mod 360 = (9 856 473 N mod 3.6e9) / 1e7,
    // exact in integers for every N (reduced mod 3.6e9 first).
    constexpr long long kTurnTenMillionths = 3600000000LL; // 360 deg in 1e-7 deg
    constexpr long long kDailyExcess = 9856473LL;          // 0.9856473 deg in 1e-7 deg
    long long n = static_cast<long long>(day) - 51545LL;
    n %= kTurnTenMillionths;
    if (n < 0) n += kTurnTenMillionths;
    const long long daysPart = (kDailyExcess * n) % kTurnTenMillionths; // 1e-7 deg
    const double deg = kSiderealAtJ2000Deg + 0.5 * kSiderealRateDegPerDay + static_cast<double>(daysPart) * 1e-7 +
                       kSiderealRateDegPerDay * (seconds / 86400.0);
    double r = std::fmod(deg, 360.0);
    if (r < 0.0) r += 360.0;
    return r * kPi / 180.0;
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
