/*
 * Runs two worlds of four players, one for team research and one for spying, and judges them by
 * their end state. A common base copies the global options, fighter tables and log-free player
 * services it replaces, and its members put them back in reverse order of declaration. Each
 * scenario fills the players' trees in its constructor, issues its orders at the start of chosen
 * ticks before the world moves on, and compares what came of them in Check. Events reach the
 * scenarios through two channels: counts kept per player by the installed services, and posted
 * lines that the spy scenario reads and then clears. Saving writes world, trees, player records
 * and tallies in a fixed order, and loading depends on that same order.
 */
#include "tools/qel-lab/lab/researchscenarios.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/computer.h"
#include "game/bodies/simulation.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/players/players.h"
#include "game/players/playertable.h"
#include "game/players/research.h"
#include "game/players/spyreports.h"
#include "game/shell/config/game_options.h"
#include "game/tables/research.h"
#include "game/tables/tables.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/worldharness.h"
#include "tools/qel-lab/lab/labresearch.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// --- What both scenarios share --------------------------------------------------------------

// The player's tree, and its research maximum counted as a new world counts
// it (a reload keeps a maximum it finds saved).
void vSetTree(cssPlayer& p, cssNode* tree) {
    // The current item points into the tree freed on the next line, so it is cleared first.
    // Afterwards the player owns the new tree, and the caller must not free it.
    p.prCurrentResearch = nullptr;
    vFreeResearchList(p.prResearchTree);
    p.prResearchTree = tree;
    p.iMaxResearch = 0;
    for (const cssNode* n = tree; n; n = n->pNext) {
        const auto* item = static_cast<const cssResearchNode*>(n->pData);
        // Items that cost nothing, cannot be researched or are already done do not count. A tree
        // read back half finished therefore gives a smaller number than the same tree when new.
        if (item && item->COST_RESEARCH != 0.0f && item->bResearchable && !item->bResearched) ++p.iMaxResearch;
    }
    p.vResearchChanged();
}

