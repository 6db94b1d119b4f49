// The unit count conditions: how many units a player commands that match a
// unit specifier, anywhere or inside a zone, against a number or against
// the other players (the COMMAND family), the units brought into a zone
// (BRING), a group of the viewing player holding enough matching units
// (CREATE GROUP) and the player's resources (ACCUMULATE). None of them reads
// the trigger's owner flags.
//
// Inside a runner pass the COMMAND family and BRING take the players' lists
// from the pass cache (countcache.h), and a count the cache can keep is
// answered from its tally instead of a walk; the walks below are what the
// tallies stand for, and what runs outside a pass.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/zone.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/scripting/countcache.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/triggerclasses.h"
#include "game/tables/records.h"

namespace {

// Profiler sections of the conditions.
enum : int {
    kSectionAccumulate = 109,
    kSectionBring = 110,
    kSectionCommand = 112,
    kSectionCommandLess = 113,
    kSectionCommandAt = 114,
    kSectionCommandLessAt = 115,
    kSectionCommandLeast = 116,
    kSectionCommandLeastAt = 117,
    kSectionCommandMost = 118,
    kSectionCommandMostAt = 119,
    kSectionGroupOf = 148,
};

// The player a parameter names; null outside the table.
cssPlayer* pPlayerAt(int index) { return index >= 0 && index < kMaxPlayers ? aprPlayers[index] : nullptr; }

const char* pcPlayerName(int index) {
    const cssPlayer* player = pPlayerAt(index);
    return player ? player->acPlayerName : "NA";
}

// Walks the player's units in the order the conditions count them: its
// ships, its satellites, then the bases of its team's list that are its own
// or unowned. `each` (body, whether it is a satellite) returns true to stop;
// the result is whether it stopped.
template <class Each>
bool bWalkUnits(int index, Each&& each) {
    if (!pPlayerAt(index)) return false;
    const stcCountedUnits& units = CountCache_rUnits(index);
    for (cssBodyTransform* body : units.ships)
        if (each(body, false)) return true;
    for (cssBodyTransform* body : units.satellites)
        if (each(body, true)) return true;
    for (cssBodyTransform* body : units.bases)
        if (each(body, false)) return true;
    return false;
}

// The kept counts of the specifier over the player's units when the pass
// cache answers for it; null when the condition is to walk the lists.
const stcUnitTally* pTally(int index, const char* unit, const stcUnitSpecifier& parsed, const cssZone* zone) {
    if (!CountCache_bOn() || !CountCache_bCanTally(parsed) || !pPlayerAt(index)) return nullptr;
    return &CountCache_rTally(index, unit, parsed, zone);
}

// Whether a walk that stops when its count reaches `amount` stops, given the
// number of units it counts: it compares only when it counts one, so with no
// unit it never does.
bool bReaches(int count, int amount) { return count >= 1 && count >= amount; }

// The zone a condition names, looked up once per evaluation.
cssZone* pZoneNamed(const char* name) { return cssZone::pFindByName(ZoneList, name); }

// The number of the player's units that match (inside the zone when one is
// given).
int iCountUnits(int index, const char* unit, const stcUnitSpecifier& parsed, const cssZone* zone) {
    if (const stcUnitTally* tally = pTally(index, unit, parsed, zone)) return tally->iAllIn();
    int count = 0;
    bWalkUnits(index, [&](cssBodyTransform* body, bool) {
        if (bMatchUnitSpecifier(body, unit, parsed) && (!zone || bIsInZone(body, zone))) ++count;
        return false;
    });
    return count;
}

// COMMAND LEAST / MOST and their zone twins: the player's matching units
// against every other player's together. `least`: true when the others have
// at least as many; otherwise when they have at most as many.
bool bCompareWithOthers(int index, const char* unit, const stcUnitSpecifier& parsed, const cssZone* zone,
                        bool least) {
    if (iNumPlayers == 0) return true;
    int mine = 0, others = 0;
    for (int k = 0; k < iNumPlayers; ++k) (k == index ? mine : others) += iCountUnits(k, unit, parsed, zone);
    return least ? others >= mine : others <= mine;
}

// The satellite rule of COMMAND LESS THAN: by the text alone, the destroyed
// flag not consulted.
bool bSatelliteNamedBy(const cssBodyTransform* body, const char* unit) {
    const int unitClass = body->iGetUnitClass();
    const int unitType = body->iGetUnitType();
    if (unitClass >= 0 && unitClass < kUnitClassCount && std::strcmp(kUnitClassNames[unitClass], unit) == 0) return true;
    if (unitType >= 0 && unitType < kUnitTypeIdCount && std::strcmp(kUnitTypeIdNames[unitType], unit) == 0) return true;
    return std::strcmp(unit, "all") == 0 || std::strcmp(body->acName, unit) == 0;
}

// The describe text from its pieces.
const char* pcDescribed(const std::string& text) {
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "%s", text.c_str());
    return acDescribeBuffer;
}

