// One case of a campaign: its values drawn by a generator of its own and
// written out as an ordinary scenario file. Each dispersed value has its own
// stream, seeded by (campaign seed, family name, case index, value name), so
// that a case is the same alone as in its campaign, and adding a family or a
// dispersion changes no other value.
#include "sim/campaign/campaign.h"
#include "sim/campaign/parameters.h"

#include "resources/resource.h"
#include "sim/host/host_folder.h"
#include "sim/host/output_file.h"
#include "sim/world/sim_world.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

namespace simcampaign {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;          // rad
constexpr double kKm = 1000.0;                // m
constexpr double kBig = 1.0e12;               // no practical limit
constexpr int kNormalRedraws = 1000;          // draws of a limited normal before the limit is taken
constexpr double kArcPerMetre = 1.570670673262843e-7; // rad/m: the host files' runway-end metres
constexpr double kHostPlanetRadius = 6371010.0;       // m, the host's Earth, on which it places a base's object list
constexpr int kDefaultBase = 1;               // the panel's default base position (Kennedy)
// The wind's default strength by altitude, as a factor of its strength at
// 10 km: weaker near the ground, strongest at jet-stream height, gone above
// the stratosphere.
constexpr std::pair<double, double> kDefaultWindShape[] = {
    {0.0, 0.3}, {10000.0, 1.0}, {15000.0, 1.0}, {30000.0, 0.3}, {50000.0, 0.0}};
constexpr double kDefaultWindFrom = 270.0 * kDeg; // rad, a westerly when only the strength is dispersed
// The surface layer: below its top the wind falls off toward the ground as
// the one-seventh power of height, the law for neutral air over open, level
// terrain (Peterson and Hennessey, "On the use of power laws for estimates of
// wind power potential", J. Appl. Meteor. 17, 1978, pp. 390-394). The shape
// gives the wind at the layer's top; a crosswind is its value at 10 m, the
// height at which surface winds are reported, and grows up to the top.
constexpr double kSurfaceLayerTop = 300.0;        // m
constexpr double kSurfaceLayerExponent = 1.0 / 7.0;
constexpr double kSurfaceReferenceHeight = 10.0;  // m
constexpr double kSurfaceLayerRows[] = {10.0, 30.0, 100.0, 300.0}; // m, rows written inside the layer

// The shape's factor at an altitude: linear between its rows, the end rows
// held beyond (as the world reads wind rows).
double shapeFactorAt(const std::vector<std::pair<double, double>>& shape, double altitude) {
    if (altitude <= shape.front().first) return shape.front().second;
    for (std::size_t i = 1; i < shape.size(); ++i) {
        if (altitude <= shape[i].first) {
            const double f = (altitude - shape[i - 1].first) / (shape[i].first - shape[i - 1].first);
            return shape[i - 1].second + f * (shape[i].second - shape[i - 1].second);
        }
    }
    return shape.back().second;
}

using simhost::NumberUnit;
using simhost::StartKind;
constexpr int kAny = -1;
constexpr int kOrbit = static_cast<int>(StartKind::Orbit);
constexpr int kAir = static_cast<int>(StartKind::Atmosphere);
constexpr int kGround = static_cast<int>(StartKind::Ground);

const ParameterSpec kParameters[] = {
    // Orbit.
    {"periapsis", kOrbit, NumberUnit::Length, 0.0, 5000.0 * kKm, 1.0, "m", false},
    {"apoapsis", kOrbit, NumberUnit::Length, 0.0, 50000.0 * kKm, 1.0, "m", false},
    {"sma", kOrbit, NumberUnit::Length, 6.45e6, 5.7e7, 1.0, "m", false},
    {"ecc", kOrbit, NumberUnit::Plain, 0.0, 0.9, 1.0, "", false},
    {"inclination", kOrbit, NumberUnit::Angle, 0.0, 180.0 * kDeg, kDeg, "deg", false},
    {"node", kOrbit, NumberUnit::Angle, -360.0 * kDeg, 720.0 * kDeg, kDeg, "deg", false},
    {"argument", kOrbit, NumberUnit::Angle, -360.0 * kDeg, 720.0 * kDeg, kDeg, "deg", false},
    {"anomaly", kOrbit, NumberUnit::Angle, -360.0 * kDeg, 720.0 * kDeg, kDeg, "deg", false},
    {"yaw", kOrbit, NumberUnit::Angle, -360.0 * kDeg, 360.0 * kDeg, kDeg, "deg", false},
    {"pitch", kOrbit, NumberUnit::Angle, -90.0 * kDeg, 90.0 * kDeg, kDeg, "deg", false},
    {"bank", kAny, NumberUnit::Angle, -180.0 * kDeg, 180.0 * kDeg, kDeg, "deg", false},
    // A point in the air, absolute or from the runway's threshold.
    {"latitude", kAny, NumberUnit::Angle, -90.0 * kDeg, 90.0 * kDeg, kDeg, "deg", false},
    {"longitude", kAny, NumberUnit::Angle, -360.0 * kDeg, 360.0 * kDeg, kDeg, "deg", false},
    {"altitude", kAir, NumberUnit::Length, 0.0, 200.0 * kKm, 1.0, "m", false},
    {"speed", kAir, NumberUnit::Speed, 0.0, 12000.0, 1.0, "m/s", false},
    {"heading", kAny, NumberUnit::Angle, -360.0 * kDeg, 720.0 * kDeg, kDeg, "deg", false},
    {"fpa", kAir, NumberUnit::Angle, -90.0 * kDeg, 90.0 * kDeg, kDeg, "deg", false},
    {"aoa", kAir, NumberUnit::Angle, -90.0 * kDeg, 90.0 * kDeg, kDeg, "deg", false},
    {"range", kAir, NumberUnit::Length, 0.0, 20000.0 * kKm, 1.0, "m", false},
    {"azimuth", kAir, NumberUnit::Angle, -180.0 * kDeg, 180.0 * kDeg, kDeg, "deg", false},
    {"bearing", kAir, NumberUnit::Angle, -360.0 * kDeg, 720.0 * kDeg, kDeg, "deg", false},
    {"heading_offset", kAir, NumberUnit::Angle, -180.0 * kDeg, 180.0 * kDeg, kDeg, "deg", false},
    // Pilot, site and host.
    {"site", kAny, NumberUnit::Plain, 0.0, 0.0, 1.0, "", true},
    {"engage_time", kAny, NumberUnit::Time, 0.0, 1.0e6, 1.0, "s", false},
    {"step", kAny, NumberUnit::Time, simhost::limits::kStepMin, simhost::limits::kStepMax, 1.0, "s", false},
    {"mjd", kAny, NumberUnit::Plain, 0.0, 200000.0, 1.0, "", false},
    {"j2", kAny, NumberUnit::Plain, 0.0, 0.0, 1.0, "", true},
    // Weather and the world.
    {"wind_speed", kAny, NumberUnit::Speed, 0.0, 150.0, 1.0, "m/s", false},
    {"wind_from", kAny, NumberUnit::Angle, -360.0 * kDeg, 720.0 * kDeg, kDeg, "deg", false},
    {"crosswind", kAny, NumberUnit::Speed, -60.0, 60.0, 1.0, "m/s", false},
    {"turbulence", kAny, NumberUnit::Speed, 0.0, simworld::kTurbulenceSevere, 1.0, "m/s", false},
    {"density_scale", kAny, NumberUnit::Plain, 0.5, 2.0, 1.0, "", false},
    {"density_band", kAny, NumberUnit::Plain, 0.5, 2.0, 1.0, "", false},
    {"lift_scale", kAny, NumberUnit::Plain, 0.5, 1.5, 1.0, "", false},
    {"drag_scale", kAny, NumberUnit::Plain, 0.5, 1.5, 1.0, "", false},
    {"dry_mass", kAny, NumberUnit::Mass, 1000.0, 1.0e6, 1.0, "kg", false},
    {"propellant", kAny, NumberUnit::Mass, 0.0, 1.0e6, 1.0, "kg", false},
};

// ---- the generator -----------------------------------------------------------
// SplitMix64 (sim_math.h) mixes the seeds of the streams.
using simworld::splitMix64;

// FNV-1a of a name, so that a stream depends on the name and not its position.
std::uint64_t hashName(const std::string& s) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char ch : s) {
        h = (h ^ ch) * 0x100000001B3ull;
    }
    return h;
}

