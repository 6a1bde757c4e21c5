// The physical world of the simulated host: the Earth (gravity, rotation,
// atmosphere, wind), one winged vessel (mass, aerodynamics, thrusters, gear)
// and its rigid-body integration. The host side (sim/host) answers the
// autopilot's host operations through the accessors below, which already
// follow the host's frames and signs; it never converts anything itself.
//
// Frames (written down once here; every accessor states which it uses):
//  - host global: ecliptic and equinox of J2000, LEFT-handed, x toward the
//    equinox, y toward the ecliptic north pole (what GetRelativePos/Vel report).
//  - J2000 equatorial: RIGHT-handed, X toward the equinox, Z 23.439281 deg
//    from the ecliptic pole: X = x, Y = z cos e - y sin e, Z = y cos e + z sin e
//    (the matrix is its own inverse). Orbit start states are given in it,
//    and the autopilot converts the host's vectors into it.
//  - equatorial (internal inertial): RIGHT-handed, Z the Earth's axis as
//    the host has it at the clock's MJD (setMjd), which precesses away from
//    the J2000 frame's Z (0.14 deg by 2025); X the node of that equator on
//    the host's ecliptic. Kept fixed through a flight: the axis moves
//    2.7e-7 rad a day, 1.7 m on the ground.
//  - planet-fixed: equatorial turned by the sidereal angle about Z (the
//    right ascension of the host's longitude 0 in the equatorial frame);
//    longitude = right ascension - sidereal angle.
//  - host vessel frame: x right, y up, z forward, LEFT-handed, origin at the
//    centre of mass. Every vector the host hands in or out in this frame
//    (forces, points, thrust directions, angular velocity) is the physical
//    vector's components on those three axes, so the host's torque rule
//    "sum of F x r with the component formula" equals the physical r x F.
//    GetAngularVel is then + when pitching up (x), nose moving left (y),
//    right wing going down (z).
//  - internal body frame: right-handed (x right, y up, z aft), i.e. the host
//    vessel frame with z negated; only the .cpp files see it.
//  - horizon frame: x east, y up, z north.
//
// Units: SI, angles in radians, unless a name says otherwise.
#pragma once

#include "sim/world/sim_math.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace simworld {

// ---- Earth ------------------------------------------------------------------
constexpr double kEarthRadius = 6371010.0;         // m, altitude 0 (mean radius of the host's Earth)
constexpr double kEarthMu = 3.986004418e14;        // m^3/s^2, IERS/WGS-84 value of GM
constexpr double kEarthJ2 = 1.08262668e-3;         // -, WGS-84 second zonal harmonic (EGM-96)
constexpr double kEarthJ2Radius = 6378137.0;       // m, reference radius of J2 (WGS-84 equatorial)
constexpr double kObliquity = 23.439281 * 3.14159265358979323846 / 180.0; // rad, J2000 obliquity (J2000 equatorial frame)
constexpr double kJ2000Mjd = 51544.5;              // MJD of the epoch J2000
// The host's Earth orientation, from its configuration (orbitersim/orbiter,
// Config/Earth.cfg) as its planet code turns it: the axis tilted by
// Obliquity from the ecliptic pole, its node (LAN 0 at LAN_MJD 51544.5)
// precessing with PrecessionPeriod; the planet turning about the axis by
// SidRotOffset + 2 pi t / SidRotPeriod - node cos(Obliquity), t from J2000.
constexpr double kEarthSiderealPeriod = 86164.10132;   // s, SidRotPeriod
constexpr double kEarthRotationAtJ2000 = 4.88948754;   // rad, SidRotOffset
constexpr double kEarthAxisObliquity = 0.4090928023;   // rad, Obliquity (against the ecliptic pole)
constexpr double kEarthPrecessionPeriod = -9413040.4;  // days, PrecessionPeriod (retrograde)
constexpr double kEarthAxisNodeAtJ2000 = 0.0;          // rad, LAN at LAN_MJD = J2000
constexpr double kEarthRotationRate = 2.0 * 3.14159265358979323846 / kEarthSiderealPeriod; // rad/s (7.2921151e-5)
constexpr double kStandardGravity = 9.80665;       // m/s^2, for load factor in g
constexpr double kSeaLevelDensity = 1.225;         // kg/m^3, ISA sea level: the reference of equivalent airspeed
// Sutton and Graves (NASA TR R-376, 1971): the stagnation-point convective
// heating of a blunt body in Earth air, q = k sqrt(rho/r_n) V^3 in SI units.
constexpr double kSuttonGravesEarth = 1.7415e-4;   // kg^0.5 m^-1, k of the correlation

