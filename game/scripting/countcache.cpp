/*
 * Answers questions about players' units, resources and unit counts, from one shared cache during
 * a pass and afresh outside it. The first question about a player fills that player's entry, and
 * tallies are then counted over the lists it holds. A CountCachePass must enclose the conditions
 * for anything to be kept, and a CountCacheAction must enclose each action run in between. Lists
 * and tallies hold plain pointers to bodies and zones, so they have to be forgotten before those
 * can change.
 */
#include "game/scripting/countcache.h"

#include <algorithm>
#include <optional>
#include <string>

#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitindex.h"

namespace {

// The two flags are independent, as the units and the resources are taken at separate first
// questions; forgetting has to clear both.
struct stcPlayerEntry {
    bool bTaken = false;
    stcCountedUnits units;
    bool bResourcesTaken = false;
    float fAvailable = 0.0f;
};

// One kept count: the question (player, zone, specifier) and its answer.
struct stcTallyEntry {
    int iPlayer = -1;
    const cssZone* pZone = nullptr;
    stcUnitSpecifier parsed;
    std::string sText;
    stcUnitTally tally;
};

struct stcCountCache {
    // A count and not a flag, because passes nest: the end of an inner pass must leave the cache
    // on for the outer one.
    int iPasses = 0;
    bool bEnabled = true;
    stcPlayerEntry players[kMaxPlayers];
    stcCountedUnits scratch[kMaxPlayers];  // the lists taken anew while the cache is off
    std::vector<stcTallyEntry> tallies;
    size_t iTallies = 0;  // entries of `tallies` in use (the rest keep their storage)
};

stcCountCache& rCache() {
    static stcCountCache cache;
    return cache;
}

bool bSameSpecifier(const stcUnitSpecifier& a, const stcUnitSpecifier& b) {
    return a.iAll == b.iAll && a.iClass == b.iClass && a.iType == b.iType && a.iDetected == b.iDetected &&
           a.iAttacked == b.iAttacked;
}

// The player's lists as they stand.
void vTakeUnits(int index, stcCountedUnits& out) {
    const cssPlayer& player = *aprPlayers[index];
    UnitIndex_vTakeList(player.prShips, out.ships);
    UnitIndex_vTakeList(player.prSatellites, out.satellites);
    UnitIndex_vTakeList(player.prBases, out.bases);
    // The base list can name bases held by others. For player 2, owners 2 and -1 stay and owner 0
    // goes.
    std::erase_if(out.bases, [index](const cssBodyTransform* b) { return b->iOwner != index && b->iOwner != -1; });
}

// Counts the bodies of one list that match (and are in the zone, when one is
// given), with the same tests as the plain walk.
void vTallyList(const std::vector<cssBodyTransform*>& bodies, const char* text, const stcUnitSpecifier& parsed,
                const cssZone* zone, int& in, int* out, int& disabled) {
    // A count moves nothing: the zone is read once.
    const std::optional<ZonePointTest> inside = zone ? std::optional<ZonePointTest>(*zone) : std::nullopt;
    for (const cssBodyTransform* body : bodies) {
        if (!bMatchUnitSpecifier(body, text, parsed)) continue;
        if (inside && !inside->bHoldsBody(body)) {
            // Satellites and bases are counted without an outside total, so the pointer is null
            // for them.
            if (out) ++*out;
            continue;
        }
        ++in;
        if (body->pComputer && body->pComputer->bIsDisabled) ++disabled;
    }
}

}  // namespace

bool CountCache_bOn() {
    const stcCountCache& cache = rCache();
    return cache.iPasses > 0 && cache.bEnabled;
}

const stcCountedUnits& CountCache_rUnits(int index) {
    stcCountCache& cache = rCache();
    if (!CountCache_bOn()) {
        // Each player has a scratch list, so asking about a second player leaves the first one's
        // result intact.
        vTakeUnits(index, cache.scratch[index]);
        return cache.scratch[index];
    }
    stcPlayerEntry& entry = cache.players[index];
    if (!entry.bTaken) {
        vTakeUnits(index, entry.units);
        entry.bTaken = true;
    }
    return entry.units;
}

