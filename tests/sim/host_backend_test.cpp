// The simulated host's Orbiter half, called through the host layer as the
// module calls it: objects and names, the vessel's handles, the custom
// command menu and the dialogs.
#include "sim/host/sim_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using simhost::SimHost;

struct Backend : ::testing::Test {
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(simworld::loadVesselData(std::string(DOVRANE_DATA_DIR) + "/vessels/shuttle.cfg", vesselData, error)) << error;
        world.setVessel(vesselData);
        world.setMjd(60676.5);
        simworld::OrbitStart orbit;
        world.startInOrbit(orbit);
        host = std::make_unique<SimHost>(world, windows, "/tmp/host-folder", false);
        host->install();
    }
    void TearDown() override { host.reset(); }

    simworld::VesselData vesselData;
    simworld::World world;
    HeadlessWindows windows;
    std::unique_ptr<SimHost> host;
};

int gCommandRuns[2] = {0, 0};
void commandA(void*) { ++gCommandRuns[0]; }
void commandB(void* context) { gCommandRuns[1] += *static_cast<int*>(context); }

// Hunts: the planet not found by its name, the surface reference naming
// something else, a foreign handle answered as if it were the vessel.
TEST_F(Backend, ObjectsNamesAndForeignHandles) {
    char earthName[] = "Earth";
    char marsName[] = "Mars";
    OBJHANDLE earth = oapiGetObjectByName(earthName);
    ASSERT_NE(earth, nullptr);
    EXPECT_EQ(oapiGetObjectByName(marsName), nullptr);
    VESSEL* v = oapiGetFocusInterface();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetSurfaceRef(), earth);
    char name[80];
    oapiGetObjectName(v->GetSurfaceRef(), name, sizeof name);
    EXPECT_STREQ(name, "Earth");
    char tiny[3];
    oapiGetObjectName(earth, tiny, sizeof tiny); // truncated, still terminated
    EXPECT_STREQ(tiny, "Ea");

    double lng = 0, lat = 0, rad = 0;
    EXPECT_EQ(v->GetEquPos(lng, lat, rad), earth);
    EXPECT_NEAR(rad, simworld::kEarthRadius + world.altitude(), 1e-3);
    EXPECT_DOUBLE_EQ(v->GetAltitude(), world.altitude());
    EXPECT_NEAR(world.altitude(), 300000.0, 1.0);

    VECTOR3 p{};
    v->GetRelativePos(earth, p);
    const simworld::Vec3 w = world.relativePos();
    EXPECT_EQ(p.x, w.x);
    EXPECT_EQ(p.y, w.y);
    EXPECT_EQ(p.z, w.z);

    VESSEL stranger(reinterpret_cast<OBJHANDLE>(0x1234));
    EXPECT_EQ(stranger.GetAltitude(), 0.0);
    EXPECT_EQ(v->GetHandle(), host->vesselHandle());
    EXPECT_TRUE(oapiIsVessel(v->GetHandle()));
    EXPECT_FALSE(oapiIsVessel(stranger.GetHandle()));
    EXPECT_FALSE(oapiIsVessel(earth));
    double heading = -1.0;
    EXPECT_TRUE(oapiGetHeading(v->GetHandle(), &heading));
    EXPECT_EQ(heading, world.focusHeading());
    EXPECT_FALSE(oapiGetHeading(stranger.GetHandle(), &heading));
    EXPECT_EQ(stranger.GetThrusterCount(), 0u);
    v->GetRelativePos(reinterpret_cast<OBJHANDLE>(0x1234), p); // not a body of this host
    EXPECT_EQ(p.x, 0.0);

    EXPECT_FALSE(oapiCameraInternal());
    EXPECT_DOUBLE_EQ(oapiGetSimMJD(), 60676.5);
    world.step(43.2);
    EXPECT_NEAR(oapiGetSimMJD(), 60676.5 + 43.2 / 86400.0, 1e-9);
}

