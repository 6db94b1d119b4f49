// Stand-ins: the front end defines these. Delete this file when it does.
#include "game/frontend/campaign_progress.h"

int bCampaignSystemOff = 1;
CampaignProgress TutorialProgress = {};
