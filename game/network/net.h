// The network layer's entry points that the shell calls. Until multiplayer is
// built they are stand-ins: nothing runs and "+config" start-up fails.
#pragma once

#include <cstdint>

bool Net_bStartup(const char* commandLine);
bool Net_bHasLaunchOptions();
bool Net_bIsRunning();
void Net_vUpdate();
void Net_vShutdown();

struct NetGameStateRecord {
    uint8_t bNetworkGame = 0;  // a network game runs
    int iState = 0;            // 2 while a network game loads
};
extern NetGameStateRecord NetGameState;
