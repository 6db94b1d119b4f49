// A player's research: availability, the research clock, completion and
// technology bonuses, learning from captured bodies, the design lists and
// their caches, and the built and captured unit types.
//
// The caches hold whole, unfiltered lists for one (update tick, research
// generation) pair. Every change of which items are done or researchable
// bumps the generation, so a list asked for by the interface in a frame and
// the same list asked for by the simulation after a script changed research
// come out alike on every machine, whoever asked first.

#include "game/players/research.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/bodies/simulation.h"
#include "game/foundation/language.h"
#include "game/foundation/list.h"
#include "game/foundation/random.h"
#include "game/foundation/saturate.h"
#include "game/players/playertable.h"
#include "game/players/spyreports.h"
#include "game/shell/config/game_options.h"
#include "game/tables/records.h"
#include "game/tables/research.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"

namespace {

// Indexed by an item's iAfterBonus. The order has to agree with the case numbers in
// bBonusClassMatches and bClassIncluded: an entry moved here alone would make descriptions name
// one class while the bonus goes to another.
const char* const kBonusClassNames[kBonusClasses] = {
    "all ships",      "light fighters", "medium fighters", "advanced fighters", "heavy fighters", "destroyers",
    "carriers",       "battle cruisers", "all fighters",   "all corvettes",     "all capitals",   "cargos"};

// The description form of each bonus; null: the bonus has no line.
const char* const kBonusFormats[kResearchBonusCount] = {
    "+%d%% to shield recharge of %s",
    "+%d%% to shield blocking of %s",
    "+%d%% to armor of %s",
    "+%d%% to hull of %s",
    "+%d%% to beam refire rate of %s",
    "+%d%% to beam damage of %s",
    "+%d%% to blaster refire rate of %s",
    "+%d%% to blaster damage of %s",
    "+%d%% to missile refire rate of %s",
    "+%d%% to missile damage of %s",
    nullptr,
    "+%d%% to maximum speed of %s",
    "+%d%% to maximum thrust of %s",
    "+%d%% to maximum rotational speed of %s",
    "+%d%% to maximum rotational thrust of %s",
    "+%d%% to active sensors of %s",
    "+%d%% to passive sensors of %s",
    "+%d%% to ecm of %s",
    "+%d%% to cargo capacity",
    "debris harvesting available",
    "+%d%% to recovery rate of manpower",
    "+%d manpower",
    "+%d%% to maximum research manpower",
    "+%d%% to max covert ops manpower",
    "+%d%% to building rate",
    "+%d%% to research rate",
    nullptr,
};

// The payload is cast without a check, so this is only for lists whose nodes carry cssResearchNode
// data. A null node, or a node without data, gives null, and callers test for it.
cssResearchNode* pResearchItem(const cssNode* n) { return n ? static_cast<cssResearchNode*>(n->pData) : nullptr; }

// The other players of the world on the player's team (and race, when asked).
std::vector<cssPlayer*> ResearchTeammates(const cssPlayer& player, bool sameRace) {
    std::vector<cssPlayer*> out;
    for (int i = 0; i < iNumPlayers && i < kMaxPlayers; ++i) {
        cssPlayer* p = aprPlayers[i];
        // Empty player slots are skipped, and so is the player itself, which the callers have
        // already dealt with.
        if (!p || p == &player || p->iTeamId != player.iTeamId) continue;
        if (sameRace && p->iRaceId != player.iRaceId) continue;
        out.push_back(p);
    }
    return out;
}

// The prerequisite walk: required ones until the first alternative, then
// the first done alternative decides.
bool bPrerequisitesMet(const cssResearchNode* item) {
    const size_t count = item->apPrev.size();
    bool alternatives = false;
    for (size_t i = 0; i < count; ++i) {
        const cssResearchNode* prev = item->apPrev[i];
        // A null entry ends the list early: the required items before it have all been done, and
        // the alternatives before it have all failed.
        if (!prev) break;
        // A condition list shorter than the prerequisite list reads as 0, so the items beyond its
        // end count as required unless an alternative came before them.
        const int32_t cond = i < item->aiPrevCondIds.size() ? item->aiPrevCondIds[i] : 0;
        // The flag stays set once raised, so a later condition of 0 no longer means required. With
        // conditions 0, 1, 0 the first item is required and the second and third are alternatives:
        // first and third done is enough, first alone is not.
        if (!alternatives && cond != 0) alternatives = true;
        if (alternatives) {
            if (prev->bResearched) return true;
        } else if (!prev->bResearched) {
            return false;
        }
    }
    // Without alternatives, reaching the end means that each required item was done, and an empty
    // list passes too. With alternatives it means that none of them was done.
    return !alternatives;
}

// Class 0 takes any body, even one without a unit type; the other classes need a type, since the
// numbers compared mean nothing without one. Classes 1 to 7 and 11 go by type number and 8 to 10
// by unit class, so one body can match several: a capital ship of type 90 matches 0, 5 and 10.
// Numbers outside 0 to 11 match nothing.
bool bBonusClassMatches(int bonusClass, int unitType, int unitClass, bool hasType) {
    if (bonusClass == 0) return true;
    if (!hasType) return false;
    switch (bonusClass) {
        case 1: return unitType >= 75 && unitType <= 77;
        case 2: return unitType >= 78 && unitType <= 80;
        case 3: return unitType >= 81 && unitType <= 84;
        case 4: return unitType >= 85 && unitType <= 87;
        case 5: return unitType == 90 || unitType == 91;
        case 6: return unitType == 88 || unitType == 89;
        case 7: return unitType == 92 || unitType == 93;
        case 8: return unitClass == SHIP_FIGHTER;
        case 9: return unitClass == SHIP_CORVETTE;
        case 10: return unitClass == SHIP_CAPITAL;
        case 11: return unitType >= 57 && unitType <= 59;
        default: return false;
    }
}

// Whether a done item of class `other` counts against a described item of
// class `described` (the inclusion sets of the description).
bool bClassIncluded(int described, int other) {
    // A class 0 bonus reaches every body, so whatever class is described, its ships already have
    // it.
    if (other == 0) return true;
    switch (described) {
        // The reverse does not hold: a bonus for one class leaves other ships without it, so it
        // takes nothing off the gain of an item for all ships.
        case 0: return false;
        case 1: return other == 1 || other == 8;
        case 2: return other == 2 || other == 8;
        case 3: return other == 3 || other == 8;
        // Heavy fighters are grouped with the corvettes (9) here, not with the fighters (8) as
        // classes 1 to 3 are.
        case 4: return other == 4 || other == 9;
        case 5: case 6: case 7: return other == described || other == 10;
        case 8: case 9: case 10: case 11: return other == described;
        default: return false;
    }
}

// The whole part of a bonus value; values from a file may be anything, so
// what does not fit an int is held at its bounds (not a number gives 0).
int iBonusWhole(float value) { return iSaturatedInt(value); }

// Points straight into the body's computer, so writes through it change the body. Bodies without a
// computer have no slots, and each caller has to handle the null.
float* pBonusSlots(cssBodyTransform* body) { return body && body->pComputer ? body->pComputer->afTechBonus : nullptr; }

// Copies at most capacity - 1 entries and the closing null.
template <class T, class Keep>
int iFillList(const std::vector<T*>& from, T** out, int capacity, Keep keep) {
    // Without room for even the closing null nothing is written, so the caller's array keeps its
    // old contents.
    if (!out || capacity <= 0) return 0;
    int n = 0;
    for (T* entry : from) {
        // One place is kept for the null: three matching entries and a capacity of 2 give one
        // entry and the null, and a capacity of 1 gives the null alone.
        if (n >= capacity - 1) break;
        if (keep(entry)) out[n++] = entry;
    }
    out[n] = nullptr;
    return n;
}

}  // namespace