// The values of one case's dispersed value: a stream of its own.
struct Stream : simworld::RandomStream {
    Stream(std::uint64_t seed, const std::string& family, int index, const std::string& value) {
        state = splitMix64(splitMix64(splitMix64(seed) ^ hashName(family)) ^ static_cast<std::uint64_t>(index)) ^
                hashName(value);
    }
};

// The drawn value (numbers) or the position in the list of words.
double draw(const Distribution& d, Stream& g, int index, std::size_t listLength) {
    switch (d.kind) {
    case DistributionKind::Fixed: return d.words.empty() ? d.a : 0.0;
    case DistributionKind::Uniform: return d.a + (d.b - d.a) * g.uniform();
    case DistributionKind::Normal: {
        for (int i = 0; i < kNormalRedraws; ++i) {
            const double v = d.a + d.b * g.normal();
            if (v >= d.low && v <= d.high) {
                return v;
            }
        }
        return std::fmin(std::fmax(d.a, d.low), d.high);
    }
    case DistributionKind::Choice: {
        const std::size_t n = listLength;
        const auto k = std::min(n - 1, static_cast<std::size_t>(g.uniform() * static_cast<double>(n)));
        return d.words.empty() ? d.values[k] : static_cast<double>(k);
    }
    case DistributionKind::Sweep: {
        const std::size_t k = static_cast<std::size_t>(index) % listLength;
        return d.words.empty() ? d.values[k] : static_cast<double>(k);
    }
    }
    return 0.0;
}

