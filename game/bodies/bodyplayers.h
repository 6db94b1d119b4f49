// The player records as the body code reads them. The players install
// their implementation; the defaults do nothing, so a body works alone.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssUnitType;
struct cssHero;

constexpr int kPlayerNumMax = 8;  // PLAYER_NUM_MAX

// The player records as the bodies read them.
class BodyPlayers {
public:
    virtual ~BodyPlayers() = default;
    virtual int iPlayerCount() { return 0; }
    // The player whose view is drawn (the fog of war of the drawing); -1 none.
    virtual int iViewingPlayer() { return -1; }
    // The eye of the viewing player's camera (drawing only); false without one.
    virtual bool bGetViewerEye(D3DVECTOR* eye) { return false; }
    virtual bool bHasPlayer(int player) { return false; }
    virtual int iTeam(int player) { return -1; }
    virtual int iRace(int player) { return -1; }
    virtual bool bIsComputer(int player) { return false; }
    // The owner's doctrine table: doctrine d (0..9) as the owner maps it.
    virtual int iMapDoctrine(int player, int doctrine) { return doctrine; }
    // Default doctrines: 0 fighters, 1 capital ships, 2 general; -1 none.
    virtual int iDefaultDoctrine(int player, int which) { return -1; }
    // The per-doctrine retreat thresholds, refit settings and repair ranges.
    virtual bool bDoctrineTables(int player, float retreat[10], int32_t refit[10], int32_t repair[10]) {
        return false;
    }
    virtual void vPostEvent(int event, int player, cssBodyTransform* body) {}
    // A new unit of the type for the player (in play, in its lists); null when none was made.
    virtual cssBodyTransform* prCreateBody(int player, cssUnitType* unitType) { return nullptr; }
    // Enters a (loaded) body in its owner's lists.
    virtual void vAddBodyTransform(cssBodyTransform* body) {}
    // Takes a body from its player; with destroy set it also leaves play.
    // The default (no player records) destroys it when asked.
    virtual void vRemoveBody(int player, cssBodyTransform* body, int destroy);
    virtual void vCountKill(int player, int what) {}
    virtual float fAvailableResources(int player) { return 0.0f; }
    virtual void vSetResources(int player, float value) {}
    virtual float fResources(int player) { return 0.0f; }
    // Ship statistics: one more ship built; the largest fleet at least n.
    virtual void vCountShipBuilt(int player, int fleetCandidate) {}
    virtual int iShipCount(int player) { return 0; }
    virtual bool bIsAlly(int player, int other) { return false; }
    // The player's reference unit type of the combat values; null none.
    virtual const cssUnitType* pReferenceUnitType(int player) { return nullptr; }
    // Rebuilds the technology bonus row of a body's computer (after a load).
    virtual void vApplyTechBonuses(cssBodyTransform* body) {}
    // The player's own hero design with this id; null when it has none.
    virtual cssHero* prFindDesign(int player, int designId) { return nullptr; }
};
