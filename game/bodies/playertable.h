// The player table as the body code reads it: who plays, on which team, of
// which race, human or computer, allied with whom, the logo on its hulls and
// its key body. The players install their implementation; the defaults know
// no players, so a body works alone.
#pragma once

#include "game/foundation/installed.h"

class cssBodyTransform;

constexpr int kPlayerNumMax = 8;  // PLAYER_NUM_MAX

class PlayerTable {
public:
    virtual ~PlayerTable() = default;
    virtual int iPlayerCount() { return 0; }
    virtual bool bHasPlayer(int player) { return false; }
    virtual int iTeam(int player) { return -1; }
    virtual int iRace(int player) { return -1; }
    virtual bool bIsComputer(int player) { return false; }
    virtual bool bIsAlly(int player, int other) { return false; }
    // The logo a player's bodies show on their hulls (-1: none).
    virtual int iGetLogo(int player) { return player; }
    // The player's key body (its home base); null when it has none.
    virtual cssBodyTransform* prGetKeyBody(int player) { return nullptr; }
};

inline PlayerTable& Players_Table() { return qel::Installed<PlayerTable>::get(); }
