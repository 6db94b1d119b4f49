// Test support: the players' units as installed when it is made, every call
// passed on, for a test or lab world that changes one answer (override it
// and call the base for the rest).
#pragma once

#include "game/bodies/playerunits.h"

class ForwardingPlayerUnits : public PlayerUnits {
public:
    PlayerUnits* pInner = &Players_Units();

    cssBodyTransform* prCreateBody(int player, cssUnitType* type) override { return pInner->prCreateBody(player, type); }
    cssBodyTransform* prLaunchUnit(int player, cssUnitType* type, cssBodyTransform* builder) override {
        return pInner->prLaunchUnit(player, type, builder);
    }
    cssBodyTransform* prCreateShip(int player, cssUnitType* type, const D3DVECTOR& at,
                                   const D3DVECTOR& facing) override {
        return pInner->prCreateShip(player, type, at, facing);
    }
    void vAddBodyTransform(cssBodyTransform* body) override { pInner->vAddBodyTransform(body); }
    void vRemoveBody(int player, cssBodyTransform* body, int destroy) override {
        pInner->vRemoveBody(player, body, destroy);
    }
    void vCaptureBody(int player, cssBodyTransform* body) override { pInner->vCaptureBody(player, body); }
    void vFollowReplacedBody(cssBodyTransform* from, cssBodyTransform* to) override {
        pInner->vFollowReplacedBody(from, to);
    }
    bool bGiveModelInstance(cssBodyTransform* body, const cssUnitType* type) override {
        return pInner->bGiveModelInstance(body, type);
    }
    int iSpawnStarterShip(int player) override { return pInner->iSpawnStarterShip(player); }
};
