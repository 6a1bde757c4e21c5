// The per-step driver and the module's own callbacks: the engage key, the
// reset at simulation time zero, the samples of every engaged step and the
// split between orbital and atmospheric guidance at 122 km.
#pragma once

#include "host/plugin_state.h"

// Values the driver samples once per engaged step and hands to the guidance.
struct DriverSample {
    double vesselMass = 0.0;      // kg
    double airspeedHeading = 0.0; // rad, 0..2pi clockwise from north, of the horizon airspeed
    double vesselLongitude = 0.0; // rad, east positive
    double vesselLatitude = 0.0;  // rad, north positive
};

constexpr double kRegimeSplitAltitude = 122000.0; // m, orbital guidance above, atmospheric at or below
constexpr double kMinimumAirspeed = 0.5;          // m/s, below it an engaged step does nothing

// Settings defaults of the module's initialisation.
void initSettings(PluginState& s);

// The step driver; called once per host time step (opcPreStep) with the
// simulation time and step length in seconds. It ends by showing the
// status text the step set last (host/status_line.h).
void runStepDriver(PluginState& s, double simTime, double stepLength);

// The vessel the autopilot flies from now on (null: none), with its host handle.
void captureVessel(PluginState& s, VESSEL* vessel);
// The focus vessel captured as the panel opens. Another vessel flown till
// now is first left with none of the attitude groups the hold set firing
// (unless the host has deleted it: then nothing is called).
void captureFocusVessel(PluginState& s, VESSEL* focus);
// Whether the captured vessel is still there. A vessel the host has deleted
// (a crash, a scenario editor) is dropped, with its interface, and the
// status line says so; false without a vessel.
bool keepVesselFlown(PluginState& s);

// A new simulation session (the render window opens): a new flight. The
// flight's state goes back to what opcDLLInit leaves; the pilot's panel
// settings, the selected site and the profile stay, as for the whole time
// the module is loaded.
void startNewFlight(PluginState& s);

// Sets thruster groups 4, 3, 7, 8, 5 and 6 of the captured vessel to 0.
void releaseAttitudeThrusters(PluginState& s);

// Asks the host to close a dialog; the stored handles stay as they are.
void closeDialog(HWND window);

// The custom command "Dovrane": opens the control panel and the status window.
void onCustomCommand(void* context);