std::string sQuoted(const std::string& value) { return "\"" + value + "\""; }
std::string sQuoted(int value) { return sQuoted(std::to_string(value)); }

// "   -Player "name"" as every COMMAND text begins.
std::string sPlayerHead(int index) { return "   -Player " + sQuoted(pcPlayerName(index)); }

}  // namespace

// --- ACCUMULATE -------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssAccumulateCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionAccumulate);
    const auto& c = static_cast<const cssAccumulateCondition&>(*this);
    cssPlayer* player = pPlayerAt(c.Player);
    if (!player) return false;
    const float resources = player->fGetAvailableResources();
    const float amount = static_cast<float>(c.Accumulates);
    return c.iComparison == 0 ? resources >= amount : resources < amount;
}

template <>
const char* cssTableCondition<cssAccumulateCondition>::pcDescribe() {
    const auto& c = static_cast<const cssAccumulateCondition&>(*this);
    std::string text = sPlayerHead(c.Player) + " Accumulates \"";
    if (c.iComparison == 0) text += "More or Equal\" \"";
    if (c.iComparison == 1) text += "Less Than\" \"";
    return pcDescribed(text + std::to_string(c.Accumulates) + "\" Resources");
}

template <>
int cssTableCondition<cssAccumulateCondition>::iGetPlayer() {
    return static_cast<const cssAccumulateCondition&>(*this).Player;
}

// --- BRING ------------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssBringCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionBring);
    const auto& c = static_cast<const cssBringCondition&>(*this);
    const cssZone* zone = pZoneNamed(c.Zone);
    cssPlayer* player = pPlayerAt(c.Player);
    if (!zone || !player) return false;
    int count = 0;
    for (cssBodyTransform* body : CountCache_rUnits(c.Player).ships) {
        if (c.iCapture >= 0 && (!body->pComputer || body->pComputer->iCapture != c.iCapture)) continue;
        if (!bMatchUnitSpecifier(body, c.Unit, c.UnitParsed) || !bIsInZone(body, zone)) continue;
        if (++count >= c.Bring) return true;
    }
    return false;
}

template <>
const char* cssTableCondition<cssBringCondition>::pcDescribe() {
    const auto& c = static_cast<const cssBringCondition&>(*this);
    static const char* const kCaptures[] = {"not a Capture", "New Capture not Detected", "New Capture Detected",
                                            "Incorporated Capture"};
    const char* capture = c.iCapture >= 0 && c.iCapture <= 3 ? kCaptures[c.iCapture] : "NA";
    return pcDescribed(sPlayerHead(c.Player) + " Brings " + sQuoted(c.Bring) + " Unit " + sQuoted(c.Unit) +
                       " To Zone " + sQuoted(c.Zone) + ", Capture " + sQuoted(capture));
}

