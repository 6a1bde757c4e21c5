// Fuzzes the panel's read-back of its edit fields: the pilot types any text
// into the six fields and presses the pre-burn SEL, which takes them over.
// Every setting stays finite; a text that is wholly one decimal number
// (blanks around it, a point or a comma as the decimal mark) is taken times
// its unit; any other text keeps the setting, as does a number out of the
// double's range (where the C library's strtod only says so with ERANGE,
// below the smallest normal number, the setting may be either).
//
// Input: the six texts, one per line, in the order burn pitch, roll, yaw,
// entry angle of attack, entry roll, entry-interface distance.
#include "fuzz/fuzz_check.h"
#include "host/plugin_state.h"
#include "tests/support/test_host.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kLongestRead = 62;      // characters the panel takes whole (a buffer of 64)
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
    bool mayBeKept;   // strtod reports a range error: the panel may keep the setting instead
};

// What the setting must be after the read-back of `text`, found apart from
// the panel's code: the text's characters checked, then the C library's
// strtod over the whole of it with its first comma as the point.
Expected expected(const std::string& typed, double before, double scale) {
    std::string text = typed.substr(0, typed.find('\0'));
    if (text.size() > kLongestRead) {
        return {before, false};
    }
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {before, false};
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    const std::size_t body = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // strtod also reads "inf", "nan" and hexadecimal, which are no decimal numbers.
    if (body == text.size() || text.find_first_of("0123456789.,", body) != body ||
        text.find_first_not_of("0123456789.,eE+-", body) != std::string::npos) {
        return {before, false};
    }
    if (const std::size_t comma = text.find(','); comma != std::string::npos) {
        text[comma] = '.';
    }
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) {
        return {before, false};
    }
    const double value = number * scale;
    return {std::isfinite(value) ? value : before, errno == ERANGE};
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
        // A number the field holds is taken over; kept only where strtod reports a range error.
        FUZZ_CHECK(now == want.value || (want.mayBeKept && now == before[i]),
                   "the setting is what the field says");
    }
    host->windows.click(panel, IDC_PREBURN_SEL); // unchecked again for the next input
    return 0;
}