// Hunts: thruster handles that collide or are null, data of another
// thruster, a null handle for an empty default group (the host gives every
// default group its handle), group counts that are not the vessel's.
TEST_F(Backend, ThrusterHandlesNameTheWorldsThrusters) {
    VESSEL* v = oapiGetFocusInterface();
    const DWORD n = v->GetThrusterCount();
    ASSERT_EQ(n, vesselData.thrusters.size());
    ASSERT_GT(n, 0u);
    std::set<THRUSTER_HANDLE> seen;
    for (DWORD i = 0; i < n; ++i) {
        THRUSTER_HANDLE th = v->GetThrusterHandleByIndex(i);
        ASSERT_NE(th, nullptr);
        EXPECT_TRUE(seen.insert(th).second);
        VECTOR3 dir{};
        v->GetThrusterDir(th, dir);
        EXPECT_EQ(dir.x, vesselData.thrusters[i].direction.x);
        EXPECT_EQ(dir.z, vesselData.thrusters[i].direction.z);
        EXPECT_EQ(v->GetThrusterMax(th), vesselData.thrusters[i].maxThrust);
        EXPECT_EQ(v->GetThrusterIsp(th), vesselData.thrusters[i].isp);
    }
    EXPECT_EQ(v->GetThrusterHandleByIndex(n), nullptr);
    std::set<THGROUP_HANDLE> groups;
    for (int g = 0; g <= 14; ++g) {
        const THGROUP_HANDLE h = v->GetThrusterGroupHandle(static_cast<THGROUP_TYPE>(g));
        EXPECT_NE(h, nullptr) << g;
        EXPECT_TRUE(groups.insert(h).second) << g;
    }
    EXPECT_EQ(v->GetThrusterGroupHandle(static_cast<THGROUP_TYPE>(15)), nullptr);
    EXPECT_EQ(v->GetGroupThrusterCount(THGROUP_RETRO), 0u); // the shuttle has none: handle, but empty
    DWORD inGroups = 0;
    for (int g = 0; g <= 8; ++g) {
        const DWORD count = v->GetGroupThrusterCount(static_cast<THGROUP_TYPE>(g));
        EXPECT_EQ(count > 0, world.groupExists(g)) << g;
        inGroups += count;
    }
    DWORD grouped = 0;
    for (const simworld::ThrusterData& t : vesselData.thrusters) grouped += t.group >= 0 ? 1u : 0u;
    EXPECT_EQ(inGroups, grouped);
    v->SetThrusterGroupLevel(THGROUP_ATT_PITCHUP, 7.0); // the host clamps
    EXPECT_EQ(v->GetThrusterGroupLevel(THGROUP_ATT_PITCHUP), world.groupExists(3) ? 1.0 : 0.0);
}

// Hunts: a command run by the wrong label or with the wrong context, one
// still run after it was unregistered; dialogs not reaching the stand-in.
TEST_F(Backend, CustomCommandsAndDialogs) {
    gCommandRuns[0] = gCommandRuns[1] = 0;
    int three = 3;
    char labelA[] = "Alpha", descA[] = "first", labelB[] = "Dovrane", descB[] = "second";
    const DWORD a = oapiRegisterCustomCmd(labelA, descA, commandA, nullptr);
    const DWORD b = oapiRegisterCustomCmd(labelB, descB, commandB, &three);
    EXPECT_NE(a, b);
    EXPECT_TRUE(host->runCustomCommand("Dovrane"));
    EXPECT_EQ(gCommandRuns[0], 0);
    EXPECT_EQ(gCommandRuns[1], 3);
    EXPECT_FALSE(host->runCustomCommand("dovrane"));
    EXPECT_TRUE(oapiUnregisterCustomCmd(static_cast<int>(b)));
    EXPECT_FALSE(host->runCustomCommand("Dovrane"));
    EXPECT_FALSE(oapiUnregisterCustomCmd(static_cast<int>(b)));

    HWND status = oapiOpenDialog(nullptr, 102, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; });
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(windows.findDialog(102), status);
    EXPECT_EQ(oapiDefDialogProc(status, WM_COMMAND, 0, 0), 0);
    oapiCloseDialog(status);
    EXPECT_EQ(windows.findDialog(102), nullptr);
    EXPECT_EQ(oapiOpenDialog(nullptr, 999, nullptr), nullptr);
}

