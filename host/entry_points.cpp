// The module's entry points as the host calls them, the custom command that
// opens the panel, and the dialog and thruster helpers around them.
#include "host/step_driver.h"

#include "control/flight_director.h"
#include "navdata/profile_table.h"
#include "panel/control_panel.h"

#include <cstring>
#include <initializer_list>

namespace {
// The host takes the command's texts as writable buffers and may keep them
// for as long as the command is registered: the module's own storage.
char customCommandLabel[] = "Dovrane";
char customCommandDescription[] = "De-orbit, re-entry, approach, and landing autopilot";
constexpr int kDirectorPenWidth = 2;                       // pixels
constexpr COLORREF kDirectorPenColour = 0x009B00;          // red 0, green 155, blue 0
constexpr COLORREF kViewportTextColour = 0x00FF00;         // pure green
constexpr COLORREF kViewportBackgroundColour = 0x000000;   // black

// The defaults of a flight's own state that opcDLLInit assigns.
void initFlightDefaults(PluginState& s) {
    s.modeRequest = 0;
    captureVessel(s, nullptr);
    s.onHac = 0;
    s.onFinal = 0;
    s.inFlare = 0;
    s.touchedDown = 0;
    s.hacSide = 1;
}
} // namespace

void initSettings(PluginState& s) {
    s.burnPitch = -15.0 * kRadPerDeg;
    s.burnRoll = 180.0 * kRadPerDeg;
    s.burnYaw = 180.0 * kRadPerDeg;
    s.entryAoa = 40.0 * kRadPerDeg;
    s.entryRoll = 0.0;
    s.reversalThreshold = 12.0 * kRadPerDeg;
    s.enableRoll = 1;
    s.enablePitch = 1;
    s.enableYaw = 1;
    s.enableThrust = 1;
    s.enableFlightDirector = 1;
    s.eiDistance = 8064000.0;
    s.baseIndex = 1;
    s.runwayIndex = 0;
    initFlightDefaults(s);
}

void startNewFlight(PluginState& s) {
    PluginState next; // every field as at load
    next.moduleInstance = s.moduleInstance;
    next.customCommandId = s.customCommandId;
    // The pilot's settings.
    next.enableRoll = s.enableRoll;
    next.enablePitch = s.enablePitch;
    next.enableYaw = s.enableYaw;
    next.enableThrust = s.enableThrust;
    next.enableFlightDirector = s.enableFlightDirector;
    next.burnPitch = s.burnPitch;
    next.burnRoll = s.burnRoll;
    next.burnYaw = s.burnYaw;
    next.entryAoa = s.entryAoa;
    next.entryRoll = s.entryRoll;
    next.eiDistance = s.eiDistance;
    next.reversalThreshold = s.reversalThreshold;
    // The selected site, with the runways of its base, and the profile.
    next.baseIndex = s.baseIndex;
    next.runwayIndex = s.runwayIndex;
    next.thresholdLat = s.thresholdLat;
    next.thresholdLon = s.thresholdLon;
    next.farEndLat = s.farEndLat;
    next.farEndLon = s.farEndLon;
    next.hacALat = s.hacALat;
    next.hacALon = s.hacALon;
    next.hacBLat = s.hacBLat;
    next.hacBLon = s.hacBLon;
    next.hacRadius = s.hacRadius;
    next.runwayBearing = s.runwayBearing;
    next.runwayLength = s.runwayLength;
    next.runwayElevation = s.runwayElevation;
    std::memcpy(next.configDir, s.configDir, sizeof next.configDir);
    next.runwayTable = s.runwayTable;
    next.profileTable = s.profileTable;
    initFlightDefaults(next);
    s = next;
}

