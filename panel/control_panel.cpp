// The pilot's control panel (dialog 101) and the one-line status window
// (dialog 102). The panel keeps nothing of its own: every setting lives in
// the state record, so it survives closing the panel.
#include "panel/control_panel.h"

#include "host/step_driver.h"
#include "navdata/runway_catalogue.h"
#include "panel/burn_thrusters.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kMetresPerMegametre = 1000000.0; // EI Dist is shown in Mm
// Characters fetched from an edit field, terminator included: far more than
// any number a pilot types, so that a text that fills them may have been
// cut off and is not taken.
constexpr int kEditReadLength = 64;
// Room for "%4.2lf" of any finite double (309 digits, sign, point, decimals).
constexpr int kNumberTextLength = 352;
constexpr int kProfileTextLength = 24;  // "%d %d %d" of three 16-bit values
constexpr int kMaxBaseSelection = 127;  // base positions pass as signed 8-bit indices
constexpr LRESULT kButtonChecked = 0x0001; // checked bit of BM_GETSTATE
constexpr WORD kSelectionAccepted = 9;  // CBN_SELENDOK
constexpr int kCloseCommand = 2;        // "Close" / the dialog's cancel command
constexpr COLORREF kStatusTextColour = 0x00FF00;       // pure green
constexpr COLORREF kStatusBackgroundColour = 0x000000; // black

void setEditNumber(HWND window, int id, const char* format, double value) {
    char text[kNumberTextLength];
    std::snprintf(text, sizeof text, format, value);
    SetDlgItemTextA(window, id, text);
}

// One edit field of the panel: the setting it shows, in the field's unit
// (the setting over `scale`), as `format` writes it.
struct EditField {
    int id;
    double PluginState::*setting;
    double scale;       // of the field's unit to the setting's
    const char* format; // as the field shows the setting
    bool shownAtOpen;   // filled as the panel opens; the burn attitude's are the burn-thruster survey's
};

// The pre-burn SEL takes over every edited setting, in this order.
constexpr EditField kEditFields[] = {
    {IDC_BURN_PITCH, &PluginState::burnPitch, kRadPerDeg, "%4.1lf", false},
    {IDC_BURN_ROLL, &PluginState::burnRoll, kRadPerDeg, "%4.1lf", false},
    {IDC_BURN_YAW, &PluginState::burnYaw, kRadPerDeg, "%4.1lf", false},
    {IDC_ENTRY_AOA, &PluginState::entryAoa, kRadPerDeg, "%4.2lf", true},
    {IDC_ENTRY_ROLL, &PluginState::entryRoll, kRadPerDeg, "%4.2lf", true},
    {IDC_EI_DISTANCE, &PluginState::eiDistance, kMetresPerMegametre, "%4.2lf", true},
};

void showEditField(const PluginState& s, HWND window, const EditField& field) {
    setEditNumber(window, field.id, field.format, s.*field.setting / field.scale);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The whole text as one decimal number, blanks around it allowed: an
// optional sign, digits with one decimal mark, a point or (as a pilot in a
// comma locale writes it) a comma, and an optional exponent. Anything else
// (a second mark, a unit, "inf", hexadecimal, nothing at all) is no number:
// a prefix read as the number would set a value the pilot never typed.
bool parseFieldNumber(const char* text, double& number) {
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && isBlank(*begin)) {
        ++begin;
    }
    while (end > begin && isBlank(end[-1])) {
        --end;
    }
    const bool negative = begin < end && *begin == '-';
    if (begin < end && (*begin == '-' || *begin == '+')) {
        ++begin;
    }
    // A digit or the mark must follow: no second sign, no "inf" or "nan".
    if (begin == end || !((*begin >= '0' && *begin <= '9') || *begin == '.' || *begin == ',')) {
        return false;
    }
    char digits[kEditReadLength] = {};
    const std::size_t length = static_cast<std::size_t>(end - begin);
    std::memcpy(digits, begin, length);
    // The first comma is the decimal mark; any other is left to refuse the text.
    if (char* comma = std::strchr(digits, ','); comma != nullptr) {
        *comma = '.';
    }
    double magnitude = 0.0;
    const std::from_chars_result read = std::from_chars(digits, digits + length, magnitude, std::chars_format::general);
    if (read.ec != std::errc{} || read.ptr != digits + length) {
        return false;
    }
    number = negative ? -magnitude : magnitude;
    return true;
}

