// The players and computer opponents as the rest of the game calls them.
// The roles the bodies ask through are the real players' (playerroles.h);
// the part not built yet (text events) is answered by players_standin.cpp.
// The personalities are personality.h.
#pragma once

#include <string>
#include <vector>

#include "game/players/chatcommands.h"
#include "game/players/defaultsounds.h"
#include "game/players/gameevents.h"
#include "game/players/spyreports.h"

// The three personalities, read from the data folder at start-up (false
// when a record cannot be allocated), and freed at shut-down.
bool bCreateAIPersonalities();
void vDestroyAIPersonalities();
class cssPlayer;
cssPlayer* pGetViewingPlayer();  // prViewingPlayer: null between worlds

// What the stand-in was asked to do, for tests: every text event posted
// through cssGameEvents::iPostMessage (which then goes on to the program's
// events object).
struct PlayersStandinLogRecord {
    struct Post {
        int type;
        std::string text;
        int player;
        int value;
    };
    std::vector<Post> posts;
};
extern PlayersStandinLogRecord PlayersStandinLog;

// What the AI reactions read of a player: its AI mode value (2 lets only
// idle ships react) and the hull share below which its fighters ram (its
// personality's "fKamikazefactor"); 0 for a player without a record or
// personality.
int Players_iShipAutonomy(int player);
float Players_fKamikazeFactor(int player);

// The program's players: the real players' roles (also the computers'
// services) and the game events' answers, installed at start-up.
void Players_vInstall();
// The computer player's state as its ships' own AI reads it (called by Players_vInstall).
void Players_vInstallComputer();
class PlayerComputer;
PlayerComputer& Players_rComputer();
