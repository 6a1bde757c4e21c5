// Flights per second of small campaigns, as dovrane-sim flies them: the
// campaign read and checked, every case forked into a child that loads the
// module afresh and flies, the results and statistics written. Two mixes:
// short approaches (where the cost per flight of the runner shows) and
// flights from orbit at the standard campaign's host steps (where the
// coast to the right pass shows).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kScenarios = DOVRANE_SCENARIO_DIR;

const std::string kApproaches = "seed 3\nfamily final\n  count 12\n  base " + kScenarios +
                                "/final-to-stop.scn\n  vary site sweep every\n"
                                "  vary range normal 15km 500 13.5km 16.5km\n  vary step uniform 0.02 0.1\nend\n";
const std::string kOrbits = "seed 3\nfamily orbit\n  count 4\n  base " + kScenarios +
                            "/deorbit-to-stop.scn\n  time_limit 90000\n  vary site sweep every\n"
                            "  vary node uniform 0 360\n  vary anomaly uniform 0 360\n  vary step uniform 0.02 0.1\nend\n";

// Runs dovrane-sim on the campaign; false when it could not be run.
bool flyCampaign(const fs::path& campaign, const fs::path& out) {
    const std::string program = DOVRANE_SIM_PROGRAM;
    const std::string c = campaign.string(), o = out.string();
    const char* argv[] = {program.c_str(), "--campaign", c.c_str(), "--out",   o.c_str(),
                          "--jobs",        "1",          "--quiet", "--no-report", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

void campaign(benchmark::State& state, const std::string& text, int flights) {
    const fs::path dir = fs::temp_directory_path() / ("dovrane_campaign_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "bench.campaign") << text;
    for (auto _ : state) {
        if (!flyCampaign(dir / "bench.campaign", dir / "out")) {
            state.SkipWithError("dovrane-sim --campaign failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * flights); // items: flights
    fs::remove_all(dir);
}

void BM_CampaignApproaches(benchmark::State& state) { campaign(state, kApproaches, 12); }
void BM_CampaignOrbits(benchmark::State& state) { campaign(state, kOrbits, 4); }

BENCHMARK(BM_CampaignApproaches)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CampaignOrbits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