const char* pcBonusClassName(int bonusClass) {
    // The name is also the key DescribeTechBonuses passes to Lang_GetString, so changing a word
    // here changes what is looked up.
    return bonusClass >= 0 && bonusClass < kBonusClasses ? kBonusClassNames[bonusClass] : "";
}

float fResearchManpowerFactor(float ratio) {
    // Each band excludes its upper bound: 2 units on an item of level 4 give 0.5, which fails the
    // test below 0.5 and earns factor 0.5. Under 0.01 the factor is 0, which bUpdateResearch
    // reports as a stall, and from 5 upwards more units add nothing.
    if (ratio < 0.01f) return 0.0f;
    if (ratio < 0.5f) return 0.25f;
    if (ratio < 0.75f) return 0.5f;
    if (ratio < 1.0f) return 0.75f;
    if (ratio < 2.0f) return 1.0f;
    if (ratio < 3.0f) return 1.25f;
    if (ratio < 4.0f) return 1.5f;
    if (ratio < 5.0f) return 1.75f;
    return 2.0f;
}

// The other writers of these slots only raise them, so a body that must lose a bonus has to be
// cleared here before vApplyTechBonuses fills it again.
void vClearTechBonuses(cssBodyTransform* body) {
    if (float* slots = pBonusSlots(body)) std::fill(slots, slots + kResearchBonusCount, 0.0f);
}

// --- Lists and caches --------------------------------------------------------------------------