// Hunts a key queued to the next step instead of handled at once, a press
// answered 0 as if the vessel had not taken it, a gear that only lowers on a
// vessel whose key toggles it, and other keys, releases or foreign vessels
// working the gear.
TEST_F(Backend, GearKeyIsHandledAtOnceAndTogglesAsTheVesselFileSays) {
    VESSEL* v = oapiGetFocusInterface();
    constexpr DWORD kKeyU = 0x16; // the host's key codes
    constexpr DWORD kKeyG = 0x22;
    EXPECT_EQ(v->SendBufferedKey(kKeyU, true), 0);
    EXPECT_EQ(v->SendBufferedKey(kKeyG, false), 0);
    VESSEL stranger(reinterpret_cast<OBJHANDLE>(0x1234));
    EXPECT_EQ(stranger.SendBufferedKey(kKeyG, true), 0); // no vessel of this host's
    world.step(0.02);
    EXPECT_EQ(world.gearPosition(), 0.0);
    EXPECT_EQ(v->SendBufferedKey(kKeyG, true), 1); // pressed during this step's opcPreStep
    world.step(0.02);                                // and acting in this very step
    const double lowered = world.gearPosition();
    EXPECT_GT(lowered, 0.0);
    EXPECT_EQ(v->SendBufferedKey(kKeyG, true), 1); // the shuttle's key toggles: going up again
    world.step(0.02);
    EXPECT_LT(world.gearPosition(), lowered);

    // A vessel whose key only lowers: a second press keeps it going down.
    simworld::VesselData lowerOnly = vesselData;
    lowerOnly.gearKeyToggles = false;
    world.setVessel(lowerOnly);
    world.startInOrbit(simworld::OrbitStart{});
    EXPECT_EQ(v->SendBufferedKey(kKeyG, true), 1);
    world.step(0.02);
    EXPECT_EQ(v->SendBufferedKey(kKeyG, true), 1);
    world.step(0.02);
    EXPECT_NEAR(world.gearPosition(), 0.04 / vesselData.gearTime, 1e-12);
}

// Hunts a wheel-brake level acting in the step it was set (the host applies
// it from the next), and a one-step level that overwrites the permanent one
// instead of standing over it for one step.
TEST_F(Backend, WheelbrakeActsFromTheNextStepAndKeepsItsLevelsApart) {
    VESSEL* v = oapiGetFocusInterface();
    v->SetWheelbrakeLevel(0.5, 0, true);
    EXPECT_EQ(world.wheelbrake(1), 0.0); // set in this step's opcPreStep: not in its physics
    world.step(0.02);
    EXPECT_EQ(world.wheelbrake(1), 0.5);
    EXPECT_EQ(world.wheelbrake(2), 0.5);
    v->SetWheelbrakeLevel(1.0, 2, false); // the right brake, for one step
    EXPECT_EQ(world.wheelbrake(2), 0.5);
    world.step(0.02);
    EXPECT_EQ(world.wheelbrake(1), 0.5);
    EXPECT_EQ(world.wheelbrake(2), 1.0);
    world.step(0.02); // back to the permanent level
    EXPECT_EQ(world.wheelbrake(2), 0.5);
    v->SetWheelbrakeLevel(std::nan(""), 0, true); // refused, counted
    v->SetWheelbrakeLevel(3.0, 1, true);          // held to 1
    world.step(0.02);
    EXPECT_EQ(world.nonFiniteInputs(), 1);
    EXPECT_EQ(world.wheelbrake(1), 1.0);
    EXPECT_EQ(world.wheelbrake(2), 0.5);
}

} // namespace
