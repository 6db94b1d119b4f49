// A player's units as the body code makes, files and removes them. The
// players install their implementation; the defaults keep no lists.
#pragma once

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssUnitType;

class PlayerUnits {
public:
    virtual ~PlayerUnits() = default;
    // A new unit of the type for the player (in play, in its lists); null when none was made.
    virtual cssBodyTransform* prCreateBody(int player, cssUnitType* unitType) { return nullptr; }
    // A finished unit launched at its builder (null: none was made); the
    // default makes it as any new unit.
    virtual cssBodyTransform* prLaunchUnit(int player, cssUnitType* unitType, cssBodyTransform* builder) {
        return prCreateBody(player, unitType);
    }
    // A finished unit a portal sends out: a new ship of the type standing at
    // `at` and facing `facing` (null: none was made); the default makes it
    // as any new unit and leaves it where that puts it.
    virtual cssBodyTransform* prCreateShip(int player, cssUnitType* unitType, const D3DVECTOR& at,
                                           const D3DVECTOR& facing) {
        return prCreateBody(player, unitType);
    }
    // Enters a (loaded) body in its owner's lists.
    virtual void vAddBodyTransform(cssBodyTransform* body) {}
    // Takes a body from its player; with destroy set it also leaves play.
    // The default (no player records) destroys it when asked.
    virtual void vRemoveBody(int player, cssBodyTransform* body, int destroy);
    // The player captures the body (a commando's owner takes the ship it
    // boarded); the default (no player records) changes nothing.
    virtual void vCaptureBody(int player, cssBodyTransform* body) {}
    // The interface's view follows `to`, which takes the place of `from`
    // (a pod sent out of its transport, a commando out of its pod); the
    // default (no interface) follows nothing.
    virtual void vFollowReplacedBody(cssBodyTransform* from, cssBodyTransform* to) {}
    // Gives a body made of a unit type the model instance it draws, as the
    // players give their new units one; the default (no world models)
    // gives none. True when the body took one.
    virtual bool bGiveModelInstance(cssBodyTransform* body, const cssUnitType* type) { return false; }
    // The player's starter ship (a builder at its key body) when it has none
    // yet; the number made (0 or 1). The default (no player records) makes none.
    virtual int iSpawnStarterShip(int player) { return 0; }
    // The player's repair of its body: the target's hull rises by the
    // repairer's repair rate, at most to its type's hull. The default (no
    // player records) repairs nothing.
    virtual void vAddRepairAmount(int player, cssBodyTransform* target, cssBodyTransform* repairer) {}
};

inline PlayerUnits& Players_Units() { return qel::Installed<PlayerUnits>::get(); }