namespace {

// Whether the cache was built for this tick and generation; a set dirty
// byte first moves the generation on.
bool bCacheCurrent(cssPlayer& p, eDesignCache which) {
    // One dirty byte serves all the caches: whichever is asked first clears it, and the new
    // generation then makes the others stale as well.
    if (p.bDesignCacheDirty) {
        p.bDesignCacheDirty = 0;
        p.vResearchChanged();
    }
    const stcDesignCache& c = p.aprDesignCache[which];
    // Both must match. The generation catches a change within a tick, while the tick makes each
    // list be rebuilt at least once per update even if nobody announced a change.
    return c.iStamp == Players_Services().iUpdateTick() && c.uGeneration == p.uResearchGeneration;
}

// Call this after filling the cache, because the count is taken from the finished list. It is the
// length of the whole list, before any filter of a single call.
void vStampCache(cssPlayer& p, eDesignCache which) {
    stcDesignCache& c = p.aprDesignCache[which];
    c.iStamp = Players_Services().iUpdateTick();
    c.uGeneration = p.uResearchGeneration;
    c.iCount = static_cast<int>(which == kCacheCompleted || which == kCacheResearchable ? c.apItems.size()
                                                                                          : c.apDesigns.size());
}

// The unlocked types of the items, in order (a type unlocked twice twice).
void vCollectDesigns(const std::vector<cssResearchNode*>& items, std::vector<cssUnitType*>& out) {
    out.clear();
    // A type without a frame is left out here, so it appears in neither design list and the
    // searches in bCanBuildDesign and bCanBuildProspectiveDesign do not find it.
    for (const cssResearchNode* item : items)
        for (cssUnitType* type : item->apUnlocks)
            if (type && type->pFrame) out.push_back(type);
}

}  // namespace

namespace {
// The done (or researchable) items of the tree, in order, as the cache holds
// them for this tick and generation. The caches keep their capacity: a
// rebuild allocates nothing once they have grown.
const std::vector<cssResearchNode*>& ItemsCached(cssPlayer& p, eDesignCache which) {
    stcDesignCache& c = p.aprDesignCache[which];
    if (!bCacheCurrent(p, which)) {
        c.apItems.clear();
        for (cssNode* n = p.prResearchTree; n; n = n->pNext) {
            cssResearchNode* item = pResearchItem(n);
            if (item && (which == kCacheCompleted ? item->bResearched : item->bResearchable)) c.apItems.push_back(item);
        }
        vStampCache(p, which);
    }
    // This refers to the cache's own vector, which the next rebuild overwrites; use it at once or
    // copy from it, as the callers do.
    return c.apItems;
}
}  // namespace

int cssPlayer::iListCompletedResearch(cssResearchNode** out, int capacity, int bPaidOnly) {
    // The filter works on the copy going out, so the cached list stays whole and serves calls with
    // either setting of bPaidOnly.
    return iFillList(ItemsCached(*this, kCacheCompleted), out, capacity,
                     [&](const cssResearchNode* item) { return !bPaidOnly || item->COST_RESEARCH != 0.0f; });
}

// Items already done stay in this list as long as they are marked researchable;
// iListAvailableResearch is the one that leaves them out.
int cssPlayer::iListResearchableResearch(cssResearchNode** out, int capacity) {
    return iFillList(ItemsCached(*this, kCacheResearchable), out, capacity, [](const cssResearchNode*) { return true; });
}

bool cssPlayer::bResearchAvailable(const cssResearchNode* item, int bResearchableOnly) const {
    // Zero-cost items are not offered for research; they are completed by iCompleteFreeSuccessors
    // once their prerequisites are done.
    if (!item || item->bResearched || item->COST_RESEARCH == 0.0f) return false;
    if (bResearchableOnly && !item->bResearchable) return false;
    // A negative iTechSize means no technology has to be found first; 0 already demands one.
    if (item->iTechSize >= 0 && !item->bTechFound) return false;
    if (!bPrerequisitesMet(item)) return false;
    // Condition 0 asks for every needed type and passes on an empty list; condition 1 asks for at
    // least one and fails on an empty list. Any other value ignores the needs.
    if (item->bNeedCondition == 0) {
        for (const cssUnitType* type : item->apNeeds)
            if (!bHasBuiltOrCaptured(type)) return false;
    } else if (item->bNeedCondition == 1) {
        bool any = false;
        for (const cssUnitType* type : item->apNeeds) any = any || bHasBuiltOrCaptured(type);
        if (!any) return false;
    }
    return true;
}

// This walks the tree on each call instead of using a cache. The answer also depends on the built
// and captured types, and adding one of those does not move the research generation, so a cached
// list could go stale within a tick.
int cssPlayer::iListAvailableResearch(cssResearchNode** out, int capacity, int bResearchableOnly) {
    if (!out || capacity <= 0) return 0;
    int n = 0;
    for (cssNode* node = prResearchTree; node && n < capacity - 1; node = node->pNext)
        if (cssResearchNode* item = pResearchItem(node); bResearchAvailable(item, bResearchableOnly)) out[n++] = item;
    out[n] = nullptr;
    return n;
}

