// The ground around the landing sites: each site stands at its published
// field elevation over a plateau that holds every runway of its base, and
// falls away smoothly to the mean sphere beyond it, as the host's elevation
// data put a base on the terrain under its position.
#include "sim/world/sim_world.h"

#include <cmath>

namespace simworld {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kFoot = 0.3048; // m

// The share of a site's elevation at a distance from its position: whole on
// the plateau, a half cosine across the transition, none beyond.
double elevationShare(double distance) {
    if (distance <= kTerrainPlateauRadius) return 1.0;
    if (distance >= kTerrainPlateauRadius + kTerrainTransition) return 0.0;
    return 0.5 * (1.0 + std::cos(kPi * (distance - kTerrainPlateauRadius) / kTerrainTransition));
}

} // namespace

const std::vector<TerrainSite>& landingSiteTerrain() {
    // Positions: the bases of data/host/Config/Earth.cfg. Elevations: the
    // published field elevations (sources in data/host/README.md).
    static const std::vector<TerrainSite> sites = {
        {34.90540 * kDeg, -117.88370 * kDeg, 2302.0 * kFoot}, // Edwards
        {28.61500 * kDeg, -80.69450 * kDeg, 10.0 * kFoot},    // Kennedy
        {32.94300 * kDeg, -106.41900 * kDeg, 3913.0 * kFoot}, // White Sands
        {41.66620 * kDeg, -1.04150 * kDeg, 863.0 * kFoot},    // Zaragoza
        {37.17490 * kDeg, -5.61590 * kDeg, 285.0 * kFoot},    // Moron
        {43.52270 * kDeg, 4.92380 * kDeg, 82.0 * kFoot},      // Istres
        {32.13050 * kDeg, -7.87580 * kDeg, 1400.0 * kFoot},   // Ben Guerir
    };
    return sites;
}

double terrainElevation(const std::vector<TerrainSite>& sites, double latitude, double longitude) {
    double elevation = 0.0;
    for (const TerrainSite& site : sites) {
        // Haversine distance on the mean sphere: exact for the short
        // distances that matter here.
        const double sLat = std::sin(0.5 * (latitude - site.latitude));
        const double sLon = std::sin(0.5 * (longitude - site.longitude));
        const double h = sLat * sLat + std::cos(latitude) * std::cos(site.latitude) * sLon * sLon;
        const double distance = 2.0 * kEarthRadius * std::asin(std::sqrt(std::fmin(1.0, h)));
        const double e = site.elevation * elevationShare(distance);
        // The highest site's ground where two of them would overlap.
        if (std::fabs(e) > std::fabs(elevation)) elevation = e;
    }
    return std::isfinite(elevation) ? elevation : 0.0;
}

double World::surfaceElevation(double latitude, double longitude) const {
    if (earth_.terrain.empty()) return 0.0;
    return terrainElevation(earth_.terrain, latitude, longitude);
}

double World::terrainBelow() const {
    if (earth_.terrain.empty()) return 0.0;
    const Derived& c = need(kHaveBasic);
    return terrainElevation(earth_.terrain, c.latitude, c.longitude);
}

} // namespace simworld
