// Small vector and quaternion arithmetic for the simulated world. Right-handed
// component formulas throughout; the host's left-handed frames are converted
// at the edge of the world (sim_world.h), never here.
#pragma once

#include <cmath>
#include <cstdint>

namespace simworld {

// SplitMix64 (Steele, Lea, Flood, "Fast splittable pseudorandom number
// generators", OOPSLA 2014): a full-period 64-bit generator whose output
// function also serves to mix seeds. The world's gusts and the campaigns'
// dispersions draw from it, so that a flight is the same on every run.
inline std::uint64_t splitMix64(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
struct RandomStream {
    std::uint64_t state = 0;
    double uniform() { // [0, 1), 53 bits
        state += 0x9E3779B97F4A7C15ull;
        return static_cast<double>(splitMix64(state - 0x9E3779B97F4A7C15ull) >> 11) * 0x1.0p-53;
    }
    double normal() { // Box-Muller, one of the pair
        const double u1 = 1.0 - uniform(); // (0, 1]
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
    }
};

struct Vec3 {
    double x = 0.0; // first component
    double y = 0.0; // second component
    double z = 0.0; // third component
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator*(const Vec3& a, double s) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3& operator+=(Vec3& a, const Vec3& b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
inline Vec3 unit(const Vec3& a) { const double n = norm(a); return n > 0.0 ? (1.0 / n) * a : Vec3{}; }

// Unit quaternion (w, x, y, z) for the rotation that takes body components
// to inertial components: v_inertial = rotate(q, v_body).
struct Quat {
    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
inline Quat normalised(const Quat& q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}
inline Vec3 rotate(const Quat& q, const Vec3& v) {
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = 2.0 * cross(u, v);
    return v + q.w * t + cross(u, t);
}
inline Vec3 rotateInverse(const Quat& q, const Vec3& v) { return rotate(Quat{q.w, -q.x, -q.y, -q.z}, v); }

// Rotation matrix with rows r0, r1, r2: out = M v.
struct Mat3 {
    Vec3 r0, r1, r2;
};
inline Vec3 mul(const Mat3& m, const Vec3& v) { return {dot(m.r0, v), dot(m.r1, v), dot(m.r2, v)}; }
inline Vec3 mulTransposed(const Mat3& m, const Vec3& v) { return v.x * m.r0 + v.y * m.r1 + v.z * m.r2; }

// Quaternion of the rotation whose matrix has the given body axes (expressed
// in the inertial frame) as its columns.
Quat quatFromAxes(const Vec3& xAxis, const Vec3& yAxis, const Vec3& zAxis);

} // namespace simworld
