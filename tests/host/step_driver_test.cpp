// The step driver: reset at simulation time zero, the U-key engage state
// machine, the samples and the split between orbital and atmospheric
// guidance, and the module's entry points around them.
#include "host/step_driver.h"

#include "host/status_line.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A module with its panel open over a vessel in flight; the panel handle is
// a dialog of the stand-in so that the driver runs.
class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        host.startModule();
        s.panelWindow = host.windows.createDialog(IDD_STATUS_WINDOW, nullptr, nullptr);
        s.statusWindow = host.windows.createDialog(IDD_STATUS_WINDOW, nullptr, nullptr);
        captureVessel(s, host.focusVessel());
        s.runwayTable.entryCount = 1; // a runway of the host's files loaded
        s.profileTable.altitude[0] = 8000; // and a profile of one row
        s.profileTable.speed[0] = 7000;
        s.profileTable.distance[0] = 3000;
        s.profileTable.altitude[1] = kProfileEndMarker;
        host.vessel.altitude = 130000.0;
        host.vessel.airspeed = 7700.0;
    }
    void pressU(bool down) { host.windows.setKeyDown('U', down); }
    // Levels the driver set on groups 3 to 8, in call order.
    std::vector<int> attitudeGroupsZeroed() const {
        std::vector<int> groups;
        for (const GroupLevelRecord& r : host.levelSets) {
            if (r.group >= 3 && r.level == 0.0) {
                groups.push_back(r.group);
            }
        }
        return groups;
    }

    TestHost host;
    PluginState& s = gPluginState;
};

// Hunts a reset that waits for the panel, fires at a time that is merely close
// to zero, or misses one of the memories it clears.
TEST_F(Driver, ResetOnlyAtExactlyZeroAndEvenWithPanelClosed) {
    s.panelWindow = nullptr;
    s.engageState = kEngageReleased;
    s.orbitPhase = kOrbitPhaseCoasting;
    s.command.aoaCommand = 0.1;
    host.vessel.aoa = 0.3;
    host.vessel.airspeed = 123.0;
    double PluginState::*const zeroed[] = {&PluginState::prevRollAngle,     &PluginState::prevSideslip,
                                           &PluginState::prevVerticalSpeed, &PluginState::verticalSpeed,
                                           &PluginState::prevHeadingError,  &PluginState::bankSign};
    for (double PluginState::*field : zeroed) {
        s.*field = 0.5;
    }
    s.command.bankCommand = 0.5;
    host.step(1e-9, 0.02);
    EXPECT_EQ(s.engageState, kEngageReleased);
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseCoasting);
    host.step(0.0, 0.02);
    EXPECT_EQ(s.engageState, kEngaged);
    EXPECT_EQ(s.orbitPhase, kOrbitPhaseOrienting);
    EXPECT_EQ(s.command.aoaCommand, 0.6981317);
    EXPECT_EQ(s.prevAoa, 0.3);
    EXPECT_EQ(s.prevAirspeed, 123.0);
    for (double PluginState::*field : zeroed) {
        EXPECT_EQ(s.*field, 0.0);
    }
    EXPECT_EQ(s.command.bankCommand, 0.0);
}

// With no vessel captured the reset still runs but asks the host nothing.
TEST_F(Driver, ResetWithoutVesselMakesNoQuery) {
    s.vessel = nullptr;
    s.prevAirspeed = 5.0;
    host.vesselQueries = 0;
    host.step(0.0, 0.02);
    EXPECT_EQ(host.vesselQueries, 0);
    EXPECT_EQ(s.prevAirspeed, 5.0);
    EXPECT_EQ(s.engageState, kEngaged);
}

// Hunts a driver that reacts to the key or samples the vessel before the panel was ever opened.
TEST_F(Driver, ClosedPanelIgnoresTheKeyAndSamplesNothing) {
    s.panelWindow = nullptr;
    host.step(0.0, 0.02);
    host.vesselQueries = 0;
    pressU(true);
    host.step(0.02, 0.02);
    pressU(false);
    host.step(0.04, 0.02);
    EXPECT_EQ(s.engageState, kEngaged);
    EXPECT_EQ(host.vesselQueries, 0);
}

