// The status line: texts set in the state record, shown by the driver.
#include "host/status_line.h"

#include "host/windows_api.h"
#include "resources/resource.h"

#include <cstring>

void setStatusLine(PluginState& s, const char* text) {
    if (text == nullptr) {
        return;
    }
    const int slot = s.statusTextCount < kStatusTextsPerStep ? s.statusTextCount++ : kStatusTextsPerStep - 1;
    char* stored = s.statusTexts[slot];
    std::strncpy(stored, text, kStatusTextCapacity - 1);
    stored[kStatusTextCapacity - 1] = '\0';
}

void beginStatusStep(PluginState& s) { s.statusTextCount = 0; }

void postStatusLine(PluginState& s) {
    if (s.statusTextCount <= 0 || s.statusWindow == nullptr) {
        return;
    }
    const char* text = s.statusTexts[s.statusTextCount - 1];
    // Written only when the text changes, however often a phase sets it.
    char shown[kStatusTextCapacity] = {};
    GetDlgItemTextA(s.statusWindow, IDC_STATUS_TEXT, shown, kStatusTextCapacity);
    shown[kStatusTextCapacity - 1] = '\0';
    if (std::strcmp(shown, text) != 0) {
        SetDlgItemTextA(s.statusWindow, IDC_STATUS_TEXT, text);
    }
}
