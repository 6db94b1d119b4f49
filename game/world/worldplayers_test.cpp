// What the world answers the players: the update counter, the world's lists
// and the bodies' game events; and the world's update tick, which runs the
// players' own updates once per tick and never while the world stands still.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/bodies/bodykinds.h"
#include "game/bodies/servers.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/ticks.h"
#include "game/models/effects.h"
#include "game/models/model.h"
#include "game/models/models_test_support.h"
#include "game/models/object.h"
#include "game/players/gameevents.h"
#include "game/players/playerroles.h"
#include "game/players/playertable.h"
#include "game/scene/camera.h"
#include "game/scene/viewport.h"
#include "game/shell/config/game_options.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"
#include "game/world/world.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldplayers.h"
#include "game/world/worldservices.h"

namespace {

// A world made by the stand-in with the world's own answers to the players
// installed, and everything it changes put back.
class WorldTick : public ::testing::Test {
protected:
    WorldStandinLog savedLog = g_WorldStandinLog;
    int savedPlayers = iNumPlayers;
    int savedCounter = UpdateCounter;
    int32_t savedBodyTick = g_iBodyUpdateTick;
    int32_t savedPause = g_iWorldPause;
    int savedGamePause = g_Settings.bPause;
    int savedEditorPause = g_Settings.bScenarioEditorPause;
    int32_t savedSpeed = iGameSpeed;
    qel::Installed<PlayerServices>::Scope services{&World_rPlayerServices()};
    qel::Installed<PlayerTable>::Scope table{&Players_rRoles()};

