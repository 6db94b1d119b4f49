// The players' per-tick update under load: 8 players on 4 teams, 250 ships
// each filed to its owner, some groups and pings, in a steady world. One
// iteration is one tick of the 8 player updates (support-unit balance, the
// dead-unit clock, groups, pings and the services' hooks, which do nothing
// here). Heap allocations are counted per tick (the goal is none).
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "cmake/bench/bench_smoke.h"
#include "game/bodies/doors.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/list.h"
#include "game/foundation/testing/allocationcount.h"
#include "game/players/aitick.h"
#include "game/players/personality.h"
#include "game/players/research.h"
#include "game/players/steadyplayers_test_support.h"
#include "game/tables/combat.h"
#include "game/tables/research.h"
#include "game/tables/tables.h"

namespace {

void BM_PlayersUpdate8x250(benchmark::State& state) {
    SteadyPlayersWorld steady(8, 250);
    // Into the steady state: the walks' buffers at their size.
    for (int t = 0, n = qelbench::sized(10, 2); t < n; ++t) steady.vTick();
    int64_t allocations = 0;
    for (auto _ : state) {
        AllocationCount count;
        steady.vTick();
        allocations += count.iCount();
    }
    const double ticks = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 8);
    state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    state.counters["bodies"] = static_cast<double>(steady.ships.size());
    if (bCountsAllocations) state.counters["allocations/tick"] = static_cast<double>(allocations) / ticks;
}
BENCHMARK(BM_PlayersUpdate8x250)->Unit(benchmark::kMicrosecond);

