// The status line as flight state: the laws set its text in the state
// record as they run; the driver shows it in the status window (dialog 102)
// once, as the step ends, so that a host shows no text the same step
// replaces.
#pragma once

#include "host/plugin_state.h"

// Sets the status text of the step under way (a null text sets nothing);
// the last one set in a step is the one shown.
void setStatusLine(PluginState& s, const char* text);
// Forgets the texts of the last step: the first thing a step does.
void beginStatusStep(PluginState& s);
// Shows the last text set in the status window, when there is one, the
// window is open and it shows another text.
void postStatusLine(PluginState& s);
