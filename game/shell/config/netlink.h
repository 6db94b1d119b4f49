// What the game's lower layers ask of the network layer while it runs: whether
// a network game runs, chat and voice sending, and the player table. The
// network layer installs its implementation at start-up
// (qel::Installed<NetworkLink>); without one there is no network game.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"

// An entry of the network player table.
struct NetPlayer {
    char szName[32] = {};
    int iRace = 0;           // 0 Vazod, 1 Zavuruzi
    uint8_t bComputer = 0;   // a computer player
    int iColorSlot = 0;
};

class NetworkLink {
public:
    virtual ~NetworkLink() = default;
    // The network layer runs (a session is hosted or joined).
    virtual bool bIsRunning() { return false; }
    // A network game runs (NetGameState.bNetworkGame).
    virtual bool bNetworkGame() { return false; }
    // Sends a chat text of up to 128 characters: target -1 all players, -2
    // the sender's team.
    virtual void vSendChat(int target, const char* text) {}
    // Builds and sends message 6 with a block of voice data.
    virtual void vSendVoice(int32_t target, const void* data, int32_t length) {}
    // The players of the running network game, in table order.
    virtual int iPlayerCount() { return 0; }
    virtual const NetPlayer* pPlayer(int index) { return nullptr; }
};

inline NetworkLink& netLink() { return qel::Installed<NetworkLink>::get(); }