// The host's rotation angle of the planet about its axis (rad, in
// [0, 2 pi)) at `seconds` after 0h of the whole MJD `day` (seconds may run
// past a day): the turns of the whole days are taken in integers, so the
// angle is as exact at MJD 1e9 as at J2000.
double earthRotationAngle(double day, double seconds);
// The node of the host's equator on the ecliptic (rad, within a turn or two) at the same time.
double earthAxisNode(double day, double seconds);
// The host's tilt of the axis at a node: the matrix (rows) that takes the
// host's left-handed planet frame without its rotation (x, y the axis, z)
// to host global components.
Mat3 earthAxisTilt(double node);
// Host global (left-handed ecliptic) <-> J2000 equatorial (right-handed);
// the one matrix does both ways.
Vec3 hostGlobalToEquatorial(const Vec3& g);
Vec3 equatorialToHostGlobal(const Vec3& e);
// Equatorial <-> planet-fixed at a sidereal angle.
Vec3 equatorialToPlanetFixed(const Vec3& e, double sidereal);
Vec3 planetFixedToEquatorial(const Vec3& f, double sidereal);

// Geocentric latitude, longitude (-pi..pi, east +) and altitude above
// kEarthRadius of a planet-fixed position (spherical Earth).
struct Geodetic {
    double latitude = 0.0;  // rad, north +
    double longitude = 0.0; // rad, east +, -pi..pi
    double altitude = 0.0;  // m above kEarthRadius
};
Geodetic geodeticFromPlanetFixed(const Vec3& f);
Vec3 planetFixedFromGeodetic(const Geodetic& g);

// ---- Terrain -----------------------------------------------------------------
// The ground under the landing sites, as the host's elevation data raise a
// surface base to the terrain at its position: a plateau at the site's
// elevation (m above kEarthRadius) out to kTerrainPlateauRadius, wide enough
// for every runway of its base, then a half cosine down to the mean sphere
// over kTerrainTransition. Everywhere else the ground is the mean sphere.
struct TerrainSite {
    double latitude = 0.0;  // rad
    double longitude = 0.0; // rad
    double elevation = 0.0; // m above kEarthRadius
};
constexpr double kTerrainPlateauRadius = 15000.0; // m, from the site's position
constexpr double kTerrainTransition = 30000.0;    // m, from the plateau's edge to the mean sphere
// The sites of data/host at their published elevations.
const std::vector<TerrainSite>& landingSiteTerrain();
// The ground's elevation (m above kEarthRadius) at a latitude and longitude
// (rad) over those sites; 0 away from them, and for an empty list.
double terrainElevation(const std::vector<TerrainSite>& sites, double latitude, double longitude);

// ---- Atmosphere --------------------------------------------------------------
// US Standard Atmosphere 1976 to 86 km geometric altitude; above it an
// interpolation (log-linear in density and pressure, linear in temperature)
// between the standard's own tabulated values from 86 km to 1000 km, starting
// from the lower model's 86 km values so that it is continuous; beyond
// 1000 km the last scale height is kept. Below 0 m the lowest layer continues
// down to -5 km. Speed of sound from the molecular-scale temperature, as the
// standard defines it.
struct AtmosphereSample {
    double density = 0.0;      // kg/m^3
    double pressure = 0.0;     // Pa
    double temperature = 0.0;  // K (kinetic)
    double speedOfSound = 0.0; // m/s
};
AtmosphereSample standardAtmosphere(double geometricAltitude);
// The host's default Earth atmosphere, the world's: the standard atmosphere below
// 90 km; from 90 km (where the host switches, with a step) Jacchia's 1971
// static thermosphere (SAO Special Report 332) at the host's default solar
// flux F10.7 140 and Kp 3 (atmosphere.cpp says how), up to the host's limit
// of 2 500 km, vacuum above it (the 2 500 km temperature kept). The speed of
// sound as the host gives it: sqrt(1.4 x 286.91 J/(kg K) x T), T below 90 km
// the standard's layers switched at geometric heights as the host switches
// them (a kilometre late above 11, 20, 32, 47, 51 and 71 km), 188 K from 86
// to 90 km.
AtmosphereSample earthAtmosphere(double geometricAltitude);
// The static model's temperature (K) at a height (km) for an exospheric
// temperature (K), and its density (kg/m^3) from a table worked out afresh
// (slow: for checks).
double jacchiaTemperature(double km, double exospheric);
double jacchiaStaticDensity(double km, double exospheric);

