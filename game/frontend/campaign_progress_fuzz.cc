// Fuzz target: the campaign progress files (one state per mission). The input
// becomes the file; it is read for campaigns of several sizes and, when it
// reads, written and read back to the same states.
#include "game/frontend/campaign.h"
#include "game/frontend/campaign_progress.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string& scratchFolder() {
    static std::string dir = [] {
        char folder[] = "/tmp/qel_progress_fuzz_XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        static std::string cleanup = folder;
        std::atexit([] {
            std::remove((cleanup + "/in.prg").c_str());
            std::remove((cleanup + "/out.prg").c_str());
            rmdir(cleanup.c_str());
        });
        return std::string(folder);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = scratchFolder() + "/in.prg";
    const std::string out = scratchFolder() + "/out.prg";
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (int missions : {-3, 0, 5, kCampaignMaxMissions, kCampaignMaxMissions + 9}) {
        Campaign campaign;
        campaign.iMissionCount = missions;
        CampaignProgress record{};
        if (!Campaign_bReadProgressFile(in.c_str(), &record, missions == 5 ? nullptr : &campaign)) continue;
        if (!Campaign_bWriteProgressFile(out.c_str(), &record)) continue;
        CampaignProgress again{};
        if (!Campaign_bReadProgressFile(out.c_str(), &again, nullptr) ||
            std::memcmp(again.iMissionState, record.iMissionState, sizeof record.iMissionState) != 0)
            std::abort();
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    std::vector<uint8_t> file(kCampaignProgressFileSize, 0);
    const uint8_t states[] = {MISSIONSTATE_WON, MISSIONSTATE_OPEN, MISSIONSTATE_LOCKED};
    for (int i = 0; i < 6; ++i) file[size_t(4 * i)] = states[i % 3];
    seeds.push_back(file);
    file[4 * 7] = 0x77;  // a state no file holds
    seeds.push_back(file);
    seeds.emplace_back(file.begin(), file.end() - 1);
}
