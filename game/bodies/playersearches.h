// Where a player's bodies may go: the owner's searches for a base or a body,
// and the room a computer player's patrols keep. The players install their
// implementation; the defaults know no bases and no bodies.
#pragma once

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;

class PlayerSearches {
public:
    virtual ~PlayerSearches() = default;
    // The searches of the body's owner: its nearest base that can take the
    // body in (dockCheck: only while the base has room), and the nearest
    // living body of a transform kind and unit type (-1 any; restrict: the
    // reference's owner only). Null when none; the default knows none.
    virtual cssBodyTransform* prFindNearestBase(cssBodyTransform* body, bool dockCheck) { return nullptr; }
    virtual cssBodyTransform* prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType,
                                                bool restrict) {
        return nullptr;
    }
    // The resource the body's owner sends a harvester to (claimLimit -1:
    // no limit on the harvesters already sent there); null when none.
    virtual cssBodyTransform* prFindHarvestTarget(cssBodyTransform* harvester, int claimLimit) { return nullptr; }
    // The nearest asteroid or debris of another team that the reference's
    // owner has not yet scanned: within the radius of the centre when
    // limited, anywhere otherwise.
    virtual cssBodyTransform* prFindNearestForeignAsteroid(const cssBodyTransform* reference, bool limit,
                                                           float radius, const D3DVECTOR& centre) {
        return nullptr;
    }
    // The nearest asteroid the reference's owner can set a mine or base on;
    // null when none.
    virtual cssBodyTransform* prFindNearestAsteroid(const cssBodyTransform* reference) { return nullptr; }
    // The next body of an asteroid cluster for the scanner to scan: living,
    // unknown to its owner, of another team, of at least the size class and
    // not already being scanned by the team; the nearest; null when none.
    virtual cssBodyTransform* prFindScanTarget(const cssBodyTransform* scanner, cssBodyTransform* cluster,
                                               int minimumSize) {
        return nullptr;
    }
    // A computer player's patrol range (each axis, about a patrol's centre)
    // and whether a point lies inside one of its bases (no bases by default).
    virtual float fPatrolRange(int player) { return 0.0f; }
    virtual bool bInsideOwnBase(int player, const D3DVECTOR& point) { return false; }
};

inline PlayerSearches& Players_Searches() { return qel::Installed<PlayerSearches>::get(); }
