// Fuzzes the campaign reader: a campaign it accepts flies at most the
// campaign's limit of flights, every case of it reads as a scenario, and
// its digest is the same on every reading; a refusal is one short line
// that names a file and a line.
//
// Input: a campaign file's text, read as if it lay in campaigns/ (so that
// the seeds' `base ../scenarios/...` lines find their scenarios).
#include "fuzz/fuzz_check.h"
#include "sim/campaign/campaign.h"
#include "sim/host/scenario.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace simcampaign;

constexpr std::size_t kMessageMax = 1200; // characters: a reason, its quotes cut to 32, and the list of sites
// Cases an input may ask for: every case is generated and read, and a run of
// the fuzzer has 10 s an input; the reader's own limit is checked on the
// count line, before any case is made.
constexpr double kCasesFuzzed = 64.0;

// True when no `count` line asks for more than kCasesFuzzed cases.
bool fewCases(const std::string& text) {
    std::size_t at = 0;
    double total = 0.0;
    while (at <= text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() + 1 : end + 1;
        std::vector<std::string> w;
        std::string problem;
        double n = 0.0;
        if (simhost::splitScenarioLine(line, w, problem) && w.size() == 2 && w[0] == "count" &&
            simhost::readScenarioNumber(w[1], simhost::NumberUnit::Plain, n) && n > 0.0 && n <= kMaxCampaignCases) {
            total += n;
        }
    }
    return total <= kCasesFuzzed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!fewCases(text)) {
        return 0;
    }
    const std::string path = DOVRANE_SOURCE_DIR "/campaigns/fuzz.campaign";
    const CampaignParse r = parseCampaignText(text, path);
    if (!r.campaign) {
        const std::string& e = r.error;
        FUZZ_CHECK(!e.empty() && e.find('\n') == std::string::npos, "a refusal is one line");
        FUZZ_CHECK(e.size() <= kMessageMax + 2 * path.size(), "a refusal is short");
        const std::size_t colon = e.find(".campaign:") != std::string::npos ? e.find(".campaign:") + 9 : e.find(":");
        FUZZ_CHECK(colon != std::string::npos && e.find(": ", colon + 1) != std::string::npos, "file:line: reason");
        return 0;
    }
    const Campaign& c = *r.campaign;
    const int total = caseCount(c);
    FUZZ_CHECK(total >= 1 && total <= kMaxCampaignCases, "a campaign flies from 1 to the limit of flights");
    for (int i = 0; i < total; ++i) {
        const Case k = generateCase(c, i);
        FUZZ_CHECK(k.ordinal == i && k.values.size() == c.columns.size(), "a case of every column");
        FUZZ_CHECK(simhost::parseScenarioText(k.scenarioText, "case").scenario.has_value(), "a case reads back");
    }
    const CampaignParse again = parseCampaignText(text, path);
    FUZZ_CHECK(again.campaign && again.campaign->digest == c.digest, "the digest of one text is one digest");
    return 0;
}