// The whole U cycle: hold and release while engaged, then engage again.
TEST_F(Driver, EngageKeyStateMachine) {
    struct Step {
        bool uDown;
        std::uint8_t state;
        bool guidanceRuns; // the step samples the vessel
    };
    const Step steps[] = {
        {false, kEngaged, true},
        {true, kEngageKeyHeldWhileEngaged, true},  // held: guidance still runs
        {true, kEngageKeyHeldWhileEngaged, true},
        {false, kEngageReleased, false},           // release takes effect on key up
        {false, kEngageReleased, false},
        {true, kEngageKeyHeldAfterRelease, true},  // runs already while the key goes down
        {false, kEngaged, true},
    };
    double t = 1.0;
    for (const Step& step : steps) {
        pressU(step.uDown);
        host.vessel.altitude += 1.0;
        host.step(t, 0.02);
        t += 0.02;
        EXPECT_EQ(s.engageState, step.state) << "at t=" << t;
        EXPECT_EQ(s.altitude == host.vessel.altitude, step.guidanceRuns) << "at t=" << t;
    }
}

// Releasing blanks the status line and zeroes the attitude pairs in their order,
// but leaves a burn that is firing alone.
TEST_F(Driver, ReleaseBlanksStatusAndZeroesAttitudeGroupsOnly) {
    host.windows.setDlgItemText(s.statusWindow, IDC_STATUS_TEXT, "Burning");
    s.engageState = kEngageKeyHeldWhileEngaged;
    host.clearRecords();
    host.step(2.0, 0.02);
    EXPECT_EQ(s.engageState, kEngageReleased);
    EXPECT_EQ(host.windows.controlText(s.statusWindow, IDC_STATUS_TEXT), " ");
    EXPECT_EQ(attitudeGroupsZeroed(), (std::vector<int>{4, 3, 7, 8, 5, 6}));
    for (const GroupLevelRecord& r : host.levelSets) {
        EXPECT_GE(r.group, 3) << "a burn group was touched by the release";
    }
}

// Hunts a status window written with every text a step sets (a host shows each write: the
// texts the step replaces flash), or showing other than the last one: a step beyond the longest
// flown host step sets its phase's text, then "Time acceleration too high", in one write.
TEST_F(Driver, OneStatusWriteAStepWithTheLastTextSet) {
    host.vessel.altitude = 30000.0;
    host.vessel.airspeed = 700.0;
    host.vessel.horizonAirspeed = {0.0, -50.0, 700.0};
    host.windows.setDlgItemText(s.statusWindow, IDC_STATUS_TEXT, "");
    const int before = host.windows.textWriteCount(s.statusWindow, IDC_STATUS_TEXT);
    host.step(2.0, 0.5);
    EXPECT_GE(s.statusTextCount, 2);
    EXPECT_EQ(host.windows.textWriteCount(s.statusWindow, IDC_STATUS_TEXT), before + 1);
    EXPECT_EQ(host.windows.controlText(s.statusWindow, IDC_STATUS_TEXT), "Time acceleration too high");
    host.step(2.5, 0.5); // the same text again: not written again
    EXPECT_EQ(host.windows.textWriteCount(s.statusWindow, IDC_STATUS_TEXT), before + 1);
}

// Hunts the post of the status line: a text the window shows written again, a text longer than
// the window's fetch rewritten every step, more texts than a step keeps losing the last, a
// closed window or a null text reaching the host.
TEST_F(Driver, StatusPostShowsTheLastTextOnlyWhenItChanges) {
    const HWND window = s.statusWindow;
    auto writes = [&] { return host.windows.textWriteCount(window, IDC_STATUS_TEXT); };
    const int before = writes();
    beginStatusStep(s);
    setStatusLine(s, "Orienting");
    setStatusLine(s, nullptr);
    setStatusLine(s, "Burning");
    postStatusLine(s);
    postStatusLine(s);
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(host.windows.controlText(window, IDC_STATUS_TEXT), "Burning");

    const std::string longText(85, 'x'); // longer than the 79 characters fetched before
    for (int step = 0; step < 2; ++step) {
        beginStatusStep(s);
        setStatusLine(s, longText.c_str());
        postStatusLine(s);
    }
    EXPECT_EQ(writes(), before + 2);
    EXPECT_EQ(host.windows.controlText(window, IDC_STATUS_TEXT), longText);

    beginStatusStep(s);
    for (int i = 0; i < kStatusTextsPerStep + 3; ++i) {
        setStatusLine(s, ("Text " + std::to_string(i)).c_str());
    }
    postStatusLine(s);
    EXPECT_EQ(s.statusTextCount, kStatusTextsPerStep);
    EXPECT_EQ(host.windows.controlText(window, IDC_STATUS_TEXT), "Text " + std::to_string(kStatusTextsPerStep + 2));

    beginStatusStep(s);
    postStatusLine(s); // a step that set nothing leaves the window alone
    EXPECT_EQ(host.windows.controlText(window, IDC_STATUS_TEXT), "Text " + std::to_string(kStatusTextsPerStep + 2));
    s.statusWindow = nullptr;
    setStatusLine(s, "Rollout");
    postStatusLine(s);
    EXPECT_EQ(writes(), before + 3);
}