namespace {
// The two references belong to the calling list function, so the available resources are fetched
// at most once per list, at the first design tested, and not at all when cost does not matter.
bool bDesignPasses(cssPlayer& p, const cssUnitType* type, int bAffordableOnly, int iSizeLimit, float& available,
                   bool& haveAvailable) {
    if (bAffordableOnly) {
        if (!haveAvailable) {
            available = p.fGetAvailableResources();
            haveAvailable = true;
        }
        if (type->fCost > available) return false;
    }
    // A limit of -1 means none; otherwise a design exactly at the limit still passes.
    return iSizeLimit == -1 || type->iSU <= iSizeLimit;
}
}  // namespace

int cssPlayer::iListBuildableDesigns(cssUnitType** out, int capacity, int bAffordableOnly, int iSizeLimit) {
    stcDesignCache& c = aprDesignCache[kCacheBuildable];
    if (!bCacheCurrent(*this, kCacheBuildable)) {
        // ItemsCached brings the completed list up to date first, so both caches end up with the
        // same tick and generation.
        vCollectDesigns(ItemsCached(*this, kCacheCompleted), c.apDesigns);
        vStampCache(*this, kCacheBuildable);
    }
    float available = 0.0f;
    bool haveAvailable = false;
    return iFillList(c.apDesigns, out, capacity, [&](const cssUnitType* type) {
        return bDesignPasses(*this, type, bAffordableOnly, iSizeLimit, available, haveAvailable);
    });
}

// Built like the buildable list but from the researchable items, so it also holds the designs of
// researchable items that are already done.
int cssPlayer::iListProspectiveDesigns(cssUnitType** out, int capacity, int bAffordableOnly, int iSizeLimit) {
    stcDesignCache& c = aprDesignCache[kCacheProspective];
    if (!bCacheCurrent(*this, kCacheProspective)) {
        vCollectDesigns(ItemsCached(*this, kCacheResearchable), c.apDesigns);
        vStampCache(*this, kCacheProspective);
    }
    float available = 0.0f;
    bool haveAvailable = false;
    return iFillList(c.apDesigns, out, capacity, [&](const cssUnitType* type) {
        return bDesignPasses(*this, type, bAffordableOnly, iSizeLimit, available, haveAvailable);
    });
}

bool cssPlayer::bCanBuildDesign(const cssUnitType* type) {
    // bCanBuild is tested before the override, so a player barred from building stays barred even
    // when the research tree is ignored.
    if (!type || !bCanBuild) return false;
    if (g_PlayerSettings.bOverrideResearchTree) return true;
    cssUnitType* list[kResearchListCapacity];
    const int n = iListBuildableDesigns(list, kResearchListCapacity, 0, -1);
    // A type with iBeBuilt 0 is refused although research has unlocked it; only the override above
    // gets past that.
    return type->iBeBuilt != 0 && std::find(list, list + n, type) != list + n;
}

// Same order of tests as bCanBuildDesign, but against the designs that researchable items would
// unlock.
bool cssPlayer::bCanBuildProspectiveDesign(const cssUnitType* type) {
    if (!type || !bCanBuild) return false;
    if (g_PlayerSettings.bOverrideResearchTree) return true;
    cssUnitType* list[kResearchListCapacity];
    const int n = iListProspectiveDesigns(list, kResearchListCapacity, 0, -1);
    return type->iBeBuilt != 0 && std::find(list, list + n, type) != list + n;
}

// --- Start, cancel, the clock -----------------------------------------------------------------

bool cssPlayer::bStartResearch(cssResearchNode* item, int bOwner) {
    // Only one item runs at a time: a new start is refused, not queued, until the current one
    // completes or is cancelled.
    if (!item || item->bResearched || !item->bResearchable || prCurrentResearch) return false;
    bResearchOwner = bOwner != 0;
    if (!bPrerequisitesMet(item)) return false;
    prCurrentResearch = item;
    // Only the clock is reset here. The payments gathered in fResearchResources are cleared by
    // cancelling and by completion.
    fResearchTime = 0.0f;
    if (g_pGameOptions->flag_shared_research && bOwner) {
        for (cssPlayer* mate : ResearchTeammates(*this, true)) {
            if (mate->prCurrentResearch) continue;
            // Each player has its own copy of the tree, so the teammate's item is looked up by id
            // and the pointer is not passed on. The 0 marks the teammate as not the owner and
            // keeps the call from spreading to its teammates in turn. A teammate without that item
            // is left alone.
            if (cssResearchNode* own = mate->prFindResearch(item->ID_RESEARCH)) mate->bStartResearch(own, 0);
        }
    }
    return true;
}

