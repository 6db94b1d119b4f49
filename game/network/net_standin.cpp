#include "game/network/net.h"
NetGameStateRecord NetGameState;
bool Net_bStartup(const char*) { return false; }
bool Net_bHasLaunchOptions() { return false; }
bool Net_bIsRunning() { return false; }
void Net_vUpdate() {}
void Net_vShutdown() {}
