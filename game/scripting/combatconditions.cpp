// The combat conditions: losses, kills, opponents still in play, and the
// attack watches of UNIT IS ATTACKED that the attacked-unit notice counts.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/foundation/array.h"
#include "game/bodies/body.h"
#include "game/players/playertable.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/scripting/unitmatch.h"
#include "game/scripting/runnerservices.h"


namespace {

// Turns a script's player number into a player, or null when it is negative, past the players in
// the game, past the table, or an empty slot. Callers must handle null, and the conditions below
// differ in what they answer then.
cssPlayer* pCombatPlayer(int index) { return index >= 0 && index < iNumPlayers && index < kMaxPlayers ? aprPlayers[index] : nullptr; }
const char* pcCombatName(int index) {
    cssPlayer* p = pCombatPlayer(index);
    return p ? p->acPlayerName : "NA";
}
const char* pcCombatSay(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into the one shared description buffer, cutting text that is too long. The returned
// pointer is good only until the next description is written, so a caller that needs two at once
// must copy the first.
const char* pcCombatSay(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(acDescribeBuffer, sizeof acDescribeBuffer, format, args);
    va_end(args);
    return acDescribeBuffer;
}

}  // namespace

// --- DEATHS -----------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssDeathsCondition>::bEvaluate(const int*) {
    cssPlayer* p = pCombatPlayer(static_cast<cssDeathsCondition*>(this)->Player);
    // A missing player never satisfies the condition, while a limit of 0 holds at once for a
    // player who exists.
    return p && p->iShipsDestroyed >= static_cast<cssDeathsCondition*>(this)->NumDeaths;
}
template <>
const char* cssTableCondition<cssDeathsCondition>::pcDescribe() {
    auto* self = static_cast<cssDeathsCondition*>(this);
    return pcCombatSay("   -Player \"%s\" has lost \"%d\" ships", pcCombatName(self->Player), self->NumDeaths);
}
template <>
int cssTableCondition<cssDeathsCondition>::iGetPlayer() {
    return static_cast<cssDeathsCondition*>(this)->Player;
}

// --- LEAST KILLS, MOST KILLS -------------------------------------------------------------------------

namespace {
// Whether no player has fewer (sign 1) or more (sign -1) kills than the one.
bool bKillsExtreme(int index, int sign) {
    // The sign turns one comparison into both tests. With 5 kills for the player asked about and 3
    // for another, sign 1 gives 3 - 5 = -2, so the player does not have the least; sign -1 gives
    // 2, so the most still holds. A tie gives 0 and spoils neither, so several players can have
    // the least or the most together.
    cssPlayer* p = pCombatPlayer(index);
    // A player who does not exist has neither the least nor the most kills, except in a game with
    // no players at all, where both hold.
    if (!p) return iNumPlayers <= 0;
    for (int j = 0; j < iNumPlayers && j < kMaxPlayers; ++j)
        if (aprPlayers[j] && sign * (aprPlayers[j]->iShipsKilled - p->iShipsKilled) < 0) return false;
    return true;
}
}  // namespace

template <>
bool cssTableCondition<cssKillsLeastCondition>::bEvaluate(const int*) {
    return bKillsExtreme(static_cast<cssKillsLeastCondition*>(this)->Player, 1);
}
template <>
const char* cssTableCondition<cssKillsLeastCondition>::pcDescribe() {
    return pcCombatSay("   -Player \"%s\" has the least kills", pcCombatName(static_cast<cssKillsLeastCondition*>(this)->Player));
}
template <>
int cssTableCondition<cssKillsLeastCondition>::iGetPlayer() {
    return static_cast<cssKillsLeastCondition*>(this)->Player;
}
template <>
bool cssTableCondition<cssKillsMostCondition>::bEvaluate(const int*) {
    return bKillsExtreme(static_cast<cssKillsMostCondition*>(this)->Player, -1);
}
template <>
const char* cssTableCondition<cssKillsMostCondition>::pcDescribe() {
    return pcCombatSay("   -Player \"%s\" has the most kills", pcCombatName(static_cast<cssKillsMostCondition*>(this)->Player));
}
template <>
int cssTableCondition<cssKillsMostCondition>::iGetPlayer() {
    return static_cast<cssKillsMostCondition*>(this)->Player;
}