template <>
int cssTableCondition<cssBringCondition>::iGetPlayer() {
    return static_cast<const cssBringCondition&>(*this).Player;
}

// --- COMMAND ----------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssCommandCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCommand);
    const auto& c = static_cast<const cssCommandCondition&>(*this);
    if (const stcUnitTally* tally = pTally(c.Player, c.Unit, c.UnitParsed, nullptr))
        return bReaches(c.iDisabled ? tally->iDisabledIn : tally->iAllIn(), c.Amount);
    int count = 0;
    return bWalkUnits(c.Player, [&](cssBodyTransform* body, bool) {
        if (!bMatchUnitSpecifier(body, c.Unit, c.UnitParsed)) return false;
        if (c.iDisabled && (!body->pComputer || !body->pComputer->bIsDisabled)) return false;
        return ++count >= c.Amount;
    });
}

template <>
const char* cssTableCondition<cssCommandCondition>::pcDescribe() {
    const auto& c = static_cast<const cssCommandCondition&>(*this);
    return pcDescribed(sPlayerHead(c.Player) + " Commands " + sQuoted(c.Amount) + " Unit " + sQuoted(c.Unit) +
                       " is Disabled " + sQuoted(c.iDisabled ? "yes" : "no"));
}

template <>
int cssTableCondition<cssCommandCondition>::iGetPlayer() {
    return static_cast<const cssCommandCondition&>(*this).Player;
}

// --- COMMAND AT -------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssCommandConditionAt>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCommandAt);
    const auto& c = static_cast<const cssCommandConditionAt&>(*this);
    const cssZone* zone = pZoneNamed(c.Zone);
    if (!zone) return false;
    if (!pPlayerAt(c.Player)) return false;
    if (const stcUnitTally* tally = pTally(c.Player, c.Unit, c.UnitParsed, zone)) {
        const int others = tally->iSatellitesIn + tally->iBasesIn;
        if (c.Amount == -1) {
            if (tally->iShipsOut > 0) return false;
            return tally->iShips > 0 || others > 0;
        }
        if (c.Amount < 0) return others > 0;  // ships are passed over
        return bReaches(tally->iShipsIn + others, c.Amount);
    }
    int count = 0;
    const stcCountedUnits& units = CountCache_rUnits(c.Player);
    const std::vector<cssBodyTransform*>& ships = units.ships;
    for (cssBodyTransform* body : ships) {
        if (!bMatchUnitSpecifier(body, c.Unit, c.UnitParsed)) continue;
        if (bIsInZone(body, zone)) {
            if (c.Amount < 0) continue;
            if (++count >= c.Amount) return true;
        } else if (c.Amount == -1) {
            return false;  // a matching ship lies outside
        }
    }
    // Every matching ship was inside (also when none matched).
    if (c.Amount == -1 && !ships.empty()) return true;
    auto inZone = [&](cssBodyTransform* body) {
        return bMatchUnitSpecifier(body, c.Unit, c.UnitParsed) && bIsInZone(body, zone) && ++count >= c.Amount;
    };
    for (cssBodyTransform* body : units.satellites)
        if (inZone(body)) return true;
    for (cssBodyTransform* body : units.bases)
        if (inZone(body)) return true;
    return false;
}

template <>
const char* cssTableCondition<cssCommandConditionAt>::pcDescribe() {
    const auto& c = static_cast<const cssCommandConditionAt&>(*this);
    return pcDescribed(sPlayerHead(c.Player) + " Commands " + sQuoted(c.Amount) + " Units " + sQuoted(c.Unit) +
                       " in Zone " + sQuoted(c.Zone));
}

template <>
int cssTableCondition<cssCommandConditionAt>::iGetPlayer() {
    return static_cast<const cssCommandConditionAt&>(*this).Player;
}

