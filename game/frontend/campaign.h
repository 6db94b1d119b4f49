// Stand-ins for what the front end owns: the loaded campaign (of which the
// progress reset reads only the mission count) and the campaign system's off
// switch. Replace with the front end's definitions when they land.
#pragma once

#include <cstdint>

struct Campaign {
    int32_t iMissionCount = 0;
};

// 1 when the program starts; the campaign loader clears it.
extern int bCampaignSystemOff;