// Steady wind by altitude, linear between rows, the end rows held beyond.
struct WindRow {
    double altitude = 0.0; // m
    double east = 0.0;     // m/s, air moving toward the east +
    double north = 0.0;    // m/s, air moving toward the north +
};

// A dispersion of the air's density (and pressure, so that temperature and
// the speed of sound stay the standard's) over a band of altitude.
struct DensityBand {
    double low = 0.0;   // m, band from this altitude
    double high = 0.0;  // m, up to this one (exclusive)
    double scale = 1.0; // -, density factor inside the band
};

struct EarthOptions {
    bool j2 = false;           // off by default: the autopilot predicts with a point mass
    bool rotation = true;      // the planet and its atmosphere turn
    bool atmosphere = true;    // false: vacuum everywhere (orbit tests)
    std::vector<WindRow> wind; // empty: still air
    double densityScale = 1.0; // -, factor on the whole density profile
    std::vector<DensityBand> densityBands; // factors by altitude band, on top of densityScale (overlaps multiply)
    // Gusts (below): the wind at 20 ft that sets their intensity, 0 for
    // none; and the seed of their random field. Set before the start state,
    // which draws the field's first values.
    double turbulence = 0.0;            // m/s, 0 to kTurbulenceSevere
    std::uint64_t turbulenceSeed = 1;   // -
    // The ground's relief: empty for the mean sphere everywhere (a host
    // without elevation data). Set before the start state.
    std::vector<TerrainSite> terrain;
};

// ---- Turbulence ---------------------------------------------------------------
// Gusts by the Dryden model of MIL-F-8785C (Military Specification, Flying
// Qualities of Piloted Airplanes, 1980, section 3.7) as MIL-HDBK-1797
// (Flying Qualities of Piloted Aircraft, 1997, appendix A, 4.9.1) gives it:
// three linear gust velocities, u along the flight path, v across it to the
// right and w across it downward, each a random process in the distance
// flown through the air (the turbulence is a field frozen in the air that
// the vessel flies through) with the spectra
//   u:    sigma_u^2 (2 L_u / pi) / (1 + (L_u W)^2)
//   v, w: sigma^2 (L / pi) (1 + 3 (L W)^2) / (1 + (L W)^2)^2
// (W the spatial frequency, rad/m). Intensities sigma and scales L by
// altitude: below 1000 ft the low-altitude forms from the wind at 20 ft,
// above 2000 ft the medium/high-altitude ones (L = 1750 ft, sigma from the
// handbook's chart of exceedance probability), linear in altitude between.
// No angular gusts: the span is short beside the scale lengths except in
// the last tens of metres above the ground, where L_w = h comes down to it.
constexpr double kKnot = 1852.0 / 3600.0;               // m/s per knot
constexpr double kTurbulenceLight = 15.0 * kKnot;       // m/s at 20 ft: the handbook's light turbulence
constexpr double kTurbulenceModerate = 30.0 * kKnot;    // m/s at 20 ft: moderate
constexpr double kTurbulenceSevere = 45.0 * kKnot;      // m/s at 20 ft: severe, the strongest the handbook rates

struct TurbulenceScales {
    double sigmaU = 0.0, sigmaV = 0.0, sigmaW = 0.0;    // m/s, root-mean-square gust velocities
    double lengthU = 1.0, lengthV = 1.0, lengthW = 1.0; // m, scale lengths (always positive)
};
// Intensities and scales at an altitude (m) for a wind at 20 ft (m/s,
// 0 to kTurbulenceSevere); all sigmas 0 above the chart's top, 80 000 ft.
TurbulenceScales drydenScales(double windAt20ft, double altitude);

// The forming filters' state: normalised, so that the gusts are the scales'
// sigmas times the outputs and a change of altitude changes their strength
// at once without a jump of the state. u is one first-order filter, v and w
// each the Dryden second-order one; `random` their white noise.
struct GustFilter {
    double u = 0.0;
    double v[2] = {0.0, 0.0};
    double w[2] = {0.0, 0.0};
    RandomStream random;
};
// The filter started from a seed in a draw of its stationary distribution
// (the vessel starts inside the turbulence, not at its edge).
void seedGustFilter(GustFilter& f, std::uint64_t seed);
// Advanced over `distance` metres flown through the air at the scales
// given, by the exact discrete form of each filter (exact at any step, so
// the statistics do not depend on the host step; finite for any distance
// >= 0 and any positive scale; a distance that is not positive leaves it).
void advanceGustFilter(GustFilter& f, double distance, const TurbulenceScales& s);
// The gust velocities u, v, w (m/s) of the filter at the scales given.
Vec3 gustVelocities(const GustFilter& f, const TurbulenceScales& s);

