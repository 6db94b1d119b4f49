// A player's research: what is available, the clock, completion and the
// technology bonuses, learning from captured bodies and the lists of designs
// research unlocks. The operations on one player are members of cssPlayer
// (player.h); this header holds the free helpers and the tables.
#pragma once

#include "game/players/player.h"

class cssBodyTransform;
class cssResearchNode;

constexpr int kResearchListCapacity = 100;  // every caller's list array
constexpr int kPrototypeGroup = 6;          // items of this group and above are prototypes
constexpr int kTechBonusUnitSlots = 20;     // bonuses 0..19 go to units, 20..26 to the player
constexpr int kBonusClasses = 12;

// Game events of research.
constexpr int kEventResearchComplete = 14;
constexpr int kEventResearchStalled = 40;

// The options research reads that have no place in the game options or the
// simulation-settings record yet: the research speed factor ("RESEARCH X"),
// the covert-operations switch, "flag_override_resources" (nothing paid
// while an item runs; the whole cost at completion) and
// "pause_ai_widescreen" (research waits while this machine shows a fade or
// letterbox; never read in a network game). Their defaults are the
// settings'; tests and the lab set the record.
struct ResearchOptions {
    float fResearchSpeed = 1.0f;
    int bCovertOps = 1;
    int bOverrideResources = 0;
    int bPauseAiWidescreen = 0;
};
inline ResearchOptions g_ResearchOptions;

// The name of a bonus class ("all ships" ...); "" outside 0..11.
const char* pcBonusClassName(int bonusClass);
// The manpower factor of a ratio of research units to the item's level.
float fResearchManpowerFactor(float ratio);

// Sets the body's 27 technology bonus slots to 0.
void vClearTechBonuses(cssBodyTransform* body);

// The bonus text of an item for the player: one line per bonus the item
// improves over the player's other done items. True when not empty.
bool DescribeTechBonuses(cssPlayer* player, const cssResearchNode* item, char* text, int size);

// Appends the item and, depth first in prerequisite order, its
// prerequisites and theirs (duplicates kept) to `out` while count is below
// capacity; the new count. A prerequisite chain that loops stops where it
// comes back.
int iCollectResearchChain(cssResearchNode** out, cssResearchNode* item, int capacity, int count);