// The races' fighters in the game tables (names are looked up there when
// trees and records are read back), while the scope lives.
class LabFighterTypes {
public:
    // The game tables, the trees and the ships hold pointers to these types, so the object must
    // outlive them and must stay at one address.
    TestUnitType fighters[2] = {{SHIP_FIGHTER, 75, 100.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                                {SHIP_FIGHTER, 75, 100.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
    LabFighterTypes() {
        for (int r = 0; r < 2; ++r) {
            fighters[r].type.iCategory = r;
            std::snprintf(fighters[r].type.acName, sizeof fighters[r].type.acName, "fighter %d", r);
            // The real list is set aside and an empty one started, so that name lookups for race r
            // find just the lab's "fighter r". The destructor relies on the saved head to put the
            // real list back.
            m_Saved[r] = g_GameTables.apUnitTypes[r];
            g_GameTables.apUnitTypes[r] = nullptr;
            new cssNode(g_GameTables.apUnitTypes[r], &fighters[r].type, true);
        }
    }
    ~LabFighterTypes() {
        for (int r = 0; r < 2; ++r) {
            // The fighters are members of this object and not heap data, so the nodes let go of
            // them before the list is deleted.
            for (cssNode* n = g_GameTables.apUnitTypes[r]; n; n = n->pNext) n->pData = nullptr;
            iDeleteNodeList(g_GameTables.apUnitTypes[r]);
            g_GameTables.apUnitTypes[r] = m_Saved[r];
        }
    }
    LabFighterTypes(const LabFighterTypes&) = delete;
    LabFighterTypes& operator=(const LabFighterTypes&) = delete;

private:
    cssNode* m_Saved[2] = {};
};

// The game options, simulation settings and spy reports a scenario sets,
// put back when it goes.
struct LabOptionsScope {
    // The copies are taken when the scope is constructed, so it has to exist before any code
    // changes these three globals.
    GameOptionsRecord options = g_GameOptions;
    SimulationSettings simulation = g_Simulation;
    cssSpyReports spies = g_SpyReports;
    ~LabOptionsScope() {
        g_GameOptions = options;
        g_Simulation = simulation;
        g_SpyReports = spies;
    }
};

// The players' services of these worlds: the world's counter, the events
// counted per player, the body events through the harness's roles; the
// research, the designs and the spies answered by the players themselves.
class ResearchLabServices : public PlayerServices {
public:
    // The counts are rows of two per player, owned by the scenario: column 0 for completed
    // research, column 1 for stalled research.
    ResearchLabServices(WorldHarness& world, int32_t (*counts)[2]) : m_World(world), m_Counts(counts) {}
    int iUpdateTick() override { return m_World.iUpdateCounter; }
    void vPostEvent(int event, int player, int value) override {
        // Rejects player numbers outside the table, such as a negative one, before they index the
        // counts. Events other than the two below are dropped.
        if (player < 0 || player >= kMaxPlayers) return;
        if (event == kEventResearchComplete) ++m_Counts[player][0];
        if (event == kEventResearchStalled) ++m_Counts[player][1];
    }
    void vPostBodyEvent(int event, int player, cssBodyTransform* body) override {
        m_World.players.vPostEvent(event, player, body);
    }

private:
    WorldHarness& m_World;
    int32_t (*m_Counts)[2];
};

// The values are matched by position and number alone when read back, so a save and its load must
// name the same arrays, in the same order and with the same n.
void vSaveLabInts(cssStream& s, const char* label, const int32_t* values, int n) {
    s << label;
    for (int i = 0; i < n; ++i) s << " " << values[i];
    s << "\n";
}
void vLoadLabInts(cssStream& s, int32_t* values, int n) {
    for (int i = 0; i < n; ++i) s >> values[i];
}

// A world of players with the races' fighters, the scenario's options and
// these services; saved as the world, every player's tree and record, and
// the events counted.
class ResearchLabScenario : public LabScenario {
public:
    // First member, so the options are copied before anything below can change them and are
    // restored after everything below is gone.
    LabOptionsScope optionsScope;
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects;
    // Types and model come before the world because its ships point at them: members are destroyed
    // in reverse, so the world goes first.
    LabFighterTypes types;
    cssBodyModel model;
    WorldHarness world;
    // Per player: events 14 and events 40 posted.
    int32_t aiEvents[kMaxPlayers][2] = {};
    // Holds references to world and aiEvents and so is declared after both.
    ResearchLabServices services{world, aiEvents};
    // Declared after the services it points at, so it is gone before they are.
    qel::Installed<PlayerServices>::Scope servicesScope{&services};
    const int iPlayers;

    // Sets what both scenarios have in common. Teams, trees and units are left to the derived
    // constructors, which run after this one and find the world ready.
    ResearchLabScenario(int players, int32_t seed)
        : objects(seed), world(players, seed, WorldHarness::ScenarioWorld{}), iPlayers(players) {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        model.name = "fighter";
        model.fRadius = 20.0f;
        g_Simulation.bQueues = 1;
        g_GameOptions.fResearchSpeed = 1.0f;
        g_GameOptions.bCovertOps = 1;
        g_Simulation.bOverrideResources = 0;
        g_Simulation.bPauseAiWidescreen = 0;
        // The lab has no personality files: every doctrine slot gets the
        // formation a personality without one gives (a player never has 0).
        for (int p = 0; p < players; ++p)
            for (auto& formation : P(p).aiDefaultFormation)
                if (formation == 0) formation = 25;
    }
    cssPlayer& P(int p) const { return world.players[p]; }
    WorldHarness& World() override { return world; }

    // Saving and loading both take their catalogue from here, so that models and unit types are
    // named alike in both directions. The casts are needed because the method is const and the
    // catalogue takes plain pointers.
    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&model};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighters[0].type),
                       const_cast<cssUnitType*>(&types.fighters[1].type)};
        return c;
    }
    bool bSaveShared(cssStream& s) const {
        if (!Lab_bSaveWorld(s, world, Catalogue()) || !Lab_bSavePlayers(s, iPlayers)) return false;
        vSaveLabInts(s, " aiEvents:", &aiEvents[0][0], kMaxPlayers * 2);
        return !s.bWriteFailed();
    }
    // Reads in the order bSaveShared writes. The world must come before the players, because
    // Lab_bLoadPlayers ends by going over the bodies just read. Handles to old bodies have to be
    // reset by the caller before the world is cleared here.
    bool bLoadShared(cssStream& s) {
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue()) || !Lab_bLoadPlayers(s, iPlayers)) return false;
        vLoadLabInts(s, &aiEvents[0][0], kMaxPlayers * 2);
        return !s.bFailed();
    }
};

