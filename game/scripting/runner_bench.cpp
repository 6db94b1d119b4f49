// The trigger runner under load, on 8 players of 250 ships on 4 teams (2000
// bodies): the attacked-unit notices of a heavy tick, a tick of 300 kept
// triggers with the system triggers, and the loading of 5,000 trigger
// objects.
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "cmake/bench/bench_smoke.h"
#include "game/bodies/bodylisthook.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/sensors.h"
#include "game/bodies/zone.h"
#include "game/foundation/array.h"
#include "game/foundation/list.h"
#include "game/foundation/reference.h"
#include "game/foundation/qelstream.h"
#include "game/players/steadyplayers_test_support.h"
#include "game/scene/motion/movejournal.h"
#include "game/scripting/countcache.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerblock.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/scripting/unitindex.h"
#include "game/scripting/unitmatch.h"

namespace {

// Every body's second sensor reaches `fReach`; alerts are counted. GAME OVER
// sees the world's bodies, all armed, so no player is put out.
class BenchRunnerServices : public RunnerServices {
public:
    float fReach = 0.0f;
    long lAlerts = 0;
    void vSetUnderAttack(cssBodyTransform*) override { ++lAlerts; }
    float fSecondSensorRange(cssBodyTransform*) override { return fReach; }
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override { out = cssBodyTransform::AllBodyTransforms(); }
    uint64_t uWorldBodiesStamp() override { return Bodies_uListChanges(); }
    bool bUnitArmed(cssBodyTransform*) override { return true; }
};

// The world of these benches: its update tick moves on at every iteration
// (a new tick, as in the game: each team index walks its team again and
// keeps what it filed where the walk is the same); its motion stamp moves on at every notice when
// `bMoving` (a motion pass moves a body between any two hits), and never
// otherwise.
class BenchScriptWorld : public ScriptWorldServices {
public:
    int iTick = 0;
    bool bMoving = false;
    uint64_t uMotion = 1;
    bool bKeepsStamp = true;
    bool bJournalled = false;
    int iUpdateTick() override { return iTick; }
    uint64_t uBodyMotionStamp() override { return !bKeepsStamp ? 0 : bMoving ? ++uMotion : uMotion; }
    bool bMovesJournalled() override { return bJournalled; }
};

// Which of the notice benches: the bodies stand still in the tick; the world
// says at every notice that bodies may have moved (none did); a body moves
// far at every notice (out of its cell and back, the grid filed anew each
// time); every body of the world takes one small step in the tick (a
// motion pass), a few between two notices, through the move journal as the
// world moves them, or unjournalled with no stamp kept (every entry compared
// at every notice).
enum class NoticeMotion { Still, Stamped, Far, Moving, MovingUnjournalled };

// One iteration is 5,000 notices, as many hits as a heavy battle lands in
// one tick, with a few attack watches; each is a new tick, in which the
// team index walks its team again. Reach 0: bodies without a second sensor, as the world
// answers today; 120: every ship's sensor alerts the ships about it (ships
// stand 40 apart), so a notice alerts a few dozen.
void vRunAttackNotices(benchmark::State& state, NoticeMotion motion) {
    SteadyPlayersWorld steady(8, 250);
    BenchRunnerServices services;
    services.fReach = static_cast<float>(state.range(0));
    qel::Installed<RunnerServices>::Scope scope{&services};
    BenchScriptWorld world;
    world.bMoving = motion == NoticeMotion::Stamped || motion == NoticeMotion::Far;
    const bool moving = motion == NoticeMotion::Moving || motion == NoticeMotion::MovingUnjournalled;
    world.bKeepsStamp = !moving;
    world.bJournalled = motion == NoticeMotion::Moving;
    qel::Installed<ScriptWorldServices>::Scope worldScope{&world};
    const char* watched[] = {"all", "Cruiser", "Raider"};
    for (int i = 0; i < 3; ++i) {
        auto* watch = new stcAttackWatch;
        std::snprintf(watch->acUnit, sizeof watch->acUnit, "%s", watched[i]);
        watch->iCount = 1;
        watch->iPlayer = i;
        pAttackWatches()->iAdd(watch);
    }
    const size_t n = steady.ships.size();
    cssBodyTransform* mover = steady.ships[n / 2];
    const D3DVECTOR home = mover->TranslationVector;
    // A step of a few units in one of 25 directions in the plane; back
    // again in the next tick.
    const auto step = [](size_t j, float sign) {
        return D3DVECTOR(static_cast<float>(static_cast<int>(j % 5) - 2) * 1.5f * sign, 0.0f,
                         static_cast<float>(static_cast<int>(j / 5 % 5) - 2) * 1.5f * sign);
    };
    float sign = 1.0f;
    for (auto _ : state) {
        ++world.iTick;
        size_t stepped = 0;
        for (int k = 0; k < 5000; ++k) {
            if (motion == NoticeMotion::Far)
                mover->TranslationVector = k % 2 ? home : home + D3DVECTOR(3000.0f, 0.0f, 0.0f);
            if (moving)
                for (const size_t until = (static_cast<size_t>(k) + 1) * n / 5000; stepped < until; ++stepped) {
                    cssBodyTransform& ship = *steady.ships[stepped];
                    vSetPosition(ship, ship.TranslationVector + step(stepped, sign));
                }
            vNotifyUnitAttacked(steady.ships[(static_cast<size_t>(k) * 7919u) % n]);
        }
        sign = -sign;
    }
    mover->TranslationVector = home;
    state.SetItemsProcessed(state.iterations() * 5000);
    state.counters["bodies"] = static_cast<double>(n);
    state.counters["alerts"] = benchmark::Counter(static_cast<double>(services.lAlerts) / 5000.0,
                                                  benchmark::Counter::kAvgIterations);
    Runner_vEndWorld();
}
void BM_AttackNotices5000(benchmark::State& state) { vRunAttackNotices(state, NoticeMotion::Still); }
BENCHMARK(BM_AttackNotices5000)->ArgName("reach")->Arg(0)->Arg(120)->Unit(benchmark::kMicrosecond);
void BM_AttackNotices5000Stamped(benchmark::State& state) { vRunAttackNotices(state, NoticeMotion::Stamped); }
BENCHMARK(BM_AttackNotices5000Stamped)->ArgName("reach")->Arg(0)->Arg(120)->Unit(benchmark::kMicrosecond);
void BM_AttackNotices5000Far(benchmark::State& state) { vRunAttackNotices(state, NoticeMotion::Far); }
BENCHMARK(BM_AttackNotices5000Far)->ArgName("reach")->Arg(120)->Unit(benchmark::kMicrosecond);
void BM_AttackNotices5000Moving(benchmark::State& state) { vRunAttackNotices(state, NoticeMotion::Moving); }
BENCHMARK(BM_AttackNotices5000Moving)->ArgName("reach")->Arg(120)->Unit(benchmark::kMicrosecond);
void BM_AttackNotices5000MovingUnjournalled(benchmark::State& state) {
    vRunAttackNotices(state, NoticeMotion::MovingUnjournalled);
}
BENCHMARK(BM_AttackNotices5000MovingUnjournalled)->ArgName("reach")->Arg(120)->Unit(benchmark::kMicrosecond);

// The same team alerts by the plain walk of the team's lists (the reference
// the index answers as, and what every notice cost before it).
void BM_AttackNotices5000Walk(benchmark::State& state) {
    SteadyPlayersWorld steady(8, 250);
    BenchRunnerServices services;
    services.fReach = static_cast<float>(state.range(0));
    qel::Installed<RunnerServices>::Scope scope{&services};
    const size_t n = steady.ships.size();
    for (auto _ : state)
        for (int k = 0; k < 5000; ++k) Runner_vAlertTeamByWalk(steady.ships[(static_cast<size_t>(k) * 7919u) % n]);
    state.SetItemsProcessed(state.iterations() * 5000);
    state.counters["alerts"] = benchmark::Counter(static_cast<double>(services.lAlerts) / 5000.0,
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AttackNotices5000Walk)->ArgName("reach")->Arg(0)->Arg(120)->Unit(benchmark::kMicrosecond);

// The two conditions that look at the whole world, each alone over the
// 2,000 ships: DOCKED with a target (a carrier of player 0 holding a docked
// ship of player 1, found by their names; every other ship is looked at)
// and DETECTED over the world body list (player 0's ships, of which only
// the last named one is near enough, asked to see player 1's ships, of
// which only the last named one is detected by player 0's team).
enum class WorldCondition { DockedWithTarget, Detected };

void vRunWorldCondition(benchmark::State& state, WorldCondition which) {
    SteadyPlayersWorld steady(8, 250);
    BenchRunnerServices services;
    qel::Installed<RunnerServices>::Scope scope{&services};
    const int keptFastDocking = g_Simulation.bFastDocking;
    g_Simulation.bFastDocking = 1;
    cssBodyTransform* host = nullptr;
    cssBodyTransform* guest = nullptr;
    for (cssBodyTransform* b : steady.ships) {
        if (b->iOwner == 0) host = b;
        if (b->iOwner == 1) guest = b;
    }
    std::snprintf(host->acName, sizeof host->acName, "Host");
    std::snprintf(guest->acName, sizeof guest->acName, "Guest");
    bool expected = true;
    std::unique_ptr<cssTriggerCondition> condition;
    if (which == WorldCondition::DockedWithTarget) {
        static_cast<cssBody*>(guest)->pDockedIn = static_cast<cssBody*>(host);
        auto* c = new cssDockedCondition;
        c->iMode = 1;
        std::snprintf(c->acUnit, sizeof c->acUnit, "Host");
        std::snprintf(c->acTarget, sizeof c->acTarget, "Guest");
        vParseUnitSpecifier(c->acUnit, c->acUnitParsed);
        vParseUnitSpecifier(c->acTarget, c->acTargetParsed);
        condition.reset(c);
    } else {
        guest->iFogowar |= 3u << (2 * aprPlayers[0]->iTeamId);
        host->pSensor = std::make_unique<cssBodySensor>();
        host->pSensor->ppSensorRanges.resize(1);
        host->pSensor->ppSensorRanges[0].fRange = 1.0e9f;
        auto* c = new cssDetectedCondition;
        c->Player = 0;
        c->Player2 = -1;
        c->iMode = 1;
        c->iRange = 0;
        std::snprintf(c->acUnit, sizeof c->acUnit, "Host");
        std::snprintf(c->acName, sizeof c->acName, "Guest");
        vParseUnitSpecifier(c->acUnit, c->acUnitParsed);
        vParseUnitSpecifier(c->acName, c->acNameParsed);
        condition.reset(c);
    }
    const int players[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (auto _ : state)
        if (condition->bEvaluate(players) != expected) state.SkipWithError("the condition does not hold");
    state.counters["bodies"] = static_cast<double>(steady.ships.size());
    static_cast<cssBody*>(guest)->pDockedIn = nullptr;
    host->pSensor.reset();
    g_Simulation.bFastDocking = keptFastDocking;
}

void BM_DockedWithTarget2000(benchmark::State& state) { vRunWorldCondition(state, WorldCondition::DockedWithTarget); }
BENCHMARK(BM_DockedWithTarget2000)->Unit(benchmark::kMicrosecond);

void BM_Detected2000(benchmark::State& state) { vRunWorldCondition(state, WorldCondition::Detected); }
BENCHMARK(BM_Detected2000)->Unit(benchmark::kMicrosecond);

// Registers the objects and links them (pointers and saved next ids) behind
// a new trigger at the end of TriggerList, owned by `owner`.
stcTrigger* pAddTrigger(int owner, std::vector<cssTriggerCondition*> conditions,
                        std::vector<cssTriggerAction*> actions) {
    return pAppendNewTrigger(TriggerList, "", {owner}, conditions, actions);
}

// The conditions of this bench, kind 0..4 (and the standing ones 5..9): COMMAND AT (a count over the
// player's ships in a zone that walks them all), COMMAND LEAST (the player's
// ships against everybody else's), COUNTDOWN TIMER (armed, far off), RANDOM
// (half the time) and OPPONENTS.
cssTriggerCondition* pBenchCondition(int kind, int player, int k) {
    switch (kind) {
    case 0: {
        auto* c = new cssCommandConditionAt;
        c->Player = player;
        c->Amount = 1000;
        std::snprintf(c->Unit, sizeof c->Unit, "all");
        std::snprintf(c->Zone, sizeof c->Zone, "Field");
        vParseUnitSpecifier(c->Unit, c->UnitParsed);
        return c;
    }
    case 1: {
        auto* c = new cssCommandLeastCondition;
        c->Player = player;
        std::snprintf(c->Unit, sizeof c->Unit, "all");
        vParseUnitSpecifier(c->Unit, c->UnitParsed);
        return c;
    }
    case 2: {
        auto* c = new cssTimerCondition;
        c->iTimer = k % kScriptTimers;
        return c;
    }
    case 3: {
        auto* c = new cssRandomCondition;
        c->Factor = 50.0f;
        return c;
    }
    case 4: {
        auto* c = new cssOpponentsCondition;
        c->Player = player;
        c->NumOfOpponents = 1;
        return c;
    }
    // The standing conditions: the player's resources against everybody's,
    // a technology (a tree walk), a doctrine over every ship of the player
    // (none flies under it: the whole list is walked), an item researched.
    case 5: {
        auto* c = new cssLeastResourcesCondition;
        c->Player = player;
        return c;
    }
    case 6: {
        auto* c = new cssMostResourcesCondition;
        c->Player = player;
        return c;
    }
    case 7: {
        auto* c = new cssTechnologyCondition;
        c->iPlayer = player;
        c->iSize = 3;
        c->iType = 3;
        return c;
    }
    case 8: {
        auto* c = new cssDoctrineCondition;
        c->Player = player;
        c->iDoctrine = 7;
        std::snprintf(c->Unit, sizeof c->Unit, "all");
        vParseUnitSpecifier(c->Unit, c->UnitParsed);
        return c;
    }
    default: {
        auto* c = new cssResearchCondition;
        c->iPlayer = player;
        c->iResearchId = k % 7;
        return c;
    }
    }
}

// An action that changes nothing but is not one the count conditions' pass
// cache knows as harmless: it makes the cache forget.
class UnknownAction : public cssTriggerAction {};

// How a tick of BM_TriggerTick300 runs: as the game runs it; with the
// count conditions walking the lists as they stand (the reference, and what
// every tick cost before the pass cache); or with an action in every trigger
// that makes the cache forget (its worst case).
enum eTickMode { TICK_CACHED, TICK_WALK, TICK_FORGET };

// One world tick of the runner: 300 triggers that keep themselves (PRESERVE),
// each with two of this conditions, then the system triggers.
void vTriggerTick300(benchmark::State& state, eTickMode mode, int kinds = 5) {
    SteadyPlayersWorld steady(8, 250);
    BenchRunnerServices services;
    qel::Installed<RunnerServices>::Scope scope{&services};
    vFreeAllTriggers();
    Scripting_vBeginWorld();
    cssBodyModel zoneModel;
    zoneModel.name = "field";
    zoneModel.fRadius = 1.0f;
    auto* zone = new cssZone(&zoneModel, nullptr, 600.0f, D3DVECTOR(500, 1600, 200), &ZoneList);
    zone->vSetName("Field");
    for (int t = 0; t < kScriptTimers; ++t) {
        lTimer[t] = 1 << 30;
        flag_start_timer[t] = 1;
    }
    const int triggers = qelbench::sized(300, 20);
    for (int k = 0; k < triggers; ++k) {
        const int player = k % 8;
        std::vector<cssTriggerAction*> actions;
        if (mode == TICK_FORGET) actions.push_back(new UnknownAction);
        actions.push_back(new cssPreserveAction);
        pAddTrigger(player,
                    {pBenchCondition(k % kinds, player, k), pBenchCondition((k / kinds + k) % kinds, player, k + 1)},
                    actions);
    }
    vCreateSystemTriggers();
    CountCache_vSetEnabled(mode != TICK_WALK);
    int kept = 0;
    for (auto _ : state) {
        if (iRunTriggers(TriggerList) == 0 && bRunnerSystemTriggersDue()) iRunTriggers(SystemTriggerList);
    }
    for (cssNode* node = TriggerList; node; node = node->pNext) ++kept;
    if (kept != triggers) state.SkipWithError("a kept trigger went");
    state.counters["triggers"] = kept;
    state.counters["bodies"] = static_cast<double>(steady.ships.size());
    CountCache_vSetEnabled(true);
    vFreeAllTriggers();
    Scripting_vEndWorld();
}

void BM_TriggerTick300(benchmark::State& state) { vTriggerTick300(state, TICK_CACHED); }
BENCHMARK(BM_TriggerTick300)->Unit(benchmark::kMicrosecond);

void BM_TriggerTick300Walk(benchmark::State& state) { vTriggerTick300(state, TICK_WALK); }
BENCHMARK(BM_TriggerTick300Walk)->Unit(benchmark::kMicrosecond);

void BM_TriggerTick300Forget(benchmark::State& state) { vTriggerTick300(state, TICK_FORGET); }
BENCHMARK(BM_TriggerTick300Forget)->Unit(benchmark::kMicrosecond);

// The same tick with the standing conditions among the kinds.
void BM_TriggerTick300Standing(benchmark::State& state) { vTriggerTick300(state, TICK_CACHED, 10); }
BENCHMARK(BM_TriggerTick300Standing)->Unit(benchmark::kMicrosecond);

// --- The tick with every class of the unit, state, stage, order, group and
// player scripts and of the standing and detection conditions ------------------------------------

// A unit specifier text and its parsed form.
#define BENCH_UNIT(object, field, text)                                      \
    do {                                                                     \
        std::snprintf((object)->field, sizeof((object)->field), "%s", text); \
        vParseUnitSpecifier((object)->field, (object)->field##Parsed);       \
    } while (0)
template <size_t N>
void vBenchText(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// The conditions beyond pBenchCondition's kinds: research running, a unit
// built, DETECTED over the world, DOCKED with a target, SCANNED, CANNOT
// HARVEST. Kinds 0..9 are pBenchCondition's.
constexpr int kAllConditionKinds = 16;
cssTriggerCondition* pAllClassesCondition(int kind, int player, int k) {
    if (kind < 10) return pBenchCondition(kind, player, k);
    switch (kind) {
    case 10: {
        auto* c = new cssResearchingCondition;
        c->iPlayer = player, c->iResearchId = k % 7;
        return c;
    }
    case 11: return new cssBuildCondition;
    case 12: {
        auto* c = new cssDetectedCondition;
        c->Player = player, c->Player2 = -1, c->iMode = 1, c->iRange = 0;
        BENCH_UNIT(c, acUnit, "all");
        BENCH_UNIT(c, acName, "Guest");
        return c;
    }
    case 13: {
        auto* c = new cssDockedCondition;
        c->iMode = 1;
        BENCH_UNIT(c, acUnit, "Host");
        BENCH_UNIT(c, acTarget, "Guest");
        return c;
    }
    case 14: {
        auto* c = new cssScannedCondition;
        c->iPlayer = player;
        BENCH_UNIT(c, acUnit, "Guest");
        return c;
    }
    default: {
        auto* c = new cssCannotHarvestCondition;
        c->Player = player;
        return c;
    }
    }
}

// Every action class of those scripts, made for the player. The world must
// stand from one tick to the next, so what creates, removes, kills, steals,
// orders away or forms up is aimed at a name no body has or a type no race
// has (it looks and finds nothing); what sets a state sets the same each
// time.
const int kAllActionTypes[] = {
    ACTION_CREATE_UNIT,        ACTION_CREATE_UNIT_EX,      ACTION_REMOVE_UNIT,
    ACTION_REMOVE_AT_UNIT,     ACTION_KILL_UNIT,           ACTION_KILL_UNIT_AT,
    ACTION_EXPLODE_BODY,       ACTION_STEAL,               ACTION_CLOAK,
    ACTION_DISABLE,            ACTION_SET_INVINCIBILITY,   ACTION_SET_COLLISION,
    ACTION_NOKILL,             ACTION_SET_PERSIST,         ACTION_SET_PERSIST_IN_ZONE,
    ACTION_SET_POWER_UP_IN_ZONE, ACTION_DAMAGE_NOT_NEAR_ASTEROID, ACTION_REAPAIR_UNIT_IN_ZONE,
    ACTION_DAMAGE_UNIT_IN_ZONE, ACTION_SET_PLAYABLE_AREA,  ACTION_MOVE_ZONE,
    ACTION_SET_FOG_OF_WAR,     ACTION_SET_VISIBILITY,      ACTION_BUILD_UNIT,
    ACTION_MOVE_UNIT,          ACTION_MOVE_UNIT_TO_UNIT_IN_ZONE, ACTION_DOCK_WITH,
    ACTION_HYPER_SPACE,        ACTION_STOP_UNIT,           ACTION_SCAN_BODY,
    ACTION_SEND_RECOVERY,      ACTION_MAKEFORMATION,       ACTION_MAKEFORMATIONBYNAME,
    ACTION_SET_DOCTRINE,       ACTION_MAKE_GROUP,          ACTION_AI_SET,
    ACTION_ALIGNMENT,          ACTION_SET_MOOD,            ACTION_SET_RESOURCES,
    ACTION_SET_SUPPORT_UNITS,  ACTION_TECHNOLOGY,          ACTION_SET_RESEARCH,
    ACTION_SET_RESEARCHABILITY};
constexpr int kAllActionKinds = static_cast<int>(sizeof kAllActionTypes / sizeof kAllActionTypes[0]);

// The shapes most of these classes share: a unit specifier with the
// player under `Player` or `iPlayer`, and a state.
template <class T>
T* pUnitOf(cssTriggerAction* made, const char* unit, int player) {
    auto* a = static_cast<T*>(made);
    BENCH_UNIT(a, Unit, unit);
    if constexpr (requires { a->Player; })
        a->Player = player;
    else
        a->iPlayer = player;
    return a;
}
template <class T>
void vUnitState(cssTriggerAction* made, int player, int state) {
    pUnitOf<T>(made, "all", player)->State = state;
}
// Create, build and send actions name a type by "race - type".
template <class T>
T* pTypeNamed(cssTriggerAction* made) {
    auto* a = static_cast<T*>(made);
    vBenchText(a->Unit, "Nobody - NOSUCH");
    return a;
}

cssTriggerAction* pAllClassesAction(int type, int player) {
    cssTriggerAction* made = pNewAction(type);
    switch (type) {
    case ACTION_CREATE_UNIT: pTypeNamed<cssCreateUnitAction>(made)->Player = player; break;
    case ACTION_CREATE_UNIT_EX: pTypeNamed<cssCreateUnitActionEx>(made)->Player = player; break;
    case ACTION_BUILD_UNIT: {
        auto* a = pTypeNamed<cssBuildUnitAction>(made);
        a->Player = player, a->iAmount = 1;
        break;
    }
    case ACTION_REMOVE_UNIT: BENCH_UNIT(static_cast<cssRemoveUnitAction*>(made), Units, "Nobody"); break;
    case ACTION_REMOVE_AT_UNIT: {
        auto* a = static_cast<cssRemoveUnitAtAction*>(made);
        BENCH_UNIT(a, Units, "Nobody");
        vBenchText(a->Zone, "Field");
        break;
    }
    case ACTION_KILL_UNIT: pUnitOf<cssKillUnitAction>(made, "Nobody", player); break;
    case ACTION_KILL_UNIT_AT: vBenchText(pUnitOf<cssKillUnitAtAction>(made, "Nobody", player)->Zone, "Field"); break;
    case ACTION_EXPLODE_BODY: BENCH_UNIT(static_cast<cssExplodeBodyAction*>(made), acUnit, "Nobody"); break;
    case ACTION_STEAL: pUnitOf<cssStealUnitAction>(made, "Nobody", player); break;
    case ACTION_DOCK_WITH: pUnitOf<cssDockWithAction>(made, "Nobody", player); break;
    case ACTION_HYPER_SPACE: pUnitOf<cssHyperspaceAction>(made, "Nobody", player); break;
    case ACTION_STOP_UNIT: pUnitOf<cssStopUnitAction>(made, "all", player); break;
    case ACTION_MAKEFORMATIONBYNAME: pUnitOf<cssMakeFormationByNameAction>(made, "Nobody", player); break;
    case ACTION_CLOAK: vUnitState<cssCloakAction>(made, player, 0); break;
    case ACTION_DISABLE: vUnitState<cssDisableAction>(made, player, 0); break;
    case ACTION_SET_INVINCIBILITY: vUnitState<cssSetInvincibilityAction>(made, player, 0); break;
    case ACTION_SET_COLLISION: vUnitState<cssSetCollisionAction>(made, player, 1); break;
    case ACTION_SET_FOG_OF_WAR: vUnitState<cssSetFOWAction>(made, player, 0); break;
    case ACTION_NOKILL: static_cast<cssNoKillAction*>(made)->iState = 0; break;
    case ACTION_SET_PERSIST: pUnitOf<cssSetPersistAction>(made, "all", player)->bPersist = 0; break;
    case ACTION_SET_PERSIST_IN_ZONE: {
        auto* a = pUnitOf<cssSetPersistInZoneAction>(made, "all", player);
        vBenchText(a->Zone, "Field");
        a->bPersist = 0;
        break;
    }
    case ACTION_SET_POWER_UP_IN_ZONE: {
        auto* a = static_cast<cssSetPowerUpInZoneAction*>(made);
        vBenchText(a->Zone, "Field");
        a->fPowerUp = 1.0f;
        break;
    }
    case ACTION_DAMAGE_NOT_NEAR_ASTEROID: {
        auto* a = static_cast<cssDamageFarForAsteroidAction*>(made);
        a->Damage = 0.0f, a->Formula = 0;
        break;
    }
    case ACTION_REAPAIR_UNIT_IN_ZONE: {
        auto* a = static_cast<cssRepairUnitInZoneAction*>(made);
        vBenchText(a->Zone, "Field");
        a->Repair = 1.0f, a->Formula = 0;
        break;
    }
    case ACTION_DAMAGE_UNIT_IN_ZONE: {
        auto* a = static_cast<cssDamageUnitInZoneAction*>(made);
        vBenchText(a->Zone, "Field");
        a->Damage = 0.0f, a->Formula = 0, a->bSolarShieldsProtect = 0;
        break;
    }
    case ACTION_SET_PLAYABLE_AREA: {
        auto* a = static_cast<cssSetPlayableAreaAction*>(made);
        a->DiameterX = a->DiameterY = a->DiameterZ = 1.0e6f;
        break;
    }
    case ACTION_MOVE_ZONE: {
        auto* a = static_cast<cssMoveZoneAction*>(made);
        vBenchText(a->Zone, "Field");
        a->Player = player;
        a->Location = D3DVECTOR(500, 1600, 200);
        break;
    }
    case ACTION_SET_VISIBILITY: {
        auto* a = static_cast<cssSetVisibilityAction*>(made);
        BENCH_UNIT(a, acUnit, "all");
        a->iPlayer = player, a->iVis = 1;
        break;
    }
    case ACTION_MOVE_UNIT: {
        auto* a = pUnitOf<cssMoveUnitsAction>(made, "Nobody", player);
        a->iPlayer2 = (player + 1) % 8;
        BENCH_UNIT(a, TargetUnit, "all");
        break;
    }
    case ACTION_MOVE_UNIT_TO_UNIT_IN_ZONE: {
        auto* a = pUnitOf<cssMoveUnitsToUnitInZoneAction>(made, "Nobody", player);
        vBenchText(a->acZone, "Field");
        a->iPlayer2 = (player + 1) % 8;
        BENCH_UNIT(a, TargetUnit, "all");
        break;
    }
    case ACTION_SCAN_BODY: {
        auto* a = static_cast<cssScanAction*>(made);
        BENCH_UNIT(a, acBody, "all");
        a->iPlayer = player;
        break;
    }
    case ACTION_SEND_RECOVERY: {
        auto* a = static_cast<cssSendRecoveryAction*>(made);
        vBenchText(a->acBody, "Nobody");
        a->iPlayer = player, a->iNumber = 1;
        break;
    }
    case ACTION_MAKEFORMATION: static_cast<cssMakeFormationAction*>(made)->iPlayer = player; break;
    case ACTION_SET_DOCTRINE: {
        auto* a = static_cast<cssSetDoctrineAction*>(made);
        BENCH_UNIT(a, acUnit, "all");
        a->Function = player, a->Seconds = 2;
        break;
    }
    case ACTION_MAKE_GROUP: {
        auto* a = static_cast<cssMakeGroupAction*>(made);
        a->iPlayer = player, a->iNumber = 1;
        break;
    }
    case ACTION_AI_SET: {
        auto* a = static_cast<cssAISetAction*>(made);
        a->Player = player, a->iAI = 0;
        break;
    }
    case ACTION_ALIGNMENT: {
        auto* a = static_cast<cssAlignmentAction*>(made);
        a->Player = player, a->iAlignment = 2;
        break;
    }
    case ACTION_SET_MOOD: {
        auto* a = static_cast<cssSetMoodAction*>(made);
        a->iRace = 0, a->iMood = 0;
        break;
    }
    case ACTION_SET_RESOURCES: {
        auto* a = static_cast<cssSetResourcesAction*>(made);
        a->Player = player, a->Function = 0, a->Amount = 1000;
        break;
    }
    case ACTION_SET_SUPPORT_UNITS: {
        auto* a = static_cast<cssSetSupportUnitsAction*>(made);
        a->iPlayer = player, a->iSU = 10;
        break;
    }
    case ACTION_TECHNOLOGY: {
        auto* a = static_cast<cssTechnologyAction*>(made);
        a->iPlayer = player, a->iSize = 3, a->iType = 3;
        break;
    }
    case ACTION_SET_RESEARCH: {
        auto* a = static_cast<cssSetResearchAction*>(made);
        a->iPlayer = player, a->iOnOff = 0, a->iResearchId = 1;
        break;
    }
    default: {
        auto* a = static_cast<cssSetResearchabilityAction*>(made);
        a->iPlayer = player, a->iOnOff = 1, a->iResearchId = 1;
        break;
    }
    }
    return made;
}

// The world reaps what a tick made: MAKE FORMATION makes a formation at
// every execution, even one no ship joins. Bodies not among `kept` go.
void vReapMadeBodies(const std::vector<cssBodyTransform*>& kept) {
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    bool reaped = false;
    for (cssBodyTransform* body : all) {
        if (std::binary_search(kept.begin(), kept.end(), body)) continue;
        body->vClearMissions(true);
        body->bDestroy(true);
        if (body->iRefCount == 0 && !body->bIsQueuedForDeletion()) bQueueForDeletion(body);
        reaped = true;
    }
    if (reaped) iFlushDeferredDeletes();
}

// One world tick of 300 kept triggers with the system triggers: the first
// half test two of these conditions each (every kind, the counts among
// them), the second half run one of these actions each after ALWAYS (every
// class in turn). A carrier of player 0 holds a docked ship of player 1,
// the "Host" and the "Guest"; player 0's team detects the guest. With
// `indexed` false the walks look at every body, as before the pass index.
void vTriggerTick300AllClasses(benchmark::State& state, bool indexed) {
    SteadyPlayersWorld steady(8, 250);
    BenchRunnerServices services;
    qel::Installed<RunnerServices>::Scope scope{&services};
    // The world says, as the game's does, that every move is journalled (it
    // keeps no motion stamp); its tick moves on at every iteration, as the
    // game's does, so what is kept for one tick (the team alerts' index) is
    // found again in each, as a mission's every tick finds it.
    BenchScriptWorld world;
    world.bKeepsStamp = false;
    world.bJournalled = true;
    qel::Installed<ScriptWorldServices>::Scope worldScope{&world};
    const int keptFastDocking = g_Simulation.bFastDocking;
    g_Simulation.bFastDocking = 1;
    vFreeAllTriggers();
    Scripting_vBeginWorld();
    cssBodyModel zoneModel;
    zoneModel.name = "field";
    zoneModel.fRadius = 1.0f;
    auto* zone = new cssZone(&zoneModel, nullptr, 600.0f, D3DVECTOR(500, 1600, 200), &ZoneList);
    zone->vSetName("Field");
    cssBodyTransform* host = nullptr;
    cssBodyTransform* guest = nullptr;
    for (cssBodyTransform* b : steady.ships) {
        if (b->iOwner == 0) host = b;
        if (b->iOwner == 1) guest = b;
    }
    vBenchText(host->acName, "Host");
    vBenchText(guest->acName, "Guest");
    static_cast<cssBody*>(guest)->pDockedIn = static_cast<cssBody*>(host);
    guest->iFogowar |= 3u << (2 * aprPlayers[0]->iTeamId);
    for (int t = 0; t < kScriptTimers; ++t) {
        lTimer[t] = 1 << 30;
        flag_start_timer[t] = 1;
    }
    const int triggers = qelbench::sized(300, 2 * kAllActionKinds);
    for (int k = 0; k < triggers; ++k) {
        const int player = k % 8;
        if (k < triggers / 2) {
            pAddTrigger(player,
                        {pAllClassesCondition(k % kAllConditionKinds, player, k),
                         pAllClassesCondition((k / kAllConditionKinds + k + 1) % kAllConditionKinds, player, k + 1)},
                        {new cssPreserveAction});
        } else {
            pAddTrigger(player, {new cssAlwaysCondition},
                        {pAllClassesAction(kAllActionTypes[(k - triggers / 2) % kAllActionKinds], player),
                         new cssPreserveAction});
        }
    }
    vCreateSystemTriggers();
    vResetNotBuiltNotes();
    UnitIndex_vSetEnabled(indexed);
    std::vector<cssBodyTransform*> standing = cssBodyTransform::AllBodyTransforms();
    std::sort(standing.begin(), standing.end());
    int kept = 0;
    for (auto _ : state) {
        ++world.iTick;
        if (iRunTriggers(TriggerList) == 0 && bRunnerSystemTriggersDue()) iRunTriggers(SystemTriggerList);
        state.PauseTiming();
        vReapMadeBodies(standing);
        state.ResumeTiming();
    }
    if (cssBodyTransform::AllBodyTransforms().size() != standing.size()) state.SkipWithError("the world grew");
    for (cssNode* node = TriggerList; node; node = node->pNext) ++kept;
    if (kept != triggers) state.SkipWithError("a kept trigger went");
    if (iNotBuiltNotes() != 0) state.SkipWithError("a class said it is not built");
    state.counters["triggers"] = kept;
    state.counters["bodies"] = static_cast<double>(steady.ships.size());
    UnitIndex_vSetEnabled(true);
    static_cast<cssBody*>(guest)->pDockedIn = nullptr;
    g_Simulation.bFastDocking = keptFastDocking;
    vFreeAllTriggers();
    Scripting_vEndWorld();
}
void BM_TriggerTick300AllClasses(benchmark::State& state) { vTriggerTick300AllClasses(state, true); }
BENCHMARK(BM_TriggerTick300AllClasses)->Unit(benchmark::kMicrosecond);
void BM_TriggerTick300AllClassesWalk(benchmark::State& state) { vTriggerTick300AllClasses(state, false); }
BENCHMARK(BM_TriggerTick300AllClassesWalk)->Unit(benchmark::kMicrosecond);

// The trigger block of 1,250 triggers of 2 conditions and 2 actions each
// (5,000 objects), saved in the text or compact form; one iteration reads it.
std::string sBenchBlock(bool compact, int& objects) {
    vFreeAllTriggers();
    const int triggers = qelbench::sized(1250, 10);
    for (int k = 0; k < triggers; ++k) {
        auto* timer = new cssSetTimerAction;
        timer->Function = 0;
        timer->SecondsStart = 10;
        timer->SecondsEnd = 20;
        timer->iTimer = k % kScriptTimers;
        pAddTrigger(k % 8, {pBenchCondition(k % 5, k % 8, k), pBenchCondition((k + 2) % 5, k % 8, k + 1)},
                    {timer, new cssPreserveAction});
    }
    objects = ConditionRegistry.iCount() + ActionRegistry.iCount();
    cssStream s(1 << 20);
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    vSaveTriggerBlock(s);
    std::string bytes(s.pcGetData() ? s.pcGetData() : "", static_cast<size_t>(s.iGetLength()));
    if (!compact)
        while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    vFreeAllTriggers();
    return bytes;
}

void BM_LoadTriggerObjects5000(benchmark::State& state) {
    const bool compact = state.range(0) != 0;
    int saved = 0;
    const std::string bytes = sBenchBlock(compact, saved);
    for (auto _ : state) {
        state.PauseTiming();
        vFreeAllTriggers();
        state.ResumeTiming();
        cssStream s(16);
        s.bOpenBuffer(compact ? STREAM_COMPACT : 0, bytes.data(), bytes.size(), STREAM_SEPARATORS);
        if (!bLoadTriggerBlock(s) || s.bFailed()) {
            state.SkipWithError(s.pcFailure());
            break;
        }
    }
    const int loaded = ConditionRegistry.iCount() + ActionRegistry.iCount();
    if (loaded != saved) state.SkipWithError("the block read back other objects than were saved");
    state.counters["objects"] = static_cast<double>(loaded);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    vFreeAllTriggers();
}
BENCHMARK(BM_LoadTriggerObjects5000)->ArgName("compact")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCHMARK_MAIN()
