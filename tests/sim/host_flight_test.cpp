// The host's main loop against a fake module: the order and arguments of
// the entry-point calls, the pilot's actions, the status transcript, the
// keys the module presses, and the measurements of the summary.
#include "sim/host/flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace simhost;

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// What the fake module saw and did.
struct FakeModuleLog {
    simworld::World* world = nullptr;
    std::vector<std::string> calls;  // entry points in call order (pre-steps once)
    std::vector<double> stepTimes;   // simt of every opcPreStep
    std::vector<double> worldTimes;  // the world's time when each opcPreStep came
    std::vector<double> gearAtStep;  // gear position seen at each opcPreStep
    double commandAt = -2.0;         // last simt before the custom command ran, -1 before any step
    DWORD viewportWidth = 0, viewportHeight = 0;
    HWND status = nullptr;
    double lastTime = -1.0;
    int gKeyStep = 25;               // step index at which the module presses G
    double burnStart = 0.5, burnEnd = 1.0; // s, the fake's burn
    double predictionUntil = -1.0;   // s: from the first step on, the prediction's text before, then the orientation's
};
FakeModuleLog gFake;

INT_PTR fakeDialogProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) { return oapiDefDialogProc(dlg, msg, w, l); }
void fakeCommand(void*) {
    gFake.commandAt = gFake.lastTime;
    gFake.status = oapiOpenDialog(nullptr, 102, fakeDialogProc, nullptr);
}
void fakeInit(HINSTANCE) {
    gFake.calls.push_back("init");
    static char label[] = "Dovrane";
    static char description[] = "fake";
    oapiRegisterCustomCmd(label, description, fakeCommand, nullptr);
}
void fakeExit(HINSTANCE) { gFake.calls.push_back("exit"); }
void fakeOpen(HWND, DWORD w, DWORD h, BOOL) {
    gFake.calls.push_back("open");
    gFake.viewportWidth = w;
    gFake.viewportHeight = h;
}
void fakeClose() { gFake.calls.push_back("close"); }
void fakePreStep(double simt, double, double) {
    if (gFake.calls.back() != "step") {
        gFake.calls.push_back("step");
    }
    gFake.lastTime = simt;
    gFake.stepTimes.push_back(simt);
    gFake.worldTimes.push_back(gFake.world->simTime());
    gFake.gearAtStep.push_back(gFake.world->gearPosition());
    VESSEL* v = oapiGetFocusInterface();
    v->SetThrusterGroupLevel(THGROUP_MAIN, simt >= gFake.burnStart && simt < gFake.burnEnd ? 1.0 : 0.0);
    const int index = static_cast<int>(gFake.stepTimes.size()) - 1;
    constexpr DWORD kKeyG = 0x22; // the host's key code
    if (index == gFake.gKeyStep) {
        v->SendBufferedKey(kKeyG, true);
    } else if (index == gFake.gKeyStep + 1) {
        v->SendBufferedKey(kKeyG, false);
    }
    if (gFake.status != nullptr && std::fabs(simt - 0.2) < 1e-9) {
        SetDlgItemTextA(gFake.status, 1004, "Orienting, Dist 1.00M");
    }
    if (gFake.status != nullptr && gFake.predictionUntil >= 0.0) {
        SetDlgItemTextA(gFake.status, 1004,
                        simt < gFake.predictionUntil ? "Dist 9.00M Cross    12km" : "Orienting, Dist 9.00M Cross    12km");
    }
}
// The prediction it "makes": latitude = the time of the step, so the test
// sees when the host read it; longitude fixed.
int fakeFlightFields(FlightFields* out, std::size_t size) {
    if (size != sizeof(FlightFields)) {
        return 0;
    }
    *out = FlightFields{};
    out->lastEiLatitude = gFake.lastTime * kDeg;
    out->lastEiLongitude = 0.5;
    return 1;
}

ModuleEntryPoints fakeModule() {
    ModuleEntryPoints m;
    m.dllInit = fakeInit;
    m.dllExit = fakeExit;
    m.preStep = fakePreStep;
    m.openRenderViewport = fakeOpen;
    m.closeRenderViewport = fakeClose;
    m.flightFields = fakeFlightFields;
    return m;
}

Scenario scenarioFrom(const std::string& text) {
    const ParseResult r = parseScenarioText(text, std::string(DOVRANE_SCENARIO_DIR) + "/test.scn");
    EXPECT_TRUE(r.scenario) << r.error;
    return r.scenario.value_or(Scenario{});
}

simworld::VesselData shuttle() {
    simworld::VesselData vesselData;
    std::string error;
    EXPECT_TRUE(simworld::loadVesselData(std::string(DOVRANE_DATA_DIR) + "/vessels/shuttle.cfg", vesselData, error)) << error;
    return vesselData;
}

