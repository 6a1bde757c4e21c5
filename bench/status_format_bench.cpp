// One status text of the burn wait, as the phases write it twice a step:
// the status texts' own formatter against the C library's snprintf.
#include "panel/status_format.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
constexpr const char* kWaitText = "Waiting for Burn, dist %4.2lfM Cross %5.0lf";

void BM_StatusTextOwn(benchmark::State& state) {
    char text[80];
    double distance = 6.6049;
    for (auto _ : state) {
        benchmark::DoNotOptimize(distance += 1e-7);
        formatStatusText(text, sizeof text, kWaitText, distance, -4285.5);
        benchmark::DoNotOptimize(text);
    }
}
void BM_StatusTextLibrary(benchmark::State& state) {
    char text[80];
    double distance = 6.6049;
    for (auto _ : state) {
        benchmark::DoNotOptimize(distance += 1e-7);
        std::snprintf(text, sizeof text, kWaitText, distance, -4285.5);
        benchmark::DoNotOptimize(text);
    }
}
} // namespace

BENCHMARK(BM_StatusTextOwn);
BENCHMARK(BM_StatusTextLibrary);