bool cssPlayer::bCancelResearch(int bOwner) {
    if (!prCurrentResearch) return false;
    // A cancel in the owner's name is refused when a teammate started the item; a call with 0
    // skips this test.
    if (bOwner && !bResearchOwner) return false;
    // There is nothing to pay back: payments are only set aside while an item runs, and fResources
    // is not touched before completion.
    fResearchResources = 0.0f;
    prCurrentResearch = nullptr;
    if (g_pGameOptions->flag_shared_research && bOwner)
        for (cssPlayer* mate : ResearchTeammates(*this, true)) mate->bCancelResearch(0);
    // The pause belongs to the cancelled item; left set, it would hold up the next one from its
    // first tick.
    bResearchPaused = 0;
    return true;
}

namespace {
// Marks and applies the zero-cost successors of a completed item whose
// prerequisites are all done (one level); the number completed. One a
// script already marked done is passed over, so that no item is counted
// done twice.
int iCompleteFreeSuccessors(cssPlayer& p, cssResearchNode* item) {
    int completed = 0;
    for (cssResearchNode* next : item->apFollowers) {
        if (!next || next->bResearched || next->COST_RESEARCH != 0.0f || !next->bResearchable) continue;
        bool all = true;
        // Stricter than bPrerequisitesMet: the conditions are not looked at, so alternatives must
        // all be done as well, and a null entry rules the item out.
        for (const cssResearchNode* prev : next->apPrev) all = all && prev && prev->bResearched;
        if (!all) continue;
        next->bResearched = 1;
        p.vCompleteResearch(next);
        ++completed;
    }
    return completed;
}
}  // namespace

// Runs one tick of the clock and returns true only on the tick that completes the item. A tick
// works out the step, sets aside the matching share of the cost, moves the clock and then tests
// for completion.
bool cssPlayer::bUpdateResearch() {
    PlayerServices& services = Players_Services();
    if (iVictoryState != 0) return false;
    // The fade gate is this machine's screen: a network game never reads it.
    if (g_Simulation.bPauseAiWidescreen && !services.bNetworkGame() && services.bIsFadeActive()) return false;
    cssResearchNode* item = prCurrentResearch;
    if (!item || g_PlayerSettings.bScenarioEditMode || bResearchPaused) return false;

    // Level 0 or below counts as 1, which keeps the division below from giving an infinite ratio.
    const int level = item->LEVEL_RESEARCH > 0 ? item->LEVEL_RESEARCH : 1;
    const float ratio = static_cast<float>(iResearchUnits) / static_cast<float>(level);
    float step = g_pGameOptions->fResearchSpeed * fResearchSpeedUp * g_Simulation.fQueueFactor *
                 fResearchManpowerFactor(ratio);
    // The event does not end the tick: with queues off the next lines replace the step, and the
    // item can still complete without manpower.
    if (step <= 0.0f) services.vPostEvent(kEventResearchStalled, iPlayerId, 0);
    const float total = item->TIME_RESEARCH;
    if (!g_Simulation.bQueues) step = total;
    // Cutting the last step to the time left makes the shares add up to the cost instead of
    // exceeding it.
    if (fResearchTime + step > total) step = total - fResearchTime;
    // A teammate that researches what its owner started does not pay: its
    // reserve would never be taken, and held against a shared pool it would
    // stall the teammate once the owner pays the whole cost.
    const bool pays = bResearchOwner || !g_pGameOptions->flag_shared_research;
    // Each tick sets aside the share of the cost that matches its share of the time. For cost 30,
    // time 3 and a step of 1 that is 10 a tick, with fResources unchanged until the third tick
    // takes the full 30.
    if (!g_Simulation.bOverrideResources && pays) {
        // An item of no time is paid whole at once (no division by zero).
        const float payment = total > 0.0f ? step / total * item->COST_RESEARCH : item->COST_RESEARCH - fResearchResources;
        // Tested before anything changes, so a tick that cannot be paid leaves both clock and
        // payments as they were and is tried again next time.
        if (fGetAvailableResources() < payment) {
            services.vPostEvent(kEventResearchStalled, iPlayerId, 0);
            return false;
        }
        fResearchResources += payment;
    }
    fResearchTime += step;
    const float paidGap = fResearchResources - item->COST_RESEARCH;
    // Either a full clock or payments within 0.1 of the cost will do. With cost 50 and 44.95 set
    // aside, a share of 5 gives 49.95, a gap of -0.05, and the item completes however little time
    // has run. The tolerance also absorbs rounding in the summed shares.
    if (fResearchTime < total && (paidGap > 0.1f || paidGap < -0.1f)) return false;

    item->bResearched = 1;
    if (pays) {
        // The whole cost is taken, not the sum set aside. When resources are overridden nothing
        // was checked on the way, so the balance can go below zero: 20 less a cost of 50 leaves
        // -30.
        fResources -= item->COST_RESEARCH;
        // Shared resources go to teammates of any race, unlike shared research, which keeps to the
        // same race. They receive the new balance itself, not a deduction.
        if (g_pGameOptions->flag_shared_ressources)
            for (cssPlayer* mate : ResearchTeammates(*this, false)) mate->iSetResources(fResources, 0);
    }
    resourcesSpentOnTech += item->COST_RESEARCH;
    fResearchResources = 0.0f;
    // The event names the item by its id: its value is an int, and the id
    // stays good when the tree is rebuilt.
    services.vPostEvent(kEventResearchComplete, iPlayerId, item->ID_RESEARCH);
    vCompleteResearch(item);
    // The number of free successors is dropped here, so they do not enter the counters;
    // iLearnTechFromBody does add them.
    iCompleteFreeSuccessors(*this, item);
    if (item->GROUP_RESEARCH >= kPrototypeGroup)
        ++protosResearched;
    else
        ++iResearchDone;
    // Cleared last, since the item is used up to this point; from here bStartResearch accepts a
    // new one.
    prCurrentResearch = nullptr;
    return true;
}