// ---- Vessel description (loaded from data/vessels/*.cfg) ------------------
struct ThrusterData {
    Vec3 position;         // m, host vessel frame
    Vec3 direction;        // unit thrust direction (force on the vessel), host vessel frame
    double maxThrust = 0;  // N, vacuum
    double isp = 0;        // m/s
    int group = -1;        // host thruster group 0..8, -1 none
};

// A table y(x), linear between rows, the ends held beyond.
struct Table1 {
    std::vector<double> x;
    std::vector<double> y;
    double at(double v) const;
};

struct VesselData {
    std::string name;
    double dryMass = 0;            // kg, without propellant
    double propellantMass = 0;     // kg at load (the tank's initial content)
    double propellantCapacity = 0; // kg
    Vec3 inertia;                  // kg m^2 about host x (pitch), y (yaw), z (roll); held constant
    double referenceArea = 0;      // m^2
    double span = 0;               // m
    double chord = 0;              // m
    // Aerodynamics (see shuttle.cfg for the meaning of each figure).
    double hyperCL0 = 0, hyperCLa = 0;            // CL = CL0 + CLa*alpha_deg
    double hyperCD0 = 0, hyperCD1 = 0, hyperCD2 = 0; // CD = CD0 + CD1*a + CD2*a^2
    double subCLa = 0, subAlpha0 = 0;             // CL = CLa*(alpha_deg - alpha0_deg)
    double subCD0 = 0, subK = 0;                  // CD = CD0 + K*CL^2
    double subAlphaMax = 0;                       // deg, CL held beyond (gentle stall)
    Table1 hyperWeight;            // Mach -> weight of the hypersonic fit (0..1)
    Table1 transonicDrag;          // Mach -> extra CD
    Table1 trimAlpha;              // Mach -> trim angle of attack, deg
    double cmAlpha = 0;            // per rad, about trim
    double cmQ = 0;                // per rad, with q c / (2 V)
    double cyBeta = 0;             // per rad (aero beta)
    double cnBeta = 0;             // per rad (aero beta), + weathercock stable
    double clBeta = 0;             // per rad (aero beta), - dihedral
    double clP = 0, cnR = 0;       // per rad, with p b/(2V), r b/(2V)
    double gearDrag = 0;           // extra CD with the gear down
    // Dispersions of the aerodynamics (1: as the fits say); not read from the file.
    double liftScale = 1.0;        // -, factor on CL
    double dragScale = 1.0;        // -, factor on CD (gear drag included)
    // Gear and ground.
    Vec3 noseGear, leftMainGear, rightMainGear; // m, host vessel frame, tyre contact at full extension
    double noseStiffness = 0, mainStiffness = 0; // N/m per leg
    double noseDamping = 0, mainDamping = 0;     // N s/m per leg
    double rollingFriction = 0;    // -, tyre rolling resistance coefficient
    double brakeFriction = 0;      // -, mains, at brake level 1
    double sideFriction = 0;       // -, tyre cornering limit
    double gearTime = 0;           // s from the command to fully down (and as long back up)
    bool gearKeyToggles = true;    // a press of G toggles the gear (most host vessels); false: it only lowers
    std::vector<Vec3> bodyPoints;  // m, host vessel frame, fuselage/wing points that can touch the ground
    std::vector<ThrusterData> thrusters;
    // Limits of the airframe the world counts (0: none given). The gear's
    // holds while it is out (moving or down) in the air.
    double dynamicPressureLimit = 0; // Pa
    double normalLoadLimit = 0;      // g, along the vessel's up axis
    double gearSpeedLimit = 0;       // m/s equivalent airspeed (the file gives KEAS)
    double noseRadius = 0;           // m, of the stagnation point's heating (0: no heating counted)
    double heatingLimit = 0;         // W/m^2 at the stagnation point
    // Ground effect on the subsonic lift and induced drag within a span of
    // the ground (groundEffectFactors); off unless the file says on.
    bool groundEffect = false;
};

// Ground effect at `height` (m) of the centre of mass over the ground, for
// a wing of `span` (m) and aspect ratio `aspectRatio`: the factor on the
// induced drag (Wieselsberger's, as McCormick gives it: phi = (16h/b)^2 /
// (1 + (16h/b)^2)) and on the lift slope (lifting-line theory's slope
// a0 / (1 + a0 / (pi A)) with a0 = 2 pi per rad, its induced part scaled by
// the same phi). Both 1 at a span and above.
void groundEffectFactors(double height, double span, double aspectRatio, double& inducedDrag, double& lift);

