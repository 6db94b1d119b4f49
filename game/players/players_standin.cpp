#include "game/players/players.h"
bool bCreateAIPersonalities() { return true; }
void vDestroyAIPersonalities() {}
void vLoadDefaultSounds() {}
void vSaveDefaultSoundsFromApp() {}
cssPlayer* pGetViewingPlayer() { return nullptr; }
void cssSpyReports::vLoad() {}
void cssSpyReports::vFree() {}

PlayersStandinLogRecord PlayersStandinLog;

bool bRunChatCheat(const char* text) {
    PlayersStandinLog.cheats.emplace_back(text ? text : "");
    return false;
}

int cssGameEvents::iPostMessage(int type, const char* text, int player, int value) {
    PlayersStandinLog.posts.push_back({type, text ? text : "", player, value});
    return 0;
}