// --- KILL ----------------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssKillsCondition>::bEvaluate(const int*) {
    auto* self = static_cast<cssKillsCondition*>(this);
    cssPlayer* p = pCombatPlayer(self->Player);
    // Nobody is left to kill, so a missing player counts as done, unlike in the deaths condition.
    if (!p) return true;
    // The condition is judged by what is left: one matching satellite or ship that is not
    // destroyed makes it false. A player who never had such a unit therefore satisfies it from the
    // start.
    for (const PlayerBodyList* list : {&p->prSatellites, &p->prShips})
        for (cssBodyTransform* body : Script_vLiving(*list))
            if (body && !body->bDestroyed && bMatchUnitSpecifier(body, self->Unit, self->UnitParsed)) return false;
    return true;
}
template <>
const char* cssTableCondition<cssKillsCondition>::pcDescribe() {
    auto* self = static_cast<cssKillsCondition*>(this);
    return pcCombatSay("   -Kill \"%d\" Unit \"%s\" of Player \"%s\"", self->NumOfKills, self->Unit,
                       pcCombatName(self->Player));
}
template <>
int cssTableCondition<cssKillsCondition>::iGetPlayer() {
    return static_cast<cssKillsCondition*>(this)->Player;
}

// --- DAMAGED --------------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssDamagedCondition>::bEvaluate(const int*) {
    // Finds the first body that fits the unit text and judges that one alone. Ships are searched
    // before satellites, so with several matches the order of the lists decides whose hull is
    // measured.
    auto* self = static_cast<cssDamagedCondition*>(this);
    auto matches = [self](cssBodyTransform* b) {
        return b && bMatchUnitSpecifier(b, self->acName, self->acNameParsed);
    };
    cssBodyTransform* found = nullptr;
    if (cssPlayer* p = pCombatPlayer(self->Player)) {
        for (const PlayerBodyList* list : {&p->prShips, &p->prSatellites}) {
            for (cssBodyTransform* b : Script_vLiving(*list))
                if (matches(b)) {
                    found = b;
                    break;
                }
            if (found) break;
        }
    } else {
        // With no such player the search covers every body in the world, whoever owns it.
        for (cssBodyTransform* b : Script_WorldBodies())
            if (matches(b)) {
                found = b;
                break;
            }
    }
    // All of these are needed below: the frame gives the full hull, and the first frame entry
    // gives the present one. A unit without them counts as not satisfying either comparison.
    if (!found || !found->pUnitType || !found->pUnitType->pFrame || found->frameStats.empty()) return false;
    const float full = found->pUnitType->pFrame->Hull;
    // A frame with no hull would make the division below meaningless.
    if (full == 0.0f) return false;
    const float health = found->frameStats[0].Hull / full * 100.0f;
    // The script gives damage, but the comparison is made on health. For 25 percent damage the
    // edge is 75: a hull of 30 out of 40 is exactly 75 and meets both comparisons, while 20 out of
    // 40 is 50 and meets only the first.
    const float edge = 100.0f - static_cast<float>(self->iPercent);
    if (self->iDamaged == 0) return health <= edge;
    if (self->iDamaged == 1) return health >= edge;
    return false;
}
template <>
const char* cssTableCondition<cssDamagedCondition>::pcDescribe() {
    auto* self = static_cast<cssDamagedCondition*>(this);
    // The words speak of damage and the evaluation of health, so the directions are opposite:
    // health at or below the edge is damage of that amount or more.
    const char* how = self->iDamaged == 0 ? "More or Equal" : self->iDamaged == 1 ? "Less or Equal" : "";
    return pcCombatSay("   -Player \"%s\"'s AnyUnit \"%s\" is Damaged \"%s\" than Amount \"%d\" percent",
                       pcCombatName(self->Player), self->acName, how, self->iPercent);
}
template <>
int cssTableCondition<cssDamagedCondition>::iGetPlayer() {
    return static_cast<cssDamagedCondition*>(this)->Player;
}

// --- OPPONENTS ---------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssOpponentsCondition>::bEvaluate(const int* Player) {
    // Here Player is the argument, an array with one flag for each player index, and it hides the
    // condition's own field of the same name. An opponent is a player on another team whose
    // victory state is still 0.
    const int most = static_cast<cssOpponentsCondition*>(this)->NumOfOpponents;
    const int n = iNumPlayers < kMaxPlayers ? iNumPlayers : kMaxPlayers;
    if (n <= 0 || !Player) return false;
    bool anyInPlay = false;
    // The asked player's own team counts here too. When the state of every player is settled the
    // condition cannot hold, even though nobody has an opponent left.
    for (int j = 0; j < n; ++j)
        if (aprPlayers[j] && aprPlayers[j]->iVictoryState == 0) anyInPlay = true;
    for (int i = 0; i < n; ++i) {
        // Players who are not flagged, and empty slots, have no say.
        if (!Player[i] || !aprPlayers[i]) continue;
        int count = 0;
        for (int j = 0; j < n; ++j) {
            if (!aprPlayers[j] || aprPlayers[j]->iTeamId == aprPlayers[i]->iTeamId || aprPlayers[j]->iVictoryState != 0)
                continue;
            // Stops as soon as the limit is passed. With a limit of 1 and two opposing players in
            // play, the second raises the count to 2 and the answer is false.
            if (++count > most) return false;
        }
        // A negative limit can never be met. The loop above notices it only if there is an
        // opponent to count, so it is checked again for a player who has none.
        if (most < 0) return false;
        // While anyone is in play, the first flagged player settles the answer and later ones are
        // not looked at.
        if (anyInPlay) return true;
    }
    return false;
}
template <>
const char* cssTableCondition<cssOpponentsCondition>::pcDescribe() {
    auto* self = static_cast<cssOpponentsCondition*>(this);
    return pcCombatSay("   -Player \"%s\" Has Opponents \"%d\"", pcCombatName(self->Player), self->NumOfOpponents);
}
template <>
int cssTableCondition<cssOpponentsCondition>::iGetPlayer() {
    return static_cast<cssOpponentsCondition*>(this)->Player;
}

