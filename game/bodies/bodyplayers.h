// The player records as the body code reads them. The players install
// their implementation; the defaults do nothing, so a body works alone.
#pragma once

#include <cstdint>
#include <vector>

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
    // A pod launched from its transport counts neither as built nor as lost:
    // the owner's ships built and ships destroyed each go down by one.
    virtual void vCountPodLaunched(int player) {}
    virtual bool bIsAlly(int player, int other) { return false; }
    // The player's reference unit type of the combat values; null none.
    virtual const cssUnitType* pReferenceUnitType(int player) { return nullptr; }
    // Rebuilds the technology bonus row of a body's computer (after a load).
    virtual void vApplyTechBonuses(cssBodyTransform* body) {}
    // The owner's doctrine table as its groups read it: how many ships of one
    // type and doctrine make an attack group (below 2: no groups; the
    // default, without player records, makes none) and the shape a group of
    // that doctrine flies in (the built-in default of the doctrine).
    virtual float fGroupAttackValue(int player, int doctrine) { return 0.0f; }
    virtual int iDefaultFormation(int player, int doctrine);
    // What a builder's queue asks of the ordering player: its free support
    // units, room below its unit limit, its build-speed factor, its own and
    // its team's build-halt flags, the total it spent, and the design record
    // of a unit type marked available again when an order is cancelled.
    virtual int iGetFreeSupportUnits(int player) { return 0; }
    virtual bool bBelowUnitLimit(int player) { return true; }
    virtual float fBuildSpeedFactor(int player) { return 1.0f; }
    virtual bool bBuildHalted(int player) { return false; }
    virtual bool bTeamBuildHalted(int player) { return false; }
    virtual void vAddTotalSpent(int player, float amount) {}
    virtual void vSetDesignAvailable(int player, const cssUnitType* unitType) {}
    // The logo a player's bodies show on their hulls (-1: none).
    virtual int iGetLogo(int player) { return player; }
    // A finished unit launched at its builder (null: none was made); the
    // default makes it as any new unit.
    virtual cssBodyTransform* prLaunchUnit(int player, cssUnitType* unitType, cssBodyTransform* builder) {
        return prCreateBody(player, unitType);
    }
    // The player's bodies (formations standing for their members) are sent
    // against the targets in groups: mixed formations are made uniform, cut
    // to the owner's group size and each group given the target list from
    // its own starting target; `missionFlag` is stored in every mission given.
    virtual void vDistributeGroupAttack(int player, const std::vector<cssBodyTransform*>& attackers,
                                        const std::vector<cssBodyTransform*>& targets, int missionFlag) {}
    // The player's key body (its home base); null when it has none.
    virtual cssBodyTransform* prGetKeyBody(int player) { return nullptr; }
    // The body the player's view and interface follow, and the view's
    // fallback body; null when none.
    virtual cssBodyTransform* prGetCurrentBody(int player) { return nullptr; }
    virtual cssBodyTransform* prGetDefaultBody(int player) { return nullptr; }
    // A computer player's patrol range (each axis, about a patrol's centre)
    // and whether a point lies inside one of its bases (no bases by default).
    virtual float fPatrolRange(int player) { return 0.0f; }
    virtual bool bInsideOwnBase(int player, const D3DVECTOR& point) { return false; }
    // The player's own hero design with this id; null when it has none.
    virtual cssHero* prFindDesign(int player, int designId) { return nullptr; }
    // The searches of the body's owner: its nearest base that can take the
    // body in (dockCheck: only while the base has room), and the nearest
    // living body of a transform kind and unit type (-1 any; restrict: the
    // reference's owner only). Null when none; the default knows none.
    virtual cssBodyTransform* prFindNearestBase(cssBodyTransform* body, bool dockCheck) { return nullptr; }
    virtual cssBodyTransform* prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType,
                                                bool restrict) {
        return nullptr;
    }
};
