// The computer player's state as its ships' own AI reads it (the role of
// game/bodies/playercomputer.h), answered from the player records, and the
// program's installer of that role.
#include "game/bodies/playercomputer.h"

#include <algorithm>

#include "game/bodies/body.h"
#include "game/bodies/playerdoctrines.h"
#include "game/bodies/portal.h"
#include "game/players/personality.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/players/seams.h"

namespace {

// Folds two failures into one: a player without a record and a record without an AI state both
// give null, so the methods below test a single pointer. The pointer is borrowed; the record goes
// on owning the state.
stcAIState* pShipAIState(int player) {
    cssPlayer* p = Players_prPlayer(player);
    return p ? p->prAIState.get() : nullptr;
}

// Holds no player data of its own: the methods about a player fetch the record anew when called,
// from the index given or from the iOwner of the body passed in. Without a record they answer with
// null, false, 0, an empty list or a default value, so the ship AI can ask about an empty slot
// without testing for it first.
class PlayerComputerRole : public PlayerComputer {
public:
    bool bHasAIState(int player) override { return pShipAIState(player) != nullptr; }

    // The point is written only when the result is true; on false the caller's vector keeps what
    // it held.
    bool bGetAIPoint(int player, int i, D3DVECTOR& out) override {
        const stcAIState* ai = pShipAIState(player);
        if (!ai) return false;
        ai->vGetAIPoint(out, i);
        return true;
    }

    // Demands an AI state as well as a record, so a player without one gets null even when a key
    // body is set. The handle is resolved at the time of the call and the body must still pass
    // bLivingBody.
    cssBodyTransform* prHomeBody(int player) override {
        cssPlayer* p = Players_prPlayer(player);
        if (!p || !p->prAIState) return nullptr;
        cssBodyTransform* home = p->prKeyBody.pGet();
        return bLivingBody(home) ? home : nullptr;
    }

    // Hands out the AI state's own array, not a copy: what the caller writes there is what later
    // calls read. The pointer must not outlive the AI state.
    int* piShipCounters(int player) override {
        stcAIState* ai = pShipAIState(player);
        return ai ? ai->aiShipCounters : nullptr;
    }

    // Without a record or a personality the caller receives the default-constructed values, so
    // there is no failure to test for.
    ShipAIPersonality rPersonality(int player) override {
        ShipAIPersonality out;
        const cssPlayer* p = Players_prPlayer(player);
        const AIPersonality* k = p ? p->prPersonality : nullptr;
        if (!k) return out;
        out.iMainForceMin = k->iMainForceMin;
        out.iMainForceMax = k->iMainForceMax;
        out.iDestructionProbeActivation = k->iDestructionProbeActivation;
        out.iResourcesAdvancedSci = k->iResourcesAdvancedSci;
        out.fJumpCallRange = k->fJumpCallRange;
        // Group limits are capped on the way out, regroup sizes at 4 and maximum sizes at 5, while
        // the personality itself stays unchanged. A personality with iPatrolRegroup 6 and
        // iPatrolMax 9 is read as 4 and 5; one with 2 and 3 passes as it is. There is no lower
        // cap.
        out.iPatrolRegroup = std::min(k->iPatrolRegroup, 4);
        out.iPatrolMax = std::min(k->iPatrolMax, 5);
        out.iGuardRegroup = std::min(k->iGuardRegroup, 4);
        out.iGuardMax = std::min(k->iGuardMax, 5);
        out.iSaboteurRegroup = std::min(k->iSaboteurRegroup, 4);
        out.iSaboteurMax = std::min(k->iSaboteurMax, 5);
        out.fGatherRadius = k->fGatherDistance;
        return out;
    }

    // The list is emptied before the player is looked up, so an unknown player yields an empty
    // list rather than the entries of an earlier call. The other list methods here keep the same
    // rule.
    void vSightings(int player, std::vector<ShipAISighting>& out) override {
        out.clear();
        const cssPlayer* p = Players_prPlayer(player);
        if (!p) return;
        for (const stcSighting& s : p->prAISightings) out.push_back({s.iFleetValue, s.rLocation});
    }

    void vKnownBodies(int player, std::vector<cssBodyTransform*>& out) override {
        out.clear();
        const cssPlayer* p = Players_prPlayer(player);
        if (!p) return;
        // Handles that no longer lead to a body are skipped, so the result can be shorter than the
        // player's list and its positions do not match the list's indices.
        for (const BodyHandle& h : p->prBodyTransforms)
            if (cssBodyTransform* b = h.pGet()) out.push_back(b);
    }

    void vShips(int player, std::vector<cssBodyTransform*>& out) override {
        out.clear();
        // The caller gets its own vector of pointers and can walk it while the player's list
        // changes. The pointers do not keep the bodies alive.
        if (const cssPlayer* p = Players_prPlayer(player)) p->prShips.vSnapshotInto(out);
    }

    void vFormations(int player, std::vector<cssBodyTransform*>& out) override {
        out.clear();
        if (const cssPlayer* p = Players_prPlayer(player)) p->prFormations.vSnapshotInto(out);
    }