// Hunts guidance running on a vessel that is at rest (airspeed floor).
TEST_F(Driver, AirspeedBelowFloorStoresSamplesOnly) {
    host.vessel.altitude = 10.0;
    host.vessel.airspeed = 0.49;
    host.clearRecords();
    host.vesselQueries = 0;
    host.step(3.0, 0.02);
    EXPECT_EQ(s.altitude, 10.0);
    EXPECT_EQ(s.airspeed, 0.49);
    EXPECT_EQ(host.vesselQueries, 3); // mass, altitude, airspeed
    EXPECT_TRUE(host.forces.empty());
    EXPECT_TRUE(host.levelSets.empty());
}

// Hunts an off-by-one in the regime split: exactly 122 km belongs to the atmosphere.
TEST_F(Driver, RegimeSplitAt122Km) {
    struct Case {
        double altitude;
        bool atmospheric;
    };
    const Case cases[] = {{122000.0, true}, {121999.0, true}, {122000.5, false}};
    double t = 5.0;
    for (const Case& c : cases) {
        s.simTime = -1.0;
        host.vessel.altitude = c.altitude;
        host.step(t, 0.02);
        // The atmospheric set-up records the step's time; the orbital guidance does not.
        EXPECT_EQ(s.simTime == t, c.atmospheric) << c.altitude;
        t += 0.02;
    }
}

// Hunts a datum mixed up between the host and the laws: over a runway
// 1 192.68 m up, the regime split stays at 122 km above the mean radius, and
// the height the laws fly is the host's altitude less the runway's elevation.
TEST_F(Driver, RegimeSplitOverTheMeanRadiusHeightsOverTheRunway) {
    s.runwayElevation = 1192.68;
    const double altitudes[] = {122000.0, 3000.0, 1192.68, 122000.5};
    double t = 5.0;
    for (const double altitude : altitudes) {
        s.simTime = -1.0;
        host.vessel.altitude = altitude;
        host.step(t, 0.02);
        EXPECT_EQ(s.simTime == t, altitude <= 122000.0) << altitude;
        EXPECT_EQ(s.altitude, altitude);
        EXPECT_EQ(s.heightAboveRunway, altitude - 1192.68) << altitude;
        t += 0.02;
    }
}

// Hunts attitude thrusters left firing into the atmosphere: the entry-attitude
// hold fires a roll group just above 122 km; before, the first atmospheric
// step left it firing (the control laws steer by forces only); now the
// hand-over sets that group, and only that one, to 0, once.
TEST_F(Driver, HandOverAt122KmStopsTheAttitudeGroupsTheHoldFired) {
    s.orbitPhase = kOrbitPhaseEntryAttitude;
    host.vessel.relativePos = {6493000.0, 0.0, 0.0};
    host.vessel.bank = 0.05; // rad: the hold rolls back toward wings level
    host.vessel.altitude = 122000.5;
    host.step(5.0, 0.02);
    ASSERT_GT(host.vessel.groupLevel[THGROUP_ATT_BANKRIGHT], 0.0);

    host.clearRecords();
    host.vessel.altitude = 121990.0;
    host.step(5.02, 0.02);
    std::vector<GroupLevelRecord> attitude;
    for (const GroupLevelRecord& r : host.levelSets) {
        if (r.group >= THGROUP_ATT_PITCHUP) {
            attitude.push_back(r);
        }
    }
    ASSERT_EQ(attitude.size(), 1u);
    EXPECT_EQ(attitude[0].group, THGROUP_ATT_BANKRIGHT);
    EXPECT_EQ(attitude[0].level, 0.0);

    host.clearRecords();
    host.step(5.04, 0.02);
    EXPECT_EQ(attitudeGroupsZeroed(), std::vector<int>{});
}

