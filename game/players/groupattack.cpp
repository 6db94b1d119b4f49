#include "game/players/groupattack.h"

#include <algorithm>
#include <climits>

#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/weapons.h"
#include "game/players/playerservices.h"
#include "game/tables/combat.h"

namespace {

bool bGroupAttackLive(const cssBodyTransform* b) { return b && !b->bDestroyed; }

cssFormation* pGroupFormation(cssBodyTransform* b) {
    return b && b->iTransformType == TRANSFORMTYPE_FORMATION ? dynamic_cast<cssFormation*>(b) : nullptr;
}

// The bodies a body stands for: a formation its members, any other itself.
template <class Visit>
void vForEachGroupUnit(cssBodyTransform* b, Visit&& visit) {
    if (cssFormation* f = pGroupFormation(b)) {
        for (cssBodyTransform* m : f->pGetMembers())
            if (bGroupAttackLive(m)) visit(m);
    } else if (bGroupAttackLive(b)) {
        visit(b);
    }
}

// A member leaves a formation that is being split; a formation that keeps
// its members also lists it among its former members, to call it back.
// It leaves the interface's selection too: the player's selected group is
// the one that stays.
void vLeaveSplitFormation(cssFormation* from, cssBodyTransform* b) {
    if (from->bKeepMembers) from->OldMembers.emplace_back(b);
    from->bRemoveMember(b);
    Players_Services().bRemoveFromSelection(b);
}

// A new formation split from another: same place, heading, shape and
// doctrine; it keeps no former members and does not wait for joiners before
// it fights.
cssFormation* prSplitOffFormation(cssFormation* from) {
    const D3DVECTOR at = from->TranslationVector;
    const D3DVECTOR ahead =
        at + D3DVECTOR(from->RotationMatrix._31, from->RotationMatrix._32, from->RotationMatrix._33);
    auto* f = new cssFormation(from->iOwner, from->iFormation, at, ahead, {}, from->bIsSnapped);
    f->RotationVector = from->RotationVector;
    f->RotationMatrix = from->RotationMatrix;
    f->vUpdWorldMatrix();
    f->bWaitForJoiners = 0;
    f->bKeepMembers = 0;
    // The doctrine is copied as it stands: applying it would give the group
    // the doctrine's shape in place of the one it was split from.
    if (from->pComputer && f->pComputer) f->pComputer->iDoctrine = from->pComputer->iGetDoctrine();
    Players_Units().vAddBodyTransform(f);
    return f;
}

// The formation split off by unit type stays linked to the one it came
// from: its members are listed among the origin's former members (once, a
// keep-members origin has listed them already), so that the origin calls
// them back into the group once its attack is over.
void vLinkSplitFormation(cssFormation* origin, const std::vector<cssBodyTransform*>& moved) {
    for (cssBodyTransform* b : moved) {
        const bool listed = std::any_of(origin->OldMembers.begin(), origin->OldMembers.end(),
                                        [b](const BodyRef<cssBodyTransform>& r) { return r.get() == b; });
        if (!listed) origin->OldMembers.emplace_back(b);
    }
}

// Step one: every member of another unit type than member 0 leaves for one
// new formation, linked to this one, which is then sent against the targets
// in its turn.
void vMakeFormationUniform(cssFormation* f, const std::vector<cssBodyTransform*>& targets, int missionFlag,
                           const float (&values)[kGroupAttackDoctrines]) {
    if (f->iMemberCount() == 0) return;
    const cssBodyTransform* first = f->pGetMember(0);
    const int t0 = first ? first->iGetUnitType() : -1;
    cssFormation* other = nullptr;
    std::vector<cssBodyTransform*> moved;
    const std::vector<cssBodyTransform*> members = f->pGetMembers();
    for (size_t i = 1; i < members.size(); ++i) {
        cssBodyTransform* b = members[i];
        if (!b || b->iGetUnitType() == t0) continue;
        if (!other) other = prSplitOffFormation(f);
        vLeaveSplitFormation(f, b);
        other->bAddMember(b);
        moved.push_back(b);
    }
    if (!other) return;
    vLinkSplitFormation(f, moved);
    vDistributeGroupAttack({other}, targets, missionFlag, values);
}

bool bGroupUnitArmed(const cssBodyTransform* b) { return b->pWeapon && b->pWeapon->iWeaponCount() > 0; }

// The mission of one group: a capital attack for an armed capital ship, an
// attack for any other armed body or a formation, a reach to the first
// target for the rest; nothing when the body cannot take it now.
void vGiveGroupMission(cssBodyTransform* v, const std::vector<cssWorldTransform*>& list, int missionFlag) {
    const bool formation = v->iTransformType == TRANSFORMTYPE_FORMATION;
    const bool armed = bGroupUnitArmed(v);
    int32_t type = MISSION_REACH;
    if (!formation && armed && v->iTransformType == TRANSFORMTYPE_SHIP && v->iGetUnitClass() == SHIP_CAPITAL)
        type = MISSION_CAPITAL_ATTACK;
    else if (armed || formation)
        type = MISSION_ATTACK;
    if (!v->bCanTakeOrder(type == MISSION_REACH ? MISSION_REACH : MISSION_ATTACK)) return;
    cssWorldTransform* first = list.front();
    const cssTargetArg all =
        type == MISSION_REACH ? cssTargetArg() : cssTargetArg::Objects(list.data(), list.size());
    auto* m = new cssMission(type, first, first, all, v);
    m->iMissionSource = missionFlag;
    // A group's attack is handed out once: the formation does not split it again.
    if (formation) m->bFirstUpd = 0;
    v->vInsertMission(m, v->iGetCurrentPriority() - 1);
}

// One entry of the working list: an attacker and the units it stands for
// (a formation made by the split holds them as joiners still on their way).
struct GroupAttackEntry {
    cssBodyTransform* body = nullptr;
    cssFormation* formation = nullptr;
    std::vector<cssBodyTransform*> units;
    bool bJoining = false;
};

}  // namespace

