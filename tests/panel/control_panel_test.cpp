// The control panel and the status window as the pilot uses them: opened
// through the custom command, then clicked, typed into and chosen from.
#include "panel/control_panel.h"

#include "host/step_driver.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct ControlPanelTest : ::testing::Test {
    TestHost host;
    PluginState& s = gPluginState;
    HWND panel = nullptr;

    // The pilot loads the module and runs the custom command over the
    // catalogue fixture (default base: a 3 000 m runway pointing north),
    // which holds no entry profile: a row of one stands for it, so that
    // the autopilot flies.
    void SetUp() override {
        host.hostFolder = fixturePath("sites");
        host.startModule();
        s.profileTable.altitude[0] = 8000;
        s.profileTable.distance[0] = 3000;
        s.profileTable.altitude[1] = kProfileEndMarker;
        ASSERT_TRUE(host.runCustomCommand());
        panel = host.panel();
        ASSERT_NE(panel, nullptr);
    }
    std::string text(int id) const { return host.windows.controlText(panel, id); }
};

// Hunts wrong formats, a wrong field behind a control, and enables or
// selectors that do not show the settings as the panel opens.
TEST_F(ControlPanelTest, NewPanelShowsTheDefaults) {
    EXPECT_EQ(text(IDC_EI_DISTANCE), "8.06");
    EXPECT_EQ(text(IDC_ENTRY_AOA), "40.00");
    EXPECT_EQ(text(IDC_ENTRY_ROLL), "0.00");
    EXPECT_EQ(text(IDC_BURN_ROLL), "180.0");
    for (int id : {IDC_ENABLE_ROLL, IDC_ENABLE_PITCH, IDC_ENABLE_YAW, IDC_ENABLE_THRUST, IDC_ENABLE_DIRECTOR}) {
        EXPECT_TRUE(host.windows.isHighlighted(panel, id)) << id;
        EXPECT_FALSE(host.windows.isChecked(panel, id)) << id;
    }
    EXPECT_FALSE(host.windows.isHighlighted(panel, IDC_PREBURN_SEL));
    EXPECT_FALSE(host.windows.isHighlighted(panel, IDC_POSTBURN_SEL));
    EXPECT_EQ(s.vessel, host.focusVessel());
    EXPECT_EQ(host.windows.comboSelection(panel, IDC_BASE_LIST), 1);
    EXPECT_EQ(host.windows.comboItems(panel, IDC_RUNWAY_LIST), (std::vector<std::string>{"RW00", "RW18"}));
    EXPECT_NE(host.status(), nullptr);
}

// Hunts a selector that is drawn pressed from a pending request, or not from
// an armed one, when the panel is opened again.
TEST_F(ControlPanelTest, ReopenedPanelShowsTheArmedSelector) {
    s.modeRequest = kModeRequestPostBurn;
    ASSERT_TRUE(host.runCustomCommand());
    HWND again = host.panel();
    EXPECT_FALSE(host.windows.isHighlighted(again, IDC_PREBURN_SEL));
    EXPECT_TRUE(host.windows.isHighlighted(again, IDC_POSTBURN_SEL));
    s.modeRequest = kModeRequestPending | kModeRequestPostBurn;
    ASSERT_TRUE(host.runCustomCommand());
    EXPECT_FALSE(host.windows.isHighlighted(host.panel(), IDC_POSTBURN_SEL));
}

// Hunts a read-back that keeps the unrounded settings instead of the shown texts.
TEST_F(ControlPanelTest, PreBurnSelReadsTheRoundedTexts) {
    s.entryAoa = 40.004 * kRadPerDeg; // shown as "40.00"
    host.windows.click(panel, IDC_PREBURN_SEL);
    EXPECT_EQ(s.modeRequest, 0x101);
    EXPECT_DOUBLE_EQ(s.eiDistance, 8060000.0);
    EXPECT_DOUBLE_EQ(s.entryAoa, 40.0 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.entryRoll, 0.0);
    EXPECT_DOUBLE_EQ(s.burnRoll, 180.0 * kRadPerDeg);
}

