// US Standard Atmosphere 1976 (NOAA-S/T 76-1562, NASA-TM-X-74335), with its
// own tabulated upper-atmosphere values above 86 km.
#include "sim/world/sim_world.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace simworld {

namespace {

constexpr double kR = 287.0531;       // J/(kg K), R* / M0 = 8314.32 / 28.9644 (US76 sea-level air)
constexpr double kG0 = 9.80665;       // m/s^2, US76 g0
constexpr double kGamma = 1.4;        // ratio of specific heats (US76)
constexpr double kR0 = 6356766.0;     // m, US76 effective Earth radius for geopotential altitude
constexpr double kLowerTop = 86000.0; // m geometric, top of the layered model

// The seven layers below 86 km: base geopotential altitude (m'), lapse rate
// (K/m'), base molecular temperature (K) and base pressure (Pa), US76 Table 4.
struct Layer {
    double base, lapse, temperature, pressure;
};
constexpr Layer kLayers[] = {
    {0.0, -0.0065, 288.15, 101325.0},  {11000.0, 0.0, 216.65, 22632.06}, {20000.0, 0.001, 216.65, 5474.889},
    {32000.0, 0.0028, 228.65, 868.0187}, {47000.0, 0.0, 270.65, 110.9063}, {51000.0, -0.0028, 270.65, 66.93887},
    {71000.0, -0.002, 214.65, 3.956420},
};
constexpr int kLayerCount = 7;

// Per layer, the figures the pressure formulas divide by: R T_b and the
// exponent g0 / (R lapse) (0 for an isothermal layer). Worked out once; the
// values are the ones the formulas gave when they divided on every call.
struct LayerTerms {
    double gasTemperature[kLayerCount]; // J/kg, R T_b
    double exponent[kLayerCount];       // -, g0 / (R lapse)
};
constexpr LayerTerms layerTerms() {
    LayerTerms t{};
    for (int i = 0; i < kLayerCount; ++i) {
        t.gasTemperature[i] = kR * kLayers[i].temperature;
        t.exponent[i] = kLayers[i].lapse == 0.0 ? 0.0 : kG0 / (kR * kLayers[i].lapse);
    }
    return t;
}
constexpr LayerTerms kLayerTerms = layerTerms();

// Ratio of molecular weight to its sea-level value from 80 to 86 km: 1 at
// 80 km to 0.999579 at 86 km (US76 Table 8); taken linear in between, which
// is within 1e-5 of the table. Only the kinetic temperature uses it.
constexpr double kRatioAt86 = 0.999579;

// US76 Table I above 86 km: geometric altitude (km), kinetic temperature (K),
// pressure (Pa), density (kg/m^3). The 86 km row is replaced at run time by
// the layered model's own values so that the two join without a step.
struct UpperRow {
    double altitudeKm, temperature, pressure, density;
};
UpperRow gUpper[] = {
    {86.0, 186.87, 3.7338e-1, 6.958e-6},    {90.0, 186.87, 1.8359e-1, 3.416e-6},
    {100.0, 195.08, 3.2011e-2, 5.604e-7},   {110.0, 240.00, 7.1042e-3, 9.708e-8},
    {120.0, 360.00, 2.5382e-3, 2.222e-8},   {130.0, 469.27, 1.2505e-3, 8.152e-9},
    {140.0, 559.63, 7.2028e-4, 3.831e-9},   {150.0, 634.39, 4.5422e-4, 2.076e-9},
    {160.0, 696.29, 3.0395e-4, 1.233e-9},   {180.0, 790.07, 1.5271e-4, 5.194e-10},
    {200.0, 854.56, 8.4736e-5, 2.541e-10},  {250.0, 941.33, 2.4767e-5, 6.073e-11},
    {300.0, 976.01, 8.7704e-6, 1.916e-11},  {400.0, 995.83, 1.4518e-6, 2.803e-12},
    {500.0, 999.24, 3.0236e-7, 5.215e-13},  {600.0, 999.85, 8.2130e-8, 1.137e-13},
    {700.0, 999.97, 3.1908e-8, 3.070e-14},  {800.0, 999.99, 1.7036e-8, 1.136e-14},
    {900.0, 1000.0, 1.0873e-8, 5.759e-15},  {1000.0, 1000.0, 7.5138e-9, 3.561e-15},
};
constexpr int kUpperCount = 20;
// Log-density and log-pressure of each row, filled once.
double gLogRho[kUpperCount];
double gLogP[kUpperCount];

AtmosphereSample lowerAtmosphere(double z) {
    const double h = kR0 * z / (kR0 + z); // geopotential altitude, m'
    int i = kLayerCount - 1;
    while (i > 0 && h < kLayers[i].base) --i;
    const Layer& L = kLayers[i];
    const double dh = h - L.base;
    const double tm = L.temperature + L.lapse * dh; // molecular-scale temperature
    double p;
    if (L.lapse == 0.0) {
        p = L.pressure * std::exp(-kG0 * dh / kLayerTerms.gasTemperature[i]);
    } else {
        p = L.pressure * std::pow(L.temperature / tm, kLayerTerms.exponent[i]);
    }
    AtmosphereSample s;
    s.pressure = p;
    s.density = p / (kR * tm);
    s.speedOfSound = std::sqrt(kGamma * kR * tm);
    double ratio = 1.0;
    if (z > 80000.0) ratio = 1.0 - (1.0 - kRatioAt86) * (z - 80000.0) / 6000.0;
    s.temperature = tm * ratio;
    return s;
}

bool prepareUpper() {
    const AtmosphereSample top = lowerAtmosphere(kLowerTop);
    gUpper[0].temperature = top.temperature;
    gUpper[0].pressure = top.pressure;
    gUpper[0].density = top.density;
    for (int i = 0; i < kUpperCount; ++i) {
        gLogRho[i] = std::log(gUpper[i].density);
        gLogP[i] = std::log(gUpper[i].pressure);
    }
    return true;
}
const bool gUpperReady = prepareUpper();

AtmosphereSample upperAtmosphere(double z) {
    const double km = z / 1000.0;
    int i = 1;
    while (i < kUpperCount - 1 && gUpper[i].altitudeKm < km) ++i;
    const UpperRow& a = gUpper[i - 1];
    const UpperRow& b = gUpper[i];
    const double f = (km - a.altitudeKm) / (b.altitudeKm - a.altitudeKm); // > 1 beyond 1000 km: last scale height kept
    AtmosphereSample s;
    s.density = std::exp(gLogRho[i - 1] + f * (gLogRho[i] - gLogRho[i - 1]));
    s.pressure = std::exp(gLogP[i - 1] + f * (gLogP[i] - gLogP[i - 1]));
    s.temperature = f >= 1.0 ? b.temperature : a.temperature + f * (b.temperature - a.temperature);
    s.speedOfSound = std::sqrt(kGamma * s.pressure / s.density); // gamma R* T / M of the local gas
    return s;
}

} // namespace

