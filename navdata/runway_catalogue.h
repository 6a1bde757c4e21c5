// Landing sites from the host's own files: the bases of the vessel's planet,
// the runway directions of the chosen base with the centres of their two
// heading-alignment cones, and the selected direction.
#pragma once

#include "host/plugin_state.h"

#include <cstdint>

// Fills the base combo of the panel and loads the runways of baseIndex.
void loadBaseList(PluginState& s);
// Loads base `index` (signed 8-bit position in the base list, the same
// position loadBaseList gave it) into the runway table and combo; a
// negative index or one past the list loads nothing.
void loadRunways(PluginState& s, std::int8_t index);
// Copies runway-table entry `index` into the selected-runway fields.
void selectRunway(PluginState& s, int index);
// Point at arc distance r (rad) from (latT, lonT) along bearing beta.
void hacPoint(double latT, double lonT, double beta, double& lat, double& lon);