// A pending request restarts the phase once and keeps only its low byte.
TEST_F(Driver, ModeRequestConsumedOnce) {
    struct Case {
        std::int32_t request;
        std::int32_t phaseAfter;
        std::int32_t requestAfter;
    };
    const Case cases[] = {
        {0x102, kOrbitPhasePitchRate, 2}, {0x101, kOrbitPhaseOrienting, 1}, {0x103, kOrbitPhaseCoasting, 3},
        {2, kOrbitPhaseCoasting, 2}, // already consumed: no second restart
    };
    host.vessel.altitude = 500000.0;
    host.earthExists = false; // the orbital step ends at once, leaving the phase alone
    double t = 1.0;
    for (const Case& c : cases) {
        s.orbitPhase = kOrbitPhaseCoasting;
        s.modeRequest = c.request;
        host.step(t, 0.02);
        t += 0.02;
        EXPECT_EQ(s.orbitPhase, c.phaseAfter) << std::hex << c.request;
        EXPECT_EQ(s.modeRequest, c.requestAfter) << std::hex << c.request;
    }
}

// The D key draws the fixed test line with the selected pen.
TEST_F(Driver, DebugLineWhileDIsDown) {
    host.windows.clearDrawCalls();
    host.windows.setKeyDown('D', true);
    host.step(1.0, 0.02);
    const auto& calls = host.windows.drawCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, HeadlessWindows::DrawCall::MoveToCall);
    EXPECT_EQ(calls[0].args[0], 50);
    EXPECT_EQ(calls[0].args[1], 50);
    EXPECT_EQ(calls[1].kind, HeadlessWindows::DrawCall::LineToCall);
    EXPECT_EQ(calls[1].args[0], 150);
    EXPECT_EQ(calls[1].args[1], 150);
    EXPECT_EQ(calls[1].pen, s.directorPen);
}

// Opening or closing the render window stops the autopilot; a stale vessel
// is not queried; no drawing context or pen outlives it (a pen deleted while
// still selected leaks).
TEST_F(Driver, RenderWindowForgetsPanelAndVessel) {
    opcCloseRenderViewport();
    EXPECT_EQ(s.panelWindow, nullptr);
    EXPECT_EQ(s.vessel, nullptr);
    EXPECT_EQ(host.windows.liveDrawingContexts(), 0);
    EXPECT_EQ(host.windows.livePens(), 0);
    host.vesselQueries = 0;
    host.step(0.0, 0.02);
    EXPECT_EQ(host.vesselQueries, 0);
}

// Hunts a step that calls through the interface of a vessel the host deleted
// (a crash, a scenario editor): the capture is dropped first, nothing is
// commanded or asked, then or at a later reset, and the status line says so.
TEST_F(Driver, DeletedVesselIsDroppedBeforeAnyCall) {
    s.orbitPhase = kOrbitPhaseEntryAttitude;
    host.vessel.relativePos = {6500000.0, 0.0, 0.0};
    host.vessel.bank = 0.05;
    host.step(5.0, 0.02);
    ASSERT_FALSE(host.levelSets.empty()); // the hold was firing
    host.clearRecords();
    host.vesselDeleted = true;
    for (double t : {5.02, 5.04, 0.0}) {
        host.step(t, 0.02);
    }
    EXPECT_EQ(host.deletedVesselCalls, 0);
    EXPECT_TRUE(host.levelSets.empty());
    EXPECT_TRUE(host.forces.empty());
    EXPECT_EQ(s.vessel, nullptr);
    EXPECT_EQ(s.heldAttitudeGroups, 0);
    EXPECT_EQ(host.windows.controlText(s.statusWindow, IDC_STATUS_TEXT), "Vessel lost");
}

