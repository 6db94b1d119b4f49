// The AI's queries and reflexes: whether a body is idle, whether it may be
// attacked, whether it is tied into an attack, which hostile it reacts to
// (the computer's cached proximity check), its refit and retreat upkeep
// under its doctrine, the retreat from a threat, the fall-back from a
// threat, and where a carrier launches a new unit.
//
// Missions given here carry the source mark 1, so that the AI knows its own
// retreats and fall-backs.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssMission;
class cssUnitType;

// The range bands of the repair and refit settings: 0 never, 1 within
// 10000, 2 within 50000, 3 within 200000, any other value any distance.
bool bInRangeBand(int band, float distance2);

// What the reactions ask of the players, the world and the navigation points
// above the bodies. The defaults: no bases, the world's play area as its
// bounds, no navigation points.
class AIReactionServices {
public:
    virtual ~AIReactionServices() = default;
    // The owner's nearest base for the body (null: none).
    virtual cssBodyTransform* prFindNearestBase(cssBodyTransform* body, bool refit) { return nullptr; }
    // Moves the point into the world's bounds; true when it had to move.
    virtual bool bClampToWorldBounds(D3DVECTOR& point);
    virtual bool bIsInPlayArea(const D3DVECTOR& point);
    // The navigation points of the world, in list order, and their flags.
    virtual int iNavPointCount() { return 0; }
    virtual cssBodyTransform* pNavPointAt(int index) { return nullptr; }
    virtual bool bIsRallyPoint(const cssBodyTransform* nav) { return false; }
    virtual bool bIsRetreatable(const cssBodyTransform* nav) { return false; }
    // A new navigation point of the owner at the point (null: none made).
    virtual cssBodyTransform* prCreateNavPoint(int owner, const D3DVECTOR& at) { return nullptr; }
    // The owner's AI mode value: 2 lets only idle ships react.
    virtual int iShipAutonomy(int player) { return 0; }
    // The owner's personality: below this hull share a fighter rams.
    virtual float fKamikazeFactor(int player) { return 0.0f; }
};
AIReactionServices& AIServices();

// The sensor ranges of a body as the reactions use them: a formation's
// largest among its members, else the body's first (second) sensor.
float fAISensorRange(const cssBodyTransform* body);
float fAISensor2Range(const cssBodyTransform* body);

// May the attacker (or anyone, with null) attack the target now? With the
// capture flag a disabled target its owner is capturing is spared.
bool CanBeAttacked(const cssBodyTransform* attacker, const cssBodyTransform* target, bool honourCapture);

// The combat values of the bodies around a body (its proximity list) that
// have an owner and a unit type and that its team knows fully, summed by
// side: the other teams' and its own, which starts at `ownStart`. Each value
// is the combat table's for the owner's reference unit type and the body's
// unit type, the reference first or second as asked (none: 0).
struct CombatSums {
    int32_t enemy = 0;
    int32_t own = 0;
};
CombatSums rSumCombatAround(const cssBodyTransform& self, const cssUnitType* reference, bool referenceFirst,
                            int32_t ownStart);

// May the body re-aim its capital attack at the command's target (the
// capital mission m or m2, or the command linked from m's first command)?
bool bCanEngageCapitalTarget(const cssBodyTransform* body, const cssMission* m, bool capital,
                             const cssMission* m2);
