// The network layer's entry points that the shell and the interface call.
// Until multiplayer is built they are stand-ins: nothing runs, "+config"
// start-up fails and chat goes nowhere.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/shell/config/netlink.h"

bool Net_bStartup(const char* commandLine);
bool Net_bHasLaunchOptions();
bool Net_bIsRunning();
void Net_vUpdate();
void Net_vShutdown();
// The end of every drawn frame of a network game (nothing to do).
void Net_vEndFrame();

// Builds and sends message 6 (Voice_BuildMessage gives its layout).
void Net_vSendVoice(int32_t target, const void* data, int32_t length);

// Sends a chat text of up to 128 characters: target -1 all players, -2 the
// sender's team.
void Net_vSendChat(int target, const char* text);

// The players of the running network game, in table order.
int Net_iGetPlayerCount();
const NetPlayer* Net_pGetPlayer(int index);

struct NetGameStateRecord {
    uint8_t bNetworkGame = 0;  // a network game runs
    int iState = 0;            // 2 while a network game loads
};
extern NetGameStateRecord NetGameState;

// What the stand-in was asked to do, for tests.
struct NetStandinLogRecord {
    std::vector<std::pair<int, std::string>> chats;  // (target, text)
    std::vector<NetPlayer> players;                  // the table the stand-in answers with
};
extern NetStandinLogRecord NetStandinLog;

// Installs the network layer's answers to the lower layers (NetworkLink).
void Net_vInstallLink();
