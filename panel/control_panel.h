// The control panel (dialog 101), the status window (dialog 102) and the
// status line.
#pragma once

#include "host/plugin_state.h"

// Dialog resources and control ids of the two templates.
#include "resources/resource.h"
// The status texts' formatting, for every phase that posts one.
#include "panel/status_format.h"

// Fills a newly opened panel and captures the focus vessel.
void initPanel(PluginState& s);
INT_PTR CALLBACK panelDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK statusDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Shows a text in the status window when it differs from the one shown.
void setStatusLine(PluginState& s, const char* text);