// --- COMMAND LESS THAN ------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssCommandLessThanCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCommandLess);
    const auto& c = static_cast<const cssCommandLessThanCondition&>(*this);
    if (const stcUnitTally* tally = pTally(c.Player, c.Unit, c.UnitParsed, nullptr)) {
        int count = tally->iShipsIn + tally->iBasesIn;
        for (const cssBodyTransform* body : CountCache_rUnits(c.Player).satellites)
            if (bSatelliteNamedBy(body, c.Unit)) ++count;
        return !bReaches(count, c.Amount);
    }
    int count = 0;
    const bool reached = bWalkUnits(c.Player, [&](cssBodyTransform* body, bool satellite) {
        const bool counts = satellite ? bSatelliteNamedBy(body, c.Unit) : bMatchUnitSpecifier(body, c.Unit, c.UnitParsed);
        return counts && ++count >= c.Amount;
    });
    return !reached;
}

template <>
const char* cssTableCondition<cssCommandLessThanCondition>::pcDescribe() {
    const auto& c = static_cast<const cssCommandLessThanCondition&>(*this);
    return pcDescribed(sPlayerHead(c.Player) + " commands less Than " + sQuoted(c.Amount) + " Unit " +
                       sQuoted(c.Unit));
}

template <>
int cssTableCondition<cssCommandLessThanCondition>::iGetPlayer() {
    return static_cast<const cssCommandLessThanCondition&>(*this).Player;
}

// --- COMMAND LESS THAN AT ---------------------------------------------------------------------------

template <>
bool cssTableCondition<cssCommandConditionLessThanAt>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCommandLessAt);
    const auto& c = static_cast<const cssCommandConditionLessThanAt&>(*this);
    const cssZone* zone = pZoneNamed(c.Zone);
    if (!zone) return false;
    if (const stcUnitTally* tally = pTally(c.Player, c.Unit, c.UnitParsed, zone))
        return !bReaches(tally->iAllIn(), c.Amount);
    int count = 0;
    const bool reached = bWalkUnits(c.Player, [&](cssBodyTransform* body, bool) {
        return bMatchUnitSpecifier(body, c.Unit, c.UnitParsed) && bIsInZone(body, zone) && ++count >= c.Amount;
    });
    return !reached;
}

template <>
const char* cssTableCondition<cssCommandConditionLessThanAt>::pcDescribe() {
    const auto& c = static_cast<const cssCommandConditionLessThanAt&>(*this);
    return pcDescribed(sPlayerHead(c.Player) + " commands less Than " + sQuoted(c.Amount) + " Units " +
                       sQuoted(c.Unit) + " in Zone " + sQuoted(c.Zone));
}

template <>
int cssTableCondition<cssCommandConditionLessThanAt>::iGetPlayer() {
    return static_cast<const cssCommandConditionLessThanAt&>(*this).Player;
}

// --- COMMAND LEAST / MOST and their zone twins --------------------------------------------------------

template <>
bool cssTableCondition<cssCommandLeastCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCommandLeast);
    const auto& c = static_cast<const cssCommandLeastCondition&>(*this);
    return bCompareWithOthers(c.Player, c.Unit, c.UnitParsed, nullptr, true);
}

template <>
bool cssTableCondition<cssCommandLeastAtCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCommandLeastAt);
    const auto& c = static_cast<const cssCommandLeastAtCondition&>(*this);
    const cssZone* zone = pZoneNamed(c.Zone);
    return zone && bCompareWithOthers(c.Player, c.Unit, c.UnitParsed, zone, true);
}

template <>
bool cssTableCondition<cssCommandMostCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCommandMost);
    const auto& c = static_cast<const cssCommandMostCondition&>(*this);
    return bCompareWithOthers(c.Player, c.Unit, c.UnitParsed, nullptr, false);
}

template <>
bool cssTableCondition<cssCommandMostAtCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCommandMostAt);
    const auto& c = static_cast<const cssCommandMostAtCondition&>(*this);
    const cssZone* zone = pZoneNamed(c.Zone);
    return zone && bCompareWithOthers(c.Player, c.Unit, c.UnitParsed, zone, false);
}