// --- Bonuses -----------------------------------------------------------------------------------

void cssPlayer::vCompleteResearch(cssResearchNode* item) {
    if (!item) return;
    // This does not set bResearched itself. Callers set it first, so that lists rebuilt for the
    // new generation include the item.
    vResearchChanged();
    const float* b = item->afBonus;
    // Each bonus keeps the larger of the old and new value. Bonuses therefore do not add up, a
    // weaker item cannot lower one, and the order of completion makes no difference.
    fSuSpeedUp = std::max(fSuSpeedUp, b[20]);
    iBonusSU = std::max(iBonusSU, iBonusWhole(b[21]));
    fBonusResearchSU = std::max(fBonusResearchSU, b[22]);
    fBonusSpySU = std::max(fBonusSpySU, b[23]);
    fBuildSpeedUp = std::max(fBuildSpeedUp, b[24]);
    fResearchSpeedUp = std::max(fResearchSpeedUp, b[25]);
    iAutoRepair = std::max(iAutoRepair, iBonusWhole(b[26]));
    for (PlayerBodyList* list : {&prShips, &prSatellites, &prBases}) {
        for (cssBodyTransform* body : list->Snapshot()) {
            float* slots = pBonusSlots(body);
            if (!slots || !bTechClassApplies(body, item)) continue;
            // Existing bodies take only the unit slots; the player's own bonuses were handled
            // above and do not go into them.
            for (int i = 0; i < kTechBonusUnitSlots; ++i) slots[i] = std::max(slots[i], b[i]);
        }
    }
}

// Brings a single body up to date with all the done items of its class, where vCompleteResearch
// brings all bodies up to date with a single item. Here all 27 slots are raised, the player's
// bonuses included.
void cssPlayer::vApplyTechBonuses(cssBodyTransform* body) {
    float* slots = pBonusSlots(body);
    if (!slots) return;
    for (cssNode* n = prResearchTree; n; n = n->pNext) {
        const cssResearchNode* item = pResearchItem(n);
        if (!item || !item->bResearched || !bTechClassApplies(body, item)) continue;
        for (int i = 0; i < kResearchBonusCount; ++i) slots[i] = std::max(slots[i], item->afBonus[i]);
    }
}

bool cssPlayer::bTechClassApplies(const cssBodyTransform* body, const cssResearchNode* item) const {
    if (!body || !item) return false;
    const bool hasType = body->pUnitType != nullptr;
    // A body without a unit type still gets the items of class 0.
    return bBonusClassMatches(item->iAfterBonus, body->iGetUnitType(), body->iGetUnitClass(), hasType);
}