// Hunts a de-orbit or an approach flown toward 0 deg, 0 deg when the host's
// files gave no runway, or flown to no energy targets when the entry profile
// is missing or damaged (the entry flew on to crash 943 km past the
// threshold): neither guidance commands anything, in orbit armed or in the
// air, and the status line says why.
TEST_F(Driver, NoLandingSiteOrNoProfileCommandsNothing) {
    struct Case {
        bool site, profile;
        const char* status;
    };
    const Case cases[] = {{false, true, "No landing site loaded"}, {true, false, "No entry profile loaded"}};
    for (const Case& c : cases) {
        s.runwayTable.entryCount = c.site ? 1 : 0;
        s.profileTable.altitude[0] = c.profile ? 8000 : kProfileEndMarker;
        s.modeRequest = kModeRequestPending | kModeRequestPreBurn;
        s.enableFlightDirector = 1;
        for (double altitude : {300000.0, 10000.0}) {
            SCOPED_TRACE(std::string(c.status) + " at " + std::to_string(altitude));
            host.clearRecords();
            host.windows.setDlgItemText(s.statusWindow, IDC_STATUS_TEXT, "");
            host.vessel.altitude = altitude;
            host.vessel.horizonAirspeed = {150.0, -20.0, 100.0};
            host.vessel.dynPressure = 8000.0;
            host.step(5.0, 0.02);
            EXPECT_TRUE(host.levelSets.empty());
            EXPECT_TRUE(host.forces.empty());
            EXPECT_TRUE(host.windows.drawCalls().empty());
            EXPECT_EQ(host.windows.controlText(s.statusWindow, IDC_STATUS_TEXT), c.status);
        }
    }
}

// Hunts a second simulation session that flies on the first one's state (an
// armed sequence, a started burn timer, the approach flags), or one that
// loses the pilot's panel settings and site: opening the render window
// starts a new flight.
TEST_F(Driver, NewSessionStartsANewFlightKeepingThePilotsSettings) {
    // What the first flight left.
    s.modeRequest = kModeRequestPreBurn;
    s.orbitPhase = kOrbitPhaseBurn;
    s.burnTimerSet = 1;
    s.burnEndTime = 50.0;
    s.burnWindowAhead = 1;
    s.heldAttitudeGroups = 0x3F;
    s.onHac = s.onFinal = s.inFlare = s.touchedDown = 1;
    s.gearKeyState = 2;
    s.runwayOutOfReach = 1;
    s.shortAimShift = 964.0;
    s.hacSide = -1;
    s.command.pitchMode = 1;
    s.command.speedbrakeArmed = 1;
    s.lastPredictedDistance = 5.0;
    // The pilot's settings, the site and the profile.
    s.enableYaw = 0;
    s.burnPitch = 0.1;
    s.burnRoll = 0.2;
    s.entryAoa = 0.5;
    s.entryRoll = 0.05;
    s.eiDistance = 7500000.0;
    s.baseIndex = 3;
    s.runwayIndex = 1;
    s.thresholdLat = 0.48;
    s.runwayLength = 4500.0;
    s.runwayTable.entryCount = 2;
    s.runwayTable.entries[1].farEndLon = -1.4;
    s.configDir[0] = 'C';
    s.profileTable.altitude[0] = 123;
    const PluginState first = s;

    opcCloseRenderViewport();
    opcOpenRenderViewport(host.windows.createRenderWindow(800, 600), 800, 600, FALSE);

    const PluginState atLoad;
    EXPECT_EQ(s.modeRequest, 0);
    EXPECT_EQ(s.orbitPhase, atLoad.orbitPhase);
    EXPECT_EQ(s.burnTimerSet, 0);
    EXPECT_EQ(s.burnEndTime, 0.0);
    EXPECT_EQ(s.burnWindowAhead, 0);
    EXPECT_EQ(s.heldAttitudeGroups, 0);
    EXPECT_EQ(s.onHac + s.onFinal + s.inFlare + s.touchedDown, 0);
    EXPECT_EQ(s.gearKeyState, 0);
    EXPECT_EQ(s.runwayOutOfReach, 0);
    EXPECT_EQ(s.shortAimShift, -1.0);
    EXPECT_EQ(s.hacSide, 1);
    EXPECT_EQ(s.command.pitchMode, 0);
    EXPECT_EQ(s.command.speedbrakeArmed, 0);
    EXPECT_EQ(s.lastPredictedDistance, atLoad.lastPredictedDistance);
    EXPECT_EQ(s.vessel, nullptr);
    EXPECT_EQ(s.statusWindow, nullptr);
    EXPECT_EQ(s.customCommandId, first.customCommandId);

    EXPECT_EQ(s.enableYaw, 0);
    EXPECT_EQ(s.enableRoll, 1);
    EXPECT_EQ(s.burnPitch, 0.1);
    EXPECT_EQ(s.burnRoll, 0.2);
    EXPECT_EQ(s.entryAoa, 0.5);
    EXPECT_EQ(s.entryRoll, 0.05);
    EXPECT_EQ(s.eiDistance, 7500000.0);
    EXPECT_EQ(s.baseIndex, 3);
    EXPECT_EQ(s.runwayIndex, 1);
    EXPECT_EQ(s.thresholdLat, 0.48);
    EXPECT_EQ(s.runwayLength, 4500.0);
    EXPECT_EQ(s.runwayTable.entryCount, 2);
    EXPECT_EQ(s.runwayTable.entries[1].farEndLon, -1.4);
    EXPECT_EQ(s.configDir[0], 'C');
    EXPECT_EQ(s.profileTable.altitude[0], 123);
    EXPECT_NE(s.viewportDC, nullptr);
}

