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
#include "game/foundation/testing/allocationcount.h"
#include "game/players/aitick.h"
#include "game/players/personality.h"
#include "game/players/research.h"
#include "game/players/steadyplayers_test_support.h"
#include "game/tables/combat.h"
#include "game/tables/research.h"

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
// its fleet against the fighter. One iteration is one tick of the 8
// players' planning (vAITick, whose last step hands every unit its own
// per-tick behaviour) and their updates. The re-planning tick forces the
// manpower re-planning and the formation regrouping into every tick. Heap
// allocations are counted per tick (the goal is none).
class AIPlanningWorld {
public:
    SteadyPlayersWorld steady{8, 250};
    AIPersonality tempers[3];
    std::vector<int32_t> savedCombat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};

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
        }
        cssUnitType& fighter = steady.fighter.type;
        g_aiCombatTable[uTypePairCell(fighter.iCategory, fighter.iIndex, fighter.iCategory, fighter.iIndex)] = 10;
        for (int i = 0; i < iNumPlayers; ++i) {
            cssPlayer& p = *aprPlayers[i];
            p.bIsAI = 1;
            p.prPersonality = &tempers[i % 3];
            p.prThreatUnitType = &fighter;
        }
    }
    ~AIPlanningWorld() {
        for (int i = 0; i < iNumPlayers; ++i) {
            aprPlayers[i]->prPersonality = nullptr;
            aprPlayers[i]->prThreatUnitType = nullptr;
        }
        std::copy(savedCombat.begin(), savedCombat.end(), g_aiCombatTable);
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
            }
            p.vAITick();
        }
        for (int i = 0; i < iNumPlayers; ++i) aprPlayers[i]->vUpdate();
    }
};

void vRunAIPlanning(benchmark::State& state, bool replan) {
    AIPlanningWorld ai;
    // Into the steady state: every ship adopted, the buffers at their size.
    for (int t = 0, n = qelbench::sized(10, 3); t < n; ++t) ai.vTick(replan);
    int64_t allocations = 0;
    for (auto _ : state) {
        AllocationCount count;
        ai.vTick(replan);
        allocations += count.iCount();
    }
    const double ticks = static_cast<double>(state.iterations());
    state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    state.counters["bodies"] = static_cast<double>(ai.steady.ships.size());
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
