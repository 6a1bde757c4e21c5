// Reader of the vessel files in data/vessels/ (the format is described in
// the header of data/vessels/shuttle.cfg).
#include "sim/world/sim_world.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#ifndef DOVRANE_DATA_DIR
#define DOVRANE_DATA_DIR "data"
#endif

namespace simworld {

std::string dataDirectory() { return DOVRANE_DATA_DIR; }

namespace {

struct Reader {
    std::string file;
    int line = 0;
    std::string& error;
    bool fail(const std::string& why) {
        error = file + ":" + std::to_string(line) + ": " + why;
        return false;
    }
};

// The ranges the world integrates faithfully (a figure outside is a typo or
// a damaged file): masses and inertias positive and finite with a floor that
// keeps the accelerations of a step bounded, constants of the gear positive.
// Then what a winged orbiter of the Shuttle class can be: its aerodynamic
// coefficients and its gear and body points, each range wide enough for any
// airframe of the class and narrow enough that a slipped exponent or sign
// (cm_q 1e308, a damping that feeds the motion) is refused with its line.
// `field` names the figure of the line a range holds (-1: every figure; of
// a table, 0 its abscissae, 1 its values).
struct Range {
    const char* key;
    int field;
    double low;  // smallest accepted
    double high; // largest accepted
    const char* text;
};
constexpr Range kRanges[] = {
    {"dry_mass", -1, 1.0, 1.0e8, "1..1e8 kg"},
    {"propellant", -1, 0.0, 1.0e8, "0..1e8 kg"},
    {"propellant_capacity", -1, 0.0, 1.0e8, "0..1e8 kg"},
    {"inertia", -1, 1.0, 1.0e12, "1..1e12 kg m^2 about each axis"},
    {"reference_area", -1, 0.01, 1.0e5, "0.01..1e5 m^2"},
    {"span", -1, 0.01, 1.0e3, "0.01..1000 m"},
    {"chord", -1, 0.01, 1.0e3, "0.01..1000 m"},
    {"nose_spring", -1, 1.0, 1.0e10, "1..1e10 (N/m, N s/m)"},
    {"main_spring", -1, 1.0, 1.0e10, "1..1e10 (N/m, N s/m)"},
    {"rolling_friction", -1, 0.0, 10.0, "0..10"},
    {"brake_friction", -1, 0.0, 10.0, "0..10"},
    {"side_friction", -1, 0.0, 10.0, "0..10"},
    {"gear_time", -1, 0.01, 600.0, "0.01..600 s"},
    // Lift slopes: thin-aerofoil theory's 2 pi per rad (0.11 per deg) is the
    // most any wing gives; the orbiter's are 0.029 hypersonic and 0.045
    // subsonic per deg.
    {"hyper_cl", 0, -1.0, 1.0, "-1..1 (CL0)"},
    {"hyper_cl", 1, 0.0, 0.11, "0..0.11 per deg (CLA)"},
    {"sub_cl", 0, 0.001, 0.11, "0.001..0.11 per deg (CLA)"},
    {"sub_cl", 1, -10.0, 10.0, "-10..10 deg (A0)"},
    {"sub_cl", 2, 5.0, 60.0, "5..60 deg (AMAX)"},
    // Drag: a flat plate square to the flow has a CD of about 2, the most
    // an airframe's coefficient reaches; the curve's terms are of the orbiter's
    // size (CD 0.83 at 40 deg).
    {"hyper_cd", 0, 0.0, 2.0, "0..2 (CD0)"},
    {"hyper_cd", 1, -0.1, 0.1, "-0.1..0.1 per deg (CD1)"},
    {"hyper_cd", 2, 0.0, 0.01, "0..0.01 per deg^2 (CD2)"},
    {"sub_cd", 0, 0.001, 2.0, "0.001..2 (CD0)"},
    {"sub_cd", 1, 0.0, 2.0, "0..2 (K)"},
    {"gear_drag", -1, 0.0, 1.0, "0..1"},
    // Mach tables: the orbiter enters at Mach 25; a weight is a share.
    {"hyper_weight", 0, 0.0, 50.0, "Mach 0..50"},
    {"hyper_weight", 1, 0.0, 1.0, "0..1 (weight)"},
    {"transonic_drag", 0, 0.0, 50.0, "Mach 0..50"},
    {"transonic_drag", 1, 0.0, 1.0, "0..1 (extra CD)"},
    {"trim_alpha", 0, 0.0, 50.0, "Mach 0..50"},
    {"trim_alpha", 1, -10.0, 60.0, "-10..60 deg (trim)"},
    // Stability derivatives per rad, a few times the widest of conventional
    // aircraft (Etkin and Reid, Dynamics of Flight: Cm_alpha -0.3..-1.6,
    // Cm_q -5..-40, Cy_beta -0.3..-1, Cn_beta 0.05..0.25, Cl_beta -0.05..-0.3,
    // Cl_p -0.3..-0.6, Cn_r -0.1..-0.4), with the orbiter's near-neutral pitch
    // and weak weathercock stability inside. A damping derivative is never
    // positive: that would feed the motion it opposes.
    {"cm_alpha", -1, -5.0, 0.5, "-5..0.5 per rad"},
    {"cm_q", -1, -100.0, 0.0, "-100..0 per rad"},
    {"cy_beta", -1, -5.0, 0.0, "-5..0 per rad"},
    {"cn_beta", -1, -1.0, 1.0, "-1..1 per rad"},
    {"cl_beta", -1, -1.0, 1.0, "-1..1 per rad"},
    {"cl_p", -1, -5.0, 0.0, "-5..0 per rad"},
    {"cn_r", -1, -5.0, 0.0, "-5..0 per rad"},
    // Points of the airframe within its size: the orbiter is 37.2 m long,
    // 23.8 m in span and 17.3 m tall [NRM], so none lies further than 30 m
    // from its centre of mass; a tyre touches below it.
    {"nose_gear", -1, -30.0, 30.0, "-30..30 m"},
    {"left_main_gear", -1, -30.0, 30.0, "-30..30 m"},
    {"right_main_gear", -1, -30.0, 30.0, "-30..30 m"},
    // On its three legs the vessel stands with the centre of mass between the
    // nose gear and the main gears, one main gear on either side.
    {"nose_gear", 1, -30.0, 0.0, "-30..0 m (y, below the centre of mass)"},
    {"left_main_gear", 1, -30.0, 0.0, "-30..0 m (y, below the centre of mass)"},
    {"right_main_gear", 1, -30.0, 0.0, "-30..0 m (y, below the centre of mass)"},
    {"nose_gear", 2, 0.0, 30.0, "0..30 m (z, ahead of the centre of mass)"},
    {"left_main_gear", 2, -30.0, 0.0, "-30..0 m (z, behind the centre of mass)"},
    {"right_main_gear", 2, -30.0, 0.0, "-30..0 m (z, behind the centre of mass)"},
    {"left_main_gear", 0, -30.0, 0.0, "-30..0 m (x, left of the centre line)"},
    {"right_main_gear", 0, 0.0, 30.0, "0..30 m (x, right of the centre line)"},
    {"body_point", -1, -30.0, 30.0, "-30..30 m"},
    // Limits the world counts (each optional): wide enough for any winged
    // vessel, from a light aircraft to an entry vehicle.
    {"limit_dynamic_pressure", -1, 100.0, 1.0e6, "100..1e6 Pa"},
    {"limit_normal_load", -1, 0.5, 50.0, "0.5..50 g"},
    {"limit_gear_speed", -1, 10.0, 2000.0, "10..2000 KEAS"},
    {"nose_radius", -1, 0.01, 30.0, "0.01..30 m"},
    {"limit_heating", -1, 1.0e3, 1.0e9, "1e3..1e9 W/m^2"},
};

// Every key of which the world needs a figure (name, body_point, thruster
// and propellant_capacity may be left out).
constexpr const char* kNeededKeys[] = {
    "dry_mass",       "inertia",        "propellant",       "reference_area", "span",
    "chord",          "hyper_cl",       "hyper_cd",      "sub_cl",         "sub_cd",
    "hyper_weight",   "transonic_drag", "trim_alpha",    "cm_alpha",       "cm_q",
    "cy_beta",        "cn_beta",        "cl_beta",       "cl_p",           "cn_r",
    "gear_drag",      "nose_gear",      "left_main_gear", "right_main_gear", "nose_spring",
    "main_spring",    "rolling_friction", "brake_friction", "side_friction", "gear_time",
};

constexpr std::uintmax_t kFileSizeMax = 1u << 20; // bytes, 1 MiB (a vessel file is a few hundred lines)

// The range of figure `field` of a key's line (of a table: 0 its abscissae,
// 1 its values): the figure's own where it has one, else the key's, or null.
const Range* rangeOf(const std::string& key, int field) {
    const Range* every = nullptr;
    for (const Range& r : kRanges) {
        if (key != r.key) continue;
        if (r.field == field) return &r;
        if (r.field == -1) every = &r;
    }
    return every;
}

bool readNumbers(std::istringstream& in, double* out, int n) {
    for (int i = 0; i < n; ++i) {
        if (!(in >> out[i]) || !std::isfinite(out[i])) return false;
    }
    std::string rest;
    return !(in >> rest);
}

bool loadInto(const std::string& path, VesselData& v, std::string& error, int depth, std::set<std::string>& seen,
              int& lines) {
    Reader r{path, 0, error};
    // Only a file of a bounded size: a device or a folder named as a vessel
    // file (/dev/zero) is refused, not read without end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return r.fail("cannot open the vessel file (not a file)");
    if (std::filesystem::file_size(path, ec) > kFileSizeMax || ec) return r.fail("larger than 1 MiB, not a vessel file");
    std::ifstream f(path);
    if (!f) return r.fail("cannot open the vessel file");
    std::string text;
    while (std::getline(f, text)) {
        ++r.line;
        const size_t hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        std::istringstream in(text);
        std::string key;
        if (!(in >> key)) continue;
        seen.insert(key);
        double n[9];
        // Each figure of a key with a range lies within it.
        // (`first` is the field of values[0]; a table's figures go one by one).
        auto within = [&](const double* values, int count, int first = 0) {
            for (int i = 0; i < count; ++i) {
                const Range* range = rangeOf(key, first + i);
                if (range != nullptr && !(values[i] >= range->low && values[i] <= range->high))
                    return r.fail("'" + key + "' outside " + range->text);
            }
            return true;
        };
        auto scalar = [&](double& dst) {
            if (!readNumbers(in, n, 1)) return r.fail("'" + key + "' takes one number");
            if (!within(n, 1)) return false;
            dst = n[0];
            return true;
        };
        auto vec = [&](Vec3& dst) {
            if (!readNumbers(in, n, 3)) return r.fail("'" + key + "' takes three numbers");
            if (!within(n, 3)) return false;
            dst = {n[0], n[1], n[2]};
            return true;
        };
        auto table = [&](Table1& dst) {
            dst.x.clear();
            dst.y.clear();
            double a, b;
            while (in >> a) {
                if (!(in >> b) || !std::isfinite(a) || !std::isfinite(b))
                    return r.fail("'" + key + "' takes pairs of numbers");
                if (!dst.x.empty() && a <= dst.x.back()) return r.fail("'" + key + "' needs increasing abscissae");
                if (!within(&a, 1, 0) || !within(&b, 1, 1)) return false;
                dst.x.push_back(a);
                dst.y.push_back(b);
            }
            if (!in.eof() || dst.x.empty()) return r.fail("'" + key + "' takes pairs of numbers");
            return true;
        };
        bool ok = true;
        if (key == "include") {
            std::string name;
            if (!(in >> name)) return r.fail("'include' takes a file name");
            if (depth >= 4) return r.fail("include nested too deeply");
            const size_t slash = path.find_last_of('/');
            const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
            // An include that cannot be opened is the including line's fault.
            if (!std::filesystem::is_regular_file(dir + name, ec) || !std::ifstream(dir + name))
                return r.fail("cannot open the included file '" + name.substr(0, 64) + "'");
            int includedLines = 0;
            if (!loadInto(dir + name, v, error, depth + 1, seen, includedLines)) return false;
        } else if (key == "name") {
            if (!(in >> v.name)) return r.fail("'name' takes a word");
        } else if (key == "gear_key") {
            std::string mode;
            if (!(in >> mode) || (mode != "toggle" && mode != "lower"))
                return r.fail("'gear_key' takes 'toggle' or 'lower'");
            v.gearKeyToggles = mode == "toggle";
        } else if (key == "ground_effect") {
            std::string mode;
            if (!(in >> mode) || (mode != "on" && mode != "off"))
                return r.fail("'ground_effect' takes 'on' or 'off'");
            v.groundEffect = mode == "on";
        } else if (key == "dry_mass") ok = scalar(v.dryMass);
        else if (key == "propellant") ok = scalar(v.propellantMass);
        else if (key == "propellant_capacity") ok = scalar(v.propellantCapacity);
        else if (key == "inertia") ok = vec(v.inertia);
        else if (key == "reference_area") ok = scalar(v.referenceArea);
        else if (key == "span") ok = scalar(v.span);
        else if (key == "chord") ok = scalar(v.chord);
        else if (key == "limit_dynamic_pressure") ok = scalar(v.dynamicPressureLimit);
        else if (key == "limit_normal_load") ok = scalar(v.normalLoadLimit);
        else if (key == "limit_gear_speed") {
            ok = scalar(v.gearSpeedLimit);
            v.gearSpeedLimit *= kKnot;
        } else if (key == "nose_radius") ok = scalar(v.noseRadius);
        else if (key == "limit_heating") ok = scalar(v.heatingLimit);
        else if (key == "hyper_cl") {
            if (!readNumbers(in, n, 2)) return r.fail("'hyper_cl' takes two numbers");
            if (!within(n, 2)) return false;
            v.hyperCL0 = n[0]; v.hyperCLa = n[1];
        } else if (key == "hyper_cd") {
            if (!readNumbers(in, n, 3)) return r.fail("'hyper_cd' takes three numbers");
            if (!within(n, 3)) return false;
            v.hyperCD0 = n[0]; v.hyperCD1 = n[1]; v.hyperCD2 = n[2];
        } else if (key == "sub_cl") {
            if (!readNumbers(in, n, 3)) return r.fail("'sub_cl' takes three numbers");
            if (!within(n, 3)) return false;
            v.subCLa = n[0]; v.subAlpha0 = n[1]; v.subAlphaMax = n[2];
        } else if (key == "sub_cd") {
            if (!readNumbers(in, n, 2)) return r.fail("'sub_cd' takes two numbers");
            if (!within(n, 2)) return false;
            v.subCD0 = n[0]; v.subK = n[1];
        } else if (key == "hyper_weight") ok = table(v.hyperWeight);
        else if (key == "transonic_drag") ok = table(v.transonicDrag);
        else if (key == "trim_alpha") ok = table(v.trimAlpha);
        else if (key == "cm_alpha") ok = scalar(v.cmAlpha);
        else if (key == "cm_q") ok = scalar(v.cmQ);
        else if (key == "cy_beta") ok = scalar(v.cyBeta);
        else if (key == "cn_beta") ok = scalar(v.cnBeta);
        else if (key == "cl_beta") ok = scalar(v.clBeta);
        else if (key == "cl_p") ok = scalar(v.clP);
        else if (key == "cn_r") ok = scalar(v.cnR);
        else if (key == "gear_drag") ok = scalar(v.gearDrag);
        else if (key == "nose_gear") ok = vec(v.noseGear);
        else if (key == "left_main_gear") ok = vec(v.leftMainGear);
        else if (key == "right_main_gear") ok = vec(v.rightMainGear);
        else if (key == "nose_spring") {
            if (!readNumbers(in, n, 2)) return r.fail("'nose_spring' takes stiffness and damping");
            if (!within(n, 2)) return false;
            v.noseStiffness = n[0]; v.noseDamping = n[1];
        } else if (key == "main_spring") {
            if (!readNumbers(in, n, 2)) return r.fail("'main_spring' takes stiffness and damping");
            if (!within(n, 2)) return false;
            v.mainStiffness = n[0]; v.mainDamping = n[1];
        } else if (key == "rolling_friction") ok = scalar(v.rollingFriction);
        else if (key == "brake_friction") ok = scalar(v.brakeFriction);
        else if (key == "side_friction") ok = scalar(v.sideFriction);
        else if (key == "gear_time") ok = scalar(v.gearTime);
        else if (key == "body_point") {
            Vec3 p;
            ok = vec(p);
            v.bodyPoints.push_back(p);
        } else if (key == "thruster") {
            // thruster GROUP px py pz dx dy dz MAXTHRUST ISP
            if (!readNumbers(in, n, 9)) return r.fail("'thruster' takes group, position, direction, thrust, Isp");
            ThrusterData t;
            // The range first: a double beyond int does not convert.
            if (!(n[0] >= 0.0 && n[0] <= 8.0) || n[0] != std::floor(n[0])) return r.fail("thruster group must be 0..8");
            t.group = static_cast<int>(n[0]);
            t.position = {n[1], n[2], n[3]};
            t.direction = unit(Vec3{n[4], n[5], n[6]});
            // A direction too short to be made a unit vector (its length underflows) is no direction.
            if (!(std::fabs(norm(t.direction) - 1.0) < 1e-9)) return r.fail("thruster direction is zero");
            t.maxThrust = n[7];
            t.isp = n[8];
            if (t.maxThrust <= 0.0 || t.isp <= 0.0) return r.fail("thrust and Isp must be positive");
            v.thrusters.push_back(t);
        } else {
            return r.fail("unknown key '" + (key.size() > 32 ? key.substr(0, 32) + "..." : key) + "'");
        }
        if (!ok) return false;
    }
    lines = r.line;
    return true;
}

} // namespace

bool loadVesselData(const std::string& path, VesselData& out, std::string& error) {
    VesselData v;
    std::set<std::string> seen;
    int lines = 0;
    if (!loadInto(path, v, error, 0, seen, lines)) return false;
    // What is missing is told at the end of the file.
    const std::string where = path + ":" + std::to_string(lines) + ": ";
    int missing = 0;
    const char* first = nullptr;
    for (const char* key : kNeededKeys) {
        if (seen.count(key) == 0) {
            ++missing;
            if (first == nullptr) first = key;
        }
    }
    if (missing > 0) {
        error = where + first + " missing" +
                (missing > 1 ? ", and " + std::to_string(missing - 1) + " more keys the world needs" : std::string());
        return false;
    }
    if (v.propellantCapacity < v.propellantMass) v.propellantCapacity = v.propellantMass;
    out = std::move(v);
    return true;
}

} // namespace simworld