std::string readAll(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) != nullptr) {
        text += buf;
    }
    return text;
}

// A fresh fake module and a run of `sc` against it, flown to its end without a transcript.
struct FakeRun {
    HeadlessWindows windows;
    std::unique_ptr<Flight> flight;

    explicit FakeRun(const Scenario& sc) {
        FlightOptions options;
        options.transcript = false;
        flight = std::make_unique<Flight>(sc, shuttle(), windows, fakeModule(), nullptr, options);
        gFake.world = &flight->world();
        flight->runToEnd();
    }
};

void resetFake() {
    gFake = FakeModuleLog{};
    gFake.calls.push_back("");
}

// Hunts: entry points out of the host's order, a first step not at exactly
// 0, opcPreStep after the physics step, the pilot's command run after the
// first step, a status change missing from the transcript, the G key
// reaching the gear in the same step or never, the burn-end prediction read
// at the wrong step, the entry-interface crossing not ending an `expect ei` run.
TEST(FlightLoop, HostDrivesTheModuleAsTheHostDoes) {
    resetFake();
    // Sliding down through 122 km: the crossing comes within seconds.
    const Scenario sc = scenarioFrom(
        "host ../data/host\nstep 0.02\ntime_limit 30\nviewport 800 600\n"
        "start atmosphere latitude 10 longitude 20 altitude 123km speed 7400 heading 90 fpa -3 aoa 40\n"
        "expect ei\nat 0 command \"Dovrane\"\n");
    HeadlessWindows windows;
    std::FILE* out = std::tmpfile();
    FlightOptions options;
    options.out = out;
    {
        Flight flight(sc, shuttle(), windows, fakeModule(), nullptr, options);
        gFake.world = &flight.world();
        flight.begin();
        flight.runToEnd();
        flight.end();
        const FlightSummary& s = flight.summary();

        EXPECT_EQ(s.result, FlightResult::EntryInterface);
        EXPECT_TRUE(s.expectationMet);
        EXPECT_TRUE(flight.actionProblems().empty());
        // 1000 m at about 7400 sin 3 deg = 387 m/s: some 2.6 s.
        EXPECT_NEAR(s.eiTime, 1000.0 / (7400.0 * std::sin(3.0 * kDeg)), 0.3);
        // The step in which the fake set the level back to 0.
        double stopStep = -1.0;
        for (double t : gFake.stepTimes) {
            if (t >= gFake.burnEnd) {
                stopStep = t;
                break;
            }
        }
        EXPECT_TRUE(s.burnEnded);
        EXPECT_EQ(s.burnEndTime, stopStep);
        // Read right after that step: the prediction the fake made in it.
        ASSERT_TRUE(s.eiPredictionKnown);
        EXPECT_NEAR(s.eiPredictedLatitude, stopStep * kDeg, 1e-12);
        EXPECT_NEAR(s.eiPredictedError, surfaceDistance(stopStep * kDeg, 0.5, s.eiLatitude, s.eiLongitude), 1e-6);
    }
    const std::vector<std::string> order = {"", "init", "open", "step", "close", "exit"};
    EXPECT_EQ(gFake.calls, order);
    EXPECT_EQ(gFake.viewportWidth, 800u);
    EXPECT_EQ(gFake.viewportHeight, 600u);
    ASSERT_GT(gFake.stepTimes.size(), 60u);
    EXPECT_EQ(gFake.stepTimes[0], 0.0); // exactly
    EXPECT_EQ(gFake.commandAt, -1.0);   // the pilot's command came before the first step
    for (std::size_t i = 0; i < gFake.stepTimes.size(); ++i) {
        EXPECT_DOUBLE_EQ(gFake.worldTimes[i], gFake.stepTimes[i]) << "opcPreStep must come before the physics";
        if (i > 0) {
            EXPECT_NEAR(gFake.stepTimes[i] - gFake.stepTimes[i - 1], 0.02, 1e-12);
        }
    }
    const std::size_t k = static_cast<std::size_t>(gFake.gKeyStep);
    EXPECT_EQ(gFake.gearAtStep[k], 0.0);     // the press is handled at once by the vessel ...
    EXPECT_GT(gFake.gearAtStep[k + 1], 0.0); // ... and step k's own physics moves the gear
    const std::string transcript = readAll(out);
    std::fclose(out);
    EXPECT_NE(transcript.find("[    0.20] Orienting, Dist 1.00M\n"), std::string::npos) << transcript;
}