// The computer players' planning under load: the steady world's 8 players
// on 4 teams with 250 fighters each, every one a computer player of one of
// three personalities (small groups, guard-heavy, far patrols) measuring
// its fleet against the fighter. As in a game each also has a finished
// shipyard with a door (its key body and builder ship), the race's
// catalogue of combat, support and cargo designs, and a research tree whose
// done items unlock half of them and whose open items the rest, with the
// money to build: the builds at the builder ship and in the builder
// rotation, the research choice and, on a re-planning tick, the manpower
// distribution over the designs all run. One iteration is one tick of the
// 8 players' planning (vAITick, whose last step hands every unit its own
// per-tick behaviour) and their updates. The re-planning tick forces the
// manpower re-planning, the formation regrouping and the research choice
// (the player's research dropped before it) into every tick. Heap
// allocations are counted per tick (the goal is none once the build queues
// are full).
class AIPlanningWorld {
public:
    // A design of the race: unit type id, class, cost, support units.
    struct Design {
        cssFrameStats frame;
        cssUnitType type;
    };
    static constexpr int kDesigns = 10;
    static constexpr int kDesignRows[kDesigns][3] = {{75, SHIP_FIGHTER, 1}, {78, SHIP_FIGHTER, 1},
                                                     {81, SHIP_FIGHTER, 2}, {90, SHIP_CAPITAL, 4},
                                                     {52, SHIP_CORVETTE, 2}, {54, SHIP_CORVETTE, 2},
                                                     {57, SHIP_CORVETTE, 1}, {60, SHIP_CORVETTE, 2},
                                                     {86, SHIP_FIGHTER, 2}, {95, SHIP_CAPITAL, 5}};
    SteadyPlayersWorld steady{8, 250};
    AIPersonality tempers[3];
    std::vector<int32_t> savedCombat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};
    cssNode* savedRaceTypes = g_GameTables.apUnitTypes[0];
    cssBodyModel yardModel = CarrierModel(CarrierSpec());
    TestUnitType yardType{SHIP_CAPITAL, SHIPYARD, 5000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    Design designs[kDesigns];

    AIPlanningWorld() {
        for (int k = 0; k < 3; ++k) {
            AIPersonality& p = tempers[k];
            p.iPatrolMin = k == 0 ? 2 : 3, p.iPatrolMax = k == 0 ? 3 : 5;
            p.iGuardMin = k == 1 ? 4 : 2, p.iGuardMax = k == 1 ? 5 : 3;
            p.iMainForceMin = p.iMainForceMax = 5;
            p.iStrikeMin = p.iStrikeMax = p.iArtilMin = p.iArtilMax = p.iSaboteurMin = p.iSaboteurMax = 5;
            p.iTauntTime = 5000;
            p.fTauntFactor = 0.1f;
            p.fMainForceActivationFactor = 1.25f;
            p.fStartPatrolFactor = k == 2 ? 0.5f : 0.25f;
            p.fBasePatrolFactor = 0.25f;
            p.fPatrolTrim = 0.1f;
            p.fGatherDistance = 5000.0f;
            p.iDestructionProbeTime = 1000;
            p.iResearchLevel = 5;
            p.fResearchCombatFactor = p.fResearchSupportFactor = p.fResearchCostFactor = 1.0f;
            p.fResearchTimeFactor = p.fResearchBonusFactor = 1.0f;
            p.fCombatBuildPadding = 500.0f;
            // Every level wants research, fighters, destroyers, science,
            // troops, builders and cargo ships, and frees a few units.
            for (auto& level : p.aiManPlan) {
                level[49 - 49] = 5;
                level[51 - 49] = 4;
                for (int t : {75, 78}) level[t - 49] = 30;
                for (int t : {52, 54, 57, 60, 86, 90, 95}) level[t - 49] = 3;
            }
            for (auto& row : p.afRolePlan)
                for (float& w : row) w = 1.0f;
            for (auto& row : p.afJobWeights)
                for (float& w : row) w = 1.0f;
        }
        // The race's catalogue (every player is of race 0).
        g_GameTables.apUnitTypes[0] = nullptr;
        for (int d = 0; d < kDesigns; ++d) {
            Design& design = designs[d];
            design.frame.iSpecType = kDesignRows[d][0];
            design.frame.iType = kDesignRows[d][1];
            design.type.pFrame = &design.frame;
            design.type.iCategory = 0;
            design.type.iIndex = 40 + d;
            design.type.fCost = 200.0f;
            design.type.iSU = kDesignRows[d][2];
            new cssNode(g_GameTables.apUnitTypes[0], &design.type, true);
        }
        g_BodyTuning.bOverrideBuildSize = 1;  // the shipyard builds every design
        cssUnitType& fighter = steady.fighter.type;
        g_aiCombatTable[uTypePairCell(fighter.iCategory, fighter.iIndex, fighter.iCategory, fighter.iIndex)] = 10;
        for (int i = 0; i < iNumPlayers; ++i) {
            cssPlayer& p = *aprPlayers[i];
            p.bIsAI = 1;
            p.prPersonality = &tempers[i % 3];
            p.prThreatUnitType = &fighter;
            p.iRaceId = 0;
            p.fResources = 1.0e7f;
            // The shipyard, finished, beside the player's fleet.
            const D3DVECTOR at(-2000.0f, static_cast<float>(i) * 400.0f, 0.0f);
            cssShip* yard = steady.world.pAddShip(&yardModel, &yardType.type, i, at, at + D3DVECTOR(0, 0, 1));
            yard->iTeamId = p.iTeamId;
            if (yard->pDoor) yard->pDoor->vInitBodyDoors(yard);
            p.vAddBodyTransform(yard);
            p.prKeyBody.vSet(yard);
            // Items 1..5 done, each unlocking a design; 6..10 still open.
            vFreeResearchList(p.prResearchTree);
            for (int d = 0; d < kDesigns; ++d) {
                auto* item = new cssResearchNode();
                item->ID_RESEARCH = d + 1;
                item->COST_RESEARCH = 100.0f + 10.0f * static_cast<float>(d);
                item->TIME_RESEARCH = 10.0f;
                item->bResearched = d < kDesigns / 2;
                item->apUnlocks.push_back(&designs[d].type);
                vAppendResearchNode(p.prResearchTree, item);
            }
            vLinkResearchNodes(p.prResearchTree);
            p.vResearchChanged();
            // What is begun never advances here (without queues the update
            // would finish an item at once and leave nothing to choose).
            p.bResearchPaused = 1;
        }
    }
    ~AIPlanningWorld() {
        for (int i = 0; i < iNumPlayers; ++i) {
            aprPlayers[i]->prPersonality = nullptr;
            aprPlayers[i]->prThreatUnitType = nullptr;
            aprPlayers[i]->prKeyBody.vReset();
        }
        std::copy(savedCombat.begin(), savedCombat.end(), g_aiCombatTable);
        iDeleteNodeList(g_GameTables.apUnitTypes[0]);
        g_GameTables.apUnitTypes[0] = savedRaceTypes;
    }
    AIPlanningWorld(const AIPlanningWorld&) = delete;
    AIPlanningWorld& operator=(const AIPlanningWorld&) = delete;

    void vTick(bool replan) {
        ++steady.services.iTick;
        for (int i = 0; i < iNumPlayers; ++i) {
            cssPlayer& p = *aprPlayers[i];
            if (replan && p.prAIState) {
                p.prAIState->iEvaluateManpower = 0;
                p.prAIState->iEvaluateFormations = 0;
                p.prCurrentResearch = nullptr;  // and the research choice
            }
            p.vAITick();
        }
        for (int i = 0; i < iNumPlayers; ++i) aprPlayers[i]->vUpdate();
    }
    // What the planning did: the orders waiting in the shipyards, the
    // players researching, and the designs the re-planning added beyond the
    // plan at the first manpower level.
    int iBuildOrders() const {
        int n = 0;
        for (int i = 0; i < iNumPlayers; ++i) {
            const cssBodyTransform* yard = aprPlayers[i]->prKeyBody.pGet();
            const cssBody* body = yard ? yard->pBodyOrNull() : nullptr;
            if (body && body->pDoor) n += static_cast<int>(body->pDoor->queue.size());
        }
        return n;
    }
    int iResearching() const {
        int n = 0;
        for (int i = 0; i < iNumPlayers; ++i) n += aprPlayers[i]->prCurrentResearch != nullptr;
        return n;
    }
    int iReplannedUnits() const {
        int n = 0;
        for (int i = 0; i < iNumPlayers; ++i) {
            const cssPlayer& p = *aprPlayers[i];
            if (!p.prAIState || !p.prPersonality) continue;
            for (int t = 75; t <= 97; ++t)
                n += p.prAIState->aiWantedUnits[0][t - 49] - p.prPersonality->aiManPlan[0][t - 49];
        }
        return n;
    }
};