AtmosphereSample standardAtmosphere(double z) {
    (void)gUpperReady;
    if (z < -5000.0) z = -5000.0;
    if (z <= kLowerTop) return lowerAtmosphere(z);
    return upperAtmosphere(z);
}

} // namespace simworld

// ---- The host's default Earth atmosphere ---------------------------------------
// Above 90 km the host flies Jacchia's 1971 thermosphere at its default solar
// flux and geomagnetic index; here the static diffusion model of L. G.
// Jacchia, "Revised static models of the thermosphere and exosphere with
// empirical temperature profiles", SAO Special Report 332 (1971), from its
// equations: the temperature profile from 183 K at 90 km through the
// inflection at 125 km to the exospheric temperature; mixing with a mean
// molecular mass falling by dissociation of O2 from 90 to 100 km; diffusive
// equilibrium of N2, O2, O, Ar and He above 100 km (He with thermal
// diffusion); the exospheric temperature from the 10.7 cm solar flux and Kp,
// and the geomagnetic density increment below 350 km.

namespace simworld {

namespace {

constexpr double kJ71Base = 90.0;          // km, lower boundary
constexpr double kJ71MixingTop = 100.0;    // km, top of the mixed region
constexpr double kJ71Inflection = 125.0;   // km, inflection of the temperature profile
constexpr double kJ71Top = 2500.0;         // km, the host's limit of the atmosphere
constexpr double kJ71Step = 0.5;           // km, spacing of the tables
constexpr int kJ71Rows = static_cast<int>((kJ71Top - kJ71Base) / kJ71Step) + 1;
constexpr int kJ71MixingRows = static_cast<int>((kJ71MixingTop - kJ71Base) / kJ71Step); // rows up to 100 km
constexpr double kJ71BaseTemperature = 183.0; // K at 90 km
constexpr double kJ71BaseDensity = 3.46e-6;   // kg/m^3 at 90 km (3.46e-9 g/cm^3)
constexpr double kJ71Gas = 8.31432;           // J/(mol K), the model's gas constant
constexpr double kJ71G0 = 9.80665;            // m/s^2
constexpr double kJ71EarthRadius = 6356.766;  // km, for gravity's fall with height
constexpr double kSeaLevelMolarMass = 28.960; // g/mol
// Mean molecular mass from 90 to 100 km, a polynomial in z (km), g/mol.
constexpr double kJ71MolarMass[] = {-435093.363387, 28275.5646391, -765.33466108, 11.043387545,
                                    -0.08958790995, 0.00038737586, -0.000000697444};
// Temperature below the inflection: T = Tx + (Tx - T0) / 35^4 * P(z), P in z (km):
// T0 at 90 km with zero slope, Tx at 125 km with the slope 1.9 (Tx - T0) / 35 and no curvature.
constexpr double kJ71LowProfile[] = {-89284375.0, 3542400.0, -52687.5, 340.5, -0.8};
constexpr double kJ71ProfileScale = 1500625.0; // km^4, 35^4
constexpr double kJ71InflectionSlope = 1.9;     // -, Gx (125 - 90) / (Tx - T0)
constexpr double kJ71UpperShape = 4.5e-6;       // km^-2.5, of the profile above 125 km
// Species above 100 km: molar mass (g/mol), thermal diffusion factor, and
// number per undissociated molecule of air (N2, Ar, He); O2 and O follow
// from the mean molecular mass at 100 km.
struct Species {
    double molarMass, thermalDiffusion, share;
};
constexpr Species kN2{28.0134, 0.0, 0.78110};
constexpr Species kO2{31.9988, 0.0, 0.0}; // share from the dissociation, below
constexpr Species kO{15.9994, 0.0, 0.0};
constexpr Species kAr{39.9480, 0.0, 0.0093432};
constexpr Species kHe{4.0026, -0.38, 0.61471e-5};
// With N undissociated molecules of air per volume and the mean molecular
// mass M (sea level M0): n(O2) = N (1.20955 - M0 / M), n(O) = 2 N (M0 / M - 1),
// 1.20955 being 1 + the O2 share of air by volume (0.20955).
constexpr double kO2Atoms = 1.20955; // -

// The host's default solar and geomagnetic activity, and what they make of
// the exospheric temperature (Jacchia 1971): the night-time minimum
// Tc = 379 + 3.24 F; the diurnal rise by R cos^3(tau / 2) at the equator at
// equinox, taken at its daily mean (4 / 3 pi); the geomagnetic increment
// 14 Kp + 0.02 e^Kp below 200 km with the density increment
// 0.012 Kp + 1.2e-5 e^Kp (log10), and 28 Kp + 0.03 e^Kp above 350 km,
// joined by (tanh(0.04 (z - 350)) + 1) / 2.
constexpr double kSolarFlux = 140.0;        // 10^-22 W m^-2 Hz^-1, F10.7 and its mean
constexpr double kGeomagneticIndex = 3.0;   // Kp
constexpr double kDiurnalAmplitude = 0.3;   // R
constexpr double kPi = 3.14159265358979323846;

double nightTemperature() { return 379.0 + 3.24 * kSolarFlux; }
double localTemperature() { return nightTemperature() * (1.0 + kDiurnalAmplitude * 4.0 / (3.0 * kPi)); }
double lowGeomagneticRise() { return 14.0 * kGeomagneticIndex + 0.02 * std::exp(kGeomagneticIndex); }
double highGeomagneticRise() { return 28.0 * kGeomagneticIndex + 0.03 * std::exp(kGeomagneticIndex); }
double geomagneticDensityRise() { return 0.012 * kGeomagneticIndex + 1.2e-5 * std::exp(kGeomagneticIndex); } // log10
double upperShare(double zKm) { return 0.5 * (std::tanh(0.04 * (zKm - 350.0)) + 1.0); }

double polynomial(const double* c, int n, double x) {
    double v = 0.0;
    for (int i = n - 1; i >= 0; --i) v = v * x + c[i];
    return v;
}

double j71MolarMass(double zKm) { return polynomial(kJ71MolarMass, 7, zKm); }

double j71Gravity(double zKm) {
    const double f = 1.0 + zKm / kJ71EarthRadius;
    return kJ71G0 / (f * f);
}

// One table of the static model at one exospheric temperature: log density
// and mean molar mass every kJ71Step from 90 km.
struct J71Table {
    double exospheric = 0.0;          // K
    double logDensity[kJ71Rows] = {}; // ln(kg/m^3)
    double molarMass[kJ71Rows] = {};  // g/mol
};

void fillJ71Table(J71Table& t, double exospheric) {
    t.exospheric = exospheric;
    // Mixing: d ln(rho T / M) / dz = -M g / (R T), by Simpson's rule per row.
    auto mixing = [&](double z) { return j71MolarMass(z) * 1e-3 * j71Gravity(z) / (kJ71Gas * jacchiaTemperature(z, exospheric)); };
    auto diffusion = [&](double z) { return 1e-3 * j71Gravity(z) / (kJ71Gas * jacchiaTemperature(z, exospheric)); };
    const double m90 = j71MolarMass(kJ71Base);
    double integral = 0.0; // dimensionless: the integrand per m times m
    t.logDensity[0] = std::log(kJ71BaseDensity);
    t.molarMass[0] = m90;
    for (int k = 1; k <= kJ71MixingRows; ++k) {
        const double a = kJ71Base + (k - 1) * kJ71Step, b = a + kJ71Step;
        integral += (mixing(a) + 4.0 * mixing(0.5 * (a + b)) + mixing(b)) * (kJ71Step * 1000.0) / 6.0;
        const double m = j71MolarMass(b);
        t.logDensity[k] = std::log(kJ71BaseDensity * (m / m90) * (kJ71BaseTemperature / jacchiaTemperature(b, exospheric))) - integral;
        t.molarMass[k] = m;
    }
    // Number densities at 100 km (per m^3, as moles), from the density there.
    const double m100 = t.molarMass[kJ71MixingRows];
    const double air = std::exp(t.logDensity[kJ71MixingRows]) / (kSeaLevelMolarMass * 1e-3); // undissociated mol/m^3
    const Species species[] = {kN2, kO2, kO, kAr, kHe};
    double base[5] = {kN2.share * air, (kO2Atoms - kSeaLevelMolarMass / m100) * air,
                      2.0 * (kSeaLevelMolarMass / m100 - 1.0) * air, kAr.share * air, kHe.share * air};
    const double t100 = jacchiaTemperature(kJ71MixingTop, exospheric);
    double column = 0.0; // mol/kg: the integral of g / (R T) dz from 100 km (times a molar mass, the exponent)
    for (int k = kJ71MixingRows + 1; k < kJ71Rows; ++k) {
        const double a = kJ71Base + (k - 1) * kJ71Step, b = a + kJ71Step;
        column += (diffusion(a) + 4.0 * diffusion(0.5 * (a + b)) + diffusion(b)) * (kJ71Step * 1000.0) / 6.0;
        const double temperature = jacchiaTemperature(b, exospheric);
        double mass = 0.0, number = 0.0;
        for (int i = 0; i < 5; ++i) {
            const double n = base[i] * std::pow(t100 / temperature, 1.0 + species[i].thermalDiffusion) *
                             std::exp(-species[i].molarMass * column);
            mass += n * species[i].molarMass * 1e-3;
            number += n;
        }
        t.logDensity[k] = std::log(mass);
        t.molarMass[k] = 1e3 * mass / number;
    }
}

// The tables at the exospheric temperatures below 200 km and above 350 km;
// between, the temperature moves from one to the other with the join, and so
// does the table taken (linearly in temperature).
J71Table gJ71Low, gJ71High;
bool prepareJ71() {
    fillJ71Table(gJ71Low, localTemperature() + lowGeomagneticRise());
    fillJ71Table(gJ71High, localTemperature() + highGeomagneticRise());
    return true;
}
const bool gJ71Ready = prepareJ71();

// The host's temperature for the speed of sound below 90 km: the standard's
// layers, each chosen by the geometric height at which the host switches to
// it (12, 21, 33, 48, 52 and 72 km, where the standard has its boundaries at
// the geopotential heights 11, 20, 32, 47, 51 and 71 km: up to a kilometre
// of the layer below is carried on), geopotential height on a 6369 km
// sphere, and 188 K from 86 to 90 km.
struct SoundLayer {
    double switchKm, baseKm, baseTemperature, lapse; // km geometric, km', K, K/km'
};
constexpr SoundLayer kSoundLayers[] = {
    {0.0, 0.0, 288.15, -6.5}, {12.0, 11.0, 216.65, 0.0}, {21.0, 20.0, 216.65, 1.0}, {33.0, 32.0, 228.65, 2.8},
    {48.0, 47.0, 270.65, 0.0}, {52.0, 51.0, 270.65, -2.8}, {72.0, 71.0, 214.65, -2.0},
};
constexpr double kSoundSphere = 6369.0;        // km, the host's for geopotential height
constexpr double kSoundLowerTop = 86.0;        // km
constexpr double kSoundMesopause = 188.0;      // K, 86 to 90 km
constexpr double kHostGasConstant = 286.91;    // J/(kg K), the host's Earth (AtmGasConstant)
constexpr double kHostGamma = 1.4;             // -, AtmGamma

double hostSoundTemperature(double zKm) {
    if (zKm >= kSoundLowerTop) return kSoundMesopause;
    const double h = zKm * kSoundSphere / (zKm + kSoundSphere);
    int i = 6;
    while (i > 0 && zKm < kSoundLayers[i].switchKm) --i;
    return kSoundLayers[i].baseTemperature + kSoundLayers[i].lapse * (h - kSoundLayers[i].baseKm);
}

} // namespace

double jacchiaTemperature(double zKm, double exospheric) {
    const double tx = 371.6678 + 0.0518806 * exospheric - 294.3505 * std::exp(-0.00216222 * exospheric);
    if (zKm <= kJ71Inflection) {
        return tx + (tx - kJ71BaseTemperature) / kJ71ProfileScale * polynomial(kJ71LowProfile, 5, zKm);
    }
    const double gx = kJ71InflectionSlope * (tx - kJ71BaseTemperature) / (kJ71Inflection - kJ71Base);
    const double a = 2.0 / kPi * (exospheric - tx);
    const double dz = zKm - kJ71Inflection;
    return tx + a * std::atan(gx / a * dz * (1.0 + kJ71UpperShape * std::pow(dz, 2.5)));
}

double jacchiaStaticDensity(double zKm, double exospheric) {
    const std::unique_ptr<J71Table> table = std::make_unique<J71Table>();
    J71Table& t = *table;
    fillJ71Table(t, exospheric);
    const double x = std::min(std::max((zKm - kJ71Base) / kJ71Step, 0.0), static_cast<double>(kJ71Rows - 1));
    const int i = std::min(static_cast<int>(x), kJ71Rows - 2);
    const double f = x - i;
    return std::exp(t.logDensity[i] + f * (t.logDensity[i + 1] - t.logDensity[i]));
}

AtmosphereSample earthAtmosphere(double z) {
    (void)gJ71Ready;
    const double zKm = z / 1000.0;
    if (zKm < kJ71Base) {
        AtmosphereSample s = standardAtmosphere(z);
        s.speedOfSound = std::sqrt(kHostGamma * kHostGasConstant * hostSoundTemperature(std::max(zKm, -5.0)));
        return s;
    }
    const double km = std::min(zKm, kJ71Top);
    const double share = upperShare(km);
    const double exospheric = gJ71Low.exospheric + share * (gJ71High.exospheric - gJ71Low.exospheric);
    const double x = (km - kJ71Base) / kJ71Step;
    const int i = std::min(static_cast<int>(x), kJ71Rows - 2);
    const double f = x - i;
    auto at = [&](const double* v) { return v[i] + f * (v[i + 1] - v[i]); };
    const double logDensity = (1.0 - share) * at(gJ71Low.logDensity) + share * at(gJ71High.logDensity) +
                              (1.0 - share) * geomagneticDensityRise() * std::log(10.0);
    const double molarMass = (1.0 - share) * at(gJ71Low.molarMass) + share * at(gJ71High.molarMass);
    AtmosphereSample s;
    s.temperature = jacchiaTemperature(km, exospheric);
    s.speedOfSound = std::sqrt(kHostGamma * kHostGasConstant * s.temperature);
    if (zKm <= kJ71Top) {
        s.density = std::exp(logDensity);
        s.pressure = s.density * kJ71Gas * s.temperature / (molarMass * 1e-3);
    }
    return s;
}

} // namespace simworld