void releaseAttitudeThrusters(PluginState& s) {
    if (s.vessel == nullptr) {
        return;
    }
    // Pitch, roll and yaw pairs; the burn groups 0 and 1 keep their levels.
    constexpr THGROUP_TYPE kAttitudeGroups[] = {THGROUP_ATT_PITCHDOWN, THGROUP_ATT_PITCHUP, THGROUP_ATT_BANKLEFT,
                                                THGROUP_ATT_BANKRIGHT, THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT};
    for (THGROUP_TYPE group : kAttitudeGroups) {
        s.vessel->SetThrusterGroupLevel(group, 0.0);
    }
    s.heldAttitudeGroups = 0;
}

void closeDialog(HWND window) { oapiCloseDialog(window); }

void onCustomCommand(void* /*context*/) {
    PluginState& s = gPluginState;
    HWND panel = oapiOpenDialog(s.moduleInstance, IDD_CONTROL_PANEL, panelDialogProc, nullptr);
    if (panel != nullptr) {
        s.panelWindow = panel;
        initPanel(s);
    }
    HWND status = oapiOpenDialog(s.moduleInstance, IDD_STATUS_WINDOW, statusDialogProc, nullptr);
    if (status != nullptr) {
        s.statusWindow = status;
    }
}

extern "C" {

void opcDLLInit(HINSTANCE hDLL) {
    PluginState& s = gPluginState;
    s.moduleInstance = hDLL;
    s.customCommandId = oapiRegisterCustomCmd(customCommandLabel, customCommandDescription, onCustomCommand, nullptr);
    initSettings(s);
    loadProfileTable(s.profileTable);
}

void opcDLLExit(HINSTANCE /*hDLL*/) {
    PluginState& s = gPluginState;
    // Unloaded with the panel or the status window open: their dialog
    // procedure goes with the module's code, so the host closes them first.
    for (HWND* dialog : {&s.panelWindow, &s.statusWindow}) {
        if (*dialog != nullptr) {
            oapiCloseDialog(*dialog);
            *dialog = nullptr;
        }
    }
    oapiUnregisterCustomCmd(static_cast<int>(s.customCommandId));
}

void opcPreStep(double simt, double simdt, double /*mjd*/) { runStepDriver(gPluginState, simt, simdt); }

void opcOpenRenderViewport(HWND hRenderWnd, DWORD width, DWORD height, BOOL /*fullscreen*/) {
    PluginState& s = gPluginState;
    // The host keeps the module loaded from one simulation session to the
    // next and opens the render window at the start of each: what the last
    // flight left (an armed sequence, a started burn timer, the approach
    // flags) must not fly this one.
    startNewFlight(s);
    s.panelWindow = nullptr;
    s.viewportWindow = hRenderWnd;
    s.viewportDC = GetDC(hRenderWnd);
    s.directorPen = CreatePen(PS_SOLID, kDirectorPenWidth, kDirectorPenColour);
    s.viewportOriginalPen = SelectObject(s.viewportDC, s.directorPen);
    SetTextColor(s.viewportDC, kViewportTextColour);
    SetBkColor(s.viewportDC, kViewportBackgroundColour);
    SetBkMode(s.viewportDC, TRANSPARENT);
    s.viewportWidth = static_cast<std::int32_t>(width);
    s.viewportHeight = static_cast<std::int32_t>(height);
}

void opcCloseRenderViewport() {
    PluginState& s = gPluginState;
    // The host closes the session's dialogs with the render window.
    s.panelWindow = nullptr;
    s.statusWindow = nullptr;
    // A pen still selected into a drawing context is not deleted: the
    // context's own pen goes back first.
    if (s.viewportOriginalPen != nullptr) {
        SelectObject(s.viewportDC, s.viewportOriginalPen);
        s.viewportOriginalPen = nullptr;
    }
    DeleteObject(s.directorPen);
    s.directorPen = nullptr;
    ReleaseDC(s.viewportWindow, s.viewportDC);
    s.viewportDC = nullptr;
    // The run is over: the vessel it flew may be gone before the next run's
    // reset, so the capture is forgotten with the render window.
    captureVessel(s, nullptr);
}

} // extern "C"