// --- UNIT IS ATTACKED ---------------------------------------------------------------------------------

// A watch answers for one player's units of one unit text: the notice counts
// an attack on a watch only when the victim is that player's, so conditions
// of the same text for different players keep watches of their own.
static bool bAttackWatchFor(const stcAttackWatch& watch, const char* unit, int player) {
    return watch.iPlayer == player && std::strcmp(watch.acUnit, unit) == 0;
}

static stcAttackWatch* pFindAttackWatch(const char* unit, int player) {
    if (!AttackWatchList) return nullptr;
    // iLast is the index of the last entry, not a count, so the loop includes it. Removed entries
    // can leave a hole marker, which is not a watch and must be skipped before the cast.
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot == CSS_ARRAY_HOLE || !slot) continue;
        auto* watch = static_cast<stcAttackWatch*>(slot);
        if (bAttackWatchFor(*watch, unit, player)) return watch;
    }
    return nullptr;
}

// A loaded condition joins the watch of its unit text and player or starts one.
template <>
void cssTableCondition<cssAttackCondition>::vAfterRead() {
    auto* self = static_cast<cssAttackCondition*>(this);
    // Joining keeps one watch for each pair of unit text and player, so an attack has a single
    // place to be counted.
    if (stcAttackWatch* watch = pFindAttackWatch(self->Unit, self->Player)) {
        ++watch->iCount;
        return;
    }
    auto* watch = new stcAttackWatch;
    std::snprintf(watch->acUnit, sizeof watch->acUnit, "%s", self->Unit);
    watch->iCount = 1;
    // No attack is waiting at the start, so the condition stays false until the attacked-unit
    // notice raises this.
    watch->iPending = 0;
    watch->iPlayer = self->Player;
    // The list pointer may still be null here, as the search above allows for, so the watch is
    // added through the accessor. The watch belongs to the list until bEvaluate removes and
    // deletes it.
    pAttackWatches()->iAdd(watch);
}

// A copy shares its source's watch, if any; it adds none.
template <>
cssTriggerCondition* cssTableCondition<cssAttackCondition>::pClone() {
    auto* copy = new cssAttackCondition(static_cast<const cssAttackCondition&>(*this));
    // The copy constructor also copied the source's id and chain links. They are reset before
    // registering, or the copy would pass for its source and point into its chain.
    copy->ConditionID = 0;
    copy->nextid = -1;
    copy->pNext = nullptr;
    pAttackWatches();
    vRegister(copy);
    return copy;
}

// Evaluating this condition uses up what it finds: each true answer takes one waiting attack off
// the watch. With two attacks waiting, two evaluations are true and the next is false, so it must
// not be asked merely to look.
template <>
bool cssTableCondition<cssAttackCondition>::bEvaluate(const int*) {
    if (!AttackWatchList) return false;
    const auto* self = static_cast<cssAttackCondition*>(this);
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot == CSS_ARRAY_HOLE || !slot) continue;
        auto* watch = static_cast<stcAttackWatch*>(slot);
        if (watch->iPending == 0 || !bAttackWatchFor(*watch, self->Unit, self->Player)) continue;
        // Keeps the name of the unit last attacked for scripts that refer to the attacked ship.
        // Because a condition changes it in the middle of a pass, counts that depend on it are not
        // kept by the count cache.
        std::snprintf(acAttackedShip, sizeof acAttackedShip, "%s", acAttackedUnit);
        --watch->iCount;
        // The last waiting attack ends the watch. It is taken out of the list before it is
        // deleted, so no entry points to freed memory, and returning straight away keeps the loop
        // from walking on through a compacted list.
        if (--watch->iPending == 0) {
            AttackWatchList->iRemove(watch);
            AttackWatchList->iCompact();
            delete watch;
        }
        return true;
    }
    return false;
}
template <>
const char* cssTableCondition<cssAttackCondition>::pcDescribe() {
    auto* self = static_cast<cssAttackCondition*>(this);
    return pcCombatSay("   -Player \"%s\" Unit \"%s\" is attacked", pcCombatName(self->Player), self->Unit);
}
template <>
int cssTableCondition<cssAttackCondition>::iGetPlayer() {
    return static_cast<cssAttackCondition*>(this)->Player;
}