std::string formatNumber(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string exact(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Destination on the host's sphere: from (lat, lon) a distance along a bearing.
void destination(double lat, double lon, double bearing, double distance, double& outLat, double& outLon) {
    const double d = distance / simworld::kEarthRadius;
    outLat = std::asin(std::sin(lat) * std::cos(d) + std::cos(lat) * std::sin(d) * std::cos(bearing));
    outLon = lon + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat),
                              std::cos(d) - std::sin(lat) * std::sin(outLat));
    outLon = std::remainder(outLon, 2.0 * kPi);
}

double initialBearing(double lat1, double lon1, double lat2, double lon2) {
    const double dLon = lon2 - lon1;
    return std::atan2(std::sin(dLon) * std::cos(lat2),
                      std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon));
}

} // namespace

const ParameterSpec* findParameter(const std::string& name) {
    for (const ParameterSpec& p : kParameters) {
        if (name == p.name) {
            return &p;
        }
    }
    return nullptr;
}

std::string parameterNames() {
    std::string all;
    for (const ParameterSpec& p : kParameters) {
        all += (all.empty() ? "" : ", ") + std::string(p.name);
    }
    return all;
}

std::string quotedText(const std::string& text) {
    std::string q = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') {
            q += '\\';
        }
        q += ch;
    }
    return q + "\"";
}

