// Reading of dovrane-sim's command lines: the flight's and the campaign's.
#pragma once

#include <string>

namespace simhost {

// The value after the option argv[i]; false with "OPTION needs a value"
// when the command line ends first. Moves i onto the value.
inline bool optionValue(int argc, char** argv, int& i, std::string& out, std::string& error) {
    if (i + 1 >= argc) {
        error = std::string(argv[i]) + " needs a value";
        return false;
    }
    out = argv[++i];
    return true;
}

} // namespace simhost