// Hunts edits that take effect without the pre-burn SEL, and a non-number
// that turns a setting into garbage or infinity.
TEST_F(ControlPanelTest, EditsTakeEffectOnlyThroughThePreBurnSel) {
    host.windows.typeText(panel, IDC_ENTRY_AOA, "35.5");
    host.windows.typeText(panel, IDC_EI_DISTANCE, " 7.5 ");
    host.windows.click(panel, IDC_POSTBURN_SEL); // reads no field
    EXPECT_DOUBLE_EQ(s.entryAoa, 40.0 * kRadPerDeg);
    host.windows.click(panel, IDC_PREBURN_SEL);
    EXPECT_DOUBLE_EQ(s.entryAoa, 35.5 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.eiDistance, 7500000.0);

    host.windows.typeText(panel, IDC_ENTRY_AOA, "abc");
    host.windows.typeText(panel, IDC_EI_DISTANCE, "1e308");  // finite, but not in metres
    host.windows.typeText(panel, IDC_ENTRY_ROLL, "nan");
    host.windows.typeText(panel, IDC_BURN_PITCH, "");
    host.windows.click(panel, IDC_PREBURN_SEL); // unchecks
    host.windows.click(panel, IDC_PREBURN_SEL); // checks and reads
    EXPECT_EQ(s.modeRequest, 0x101);
    EXPECT_DOUBLE_EQ(s.entryAoa, 35.5 * kRadPerDeg);
    EXPECT_DOUBLE_EQ(s.eiDistance, 7500000.0);
    EXPECT_DOUBLE_EQ(s.entryRoll, 0.0);
    EXPECT_TRUE(std::isfinite(s.burnPitch));
}

struct FieldTextCase {
    int id;
    const char* text;
    double value;      // the setting afterwards, in the field's unit
    const char* shown; // the field's text afterwards; null: as typed
};

// Hunts a text taken as a number the pilot never typed: "7,50" read as 7.00
// (a read that stops at the comma), "7.5x" or "7500 km" read by their heads,
// a text cut off by the read. The comma is a decimal mark; a text that is
// not wholly one number keeps the setting and the field shows the setting.
TEST_F(ControlPanelTest, PreBurnSelTakesOnlyWholeNumbersWithPointOrComma) {
    const std::string longNumber = "7." + std::string(70, '0'); // beyond what the panel fetches
    const FieldTextCase cases[] = {
        {IDC_EI_DISTANCE, "7,50", 7.5, nullptr},
        {IDC_EI_DISTANCE, "7.50", 7.5, nullptr},
        {IDC_EI_DISTANCE, " 7,5\t", 7.5, nullptr},
        {IDC_EI_DISTANCE, ",5", 0.5, nullptr},
        {IDC_EI_DISTANCE, "+7,5e0", 7.5, nullptr},
        {IDC_ENTRY_AOA, "35,5", 35.5, nullptr},
        {IDC_ENTRY_ROLL, "-2,25", -2.25, nullptr},
        {IDC_BURN_ROLL, "170,5", 170.5, nullptr},
        {IDC_EI_DISTANCE, "7.5x", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "1,2,3", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "1.234,5", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "7.5 Mm", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "7500 km", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "7 5", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "  ", 8.0, "8.00"},
        {IDC_EI_DISTANCE, ",", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "+-7", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "inf", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "nan", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "0x10", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "1e400", 8.0, "8.00"},
        {IDC_EI_DISTANCE, "1e308", 8.0, "8.00"}, // a number, but no finite distance in metres
        {IDC_EI_DISTANCE, longNumber.c_str(), 8.0, "8.00"},
        {IDC_ENTRY_AOA, "35,5x", 40.0, "40.00"},
        {IDC_BURN_ROLL, "x", 180.0, "180.0"},
    };
    struct Setting {
        int id;
        double PluginState::*setting;
        double scale;
    };
    const Setting settings[] = {{IDC_EI_DISTANCE, &PluginState::eiDistance, 1.0e6},
                                {IDC_ENTRY_AOA, &PluginState::entryAoa, kRadPerDeg},
                                {IDC_ENTRY_ROLL, &PluginState::entryRoll, kRadPerDeg},
                                {IDC_BURN_ROLL, &PluginState::burnRoll, kRadPerDeg}};
    for (const FieldTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        s.eiDistance = 8.0e6;
        s.entryAoa = 40.0 * kRadPerDeg;
        s.entryRoll = 0.0;
        s.burnRoll = 180.0 * kRadPerDeg;
        host.windows.typeText(panel, c.id, c.text);
        if (host.windows.isChecked(panel, IDC_PREBURN_SEL)) {
            host.windows.click(panel, IDC_PREBURN_SEL);
        }
        host.windows.click(panel, IDC_PREBURN_SEL); // checks and reads
        for (const Setting& setting : settings) {
            if (setting.id == c.id) {
                EXPECT_DOUBLE_EQ(s.*setting.setting, c.value * setting.scale);
            }
        }
        EXPECT_EQ(text(c.id), c.shown != nullptr ? c.shown : c.text);
    }
}