// Reads an edit field as one number in the field's unit into its setting. A
// text that is not wholly one number, or whose value is not finite, keeps
// the setting, and the field shows the setting kept: the pilot sees that
// the text was not taken.
void readEditField(PluginState& s, HWND window, const EditField& field) {
    char text[kEditReadLength] = {};
    GetDlgItemTextA(window, field.id, text, kEditReadLength);
    text[kEditReadLength - 1] = '\0';
    double number = 0.0;
    const bool whole = std::strlen(text) < static_cast<std::size_t>(kEditReadLength - 1);
    if (whole && parseFieldNumber(text, number) && std::isfinite(number * field.scale)) {
        s.*field.setting = number * field.scale;
    } else {
        showEditField(s, window, field);
    }
}

void setButtonHighlight(HWND window, int id, bool pressed) {
    SendDlgItemMessageA(window, id, BM_SETSTATE, pressed ? 1 : 0, 0);
}

void setButtonCheck(HWND window, int id, bool checked) {
    SendDlgItemMessageA(window, id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// An enable button: the flag is the truth; the button's check follows it.
void toggleEnable(HWND window, int id, std::uint8_t& flag) {
    if (flag == 0) {
        setButtonCheck(window, id, true);
        flag = 1;
    } else {
        setButtonCheck(window, id, false);
        flag = 0;
    }
}

bool isChecked(HWND window, int id) {
    return (SendDlgItemMessageA(window, id, BM_GETSTATE, 0, 0) & kButtonChecked) != 0;
}

void readEditFields(PluginState& s, HWND window) {
    for (const EditField& field : kEditFields) {
        readEditField(s, window, field);
    }
}

void fillProfileList(const PluginState& s) {
    const ProfileTable& table = s.profileTable;
    char text[kProfileTextLength];
    for (int row = 0; row < kProfileRows && table.altitude[row] != kProfileEndMarker; ++row) {
        std::snprintf(text, sizeof text, "%d %d %d", static_cast<int>(table.altitude[row]),
                      static_cast<int>(table.speed[row]), static_cast<int>(table.distance[row]));
        SendDlgItemMessageA(s.panelWindow, IDC_PROFILE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendDlgItemMessageA(s.panelWindow, IDC_PROFILE_LIST, CB_SETCURSEL, 0, 0);
}

// The current selection of a combo, or -1 when it has none.
int comboSelection(HWND window, int id) {
    const LRESULT selection = SendDlgItemMessageA(window, id, CB_GETCURSEL, 0, 0);
    return selection < 0 ? -1 : static_cast<int>(selection);
}

} // namespace

void initPanel(PluginState& s) {
    HWND panel = s.panelWindow;
    const struct {
        int id;
        std::uint8_t flag;
    } enables[] = {{IDC_ENABLE_ROLL, s.enableRoll},
                   {IDC_ENABLE_PITCH, s.enablePitch},
                   {IDC_ENABLE_YAW, s.enableYaw},
                   {IDC_ENABLE_THRUST, s.enableThrust},
                   {IDC_ENABLE_DIRECTOR, s.enableFlightDirector}};
    // Set flags look pressed; their checked state is left as created.
    for (const auto& enable : enables) {
        if (enable.flag != 0) {
            setButtonHighlight(panel, enable.id, true);
        }
    }
    // An armed selector looks pressed; a request not yet consumed shows neither.
    setButtonHighlight(panel, IDC_PREBURN_SEL, s.modeRequest == kModeRequestPreBurn);
    setButtonHighlight(panel, IDC_POSTBURN_SEL, s.modeRequest == kModeRequestPostBurn);

    for (const EditField& field : kEditFields) {
        if (field.shownAtOpen) {
            showEditField(s, panel, field);
        }
    }

    fillProfileList(s);

    // The only capture of the vessel: later focus changes do not move the autopilot.
    captureFocusVessel(s, oapiGetFocusInterface());

    loadBaseList(s);
    chooseBurnThrusters(s);
    checkApproachPhase(s);
}

INT_PTR CALLBACK panelDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COMMAND) {
        return oapiDefDialogProc(window, message, wParam, lParam);
    }
    PluginState& s = gPluginState;
    const int id = LOWORD(wParam);
    const WORD notification = HIWORD(wParam);
    switch (id) {
    case kCloseCommand:
        closeDialog(window);
        return 1;
    case IDC_ENABLE_ROLL:
        toggleEnable(window, id, s.enableRoll);
        return 1;
    case IDC_ENABLE_PITCH:
        toggleEnable(window, id, s.enablePitch);
        return 1;
    case IDC_ENABLE_YAW:
        toggleEnable(window, id, s.enableYaw);
        return 1;
    case IDC_ENABLE_THRUST:
        toggleEnable(window, id, s.enableThrust);
        return 1;
    case IDC_ENABLE_DIRECTOR:
        toggleEnable(window, id, s.enableFlightDirector);
        return 1;
    case IDC_PREBURN_SEL:
        if (isChecked(window, IDC_PREBURN_SEL)) {
            s.modeRequest = kModeRequestPending | kModeRequestPreBurn;
            setButtonCheck(window, IDC_POSTBURN_SEL, false);
            readEditFields(s, window);
        } else {
            s.modeRequest = 0;
        }
        return 1;
    case IDC_POSTBURN_SEL:
        if (isChecked(window, IDC_POSTBURN_SEL)) {
            s.modeRequest = kModeRequestPending | kModeRequestPostBurn;
            setButtonCheck(window, IDC_PREBURN_SEL, false);
        } else {
            s.modeRequest = 0;
        }
        return 1;
    case IDC_BASE_LIST:
        if (notification == kSelectionAccepted) {
            const int selection = comboSelection(window, IDC_BASE_LIST);
            // No item selected, or one that no signed 8-bit index reaches: ignored.
            if (selection >= 0 && selection <= kMaxBaseSelection) {
                keepVesselFlown(s); // the base file is found through the vessel's planet
                postStatusLine(s);  // "Vessel lost", between steps: shown now, as the pilot selects
                s.baseIndex = static_cast<std::uint8_t>(selection);
                s.runwayIndex = 0;
                loadRunways(s, static_cast<std::int8_t>(s.baseIndex));
            }
        }
        return 1;
    case IDC_RUNWAY_LIST:
        if (notification == kSelectionAccepted) {
            const int selection = comboSelection(window, IDC_RUNWAY_LIST);
            // Text typed into the editable combo selects nothing; only loaded entries count.
            if (selection >= 0 && selection < s.runwayTable.entryCount) {
                s.runwayIndex = static_cast<std::uint8_t>(selection);
                selectRunway(s, selection);
            }
        }
        return 1;
    default:
        return oapiDefDialogProc(window, message, wParam, lParam);
    }
}

INT_PTR CALLBACK statusDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kCloseCommand) {
        closeDialog(window);
        return 1;
    }
    if (message == WM_CTLCOLORSTATIC) {
        // The read-only line asks for its colours: green on black.
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, kStatusBackgroundColour);
        SetTextColor(dc, kStatusTextColour);
        return reinterpret_cast<INT_PTR>(GetStockObject(BLACK_BRUSH));
    }
    return oapiDefDialogProc(window, message, wParam, lParam);
}