// Hunts: a scenario that names a command the host lacks passing as met.
TEST(FlightLoop, MissingCommandIsAProblem) {
    resetFake();
    const FakeRun run(scenarioFrom("host ../data/host\ntime_limit 0.1\nstart orbit\nat 0 command \"Dovrain\"\n"));
    const Flight& flight = *run.flight;
    EXPECT_EQ(flight.summary().result, FlightResult::Timeout);
    ASSERT_EQ(flight.actionProblems().size(), 1u);
    EXPECT_NE(flight.actionProblems()[0].find("test.scn:4: no custom command 'Dovrain'"), std::string::npos);
    EXPECT_FALSE(flight.summary().expectationMet);
}

// Hunts: a warp flown outside the prediction wait (on into the orientation,
// or below the entry interface), a step that is longer than the warp, a
// pilot's action or the time limit passed over by a long step, and a warp
// that never starts.
// The host sees a text after the step that wrote it, as a pilot does: the
// first step of the orientation is still flown at the warp.
TEST(FlightLoop, WarpFliesOnlyThePredictionWaitInOrbit) {
    const struct {
        const char* start;
        bool warped;
        double orientsAt; // s, the fake's first orientation text
    } cases[] = {
        {"start orbit periapsis 300km apoapsis 300km\n", true, 10.0},
        {"start orbit periapsis 300km apoapsis 300km\n", true, 100.0}, // still waiting at the time limit
        {"start atmosphere latitude 10 longitude 20 altitude 60km speed 7000 heading 90 fpa -1 aoa 40\n", false, 10.0},
    };
    constexpr double kStep = 0.02, kWarp = 1.0, kActionAt = 5.5, kTimeLimit = 14.5; // s
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " orienting at " + std::to_string(c.orientsAt));
        resetFake();
        gFake.predictionUntil = c.orientsAt;
        const FakeRun run(scenarioFrom(std::string("host ../data/host\nstep 0.02\nwarp 1\ntime_limit 14.5\n") + c.start +
                                       "at 0 command \"Dovrane\"\nat 5.5 key_down U\n"));
        EXPECT_NEAR(run.flight->summary().simTime, kTimeLimit, 1e-9) << "the last step ends at the time limit";
        const std::vector<double>& t = gFake.stepTimes;
        int warped = 0;
        bool actionStep = false;
        for (std::size_t i = 1; i < t.size(); ++i) {
            const double dt = t[i] - t[i - 1];
            EXPECT_LE(dt, kWarp + 1e-9) << "at " << t[i - 1];
            // Before the first text, and from the step after the one that showed the orientation.
            if (i == 1 || t[i - 2] >= c.orientsAt) {
                EXPECT_NEAR(dt, kStep, 1e-9) << "at " << t[i - 1];
            }
            warped += dt > 2.0 * kStep ? 1 : 0;
            actionStep = actionStep || std::fabs(t[i] - kActionAt) < 1e-9;
        }
        if (c.warped) {
            EXPECT_GE(warped, 9);
            EXPECT_TRUE(actionStep) << "the key press came between steps";
        } else {
            EXPECT_EQ(warped, 0);
        }
    }
}

// Hunts: along/across swapped or the across sign flipped (+ is right of a
// vessel rolling toward the far end), distances off the 6 371 010 m sphere.
TEST(RunwayGeometry, AlongAndAcrossFromTheThreshold) {
    const double lat0 = 28.6 * kDeg, lon0 = -80.7 * kDeg;
    const double metre = 1.0 / simworld::kEarthRadius; // rad of arc
    struct Case {
        double farDLat, farDLon; // far end offset, rad
        double dLat, dLon;       // point offset, rad
        double along, across;    // m
    };
    const double c = std::cos(lat0);
    const Case cases[] = {
        {3000 * metre, 0, 1000 * metre, 0, 1000, 0},              // rolling north, on the centreline
        {3000 * metre, 0, 0, 20 * metre / c, 0, 20},              // rolling north, point east: right
        {-3000 * metre, 0, 0, 20 * metre / c, 0, -20},            // rolling south, point east: left
        {0, 3000 * metre / c, -500 * metre, 100 * metre / c, 100, 500}, // rolling east, point south: right
        {3000 * metre, 0, -200 * metre, 0, -200, 0},              // short of the threshold
    };
    for (const Case& k : cases) {
        double along = 0, across = 0;
        runwayCoordinates(lat0, lon0, lat0 + k.farDLat, lon0 + k.farDLon, lat0 + k.dLat, lon0 + k.dLon, along, across);
        EXPECT_NEAR(along, k.along, 0.2); // m: the far end sits on a great circle, the test points on parallels
        EXPECT_NEAR(across, k.across, 0.2);
    }
    EXPECT_NEAR(surfaceDistance(0, 0, 1.0 * kDeg, 0), simworld::kEarthRadius * kDeg, 1e-6);
}

} // namespace