std::vector<Site> readSites(const std::string& hostFolder, std::string& error) {
    // The bases as the autopilot lists them, from the same files in either
    // layout (the planet file's list, or DIR folders of base files).
    std::vector<simhost::HostBase> bases;
    if (!simhost::readHostFolder(hostFolder, bases, error)) {
        return {};
    }
    std::vector<Site> sites;
    for (const simhost::HostBase& b : bases) {
        const double baseLat = b.latDeg * kDeg, baseLon = b.lonDeg * kDeg;
        int index = 0;
        for (const simhost::HostRunway& r : b.runways) {
            // As the panel lists them: landing at END1 toward END2, then the reverse.
            const double h12 = std::atan2(r.end2East - r.end1East, r.end1South - r.end2South);
            const double ends[2][2] = {{r.end1South, r.end1East}, {r.end2South, r.end2East}};
            for (int k = 0; k < 2; ++k) {
                Site s;
                s.base = b.name;
                s.runwayIndex = index++;
                if (r.objectList) {
                    // An object of the base's object list, placed on the host's own Earth.
                    s.thresholdLat = baseLat - ends[k][0] / kHostPlanetRadius;
                    s.thresholdLon = baseLon + ends[k][1] / (kHostPlanetRadius * std::cos(baseLat));
                } else {
                    s.thresholdLat = baseLat - ends[k][0] * kArcPerMetre;
                    s.thresholdLon = baseLon + ends[k][1] * kArcPerMetre / std::cos((s.thresholdLat + baseLat) / 2.0);
                }
                s.course = std::fmod(h12 + (k == 0 ? 0.0 : kPi) + 4.0 * kPi, 2.0 * kPi);
                char label[16];
                std::snprintf(label, sizeof label, "RW%02d", static_cast<int>(s.course / kDeg * 0.1 + 0.5));
                s.runway = label;
                sites.push_back(s);
            }
        }
    }
    return sites;
}

namespace {

// `text` read by the scenario reader (times `factor`) gives `v`, its sign too.
bool readsBackAs(const char* text, double factor, double v) {
    const double back = std::strtod(text, nullptr) * factor;
    return back == v && std::signbit(back) == std::signbit(v);
}

// `v` (read back times `factor`) in the fewest digits that give it exactly:
// without an exponent for the sizes of a scenario's numbers.
std::string shortest(double v, double factor) {
    constexpr double kPlainMin = 1e-6;  // smallest magnitude written without an exponent
    constexpr double kPlainMax = 1e15;  // largest
    constexpr int kDecimalsMax = 24;    // digits after the point tried
    const double shown = v / factor;
    char text[64];
    if (shown == 0.0 || (std::fabs(shown) >= kPlainMin && std::fabs(shown) < kPlainMax)) {
        for (int decimals = 0; decimals <= kDecimalsMax; ++decimals) {
            std::snprintf(text, sizeof text, "%.*f", decimals, shown);
            if (readsBackAs(text, factor, v)) {
                return text;
            }
        }
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, shown);
        if (readsBackAs(text, factor, v)) {
            return text;
        }
    }
    return "";
}

// An angle in degrees, the fewest digits that the scenario reader turns
// back into the very radians (it multiplies the degrees by pi/180); in
// radians when no degrees give them (a degree's double steps over some).
std::string degrees(double rad) {
    constexpr double kDegree = kPi / 180.0; // rad, as the scenario reader has it
    const std::string text = shortest(rad, kDegree);
    return text.empty() ? exact(rad) + "rad" : text + "deg";
}

