#include "game/network/net.h"

#include <cstring>

NetGameStateRecord NetGameState;
NetStandinLogRecord NetStandinLog;

bool Net_bStartup(const char*) { return false; }
bool Net_bHasLaunchOptions() { return false; }
bool Net_bIsRunning() { return false; }
void Net_vUpdate() {}
void Net_vShutdown() {}

void Net_vSendChat(int target, const char* text) {
    if (!text) return;
    NetStandinLog.chats.emplace_back(target, std::string(text, strnlen(text, 128)));
}

int Net_iGetPlayerCount() { return static_cast<int>(NetStandinLog.players.size()); }

const NetPlayer* Net_pGetPlayer(int index) {
    if (index < 0 || index >= Net_iGetPlayerCount()) return nullptr;
    return &NetStandinLog.players[static_cast<size_t>(index)];
}