bool DescribeTechBonuses(cssPlayer* player, const cssResearchNode* item, char* text, int size) {
    if (!text || size <= 0) return false;
    // Emptied before any other exit, so the caller can print the text even when the result is
    // false.
    text[0] = 0;
    if (!item) return false;
    float best[kResearchBonusCount] = {};
    if (player) {
        for (cssNode* n = player->prResearchTree; n; n = n->pNext) {
            const cssResearchNode* other = pResearchItem(n);
            // The item is not compared with itself; otherwise one that is already done would show
            // no gain at all.
            if (!other || other == item || !other->bResearched) continue;
            const bool included = bClassIncluded(item->iAfterBonus, other->iAfterBonus);
            // Unit bonuses compete only when the other item's class covers the described one. The
            // player's bonuses, from slot 20 on, have no class and compete regardless.
            for (int i = 0; i < kResearchBonusCount; ++i)
                if (i >= kTechBonusUnitSlots || included) best[i] = std::max(best[i], other->afBonus[i]);
        }
    }
    const char* className = Lang_GetString(pcBonusClassName(item->iAfterBonus));
    // The line for covert operations manpower, slot 23, appears only when the option is on and no
    // profile is current.
    const bool covertShown = g_pGameOptions->bCovertOps && !Players_Services().bProfileCurrent();
    for (int i = 0; i < kResearchBonusCount - 1; ++i) {
        const float value = item->afBonus[i];
        if (!kBonusFormats[i] || value == 0.0f || value <= best[i]) continue;
        if (i == 23 && !covertShown) continue;
        // Only the improvement is shown: 0.5 against a best of 0.2 gives 0.3, printed as 30. The
        // 0.5 added after scaling to percent rounds to the nearest whole number.
        const float gain = value - best[i];
        const char* form = Lang_GetString(kBonusFormats[i]);
        char line[300];
        // The branches must follow the placeholders in kBonusFormats: slot 19 has none, slot 21 a
        // plain number, those below 18 a percentage and the class name, the rest a percentage
        // only. A format changed without its branch would make snprintf read arguments that were
        // not passed.
        if (i == 19)
            std::snprintf(line, sizeof line, "%s", form);
        else if (i == 21)
            std::snprintf(line, sizeof line, form, iBonusWhole(gain));
        else if (i < 18)
            std::snprintf(line, sizeof line, form, iBonusWhole(gain * 100.0f + 0.5f), className);
        else
            std::snprintf(line, sizeof line, form, iBonusWhole(gain * 100.0f + 0.5f));
        const size_t used = std::strlen(text);
        // The text ends within the buffer, so the room left is at least 1. Once it is full,
        // further lines add nothing and the text stays cut off but terminated.
        std::snprintf(text + used, static_cast<size_t>(size) - used, "%s\n", line);
    }
    return text[0] != 0;
}

// --- Learning from bodies ----------------------------------------------------------------------

int iCollectResearchChain(cssResearchNode** out, cssResearchNode* item, int capacity, int count) {
    // The count is passed down and handed back, so all levels fill one array. Each call adds an
    // entry before it goes deeper, which limits the recursion to capacity levels.
    if (!out || !item || count >= capacity) return count;
    out[count++] = item;
    for (cssResearchNode* prev : item->apPrev) {
        if (count >= capacity) break;
        if (prev) count = iCollectResearchChain(out, prev, capacity, count);
    }
    return count;
}

// With bApply 0 this only counts what the body could teach. Otherwise it also makes the item that
// unlocks the body's type researchable and completes one candidate drawn at random. The candidates
// are the items of the former owner's prerequisite chain that this player could research now; the
// result is their number before the draw.
int cssPlayer::iLearnTechFromBody(cssBodyTransform* body, int bApply) {
    // The former owner is the player who had the body before its capture.
    if (!body || !body->pUnitType) return 0;
    const int former = body->iFormerOwner;
    // The index is checked against both the array and the current number of players, so a body
    // with no former owner, or one from outside this world, teaches nothing.
    cssPlayer* owner = former >= 0 && former < kMaxPlayers && former < iNumPlayers ? aprPlayers[former] : nullptr;
    if (!owner) return 0;
    const char* typeName = body->pUnitType->acName;
    cssResearchNode* unlocking = nullptr;
    // Types are compared by name, and the search ends with the first item that unlocks a type of
    // that name.
    for (cssNode* n = owner->prResearchTree; n && !unlocking; n = n->pNext) {
        cssResearchNode* item = pResearchItem(n);
        if (!item) continue;
        for (const cssUnitType* type : item->apUnlocks)
            if (type && std::strcmp(type->acName, typeName) == 0) unlocking = item;
    }
    if (!unlocking) return 0;

    cssResearchNode* chain[kResearchListCapacity];
    const int chainCount = iCollectResearchChain(chain, unlocking, kResearchListCapacity, 0);
    cssResearchNode* available[kResearchListCapacity];
    // The 0 admits items not marked researchable, so a body can teach something the player could
    // not have started itself.
    const int availableCount = iListAvailableResearch(available, kResearchListCapacity, 0);
    std::vector<cssResearchNode*> candidates;
    // The trees are separate copies, so items are matched by internal name and the player's own
    // nodes are collected. An item reached by two paths stands here twice, counts twice and is
    // twice as likely to be drawn. The order follows the chain, which decides what a drawn index
    // means.
    for (int i = 0; i < chainCount; ++i)
        for (int j = 0; j < availableCount; ++j)
            if (std::strcmp(available[j]->acIntName, chain[i]->acIntName) == 0) candidates.push_back(available[j]);
    // Happens even when there is no candidate: the item that unlocks the type opens up although
    // nothing is learned at once.
    if (bApply) {
        for (cssNode* n = prResearchTree; n; n = n->pNext)
            if (cssResearchNode* item = pResearchItem(n); item && std::strcmp(item->acIntName, unlocking->acIntName) == 0)
                item->bResearchable = 1;
        bDesignCacheDirty = 1;
        vResearchChanged();
    }
    const int count = static_cast<int>(candidates.size());
    if (!bApply || count == 0) return count;

    // The bounds are inclusive. The draw comes after the return for counting calls and empty
    // lists, so asking what a body would teach does not use up a random number.
    cssResearchNode* learned =
        candidates[static_cast<size_t>(iGetRandomInt(0, count - 1, "iLearnTechFromBody", __LINE__))];
    learned->bResearched = 1;
    vCompleteResearch(learned);
    const bool prototype = learned->GROUP_RESEARCH >= kPrototypeGroup;
    const int free = iCompleteFreeSuccessors(*this, learned);
    (prototype ? protosResearched : iResearchDone) += free + 1;
    return count;
}

