// A player's standing in one campaign: one state per mission and the campaign
// the states belong to; its reset, and its 132-byte progress file (".cmp").
#pragma once

#include "game/frontend/campaign.h"

#include <cstdint>

constexpr int kCampaignMaxMissions = 32;
constexpr int kCampaignProgressFileSize = 132;

enum MissionState : int32_t {
    MISSIONSTATE_NONE = 0,    // no mission: entries from the mission count on
    MISSIONSTATE_WON = 1,
    MISSIONSTATE_LOCKED = 6,  // still ahead of the player, not listed
    MISSIONSTATE_OPEN = 7,    // listed and playable
};

struct CampaignProgress {
    int32_t iMissionState[kCampaignMaxMissions];
    Campaign* pCampaign;  // not owned
};

// The tutorial's record (the front end's; the reset tells it by identity).
extern CampaignProgress TutorialProgress;

// Starts the record on the campaign: the first mission open, the rest locked
// (every mission open in TutorialProgress), states beyond the mission count 0.
// Does nothing while the campaign system is off or with a null argument.
void Campaign_vInitProgress(CampaignProgress* record, Campaign* campaign);

// Reads a progress file into the record for `campaign`: exactly 132 bytes, 32
// states of 0, 1, 6 or 7 (anything else refuses the file and leaves the record
// as it was). With a campaign, states beyond its missions are cleared and a
// mission without a state reads as locked; pCampaign becomes `campaign`.
// A file that is there but refused is named once (DataWarning); a missing
// one is not: the campaign was not played yet.
bool Campaign_bReadProgressFile(const char* path, CampaignProgress* record, Campaign* campaign);
// Writes the 32 states and 4 zero bytes, to a temporary name renamed into place.
bool Campaign_bWriteProgressFile(const char* path, const CampaignProgress* record);
