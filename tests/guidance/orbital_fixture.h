// Shared set-up of the orbital guidance tests: a test host with the focus
// vessel captured, the status window open and the settings at their
// defaults, and helpers to read what the autopilot commanded.
#pragma once

#include "guidance/orbital_guidance.h"
#include "host/step_driver.h"
#include "panel/control_panel.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Two orbital-manoeuvring engines of a Shuttle-class vehicle: 26.7 kN each at
// a specific impulse of 316 s (NASA Shuttle Press Kit, OMS).
constexpr double kTestBurnThrust = 2.0 * 26700.0;           // N
constexpr double kTestBurnMassFlow = kTestBurnThrust / (316.0 * 9.80665); // kg/s
constexpr double kTestVesselMass = 100000.0;                 // kg

class OrbitalTest : public ::testing::Test {
protected:
    TestHost host;
    PluginState& s = gPluginState;

    void SetUp() override {
        initSettings(s);
        captureVessel(s, host.focusVessel());
        s.statusWindow = host.windows.createDialog(IDD_STATUS_WINDOW, statusDialogProc, nullptr);
        ASSERT_NE(s.statusWindow, nullptr);
        s.burnThrust = kTestBurnThrust;
        s.burnMassFlow = kTestBurnMassFlow;
        s.burnGroup = 0;
        host.vessel.hasGroup[THGROUP_RETRO] = true;
    }

    std::string status() { return host.statusText(); }

    // Levels set on one group, in order.
    std::vector<double> levelsOf(int group) const {
        std::vector<double> levels;
        for (const GroupLevelRecord& r : host.levelSets) {
            if (r.group == group) {
                levels.push_back(r.level);
            }
        }
        return levels;
    }
};
