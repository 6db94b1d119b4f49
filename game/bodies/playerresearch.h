// What a player's research gives its bodies: the technology bonuses and the
// unit designs. The players install their implementation; the defaults have
// no research.
#pragma once

#include "game/foundation/installed.h"

class cssBodyTransform;
class cssUnitType;
struct cssHero;

class PlayerResearch {
public:
    virtual ~PlayerResearch() = default;
    // Rebuilds the technology bonus row of a body's computer (after a load).
    virtual void vApplyTechBonuses(cssBodyTransform* body) {}
    // The player's own hero design with this id; null when it has none.
    virtual cssHero* prFindDesign(int player, int designId) { return nullptr; }
    // The design record of a unit type marked available again (a build
    // order cancelled).
    virtual void vSetDesignAvailable(int player, const cssUnitType* unitType) {}
    // The player learns a technology from a body it took apart or took over;
    // 0 when it learnt none.
    virtual int iLearnTechFromBody(int player, cssBodyTransform* body) { return 0; }
    // Every research node of the player with this technology size and type
    // is marked found (an artifact delivered); the default marks nothing.
    virtual void vMarkTechnologyFound(int player, int techSize, int techType) {}
    // The unit designs the player can build now, at most `capacity`; their count.
    virtual int iListBuildableDesigns(int player, cssUnitType** out, int capacity) { return 0; }
};

inline PlayerResearch& Players_Research() { return qel::Installed<PlayerResearch>::get(); }
