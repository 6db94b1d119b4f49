// What the body code tells the mission scripts: the hits a body takes from
// another owner or from nothing (a friendly hit is not an attack). The
// scripts install their answer when a world starts; the default does nothing.
#pragma once

#include "game/foundation/installed.h"

class cssBodyTransform;

class BodyScriptHooks {
public:
    virtual ~BodyScriptHooks() = default;
    // A body was attacked (null is never passed).
    virtual void vNotifyUnitAttacked(cssBodyTransform* victim) {}
};

inline BodyScriptHooks& Body_Script() { return qel::Installed<BodyScriptHooks>::get(); }
