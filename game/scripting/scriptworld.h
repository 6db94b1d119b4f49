// What scripting asks of the world above it, and the two calls the world
// makes into scripting when a world begins and ends. The world installs its
// answers (qel::Installed<ScriptWorldServices>); nothing installed, the
// defaults answer (tick 0), so scripting works alone in tests, which install
// their own.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"

class ScriptWorldServices {
public:
    virtual ~ScriptWorldServices() = default;
    // The world's update tick counter: script time counts in its ticks.
    virtual int iUpdateTick() { return 0; }
    // A number the world changes whenever it may have moved a body since it
    // last answered (its motion pass moves bodies between the hits it deals;
    // a placement moves them too). 0: the world keeps no such number, and a
    // reader that relies on positions staying put checks them every time.
    virtual uint64_t uBodyMotionStamp() { return 0; }
    // True when, within an update tick, every position of the world's bodies
    // is set through vSetPosition (game/scene/motion/movejournal.h), so that the move journal
    // lists every body that moved: a reader then looks only at those.
    virtual bool bMovesJournalled() { return false; }
};

inline ScriptWorldServices& Scripting_World() { return qel::Installed<ScriptWorldServices>::get(); }

// A world is being created: the scripts' globals start over (timers and
// switches, the runner's shared state).
void Scripting_vBeginWorld();
// A world ends: every trigger of the three lists is freed, the registries
// are emptied (their objects deleted) and the runner's watches dropped.
void Scripting_vEndWorld();