int iGroupAttackSize(const std::vector<cssBodyTransform*>& attackers, const std::vector<cssBodyTransform*>& targets,
                     const float (&groupAttackValue)[kGroupAttackDoctrines]) {
    // The strongest target type (highest unit type id) and the weakest
    // attacker type (lowest), members of formations included.
    const cssUnitType* targetType = nullptr;
    int targetId = INT_MIN;
    for (cssBodyTransform* t : targets)
        vForEachGroupUnit(t, [&](cssBodyTransform* u) {
            if (u->pUnitType && u->iGetUnitType() > targetId) {
                targetId = u->iGetUnitType();
                targetType = u->pUnitType;
            }
        });
    const cssUnitType* attackerType = nullptr;
    int attackerId = INT_MAX;
    int units = 0;
    for (cssBodyTransform* a : attackers)
        vForEachGroupUnit(a, [&](cssBodyTransform* u) {
            ++units;
            if (u->pUnitType && u->iGetUnitType() < attackerId) {
                attackerId = u->iGetUnitType();
                attackerType = u->pUnitType;
            }
        });
    if (units == 0) return 0;
    const GroupAttackConfig& cfg = g_GroupAttackConfig;
    if (cfg.use_group_attack == 0) return 10000;
    int q = 1;
    if (cfg.attack_in_group != 0)
        q = targetType && attackerType ? iGetCombatValue(targetType->iCategory, targetType->iIndex,
                                                         attackerType->iCategory, attackerType->iIndex)
                                       : 0;
    // The group attack value of the first attacker's doctrine.
    const cssBodyTransform* first = attackers.front();
    const int doctrine = first && first->pComputer ? first->pComputer->iGetDoctrine() : -1;
    const float value = doctrine >= 0 && doctrine < kGroupAttackDoctrines
                            ? fGroupAttackValueOf(groupAttackValue[doctrine])
                            : static_cast<float>(cfg.attack_in_group);
    const float scaled = static_cast<float>(q) * value;
    // The integer part, at most "max_attack_group", at least 1 (compared as
    // floats first: a huge value never overflows the integer).
    int size = 1;
    if (scaled >= 1.0f)
        size = scaled >= static_cast<float>(cfg.max_attack_group) ? cfg.max_attack_group : static_cast<int>(scaled);
    return std::max(size, 1);
}

