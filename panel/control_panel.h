// The control panel (dialog 101) and the status window (dialog 102).
#pragma once

#include "host/plugin_state.h"

// Dialog resources and control ids of the two templates.
#include "resources/resource.h"
// The status texts' formatting, for every phase that posts one.
#include "panel/status_format.h"
// The status line a phase sets (kept here for the phases that reach it
// through the panel's header).
#include "host/status_line.h"

// Fills a newly opened panel and captures the focus vessel.
void initPanel(PluginState& s);
INT_PTR CALLBACK panelDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK statusDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