    WorldTick() {
        EXPECT_TRUE(bSetNumPlayers(2, "test"));
        UpdateCounter = 41;  // whatever ran before, a new world counts from 0
        iGameSpeed = 2;      // as a loaded game runs: one tick a frame
        EXPECT_TRUE(bCreateWorld("next.scn"));
    }
    ~WorldTick() override {
        if (World_bRunning()) bDestroyWorld();
        g_WorldStandinLog = savedLog;
        iNumPlayers = savedPlayers;
        UpdateCounter = savedCounter;
        g_iBodyUpdateTick = savedBodyTick;
        g_iWorldPause = savedPause;
        g_Settings.bPause = savedGamePause;
        g_Settings.bScenarioEditorPause = savedEditorPause;
        iGameSpeed = savedSpeed;
    }
};

// Each frame of a running world is one update tick: the counter and the
// bodies' copy advance by one, and every player's own update runs with the
// counter of its tick (a dead support unit comes back when the tick reaches
// the player's next return, which is then drawn from the tick).
TEST_F(WorldTick, EachFrameOfARunningWorldIsOneUpdateTickOfThePlayers) {
    EXPECT_TRUE(World_bRunning());
    EXPECT_EQ(UpdateCounter, 0);
    EXPECT_EQ(World_rPlayerServices().iUpdateTick(), 0);
    for (cssPlayer* p : {aprPlayers[0], aprPlayers[1]}) {
        p->iDeadUnits = 5;
        p->iNextSuBack = 2;
    }
    vWorldFrame();
    vWorldFrame();
    EXPECT_EQ(UpdateCounter, 2);
    EXPECT_EQ(g_iBodyUpdateTick, 2);
    EXPECT_EQ(World_rPlayerServices().iUpdateTick(), 2);
    EXPECT_EQ(aprPlayers[0]->iDeadUnits, 5);  // ticks 0 and 1: not yet
    vWorldFrame();                             // tick 2
    EXPECT_EQ(UpdateCounter, 3);
    for (cssPlayer* p : {aprPlayers[0], aprPlayers[1]}) {
        EXPECT_EQ(p->iDeadUnits, 4);
        EXPECT_GE(p->iNextSuBack, 2 + p->iMinSuBack);
        EXPECT_LE(p->iNextSuBack, 2 + p->iMaxSuBack);
    }
}

// The game's pause holds the update counter (the paused frame's one tick is
// not counted); the bodies' pause word is the tick's own mirror of it and
// does not pause by itself, and a world the editor freezes still counts its
// ticks. Between worlds a frame runs no tick.
TEST_F(WorldTick, OnlyTheGamesPauseHoldsTheCounterAndNoTickRunsBetweenWorlds) {
    struct Case {
        const char* name;
        int32_t pauseWord;
        int gamePause, editorPause;
        int counted;
    };
    const Case cases[] = {
        {"pause word", 1, 0, 0, 1},
        {"game paused", 0, 1, 0, 0},
        {"editor paused", 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        g_iWorldPause = c.pauseWord;
        g_Settings.bPause = c.gamePause;
        g_Settings.bScenarioEditorPause = c.editorPause;
        const int before = UpdateCounter;
        vWorldFrame();
        EXPECT_EQ(UpdateCounter - before, c.counted) << c.name;
        EXPECT_EQ(g_iWorldPause & 1, c.gamePause) << c.name;
    }
    g_Settings.bPause = g_Settings.bScenarioEditorPause = 0;
    const int before = UpdateCounter;
    ASSERT_TRUE(bDestroyWorld());
    EXPECT_FALSE(World_bRunning());
    vWorldFrame();
    EXPECT_EQ(UpdateCounter, before);
}

// The world's lists as the players ask them: every body in list order, the
// satellites, and the planets (a player's default body is the first planet
// of its race).
TEST(WorldPlayerServices, TheWorldsListsAnswerThePlayers) {
    WorldHarness world{2};
    world.bFeedSound = false;
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 5.0f, D3DVECTOR(0, 0, 0));
    cssBody* moonOfOne = world.pAddMarker(TRANSFORMTYPE_PLANET, 50.0f, D3DVECTOR(100, 0, 0));
    cssBody* satellite = world.pAddMarker(TRANSFORMTYPE_SATELLITE, 5.0f, D3DVECTOR(200, 0, 0));
    cssBody* planetOfZero = world.pAddMarker(TRANSFORMTYPE_PLANET, 50.0f, D3DVECTOR(300, 0, 0));
    moonOfOne->iRaceId = 1;
    planetOfZero->iRaceId = 0;
    WorldPlayerServices& services = World_rPlayerServices();
    std::vector<cssBodyTransform*> out;
    services.vGetWorldBodies(out);
    EXPECT_EQ(out, cssBodyTransform::AllBodyTransforms());
    for (cssBodyTransform* b : {static_cast<cssBodyTransform*>(rock), static_cast<cssBodyTransform*>(satellite)})
        EXPECT_NE(std::find(out.begin(), out.end(), b), out.end());
    services.vGetWorldSatellites(out);
    EXPECT_EQ(out, std::vector<cssBodyTransform*>{satellite});
    services.vGetWorldPlanets(out);
    // In the list's order, which holds the newest body first.
    const std::vector<cssBodyTransform*> planets = {planetOfZero, moonOfOne};
    EXPECT_EQ(out, planets);

    qel::Installed<PlayerServices>::Scope scope{&World_rPlayerServices()};
    world.players[0].vSetDefaultBody(nullptr);
    world.players[1].vSetDefaultBody(nullptr);
    EXPECT_EQ(world.players[0].prGetDefaultBody(), planetOfZero);
    EXPECT_EQ(world.players[1].prGetDefaultBody(), moonOfOne);
    EXPECT_EQ(Players_rRoles().prGetDefaultBody(0), planetOfZero);
    world.vClear();
}

// A new world seats its players: outside scenario edit mode each player's
// default body is the first living planet of its race in the world's list.
TEST(WorldPlayerServices, ANewWorldSeatsItsPlayersOnThePlanetsOfTheirRaces) {
    WorldHarness world{2};
    world.bFeedSound = false;
    cssBody* planetOfOne = world.pAddMarker(TRANSFORMTYPE_PLANET, 50.0f, D3DVECTOR(100, 0, 0));
    cssBody* deadOfZero = world.pAddMarker(TRANSFORMTYPE_PLANET, 50.0f, D3DVECTOR(200, 0, 0));
    cssBody* planetOfZero = world.pAddMarker(TRANSFORMTYPE_PLANET, 50.0f, D3DVECTOR(300, 0, 0));
    planetOfOne->iRaceId = 1;
    deadOfZero->iRaceId = 0;
    planetOfZero->iRaceId = 0;
    // The list holds the newest first: the dead planet would come first.
    deadOfZero->bDestroyed = 1;
    qel::Installed<PlayerServices>::Scope scope{&World_rPlayerServices()};
    const WorldStandinLog log = g_WorldStandinLog;
    const int savedPlayers = iNumPlayers, savedCounter = UpdateCounter, savedEdit = g_Settings.Scenario.flag_scenario_edit_mode;
    const int32_t savedBodyTick = g_iBodyUpdateTick;
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    for (int edit : {0, 1}) {
        g_Settings.Scenario.flag_scenario_edit_mode = edit;
        ASSERT_TRUE(bCreateWorld("next.scn"));
        EXPECT_EQ(Players_rRoles().prGetDefaultBody(0), edit ? nullptr : planetOfZero) << edit;
        EXPECT_EQ(Players_rRoles().prGetDefaultBody(1), edit ? nullptr : planetOfOne) << edit;
        EXPECT_EQ(Players_rRoles().prGetKeyBody(0), nullptr);  // no key satellite in this world
        ASSERT_TRUE(bDestroyWorld());
    }
    deadOfZero->bDestroyed = 0;
    g_Settings.Scenario.flag_scenario_edit_mode = savedEdit;
    iNumPlayers = savedPlayers;
    UpdateCounter = savedCounter;
    g_iBodyUpdateTick = savedBodyTick;
    g_WorldStandinLog = log;
    world.vClear();
}

// A player's and a body's game events go to the program's events object.
TEST(WorldPlayerServices, ThePlayersEventsGoToTheProgramsEvents) {
    class Host : public GameEventsHost {
    public:
        int iPlayerCount() override { return 2; }
        int iRenderFrame() override { return 77; }
    } host;
    qel::Installed<GameEventsHost>::Scope hostScope{&host};
    cssGameEvents& events = Players_rGameEvents();
    events.vReset();
    WorldPlayerServices& services = World_rPlayerServices();
    services.vPostEvent(56, 1, 3);
    services.vPostBodyEvent(21, 0, nullptr);
    EXPECT_EQ(events.iLastPost(1, 56), 77);
    EXPECT_EQ(events.iLastPost(0, 21), 77);
    EXPECT_EQ(events.iLastPost(0, 56), 0);
    EXPECT_EQ(services.iUpdateTick(), UpdateCounter);
    events.vReset();
}

// The kind of game, its seats and the fade come from the program's game
// state and the interface's frame hooks, not from the world's defaults.
class SeatsGame : public WorldGameState {
public:
    bool bNetwork = false;
    int iLocal = 0, iCount = 0, iSetupSlot = 0;
    std::vector<int> computers;
    bool bNetworkGame() override { return bNetwork; }
    int iNetLocalPlayer() override { return iLocal; }
    int iNetPlayerCount() override { return iCount; }
    bool bNetSlotIsComputer(int slot) override {
        return std::find(computers.begin(), computers.end(), slot) != computers.end();
    }
    int iSetupLocalSlot() override { return iSetupSlot; }
};
class FadingFrame : public WorldFrameHooks {
public:
    bool bFade = false;
    bool bIsFadeActive() override { return bFade; }
};

TEST(WorldPlayerServices, TheKindOfGameItsSeatsAndTheFadeComeFromTheGameState) {
    SeatsGame game;
    FadingFrame frame;
    qel::Installed<WorldGameState>::Scope gameScope{&game};
    qel::Installed<WorldFrameHooks>::Scope frameScope{&frame};
    const GameOptionsRecord savedOptions = g_GameOptions;
    WorldPlayerServices& services = World_rPlayerServices();

    game.bNetwork = true;
    game.iLocal = 2;
    game.iCount = 3;
    game.computers = {1};
    frame.bFade = true;
    EXPECT_TRUE(services.bNetworkGame());
    EXPECT_EQ(services.iNetLocalPlayer(), 2);
    EXPECT_EQ(services.iNetPlayerCount(), 3);
    EXPECT_TRUE(services.bNetSlotIsComputer(1));
    EXPECT_FALSE(services.bNetSlotIsComputer(0));
    EXPECT_TRUE(services.bIsFadeActive());
    frame.bFade = false;
    EXPECT_FALSE(services.bIsFadeActive());

    // The front end's seat counts only for a game started from its setup;
    // a setup without a local seat starts the game on seat 0.
    struct Case {
        int frontEnd, slot, expected;
    } cases[] = {{0, 3, -1}, {1, 3, 3}, {1, -1, 0}};
    for (const Case& c : cases) {
        g_GameOptions.bFrontEndGame = c.frontEnd;
        game.iSetupSlot = c.slot;
        EXPECT_EQ(services.iSetupLocalSlot(), c.expected) << c.frontEnd << " " << c.slot;
    }
    g_GameOptions = savedOptions;
}

// A network world's players: the viewing player is the network's local
// player, and every player beyond the network game's count or on a computer
// slot is a computer player.
TEST(WorldPlayerServices, ANetworkWorldSeatsItsPlayersByTheNetworksTable) {
    SeatsGame game;
    game.bNetwork = true;
    game.iLocal = 1;
    game.iCount = 3;
    game.computers = {0};
    qel::Installed<WorldGameState>::Scope gameScope{&game};
    qel::Installed<PlayerServices>::Scope scope{&World_rPlayerServices()};
    qel::Installed<PlayerTable>::Scope table{&Players_rRoles()};
    const WorldStandinLog log = g_WorldStandinLog;
    const int savedPlayers = iNumPlayers, savedCounter = UpdateCounter, savedView = iViewingPlayer;
    const int32_t savedBodyTick = g_iBodyUpdateTick;
    ASSERT_TRUE(bSetNumPlayers(4, "test"));
    ASSERT_TRUE(bCreateWorld("next.scn"));
    EXPECT_EQ(iViewingPlayer, 1);
    ASSERT_NE(prViewingPlayer, nullptr);
    EXPECT_EQ(prViewingPlayer->iPlayerId, 1);
    const int expectedAI[] = {1, 0, 0, 1};
    for (int p = 0; p < 4; ++p) {
        ASSERT_NE(aprPlayers[p], nullptr);
        EXPECT_EQ(aprPlayers[p]->bIsAI, expectedAI[p]) << p;
    }
    // Asked for another view, a network game keeps the local player's.
    vSetViewingPlayer(0);
    EXPECT_EQ(iViewingPlayer, 1);
    ASSERT_TRUE(bDestroyWorld());
    iNumPlayers = savedPlayers;
    iViewingPlayer = savedView;
    UpdateCounter = savedCounter;
    g_iBodyUpdateTick = savedBodyTick;
    g_WorldStandinLog = log;
}

}  // namespace