// --- research: teammates research, share, and gain the fighter -------------------------------

constexpr int kResearchPlayers = 4;  // 0 and 2: race 0, team 0; 1 and 3: race 1, team 1
constexpr int kHull = 1, kFighter = 2, kHull2 = 3, kDrills = 4, kCrews = 5;
// The fighter starts at tick 10 and is tried at tick 100, before that tick's world update, so it
// has the 90 updates of ticks 10 to 99 to finish. The second hull starts at tick 100 too, by which
// time the first, its prerequisite, has had the same 90.
constexpr int kTryBefore = 5, kStart = 10, kBuild = 100, kSecondStart = 100;
constexpr float kStartResources = 1000.0f;
constexpr float kFighterCost = 300.0f, kHullCost = 200.0f, kHull2Cost = 500.0f;

class ResearchScenario : public ResearchLabScenario {
public:
    // -1 means not tried yet, 0 refused and 1 built.
    int32_t iShipBefore = -1, iShipAfter = -1;
    cssHandle<cssBodyTransform> built{cssHandle<cssBodyTransform>::Weak};

    ResearchScenario() : ResearchLabScenario(kResearchPlayers, 67) {
        // With both kinds of sharing on, an order given to player 0 also serves player 2, and one
        // given to player 1 serves player 3. The orders in vTick go to players 0 and 1 alone.
        g_GameOptions.flag_shared_research = 1;
        g_GameOptions.flag_shared_ressources = 1;
        g_Simulation.fQueueFactor = 1.0f;
        g_Simulation.bOverrideResearchTree = 0;
        for (int p = 0; p < kResearchPlayers; ++p) {
            cssPlayer& r = P(p);
            r.iTeamId = p % 2;
            r.iRaceId = p % 2;
            r.fResources = kStartResources;
            r.iSupportUnits = 50;
            r.iResearchUnits = 2;  // level 1: ratio 2, factor 1.25
            vSetTree(r, pLabResearchTree(Items(), {&types.fighters[p % 2].type}));
        }
    }
    // The handle lets go of its ship before the world clears the bodies; the member itself would
    // be destroyed only after that.
    ~ResearchScenario() override {
        built.vReset();
        world.vClear();
    }

    // DRILLS costs nothing and is never ordered: it has to come by itself once the fighter is
    // done. CREWS is never ordered either, so it stays open. The bonus values 0.2 of FIGHTER and
    // 1.25 of DRILLS are the ones Check looks for on the ship and on the player.
    static std::vector<LabResearchItem> Items() {
        return {{kHull, "HULL1", kHullCost, 60, 0, {}, {}, 2, 0.1f, 0},
                {kFighter, "FIGHTER", kFighterCost, 90, 1, {}, {}, 3, 0.2f, 8, 0},
                {kHull2, "HULL2", kHull2Cost, 120, 0, {kHull}, {0}},
                {kDrills, "DRILLS", 0, 10, 5, {kFighter}, {0}, 24, 1.25f},
                {kCrews, "CREWS", 100, 20, 5, {kHull, kFighter}, {1, 1}, 21, 3.0f}};
    }

