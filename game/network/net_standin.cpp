/*
 * Answers the network calls without a network: start-up is refused, updates and voice do nothing,
 * and chats are appended to a log. The player table is read from that same log record. The link
 * class forwards to the free functions and reaches its users once installed.
 */
#include "game/network/net.h"

#include <cstring>

NetGameStateRecord NetGameState;
NetStandinLogRecord NetStandinLog;

bool Net_bStartup(const char*) { return false; }
bool Net_bHasLaunchOptions() { return false; }
bool Net_bIsRunning() { return false; }
void Net_vUpdate() {}
void Net_vShutdown() {}
void Net_vEndFrame() {}

void Net_vSendChat(int target, const char* text) {
    if (!text) return;
    // Reads at most 128 bytes, so longer texts are cut.
    NetStandinLog.chats.emplace_back(target, std::string(text, strnlen(text, 128)));
}

int Net_iGetPlayerCount() { return static_cast<int>(NetStandinLog.players.size()); }

const NetPlayer* Net_pGetPlayer(int index) {
    if (index < 0 || index >= Net_iGetPlayerCount()) return nullptr;
    // Points into the vector, so it holds only until the table changes.
    return &NetStandinLog.players[static_cast<size_t>(index)];
}

void Net_vSendVoice(int32_t, const void*, int32_t) {}

namespace {
class NetworkLinkStandin final : public NetworkLink {
public:
    bool bIsRunning() override { return Net_bIsRunning(); }
    bool bNetworkGame() override { return NetGameState.bNetworkGame != 0; }
    void vSendChat(int target, const char* text) override { Net_vSendChat(target, text); }
    void vSendVoice(int32_t target, const void* data, int32_t length) override { Net_vSendVoice(target, data, length); }
    int iPlayerCount() override { return Net_iGetPlayerCount(); }
    const NetPlayer* pPlayer(int index) override { return Net_pGetPlayer(index); }
};
}  // namespace

void Net_vInstallLink() {
    // Static because only its address is handed over.
    static NetworkLinkStandin link;
    qel::Installed<NetworkLink>::install(&link);
}
