#include "game/players/players_standin.h"
bool bCreateAIPersonalities() { return true; }
void vDestroyAIPersonalities() {}
void vLoadDefaultSounds() {}
void vSaveDefaultSoundsFromApp() {}
cssPlayer* pGetViewingPlayer() { return nullptr; }
void cssSpyReports::vLoad() {}
void cssSpyReports::vFree() {}
