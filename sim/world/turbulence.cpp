// Gusts by the Dryden model (sim_world.h names the sources and the forms):
// the intensities and scale lengths by altitude, and the forming filters
// advanced in the distance flown through the air.
#include "sim/world/sim_world.h"

#include <algorithm>
#include <cmath>

namespace simworld {

namespace {

constexpr double kFoot = 0.3048;          // m per ft: the handbook's forms are in feet
constexpr double kLowestFt = 10.0;        // ft: the low-altitude forms start here (L_w = h would vanish at the ground); held below
constexpr double kLowTopFt = 1000.0;      // ft, top of the low-altitude forms
constexpr double kHighBottomFt = 2000.0;  // ft, bottom of the medium/high-altitude forms
constexpr double kHighScaleFt = 1750.0;   // ft, the medium/high-altitude scale length of every component
constexpr double kSqrt3 = 1.7320508075688772; // -, of the v and w filters' numerator (1 + sqrt(3) L s)
// Scale lengths flown in one advance beyond which the filter forgets its
// state (e^-50 of it is left): the exact forms stay finite for any distance.
constexpr double kForgetScales = 50.0;
// Below this many scale lengths per advance, the v and w filters' first
// noise variance (of order d^3) is taken from its series, where 1 - e^-2d
// (1 + 2d + 2d^2) would lose its digits.
constexpr double kSeriesScales = 1.0e-3;

// The medium/high-altitude intensities: MIL-HDBK-1797's chart of the
// root-mean-square gust velocity by altitude and probability of exceedance
// (the same chart as MIL-F-8785C figure 7), ft/s; light turbulence is the
// chart's 1e-2, moderate 1e-3, severe 1e-5. Nothing above its top.
constexpr double kChartAltitudeFt[] = {500.0,   1750.0,  3750.0,  7500.0,  15000.0, 25000.0,
                                       35000.0, 45000.0, 55000.0, 65000.0, 75000.0, 80000.0};
constexpr double kChartLight[] = {6.6, 6.9, 7.4, 6.7, 4.6, 2.7, 0.4, 0.0, 0.0, 0.0, 0.0, 0.0};
constexpr double kChartModerate[] = {8.6, 9.6, 10.6, 10.1, 8.0, 6.6, 5.0, 4.2, 2.7, 0.0, 0.0, 0.0};
constexpr double kChartSevere[] = {15.6, 17.6, 23.0, 23.6, 22.1, 20.0, 16.0, 15.1, 12.1, 7.9, 6.2, 5.1};
constexpr int kChartColumns = static_cast<int>(sizeof kChartAltitudeFt / sizeof kChartAltitudeFt[0]);

double chartAt(const double (&row)[kChartColumns], double hFt) {
    int i = 1;
    while (i < kChartColumns - 1 && kChartAltitudeFt[i] < hFt) ++i;
    const double f = (hFt - kChartAltitudeFt[i - 1]) / (kChartAltitudeFt[i] - kChartAltitudeFt[i - 1]);
    return row[i - 1] + f * (row[i] - row[i - 1]);
}

// sigma (m/s) of the medium/high-altitude forms: the chart's level for the
// wind at 20 ft, linear in that wind between the levels (15, 30 and 45 kt
// at 20 ft are the handbook's light, moderate and severe) and from none.
double highSigma(double windAt20ft, double hFt) {
    const double light = chartAt(kChartLight, hFt);
    double ftPerS = 0.0;
    if (windAt20ft <= kTurbulenceLight) {
        ftPerS = light * windAt20ft / kTurbulenceLight;
    } else if (windAt20ft <= kTurbulenceModerate) {
        const double f = (windAt20ft - kTurbulenceLight) / (kTurbulenceModerate - kTurbulenceLight);
        ftPerS = light + f * (chartAt(kChartModerate, hFt) - light);
    } else {
        const double moderate = chartAt(kChartModerate, hFt);
        const double f = (windAt20ft - kTurbulenceModerate) / (kTurbulenceSevere - kTurbulenceModerate);
        ftPerS = moderate + f * (chartAt(kChartSevere, hFt) - moderate);
    }
    return ftPerS * kFoot;
}

TurbulenceScales lowScales(double windAt20ft, double hFt) {
    TurbulenceScales s;
    const double k = 0.177 + 0.000823 * hFt;
    s.sigmaW = 0.1 * windAt20ft;
    s.sigmaU = s.sigmaV = s.sigmaW / std::pow(k, 0.4);
    s.lengthW = hFt * kFoot;
    s.lengthU = s.lengthV = hFt / std::pow(k, 1.2) * kFoot;
    return s;
}

TurbulenceScales highScales(double windAt20ft, double hFt) {
    TurbulenceScales s;
    s.sigmaU = s.sigmaV = s.sigmaW = highSigma(windAt20ft, hFt);
    s.lengthU = s.lengthV = s.lengthW = kHighScaleFt * kFoot;
    return s;
}

// One Dryden v or w filter, (1 + sqrt(3) L s) / (1 + L s)^2 in the
// distance, as the states x1, x2 of x1'' + 2 x1' + x1 = white noise in
// units of the scale length; their stationary covariance is I/4, so that
// x1 + sqrt(3) x2 has unit variance and the autocorrelation
// e^-d (1 - d/2) of the Dryden form at d scale lengths. Advanced exactly:
// x <- Phi x + noise of covariance Q = (I - Phi Phi^T) / 4.
void advanceSecondOrder(double (&x)[2], double d, RandomStream& random) {
    const double e = std::exp(-d);
    const double e2 = e * e;
    const double x1 = e * ((1.0 + d) * x[0] + d * x[1]);
    const double x2 = e * (-d * x[0] + (1.0 - d) * x[1]);
    const double oneMinusE2 = -std::expm1(-2.0 * d);
    const double q11 = 0.25 * (d < kSeriesScales ? d * d * d * (4.0 / 3.0 - 2.0 * d + 1.6 * d * d)
                                                 : oneMinusE2 - e2 * (2.0 * d + 2.0 * d * d));
    const double q12 = 0.25 * 2.0 * d * d * e2;
    const double q22 = 0.25 * (oneMinusE2 + e2 * (2.0 * d - 2.0 * d * d));
    const double l11 = std::sqrt(std::max(0.0, q11));
    const double l21 = l11 > 0.0 ? q12 / l11 : 0.0;
    const double l22 = std::sqrt(std::max(0.0, q22 - l21 * l21));
    const double n1 = random.normal();
    const double n2 = random.normal();
    x[0] = x1 + l11 * n1;
    x[1] = x2 + l21 * n1 + l22 * n2;
}

} // namespace

TurbulenceScales drydenScales(double windAt20ft, double altitude) {
    const double hFt = std::max(altitude / kFoot, kLowestFt);
    if (!(windAt20ft > 0.0) || !(hFt <= kChartAltitudeFt[kChartColumns - 1])) {
        return highScales(0.0, kHighBottomFt);
    }
    if (hFt <= kLowTopFt) return lowScales(windAt20ft, hFt);
    if (hFt >= kHighBottomFt) return highScales(windAt20ft, hFt);
    // Between the two forms, each figure linear in altitude.
    const TurbulenceScales a = lowScales(windAt20ft, kLowTopFt);
    const TurbulenceScales b = highScales(windAt20ft, kHighBottomFt);
    const double f = (hFt - kLowTopFt) / (kHighBottomFt - kLowTopFt);
    auto mix = [f](double p, double q) { return p + f * (q - p); };
    TurbulenceScales s;
    s.sigmaU = mix(a.sigmaU, b.sigmaU);
    s.sigmaV = mix(a.sigmaV, b.sigmaV);
    s.sigmaW = mix(a.sigmaW, b.sigmaW);
    s.lengthU = mix(a.lengthU, b.lengthU);
    s.lengthV = mix(a.lengthV, b.lengthV);
    s.lengthW = mix(a.lengthW, b.lengthW);
    return s;
}

void seedGustFilter(GustFilter& f, std::uint64_t seed) {
    f.random.state = splitMix64(seed);
    f.u = f.random.normal();
    f.v[0] = 0.5 * f.random.normal();
    f.v[1] = 0.5 * f.random.normal();
    f.w[0] = 0.5 * f.random.normal();
    f.w[1] = 0.5 * f.random.normal();
}

void advanceGustFilter(GustFilter& f, double distance, const TurbulenceScales& s) {
    if (!(distance > 0.0)) return;
    auto scales = [distance](double length) { return std::min(distance / length, kForgetScales); };
    // u: the first-order filter 1 / (1 + L s), autocorrelation e^-d, exact.
    const double du = scales(s.lengthU);
    f.u = std::exp(-du) * f.u + std::sqrt(-std::expm1(-2.0 * du)) * f.random.normal();
    advanceSecondOrder(f.v, scales(s.lengthV), f.random);
    advanceSecondOrder(f.w, scales(s.lengthW), f.random);
}

Vec3 gustVelocities(const GustFilter& f, const TurbulenceScales& s) {
    return {s.sigmaU * f.u, s.sigmaV * (f.v[0] + kSqrt3 * f.v[1]), s.sigmaW * (f.w[0] + kSqrt3 * f.w[1])};
}

} // namespace simworld
