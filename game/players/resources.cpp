// A player's two economies: resources (with what work in progress holds
// back) and support units (granted, taken by units, provided by some, and
// divided among free units, spies and research).

#include <algorithm>
#include <deque>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/buildqueue.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/shell/config/game_options.h"
#include "game/tables/records.h"

namespace {

int iTypeSU(const cssBodyTransform* unit) { return unit->pUnitType ? unit->pUnitType->iSU : 0; }

bool bUpgrading(const cssBodyTransform* unit) {
    return unit->pComputer && unit->pComputer->fUpgradeProgress < 1.0f;
}

int iUpgradeSUdiff(const cssBodyTransform* unit) { return unit->pComputer ? unit->pComputer->iSUdiff : 0; }

const std::vector<BuildOrder>* pQueueOf(cssBodyTransform* unit) {
    cssBody* body = unit->pBodyOrNull();
    return body && body->pDoor ? &body->pDoor->queue : nullptr;
}

// The living bodies of a list, head first, as a snapshot walked in a range
// for. The snapshot lives in a buffer kept between walks, so the support-unit
// sums of every tick allocate nothing once the buffers have grown to the
// lists; each walk in progress holds its own buffer (a service answering
// inside a walk may start another).
class Living {
public:
    explicit Living(const PlayerBodyList& list) : rBodies(rAcquire()) {
        list.vSnapshotInto(rBodies);
        std::erase_if(rBodies, [](cssBodyTransform* b) { return !bLivingBody(b); });
    }
    ~Living() { --s_iInUse; }
    Living(const Living&) = delete;
    Living& operator=(const Living&) = delete;
    std::vector<cssBodyTransform*>::const_iterator begin() const { return rBodies.cbegin(); }
    std::vector<cssBodyTransform*>::const_iterator end() const { return rBodies.cend(); }

private:
    // A deque: a buffer added for a deeper walk moves none of the others.
    static thread_local std::deque<std::vector<cssBodyTransform*>> s_Buffers;
    static thread_local size_t s_iInUse;
    static std::vector<cssBodyTransform*>& rAcquire() {
        if (s_iInUse == s_Buffers.size()) s_Buffers.emplace_back();
        return s_Buffers[s_iInUse++];
    }
    std::vector<cssBodyTransform*>& rBodies;
};
thread_local std::deque<std::vector<cssBodyTransform*>> Living::s_Buffers;
thread_local size_t Living::s_iInUse = 0;

// The other players of the same team (every loop sees 0..iNumPlayers-1).
std::vector<cssPlayer*> Teammates(const cssPlayer& player) {
    std::vector<cssPlayer*> out;
    for (int i = 0; i < iNumPlayers && i < kMaxPlayers; ++i) {
        cssPlayer* p = aprPlayers[i];
        if (p && p != &player && p->iTeamId == player.iTeamId) out.push_back(p);
    }
    return out;
}

bool bSharedResources() { return g_pGameOptions->flag_shared_ressources != 0; }

// The base capacity beyond the cap; 0 while the cap is off.
int iBaseExcess(int provided) {
    const int cap = g_pScenarioOptions->iMaxBaseSU;
    return g_PlayerSettings.bUseMaxBaseSU && provided > cap ? provided - cap : 0;
}

// What a player's own build orders in a unit's queue have spent.
float fOrdersSpent(cssBodyTransform* unit, int player) {
    float spent = 0.0f;
    if (const std::vector<BuildOrder>* queue = pQueueOf(unit))
        for (const BuildOrder& order : *queue)
            if (order.iPlayer == player) spent += order.fCostSpent;
    return spent;
}

float fUnitCommitted(cssBodyTransform* unit, int player) {
    float spent = unit->pComputer ? unit->pComputer->fUpgradeCostSpent : 0.0f;
    return spent + fOrdersSpent(unit, player);
}

}  // namespace

// --- Support units ----------------------------------------------------------------------------

// Orders started (time spent) take their type's support units; the build
// orders have no hold flag, so none is on hold.
int cssPlayer::iTakeStartedOrders(cssBodyTransform* unit) {
    int take = 0;
    if (const std::vector<BuildOrder>* queue = pQueueOf(unit))
        for (const BuildOrder& order : *queue)
            if (const cssUnitType* t = cssBuildQueue::pKnownUnitTypeOf(order); order.fTime != 0.0f && t) take += t->iSU;
    return take;
}

int cssPlayer::iUnitTake(cssBodyTransform* unit) {
    if (!unit) return 0;
    int take = 0;
    if (unit->iTransformType == TRANSFORMTYPE_SHIP) {
        const int capture = unit->pComputer ? unit->pComputer->iCapture : 0;
        if (capture == 1 || capture == 2) {
            take = 1;
        } else {
            take = iTypeSU(unit);
            const int type = unit->iGetUnitType();
            PlayerServices& services = Players_Services();
            if (type == 60 || type == 62) take -= services.iDetachablesGivenBack(unit);
            if ((type == 61 || type == 63) && services.bValueRecordEmpty(unit)) take -= 1;
        }
    } else {
        take = iTypeSU(unit);
    }
    return take + iTakeStartedOrders(unit);
}

