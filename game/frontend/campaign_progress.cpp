/*
 * Starts a player's per-mission states afresh, loads them from disk and saves them. The reset and
 * the read both cap the campaign's mission count at the 32 entries a record holds. A read collects
 * and checks everything in a local array and touches the record last, so a refusal at any step
 * leaves the record as it was. The file carries states alone, so the campaign pointer comes from
 * the caller.
 */
#include "game/frontend/campaign_progress.h"

#include "game/foundation/datawarning.h"
#include "platform/base/byteorder.h"
#include "platform/fs/fs.h"

#include <cstring>
#include <vector>

void Campaign_vInitProgress(CampaignProgress* record, Campaign* campaign) {
    if (bCampaignSystemOff) return;
    if (!record || !campaign) return;
    // Cleared before the count is looked at, so a campaign with no missions still ends with every
    // state 0 and its pointer set.
    std::memset(record->iMissionState, 0, sizeof record->iMissionState);
    record->pCampaign = campaign;
    int count = campaign->iMissionCount;
    if (count <= 0) return;
    if (count > kCampaignMaxMissions) count = kCampaignMaxMissions;
    record->iMissionState[0] = MISSIONSTATE_OPEN;
    const int32_t rest = record == &TutorialProgress ? MISSIONSTATE_OPEN : MISSIONSTATE_LOCKED;
    for (int i = 1; i < count; ++i) record->iMissionState[i] = rest;
}

bool Campaign_bReadProgressFile(const char* path, CampaignProgress* record, Campaign* campaign) {
    if (!path || !record) return false;
    std::vector<unsigned char> data;
    // No file is a campaign not played yet; one that is there but cannot
    // serve is named, once, and the player's standing in it is not taken from it.
    if (!qel::fs::exists(path)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    if (!qel::fs::readFile(path, data, kCampaignProgressFileSize + 1)) {
        DataWarning(path, "campaign progress %s cannot be read (not a file, or larger than %d bytes): it is not used",
                    path, kCampaignProgressFileSize);
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    if (data.size() != size_t(kCampaignProgressFileSize)) {
        DataWarning(path, "campaign progress %s is damaged: %zu bytes where %d belong; it is not used", path,
                    data.size(), kCampaignProgressFileSize);
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    int32_t states[kCampaignMaxMissions];
    for (int i = 0; i < kCampaignMaxMissions; ++i) {
        const unsigned char* p = &data[size_t(4 * i)];
        states[i] = qel::readLE32Signed(p);
        if (states[i] != MISSIONSTATE_NONE && states[i] != MISSIONSTATE_WON && states[i] != MISSIONSTATE_LOCKED &&
            states[i] != MISSIONSTATE_OPEN) {
            DataWarning(path, "campaign progress %s is damaged: mission %d has state %d; it is not used", path, i + 1,
                        int(states[i]));
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
    }
    if (campaign) {
        // With 3 missions, the states 1, 0, 7, 6, 7 become 1, 6, 7, 0, 0: the gap inside the count
        // is locked and the entries past it are dropped. With a null campaign the states stay as
        // read.
        int count = campaign->iMissionCount;
        if (count < 0) count = 0;
        if (count > kCampaignMaxMissions) count = kCampaignMaxMissions;
        for (int i = 0; i < kCampaignMaxMissions; ++i) {
            if (i >= count)
                states[i] = MISSIONSTATE_NONE;
            else if (states[i] == MISSIONSTATE_NONE)
                states[i] = MISSIONSTATE_LOCKED;
        }
    }
    std::memcpy(record->iMissionState, states, sizeof states);
    record->pCampaign = campaign;
    return true;
}

bool Campaign_bWriteProgressFile(const char* path, const CampaignProgress* record) {
    if (!path || !record) return false;
    // The zero fill supplies bytes 128 to 131, since the loop's last state ends at byte 127.
    unsigned char data[kCampaignProgressFileSize] = {};
    for (int i = 0; i < kCampaignMaxMissions; ++i) qel::writeLE32(&data[4 * i], uint32_t(record->iMissionState[i]));
    return qel::fs::writeFileAtomic(path, data, sizeof data);
}