// Equivalent airspeed (m/s): the sea-level speed of the same dynamic pressure.
double equivalentAirspeed(double dynamicPressure);
// Convective heating rate at the stagnation point (W/m^2) of a nose of
// radius `noseRadius` (m) at `speed` (m/s) in air of `density` (kg/m^3):
// the Sutton-Graves correlation q = k sqrt(rho/r_n) V^3, 0 for a radius or
// density not above 0.
double stagnationHeatingRate(double density, double speed, double noseRadius);

// Reads a vessel file (format in the header of data/vessels/shuttle.cfg).
// False with "file:line: reason" in error on a bad file.
bool loadVesselData(const std::string& path, VesselData& out, std::string& error);
// Path of the data folder of the build (DOVRANE_DATA_DIR).
std::string dataDirectory();

// ---- Start states -----------------------------------------------------------
// Attitude in the local horizon frame of the flight: yaw measured from the
// direction of the velocity (0 nose along the velocity's horizontal
// direction, + nose to the right, 180 deg tail first), pitch above the local
// horizon (+ nose up), bank as the host's GetBank (+ left wing down).
struct HorizonAttitude {
    double yaw = 0.0;   // rad
    double pitch = 0.0; // rad
    double bank = 0.0;  // rad
};

struct OrbitStart {
    double apoapsisAltitude = 300000.0;  // m above kEarthRadius
    double periapsisAltitude = 300000.0; // m above kEarthRadius
    double inclination = 0.0;            // rad, to the equator
    double nodeLongitude = 0.0;          // rad, right ascension of the ascending node (equatorial J2000)
    double argumentOfPeriapsis = 0.0;    // rad, from the node
    double argumentOfLatitude = 0.0;     // rad, of the vessel at the start, from the node
    HorizonAttitude attitude;            // relative to the inertial velocity
    bool holdHorizonRate = true;         // start turning at orbital rate (attitude fixed in the horizon frame)
};

struct AirStart {
    double latitude = 0.0;        // rad
    double longitude = 0.0;       // rad
    double altitude = 0.0;        // m
    double airspeed = 0.0;        // m/s relative to the turning atmosphere (wind included)
    double heading = 0.0;         // rad, direction of the airspeed, clockwise from north
    double flightPathAngle = 0.0; // rad, + climbing (airspeed-relative)
    double aoa = 0.0;             // rad, as GetAOA
    double bank = 0.0;            // rad, as GetBank (+ left wing down); sideslip 0
    bool gearDown = false;
};

struct GroundStart {
    double latitude = 0.0;  // rad
    double longitude = 0.0; // rad
    double heading = 0.0;   // rad, of the nose, clockwise from north
};

// ---- Records for the summary -------------------------------------------------
constexpr double kHardSinkRate = 3.0;  // m/s, touchdown sink rate above which it is hard
constexpr double kCrashSinkRate = 6.0; // m/s, touchdown sink rate above which the vessel is wrecked
constexpr double kStoppedSpeed = 0.1;  // m/s, ground speed under which a vessel on its gear counts as stopped

// The first arrival on the ground after a start state (a start on the ground
// is no touchdown): taken at the first sub-step in which a tyre or an
// airframe point touches. The ground is the terrain (EarthOptions::terrain)
// over the sphere of altitude 0; whether
// the point lies on a runway is for the host to judge from latitude and
// longitude.
struct TouchdownRecord {
    bool happened = false;
    double time = 0.0;        // s of simulation time
    double latitude = 0.0;    // rad, of the centre of mass
    double longitude = 0.0;   // rad
    double sinkRate = 0.0;    // m/s, downward +
    double groundSpeed = 0.0; // m/s, horizontal, relative to the ground
    double heading = 0.0;     // rad, of the ground track
    bool gearDown = false;    // gear fully down when it touched
    bool bodyContact = false; // touched first with the fuselage (gear up or not locked)
    bool hard = false;        // sink rate above kHardSinkRate
    bool crash = false;       // sink rate above kCrashSinkRate, or body contact
};

// Integration state (internal frames; for logging and tests).
struct BodyState {
    Vec3 position;        // m, equatorial inertial (internal frame)
    Vec3 velocity;        // m/s, equatorial inertial (internal frame)
    Quat attitude;        // internal body (x right, y up, z aft) -> equatorial
    Vec3 angularVelocity; // rad/s, internal body frame
    double propellant = 0; // kg
};