void vDistributeGroupAttack(const std::vector<cssBodyTransform*>& attackers,
                            const std::vector<cssBodyTransform*>& targetsIn, int missionFlag,
                            const float (&groupAttackValue)[kGroupAttackDoctrines]) {
    std::vector<cssBodyTransform*> targets;
    for (cssBodyTransform* t : targetsIn)
        if (t) targets.push_back(t);
    if (attackers.empty() || targets.empty()) return;
    // Uniform formations first (a walk over a snapshot: the split makes bodies).
    const std::vector<cssBodyTransform*> list = attackers;
    for (cssBodyTransform* a : list)
        if (cssFormation* f = pGroupFormation(a); f && !f->bDestroyed)
            vMakeFormationUniform(f, targets, missionFlag, groupAttackValue);

    int units = 0;
    for (cssBodyTransform* a : list) vForEachGroupUnit(a, [&](cssBodyTransform*) { ++units; });
    if (units == 0) return;
    const int q = iGroupAttackSize(list, targets, groupAttackValue);

    // Splitting: each formation of the working list larger than a group keeps
    // its first q units; the rest are handed to a new formation made from it,
    // appended to the list and cut in its turn.
    std::vector<GroupAttackEntry> work;
    for (cssBodyTransform* a : list) {
        if (!bGroupAttackLive(a)) continue;
        GroupAttackEntry e;
        e.body = a;
        e.formation = pGroupFormation(a);
        vForEachGroupUnit(a, [&](cssBodyTransform* u) { e.units.push_back(u); });
        if (e.formation && e.units.empty()) continue;
        work.push_back(std::move(e));
    }
    for (size_t i = 0; i < work.size(); ++i) {
        if (!work[i].formation || static_cast<int>(work[i].units.size()) <= q) continue;
        GroupAttackEntry next;
        next.formation = prSplitOffFormation(work[i].formation);
        next.body = next.formation;
        next.bJoining = true;
        next.units.assign(work[i].units.begin() + q, work[i].units.end());
        work[i].units.resize(static_cast<size_t>(q));
        if (!work[i].bJoining)
            for (cssBodyTransform* b : next.units) vLeaveSplitFormation(work[i].formation, b);
        work.push_back(std::move(next));
    }
    // The bodies cut off join their group once its place is settled.
    for (const GroupAttackEntry& e : work) {
        if (e.formation) e.formation->bGroupAttack = 1;
        if (e.bJoining)
            for (cssBodyTransform* b : e.units) b->prGiveMission(MISSION_JOINFORMATION, e.formation, e.formation);
    }

    // Targets per group: consecutive groups start g targets apart.
    const int n = static_cast<int>(targets.size());
    const int groups = std::max(1, units / std::max(q, 1));
    const int g = n / groups;
    int u = 0;
    int s = -g;
    std::vector<cssWorldTransform*> rotated(static_cast<size_t>(n));
    for (const GroupAttackEntry& e : work) {
        if (u % q == 0) {
            s += g;
            if (s >= n) s = 0;
        }
        for (int k = 0; k < n; ++k) rotated[static_cast<size_t>(k)] = targets[static_cast<size_t>((s + k) % n)];
        vGiveGroupMission(e.body, rotated, missionFlag);
        u += e.formation ? static_cast<int>(e.units.size()) : 1;
    }
}
