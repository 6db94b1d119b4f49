#include "game/players/players.h"

#include "game/players/player.h"

// The parts of the players not built yet: the record of the text events
// posted, for tests.

PlayersStandinLogRecord PlayersStandinLog;


int cssGameEvents::iPostMessage(int type, const char* text, int player, int value) {
    PlayersStandinLog.posts.push_back({type, text ? text : "", player, value});
    return Players_rGameEvents().iPostText(type, text, player, value);
}