// Hunts selectors that do not exclude each other or that leave a request
// armed when unchecked.
TEST_F(ControlPanelTest, TheTwoSelButtonsExcludeEachOther) {
    host.windows.click(panel, IDC_PREBURN_SEL);
    EXPECT_EQ(s.modeRequest, 0x101);
    host.windows.click(panel, IDC_POSTBURN_SEL);
    EXPECT_EQ(s.modeRequest, 0x102);
    EXPECT_FALSE(host.windows.isChecked(panel, IDC_PREBURN_SEL));
    EXPECT_TRUE(host.windows.isChecked(panel, IDC_POSTBURN_SEL));
    host.windows.click(panel, IDC_PREBURN_SEL);
    EXPECT_EQ(s.modeRequest, 0x101);
    EXPECT_FALSE(host.windows.isChecked(panel, IDC_POSTBURN_SEL));
    host.windows.click(panel, IDC_PREBURN_SEL);
    EXPECT_EQ(s.modeRequest, 0);
}

// Hunts an enable whose flag and check drift apart.
TEST_F(ControlPanelTest, EachEnablePressInvertsItsFlag) {
    struct Enable {
        int id;
        std::uint8_t PluginState::*flag;
    } enables[] = {{IDC_ENABLE_ROLL, &PluginState::enableRoll},
                   {IDC_ENABLE_PITCH, &PluginState::enablePitch},
                   {IDC_ENABLE_YAW, &PluginState::enableYaw},
                   {IDC_ENABLE_THRUST, &PluginState::enableThrust},
                   {IDC_ENABLE_DIRECTOR, &PluginState::enableFlightDirector}};
    for (const Enable& e : enables) {
        host.windows.click(panel, e.id);
        EXPECT_EQ(s.*e.flag, 0) << e.id;
        EXPECT_FALSE(host.windows.isChecked(panel, e.id)) << e.id;
        host.windows.click(panel, e.id);
        EXPECT_EQ(s.*e.flag, 1) << e.id;
        EXPECT_TRUE(host.windows.isChecked(panel, e.id)) << e.id;
    }
}

