// The values a campaign can disperse: their unit, the start kind they belong
// to, and the range the world takes (refused beyond it when the campaign is
// read). Ranges in SI units and radians.
#pragma once

#include "sim/host/scenario.h"

#include <string>

namespace simcampaign {

struct ParameterSpec {
    const char* name;
    int startKind;             // static_cast<int>(simhost::StartKind), or -1 for any start
    simhost::NumberUnit unit;
    double min, max;           // range the world takes
    double display;            // results.csv shows value / display (degrees for angles)
    const char* displayUnit;
    bool words;                // drawn from words (site, j2), not numbers
};

// The parameter called `name`, or null.
const ParameterSpec* findParameter(const std::string& name);
// Every parameter name, for messages.
std::string parameterNames();

// A text in the scenario file's double quotes.
std::string quotedText(const std::string& text);

} // namespace simcampaign
