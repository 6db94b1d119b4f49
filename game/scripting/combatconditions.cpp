// The combat conditions: losses, kills, opponents still in play, and the
// attack watches of UNIT IS ATTACKED that the attacked-unit notice counts.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/foundation/array.h"
#include "game/bodies/body.h"
#include "game/players/playertable.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"

char acAttackedShip[256] = {};

namespace {

cssPlayer* pCombatPlayer(int index) { return index >= 0 && index < iNumPlayers && index < kMaxPlayers ? aprPlayers[index] : nullptr; }
const char* pcCombatName(int index) {
    cssPlayer* p = pCombatPlayer(index);
    return p ? p->acPlayerName : "NA";
}
const char* pcCombatSay(const char* format, ...) __attribute__((format(printf, 1, 2)));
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
    cssPlayer* p = pCombatPlayer(index);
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

// --- OPPONENTS ---------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssOpponentsCondition>::bEvaluate(const int* Player) {
    const int most = static_cast<cssOpponentsCondition*>(this)->NumOfOpponents;
    const int n = iNumPlayers < kMaxPlayers ? iNumPlayers : kMaxPlayers;
    if (n <= 0 || !Player) return false;
    bool anyInPlay = false;
    for (int j = 0; j < n; ++j)
        if (aprPlayers[j] && aprPlayers[j]->iVictoryState == 0) anyInPlay = true;
    for (int i = 0; i < n; ++i) {
        if (!Player[i] || !aprPlayers[i]) continue;
        int count = 0;
        for (int j = 0; j < n; ++j) {
            if (!aprPlayers[j] || aprPlayers[j]->iTeamId == aprPlayers[i]->iTeamId || aprPlayers[j]->iVictoryState != 0)
                continue;
            if (++count > most) return false;
        }
        if (most < 0) return false;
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

static stcAttackWatch* pFindAttackWatch(const char* unit) {
    if (!AttackWatchList) return nullptr;
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot == CSS_ARRAY_HOLE || !slot) continue;
        auto* watch = static_cast<stcAttackWatch*>(slot);
        if (std::strcmp(watch->acUnit, unit) == 0) return watch;
    }
    return nullptr;
}

// A loaded condition joins the watch of its unit text or starts one.
template <>
void cssTableCondition<cssAttackCondition>::vAfterRead() {
    auto* self = static_cast<cssAttackCondition*>(this);
    if (stcAttackWatch* watch = pFindAttackWatch(self->Unit)) {
        ++watch->iCount;
        return;
    }
    auto* watch = new stcAttackWatch;
    std::snprintf(watch->acUnit, sizeof watch->acUnit, "%s", self->Unit);
    watch->iCount = 1;
    watch->iPending = 0;
    watch->iPlayer = self->Player;
    pAttackWatches()->iAdd(watch);
}

// A copy shares its source's watch, if any; it adds none.
template <>
cssTriggerCondition* cssTableCondition<cssAttackCondition>::pClone() {
    auto* copy = new cssAttackCondition(static_cast<const cssAttackCondition&>(*this));
    copy->ConditionID = 0;
    copy->nextid = -1;
    copy->pNext = nullptr;
    pAttackWatches();
    vRegister(copy);
    return copy;
}

template <>
bool cssTableCondition<cssAttackCondition>::bEvaluate(const int*) {
    if (!AttackWatchList) return false;
    const char* unit = static_cast<cssAttackCondition*>(this)->Unit;
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot == CSS_ARRAY_HOLE || !slot) continue;
        auto* watch = static_cast<stcAttackWatch*>(slot);
        if (watch->iPending == 0 || std::strcmp(watch->acUnit, unit) != 0) continue;
        std::snprintf(acAttackedShip, sizeof acAttackedShip, "%s", acAttackedUnit);
        --watch->iCount;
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
