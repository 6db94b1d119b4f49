#include "game/players/players.h"

#include "game/players/player.h"

// The parts of the players not built yet: chat cheats; and the record of the
// text events posted, for tests.

PlayersStandinLogRecord PlayersStandinLog;

bool bRunChatCheat(const char* text) {
    PlayersStandinLog.cheats.emplace_back(text ? text : "");
    return false;
}

int cssGameEvents::iPostMessage(int type, const char* text, int player, int value) {
    PlayersStandinLog.posts.push_back({type, text ? text : "", player, value});
    return Players_rGameEvents().iPostText(type, text, player, value);
}
