// The campaign commands of dovrane-sim: `--campaign FILE --out DIR [--jobs N]
// [--shard K/N] [--write-cases]` and `--merge DIR... --out DIR`.
#pragma once

namespace simcampaign {

// True when the command line asks for a campaign or a merge.
bool isCampaignCommand(int argc, char** argv);
// Runs it; the exit status (0 every flight as expected, 1 some not, 2 bad input).
int campaignMain(int argc, char** argv);
// The usage of the campaign and merge forms of the command line.
const char* campaignUsage();

} // namespace simcampaign