    // Looks the item up afresh each time, because loading replaces the trees and would leave a
    // kept pointer dangling. Each player has its own nodes, so an item must be handed to the
    // player it was found for.
    cssResearchNode* Item(int p, int id) const { return P(p).prFindResearch(id); }
    // Goes through the player's own ship creation, which may refuse and give null, and not through
    // the harness, which the spy scenario uses to place ships. Players stand 300 apart, so player
    // 2 builds at x = 600.
    cssBodyTransform* pTryFighter(int p) {
        const D3DVECTOR at(300.0f * static_cast<float>(p), 0.0f, 0.0f);
        return P(p).prCreateShip(&model, &types.fighters[P(p).iRaceId].type, at, at + D3DVECTOR(0, 0, 1), 1);
    }

    void vTick() override {
        // The orders depend on the world's counter alone, so a world loaded at tick 50 still gets
        // those of tick 100.
        const int now = world.iUpdateCounter;
        if (now == kTryBefore) iShipBefore = pTryFighter(0) ? 1 : 0;
        if (now == kStart) {
            P(0).bStartResearch(Item(0, kFighter), 1);
            P(1).bStartResearch(Item(1, kHull), 1);
        }
        if (now == kBuild) {
            cssBodyTransform* ship = pTryFighter(0);
            iShipAfter = ship ? 1 : 0;
            built.vSet(ship);
        }
        if (now == kSecondStart) P(1).bStartResearch(Item(1, kHull2), 1);
        world.vTick();
    }

    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        // Until tick 5 has run the field is still -1, which would look like a failure here.
        if (iShipBefore != 0 && ticks > kTryBefore) return "player 0 built a fighter before researching it";
        if (ticks <= kBuild) return {};
        if (!Item(0, kFighter)->bResearched || !Item(2, kFighter)->bResearched)
            return "the fighter is not researched by player 0 and its teammate";
        if (iShipAfter != 1 || !built.pGet()) return "player 0 could not build the fighter it researched";
        if (!P(0).bCanBuildDesign(&types.fighters[0].type)) return "player 0 may not build its fighter";
        if (P(1).bCanBuildDesign(&types.fighters[1].type)) return "player 1 may build a fighter it never researched";
        const cssBodyTransform* ship = built.pGet();
        // An exact comparison is meant: the bonus is expected to arrive as the very value given in
        // Items, as the item's only contribution.
        if (!ship->pComputer || ship->pComputer->afTechBonus[3] != 0.2f)
            return "the new fighter lacks the fighter item's hull bonus";
        // One event each, although DRILLS is done by now as well: the free successor must not be
        // announced on its own.
        if (aiEvents[0][0] != 1 || aiEvents[2][0] != 1)
            return LabFormat("events 14: player 0 %.0f, player 2 %.0f, not one each", aiEvents[0][0], aiEvents[2][0]);
        if (!Item(0, kDrills)->bResearched || P(0).fBuildSpeedUp != 1.25f)
            return "the zero-cost successor of the fighter is not done";
        if (P(0).resourcesSpentOnTech != kFighterCost) return "player 0's spending on research is not the fighter's cost";
        // The teammate researched without paying; the payer's value is shared.
        for (int p : {0, 2})
            if (P(p).fResources != kStartResources - kFighterCost)
                return LabFormat("player %.0f has %.1f resources", p, P(p).fResources);
        if (ticks > 250) {
            // Both hulls together cost 200 + 500, so players 1 and 3 must each stand at 300.
            for (int p : {1, 3})
                if (!Item(p, kHull)->bResearched || !Item(p, kHull2)->bResearched)
                    return LabFormat("player %.0f has not researched both hulls (time %.1f)", p, P(p).fResearchTime);
            for (int p : {1, 3})
                if (P(p).fResources != kStartResources - kHullCost - kHull2Cost)
                    return LabFormat("player %.0f has %.1f resources", p, P(p).fResources);
            if (P(1).iResearchDone != 2 || P(3).iResearchDone != 2) return "players 1 and 3 do not count two items";
        }
        return {};
    }

    bool bSave(cssStream& s) const override {
        if (!bSaveShared(s)) return false;
        // The ship is saved as its index among the bodies, since a pointer means nothing after a
        // reload.
        s << " iShipBefore: " << iShipBefore << " iShipAfter: " << iShipAfter
          << " built: " << Lab_iBodyIndex(built.pGet()) << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        // Must come before bLoadShared, which clears the world that holds the old ship.
        built.vReset();
        if (!bLoadShared(s)) return false;
        int32_t index = -1;
        s >> iShipBefore >> iShipAfter >> index;
        if (s.bFailed()) return false;
        // The index can be resolved only now that the bodies have been read. The queueing of
        // destroyed bodies follows, when the handle is in place again.
        built.vSet(Lab_pBodyAt(index));
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

// --- spy: reports every 50 ticks until every outcome has come up ------------------------------

constexpr int kSpyPlayers = 4;
constexpr int kSpyPeriod = 50;
constexpr int kSpyFields = 6;
constexpr int kStealItems = 12;
constexpr int kSpyRefill = 500;  // every 500 ticks the spies are back to strength
// Player p gets 10 fewer than the one before: 90, 80, 70 and 60.
constexpr int kSpies = 90;

class SpyScenario : public ResearchLabScenario {
public:
    // Copied before the constructor body empties the global log, and put back by the destructor.
    PlayersStandinLogRecord savedLog = PlayersStandinLog;
    // Reports seen per outcome (by the list of the spy's line), and the
    // lines to victims.
    int32_t aiOutcomes[kSpyOutcomes] = {};
    int32_t iVictimLines = 0;

    SpyScenario() : ResearchLabScenario(kSpyPlayers, 91) {
        g_SpyReports.vClear();
        g_SpyReports.iPeriod = kSpyPeriod;
        // The list must keep pace with kSpyChances: a larger count would compile and leave the
        // added chances at zero.
        const float chances[kSpyChances] = {0.12f, 0.24f, 0.36f, 0.48f, 0.58f, 0.68f, 0.78f, 0.88f};
        for (int k = 0; k < kSpyChances; ++k) g_SpyReports.afChance[k] = chances[k];
        // Each text list gets a single line that starts with its own number, as in "[5] ...".
        // vObserve reads that number back to learn which list a posted line came from.
        for (int k = 0; k < kSpyTextLists; ++k)
            g_SpyReports.aTexts[k] = {"[" + std::to_string(k + 1) + "] <PLAYER> <RESEARCHNAME> <SHIPNAME> <NUMBER>"};
        PlayersStandinLog.posts.clear();
        for (int p = 0; p < kSpyPlayers; ++p) {
            cssPlayer& r = P(p);
            r.iTeamId = p % 2;
            r.iRaceId = p % 2;
            r.iSupportUnits = 400;
            r.iResearchUnits = 0;  // the prototypes never finish
            r.iSpyUnits = kSpies - 10 * p;
            r.fBonusSpySU = 1.0f;  // caught spies leave the rest in place
            vSetTree(r, pLabResearchTree(Items(p), {&types.fighters[p % 2].type}));
            // Gives each player a running prototype from the start, so that spies have one to
            // find; vTick starts it again when it is lost.
            r.bStartResearch(r.prFindResearch(900), 1);
            const D3DVECTOR at(500.0f * static_cast<float>(p), 0.0f, 0.0f);
            world.pAddShip(&model, &types.fighters[p % 2].type, p, at, at + D3DVECTOR(0, 0, 1));
        }
    }
    ~SpyScenario() override {
        PlayersStandinLog = savedLog;
        world.vClear();
    }

    // Per field a chain of three done items; three done prototypes; the
    // running prototype 900; twelve items to steal, player p having done
    // those whose number is not p modulo 4.
    static std::vector<LabResearchItem> Items(int player) {
        std::vector<LabResearchItem> items;
        static const char* const kFieldNames[kSpyFields] = {"EN", "MA", "CO", "EX", "EL", "AC"};
        // The items keep bare pointers into these strings, so the strings must outlive them. The
        // list is therefore static and filled once: adding to it later could move the strings and
        // leave earlier items pointing at freed memory.
        static std::vector<std::string> names;
        if (names.empty()) {
            for (int g = 0; g < kSpyFields; ++g)
                for (int i = 0; i < 3; ++i) names.push_back(std::string(kFieldNames[g]) + std::to_string(i));
            for (int i = 0; i < 3; ++i) names.push_back("PROTO" + std::to_string(i));
            for (int i = 0; i < kStealItems; ++i) names.push_back("STEAL" + std::to_string(i));
        }
        // n walks the names in the order they were added: 0 to 17 for the fields, 18 to 20 for the
        // prototypes, 21 to 32 for the items to steal. A change to one set of loops needs the same
        // change in the other.
        int n = 0;
        // Field 2 gets the ids 21, 22 and 23, where 22 requires 21 and 23 requires 22. The highest
        // is 53, below the 100 that vMarkDone takes as the limit of the chains.
        for (int g = 0; g < kSpyFields; ++g)
            for (int i = 0; i < 3; ++i, ++n)
                items.push_back({10 * g + i + 1, names[static_cast<size_t>(n)].c_str(), 50, 10, g,
                                 i ? std::vector<int32_t>{10 * g + i} : std::vector<int32_t>{}, {}});
        for (int i = 0; i < 3; ++i, ++n) items.push_back({800 + i, names[static_cast<size_t>(n)].c_str(), 80, 20, 6, {}, {}, -1, 0, 0, 0});
        // The ids run from 500 to 511 and the values from 1.0 to 2.1 in steps of 0.1, so each item
        // can be told from the others by its bonus.
        for (int i = 0; i < kStealItems; ++i, ++n)
            items.push_back({500 + i, names[static_cast<size_t>(n)].c_str(), 40, 10, i % 6, {}, {}, 24, 1.0f + 0.1f * i});
        items.push_back({900, "RUNNING", 500, 100000, 7, {}, {}, -1, 0, 0, 0});
        (void)player;
        return items;
    }

    void vTick() override {
        const int now = world.iUpdateCounter;
        // A world loaded later has a counter above 0 and skips this; its saved trees already carry
        // the done marks.
        if (now == 0) vMarkDone();
        // The scripted part: a destroyed prototype starts again; the spies
        // come back to strength now and then.
        for (int p = 0; p < kSpyPlayers; ++p) {
            // Without a current item there would be no prototype left for later reports to find.
            if (!P(p).prCurrentResearch) P(p).bStartResearch(P(p).prFindResearch(900), 1);
            if (now > 0 && now % kSpyRefill == 0) P(p).iSpyUnits = kSpies - 10 * p;
        }
        world.vTick();
    }
    // What the first tick finds done: every field chain, the prototypes and
    // the player's share of the items to steal.
    void vMarkDone() {
        for (int p = 0; p < kSpyPlayers; ++p) {
            for (cssNode* n = P(p).prResearchTree; n; n = n->pNext) {
                auto* item = static_cast<cssResearchNode*>(n->pData);
                const int id = item->ID_RESEARCH;
                const bool steal = id >= 500 && id < 500 + kStealItems;
                // Item 505 has the remainder 1, so player 1 lacks it and the other three have it.
                // Each player lacks three of the twelve, player 1 for example 501, 505 and 509,
                // and so has something to steal and something to lose. The prototype 900 matches
                // none of the cases and keeps running.
                if ((id < 100) || (id >= 800 && id < 803) || (steal && (id - 500) % kSpyPlayers != p)) {
                    item->bResearched = 1;
                    P(p).vCompleteResearch(item);
                }
            }
        }
    }
    void vObserve(int) override {
        for (const auto& post : PlayersStandinLog.posts) {
            if (post.type == kEventSpiedOn) ++iVictimLines;
            if (post.type != kEventSpyReport) continue;
            // Skips the opening bracket, so "[5] ..." gives 5. Text without a number there gives
            // 0, which the range test below turns away.
            const int list = std::atoi(post.text.c_str() + 1);
            // List 1 stands alone as outcome 0; after it the lists go in pairs, 2 and 3 to outcome
            // 1, 4 and 5 to outcome 2.
            const int outcome = list == 1 ? 0 : list / 2;
            if (list >= 1 && list <= kSpyTextLists && outcome < kSpyOutcomes) ++aiOutcomes[outcome];
        }
        // Emptied after each look, so that no line is counted twice.
        PlayersStandinLog.posts.clear();
    }

    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        int reports = 0;
        for (int32_t n : aiOutcomes) reports += n;
        if (ticks > 1000 && reports == 0) return "no report in a thousand ticks";
        // By then 120 periods of 50 ticks have passed, and each outcome must have come up at least
        // once.
        if (ticks >= 6000)
            for (int k = 0; k < kSpyOutcomes; ++k)
                if (aiOutcomes[k] == 0) return LabFormat("outcome %.0f never came up in %.0f reports", k, reports);
        // Outcome 0 is a report that found nothing and has no line to a victim; each of the others
        // must have one. With 40 reports, 10 of them of outcome 0, 30 lines are due.
        if (reports - aiOutcomes[0] > 0 && iVictimLines != reports - aiOutcomes[0])
            return LabFormat("%.0f lines to victims for %.0f reports that found something", iVictimLines,
                             reports - aiOutcomes[0]);
        return {};
    }

    // Saves the tallies and not the log they were taken from, which vObserve leaves empty.
    bool bSave(cssStream& s) const override {
        if (!bSaveShared(s)) return false;
        vSaveLabInts(s, " aiOutcomes:", aiOutcomes, kSpyOutcomes);
        s << " iVictimLines: " << iVictimLines << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!bLoadShared(s)) return false;
        vLoadLabInts(s, aiOutcomes, kSpyOutcomes);
        s >> iVictimLines;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

}  // namespace

