// The game events the body code posts to a player (its alerts and their
// sounds). The players install their implementation; the default drops them.
#pragma once

#include "game/foundation/installed.h"

class cssBodyTransform;

class PlayerEvents {
public:
    virtual ~PlayerEvents() = default;
    virtual void vPostEvent(int event, int player, cssBodyTransform* body) {}
};

inline PlayerEvents& Players_Events() { return qel::Installed<PlayerEvents>::get(); }