namespace {

// An effect of a body's drawn model that keeps every pass record it is
// handed, whatever its kind.
class PassRecorder : public cssMeshAlias {
public:
    explicit PassRecorder(std::vector<stcAliasUpdate>* seen) : cssMeshAlias(nullptr, 0, 0), m_pSeen(seen) {}
    int iGetType() const override { return MESHALIAS_GLOW; }
    char* pGetTemplateLine(char* buffer) override {
        buffer[0] = '\0';
        return buffer;
    }
    char* pGetCurrentLine(char* buffer) override {
        buffer[0] = '\0';
        return buffer;
    }
    int bParseLine(const char*) override { return 1; }
    int bCopy(const cssMeshAlias*) override { return 1; }
    int bUpdAlias(float, stcAliasUpdate* record) override {
        m_pSeen->push_back(*record);
        return 1;
    }

private:
    std::vector<stcAliasUpdate>* m_pSeen;
};

struct ViewFrame : WorldFrameHooks {
    cssScene* pScene = nullptr;
    cssScene* pMainScene() override { return pScene; }
};

struct CountedDrawings : CameraRenderer {
    int iFrames = 0;
    void vRenderWorld(cssCamera&, cssScene*, cssNode*) override { ++iFrames; }
};

// The viewing player's view with its alias passes walks the world's body
// list six times, the kinds 32, 34, 40, 38, 36 and 42 in this order, each
// record holding the player's camera and current body, the first sun and
// the view's viewport; then the view is drawn. Without the flag, or between
// worlds (no list), no pass runs and the view is still drawn.
TEST(PlayerViewAliases, TheSixPassesWalkTheWorldsBodyListWithThePlayersView) {
    cssPlayer* const savedViewer = prViewingPlayer;
    const int savedNextPlayer = iNextPlayerNumber;
    World_vCreateBodyList();
    {
        WorldHarness world{1};
        world.bFeedSound = false;
        // The world's answers, installed over the harness's own.
        qel::Installed<PlayerServices>::Scope services{&World_rPlayerServices()};
        ViewFrame frame;
        CountedDrawings drawings;
        qel::Installed<WorldFrameHooks>::Scope frameScope{&frame};
        qel::Installed<CameraRenderer>::Scope drawingsScope{&drawings};
        cssBodyModel model;
        model.name = "ship";
        model.fRadius = 5.0f;
        TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
        cssShip* drawn = world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssShip* current = world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(0, 0, 1));
        cssShip* camera = world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(200, 0, 0), D3DVECTOR(0, 0, 1));
        cssBody* sun = world.pAddMarker(TRANSFORMTYPE_SUN, 50.0f, D3DVECTOR(2000, 0, 0));
        std::unique_ptr<cssObjMesh> parts = modeltest::Set("VIEW01");
        modeltest::Add(*parts, "HULL*1");
        cssStatesObject states(nullptr, nullptr, nullptr, nullptr, nullptr);
        drawn->pInstance = std::make_unique<cssObject>(*parts, D3DVECTOR(1, 1, 1), &states);
        std::vector<stcAliasUpdate> seen;
        ASSERT_NE(drawn->pInstance->pGetModel(0), nullptr);
        drawn->pInstance->pGetModel(0)->effects.push_back(new PassRecorder(&seen));