// ---- The world ---------------------------------------------------------------
class World {
public:
    World();
    // Replaces the vessel (levels, gear, records reset). Call before a start state.
    void setVessel(const VesselData& vesselData);
    const VesselData& vessel() const { return vesselData_; }
    // The Earth options, to be set before the flight; taking them again
    // after a change made through a kept reference lets the next query see it.
    EarthOptions& earth() {
        stateChanged();
        atmosphereAltitude_ = std::numeric_limits<double>::quiet_NaN(); // the density factors may change
        return earth_;
    }

    // Clock. MJD advances with the simulation time (dt / 86400 per step); it
    // is kept as a whole day and the seconds since its 0h, so that the
    // planet's rotation angle stays exact at any date (an MJD of 1e9 in one
    // double resolves only 0.02 s). Setting it also sets the internal
    // frame to the Earth's axis at that MJD; a vessel already placed keeps
    // its place and motion in the host's global frame.
    void setMjd(double mjd);
    double mjd() const { return startDay_ + secondsOfDay() / 86400.0; }
    double simTime() const { return simTime_; }
    void setSimTime(double t) { // the MJD stays where it is and advances from here
        startSeconds_ = secondsOfDay();
        simTimeAtStart_ = t;
        simTime_ = t;
        stateChanged();
    }

    // Start states (reset the records; the gear is up except as stated).
    void startInOrbit(const OrbitStart& s);
    void startInAir(const AirStart& s);
    void startOnGround(const GroundStart& s); // gear down, settled on its gear
    void setState(const BodyState& s);        // raw, for tests
    const BodyState& state() const { return state_; }

    // Advance one host step of dt seconds: the forces given with addForce
    // since the last step act for this step, then are cleared; thruster
    // levels act and burn propellant; the MJD and simulation time advance.
    // RK4 at dt, or at sub-steps of at most 1/200 s while the centre of
    // mass is within 30 m of the ground (where a leg or the airframe can
    // touch). Energy drift over an orbit: about 1e-13 of the orbital energy.
    // No allocation. dt <= 0 does nothing.
    void step(double dt);

    // ---- the host operations, in the host's conventions ----------------------
    double altitude() const;           // m above kEarthRadius (GetAltitude)
    // The ground's elevation (m above kEarthRadius) at a latitude and
    // longitude (rad), as the host's oapiSurfaceElevation answers it.
    double surfaceElevation(double latitude, double longitude) const;
    // The ground's elevation under the vessel now (m above kEarthRadius).
    double terrainBelow() const;
    double airspeed() const;           // m/s relative to the turning atmosphere + wind
    double mass() const;               // kg, dry + propellant
    double dynamicPressure() const;    // Pa, 0.5 rho V^2; 0 above the air's 2 500 km, as in the host
    double aoa() const;                // -atan2(v_y, v_z), v airspeed in the host vessel frame
    double slipAngle() const;          // -atan2(v_x, v_z)
    double pitch() const;              // asin(u_z), u local up in the host vessel frame
    double bank() const;               // atan2(u_x, u_y), + left wing down
    double focusHeading() const;       // nose direction clockwise from north, 0..2pi
    Vec3 horizonAirspeed() const;      // m/s, x east, y up, z north
    Vec3 horizonGroundspeed() const;   // m/s, x east, y up, z north, relative to the turning surface (no wind)
    // The steady wind at an altitude (m): the air's motion east and north, m/s.
    void windAt(double altitude, double& east, double& north) const;
    // The gust now (EarthOptions::turbulence), the air's motion on top of
    // the steady wind: m/s, x east, y up, z north; 0 without turbulence.
    // The airspeed, the angles and the aerodynamics above all include it.
    Vec3 horizonGust() const;
    void equPos(double& longitude, double& latitude, double& radius) const; // rad, rad, m
    Vec3 relativePos() const;          // m, host global frame
    Vec3 relativeVel() const;          // m/s, host global frame (inertial velocity)
    Vec3 angularVel() const;           // rad/s, host vessel frame signs (see top)
    int thrusterCount() const { return static_cast<int>(vesselData_.thrusters.size()); }
    const ThrusterData& thruster(int i) const { return vesselData_.thrusters[static_cast<size_t>(i)]; }
    bool groupExists(int group) const;  // some thruster belongs to it
    int groupThrusterCount(int group) const; // thrusters in it (0 for an empty or unknown group)
    void setGroupLevel(int group, double level); // clamped to 0..1; ignored for an unknown group
    double groupLevel(int group) const; // 0 for an unknown group
    bool groundContact() const;         // a tyre (gear down and locked) or an airframe point touches, end of last step
    // The host's SetWheelbrakeLevel (level clamped 0..1; which 0 both, 1
    // left, 2 right): it acts from the next step, as in the host; a level
    // for one step only (permanent false) stands over the permanent level
    // for that step alone and leaves it as it was.
    void setWheelbrakeLevel(double level, int which, bool permanent);
    void setWheelbrake(double level, int which); // a permanent level acting at once (tests, start states)
    void addForce(const Vec3& force, const Vec3& point); // N at m, host vessel frame, this step only
    int nonFiniteInputs() const { return nonFinite_; }  // forces/levels refused because not finite