template <>
const char* cssTableCondition<cssCommandLeastCondition>::pcDescribe() {
    const auto& c = static_cast<const cssCommandLeastCondition&>(*this);
    return pcDescribed(sPlayerHead(c.Player) + " Commands the Least Units " + sQuoted(c.Unit));
}

template <>
const char* cssTableCondition<cssCommandLeastAtCondition>::pcDescribe() {
    const auto& c = static_cast<const cssCommandLeastAtCondition&>(*this);
    return pcDescribed(sPlayerHead(c.Player) + " Commands the Least Units " + sQuoted(c.Unit) + " in Zone " +
                       sQuoted(c.Zone));
}

template <>
const char* cssTableCondition<cssCommandMostCondition>::pcDescribe() {
    const auto& c = static_cast<const cssCommandMostCondition&>(*this);
    return pcDescribed(sPlayerHead(c.Player) + " Commands the Most Units " + sQuoted(c.Unit));
}

template <>
const char* cssTableCondition<cssCommandMostAtCondition>::pcDescribe() {
    const auto& c = static_cast<const cssCommandMostAtCondition&>(*this);
    return pcDescribed(sPlayerHead(c.Player) + " Commands the Most Units " + sQuoted(c.Unit) + " in Zone " +
                       sQuoted(c.Zone));
}

template <>
int cssTableCondition<cssCommandLeastCondition>::iGetPlayer() {
    return static_cast<const cssCommandLeastCondition&>(*this).Player;
}
template <>
int cssTableCondition<cssCommandLeastAtCondition>::iGetPlayer() {
    return static_cast<const cssCommandLeastAtCondition&>(*this).Player;
}
template <>
int cssTableCondition<cssCommandMostCondition>::iGetPlayer() {
    return static_cast<const cssCommandMostCondition&>(*this).Player;
}
template <>
int cssTableCondition<cssCommandMostAtCondition>::iGetPlayer() {
    return static_cast<const cssCommandMostAtCondition&>(*this).Player;
}

// --- CREATE GROUP -----------------------------------------------------------------------------------

namespace {
bool bHasGroupOf(const cssPlayer& player, const cssGroupOfCondition& c) {
    PlayerServices& services = Players_Services();
    std::vector<cssBodyTransform*> members;
    for (CUIBodySet* group : player.prGroups) {
        if (!group || services.iBodySetCount(group) < c.iShips) continue;
        services.vGetBodySetMembers(group, members);
        int count = 0;
        for (cssBodyTransform* body : members)
            if (bMatchUnitSpecifier(body, c.acUnit, c.acUnitParsed) && ++count >= c.iShips) return true;
    }
    return false;
}
}  // namespace

// The viewing player's groups. In a network game each peer views another
// player, so there the groups of the trigger's owners are read (any of
// them, in player order): the groups every peer keeps alike.
template <>
bool cssTableCondition<cssGroupOfCondition>::bEvaluate(const int* Player) {
    const ProfileSectionScope section(kSectionGroupOf);
    const auto& c = static_cast<const cssGroupOfCondition&>(*this);
    if (!Runner_Services().bNetworkGame()) return prViewingPlayer && bHasGroupOf(*prViewingPlayer, c);
    for (int i = 0; i < iNumPlayers && i < kMaxPlayers; ++i)
        if (Player && Player[i] && aprPlayers[i] && bHasGroupOf(*aprPlayers[i], c)) return true;
    return false;
}

template <>
const char* cssTableCondition<cssGroupOfCondition>::pcDescribe() {
    const auto& c = static_cast<const cssGroupOfCondition&>(*this);
    // The text ends with the unit, without a closing quote.
    return pcDescribed("   -Create group of Number " + sQuoted(c.iShips) + " of AnyUnit \"" + c.acUnit);
}
