// The players and computer opponents as the rest of the game calls them.
// Until they are built, players_standin.cpp answers for them.
#pragma once

#include <string>
#include <vector>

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

// Recognises a chat line as a cheat command of the viewing player and runs
// it. The stand-in knows no cheats.
bool bRunChatCheat(const char* text);

// The game events' text posting: event type, text, player (-1 all), value.
struct cssGameEvents {
    static int iPostMessage(int type, const char* text, int player, int value);
};

// What the stand-in was asked to do, for tests.
struct PlayersStandinLogRecord {
    struct Post {
        int type;
        std::string text;
        int player;
        int value;
    };
    std::vector<std::string> cheats;
    std::vector<Post> posts;
};
extern PlayersStandinLogRecord PlayersStandinLog;

// What the AI reactions read of a player: its AI mode value (2 lets only
// idle ships react) and the hull share below which its fighters ram; 0 for
// a player without a record.
int Players_iShipAutonomy(int player);
float Players_fKamikazeFactor(int player);

// The program's players (also the computers' services), installed at
// start-up.
void Players_vInstall();
