// A small world for the player record's tests: the harness's bodies, the
// player table emptied before and after, and the players' services answered
// by a recorder that tests fill.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/ship.h"
#include "game/foundation/list.h"
#include "game/foundation/random.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/shell/config/game_options.h"
#include "game/tables/research.h"
#include "game/tables/tables.h"
#include "game/world/testing/worldharness.h"

// The services as a record: what tests put in, what the players asked.
class RecordingPlayerServices : public PlayerServices {
public:
    int iTick = 0;
    std::vector<cssBodyTransform*> bodies, satellites, planets;
    // Pairs of body and player. vSetDetectedBy adds to the same set that bDetectedBy reads, so a
    // detection the players make is seen by their later queries. No override takes a pair out
    // again.
    std::set<std::pair<const cssBodyTransform*, int>> detected;
    int iDefendResets = 0;
    std::vector<const cssBodyTransform*> pingMarksCleared;
    bool bNetwork = false;
    int iLocal = 0, iNetCount = 0;
    // Read only while bNetwork is on. With iNetCount 3, slot 1 in this set and four players,
    // vAllocatePlayers makes players 1 and 3 computer players: 1 is listed here, and 3 is not
    // below the count.
    std::set<int> computerSlots;
    // A value of 0 or more overrides the player passed to vSetViewingPlayer, unless bNetwork is
    // on, when iLocal decides. Tests that switch views by number need both left off.
    int iSetupSlot = -1;
    std::vector<int> musicRaces;
    // A log of the vSelectBody calls. It does not feed the selection below, which holds just what
    // a test puts there.
    std::vector<cssBodyTransform*> selected;
    std::vector<cssBodyTransform*> selection;  // the interface's selection
    std::vector<std::pair<CUICameraShot*, int>> restored;
    // iShotsMade is also the source of the shot tokens. They start at 1, so a captured shot is
    // never null and vSetViewingPlayer restores it instead of selecting a body. After allocation
    // outside a network game, viewing player 1 and then 0 stores token 1 with player 0 and later
    // records {1, 0} in restored.
    int iShotsMade = 0, iShotsFreed = 0;
    std::vector<int> groupCounts = std::vector<int>(10, 0);   // before the compaction
    std::vector<int> groupAfter = std::vector<int>(10, 0);    // after it
    std::vector<std::vector<int>> postedEvents;              // event, player, value
    std::vector<int> cancelled;                              // the owner flag passed
    std::vector<cssResearchNode*> completed;
    std::vector<std::string> calls;                          // per-tick hooks, in order
    std::set<const cssUnitType*> buildable;
    cssBodyTransform* pBuilder = nullptr;
    int iGivenBack = 0;
    bool bEmptyValueRecord = false;

    int iUpdateTick() override { return iTick; }
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override { out = bodies; }
    void vGetWorldSatellites(std::vector<cssBodyTransform*>& out) override { out = satellites; }
    void vGetWorldPlanets(std::vector<cssBodyTransform*>& out) override { out = planets; }
    void vResetDefendFrames() override { ++iDefendResets; }
    bool bDetectedBy(cssBodyTransform* b, int p) override { return detected.count({b, p}) != 0; }
    void vSetDetectedBy(cssBodyTransform* b, int p) override { detected.insert({b, p}); }
    void vClearPingMark(cssBodyTransform* b) override { pingMarksCleared.push_back(b); }
    bool bNetworkGame() override { return bNetwork; }
    int iNetLocalPlayer() override { return iLocal; }
    int iNetPlayerCount() override { return iNetCount; }
    bool bNetSlotIsComputer(int slot) override { return computerSlots.count(slot) != 0; }
    int iSetupLocalSlot() override { return iSetupSlot; }
    // Shots are numbered tokens, never dereferenced.
    CUICameraShot* pCaptureCameraShot() override { return reinterpret_cast<CUICameraShot*>(static_cast<intptr_t>(++iShotsMade)); }
    void vRestoreCameraShot(CUICameraShot* shot, int player) override { restored.push_back({shot, player}); }
    void vFreeCameraShot(CUICameraShot*) override { ++iShotsFreed; }
    void vSelectBody(cssBodyTransform* body) override { selected.push_back(body); }
    void vGetSelection(std::vector<cssBodyTransform*>& out) override { out = selection; }
    void vMusicForViewingPlayer(int race) override { musicRaces.push_back(race); }
    // Group i is the token i + 1.
    CUIBodySet* pNewBodySet() override { return reinterpret_cast<CUIBodySet*>(static_cast<intptr_t>(1 + iSets++ % 10)); }
    int iBodySetCount(CUIBodySet* set) override { return groupCounts[static_cast<size_t>(iGroupOf(set))]; }
    int iCompactBodySet(CUIBodySet* set) override {
        const size_t i = static_cast<size_t>(iGroupOf(set));
        // The assignment makes the compacted count the current one, so iBodySetCount agrees with
        // the returned value from then on.
        return groupCounts[i] = groupAfter[i];
    }
    void vPostEvent(int event, int player, int value) override { postedEvents.push_back({event, player, value}); }
    bool bCancelResearch(cssPlayer&, int owner) override {
        cancelled.push_back(owner);
        return true;
    }
    // Only the call is recorded; the node is left as it was, so a test must not expect its
    // research state to change.
    void vCompleteResearch(cssPlayer&, cssResearchNode* node) override { completed.push_back(node); }
    bool bCanBuildDesign(cssPlayer&, cssUnitType* type) override { return buildable.count(type) != 0; }
    void vSpyTick(cssPlayer&) override { calls.push_back("spies"); }
    void vAdvanceResearch(cssPlayer&) override { calls.push_back("research"); }
    void vTickEvents(cssPlayer&) override { calls.push_back("events"); }
    void vCheckSightings(cssPlayer&) override { calls.push_back("sightings"); }
    cssBodyTransform* prFindBuilderShip(cssPlayer&, cssBodyTransform*) override { return pBuilder; }
    int iDetachablesGivenBack(cssBodyTransform*) override { return iGivenBack; }
    bool bValueRecordEmpty(cssBodyTransform*) override { return bEmptyValueRecord; }

private:
    // Runs on across players and wraps after ten: the eleventh set is token 1 again. Counts are
    // therefore shared by group number, not kept per player, as long as sets are asked for ten at
    // a time.
    int iSets = 0;
    // Undoes the + 1 of pNewBodySet, which kept group 0 from being a null pointer. The result
    // indexes the count vectors unchecked, so only tokens made here may be passed in.
    static int iGroupOf(CUIBodySet* set) { return static_cast<int>(reinterpret_cast<intptr_t>(set)) - 1; }
};