    // ---- gear (the host hands a press of G to gearKey, the vessel's key handling) ----
    void lowerGear();                  // starts lowering (nothing if down or lowering)
    // A press of G: toggles (lowers a gear up or going up, raises one down or
    // going down) or, for a vessel whose key only lowers, lowers. 1: handled.
    int gearKey();
    void setGearDown(bool down);       // immediate, for start states
    double gearPosition() const { return gearPosition_; } // 0 up .. 1 down and locked
    bool gearDown() const { return gearPosition_ >= 1.0; }
    // The wheel-brake level acting now (0..1); side 1 left, 2 right.
    double wheelbrake(int side) const { return side == 2 ? brakeRight_ : brakeLeft_; }

    // ---- measurements for the summary and the log -----------------------------
    double loadFactor() const { return loadFactor_; }       // g, |non-gravitational specific force| / g0, last step
    double maxLoadFactor() const { return maxLoad_; }       // g, since the start state (ground contact included)
    double maxDynamicPressure() const { return maxQ_; }     // Pa, since the start state
    // The last step's peaks (over its sub-steps): the normal load factor
    // (the non-gravitational specific force along the vessel's up axis, + as
    // lift pushes), the equivalent airspeed, the stagnation-point heating.
    double normalLoad() const { return normalLoad_; }             // g
    double equivalentAirspeedNow() const { return equivalentAirspeed_; } // m/s
    double heatingRate() const { return heatingRate_; }           // W/m^2, 0 without a nose radius
    double propellantUsed() const { return propellantUsed_; } // kg since the start state
    double propellant() const { return state_.propellant; }   // kg in the tank
    double mach() const;
    double groundSpeed() const;        // m/s, horizontal speed relative to the planet's surface
    double verticalSpeed() const;      // m/s, + up, relative to the surface
    double latitude() const;           // rad
    double longitude() const;          // rad, -pi..pi
    const TouchdownRecord& touchdown() const { return touchdown_; }
    bool stopped() const;              // on its gear with ground speed below kStoppedSpeed
    bool crashed() const { return touchdown_.crash || crashed_; } // wrecked: touchdown above kCrashSinkRate, or
                                                                  // the airframe touched at any time (tail strike too)

    // Energy per unit mass in the inertial frame (kinetic + point-mass
    // potential), J/kg; for the energy-drift check.
    double specificOrbitalEnergy() const;

private:
    struct Derivative;
    struct Forces;
    void derivative(const BodyState& s, double t, Derivative& d, Forces* out) const;
    void contact(const BodyState& s, const Mat3& bodyToInertial, Vec3& force, Vec3& torque, bool& touching,
                 bool& bodyTouch) const;
    void refreshMassProperties(double propellant, double& massOut, Vec3& inertiaOut) const;
    void resetRecords();
    void afterStep(double dt);
    Vec3 airVelocityInertial(const BodyState& s) const; // vessel minus air (gust included), equatorial
    Vec3 steadyAirVelocityInertial(const BodyState& s) const; // vessel minus the steady air, equatorial
    bool turbulent() const { return earth_.turbulence > 0.0; }
    // The gust filter started from the seed at the state now (start states).
    void startGusts();
    // The gust filter advanced over `distance` m flown through the air, and
    // the gust of the state now worked out from it.
    void updateGusts(double distance);
    Vec3 windInertial(const Vec3& position, double sidereal) const;
    void prepareThrust();               // the thrusters' sums for the step under way
    AtmosphereSample atmosphereAt(double altitude) const; // earthAtmosphere, last sample kept