// The entry points register the command and set the settings defaults and the viewport.
TEST(EntryPoints, InitRegistersCommandAndDefaults) {
    TestHost host;
    host.startModule(1025, 700);
    const PluginState& s = gPluginState;
    EXPECT_TRUE(host.customCommandRegistered);
    EXPECT_EQ(host.customCommandLabel, "Dovrane");
    EXPECT_EQ(host.customCommandDescription, "De-orbit, re-entry, approach, and landing autopilot");
    EXPECT_DOUBLE_EQ(s.burnPitch, -15.0 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.burnRoll, 180.0 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.entryAoa, 40.0 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.reversalThreshold, 12.0 * kRadPerDeg);
    EXPECT_EQ(s.eiDistance, 8064000.0);
    EXPECT_EQ(s.baseIndex, 1);
    EXPECT_EQ(s.hacSide, 1);
    EXPECT_EQ(s.enableRoll + s.enablePitch + s.enableYaw + s.enableThrust + s.enableFlightDirector, 5);
    EXPECT_EQ(s.engageState, kEngaged);
    EXPECT_EQ(s.prevSimTime, -1.0);
    EXPECT_EQ(s.lastPredictedDistance, 99999999.0);
    EXPECT_EQ(s.viewportWidth, 1025);
    EXPECT_EQ(s.viewportHeight, 700);
    int style = -1;
    int width = 0;
    COLORREF colour = 0;
    ASSERT_TRUE(host.windows.penInfo(s.directorPen, style, width, colour));
    EXPECT_EQ(style, PS_SOLID);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(colour, 0x009B00u);
    EXPECT_EQ(host.windows.selectedPen(s.viewportDC), s.directorPen);
    EXPECT_EQ(host.windows.textColor(s.viewportDC), 0x00FF00u);
    EXPECT_EQ(host.windows.backgroundColor(s.viewportDC), 0u);
    EXPECT_EQ(host.windows.backgroundMode(s.viewportDC), TRANSPARENT);
}

// Hunts an unload that leaves the module's dialogs open (their procedure goes
// with the module's code) or keeps the command.
TEST(EntryPoints, ExitClosesTheOpenDialogsAndUnregisters) {
    TestHost host;
    host.startModule();
    ASSERT_TRUE(host.runCustomCommand());
    ASSERT_NE(host.panel(), nullptr);
    ASSERT_NE(host.status(), nullptr);
    opcDLLExit(nullptr);
    EXPECT_EQ(host.panel(), nullptr);
    EXPECT_EQ(host.status(), nullptr);
    EXPECT_EQ(gPluginState.panelWindow, nullptr);
    EXPECT_EQ(gPluginState.statusWindow, nullptr);
    EXPECT_FALSE(host.customCommandRegistered);
}

} // namespace