// --- The tree ----------------------------------------------------------------------------------

void cssPlayer::vInitDesigns(int bWorkingTree) {
    iResearchDone = 0;
    // The current item lies in the tree that is freed next, so the pointer has to go first.
    prCurrentResearch = nullptr;
    vFreeResearchList(prResearchTree);
    // The caches still point into the freed tree. Moving the generation on forces a rebuild before
    // they are read again, also for a player who gets no new tree below.
    vResearchChanged();
    if (iRaceId != 0 && iRaceId != 1) return;
    if (iRaceId >= kMaxResearchTrees) return;
    const cssNode* source = bWorkingTree ? g_ResearchTrees.apWorking[iRaceId] : g_ResearchTrees.apDefault[iRaceId];
    prResearchTree = pCopyResearchList(source);
    // The links between items must point within the player's own copy; the prerequisite tests, the
    // free successors and the chain all follow them.
    vLinkResearchNodes(prResearchTree);
}

cssResearchNode* cssPlayer::prFindResearch(int id) const { return pFindResearchNodeById(id, prResearchTree); }

// --- Built and captured types ------------------------------------------------------------------

bool cssPlayer::bAddBuiltType(cssUnitType* type) {
    // Types are compared by pointer and each is held once, in the order of first building. False
    // means null or already listed, so true marks the first time a type is built.
    if (!type || std::find(prBuilt.begin(), prBuilt.end(), type) != prBuilt.end()) return false;
    prBuilt.push_back(type);
    return true;
}

bool cssPlayer::bAddCapturedType(cssUnitType* type) {
    if (!type || std::find(prCaptured.begin(), prCaptured.end(), type) != prCaptured.end()) return false;
    prCaptured.push_back(type);
    return true;
}

bool cssPlayer::bHasBuiltOrCaptured(const cssUnitType* type) const {
    // Null counts as not built, so a null entry among an item's needs cannot be met under
    // condition 0.
    return type && (std::find(prBuilt.begin(), prBuilt.end(), type) != prBuilt.end() ||
                    std::find(prCaptured.begin(), prCaptured.end(), type) != prCaptured.end());
}

// --- The players' answers to their own research hooks -------------------------------------------

// The race trees come from "default.rst" and "restree.txt" of the temporary
// folder (where the races archive is unpacked) the first time a world asks;
// then every player gets its copy of its race's working tree.
void PlayerServices::vReadResearchTrees(std::vector<cssPlayer*>& players) {
    // The trees are shared by all worlds, and later ones reuse what was read, even if the files
    // are gone by then.
    if (g_ResearchTrees.iCount == 0) {
        char path[512];
        std::snprintf(path, sizeof path, "%s", qel::fs::join(g_Settings.tmp_directory, "default.rst").c_str());
        // The compact form is tried first, and the same file is read again with flags 0 if that
        // fails.
        if (qel::fs::exists(path) && !bLoadDefaultResearchFile(path, STREAM_COMPACT))
            bLoadDefaultResearchFile(path, 0);
        std::snprintf(path, sizeof path, "%s", qel::fs::join(g_Settings.tmp_directory, "restree.txt").c_str());
        // The text file is read only on top of trees that were loaded; without them it is left
        // alone.
        if (g_ResearchTrees.iCount > 0) vReadResearchTreeFile(path);
    }
    // Runs whether or not anything was read, so each player drops the tree of the previous world.
    for (cssPlayer* p : players)
        if (p) p->vInitDesigns(1);
}
bool PlayerServices::bCancelResearch(cssPlayer& player, int owner) { return player.bCancelResearch(owner); }
void PlayerServices::vCompleteResearch(cssPlayer& player, cssResearchNode* node) { player.vCompleteResearch(node); }
// The result is dropped; callers of this hook learn of a completion from the posted event.
void PlayerServices::vAdvanceResearch(cssPlayer& player) { player.bUpdateResearch(); }
bool PlayerServices::bCanBuildDesign(cssPlayer& player, cssUnitType* type) { return player.bCanBuildDesign(type); }
void PlayerServices::vApplyTechBonuses(cssPlayer& player, cssBodyTransform* body) { player.vApplyTechBonuses(body); }
void PlayerServices::vSpyTick(cssPlayer& player) { g_SpyReports.vTick(player); }
