// Fuzzes the panel's read-back of its edit fields: the pilot types any text
// into the six fields and presses the pre-burn SEL, which takes them over.
// Every setting stays finite; a text that is no number keeps the setting; a
// number is taken times its unit, as the field's first 19 characters say (or,
// where the C library's scanf gives up on a number's prefix that strtod
// takes, such as "0xq" or "1e+", the setting is kept).
//
// Input: the six texts, one per line, in the order burn pitch, roll, yaw,
// entry angle of attack, entry roll, entry-interface distance.
#include "fuzz/fuzz_check.h"
#include "host/plugin_state.h"
#include "tests/support/test_host.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kFieldRead = 19;        // characters the panel fetches (a buffer of 20)
constexpr double kMetresPerMegametre = 1.0e6; // the distance field is in Mm

struct Field {
    int id;
    double PluginState::*setting;
    double scale; // of the field's unit to the setting's
};
const Field kFields[] = {
    {IDC_BURN_PITCH, &PluginState::burnPitch, kRadPerDeg},  {IDC_BURN_ROLL, &PluginState::burnRoll, kRadPerDeg},
    {IDC_BURN_YAW, &PluginState::burnYaw, kRadPerDeg},      {IDC_ENTRY_AOA, &PluginState::entryAoa, kRadPerDeg},
    {IDC_ENTRY_ROLL, &PluginState::entryRoll, kRadPerDeg},  {IDC_EI_DISTANCE, &PluginState::eiDistance, kMetresPerMegametre},
};

struct Expected {
    double value;     // the setting after the read-back of the text
    bool mayBeKept;   // the C library's scanf may refuse the text where strtod takes its head
};

// What the setting must be after the read-back of `text`: a C library read
// of the first characters as one decimal number, apart from the panel's code.
Expected expected(const std::string& typed, double before, double scale) {
    std::string text = typed.substr(0, typed.find('\0'));
    text = text.substr(0, kFieldRead);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        return {before, false};
    }
    const double value = number * scale;
    // scanf reads on into what only starts an exponent or a hexadecimal
    // number ("1e+", "0xq") and cannot give those characters back: it takes
    // nothing where strtod takes the head before them.
    const bool partial = *end == 'e' || *end == 'E' || *end == 'p' || *end == 'P' || *end == 'x' || *end == 'X';
    return {std::isfinite(value) ? value : before, partial};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TestHost* host = [] {
        TestHost* h = new TestHost();
        h->hostFolder = DOVRANE_DATA_DIR "/host";
        h->startModule();
        h->runCustomCommand();
        return h;
    }();
    const HWND panel = host->panel();
    FUZZ_CHECK(panel != nullptr, "the panel is open");
    PluginState& s = gPluginState;

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string texts[std::size(kFields)];
    std::size_t at = 0;
    for (std::string& t : texts) {
        const std::size_t end = input.find('\n', at);
        t = at <= input.size() ? input.substr(at, end == std::string::npos ? std::string::npos : end - at) : "";
        at = end == std::string::npos ? input.size() + 1 : end + 1;
        if (t.find('\0') != std::string::npos) {
            t.erase(t.find('\0')); // an edit field holds no NUL: what the pilot types ends there
        }
    }
    double before[std::size(kFields)];
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        host->windows.typeText(panel, kFields[i].id, texts[i]);
        before[i] = s.*kFields[i].setting;
    }
    host->windows.click(panel, IDC_PREBURN_SEL); // checked: the fields are taken over
    FUZZ_CHECK(s.modeRequest == (kModeRequestPending | kModeRequestPreBurn), "the pre-burn request is armed");
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const double now = s.*kFields[i].setting;
        FUZZ_CHECK(std::isfinite(now), "a setting stays finite");
        const Expected want = expected(texts[i], before[i], kFields[i].scale);
        // A number the field holds is taken over; kept only where scanf stops short.
        FUZZ_CHECK(now == want.value || (want.mayBeKept && now == before[i]),
                   "the setting is what the field says");
    }
    host->windows.click(panel, IDC_PREBURN_SEL); // unchecked again for the next input
    return 0;
}