void vRunAIPlanning(benchmark::State& state, bool replan) {
    AIPlanningWorld ai;
    // Into the steady state: every ship adopted, the buffers at their size.
    for (int t = 0, n = qelbench::sized(10, 3); t < n; ++t) ai.vTick(replan);
    // The build, research and re-planning paths must have run, or the
    // figure measures less than a game's planning.
    if (ai.iBuildOrders() == 0 || ai.iResearching() != iNumPlayers || ai.iReplannedUnits() <= 0) {
        state.SkipWithError("the players neither build, research nor re-plan");
        return;
    }
    int64_t allocations = 0;
    for (auto _ : state) {
        AllocationCount count;
        ai.vTick(replan);
        allocations += count.iCount();
    }
    const double ticks = static_cast<double>(state.iterations());
    state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    state.counters["bodies"] = static_cast<double>(ai.steady.ships.size());
    state.counters["build orders"] = ai.iBuildOrders();
    if (bCountsAllocations) state.counters["allocations/tick"] = static_cast<double>(allocations) / ticks;
}

void BM_AIPlanning8x250(benchmark::State& state) { vRunAIPlanning(state, false); }
BENCHMARK(BM_AIPlanning8x250)->Unit(benchmark::kMicrosecond);

void BM_AIReplanning8x250(benchmark::State& state) { vRunAIPlanning(state, true); }
BENCHMARK(BM_AIReplanning8x250)->Unit(benchmark::kMicrosecond);

// The research lists as the interface, the computer player and the build
// checks ask for them: a tree of 300 items, 100 done, each unlocking a
// design; per tick 100 design checks and 10 list calls of each kind, then
// the tick moves on (the caches are rebuilt once per tick). Heap
// allocations are counted per tick (the goal is none).
class BenchTickServices : public PlayerServices {
public:
    int iTick = 0;
    int iUpdateTick() override { return iTick; }
};

void BM_ResearchListsPerTick(benchmark::State& state) {
    BenchTickServices services;
    qel::Installed<PlayerServices>::Scope scope{&services};
    static TestUnitType types[4] = {{SHIP_FIGHTER, 75, 1, 1, 1, 1, 1}, {SHIP_FIGHTER, 78, 1, 1, 1, 1, 1},
                                    {SHIP_CAPITAL, 90, 1, 1, 1, 1, 1}, {SHIP_CORVETTE, 58, 1, 1, 1, 1, 1}};
    cssPlayer player(0);
    for (int i = 0; i < 300; ++i) {
        auto* item = new cssResearchNode();
        item->ID_RESEARCH = i + 1;
        item->bResearched = i % 3 == 0;
        item->COST_RESEARCH = 10.0f;
        item->apUnlocks.push_back(&types[i % 4].type);
        vAppendResearchNode(player.prResearchTree, item);
    }
    vLinkResearchNodes(player.prResearchTree);
    cssUnitType* designs[kResearchListCapacity];
    cssResearchNode* items[kResearchListCapacity];
    auto tick = [&] {
        int found = 0;
        for (int k = 0; k < 100; ++k) found += player.bCanBuildDesign(&types[k % 4].type);
        for (int k = 0; k < 10; ++k) {
            found += player.iListBuildableDesigns(designs, kResearchListCapacity, k % 2, -1);
            found += player.iListProspectiveDesigns(designs, kResearchListCapacity, 0, -1);
            found += player.iListCompletedResearch(items, kResearchListCapacity, k % 2);
            found += player.iListAvailableResearch(items, kResearchListCapacity, 1);
        }
        ++services.iTick;
        benchmark::DoNotOptimize(found);
    };
    for (int t = 0; t < 3; ++t) tick();
    int64_t allocations = 0;
    for (auto _ : state) {
        AllocationCount count;
        tick();
        allocations += count.iCount();
    }
    const double ticks = static_cast<double>(state.iterations());
    state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    if (bCountsAllocations) state.counters["allocations/tick"] = static_cast<double>(allocations) / ticks;
}
BENCHMARK(BM_ResearchListsPerTick)->Unit(benchmark::kMicrosecond);

}  // namespace

QEL_BENCHMARK_MAIN()
