// Numeric guards shared by the guidance and control laws: limits, arccos/
// arcsin arguments that rounding pushes just past +-1, commands without a
// value, and values that must not reach the host.
#pragma once

#include <cmath>

// x limited to lo..hi, the upper limit applied first so the lower one wins
// where the two cross; +-inf meets its limit, a NaN passes through unchanged.
inline double atmosLimit(double x, double lo, double hi) {
    if (x > hi) {
        x = hi;
    }
    if (x < lo) {
        x = lo;
    }
    return x;
}

// Largest excess over +-1 that is taken for rounding (a burn started from a
// circular orbit begins exactly at the new apoapsis, where the cosine of the
// true anomaly is -1 up to a few units in the last place). An argument
// further out means the orbit lies outside the formulas' domain: it is left
// alone and gives NaN, which the status line shows.
constexpr double kUnitRoundingMargin = 1e-9; // dimensionless

inline double clampRoundedUnit(double x) {
    if (x > 1.0 && x <= 1.0 + kUnitRoundingMargin) {
        return 1.0;
    }
    if (x < -1.0 && x >= -1.0 - kUnitRoundingMargin) {
        return -1.0;
    }
    return x;
}

inline double unitAcos(double x) { return std::acos(clampRoundedUnit(x)); }
inline double unitAsin(double x) { return std::asin(clampRoundedUnit(x)); }

// x unless it is NaN, else the fallback: a command whose formula has no value
// (0/0 on a zero step interval) keeps its previous value, while +-inf (x/0)
// goes on to the law's own limits like any other large value.
inline double numberOr(double x, double fallback) { return std::isnan(x) ? fallback : x; }

// x when it is finite, else the fallback: a level or force whose formula has
// no value (0/0, x/0, an orbit outside the formulas' domain) becomes a safe
// value before it is handed to the host.
inline double finiteOr(double x, double fallback) { return std::isfinite(x) ? x : fallback; }