    // Quantities of the current state that the host's queries share, each
    // worked out once per state: the autopilot asks for most of them every
    // step, many from the same frames. Computed by the same formulas as
    // before they were kept, so every answer is the same to the last bit.
    // Forgotten whenever the state, the clock or the Earth options may have
    // changed (stateChanged).
    enum : unsigned {
        // Wanted by nearly every step (the host's own measurements ask for
        // latitude, longitude and airspeed each step): worked out together.
        kHaveBasic = 1u << 0,      // radius, up, east, north, air, airspeed, airHost, upHost, sidereal, latitude, longitude
        kHaveHeading = 1u << 1,    // heading
        kHaveAtmosphere = 1u << 2, // atmosphere
    };
    struct Derived {
        unsigned have = 0;       // kHave* bits of the members below that hold
        double radius = 0.0;     // m, |position|
        Vec3 up, east, north;    // local frame at the position, equatorial unit vectors
        Vec3 air;                // m/s, airVelocityInertial(state_)
        double airspeed = 0.0;   // m/s, |air|
        Vec3 airHost;            // m/s, air velocity in the host vessel frame
        Vec3 upHost;             // local up in the host vessel frame
        double sidereal = 0.0;   // rad, of the clock (or of the start without rotation)
        double latitude = 0.0;   // rad
        double longitude = 0.0;  // rad
        double heading = 0.0;    // rad, focusHeading
        AtmosphereSample atmosphere; // at altitude()
    };
    void stateChanged() { derived_.have = 0; }
    // derived_ with at least `what` worked out.
    const Derived& need(unsigned what) const { return (what & ~derived_.have) == 0 ? derived_ : workOut(what); }
    const Derived& workOut(unsigned what) const;

    // The thrusters' force, torque (internal body frame, the host's applied
    // forces included) and propellant flow at this step's levels: the
    // levels hold for the whole step, so the four RK4 stages share them.
    Vec3 thrustForceBody_;
    Vec3 thrustTorqueBody_;
    double thrustMassFlow_ = 0.0;
    mutable Derived derived_;
    mutable double atmosphereAltitude_ = std::numeric_limits<double>::quiet_NaN(); // m, of atmosphereSample_ (none yet)
    mutable AtmosphereSample atmosphereSample_;

    VesselData vesselData_;
    EarthOptions earth_;
    BodyState state_;
    // s since 0h of startDay_ now (may run past a day during a flight)
    double secondsOfDay() const { return startSeconds_ + (simTime_ - simTimeAtStart_); }
    // rad, the planet's sidereal angle now, or held at the start when it does not turn
    double sidereal() const;
    // rad, the sidereal angle at `seconds` after 0h of startDay_
    double siderealAt(double seconds) const;
    // Host global <-> the internal equatorial frame of axisTilt_.
    Vec3 toHostGlobal(const Vec3& e) const;
    Vec3 fromHostGlobal(const Vec3& g) const;
    // The host's axis tilt at the clock's MJD: the internal frame's axes.
    Mat3 axisTilt_ = earthAxisTilt(earthAxisNode(51544.0, 43200.0));
    double startDay_ = 51544.0;      // whole MJD of the clock's day (J2000 is 51544.5)
    double startSeconds_ = 43200.0;  // s since 0h of startDay_ at simTimeAtStart_
    double simTime_ = 0.0;
    double simTimeAtStart_ = 0.0;
    double groupLevels_[9] = {};
    bool groupPresent_[9] = {};
    double brakeLeft_ = 0.0, brakeRight_ = 0.0; // acting in this step
    double brakePermanent_[2] = {0.0, 0.0};      // left, right: the permanent levels set
    double brakeOneStep_[2] = {0.0, 0.0};        // left, right: for the next step only (0: none)
    double gearPosition_ = 0.0;
    int gearMotion_ = 0; // +1 going down, -1 going up, 0 still
    Vec3 extForceBody_;  // N, internal body frame, accumulated addForce
    Vec3 extTorqueBody_; // N m, internal body frame
    double loadFactor_ = 0.0, maxLoad_ = 0.0, maxQ_ = 0.0, propellantUsed_ = 0.0;
    double normalLoad_ = 0.0, equivalentAirspeed_ = 0.0, heatingRate_ = 0.0;
    bool contact_ = false;
    bool crashed_ = false;
    TouchdownRecord touchdown_;
    int nonFinite_ = 0;
    // m above kEarthRadius, the terrain under the vessel for the sub-step
    // under way (the gear's ground); 0 over the mean sphere.
    double groundElevation_ = 0.0;
    // The gusts: their filter, and the gust it gives at the state now
    // (equatorial, m/s), held through a host step as the applied forces are.
    GustFilter gustFilter_;
    Vec3 gust_;
};

} // namespace simworld
