// The scratch folder of a harness process: DOVRANE_FUZZ_SCRATCH when set
// (fuzz/run.sh sets it in the build folder and removes it afterwards:
// libFuzzer may end a run without the process's exit handlers), otherwise
// one under the system's temporary folder named by the process.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path fuzzScratchFolder(const char* harness) {
    const std::string name = std::string("dovrane-fuzz-") + harness + "-" + std::to_string(::getpid());
    const char* scratch = std::getenv("DOVRANE_FUZZ_SCRATCH");
    return (scratch != nullptr && scratch[0] != '\0' ? std::filesystem::path(scratch)
                                                      : std::filesystem::temp_directory_path()) /
           name;
}