class PlayerWorld : public ::testing::Test {
protected:
    WorldHarness world{8};
    RecordingPlayerServices services;
    // Declared after the recorder so that it is destroyed first: the recorder outlives its own
    // installation.
    qel::Installed<PlayerServices>::Scope servicesScope{&services};
    cssBodyModel model;
    // These copies are taken by the member initializers, before the constructor body or a test
    // changes the globals.
    GameOptionsRecord savedOptions = g_GameOptions;
    BodyTuning savedTuning = g_BodyTuning;
    int savedPlayers = iNumPlayers;
    int savedViewing = iViewingPlayer;

    PlayerWorld() {
        world.bFeedSound = false;
        model.name = "plain";
        model.fRadius = 20.0f;
        vDestroyPlayers();
        iViewingPlayer = 0;
    }
    // The players go first, while the bodies their lists refer to still exist and the recorder
    // still answers. The tuning is put back last because vDestroyPlayers reads the dump switch
    // from it.
    ~PlayerWorld() override {
        vDestroyPlayers();
        world.vClear();
        iNumPlayers = savedPlayers;
        iViewingPlayer = savedViewing;
        g_GameOptions = savedOptions;
        g_BodyTuning = savedTuning;
    }

    // A world of n players as allocation builds it.
    void vAllocate(int n) {
        // A failed ASSERT leaves only this function, not the calling test, so a count outside 1..8
        // lets the test run on without players.
        ASSERT_TRUE(bSetNumPlayers(n, "test"));
        // With n = 1 slot 1 is filled as well, since allocation always builds players 0 and 1.
        vAllocatePlayers(false);
    }
    cssPlayer& P(int i) { return *aprPlayers[i]; }

    // A living unit of the player, of the given kind, not yet filed.
    cssShip* Unit(TestUnitType& type, cssPlayer& owner, int kind = TRANSFORMTYPE_SHIP) {
        cssShip* s = world.pMakeShip(&model, &type.type, owner.iPlayerId, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        s->iTransformType = kind;
        // Team and race are copied from the owner because vAssignKeyBodies matches satellites on
        // both, not on the owner's number.
        s->iTeamId = owner.iTeamId;
        s->iRaceId = owner.iRaceId;
        return s;
    }
};

// A race's unit-type and hero lists in the game tables while the scope lives.
class RaceListsScope {
public:
    explicit RaceListsScope(int race) : iRace(race) {
        savedTypes = g_GameTables.apUnitTypes[race];
        savedHeroes = g_GameTables.apHeroes[race];
        // Empty heads let the scope build its own lists while the real ones stay untouched behind
        // the saved pointers.
        g_GameTables.apUnitTypes[race] = nullptr;
        g_GameTables.apHeroes[race] = nullptr;
    }
    ~RaceListsScope() {
        // The scope's own nodes must be deleted before the saved heads return; the other way round
        // would delete the real lists.
        iDeleteNodeList(g_GameTables.apUnitTypes[iRace]);
        iDeleteNodeList(g_GameTables.apHeroes[iRace]);
        g_GameTables.apUnitTypes[iRace] = savedTypes;
        g_GameTables.apHeroes[iRace] = savedHeroes;
    }
    void vAddType(cssUnitType* type) { new cssNode(g_GameTables.apUnitTypes[iRace], type, true); }
    void vAddHero(cssHero* hero) { new cssNode(g_GameTables.apHeroes[iRace], hero, true); }

private:
    int iRace;
    cssNode* savedTypes;
    cssNode* savedHeroes;
};
