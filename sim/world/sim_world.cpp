// The vessel's rigid-body flight: gravity, aerodynamics in the turning
// atmosphere, thrusters, the host's applied forces and the gear on the
// ground, integrated with RK4 in the equatorial inertial frame.
#include "sim/world/sim_world.h"

#include <algorithm>
#include <cmath>

namespace simworld {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDeg = kPi / 180.0;
constexpr double kContactSubStep = 1.0 / 200.0;   // s, longest sub-step near the ground (legs ~1.2 Hz, tyre slip ~35 /s)
constexpr double kContactCheckAltitude = 30.0;   // m, below it some point may touch (farthest point ~20 m from the centre of mass)
// m, the host's top of the Earth's air (its atmosphere's altitude limit):
// above it no aerodynamic force and no dynamic pressure.
constexpr double kAeroCeiling = 2500000.0;
constexpr double kMinAirspeed = 1.0e-3;           // m/s, below it no aerodynamic force
constexpr double kRateAirspeed = 1.0;             // m/s, least airspeed used in the damping terms
constexpr double kGustFrameAirspeed = 1.0;        // m/s, below it the flight path gives the gusts no direction
constexpr double kTyreSlipSpeed = 0.1;            // m/s, tyre friction reaches its limit at this slip
constexpr double kBodyStiffness = 1.0e7;          // N/m, structure on the ground (per point)
constexpr double kBodyDamping = 1.0e6;            // N s/m
constexpr double kBodyFriction = 0.5;             // -, metal on concrete
constexpr double kBodySlipSpeed = 0.5;            // m/s
const Vec3 kPole{0.0, 0.0, 1.0};                  // the Earth's axis in the equatorial frame

// The host's vessel frame is the internal body frame with z reversed; the
// same flip serves points, forces and rates (see sim_world.h).
inline Vec3 hostToBody(const Vec3& h) { return {h.x, h.y, -h.z}; }
inline Vec3 bodyToHost(const Vec3& b) { return {b.x, b.y, -b.z}; }

// Body -> inertial matrix of a unit quaternion (rows).
inline Mat3 matrixOf(const Quat& q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    return {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
}

struct LocalFrame {
    Vec3 up, east, north; // inertial unit vectors at a position
};
LocalFrame localFrame(const Vec3& r) {
    LocalFrame f;
    f.up = unit(r);
    f.east = unit(cross(kPole, f.up));
    if (norm(f.east) == 0.0) f.east = {0.0, 1.0, 0.0}; // at a pole: any east
    f.north = cross(f.up, f.east);
    return f;
}

double clamp1(double v) { return std::max(-1.0, std::min(1.0, v)); }

double wrapTwoPi(double a) {
    // fmod returns an angle already within one turn as it is: the common
    // case (headings, longitudes from atan2) skips the division.
    if (!(a > -kTwoPi && a < kTwoPi)) a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    return a < kTwoPi ? a : 0.0; // a tiny negative angle rounds up to 2 pi
}

double wrapPi(double a) {
    a = wrapTwoPi(a + kPi);
    return a - kPi;
}

// Attitude from the host's horizon angles at a position: nose heading
// (clockwise from north), pitch above the horizon, bank (+ left wing down).
Quat attitudeFromHorizon(const Vec3& r, double heading, double pitch, double bank) {
    const LocalFrame L = localFrame(r);
    const Vec3 fwd = std::cos(pitch) * (std::cos(heading) * L.north + std::sin(heading) * L.east) +
                     std::sin(pitch) * L.up;
    Vec3 right0 = unit(cross(fwd, L.up));
    if (norm(right0) == 0.0) right0 = L.east; // nose straight up or down
    const Vec3 up0 = cross(right0, fwd);
    const Vec3 right = std::cos(bank) * right0 + std::sin(bank) * up0;
    const Vec3 up = cross(right, fwd);
    return quatFromAxes(right, up, -fwd);
}

} // namespace

struct World::Derivative {
    Vec3 dr, dv;
    Quat dq;
    Vec3 dw;
    double dm = 0.0;
};

struct World::Forces {
    Vec3 nonGravAccel; // m/s^2, inertial
    double dynamicPressure = 0.0;
    double normalLoad = 0.0;  // g, along the vessel's up axis
    double heatingRate = 0.0; // W/m^2, stagnation point
};

World::World() = default;

void groundEffectFactors(double height, double span, double aspectRatio, double& inducedDrag, double& lift) {
    inducedDrag = lift = 1.0;
    if (!(span > 0.0) || !(aspectRatio > 0.0) || !(height < span)) return;
    const double x = 16.0 * std::max(0.0, height) / span;
    inducedDrag = x * x / (1.0 + x * x);
    const double induced = 2.0 / aspectRatio; // a0 / (pi A) with a0 = 2 pi
    lift = (1.0 + induced) / (1.0 + inducedDrag * induced);
}

double equivalentAirspeed(double dynamicPressure) {
    return std::sqrt(2.0 * std::max(0.0, dynamicPressure) / kSeaLevelDensity);
}

double stagnationHeatingRate(double density, double speed, double noseRadius) {
    if (!(noseRadius > 0.0) || !(density > 0.0)) return 0.0;
    return kSuttonGravesEarth * std::sqrt(density / noseRadius) * speed * speed * speed;
}

void World::setVessel(const VesselData& vesselData) {
    vesselData_ = vesselData;
    for (bool& p : groupPresent_) p = false;
    for (double& l : groupLevels_) l = 0.0;
    for (const ThrusterData& t : vesselData_.thrusters)
        if (t.group >= 0 && t.group <= 8) groupPresent_[t.group] = true;
    state_ = BodyState{};
    state_.propellant = vesselData_.propellantMass;
    gust_ = Vec3{};
    stateChanged();
    gearPosition_ = 0.0;
    gearMotion_ = 0;
    brakeLeft_ = brakeRight_ = 0.0;
    brakePermanent_[0] = brakePermanent_[1] = brakeOneStep_[0] = brakeOneStep_[1] = 0.0;
    resetRecords();
}

void World::setMjd(double mjd) {
    const Vec3 position = toHostGlobal(state_.position);
    const Vec3 velocity = toHostGlobal(state_.velocity);
    const Vec3 gust = toHostGlobal(gust_);
    const Mat3 oldAxes = axisTilt_;
    startDay_ = std::floor(mjd);
    startSeconds_ = (mjd - startDay_) * 86400.0;
    simTimeAtStart_ = simTime_;
    axisTilt_ = earthAxisTilt(earthAxisNode(startDay_, startSeconds_));
    // The same vessel in the new frame: its vectors through host global, its
    // attitude turned by the change of frame (old internal -> new internal).
    auto change = [&](const Vec3& e) {
        const Vec3 g = mul(oldAxes, Vec3{e.x, e.z, e.y});
        return fromHostGlobal(g);
    };
    const Quat frameChange = quatFromAxes(change({1.0, 0.0, 0.0}), change({0.0, 1.0, 0.0}), change({0.0, 0.0, 1.0}));
    state_.position = fromHostGlobal(position);
    state_.velocity = fromHostGlobal(velocity);
    state_.attitude = normalised(frameChange * state_.attitude);
    gust_ = fromHostGlobal(gust);
    stateChanged();
}

Vec3 World::toHostGlobal(const Vec3& e) const {
    // Right-handed (X, Y, Z) are the host's left-handed (x, z, y).
    return mul(axisTilt_, Vec3{e.x, e.z, e.y});
}

Vec3 World::fromHostGlobal(const Vec3& g) const {
    const Vec3 a = mulTransposed(axisTilt_, g);
    return {a.x, a.z, a.y};
}

double World::siderealAt(double seconds) const {
    // The host's longitude 0 on the equator, in host global from the tilt and
    // rotation of the moment, then in the frame of the clock's axis: its
    // right ascension there. The axis moves too little in a flight for its
    // tilt against the frame's Z to matter (see the frames above).
    const double rotation = earthRotationAngle(startDay_, seconds);
    const Mat3 tilt = earthAxisTilt(earthAxisNode(startDay_, seconds));
    const Vec3 zero = fromHostGlobal(mul(tilt, Vec3{std::cos(rotation), 0.0, std::sin(rotation)}));
    return wrapTwoPi(std::atan2(zero.y, zero.x));
}

double World::sidereal() const { return siderealAt(earth_.rotation ? secondsOfDay() : startSeconds_); }

void World::resetRecords() {
    touchdown_ = TouchdownRecord{};
    loadFactor_ = maxLoad_ = maxQ_ = propellantUsed_ = 0.0;
    normalLoad_ = equivalentAirspeed_ = heatingRate_ = 0.0;
    crashed_ = false;
    contact_ = false;
    extForceBody_ = extTorqueBody_ = Vec3{};
    nonFinite_ = 0;
}

void World::setState(const BodyState& s) {
    state_ = s;
    state_.attitude = normalised(state_.attitude);
    startGusts();
    stateChanged();
}

void World::setGearDown(bool down) {
    gearPosition_ = down ? 1.0 : 0.0;
    gearMotion_ = 0;
}

void World::lowerGear() {
    if (gearPosition_ < 1.0) gearMotion_ = 1;
}

int World::gearKey() {
    const bool goingDown = gearMotion_ > 0 || (gearMotion_ == 0 && gearPosition_ >= 1.0);
    if (vesselData_.gearKeyToggles && goingDown) {
        if (gearPosition_ > 0.0) gearMotion_ = -1;
    } else {
        lowerGear();
    }
    return 1;
}

void World::windAt(double alt, double& e, double& n) const {
    e = n = 0.0;
    if (earth_.wind.empty()) return;
    const std::vector<WindRow>& w = earth_.wind;
    e = w.front().east;
    n = w.front().north;
    if (alt >= w.back().altitude) {
        e = w.back().east;
        n = w.back().north;
    } else if (alt > w.front().altitude) {
        size_t i = 1;
        while (w[i].altitude < alt) ++i;
        const double f = (alt - w[i - 1].altitude) / (w[i].altitude - w[i - 1].altitude);
        e = w[i - 1].east + f * (w[i].east - w[i - 1].east);
        n = w[i - 1].north + f * (w[i].north - w[i - 1].north);
    }
}

Vec3 World::windInertial(const Vec3& r, double) const {
    if (earth_.wind.empty()) return {};
    double e = 0.0, n = 0.0;
    windAt(norm(r) - kEarthRadius, e, n);
    const LocalFrame L = localFrame(r);
    return e * L.east + n * L.north;
}

Vec3 World::steadyAirVelocityInertial(const BodyState& s) const {
    Vec3 v = s.velocity;
    if (earth_.rotation) v = v - cross(kEarthRotationRate * kPole, s.position);
    if (earth_.wind.empty()) return v; // still air: v - 0 is v
    return v - windInertial(s.position, 0.0);
}

Vec3 World::airVelocityInertial(const BodyState& s) const {
    if (!turbulent()) return steadyAirVelocityInertial(s); // no gusts: the steady air's figures to the last bit
    return steadyAirVelocityInertial(s) - gust_;
}

void World::startGusts() {
    seedGustFilter(gustFilter_, earth_.turbulenceSeed);
    updateGusts(0.0);
}

void World::updateGusts(double distance) {
    gust_ = Vec3{};
    if (!turbulent()) return;
    // The low-altitude gusts scale with the height above the ground.
    const double altitude = norm(state_.position) - kEarthRadius - terrainBelow();
    const TurbulenceScales scales = drydenScales(earth_.turbulence, altitude);
    // Above the turbulence the field waits, as it was, for the vessel to come down into it.
    if (scales.sigmaU == 0.0 && scales.sigmaV == 0.0 && scales.sigmaW == 0.0) return;
    advanceGustFilter(gustFilter_, distance, scales);
    // u along the flight path through the steady air, v to its right in the
    // horizontal, w downward across it; a vessel at rest in the air (or
    // flying straight up or down) takes north and east for them.
    const Vec3 g = gustVelocities(gustFilter_, scales);
    const LocalFrame L = localFrame(state_.position);
    const Vec3 air = steadyAirVelocityInertial(state_);
    const Vec3 along = norm(air) > kGustFrameAirspeed ? unit(air) : L.north;
    Vec3 right = unit(cross(along, L.up));
    if (norm(right) == 0.0) right = L.east;
    const Vec3 down = cross(along, right);
    gust_ = g.x * along + g.y * right + g.z * down;
}

void World::refreshMassProperties(double propellant, double& massOut, Vec3& inertiaOut) const {
    massOut = vesselData_.dryMass + std::max(0.0, propellant);
    inertiaOut = vesselData_.inertia;
}

// Gear legs and structure against the ground: the sphere raised to the
// terrain under the vessel (flat across the few metres of its span).
void World::contact(const BodyState& s, const Mat3& M, Vec3& forceI, Vec3& torqueB, bool& touching,
                    bool& bodyTouch) const {
    touching = false;
    bodyTouch = false;
    const Vec3 groundSpin = earth_.rotation ? kEarthRotationRate * kPole : Vec3{};
    const Vec3 noseI = mul(M, Vec3{0.0, 0.0, -1.0});
    auto point = [&](const Vec3& pointHost, double k, double c, double muRoll, double muSide, double slip,
                     bool wheel) {
        const Vec3 pb = hostToBody(pointHost);
        const Vec3 pi = s.position + mul(M, pb);
        const double pn = norm(pi);
        const double depth = kEarthRadius + groundElevation_ - pn;
        if (depth <= 0.0) return false;
        const Vec3 n = (1.0 / pn) * pi;
        const Vec3 vp = s.velocity + mul(M, cross(s.angularVelocity, pb)) - cross(groundSpin, pi);
        const double vn = dot(vp, n);
        const double N = std::max(0.0, k * depth - c * vn);
        const Vec3 vt = vp - vn * n;
        Vec3 F = N * n;
        if (wheel) {
            // A tyre: rolling (and braking) friction along the wheel's heading,
            // cornering friction across it.
            const Vec3 fwd = unit(noseI - dot(noseI, n) * n);
            const Vec3 side = cross(n, fwd);
            F += (-muRoll * N * clamp1(dot(vt, fwd) / slip)) * fwd;
            F += (-muSide * N * clamp1(dot(vt, side) / slip)) * side;
        } else {
            const double vtn = norm(vt);
            if (vtn > 0.0) F += (-muRoll * N * std::min(1.0, vtn / slip) / vtn) * vt;
        }
        forceI += F;
        torqueB += cross(pb, mulTransposed(M, F));
        return true;
    };
    if (gearPosition_ >= 1.0) {
        const double mr = vesselData_.rollingFriction;
        const double bl = mr + brakeLeft_ * (vesselData_.brakeFriction - mr);
        const double br = mr + brakeRight_ * (vesselData_.brakeFriction - mr);
        touching |= point(vesselData_.noseGear, vesselData_.noseStiffness, vesselData_.noseDamping, mr, vesselData_.sideFriction,
                          kTyreSlipSpeed, true);
        touching |= point(vesselData_.leftMainGear, vesselData_.mainStiffness, vesselData_.mainDamping, bl, vesselData_.sideFriction,
                          kTyreSlipSpeed, true);
        touching |= point(vesselData_.rightMainGear, vesselData_.mainStiffness, vesselData_.mainDamping, br, vesselData_.sideFriction,
                          kTyreSlipSpeed, true);
    }
    for (const Vec3& p : vesselData_.bodyPoints) {
        if (point(p, kBodyStiffness, kBodyDamping, kBodyFriction, kBodyFriction, kBodySlipSpeed, false)) {
            touching = true;
            bodyTouch = true;
        }
    }
}

void World::prepareThrust() {
    // Summed in thruster order onto the applied forces, as the stages once
    // summed them each for itself.
    thrustForceBody_ = extForceBody_;
    thrustTorqueBody_ = extTorqueBody_;
    thrustMassFlow_ = 0.0;
    bool lit = false;
    for (const double level : groupLevels_) lit = lit || level > 0.0;
    if (!lit) return;
    for (const ThrusterData& t : vesselData_.thrusters) {
        const double level = t.group >= 0 ? groupLevels_[t.group] : 0.0;
        if (level <= 0.0) continue;
        const Vec3 F = (level * t.maxThrust) * hostToBody(t.direction);
        thrustForceBody_ += F;
        thrustTorqueBody_ += cross(hostToBody(t.position), F);
        thrustMassFlow_ += level * t.maxThrust / t.isp;
    }
}

AtmosphereSample World::atmosphereAt(double altitude) const {
    // The first stage of a step often asks at the altitude a query has just
    // asked at (the autopilot reads the dynamic pressure before the step).
    if (altitude != atmosphereAltitude_) {
        atmosphereSample_ = earthAtmosphere(altitude);
        double factor = earth_.densityScale;
        for (const DensityBand& b : earth_.densityBands) {
            if (altitude >= b.low && altitude < b.high) factor *= b.scale;
        }
        if (factor != 1.0) {
            // Denser air of the same temperature: pressure goes with density,
            // the speed of sound stays.
            atmosphereSample_.density *= factor;
            atmosphereSample_.pressure *= factor;
        }
        atmosphereAltitude_ = altitude;
    }
    return atmosphereSample_;
}

void World::derivative(const BodyState& s, double, Derivative& d, Forces* out) const {
    double m;
    Vec3 I;
    refreshMassProperties(s.propellant, m, I);
    const Mat3 M = matrixOf(s.attitude);
    const Vec3& r = s.position;
    const double rn2 = dot(r, r);
    const double rn = std::sqrt(rn2);
    Vec3 gravity = (-kEarthMu / (rn2 * rn)) * r;
    if (earth_.j2) {
        const double z2 = r.z * r.z / rn2;
        const double f = 1.5 * kEarthJ2 * kEarthMu * kEarthJ2Radius * kEarthJ2Radius / (rn2 * rn2 * rn);
        gravity += Vec3{f * r.x * (5.0 * z2 - 1.0), f * r.y * (5.0 * z2 - 1.0), f * r.z * (5.0 * z2 - 3.0)};
    }

    // The host's applied forces, fixed to the vessel for the step, and the
    // thrusters while there is propellant to feed them.
    const bool thrusting = s.propellant > 0.0;
    Vec3 forceB = thrusting ? thrustForceBody_ : extForceBody_;
    Vec3 torqueB = thrusting ? thrustTorqueBody_ : extTorqueBody_;
    Vec3 forceI{};
    const double massFlow = thrusting ? thrustMassFlow_ : 0.0;

    const double altitude = rn - kEarthRadius;
    double qdyn = 0.0;
    double heating = 0.0;
    if (earth_.atmosphere && altitude < kAeroCeiling) {
        const Vec3 vb = mulTransposed(M, airVelocityInertial(s));
        const double V = norm(vb);
        if (V > kMinAirspeed) {
            const AtmosphereSample atm = atmosphereAt(altitude);
            qdyn = 0.5 * atm.density * V * V;
            heating = stagnationHeatingRate(atm.density, V, vesselData_.noseRadius);
            const double mach = V / atm.speedOfSound;
            // Aerodynamic angles: alpha as the host's GetAOA, beta with the
            // wind from the right positive (the host's slip angle is -beta).
            const double alpha = std::atan2(-vb.y, -vb.z);
            const double beta = std::asin(clamp1(vb.x / V));
            const double aDeg = alpha / kDeg;
            const double aFit = std::max(-20.0, std::min(60.0, aDeg));
            double liftFade = 1.0; // no lift flying broadside or backward
            if (aDeg > 60.0) liftFade = std::max(0.0, (90.0 - aDeg) / 30.0);
            if (aDeg < -20.0) liftFade = std::max(0.0, (aDeg + 50.0) / 30.0);
            const double w = vesselData_.hyperWeight.at(mach);
            const double clHyper = vesselData_.hyperCL0 + vesselData_.hyperCLa * aFit;
            const double cdHyper = vesselData_.hyperCD0 + vesselData_.hyperCD1 * aFit + vesselData_.hyperCD2 * aFit * aFit;
            const double aSub = std::min(aFit, vesselData_.subAlphaMax);
            double inducedFactor = 1.0, liftFactor = 1.0;
            if (vesselData_.groundEffect) {
                groundEffectFactors(altitude - groundElevation_, vesselData_.span,
                                    vesselData_.span * vesselData_.span / vesselData_.referenceArea, inducedFactor,
                                    liftFactor);
            }
            const double clSub = liftFactor * vesselData_.subCLa * (aSub - vesselData_.subAlpha0);
            const double cdSub = vesselData_.subCD0 + inducedFactor * vesselData_.subK * clSub * clSub +
                                 (aFit > vesselData_.subAlphaMax ? vesselData_.hyperCD2 * (aFit - vesselData_.subAlphaMax) * (aFit - vesselData_.subAlphaMax) : 0.0);
            const double CL = vesselData_.liftScale * liftFade * (w * clHyper + (1.0 - w) * clSub);
            const double CD = vesselData_.dragScale * (w * cdHyper + (1.0 - w) * cdSub + vesselData_.transonicDrag.at(mach) +
                                                       vesselData_.gearDrag * gearPosition_);
            const double CY = vesselData_.cyBeta * beta;
            const Vec3 vhat = (1.0 / V) * vb;
            const Vec3 liftDir = unit(cross(Vec3{1.0, 0.0, 0.0}, vhat));
            const double qS = qdyn * vesselData_.referenceArea;
            forceB += qS * (-CD * vhat + CL * liftDir + Vec3{CY, 0.0, 0.0});
            // Body rates in aerodynamic axes (x forward, y right, z down).
            const double p = -s.angularVelocity.z, q = s.angularVelocity.x, rr = -s.angularVelocity.y;
            const double Vr = std::max(V, kRateAirspeed);
            const double trim = vesselData_.trimAlpha.at(mach) * kDeg;
            const double Cm = vesselData_.cmAlpha * (alpha - trim) + vesselData_.cmQ * q * vesselData_.chord / (2.0 * Vr);
            const double Cl = vesselData_.clBeta * beta + vesselData_.clP * p * vesselData_.span / (2.0 * Vr);
            const double Cn = vesselData_.cnBeta * beta + vesselData_.cnR * rr * vesselData_.span / (2.0 * Vr);
            // Moment L x_a + M y_a + N z_a with x_a = -z_b, y_a = x_b, z_a = -y_b.
            torqueB += qS * Vec3{vesselData_.chord * Cm, -vesselData_.span * Cn, -vesselData_.span * Cl};
        }
    }

    if (altitude - groundElevation_ < kContactCheckAltitude) {
        bool touching, bodyTouch;
        contact(s, M, forceI, torqueB, touching, bodyTouch);
    }

    const Vec3 nonGrav = (1.0 / m) * (mul(M, forceB) + forceI);
    d.dr = s.velocity;
    d.dv = gravity + nonGrav;
    const Vec3& w = s.angularVelocity;
    const Vec3 Iw{I.x * w.x, I.y * w.y, I.z * w.z};
    const Vec3 net = torqueB - cross(w, Iw);
    d.dw = {net.x / I.x, net.y / I.y, net.z / I.z};
    const Quat wq{0.0, w.x, w.y, w.z};
    const Quat qd = s.attitude * wq;
    d.dq = {0.5 * qd.w, 0.5 * qd.x, 0.5 * qd.y, 0.5 * qd.z};
    d.dm = s.propellant > 0.0 ? -massFlow : 0.0;
    if (out) {
        out->nonGravAccel = nonGrav;
        out->dynamicPressure = qdyn;
        // The host vessel frame's y is the body's up: the load the pilot feels through the seat.
        out->normalLoad = dot(nonGrav, mul(M, Vec3{0.0, 1.0, 0.0})) / kStandardGravity;
        out->heatingRate = heating;
    }
}

void World::step(double dt) {
    if (!(dt > 0.0)) return;
    if (gearMotion_ != 0) {
        const double travel = vesselData_.gearTime > 0.0 ? dt / vesselData_.gearTime : 1.0;
        gearPosition_ = std::max(0.0, std::min(1.0, gearPosition_ + gearMotion_ * travel));
        if (gearPosition_ >= 1.0 || gearPosition_ <= 0.0) gearMotion_ = 0;
    }
    int subSteps = 1;
    groundElevation_ = terrainBelow();
    if (norm(state_.position) - kEarthRadius - groundElevation_ < kContactCheckAltitude)
        subSteps = std::max(1, static_cast<int>(std::ceil(dt / kContactSubStep - 1e-9)));
    const double h = dt / subSteps;
    const double propellantBefore = state_.propellant;
    prepareThrust();
    double stepLoad = 0.0;
    double stepNormal = -std::numeric_limits<double>::infinity(), stepQ = 0.0, stepHeating = 0.0;
    for (int k = 0; k < subSteps; ++k) {
        const double t0 = simTime_ + k * h;
        Derivative k1, k2, k3, k4;
        Forces f;
        auto add = [](const BodyState& s, const Derivative& d, double c) {
            BodyState o = s;
            o.position += c * d.dr;
            o.velocity += c * d.dv;
            o.attitude = {s.attitude.w + c * d.dq.w, s.attitude.x + c * d.dq.x, s.attitude.y + c * d.dq.y,
                          s.attitude.z + c * d.dq.z};
            o.angularVelocity += c * d.dw;
            o.propellant += c * d.dm;
            return o;
        };
        derivative(state_, t0, k1, &f);
        derivative(add(state_, k1, 0.5 * h), t0 + 0.5 * h, k2, nullptr);
        derivative(add(state_, k2, 0.5 * h), t0 + 0.5 * h, k3, nullptr);
        derivative(add(state_, k3, h), t0 + h, k4, nullptr);
        const double c = h / 6.0;
        BodyState n = state_;
        n.position += c * (k1.dr + 2.0 * k2.dr + 2.0 * k3.dr + k4.dr);
        n.velocity += c * (k1.dv + 2.0 * k2.dv + 2.0 * k3.dv + k4.dv);
        n.attitude = normalised({state_.attitude.w + c * (k1.dq.w + 2.0 * k2.dq.w + 2.0 * k3.dq.w + k4.dq.w),
                                 state_.attitude.x + c * (k1.dq.x + 2.0 * k2.dq.x + 2.0 * k3.dq.x + k4.dq.x),
                                 state_.attitude.y + c * (k1.dq.y + 2.0 * k2.dq.y + 2.0 * k3.dq.y + k4.dq.y),
                                 state_.attitude.z + c * (k1.dq.z + 2.0 * k2.dq.z + 2.0 * k3.dq.z + k4.dq.z)});
        n.angularVelocity += c * (k1.dw + 2.0 * k2.dw + 2.0 * k3.dw + k4.dw);
        n.propellant = std::max(0.0, state_.propellant + c * (k1.dm + 2.0 * k2.dm + 2.0 * k3.dm + k4.dm));
        state_ = n;
        stateChanged();
        stepLoad = std::max(stepLoad, norm(f.nonGravAccel) / kStandardGravity);
        maxQ_ = std::max(maxQ_, f.dynamicPressure);
        stepNormal = std::max(stepNormal, f.normalLoad);
        stepQ = std::max(stepQ, f.dynamicPressure);
        stepHeating = std::max(stepHeating, f.heatingRate);

        groundElevation_ = terrainBelow();
        if (subSteps > 1 || norm(state_.position) - kEarthRadius - groundElevation_ < kContactCheckAltitude) {
            Vec3 fI{}, tB{};
            bool touching = false, bodyTouch = false;
            contact(state_, matrixOf(state_.attitude), fI, tB, touching, bodyTouch);
            const bool arriving = touching && !contact_; // a start on the ground is no touchdown
            contact_ = touching;
            if (bodyTouch) crashed_ = true;
            if (arriving && !touchdown_.happened) {
                TouchdownRecord& td = touchdown_;
                td.happened = true;
                td.time = t0 + h;
                td.latitude = latitude();
                // The planet has turned during the sub-steps already flown:
                // the longitude is taken with the sidereal angle of the touchdown.
                const double sidereal =
                    siderealAt(startSeconds_ + (earth_.rotation ? td.time - simTimeAtStart_ : 0.0));
                td.longitude = wrapPi(std::atan2(state_.position.y, state_.position.x) - sidereal);
                td.sinkRate = -verticalSpeed();
                td.groundSpeed = groundSpeed();
                const Vec3 vg = earth_.rotation ? state_.velocity - cross(kEarthRotationRate * kPole, state_.position)
                                                : state_.velocity;
                const LocalFrame L = localFrame(state_.position);
                td.heading = wrapTwoPi(std::atan2(dot(vg, L.east), dot(vg, L.north)));
                td.gearDown = gearDown();
                td.bodyContact = bodyTouch;
                td.hard = td.sinkRate > kHardSinkRate;
                td.crash = td.sinkRate > kCrashSinkRate || bodyTouch;
            }
        } else {
            contact_ = false;
        }
    }
    loadFactor_ = stepLoad;
    maxLoad_ = std::max(maxLoad_, stepLoad);
    normalLoad_ = stepNormal;
    equivalentAirspeed_ = equivalentAirspeed(stepQ);
    heatingRate_ = stepHeating;
    // The levels set during this step act from the next: the one-step level
    // where one is set, else the permanent one (the host's rule).
    brakeLeft_ = brakeOneStep_[0] != 0.0 ? brakeOneStep_[0] : brakePermanent_[0];
    brakeRight_ = brakeOneStep_[1] != 0.0 ? brakeOneStep_[1] : brakePermanent_[1];
    brakeOneStep_[0] = brakeOneStep_[1] = 0.0;
    propellantUsed_ += propellantBefore - state_.propellant;
    extForceBody_ = extTorqueBody_ = Vec3{};
    simTime_ += dt;
    // The turbulence frozen in the air, met at the airspeed of the step's end.
    if (turbulent()) updateGusts(norm(steadyAirVelocityInertial(state_)) * dt);
    stateChanged();
}

// ---- start states -------------------------------------------------------------

void World::startInOrbit(const OrbitStart& o) {
    const double ra = kEarthRadius + o.apoapsisAltitude;
    const double rp = kEarthRadius + o.periapsisAltitude;
    const double a = 0.5 * (ra + rp);
    const double e = (ra - rp) / (ra + rp);
    const double p = a * (1.0 - e * e);
    const double nu = o.argumentOfLatitude - o.argumentOfPeriapsis; // true anomaly
    const double r = p / (1.0 + e * std::cos(nu));
    const Vec3 P{std::cos(o.nodeLongitude), std::sin(o.nodeLongitude), 0.0};
    const Vec3 Q{-std::sin(o.nodeLongitude) * std::cos(o.inclination),
                 std::cos(o.nodeLongitude) * std::cos(o.inclination), std::sin(o.inclination)};
    const double u = o.argumentOfLatitude;
    const Vec3 rhat = std::cos(u) * P + std::sin(u) * Q;
    const Vec3 that = -std::sin(u) * P + std::cos(u) * Q;
    const double k = std::sqrt(kEarthMu / p);
    BodyState s;
    // The elements are of the J2000 equator: the same orbit in space at any date.
    s.position = fromHostGlobal(equatorialToHostGlobal(r * rhat));
    s.velocity = fromHostGlobal(
        equatorialToHostGlobal((k * e * std::sin(nu)) * rhat + (k * (1.0 + e * std::cos(nu))) * that));
    const LocalFrame L = localFrame(s.position);
    const double velocityHeading = std::atan2(dot(s.velocity, L.east), dot(s.velocity, L.north));
    s.attitude = attitudeFromHorizon(s.position, velocityHeading + o.attitude.yaw, o.attitude.pitch, o.attitude.bank);
    if (o.holdHorizonRate) {
        const Vec3 orbitRate = (1.0 / dot(s.position, s.position)) * cross(s.position, s.velocity);
        s.angularVelocity = mulTransposed(matrixOf(s.attitude), orbitRate);
    }
    s.propellant = vesselData_.propellantMass;
    state_ = s;
    startGusts();
    stateChanged();
    setGearDown(false);
    resetRecords();
}

void World::startInAir(const AirStart& a) {
    const double sidereal = this->sidereal();
    BodyState s;
    s.position = planetFixedToEquatorial(planetFixedFromGeodetic({a.latitude, a.longitude, a.altitude}), sidereal);
    const LocalFrame L = localFrame(s.position);
    const double cg = std::cos(a.flightPathAngle), sg = std::sin(a.flightPathAngle);
    const Vec3 vhat = cg * (std::cos(a.heading) * L.north + std::sin(a.heading) * L.east) + sg * L.up;
    const Vec3 groundSpin = earth_.rotation ? kEarthRotationRate * kPole : Vec3{};
    s.velocity = a.airspeed * vhat + cross(groundSpin, s.position) + windInertial(s.position, sidereal);
    // Wings rolled by mu about the airspeed vector, nose raised by the angle
    // of attack in the plane of symmetry (no sideslip); mu is found so that
    // the host's body-axis bank angle comes out as asked.
    Vec3 side0 = unit(cross(vhat, L.up));
    if (norm(side0) == 0.0) side0 = L.east;
    const Vec3 lift0 = cross(side0, vhat);
    auto axesFor = [&](double mu, Vec3& right, Vec3& up, Vec3& fwd) {
        const Vec3 lift = std::cos(mu) * lift0 - std::sin(mu) * side0;
        right = std::cos(mu) * side0 + std::sin(mu) * lift0;
        fwd = std::cos(a.aoa) * vhat + std::sin(a.aoa) * lift;
        up = -std::sin(a.aoa) * vhat + std::cos(a.aoa) * lift;
    };
    auto bankOf = [&](double mu) {
        Vec3 right, up, fwd;
        axesFor(mu, right, up, fwd);
        return std::atan2(dot(L.up, right), dot(L.up, up));
    };
    double mu = a.bank;
    for (int i = 0; i < 40; ++i) {
        const double err = wrapPi(bankOf(mu) - a.bank);
        if (std::fabs(err) < 1e-13) break;
        const double slope = wrapPi(bankOf(mu + 1e-6) - bankOf(mu - 1e-6)) / 2e-6;
        mu -= err / (std::fabs(slope) > 0.1 ? slope : 1.0);
    }
    Vec3 right, up, fwd;
    axesFor(mu, right, up, fwd);
    s.attitude = quatFromAxes(right, up, -fwd);
    s.angularVelocity = mulTransposed(matrixOf(s.attitude), groundSpin);
    s.propellant = vesselData_.propellantMass;
    state_ = s;
    startGusts();
    stateChanged();
    setGearDown(a.gearDown);
    resetRecords();
}

void World::startOnGround(const GroundStart& g) {
    const double sidereal = this->sidereal();
    double m;
    Vec3 I;
    refreshMassProperties(vesselData_.propellantMass, m, I);
    // Static equilibrium on three legs (moments about the centre of mass
    // share the weight between nose and mains).
    const double weight = m * kEarthMu / (kEarthRadius * kEarthRadius);
    const double zn = vesselData_.noseGear.z, zm = 0.5 * (vesselData_.leftMainGear.z + vesselData_.rightMainGear.z);
    const double ym = 0.5 * (vesselData_.leftMainGear.y + vesselData_.rightMainGear.y);
    const double noseShare = -zm / (zn - zm);
    const double dn = weight * noseShare / vesselData_.noseStiffness;
    const double dm = weight * (1.0 - noseShare) / (2.0 * vesselData_.mainStiffness);
    const double sinPitch = (dm - dn) / (zn - zm);
    const double pitch = std::asin(clamp1(sinPitch));
    const double height = surfaceElevation(g.latitude, g.longitude) - dm - ym * std::cos(pitch) - zm * sinPitch;
    BodyState s;
    s.position = planetFixedToEquatorial(planetFixedFromGeodetic({g.latitude, g.longitude, height}), sidereal);
    const Vec3 groundSpin = earth_.rotation ? kEarthRotationRate * kPole : Vec3{};
    s.velocity = cross(groundSpin, s.position);
    s.attitude = attitudeFromHorizon(s.position, g.heading, pitch, 0.0);
    s.angularVelocity = mulTransposed(matrixOf(s.attitude), groundSpin);
    s.propellant = vesselData_.propellantMass;
    state_ = s;
    startGusts();
    stateChanged();
    setGearDown(true);
    resetRecords();
    contact_ = true;
}

// ---- the host's queries ---------------------------------------------------------

const World::Derived& World::workOut(unsigned what) const {
    Derived& c = derived_;
    const unsigned missing = what & ~c.have;
    // Each quantity by the formulas of localFrame, airVelocityInertial and
    // the accessors below, from those it is built on.
    if ((c.have & kHaveBasic) == 0) {
        c.radius = norm(state_.position);
        c.up = c.radius > 0.0 ? (1.0 / c.radius) * state_.position : Vec3{};
        c.east = unit(cross(kPole, c.up));
        if (dot(c.east, c.east) == 0.0) c.east = {0.0, 1.0, 0.0}; // at a pole: any east (norm 0 without its root)
        c.north = cross(c.up, c.east);
        c.air = airVelocityInertial(state_);
        c.airspeed = norm(c.air);
        c.airHost = bodyToHost(rotateInverse(state_.attitude, c.air));
        c.upHost = bodyToHost(rotateInverse(state_.attitude, c.up));
        c.sidereal = sidereal();
        c.latitude = c.radius > 0.0 ? std::asin(clamp1(state_.position.z / c.radius)) : 0.0;
        c.longitude = wrapPi(std::atan2(state_.position.y, state_.position.x) - c.sidereal);
        c.have |= kHaveBasic;
    }
    if ((missing & kHaveHeading) != 0) {
        const Vec3 nose = rotate(state_.attitude, Vec3{0.0, 0.0, -1.0});
        c.heading = wrapTwoPi(std::atan2(dot(nose, c.east), dot(nose, c.north)));
        c.have |= kHaveHeading;
    }
    if ((missing & kHaveAtmosphere) != 0) {
        c.atmosphere = atmosphereAt(c.radius - kEarthRadius);
        c.have |= kHaveAtmosphere;
    }
    return c;
}

double World::altitude() const { return need(kHaveBasic).radius - kEarthRadius; }

double World::airspeed() const { return need(kHaveBasic).airspeed; }

double World::mass() const { return vesselData_.dryMass + std::max(0.0, state_.propellant); }

double World::dynamicPressure() const {
    if (!earth_.atmosphere || altitude() >= kAeroCeiling) return 0.0;
    const Derived& c = need(kHaveBasic | kHaveAtmosphere);
    const double V = c.airspeed;
    return 0.5 * c.atmosphere.density * V * V;
}

double World::mach() const {
    const Derived& c = need(kHaveBasic | kHaveAtmosphere);
    return c.airspeed / c.atmosphere.speedOfSound;
}

double World::aoa() const {
    const Vec3& v = need(kHaveBasic).airHost;
    return -std::atan2(v.y, v.z);
}

double World::slipAngle() const {
    const Vec3& v = need(kHaveBasic).airHost;
    return -std::atan2(v.x, v.z);
}

double World::pitch() const {
    const Vec3& u = need(kHaveBasic).upHost;
    return std::asin(clamp1(u.z));
}

double World::bank() const {
    const Vec3& u = need(kHaveBasic).upHost;
    return std::atan2(u.x, u.y);
}

double World::focusHeading() const { return need(kHaveBasic | kHaveHeading).heading; }

Vec3 World::horizonAirspeed() const {
    const Derived& c = need(kHaveBasic);
    const Vec3& v = c.air;
    return {dot(v, c.east), dot(v, c.up), dot(v, c.north)};
}

Vec3 World::horizonGust() const {
    const Derived& c = need(kHaveBasic);
    return {dot(gust_, c.east), dot(gust_, c.up), dot(gust_, c.north)};
}

Vec3 World::horizonGroundspeed() const {
    const Derived& c = need(kHaveBasic);
    // airVelocityInertial's formula without the wind: in still air the very
    // same numbers as horizonAirspeed.
    Vec3 v = state_.velocity;
    if (earth_.rotation) v = v - cross(kEarthRotationRate * kPole, state_.position);
    return {dot(v, c.east), dot(v, c.up), dot(v, c.north)};
}

void World::equPos(double& lng, double& lat, double& rad) const {
    const Derived& c = need(kHaveBasic);
    lng = c.longitude;
    lat = c.latitude;
    rad = c.radius;
}

double World::latitude() const { return need(kHaveBasic).latitude; }

double World::longitude() const { return need(kHaveBasic).longitude; }

Vec3 World::relativePos() const { return toHostGlobal(state_.position); }
Vec3 World::relativeVel() const { return toHostGlobal(state_.velocity); }
Vec3 World::angularVel() const { return bodyToHost(state_.angularVelocity); }

bool World::groupExists(int group) const { return group >= 0 && group <= 8 && groupPresent_[group]; }

int World::groupThrusterCount(int group) const {
    int n = 0;
    for (const ThrusterData& t : vesselData_.thrusters) n += t.group == group ? 1 : 0;
    return group >= 0 && group <= 8 ? n : 0;
}

void World::setGroupLevel(int group, double level) {
    if (!std::isfinite(level)) {
        ++nonFinite_;
        return;
    }
    if (!groupExists(group)) return;
    groupLevels_[group] = std::max(0.0, std::min(1.0, level));
}

double World::groupLevel(int group) const { return groupExists(group) ? groupLevels_[group] : 0.0; }

bool World::groundContact() const { return contact_; }

void World::setWheelbrakeLevel(double level, int which, bool permanent) {
    if (!std::isfinite(level)) {
        ++nonFinite_;
        return;
    }
    level = std::max(0.0, std::min(1.0, level));
    double* levels = permanent ? brakePermanent_ : brakeOneStep_;
    if (which == 0 || which == 1) levels[0] = level;
    if (which == 0 || which == 2) levels[1] = level;
}

void World::setWheelbrake(double level, int which) {
    setWheelbrakeLevel(level, which, true);
    if (which == 0 || which == 1) brakeLeft_ = brakePermanent_[0];
    if (which == 0 || which == 2) brakeRight_ = brakePermanent_[1];
}

void World::addForce(const Vec3& F, const Vec3& r) {
    if (!std::isfinite(F.x) || !std::isfinite(F.y) || !std::isfinite(F.z) || !std::isfinite(r.x) ||
        !std::isfinite(r.y) || !std::isfinite(r.z)) {
        ++nonFinite_;
        return;
    }
    const Vec3 fb = hostToBody(F);
    extForceBody_ += fb;
    extTorqueBody_ += cross(hostToBody(r), fb);
}

double World::groundSpeed() const {
    const Vec3 vg = earth_.rotation ? state_.velocity - cross(kEarthRotationRate * kPole, state_.position)
                                    : state_.velocity;
    const Vec3& up = need(kHaveBasic).up;
    return norm(vg - dot(vg, up) * up);
}

double World::verticalSpeed() const { return dot(state_.velocity, need(kHaveBasic).up); }

bool World::stopped() const { return contact_ && gearDown() && groundSpeed() < kStoppedSpeed; }

double World::specificOrbitalEnergy() const {
    return 0.5 * dot(state_.velocity, state_.velocity) - kEarthMu / norm(state_.position);
}

} // namespace simworld