// Every player's tree (" .rst" form) and then every player's record.
bool Lab_bSavePlayers(cssStream& s, int players) {
    // The pointers are borrowed for the call; the players keep their trees. The first players
    // entries of the table must be filled.
    std::vector<const cssNode*> trees;
    for (int p = 0; p < players; ++p) trees.push_back(aprPlayers[p]->prResearchTree);
    vSaveResearchTrees(s, trees.data(), players);
    for (int p = 0; p < players; ++p) aprPlayers[p]->vSaveStats(s);
    return !s.bWriteFailed();
}

bool Lab_bLoadPlayers(cssStream& s, int players) {
    std::vector<cssNode*> trees;
    if (!bReadResearchTrees(s, players, false, false, trees)) return false;
    if (static_cast<int>(trees.size()) != players) {
        // No player has taken a tree yet, so they are freed here or they would leak. The players
        // keep the trees they had.
        for (cssNode*& t : trees) vFreeResearchList(t);
        s.vFail("%d research trees, not %d", static_cast<int>(trees.size()), players);
        return false;
    }
    for (int p = 0; p < players; ++p) {
        vLinkResearchNodes(trees[static_cast<size_t>(p)]);
        // Hands the tree over to the player, which frees it from then on.
        vSetTree(*aprPlayers[p], trees[static_cast<size_t>(p)]);
    }
    // Has to follow vSetTree, which clears the current item and recounts the maximum and would
    // wipe out what the record restores.
    for (int p = 0; p < players && !s.bFailed(); ++p) aprPlayers[p]->vLoadStats(s);
    if (s.bFailed()) return false;
    // The bodies' technology rows were rebuilt when the world was read,
    // before the trees were: they are rebuilt again now.
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
        if (b && !b->bDestroyed && b->iOwner >= 0 && b->iOwner < players) aprPlayers[b->iOwner]->vApplyTechBonuses(b);
    return true;
}


// Making a scenario changes global options, unit tables and the installed services until it is
// destroyed. Two that overlap would each save the other's state, so they must go in the reverse
// order of their making.
std::unique_ptr<LabScenario> LabMakeResearch() { return std::make_unique<ResearchScenario>(); }
std::unique_ptr<LabScenario> LabMakeSpy() { return std::make_unique<SpyScenario>(); }
