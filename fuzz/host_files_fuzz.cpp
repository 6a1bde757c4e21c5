// Fuzzes the autopilot's readers of the host's files through the host
// layer: a fuzzed file tree stands for the host's working folder (its
// Orbiter.cfg, the planet and base files under the configuration folder,
// Modules/Plugin/Dovrane.ini); the module loads (the entry profile), the
// pilot opens the panel (the base list, from list entries and base folders,
// and the runways of the default base)
// and picks bases and runways from the combos. The tables stay within
// their bounds and hold only finite values, whatever the files say; and
// where the simulated host's check of the same files (sim/host/host_folder)
// lets them fly, the autopilot loads what that check read: the whole
// profile, every base, every runway of each base.
//
// Input: files one after another, each introduced by a line "@@ PATH"
// (PATH relative, of letters, digits and "._-/", no ".."); text before the
// first such line is Orbiter.cfg.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_scratch.h"
#include "host/plugin_state.h"
#include "sim/host/host_folder.h"
#include "tests/support/test_host.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPathMax = 120;   // characters of a fuzzed path
constexpr int kFilesMax = 16;           // files of a fuzzed tree
constexpr int kBasesTried = 8;          // bases picked from the combo
constexpr int kRunwaysTried = 8;        // runways picked of each base

bool goodPath(const std::string& p) {
    if (p.empty() || p.size() > kPathMax || p[0] == '/' || p.find("..") != std::string::npos) {
        return false;
    }
    for (char c : p) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '/' || c == ' ';
        if (!ok) {
            return false;
        }
    }
    return p.back() != '/';
}

void writeFile(const fs::path& root, const std::string& relative, const std::string& text) {
    std::error_code ec;
    const fs::path p = root / relative;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Lays the fuzzed files out under root.
void buildTree(const fs::path& root, const std::string& input) {
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root, ec);
    std::string name = "Orbiter.cfg";
    std::string text;
    int files = 0;
    std::size_t at = 0;
    while (at <= input.size()) {
        const std::size_t end = input.find('\n', at);
        const std::string line = input.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        if (line.rfind("@@ ", 0) == 0) {
            if (goodPath(name) && files < kFilesMax) {
                writeFile(root, name, text);
                ++files;
            }
            name = line.substr(3);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
                name.pop_back();
            }
            text.clear();
        } else {
            text += line;
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    if (goodPath(name) && files < kFilesMax) {
        writeFile(root, name, text);
    }
}

bool finite(double v) { return std::isfinite(v); }

void checkState(const PluginState& s) {
    const RunwayTable& t = s.runwayTable;
    FUZZ_CHECK(t.entryCount <= kRunwayTableEntries, "runway table count within the table");
    for (int i = 0; i < t.entryCount; ++i) {
        const RunwayEntry& e = t.entries[i];
        FUZZ_CHECK(finite(e.thresholdLat) && finite(e.thresholdLon) && finite(e.farEndLat) && finite(e.farEndLon),
                   "runway ends finite");
        FUZZ_CHECK(finite(e.hacALat) && finite(e.hacALon) && finite(e.hacBLat) && finite(e.hacBLon),
                   "cone centres finite");
    }
    FUZZ_CHECK(finite(s.thresholdLat) && finite(s.thresholdLon) && finite(s.farEndLat) && finite(s.farEndLon),
               "selected runway finite");
    FUZZ_CHECK(finite(s.hacALat) && finite(s.hacALon) && finite(s.hacBLat) && finite(s.hacBLon), "cones finite");
    FUZZ_CHECK(finite(s.hacRadius) && finite(s.runwayBearing), "cone radius and bearing finite");
    FUZZ_CHECK(finite(s.runwayLength) && s.runwayLength >= 0.0, "runway length finite, not negative");
    FUZZ_CHECK(std::memchr(s.configDir, '\0', sizeof s.configDir) != nullptr, "configuration folder terminated");
    bool marker = false;
    for (int row = 0; row < kProfileRows && !marker; ++row) {
        marker = s.profileTable.altitude[row] == kProfileEndMarker;
    }
    FUZZ_CHECK(marker, "the entry profile ends within its table");
}

fs::path gRoot; // this process's fuzzed tree, removed at exit

void removeTree() {
    std::error_code ec;
    fs::remove_all(gRoot, ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = [] {
        gRoot = fuzzScratchFolder("host");
        std::atexit(removeTree);
        return gRoot;
    }();
    static TestHost* host = new TestHost(); // kept for the process: the dialog templates load once
    buildTree(root, std::string(reinterpret_cast<const char*>(data), size));
    host->hostFolder = root.string();
    gPluginState = PluginState{};
    std::vector<simhost::HostBase> checked;
    std::string refusal;
    const bool flies = simhost::readHostFolder(root.string(), checked, refusal);

    opcDLLInit(nullptr); // reads the entry profile
    checkState(gPluginState);
    FUZZ_CHECK(!flies || gPluginState.profileTable.altitude[0] != kProfileEndMarker,
               "a profile the simulated host lets fly is loaded");
    host->runCustomCommand(); // the panel opens: the base list and the default base's runways
    checkState(gPluginState);
    const HWND panel = host->panel();
    if (panel != nullptr) {
        const int bases = static_cast<int>(host->windows.comboItems(panel, IDC_BASE_LIST).size());
        FUZZ_CHECK(bases <= 128, "no more bases listed than a signed 8-bit index reaches");
        FUZZ_CHECK(!flies || bases == static_cast<int>(checked.size()),
                   "the autopilot lists every base the simulated host lets fly");
        for (int b = 0; b < bases && b < kBasesTried; ++b) {
            host->windows.chooseComboItem(panel, IDC_BASE_LIST, b);
            checkState(gPluginState);
            const int runways = static_cast<int>(host->windows.comboItems(panel, IDC_RUNWAY_LIST).size());
            if (flies) {
                const int wanted = static_cast<int>(checked[static_cast<std::size_t>(b)].runways.size());
                FUZZ_CHECK(runways == 2 * (wanted < kRunwayTableEntries / 2 ? wanted : kRunwayTableEntries / 2),
                           "the autopilot loads every runway of a base the simulated host lets fly");
            }
            for (int r = 0; r < runways && r < kRunwaysTried; ++r) {
                host->windows.chooseComboItem(panel, IDC_RUNWAY_LIST, r);
                checkState(gPluginState);
            }
        }
        host->windows.destroyDialog(panel);
    }
    if (host->status() != nullptr) {
        host->windows.destroyDialog(host->status());
    }
    opcDLLExit(nullptr);
    return 0;
}
