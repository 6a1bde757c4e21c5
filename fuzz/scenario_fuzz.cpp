// Fuzzes the scenario reader: every scenario it accepts lies within the
// limits the world flies faithfully, and every refusal is one short line
// that names the file and a line.
#include "fuzz/fuzz_check.h"
#include "sim/headless_windows/headless_windows.h"
#include "sim/host/scenario.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace simhost;

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kReasonMax = 200; // characters of a reason after "file:line: "

bool within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }
// Half open: 0 passes and 2 pi does not, so a full turn has to arrive as 0 and each direction has
// one value.
bool fromZero(double a) { return std::isfinite(a) && a >= 0.0 && a < 2.0 * kPi; }
// Half open at the other end: pi passes and -pi does not, so the direction straight behind is held
// as +pi only.
bool aboutZero(double a) { return std::isfinite(a) && a > -kPi && a <= kPi; }

// The orbit, atmosphere and ground starts are checked in every accepted scenario, without asking
// which one is used, so a figure the text leaves unset has to lie in range as well.
void checkAccepted(const Scenario& s) {
    FUZZ_CHECK(within(s.step, limits::kStepMin, limits::kStepMax), "step");
    // within() takes both of its ends, so the second test is what keeps out a limit of exactly 0.
    FUZZ_CHECK(within(s.timeLimit, 0.0, limits::kTimeLimitMax) && s.timeLimit > 0.0, "time_limit");
    FUZZ_CHECK(within(s.mjd, limits::kMjdMin, limits::kMjdMax), "mjd");
    FUZZ_CHECK(within(s.runwayHalfWidth, 0.0, limits::kRunwayHalfWidthMax) && s.runwayHalfWidth > 0.0, "runway");
    FUZZ_CHECK(s.viewportWidth >= 1 && s.viewportWidth <= limits::kViewportMax, "viewport");
    FUZZ_CHECK(s.viewportHeight >= 1 && s.viewportHeight <= limits::kViewportMax, "viewport");
    const OrbitStart& o = s.orbit;
    FUZZ_CHECK(within(o.periapsisAltitude, 0.0, limits::kApsisAltitudeMax), "periapsis");
    FUZZ_CHECK(within(o.apoapsisAltitude, o.periapsisAltitude, limits::kApsisAltitudeMax), "apoapsis");
    FUZZ_CHECK(within(o.inclination, 0.0, kPi), "inclination");
    FUZZ_CHECK(fromZero(o.nodeLongitude) && fromZero(o.periapsisArgument) && fromZero(o.trueAnomaly), "elements");
    FUZZ_CHECK(aboutZero(o.yaw) && aboutZero(o.bank) && within(o.pitch, -kPi / 2.0, kPi / 2.0), "orbit attitude");
    const AtmosphereStart& a = s.atmosphere;
    FUZZ_CHECK(within(a.latitude, -kPi / 2.0, kPi / 2.0) && aboutZero(a.longitude), "air position");
    FUZZ_CHECK(within(a.altitude, 0.0, limits::kAirAltitudeMax), "air altitude");
    FUZZ_CHECK(within(a.airspeed, 0.0, limits::kAirspeedMax), "airspeed");
    FUZZ_CHECK(fromZero(a.heading) && within(a.flightPathAngle, -kPi / 2.0, kPi / 2.0), "air path");
    FUZZ_CHECK(aboutZero(a.aoa) && aboutZero(a.bank), "air attitude");
    const GroundStart& g = s.ground;
    FUZZ_CHECK(within(g.latitude, -kPi / 2.0, kPi / 2.0) && aboutZero(g.longitude) && fromZero(g.heading), "ground");
    // Starts under the lowest altitude allowed, so that a first row at 0 passes. Rows then have to
    // rise strictly: 0, 1000, 1000 fails at the third.
    double below = -1.0;
    for (const Scenario::WindRow& w : s.wind) {
        FUZZ_CHECK(within(w.altitude, 0.0, limits::kWindAltitudeMax) && w.altitude > below, "wind altitude");
        FUZZ_CHECK(within(w.east, -limits::kWindSpeedMax, limits::kWindSpeedMax), "wind east");
        FUZZ_CHECK(within(w.north, -limits::kWindSpeedMax, limits::kWindSpeedMax), "wind north");
        below = w.altitude;
    }
    // Times may repeat, unlike wind altitudes: actions at 5, 5 and 8 s pass, 5 and then 4 fails.
    double before = 0.0;
    for (const Action& act : s.actions) {
        FUZZ_CHECK(within(act.time, before, s.timeLimit), "action time in order and within the run");
        FUZZ_CHECK(act.index >= 0 && act.index <= limits::kComboIndexMax, "combo index");
        FUZZ_CHECK(act.virtualKey >= 0 && act.virtualKey < 256, "key");
        before = act.time;
    }
}

void checkRefused(const std::string& error, const std::string& path) {
    FUZZ_CHECK(error.rfind(path + ":", 0) == 0, "a refusal names the file");
    // The prefix test above guarantees that this index is within the text or at its end. For path
    // "a.scn" and the refusal "a.scn:12: bad" it is 6, and the digits end at 8.
    std::size_t i = path.size() + 1;
    const std::size_t digits = i;
    while (i < error.size() && error[i] >= '0' && error[i] <= '9') {
        ++i;
    }
    // Without a digit i still equals digits and the check fails; compare at the very end of the
    // text gives a mismatch and does not throw.
    FUZZ_CHECK(i > digits && error.compare(i, 2, ": ") == 0, "a refusal names a line");
    FUZZ_CHECK(error.find('\n') == std::string::npos, "a refusal is one line");
    // Counted from the colon after the line number, so ": " takes two of the characters.
    FUZZ_CHECK(error.size() - i <= kReasonMax, "a refusal quotes a few dozen characters");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The dialog templates decide which controls an action may name.
    static HeadlessWindows windows;
    // Built from windows, so it has to stay below it: function statics are initialised in order,
    // once, on the first input.
    static const ControlExists exists = templateControls(windows);
    // Beside the shipped scenarios, so that their relative paths resolve.
    static const std::string path = std::string(DOVRANE_SCENARIO_DIR) + "/fuzzed.scn";
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ParseResult r = parseScenarioText(text, path, exists);
    if (r.scenario) {
        FUZZ_CHECK(r.error.empty(), "an accepted scenario has no error");
        checkAccepted(*r.scenario);
    } else {
        checkRefused(r.error, path);
    }
    return 0;
}
