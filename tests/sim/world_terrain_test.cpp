// The ground under the landing sites: the sites' elevations, the fall of the
// ground away from them, and the gear and the host's reads on it.
#include "tests/sim/world_test_support.h"

#include <cmath>

using namespace simworld;
using namespace worldtest;

namespace {

constexpr double kFoot = 0.3048; // m

// The point `distance` m north of a site.
void northOf(const TerrainSite& site, double distance, double& lat, double& lon) {
    lat = site.latitude + distance / kEarthRadius;
    lon = site.longitude;
}

World terrainWorld(double lat, double lon) {
    World w;
    w.setVessel(shuttle());
    w.earth().atmosphere = false;
    w.earth().terrain = landingSiteTerrain();
    w.setMjd(60310.0);
    w.startOnGround({lat, lon, 0.0});
    return w;
}

} // namespace

// Hunts a site at the wrong height or in the wrong place (feet taken for
// metres, a site swapped): each base position stands at its published field
// elevation, in the order of data/host's bases.
TEST(WorldTerrain, EachSiteStandsAtItsPublishedElevation) {
    const double published[] = {2302.0, 10.0, 3913.0, 863.0, 285.0, 82.0, 1400.0}; // ft, Edwards .. Ben Guerir
    const std::vector<TerrainSite>& sites = landingSiteTerrain();
    ASSERT_EQ(sites.size(), std::size(published));
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_DOUBLE_EQ(terrainElevation(sites, sites[i].latitude, sites[i].longitude), published[i] * kFoot) << i;
    }
    // Edwards' base position, as data/host/Config/Earth.cfg lists it.
    EXPECT_NEAR(sites[0].latitude / kDeg, 34.90540, 1e-9);
    EXPECT_NEAR(sites[0].longitude / kDeg, -117.88370, 1e-9);
}

// Hunts a plateau too small for the runways, a step or a rise in the fall
// to the sphere: flat out to the plateau's edge, then falling without a jump
// to 0 at the transition's end and beyond; a world without terrain is the
// sphere at the site itself.
TEST(WorldTerrain, GroundFallsSmoothlyFromThePlateauToTheSphere) {
    const std::vector<TerrainSite>& sites = landingSiteTerrain();
    const TerrainSite& whiteSands = sites[2];
    double lat = 0.0, lon = 0.0;
    northOf(whiteSands, kTerrainPlateauRadius - 1.0, lat, lon);
    EXPECT_DOUBLE_EQ(terrainElevation(sites, lat, lon), whiteSands.elevation);
    double last = whiteSands.elevation;
    for (double d = kTerrainPlateauRadius; d <= kTerrainPlateauRadius + kTerrainTransition + 1000.0; d += 250.0) {
        northOf(whiteSands, d, lat, lon);
        const double e = terrainElevation(sites, lat, lon);
        EXPECT_LE(e, last + 1e-9) << d;
        EXPECT_LT(last - e, 25.0) << d; // 250 m apart: under 6 deg of slope anywhere
        last = e;
    }
    EXPECT_EQ(last, 0.0);
    EXPECT_EQ(terrainElevation({}, whiteSands.latitude, whiteSands.longitude), 0.0);
    EXPECT_EQ(World().surfaceElevation(whiteSands.latitude, whiteSands.longitude), 0.0);
}

// Hunts gear that rests on the sphere under the terrain, or a contact check
// that waits for the sphere: started on its gear at White Sands the vessel
// stays on the lakebed; dropped 0.5 m it touches down there and settles.
TEST(WorldTerrain, GearRestsAndTouchesDownOnTheTerrain) {
    const TerrainSite& whiteSands = landingSiteTerrain()[2];
    World w = terrainWorld(whiteSands.latitude, whiteSands.longitude);
    const double h0 = w.altitude();
    EXPECT_GT(h0, whiteSands.elevation);
    EXPECT_LT(h0, whiteSands.elevation + 10.0);
    EXPECT_DOUBLE_EQ(w.terrainBelow(), whiteSands.elevation);
    run(w, 5.0);
    EXPECT_NEAR(w.altitude(), h0, 0.01);
    EXPECT_TRUE(w.stopped());
    EXPECT_FALSE(w.touchdown().happened);

    BodyState s = w.state();
    s.position += 0.5 * unit(s.position);
    w.setState(s);
    run(w, 5.0);
    EXPECT_TRUE(w.touchdown().happened);
    EXPECT_FALSE(w.touchdown().hard);
    EXPECT_FALSE(w.crashed());
    EXPECT_NEAR(w.altitude(), h0, 0.01);
}