std::string writeScenarioAs(const simhost::Scenario& s, const std::filesystem::path* folder) {
    std::ostringstream o;
    const bool readable = folder != nullptr;
    auto exact = [readable](double v) { return readable ? shortest(v, 1.0) : simcampaign::exact(v); };
    // " NAME ANGLE"; an angle no degrees give exactly stays in radians, shown
    // in degrees on a comment line after its own.
    std::string inDegrees;
    auto angle = [readable, &inDegrees](const char* name, double v) {
        const std::string text = readable ? degrees(v) : simcampaign::exact(v) + "rad";
        if (readable && text.back() == 'd') {
            char shown[64];
            std::snprintf(shown, sizeof shown, " %s %.4fdeg", name, v * (180.0 / kPi));
            inDegrees += shown;
        }
        std::string named = " ";
        named.append(name).append(" ").append(text);
        return named;
    };
    auto path = [folder](const std::string& p) {
        std::error_code ec;
        const std::filesystem::path relative = folder != nullptr ? std::filesystem::relative(p, *folder, ec) : "";
        return quotedText(folder == nullptr || ec || relative.empty() ? p : relative.string());
    };
    o << "# one case of a campaign, written to be flown alone: dovrane-sim FILE --summary\n";
    o << "host " << path(s.hostFolder) << "\n";
    o << "vessel " << path(s.vesselFile) << "\n";
    o << "mjd " << exact(s.mjd) << "\n";
    o << "step " << exact(s.step) << "\n";
    if (s.warp > 0.0) {
        o << "warp " << exact(s.warp) << "\n";
    }
    o << "time_limit " << exact(s.timeLimit) << "\n";
    o << "camera " << (s.cameraInternal ? "internal" : "external") << "\n";
    o << "runway_half_width " << exact(s.runwayHalfWidth) << "\n";
    o << "viewport " << s.viewportWidth << " " << s.viewportHeight << "\n";
    o << "j2 " << (s.j2 ? "on" : "off") << "\n";
    if (!s.elevation) {
        o << "elevation off\n";
    }
    if (s.limits == simhost::LimitsMode::Warn) {
        o << "limits warn\n";
    }
    for (const simhost::Scenario::WindRow& w : s.wind) {
        o << "wind " << exact(w.altitude) << " " << exact(w.east) << " " << exact(w.north) << "\n";
    }
    if (s.turbulence > 0.0) {
        o << "turbulence " << exact(s.turbulence) << "\n";
    }
    if (s.turbulenceSeed) {
        o << "turbulence_seed " << *s.turbulenceSeed << "\n";
    }
    if (s.densityScale != 1.0) {
        o << "density_scale " << exact(s.densityScale) << "\n";
    }
    for (const simhost::Scenario::DensityBand& b : s.densityBands) {
        o << "density_band " << exact(b.low) << " " << exact(b.high) << " " << exact(b.scale) << "\n";
    }
    if (s.liftScale != 1.0) {
        o << "lift_scale " << exact(s.liftScale) << "\n";
    }
    if (s.dragScale != 1.0) {
        o << "drag_scale " << exact(s.dragScale) << "\n";
    }
    if (s.dryMass) {
        o << "dry_mass " << exact(*s.dryMass) << "\n";
    }
    if (s.propellant) {
        o << "propellant " << exact(*s.propellant) << "\n";
    }
    switch (s.startKind) {
    case StartKind::Orbit: {
        const simhost::OrbitStart& r = s.orbit;
        o << "start orbit periapsis " << exact(r.periapsisAltitude) << " apoapsis " << exact(r.apoapsisAltitude)
          << angle("inclination", r.inclination) << angle("node", r.nodeLongitude)
          << angle("argument", r.periapsisArgument) << angle("anomaly", r.trueAnomaly) << angle("yaw", r.yaw)
          << angle("pitch", r.pitch) << angle("bank", r.bank) << "\n";
        break;
    }
    case StartKind::Atmosphere: {
        const simhost::AtmosphereStart& a = s.atmosphere;
        o << "start atmosphere" << angle("latitude", a.latitude) << angle("longitude", a.longitude) << " altitude "
          << exact(a.altitude) << " speed " << exact(a.airspeed) << angle("heading", a.heading)
          << angle("fpa", a.flightPathAngle) << angle("aoa", a.aoa) << angle("bank", a.bank) << " gear "
          << (a.gearDown ? "down" : "up") << "\n";
        break;
    }
    case StartKind::Ground:
        o << "start ground" << angle("latitude", s.ground.latitude) << angle("longitude", s.ground.longitude)
          << angle("heading", s.ground.heading) << "\n";
        break;
    }
    if (!inDegrees.empty()) {
        o << "# in degrees, rounded (no degrees give these angles exactly):" << inDegrees << "\n";
    }
    static const char* const kExpect[] = {"stopped", "crashed", "ei", "status", "time_limit"};
    o << "expect " << kExpect[static_cast<int>(s.expect)];
    if (s.expect == simhost::ExpectKind::Status) {
        o << " " << quotedText(s.expectText);
    }
    o << "\n";
    for (const simhost::Action& a : s.actions) {
        o << "at " << exact(a.time) << " ";
        char key[8];
        std::snprintf(key, sizeof key, "0x%02X", a.virtualKey);
        switch (a.kind) {
        case simhost::ActionKind::CustomCommand: o << "command " << quotedText(a.text); break;
        case simhost::ActionKind::Click: o << "click " << a.dialog << " " << a.control; break;
        case simhost::ActionKind::Type: o << "type " << a.dialog << " " << a.control << " " << quotedText(a.text); break;
        case simhost::ActionKind::ChooseIndex: o << "choose " << a.dialog << " " << a.control << " " << a.index; break;
        case simhost::ActionKind::ChooseLabel:
            o << "choose " << a.dialog << " " << a.control << " " << quotedText(a.text);
            break;
        case simhost::ActionKind::KeyDown: o << "key_down " << key; break;
        case simhost::ActionKind::KeyUp: o << "key_up " << key; break;
        }
        o << "\n";
    }
    return o.str();
}

} // namespace

