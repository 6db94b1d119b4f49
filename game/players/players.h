// Stand-in for players and computer opponents until they are built.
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
