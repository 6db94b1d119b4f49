// The computer player's state as its ships' own AI reads and moves it: the
// gather points, the home body, the counters the ships share with the
// planning tick, the personality's values, the sightings and the known
// bodies, and the few errands the owner runs for a ship (leaving a bay,
// docking at the nearest base, founding a group). The players install their
// implementation; the defaults know no computer player, so a ship alone
// does nothing that needs one.
#pragma once

#include <vector>

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssUnitType;

// The six counters the ships share with the owner's planning tick (cleared
// at the start of each planning tick): 0 the cargo ships met in this tick,
// 1 the quota of advanced science vessels, 2 and 3 the counts of the first
// and second cargo types, 4 the cargo quota, 5 the advanced science vessels
// met in this tick.
enum eShipCounter {
    kCounterCargoMet = 0,
    kCounterScienceQuota = 1,
    kCounterCargo1 = 2,
    kCounterCargoReserve = 3,
    kCounterCargoQuota = 4,
    kCounterScienceMet = 5,
    kShipCounterCount = 6
};

// The personality values the ships read (all 0 without a personality).
struct ShipAIPersonality {
    int iMainForceMin = 0;
    int iMainForceMax = 0;
    int iDestructionProbeActivation = 0;
    int iResourcesAdvancedSci = 0;
    float fJumpCallRange = 0.0f;
    // The groups' own sizes: a group of at most the regroup value merges
    // into one of at most the maximum (the regroup values are read as at
    // most 4, the maxima as at most 5).
    int iPatrolRegroup = 0, iPatrolMax = 0;
    int iGuardRegroup = 0, iGuardMax = 0;
    int iSaboteurRegroup = 0, iSaboteurMax = 0;
    // The gather radius R: how near a body counts as gathered.
    float fGatherRadius = 0.0f;
};

// One sighting as the probes read it: its count and where it was.
struct ShipAISighting {
    int iCount = 0;
    D3DVECTOR rLocation{0.0f, 0.0f, 0.0f};
};

class PlayerComputer {
public:
    virtual ~PlayerComputer() = default;
    // Whether the player has a computer player's working record.
    virtual bool bHasAIState(int player) { return false; }
    // Gather point i (0..7) of the player; false (the point untouched)
    // without a working record.
    virtual bool bGetAIPoint(int player, int i, D3DVECTOR& out) { return false; }
    // The home body of a computer player (its key body); null when none.
    virtual cssBodyTransform* prHomeBody(int player) { return nullptr; }
    // The shared counters (kShipCounterCount of them); null without a
    // working record.
    virtual int* piShipCounters(int player) { return nullptr; }
    virtual ShipAIPersonality rPersonality(int player) { return {}; }
    // The player's sightings, newest first, into `out` (its old contents go).
    virtual void vSightings(int player, std::vector<ShipAISighting>& out) { out.clear(); }
    // The player's own bodies that still exist (its known list), its ships
    // and its formations, in list order, into `out`.
    virtual void vKnownBodies(int player, std::vector<cssBodyTransform*>& out) { out.clear(); }
    virtual void vShips(int player, std::vector<cssBodyTransform*>& out) { out.clear(); }
    virtual void vFormations(int player, std::vector<cssBodyTransform*>& out) { out.clear(); }
    // A body of the player's for a guard group to guard (the player's
    // weighted draw from the game random stream); null when none.
    virtual cssBodyTransform* prPickGuardTarget(int player) { return nullptr; }
    // The owner's nearest usable asteroid (one rich in resources).
    virtual cssBodyTransform* prFindNearestAsteroid(const cssBodyTransform* reference) { return nullptr; }
    // The nearest visible debris that still holds material; none by default.
    virtual cssBodyTransform* prFindNearestDebris(const cssBodyTransform* reference) { return nullptr; }
    // The owner's errands: the body leaves its bay (1 when ordered), is
    // sent to the nearest base (1 when ordered).
    virtual int bBodyExit(cssBodyTransform* body) { return 0; }
    virtual int iDockAtNearestBase(cssBodyTransform* body) { return 0; }
    // Whether the player would learn a technology from the body (nothing
    // is learnt by asking).
    virtual int iCanLearnTechFrom(int player, cssBodyTransform* body) { return 0; }
    // A new, empty group of the player's (filed with it) of the formation
    // kind, at the point facing the other point; null when none was made.
    virtual cssBodyTransform* prCreateGroup(int player, int formationKind, const D3DVECTOR& at,
                                            const D3DVECTOR& facing) {
        return nullptr;
    }
    // The point kept inside the world, with the computer player's margin.
    virtual void vClampToWorld(int player, D3DVECTOR& point) {}
    // Whether a hyperjump to the target (a navigation point or a portal)
    // is possible for the body now; none by default.
    virtual bool bCanHyperjump(cssBodyTransform* body, cssBodyTransform* target) { return false; }
    // The gather point of the body (its order's role decides), or the
    // player's own with no body; false (the point untouched) without a
    // working record.
    virtual bool bGetGatherPoint(int player, cssBodyTransform* body, D3DVECTOR& out) { return false; }
    // The body that heads the player's main force; null when none.
    virtual cssBodyTransform* prLeadBody(int player) { return nullptr; }
    // The wanted size of the player's next group of the role (1..7), to be
    // read and consumed; null without a working record or for another role.
    virtual int* piGroupSize(int player, int role) { return nullptr; }
    // The owner's nearest body a gathering group can go to; null when none.
    virtual cssBodyTransform* prFindNearestUsableBody(const cssBodyTransform* reference) { return nullptr; }
    // The player's bodies (its body list) and its bases, in list order,
    // into `out`.
    virtual void vBodies(int player, std::vector<cssBodyTransform*>& out) { out.clear(); }
    virtual void vBases(int player, std::vector<cssBodyTransform*>& out) { out.clear(); }
};

inline PlayerComputer& Players_Computer() { return qel::Installed<PlayerComputer>::get(); }