cssPlayer::SupportSums cssPlayer::rWalkSupportSums() {
    SupportSums sums;
    int provided = 0;  // by the units
    for (const PlayerBodyList* list : {&prShips, &prSatellites})
        for (cssBodyTransform* u : Living(*list)) {
            sums.iUsed += iUnitTake(u);
            if (const int value = iTypeSU(u); value < 0) provided -= value;
        }
    sums.iTaken = sums.iUsed;
    sums.iCapacity = provided;
    // Bases: what they take counts the cap on what they provide as they
    // stand; the capacity counts it on what they provide once upgraded.
    int basesProvide = 0;
    int basesWillProvide = 0;
    for (cssBodyTransform* base : Living(prBases)) {
        const int value = iTypeSU(base);
        const int upgrade = bUpgrading(base) ? iUpgradeSUdiff(base) : 0;
        sums.iTaken += value + upgrade + iTakeStartedOrders(base);
        if (value < 0) {
            basesProvide -= value;
            basesWillProvide -= value + upgrade;
        }
    }
    sums.iTaken += iBaseExcess(basesProvide);
    sums.iCapacity += basesWillProvide - iBaseExcess(basesWillProvide);
    sums.iProvided = provided + basesWillProvide;
    return sums;
}

cssPlayer::SupportSums cssPlayer::rSupportSums() {
    if (iSupportHolds == 0) return rWalkSupportSums();
    if (!bSupportHeld) {
        heldSupport = rWalkSupportSums();
        bSupportHeld = true;
    }
    return heldSupport;
}

int cssPlayer::iGetUsedSupportUnits() { return rSupportSums().iUsed; }

int cssPlayer::iGetFreeSupportUnits() {
    if (g_PlayerSettings.bOverrideSupportUnits && !bIsAI) return kSupportOverride;
    return iBonusSU + iSupportUnits - iSpyUnits - iResearchUnits - iDeadUnits - rSupportSums().iTaken;
}

int cssPlayer::iGetSupportCapacity() {
    if (g_PlayerSettings.bOverrideSupportUnits) return kSupportOverride;
    return iSupportUnits + iBonusSU + rSupportSums().iCapacity;
}

// T = granted + bonus + what the living units provide.
static int iSupportTotal(cssPlayer& p) { return p.iBonusSU + p.iSupportUnits + p.rSupportSums().iProvided; }

int cssPlayer::iGetMaxResearchUnits() {
    const float total = static_cast<float>(iSupportTotal(*this));
    return std::max(1, static_cast<int>(total * (0.2f + fBonusResearchSU)));
}

int cssPlayer::iGetMaxSpyUnits() {
    const float total = static_cast<float>(iSupportTotal(*this));
    return std::max(0, static_cast<int>(total * fBonusSpySU));
}

int cssPlayer::iClampAssignment(int wanted, int current, int maximum) {
    int v = std::max(wanted, 0);
    v = std::min(v, current + iGetFreeSupportUnits());
    v = std::max(v, 0);
    return std::min(v, maximum);
}

void cssPlayer::vSetResearchUnits(int wanted) {
    iResearchUnits = iClampAssignment(wanted, iResearchUnits, iGetMaxResearchUnits());
}

void cssPlayer::vSetSpyUnits(int wanted) { iSpyUnits = iClampAssignment(wanted, iSpyUnits, iGetMaxSpyUnits()); }

void cssPlayer::vFreeSupportUnits(int n) {
    const int d = iGetFreeSupportUnits() - n;
    if (d > 0) {
        if (iSpyUnits >= d) {
            vSetSpyUnits(iSpyUnits - d);
            return;
        }
        const int rest = d - iSpyUnits;
        iSpyUnits = 0;
        if (iResearchUnits >= rest) vSetResearchUnits(iResearchUnits - rest);
    } else if (d < 0) {
        const int wanted = -d;
        const int before = iResearchUnits;
        vSetResearchUnits(iResearchUnits + wanted);
        const int left = wanted - (iResearchUnits - before);
        if (left > 0) vSetSpyUnits(iSpyUnits + left);
    }
}

void cssPlayer::vBookDeadUnits(cssBodyTransform* body) {
    if (g_BodyTuning.bNoDeadUnits || !body || !body->pUnitType || body->pUnitType->iSU < 1) return;
    if (g_PlayerSettings.bScenarioEditMode) return;
    int take = 0;
    if (prShips.bContains(body))
        take = iUnitTake(body);
    else if (prSatellites.bContains(body) || prBases.bContains(body))
        take = iTypeSU(body) + iTakeStartedOrders(body);
    else
        return;
    if (body->iMovieFlag == 0) iDeadUnits += take;
}

// --- Resources ----------------------------------------------------------------------------------

int cssPlayer::iSetResources(float value, int propagate) {
    fResources = value;
    if (bSharedResources() && propagate)
        for (cssPlayer* p : Teammates(*this)) p->fResources = value;
    return 1;
}

float cssPlayer::fGetCommittedResources() {
    float committed = 0.0f;
    PlayerServices& services = Players_Services();
    cssBodyTransform* key = prKeyBody.pGet();
    for (cssBodyTransform* u : Living(prShips)) committed += fUnitCommitted(u, iPlayerId);
    for (cssBodyTransform* u : Living(prSatellites)) {
        committed += fUnitCommitted(u, iPlayerId);
        if (u == key) {
            // The builder ship counts here once more (it is a ship as well).
            cssBodyTransform* builder = services.prFindBuilderShip(*this, key);
            if (bLivingBody(builder)) committed += fUnitCommitted(builder, iPlayerId);
        }
    }
    for (cssBodyTransform* u : Living(prBases)) committed += fUnitCommitted(u, iPlayerId);
    return committed + services.fPortalCommittedResources(*this);
}

float cssPlayer::fGetAvailableResources() {
    const bool shared = bSharedResources();
    float held = fGetCommittedResources() + (bResearchOwner || shared ? fResearchResources : 0.0f);
    if (shared) {
        const bool sharedResearch = g_pGameOptions->flag_shared_research != 0;
        for (cssPlayer* p : Teammates(*this)) {
            held += p->fGetCommittedResources();
            if (!sharedResearch) held += p->fResearchResources;
        }
    }
    return fResources - held;
}