// Hunts a base or runway change on a notification that is no accepted selection.
TEST_F(ControlPanelTest, ComboNotificationsOtherThanNineChangeNothing) {
    s.hacSide = -1;
    const double threshold = s.thresholdLat;
    SendDlgItemMessageA(panel, IDC_BASE_LIST, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageA(panel, IDC_RUNWAY_LIST, CB_SETCURSEL, 1, 0);
    for (WORD notification : {CBN_SELCHANGE, CBN_DROPDOWN, WORD{0}, WORD{10}}) {
        host.windows.sendCommand(panel, IDC_BASE_LIST, notification);
        host.windows.sendCommand(panel, IDC_RUNWAY_LIST, notification);
    }
    EXPECT_EQ(s.baseIndex, 1);
    EXPECT_EQ(s.runwayIndex, 0);
    EXPECT_EQ(s.thresholdLat, threshold);
    EXPECT_EQ(s.hacSide, -1);
}

// Hunts a base choice that keeps the old direction, a runway choice that
// resets the HAC side, and typed runway text that indexes the table.
TEST_F(ControlPanelTest, ChoosingBaseAndRunway) {
    ASSERT_TRUE(host.windows.chooseComboItem(panel, IDC_RUNWAY_LIST, 1));
    EXPECT_EQ(s.runwayIndex, 1);
    EXPECT_NEAR(s.runwayBearing, kHalfTurn, 1e-9);

    s.hacSide = -1;
    ASSERT_TRUE(host.windows.chooseComboItem(panel, IDC_BASE_LIST, 3)); // six directions
    EXPECT_EQ(s.baseIndex, 3);
    EXPECT_EQ(s.runwayIndex, 0);
    EXPECT_EQ(s.hacSide, 1);
    EXPECT_EQ(host.windows.comboItems(panel, IDC_RUNWAY_LIST),
              (std::vector<std::string>{"RW34", "RW16", "RW09", "RW27", "RW09", "RW27"}));

    s.hacSide = -1;
    ASSERT_TRUE(host.windows.chooseComboItem(panel, IDC_RUNWAY_LIST, "RW09"));
    EXPECT_EQ(s.runwayIndex, 2);
    EXPECT_NEAR(s.runwayBearing, kQuarterTurn, 1e-6);
    EXPECT_EQ(s.hacSide, -1);

    host.windows.typeText(panel, IDC_RUNWAY_LIST, "RW99");
    host.windows.sendCommand(panel, IDC_RUNWAY_LIST, CBN_SELENDOK);
    EXPECT_EQ(s.runwayIndex, 2);

    // A base of the later block is not listed (the host reads only the first).
    EXPECT_FALSE(host.windows.chooseComboItem(panel, IDC_BASE_LIST, "Later"));
    EXPECT_EQ(s.baseIndex, 3);
    EXPECT_EQ(host.windows.comboItems(panel, IDC_RUNWAY_LIST).size(), 6u);
}

// Hunts a base choice that finds its planet through a vessel the host has
// deleted since the panel opened: the capture is dropped before any call,
// the runways stay as they were, and the status line says so at once.
TEST_F(ControlPanelTest, BaseChoiceAfterTheVesselWasDeletedTouchesNoVessel) {
    EXPECT_EQ(s.vesselHandle, host.focusVessel()->GetHandle());
    host.vesselDeleted = true;
    ASSERT_TRUE(host.windows.chooseComboItem(panel, IDC_BASE_LIST, 3));
    EXPECT_EQ(host.deletedVesselCalls, 0);
    EXPECT_EQ(s.vessel, nullptr);
    EXPECT_EQ(host.windows.comboItems(panel, IDC_RUNWAY_LIST), (std::vector<std::string>{"RW00", "RW18"}));
    // Shown at once, between steps: a paused host runs none.
    EXPECT_EQ(host.windows.controlText(host.status(), IDC_STATUS_TEXT), "Vessel lost");
}

// Hunts attitude thrusters left firing on a vessel the pilot leaves: the
// panel reopened over another vessel stops the groups the hold set on the
// first (and only those), unless the host has deleted it, which is never
// called; reopened over the same vessel, nothing is stopped.
TEST_F(ControlPanelTest, ReopenedOverAnotherVesselStopsTheFirstVesselsHeldGroups) {
    const struct {
        bool switchFocus, deleteFirst;
    } cases[] = {{true, false}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switchFocus ? (c.deleteFirst ? "first deleted" : "other vessel") : "same vessel");
        captureVessel(s, host.focusVessel());
        host.focusOnOther = false;
        host.vesselDeleted = false;
        for (double& level : host.vessel.groupLevel) {
            level = 0.0;
        }
        // In orbit, holding the entry attitude with thrusters.
        s.orbitPhase = kOrbitPhaseEntryAttitude;
        host.vessel.altitude = 130000.0;
        host.vessel.airspeed = 7700.0;
        host.vessel.relativePos = {6500000.0, 0.0, 0.0};
        host.vessel.bank = 0.05;
        host.vessel.angularVel = {0.05, -0.05, 0.05}; // turning on every axis
        host.step(5.0, 0.02);
        const TestVesselState firing = host.vessel;
        const std::uint8_t held = s.heldAttitudeGroups;
        ASSERT_NE(held, 0);
        host.windows.click(panel, IDC_CLOSE);
        host.focusOnOther = c.switchFocus;
        host.vesselDeleted = c.deleteFirst;
        host.clearRecords();
        host.deletedVesselCalls = 0;

        ASSERT_TRUE(host.runCustomCommand());
        panel = host.panel();

        EXPECT_EQ(s.vessel, c.switchFocus ? host.focusInterface() : host.focusVessel());
        EXPECT_EQ(host.deletedVesselCalls, 0);
        for (int group = THGROUP_ATT_PITCHUP; group <= THGROUP_ATT_BANKRIGHT; ++group) {
            const bool stopped = c.switchFocus && !c.deleteFirst;
            EXPECT_EQ(host.vessel.groupLevel[group], stopped ? 0.0 : firing.groupLevel[group]) << group;
            EXPECT_EQ(host.otherVessel.groupLevel[group], 0.0) << group;
        }
        for (const GroupLevelRecord& r : host.levelSets) {
            EXPECT_EQ(r.level, 0.0) << r.group;
            EXPECT_NE(firing.groupLevel[r.group], 0.0) << r.group; // only the groups that fired
        }
        EXPECT_EQ(s.heldAttitudeGroups, c.switchFocus ? 0 : held);
    }
}

// Hunts a close that changes fields or a close command that is not handled.
TEST_F(ControlPanelTest, CloseCommandsCloseTheirDialog) {
    HWND status = host.status();
    host.windows.click(panel, IDC_CLOSE);
    EXPECT_FALSE(host.windows.isOpen(panel));
    EXPECT_EQ(s.panelWindow, panel);
    EXPECT_EQ(host.windows.sendCommand(status, IDC_CLOSE, 0), 1);
    EXPECT_FALSE(host.windows.isOpen(status));
}

// Hunts status colours other than green on black and a missing brush.
TEST_F(ControlPanelTest, StatusLineIsGreenOnBlack) {
    HDC dc = host.windows.getDC(host.status());
    const INT_PTR brush = host.windows.sendMessage(host.status(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0);
    EXPECT_EQ(brush, reinterpret_cast<INT_PTR>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(host.windows.textColor(dc), 0x00FF00u);
    EXPECT_EQ(host.windows.backgroundColor(dc), 0x000000u);
    host.windows.releaseDC(host.status(), dc);
}

} // namespace
