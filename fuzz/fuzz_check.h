// A property of a harness: when it does not hold, the input is a finding.
// libFuzzer keeps the input that aborted as the artifact to replay.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                          \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "property does not hold: %s (%s)\n", #condition, (what));   \
            std::abort();                                                                    \
        }                                                                                    \
    } while (false)