std::string writeScenario(const simhost::Scenario& s) { return writeScenarioAs(s, nullptr); }

std::string readableScenario(const simhost::Scenario& s, const std::filesystem::path& folder) {
    const std::filesystem::path absolute = std::filesystem::absolute(folder);
    return writeScenarioAs(s, &absolute);
}

Case generateCase(const Campaign& c, int ordinal) {
    Case k;
    k.ordinal = ordinal;
    int first = 0;
    while (k.family + 1 < static_cast<int>(c.families.size()) &&
           ordinal >= first + c.families[static_cast<std::size_t>(k.family)].count) {
        first += c.families[static_cast<std::size_t>(k.family)].count;
        ++k.family;
    }
    const Family& f = c.families[static_cast<std::size_t>(k.family)];
    k.index = ordinal - first;
    k.values.assign(c.columns.size(), std::string());

    simhost::Scenario s = f.base;
    s.actions.clear();
    if (c.limitsGiven) {
        s.limits = c.limits;
    }
    double engage = 0.0;
    const Site* site = nullptr;
    bool haveWind = false, haveRelative = false;
    double windSpeed = 0.0, windFrom = kDefaultWindFrom, crosswind = 0.0;
    double range = 0.0, azimuth = 0.0, headingOffset = 0.0, bearing = 0.0;
    bool haveBearing = false;
    bool haveSma = false, haveEcc = false;
    const double rp = simworld::kEarthRadius + s.orbit.periapsisAltitude;
    const double ra = simworld::kEarthRadius + s.orbit.apoapsisAltitude;
    double sma = 0.5 * (rp + ra), ecc = (ra - rp) / (ra + rp);

    for (const Dispersion& d : f.dispersions) {
        Stream g(c.seed, f.name, k.index, d.column);
        const std::size_t n = d.distribution.words.empty() ? d.distribution.values.size() : d.distribution.words.size();
        const double v = draw(d.distribution, g, k.index, n);
        const ParameterSpec& spec = *findParameter(d.name);
        std::string shown = formatNumber(v / spec.display);
        const std::string& p = d.name;
        simhost::OrbitStart& o = s.orbit;
        simhost::AtmosphereStart& a = s.atmosphere;
        const bool orbit = s.startKind == StartKind::Orbit, air = s.startKind == StartKind::Atmosphere;
        if (p == "site") {
            site = &f.sites[static_cast<std::size_t>(v)];
            shown = site->name();
        } else if (p == "j2") {
            s.j2 = d.distribution.words[static_cast<std::size_t>(v)] == "on";
            shown = s.j2 ? "on" : "off";
        } else if (p == "periapsis") o.periapsisAltitude = v;
        else if (p == "apoapsis") o.apoapsisAltitude = v;
        else if (p == "sma") sma = v, haveSma = true;
        else if (p == "ecc") ecc = v, haveEcc = true;
        else if (p == "inclination") o.inclination = v;
        else if (p == "node") o.nodeLongitude = v;
        else if (p == "argument") o.periapsisArgument = v;
        else if (p == "anomaly") o.trueAnomaly = v;
        else if (p == "yaw") o.yaw = v;
        else if (p == "pitch") o.pitch = v;
        else if (p == "bank") (orbit ? o.bank : a.bank) = v;
        else if (p == "latitude") (air ? a.latitude : s.ground.latitude) = v;
        else if (p == "longitude") (air ? a.longitude : s.ground.longitude) = v;
        else if (p == "heading") (air ? a.heading : s.ground.heading) = v;
        else if (p == "altitude") a.altitude = v;
        else if (p == "speed") a.airspeed = v;
        else if (p == "fpa") a.flightPathAngle = v;
        else if (p == "aoa") a.aoa = v;
        else if (p == "range") range = v, haveRelative = true;
        else if (p == "azimuth") azimuth = v;
        else if (p == "bearing") bearing = v, haveBearing = true;
        else if (p == "heading_offset") headingOffset = v;
        else if (p == "engage_time") engage = v;
        else if (p == "step") s.step = v;
        else if (p == "mjd") s.mjd = v;
        else if (p == "wind_speed") windSpeed = v, haveWind = true;
        else if (p == "wind_from") windFrom = v, haveWind = true;
        else if (p == "crosswind") crosswind = v, haveWind = true;
        else if (p == "turbulence") s.turbulence = v;
        else if (p == "density_scale") s.densityScale = v;
        else if (p == "density_band") s.densityBands.push_back(simhost::Scenario::DensityBand{d.bandLow, d.bandHigh, v});
        else if (p == "lift_scale") s.liftScale = v;
        else if (p == "drag_scale") s.dragScale = v;
        else if (p == "dry_mass") s.dryMass = v;
        else if (p == "propellant") s.propellant = v;
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            if (c.columns[i] == d.column) {
                k.values[i] = shown;
            }
        }
    }

    // Orbit: elements to apsides; apsides in order.
    if (haveSma || haveEcc) {
        s.orbit.periapsisAltitude = sma * (1.0 - ecc) - simworld::kEarthRadius;
        s.orbit.apoapsisAltitude = sma * (1.0 + ecc) - simworld::kEarthRadius;
    }
    if (s.orbit.periapsisAltitude > s.orbit.apoapsisAltitude) {
        std::swap(s.orbit.periapsisAltitude, s.orbit.apoapsisAltitude);
    }

    // The runway that placement and crosswind refer to: the drawn site, or
    // the panel's default (the first direction of the default base).
    std::string unused;
    static thread_local std::vector<Site> defaults;
    static thread_local std::string defaultsFolder;
    const Site* runway = site;
    if (runway == nullptr && (haveRelative || crosswind != 0.0)) {
        if (defaultsFolder != s.hostFolder) {
            defaults = readSites(s.hostFolder, unused);
            defaultsFolder = s.hostFolder;
        }
        int seenBases = -1;
        std::string lastBase;
        for (const Site& st : defaults) {
            if (st.base != lastBase) {
                ++seenBases;
                lastBase = st.base;
            }
            if (seenBases == kDefaultBase) {
                runway = &st;
                break;
            }
        }
    }
    // Heights of a site's start and of its surface winds are over the
    // runway's ground, as the world's terrain has it (0 on the mean sphere).
    const double groundElevation =
        runway != nullptr && s.elevation
            ? simworld::terrainElevation(simworld::landingSiteTerrain(), runway->thresholdLat, runway->thresholdLon)
            : 0.0;
    if (haveRelative && runway != nullptr) {
        // From the threshold, back along the approach turned by the azimuth
        // (or along a bearing from north).
        simhost::AtmosphereStart& a = s.atmosphere;
        a.altitude += groundElevation;
        const double from = haveBearing ? bearing : runway->course + kPi + azimuth;
        destination(runway->thresholdLat, runway->thresholdLon, from, range, a.latitude, a.longitude);
        a.heading = std::fmod(initialBearing(a.latitude, a.longitude, runway->thresholdLat, runway->thresholdLon) +
                                  headingOffset + 4.0 * kPi,
                              2.0 * kPi);
    }
    if (haveWind) {
        s.wind.clear();
        std::vector<std::pair<double, double>> shape(std::begin(kDefaultWindShape), std::end(kDefaultWindShape));
        if (!f.windShape.empty()) {
            shape = f.windShape;
        }
        // Wind from a direction moves the air the opposite way; a crosswind
        // (+ from the right of the landing course) is the same at every
        // altitude above the surface layer. Inside the layer both follow the
        // power law, from the layer's top down to 10 m, held below it.
        const double crossFrom = runway != nullptr ? runway->course + 0.5 * kPi : 0.0;
        const double topFactor = shapeFactorAt(shape, kSurfaceLayerTop);
        const double topCross = crosswind * std::pow(kSurfaceLayerTop / kSurfaceReferenceHeight, kSurfaceLayerExponent);
        auto addRow = [&](double alt, double factor, double cross) {
            simhost::Scenario::WindRow row;
            row.altitude = groundElevation + alt;
            row.east = -windSpeed * factor * std::sin(windFrom) - cross * std::sin(crossFrom);
            row.north = -windSpeed * factor * std::cos(windFrom) - cross * std::cos(crossFrom);
            s.wind.push_back(row);
        };
        for (const double alt : kSurfaceLayerRows) {
            const double law = std::pow(alt / kSurfaceLayerTop, kSurfaceLayerExponent);
            addRow(alt, topFactor * law, topCross * law);
        }
        for (const auto& [alt, factor] : shape) {
            if (alt > kSurfaceLayerTop) {
                addRow(alt, factor, topCross);
            }
        }
    }

    // A case in turbulence meets a field of gusts of its own (unless the
    // family names the seed), drawn from its own stream as every value is.
    if (s.turbulence > 0.0 && !s.turbulenceSeed) {
        Stream g(c.seed, f.name, k.index, "turbulence_seed");
        s.turbulenceSeed = splitMix64(g.state) % (simhost::limits::kSeedMax + 1);
    }

    // The pilot opens the panel and picks the site at the engage time.
    simhost::Action open;
    open.time = engage;
    open.kind = simhost::ActionKind::CustomCommand;
    open.text = "Dovrane";
    s.actions.push_back(open);
    if (site != nullptr) {
        simhost::Action base;
        base.time = engage;
        base.kind = simhost::ActionKind::ChooseLabel;
        base.dialog = IDD_CONTROL_PANEL;
        base.control = IDC_BASE_LIST;
        base.text = site->base;
        s.actions.push_back(base);
        simhost::Action rw = base;
        rw.control = IDC_RUNWAY_LIST;
        rw.kind = simhost::ActionKind::ChooseIndex;
        rw.index = site->runwayIndex;
        rw.text.clear();
        s.actions.push_back(rw);
        // The panel checks the approach phase against the site when it
        // opens: closed and opened again, it checks the chosen runway.
        simhost::Action close = base;
        close.kind = simhost::ActionKind::Click;
        close.control = IDC_CLOSE;
        close.text.clear();
        s.actions.push_back(close);
        s.actions.push_back(open);
    }
    std::string drawn = "# campaign " + c.path + ", family " + f.name + ", case " + std::to_string(k.index) + "\n";
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
        if (!k.values[i].empty()) {
            drawn += "#   " + c.columns[i] + " = " + k.values[i] + "\n";
        }
    }
    k.scenarioText = drawn + writeScenario(s);
    return k;
}

} // namespace simcampaign