    cssBodyTransform* prPickGuardTarget(int player) override {
        cssPlayer* p = Players_prPlayer(player);
        return p ? p->prPickGuardTarget() : nullptr;
    }

    // The search runs for the owner of the reference body, not for a player the caller names. The
    // null test has to come first because iOwner is read from the reference.
    cssBodyTransform* prFindNearestAsteroid(const cssBodyTransform* reference) override {
        cssPlayer* p = reference ? Players_prPlayer(reference->iOwner) : nullptr;
        return p ? p->prFindNearestAsteroid(reference) : nullptr;
    }

    cssBodyTransform* prFindNearestDebris(const cssBodyTransform* reference) override {
        cssPlayer* p = reference ? Players_prPlayer(reference->iOwner) : nullptr;
        return p ? p->prFindNearestDebris(reference) : nullptr;
    }

    int bBodyExit(cssBodyTransform* body) override {
        cssPlayer* p = body ? Players_prPlayer(body->iOwner) : nullptr;
        return p ? p->bBodyExit(body) : 0;
    }

    int iDockAtNearestBase(cssBodyTransform* body) override {
        cssPlayer* p = body ? Players_prPlayer(body->iOwner) : nullptr;
        return p ? p->iDockAtNearestBase(body) : 0;
    }

    // Asks the same record method as PlayerRoles::iLearnTechFromBody, but with 0 where that one
    // passes 1, so the two calls are not interchangeable.
    int iCanLearnTechFrom(int player, cssBodyTransform* body) override {
        cssPlayer* p = Players_prPlayer(player);
        return p && body ? p->iLearnTechFromBody(body, 0) : 0;
    }

    cssBodyTransform* prCreateGroup(int player, int formationKind, const D3DVECTOR& at,
                                    const D3DVECTOR& facing) override {
        cssPlayer* p = Players_prPlayer(player);
        // The caller chooses only kind, place and facing; the remaining arguments are the same for
        // groups of any kind made here.
        return p ? p->prCreateFormation(formationKind, at, facing, {}, 22, 0) : nullptr;
    }

    // Works in place; without a record the point stays as it was.
    void vClampToWorld(int player, D3DVECTOR& point) override {
        if (cssPlayer* p = Players_prPlayer(player)) p->vClampToWorld(point);
    }

    bool bCanHyperjump(cssBodyTransform* body, cssBodyTransform* target) override {
        return Body_bCanHyperjump(body, target);
    }

    bool bGetGatherPoint(int player, cssBodyTransform* body, D3DVECTOR& out) override {
        const stcAIState* ai = pShipAIState(player);
        if (!ai) return false;
        ai->vGetGatherPoint(out, body);
        return true;
    }

    // The leader can be lost between calls, so the handle is resolved anew and a body that fails
    // bLivingBody is reported as no leader.
    cssBodyTransform* prLeadBody(int player) override {
        const stcAIState* ai = pShipAIState(player);
        cssBodyTransform* lead = ai ? ai->prMainForceLeader.pGet() : nullptr;
        return bLivingBody(lead) ? lead : nullptr;
    }

    // The result points into the AI state, so writing through it changes the size kept there. Role
    // 3 reads kRoleGroup[2] and role 7 reads kRoleGroup[6], both kGroupMainForce: a change made
    // through one shows through the other.
    int* piGroupSize(int player, int role) override {
        // Roles 1..7 to the group kinds; the taunt shares the main force's.
        static const int kRoleGroup[7] = {kGroupPatrol, kGroupGuard,  kGroupMainForce, kGroupSaboteur,
                                          kGroupStrike, kGroupArtil, kGroupMainForce};
        stcAIState* ai = pShipAIState(player);
        // The range must be tested before the table is read, since role 0 would become index -1
        // and role 8 would become index 7, one past the end.
        if (!ai || role < 1 || role > 7) return nullptr;
        return &ai->aiGroupSize[kRoleGroup[role - 1]];
    }

    cssBodyTransform* prFindNearestUsableBody(const cssBodyTransform* reference) override {
        cssPlayer* p = reference ? Players_prPlayer(reference->iOwner) : nullptr;
        return p ? p->prFindNearestUsableBody(reference) : nullptr;
    }

    void vBodies(int player, std::vector<cssBodyTransform*>& out) override { vKnownBodies(player, out); }

    void vBases(int player, std::vector<cssBodyTransform*>& out) override {
        out.clear();
        if (const cssPlayer* p = Players_prPlayer(player)) p->prBases.vSnapshotInto(out);
    }

private:
    std::vector<cssBodyTransform*> m_Walk;
};

}  // namespace

PlayerComputer& Players_rComputer() {
    // Built on the first call and kept until the program ends, so the pointer handed to the
    // installer stays valid while the game runs.
    static PlayerComputerRole role;
    return role;
}

// Players_vInstall calls this as its last step.
void Players_vInstallComputer() { qel::Installed<PlayerComputer>::install(&Players_rComputer()); }
