// The program as a user runs it. Flights per second of small campaigns: the
// campaign read and checked, every case forked into a child that loads the
// module afresh and flies, the results and statistics written; two mixes,
// short approaches (where the cost per flight of the runner shows) and
// flights from orbit at the standard campaign's host steps and warp (where
// the wait for the right pass shows). And the whole flight from orbit to
// the stop, with and without its log.
#include "sim/host/flight_report.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kScenarios = DOVRANE_SCENARIO_DIR;

const std::string kApproaches = "seed 3\nfamily final\n  count 12\n  base " + kScenarios +
                                "/final-to-stop.scn\n  vary site sweep every\n"
                                "  vary range normal 15km 500 13.5km 16.5km\n  vary step uniform 0.02 0.1\nend\n";
const std::string kOrbits = "seed 3\nfamily orbit\n  count 4\n  base " + kScenarios +
                            "/deorbit-to-stop.scn\n  time_limit 86400\n  warp 1\n  vary site sweep every\n"
                            "  vary node uniform 0 360\n  vary anomaly uniform 0 360\n  vary step uniform 0.02 0.1\nend\n";

// Runs dovrane-sim with `args` (its standard output thrown away); false when
// it could not be run or refused its input (exit status 2).
bool runProgram(std::vector<std::string> args) {
    args.insert(args.begin(), DOVRANE_SIM_PROGRAM);
    std::string error;
    return simhost::runProgram(std::move(args), true, error, 1);
}

// The seconds the runner's own timing.csv gives its flights (the wall_s
// column), without the run's fixed cost of reading and fingerprinting its
// inputs; 0 when the file cannot be read.
double runnerFlightSeconds(const fs::path& timingCsv) {
    std::ifstream in(timingCsv);
    std::string line;
    if (!std::getline(in, line)) {
        return 0.0;
    }
    double seconds = 0.0;
    while (std::getline(in, line)) {
        // case,family,index,wall_s,cpu_s
        std::size_t comma = 0;
        for (int field = 0; field < 3 && comma != std::string::npos; ++field) {
            comma = line.find(',', comma + (field == 0 ? 0 : 1));
        }
        if (comma != std::string::npos) {
            seconds += std::strtod(line.c_str() + comma + 1, nullptr);
        }
    }
    return seconds;
}

void campaign(benchmark::State& state, const std::string& text, int flights) {
    const fs::path dir = fs::temp_directory_path() / ("dovrane_campaign_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "bench.campaign") << text;
    // A fresh folder each time: into the last one's, the run would resume
    // (every flight already in its journal) and fly nothing.
    double runnerSeconds = 0.0;
    for (auto _ : state) {
        const fs::path out = dir / "out";
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (!runProgram({"--campaign", (dir / "bench.campaign").string(), "--out", out.string(), "--jobs", "1",
                         "--quiet", "--no-report"})) {
            state.SkipWithError("dovrane-sim --campaign failed");
            break;
        }
        state.PauseTiming();
        runnerSeconds += runnerFlightSeconds(out / "timing.csv");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * flights); // items: flights, the whole program's run
    // The runner's own figure for the same flights, as its timing.csv has it.
    if (runnerSeconds > 0.0) {
        state.counters["runner_flights_per_second"] = static_cast<double>(state.iterations() * flights) / runnerSeconds;
    }
    fs::remove_all(dir);
}

void BM_CampaignApproaches(benchmark::State& state) { campaign(state, kApproaches, 12); }
void BM_CampaignOrbits(benchmark::State& state) { campaign(state, kOrbits, 4); }

// The default flight of `make run`, and its log (a row every simulated second)
// with its run facts: the log should cost little beside the flight.
void flight(benchmark::State& state, bool log) {
    const fs::path dir = fs::temp_directory_path() / ("dovrane_flight_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::string> args = {kScenarios + "/deorbit-to-stop.scn", "--quiet"};
    if (log) {
        args.insert(args.end(), {"--log", (dir / "flight.csv").string()});
    }
    for (auto _ : state) {
        if (!runProgram(args)) {
            state.SkipWithError("dovrane-sim deorbit-to-stop.scn failed");
            break;
        }
    }
    fs::remove_all(dir);
}

void BM_FlightDeorbitToStop(benchmark::State& state) { flight(state, false); }
void BM_FlightDeorbitToStopLogged(benchmark::State& state) { flight(state, true); }

BENCHMARK(BM_FlightDeorbitToStop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlightDeorbitToStopLogged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CampaignApproaches)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CampaignOrbits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