        cssPlayer& viewer = world.players[0];
        prViewingPlayer = &viewer;
        viewer.vSetCurrentBody(current);
        viewer.vSetCamera(camera);
        cssScene scene(0, 0, 64, 48);
        auto* viewport = reinterpret_cast<IDirect3DViewport3*>(&scene);  // only handed on
        scene.pViewport = viewport;
        frame.pScene = &scene;

        viewer.vRender3D(true);
        std::vector<int> kinds;
        for (const stcAliasUpdate& r : seen) {
            kinds.push_back(r.iMode);
            EXPECT_EQ(r.prCamera, camera);
            EXPECT_EQ(r.prViewBody, current);
            EXPECT_EQ(r.prSun, sun);
            EXPECT_EQ(r.pViewport, viewport);
            EXPECT_EQ(r.prBody, drawn);
        }
        EXPECT_EQ(kinds, (std::vector<int>{32, 34, 40, 38, 36, 42}));
        EXPECT_EQ(drawings.iFrames, 1);

        seen.clear();
        viewer.vRender3D(false);
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(drawings.iFrames, 2);

        scene.pViewport = nullptr;
        drawn->pInstance.reset();  // before the parts and states it was made of
        viewer.vSetCurrentBody(nullptr);
        viewer.vSetCamera(nullptr);
        world.vClear();
    }
    World_vDestroyBodyList();
    {
        cssPlayer between(0);
        EXPECT_FALSE(World_rPlayerServices().bRunViewAliasPass(between, nullptr, 32));
    }
    prViewingPlayer = savedViewer;
    iNextPlayerNumber = savedNextPlayer;
}

}  // namespace
