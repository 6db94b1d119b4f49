// The computer player's planning tick: the build roles and order kinds its
// units carry, the role counters, and what one tick measures. The tick
// itself is cssPlayer::vAITick (aitick.cpp); the groups it forms and sends
// are aigroups.cpp.
#pragma once

#include "game/foundation/dxmath.h"

#include <vector>

class cssBodyTransform;
class cssUnitType;
class PlayerBodyList;
struct BuildOrder;

// The role a combat unit is built for (its AI order's iTypeBuilt, and the
// role of a build order); -1 for units that are no combat builds.
enum eBuildRole : int {
    kRoleNone = -1,
    kRolePatrol = 1,
    kRoleGuard = 2,
    kRoleAttack = 3,
    kRoleSaboteur = 4,
    kRoleStrike = 5,
    kRoleArtil = 6,
    kRoleTaunt = 7,
};

// What a unit of a computer player is doing (its AI order's iAction).
enum eAIOrderKind : int {
    kAINone = 0,
    kAIGuard = 1,
    kAIPatrolGuard = 2,
    kAIPatrol = 3,
    kAIExplore = 4,
    kAIMainForce = 5,
    kAISaboteur = 6,
    kAIStrike = 7,
    kAIArtil = 8,
    kAIConverge = 9,
    kAIAttack = 10,
    kAIScout = 11,
    kAIDiversion = 12,
    kAITaunt = 13,
    kAIAdvance = 14,
    kAIRetreat = 15,
    kAIHide = 16,
    kAIPickupHero = 17,
    kAIReturnHero = 18,
    kAIGuardPickup = 19,
    kAIMiningSupport = 20,
};

// What the planning steps test of designs and bodies: the unit type id of
// a design's frame record (-1 without one); a body carrying a weapon; a
// living body in the world, collidable and shown by the scenario.
int iAIDesignTypeId(const cssUnitType* design);
bool bAIArmed(const cssBodyTransform* b);
bool bAIPresentInPlay(cssBodyTransform* b);

// The value of unit types met in runs (the bodies of a list come in runs
// of one type): `value` (a pure answer, such as a player's threat value of
// a type) is asked again only when the type changes.
template <class Value>
class TypeValueRun {
public:
    explicit TypeValueRun(Value value) : m_Value(value) {}
    int operator()(const cssUnitType* type) {
        if (!m_bHeld || type != m_pType) {
            m_pType = type;
            m_iValue = m_Value(type);
            m_bHeld = true;
        }
        return m_iValue;
    }

private:
    Value m_Value;
    const cssUnitType* m_pType = nullptr;
    int m_iValue = 0;
    bool m_bHeld = false;
};

// The walks of one player's planning over the players' lists. While a hold
// lives (cssPlayer::bAIPlan keeps one), the snapshot of a list is taken once
// and shared by the planning's steps, and taken again as soon as any
// player's list has changed (a push, removal or clear of any list), so it
// reads as a fresh snapshot would. No deletion pass runs inside the
// planning, so the bodies a held snapshot names stay readable. Without a
// hold the list is snapshot into `buffer`. A walk over the answer must not
// ask for the same list again.
const std::vector<cssBodyTransform*>& rAIPlanWalk(const PlayerBodyList& list, std::vector<cssBodyTransform*>& buffer);

class AIPlanWalksHold {
public:
    AIPlanWalksHold();
    ~AIPlanWalksHold();
    AIPlanWalksHold(const AIPlanWalksHold&) = delete;
    AIPlanWalksHold& operator=(const AIPlanWalksHold&) = delete;
};

// The name the interface shows for an order kind ("NONE" .. "MINING
// SUPPORT"); "" outside 0..20.
const char* pAIOrderKindName(int kind);

constexpr int kManpowerReplanTicks = 1250;
constexpr int kFormationRegroupTicks = 250;
constexpr int kArtilleryTicks = 1000;
constexpr int kReevaluateTicks = 100;
constexpr float kDefaultWorldExtent = 750000.0f;
// Bodies a formation's combat value sums at most (formations flattened).
constexpr int kAIMaxFlattened = 512;

// Role counting: counter k (1..7) for a unit whose iTypeBuilt is k, counter
// 0 for every unit whose iTypeBuilt is above 0.
void CountAIRoles(cssBodyTransform* body, int counters[8]);
// A build order counts only while it has not started: counter k for its
// role k (1..7) and counter 0 always.
void CountQueuedRoles(const BuildOrder& order, int counters[8]);

// The manpower level of a support-unit load: below 50 level 0, below 100
// level 1, below 150 level 2, else 3.
inline int iManpowerLevelOf(int load) { return load < 50 ? 0 : load < 100 ? 1 : load < 150 ? 2 : 3; }

// The spendable amount lowered by a cost: the difference is taken in
// floats and made whole again, truncated toward zero and held at the int
// range, so every step that lowers it drops the fraction it leaves.
int iAILowerSpendable(int spendable, float cost);

// The gather points around a builder at `position` with radius `radius`:
// point 3 at 2.2 gather distances plus four radii from it, point 5 at 3.3
// gather distances plus four radii, point 6 at four radii, all along the
// line from the world's origin through the builder; inward unless
// `outward`. The other entries of `points` stay.
void vPlaceGatherPoints(D3DVECTOR points[8], const D3DVECTOR& position, float radius, float gatherDistance,
                        bool outward);
