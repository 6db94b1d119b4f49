// Stand-in for players and computer opponents until they are built.
#pragma once
bool bCreateAIPersonalities();
void vDestroyAIPersonalities();
void vLoadDefaultSounds();
void vSaveDefaultSoundsFromApp();
class cssPlayer;
cssPlayer* pGetViewingPlayer();  // null until players exist
struct cssSpyReports {
    static void vLoad();
    static void vFree();
};