float CountCache_fAvailableResources(int index) {
    cssPlayer* player = aprPlayers[index];
    if (!CountCache_bOn()) return player->fGetAvailableResources();
    stcPlayerEntry& entry = rCache().players[index];
    if (!entry.bResourcesTaken) {
        entry.fAvailable = player->fGetAvailableResources();
        entry.bResourcesTaken = true;
    }
    return entry.fAvailable;
}

bool CountCache_bCanTally(const stcUnitSpecifier& parsed) { return parsed.iAttacked != 1 && parsed.iDetected != 1; }

const stcUnitTally& CountCache_rTally(int index, const char* text, const stcUnitSpecifier& parsed,
                                      const cssZone* zone) {
    stcCountCache& cache = rCache();
    if (!text) text = "";
    // The zone is compared by address and the text last, as the costliest test.
    for (size_t i = 0; i < cache.iTallies; ++i) {
        const stcTallyEntry& e = cache.tallies[i];
        if (e.iPlayer == index && e.pZone == zone && bSameSpecifier(e.parsed, parsed) && e.sText == text)
            return e.tally;
    }
    const stcCountedUnits& units = CountCache_rUnits(index);
    // Growing the vector can move every entry, which is why a returned tally is good only until
    // the next asking.
    if (cache.iTallies == cache.tallies.size()) cache.tallies.emplace_back();
    // Off, nothing is kept: the entry is made again at the next asking.
    stcTallyEntry& e = cache.tallies[CountCache_bOn() ? cache.iTallies++ : cache.iTallies];
    e.iPlayer = index;
    e.pZone = zone;
    e.parsed = parsed;
    e.sText = text;
    stcUnitTally& t = e.tally;
    // Entries are reused after a forget, so the old counts must be cleared before adding.
    t = stcUnitTally{};
    t.iShips = static_cast<int>(units.ships.size());
    vTallyList(units.ships, text, parsed, zone, t.iShipsIn, &t.iShipsOut, t.iDisabledIn);
    vTallyList(units.satellites, text, parsed, zone, t.iSatellitesIn, nullptr, t.iDisabledIn);
    vTallyList(units.bases, text, parsed, zone, t.iBasesIn, nullptr, t.iDisabledIn);
    return t;
}

void CountCache_vForget() {
    stcCountCache& cache = rCache();
    // Only the flags and the count are reset. The old pointers stay in storage but are not read
    // again before being replaced.
    for (stcPlayerEntry& entry : cache.players) entry.bTaken = entry.bResourcesTaken = false;
    cache.iTallies = 0;
}

bool CountCache_bActionKeepsUnits(int actionType) {
    switch (actionType) {
    case ACTION_PRESERVE:
    case ACTION_PAUSE_GAME:
    case ACTION_UNPAUSE:
    case ACTION_SET_COUNTDOWN_TIMER:
    case ACTION_SET_SWITCH:
    case ACTION_SET_SWITCH_CAMPAIGN:
    case ACTION_SET_SWITCH_RANDOM:
        return true;
    // An unlisted action is taken to change units, which costs a recount at worst.
    default:
        return false;
    }
}

void CountCache_vSetEnabled(bool enabled) { rCache().bEnabled = enabled; }

CountCachePass::CountCachePass() {
    ++rCache().iPasses;
    // Starting an inner pass also empties what the outer one had gathered; it is simply taken
    // again when asked for.
    CountCache_vForget();
    UnitIndex_vBeginPass();
}

CountCachePass::~CountCachePass() {
    --rCache().iPasses;
    CountCache_vForget();
    UnitIndex_vEndPass();
}

CountCacheAction::CountCacheAction(int actionType) : bKeeps(CountCache_bActionKeepsUnits(actionType)) {
    if (!bKeeps) CountCache_vForget();
}

CountCacheAction::~CountCacheAction() {
    // The second forget is needed because questions asked while the action ran may have filled the
    // cache halfway through its changes.
    if (!bKeeps) CountCache_vForget();
}
