// What the world answers the layers below it: the texture detail letters,
// the reactions' view of navigation points and owners, and the computers'
// view of their owners.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/models/model.h"
#include "game/models/object.h"
#include "game/players/race.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/sensors.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/satellite.h"
#include "game/bodies/ship.h"
#include "game/foundation/host.h"
#include "game/players/players.h"
#include "game/players/playerroles.h"
#include "game/players/playertable.h"
#include "game/shell/config/settings.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/worldharness.h"
#include "game/world/texturemodes.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/world/worldplayers.h"
#include "game/world/worldservices.h"

namespace {

struct TextureModes : ::testing::Test {
    VideoSettings saved = g_Settings.Video;
    ~TextureModes() override { g_Settings.Video = saved; }
};

TEST_F(TextureModes, LettersByGlobalAndPerFolderModes) {
    struct Case {
        int mode;
        const char* folder;
        char letter;
    };
    const Case cases[] = {
        {1, "shared", 'm'},   {1, "aliens", 'd'},  {1, "planets", 'h'}, {0, "shared", 'h'},
        {1, "nebulas", 'l'},  {0, "nebulas", 'h'}, {3, "world", 'm'},   {2, "EFFECTS", 'l'},
        {1, "somewhere", 'h'}, {1, "lod", '*'},    {1, "sharedx", 'm'},
    };
    for (const Case& c : cases) {
        g_Settings.Video.texture_mode = c.mode;
        EXPECT_EQ(GetTextureLetter(c.folder), c.letter) << c.mode << " " << c.folder;
    }
    // Mode 4 reads each folder's own setting.
    g_Settings.Video.texture_mode = 4;
    g_Settings.Video.texture_mode_nebulas = 0;
    g_Settings.Video.texture_mode_units = 2;
    g_Settings.Video.texture_mode_world = 0;
    EXPECT_EQ(GetTextureLetter("nebulas"), 'h');
    EXPECT_EQ(GetTextureLetter("vazod"), 'm');
    EXPECT_EQ(GetTextureLetter("world"), 'h');
    EXPECT_EQ(GetTextureLetter("aliens"), 'd');
    // A per-folder value outside the table reads the high set.
    g_Settings.Video.texture_mode_weapons = 9;
    EXPECT_EQ(GetTextureLetter("weapons"), 'h');
}

TEST_F(TextureModes, InvalidModeIsReportedAsFatal) {
    struct Host : FoundationHost {
        std::string report;
        void vFatalShutdown(const char* text, bool) override { report = text; }
    } host;
    DebugSwitches switches;
    switches.error_on = 1;
    qel::Installed<FoundationHost>::Scope hostScope{&host};
    qel::Installed<DebugSwitches>::Scope switchScope{&switches};
    g_Settings.Video.texture_mode = 5;
    EXPECT_EQ(GetTextureLetter("shared"), 'h');
    EXPECT_NE(host.report.find("Invalid Texture mode!"), std::string::npos) << host.report;
    EXPECT_NE(host.report.find("game\\World"), std::string::npos) << host.report;
}

TEST_F(TextureModes, ArchiveNamesTakeTheSelectedLetter) {
    struct Case {
        const char* before;
        const char* after;
    };
    g_Settings.Video.texture_mode = 1;
    const Case cases[] = {
        {"qd\\textures\\game\\h_shared.res", "qd\\textures\\game\\m_shared.res"},
        {"h_nebulas.res", "l_nebulas.res"},
        {"x_aliens.res", "d_aliens.res"},
        {"qd/textures/game/m_planets.res", "qd/textures/game/h_planets.res"},
        {"h_lod.res", "h_lod.res"},          // "lod" only as the whole name, and it has no sets
        {"h_unknown.res", "h_unknown.res"},  // not a listed folder
        {"shared.res", "shared.res"},        // no mode letter
        {"", ""},
    };
    for (const Case& c : cases) {
        char name[128];
        std::snprintf(name, sizeof name, "%s", c.before);
        GetTextureFolderMode(name);
        EXPECT_STREQ(name, c.after) << c.before;
    }
}

// A world made after another (a scenario or saved game loaded while one
// runs) numbers its ships, satellites and nav points from 0 again.
TEST(WorldServices, ANewWorldStartsTheClassSerialsAgain) {
    const WorldStandinLog log = g_WorldStandinLog;
    cssShip::iShipCounter = 4;
    cssSatellite::iSatelliteCounter = 3;
    cssNavPoint::iNavPointCounter = 7;
    ASSERT_TRUE(bCreateWorld("next.scn"));
    EXPECT_EQ(cssShip::iShipCounter, 0);
    EXPECT_EQ(cssSatellite::iSatelliteCounter, 0);
    EXPECT_EQ(cssNavPoint::iNavPointCounter, 0);
    ASSERT_TRUE(bDestroyWorld());
    g_WorldStandinLog = log;
}

// A world's players are made with it, answer the bodies' roles and run their
// updates in its frames, and go with it: none is left between worlds.
TEST(WorldServices, AWorldsPlayersComeAndGoWithIt) {
    const WorldStandinLog log = g_WorldStandinLog;
    const int savedPlayers = iNumPlayers;
    PlayerRoles& roles = Players_rRoles();
    qel::Installed<PlayerTable>::Scope table{&roles};
    qel::Installed<PlayerView>::Scope view{&roles};
    ASSERT_TRUE(bSetNumPlayers(3, "test"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(bCreateWorld("next.scn"));
        for (int i = 0; i < 3; ++i) EXPECT_NE(aprPlayers[i], nullptr) << "round " << round << " player " << i;
        EXPECT_EQ(Players_Table().iPlayerCount(), 3);
        EXPECT_EQ(Players_Table().iTeam(2), 0);
        EXPECT_EQ(pGetViewingPlayer(), aprPlayers[0]);
        EXPECT_EQ(Players_View().iViewingPlayer(), 0);
        vWorldFrame();  // the players' own updates, headless
        ASSERT_TRUE(bDestroyWorld());
        for (cssPlayer* p : aprPlayers) EXPECT_EQ(p, nullptr) << "round " << round;
        EXPECT_EQ(pGetViewingPlayer(), nullptr);
        EXPECT_EQ(Players_Table().iPlayerCount(), 0);
        EXPECT_EQ(Players_View().iViewingPlayer(), -1);
    }
    iNumPlayers = savedPlayers;
    g_WorldStandinLog = log;
}

TEST(WorldServices, ProgramInstallsTheBodyListReactionsAndFolderModes) {
    qel::Installed<BehaviourWorld>::Scope a{nullptr};
    qel::Installed<AIReactionServices>::Scope b{nullptr};
    qel::Installed<TextureFolderModes>::Scope c{nullptr};
    qel::Installed<PlayerServices>::Scope d{nullptr};
    qel::Installed<BodyModelNames>::Scope e{nullptr};
    qel::Installed<BodyPairTests>::Scope f{nullptr};
    qel::Installed<BodyLoadPlacement>::Scope g{nullptr};
    qel::Installed<BodySceneryValues>::Scope h{nullptr};
    World_vInstallServices();
    EXPECT_EQ(&qel::Installed<BehaviourWorld>::get(), &World_rBodyList());
    // The fog and the sky are placed by the world's fog density and world
    // size factor; a density above 1 is set back to 1 in the world.
    cssWorld& w = World_rWorld();
    const float density = w.fFogDensity, sizeFactor = w.fWorldSizeFactor;
    struct Case {
        float fDensity, fSizeFactor, fReadDensity;
    } cases[] = {{0.0f, 1.5f, 0.0f}, {0.4f, 2.3f, 0.4f}, {2.0f, 4.0f, 1.0f}};
    for (const Case& c : cases) {
        w.fFogDensity = c.fDensity;
        w.fWorldSizeFactor = c.fSizeFactor;
        EXPECT_EQ(Body_SceneryValues().fFogDensity(), c.fReadDensity) << c.fDensity;
        EXPECT_EQ(w.fFogDensity, c.fReadDensity) << c.fDensity;
        EXPECT_EQ(Body_SceneryValues().fWorldSizeFactor(), c.fSizeFactor);
    }
    const float mistDistance = w.fMistDistance;
    w.fMistDistance = 90000.0f;
    EXPECT_EQ(Body_SceneryValues().fMistDistance(), 90000.0f);
    w.fMistDistance = mistDistance;
    w.fFogDensity = density;
    w.fWorldSizeFactor = sizeFactor;
    // The loaders take the centring of the play area from the world.
    const D3DVECTOR was = World_rWorld().rPlayAreaOffset;
    World_rWorld().rPlayAreaOffset = D3DVECTOR(100.0f, 0.0f, -50.0f);
    const D3DVECTOR centring = Body_LoadPlacement().rPlayAreaOffset();
    World_rWorld().rPlayAreaOffset = was;
    EXPECT_EQ(centring.x, 100.0f);
    EXPECT_EQ(centring.z, -50.0f);
    // The bodies find the world's models by name and test pairs through
    // its collision manager.
    EXPECT_NE(dynamic_cast<WorldBodyModelNames*>(&Body_ModelNames()), nullptr);
    EXPECT_EQ(&Body_PairTests(), &World_rBodyPairTests());
    EXPECT_NE(dynamic_cast<WorldReactionServices*>(&qel::Installed<AIReactionServices>::get()), nullptr);
    EXPECT_NE(dynamic_cast<WorldTextureFolderModes*>(&qel::Installed<TextureFolderModes>::get()), nullptr);
    EXPECT_EQ(&qel::Installed<PlayerServices>::get(), &World_rPlayerServices());
}

TEST(WorldServices, ProgramInstallsTheScriptsAnswers) {
    qel::Installed<RunnerServices>::Scope a{nullptr};
    qel::Installed<ScenarioFlowServices>::Scope b{nullptr};
    qel::Installed<CampaignFleetServices>::Scope c{nullptr};
    qel::Installed<BodyModelNames>::Scope d{nullptr};
    qel::Installed<BodyPairTests>::Scope e{nullptr};
    qel::Installed<BodyLoadPlacement>::Scope f{nullptr};
    qel::Installed<BodySceneryValues>::Scope g{nullptr};
    World_vInstallServices();
    EXPECT_NE(dynamic_cast<WorldRunnerServices*>(&Runner_Services()), nullptr);
    EXPECT_NE(dynamic_cast<WorldScenarioFlowServices*>(&Scripting_FlowServices()), nullptr);
    EXPECT_NE(dynamic_cast<WorldCampaignFleetServices*>(&Campaign_FleetServices()), nullptr);
}

TEST(WorldServices, TheRunnerHearsTheWorldsListsBoxScenarioAndEventScripts) {
    WorldHarness world{2};
    WorldRunnerServices runner;
    // A network game runs when the program's game state says so.
    EXPECT_FALSE(runner.bNetworkGame());
    struct NetworkGame : WorldGameState {
        bool bNetworkGame() override { return true; }
    } network;
    {
        qel::Installed<WorldGameState>::Scope gameScope{&network};
        EXPECT_TRUE(runner.bNetworkGame());
    }
    EXPECT_FALSE(runner.bNetworkGame());
    cssBodyModel model;
    model.name = "rock";
    model.fRadius = 1.0f;
    TestUnitType type{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssShip* ship = world.pMakeShip(&model, &type.type, 0, D3DVECTOR(5, 0, 0), D3DVECTOR(5, 0, 1));
    cssShip* rock = world.pMakeShip(&model, &type.type, -1, D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 1));
    rock->iTransformType = TRANSFORMTYPE_ASTEROID;
    std::vector<cssBodyTransform*> out;
    runner.vGetWorldBodies(out);
    EXPECT_EQ(out, cssBodyTransform::AllBodyTransforms());
    runner.vGetWorldAsteroids(out);
    EXPECT_EQ(out, std::vector<cssBodyTransform*>{rock});

    // The playable box: everywhere while unset, then its inside only (edges included).
    const PlayAreaRecord savedArea = g_PlayArea;
    EXPECT_TRUE(runner.bIsInPlayArea(D3DVECTOR(1e9f, 0, 0)));
    g_PlayArea.bActive = true;
    g_PlayArea.rMin = D3DVECTOR(-10, -10, -10);
    g_PlayArea.rMax = D3DVECTOR(10, 10, 10);
    EXPECT_TRUE(runner.bIsInPlayArea(D3DVECTOR(10, -10, 0)));
    EXPECT_FALSE(runner.bIsInPlayArea(D3DVECTOR(10.5f, 0, 0)));
    EXPECT_TRUE(runner.bBodyInPlayArea(ship));
    EXPECT_FALSE(runner.bBodyInPlayArea(rock));
    g_PlayArea = savedArea;

    const WorldStandinLog savedLog = g_WorldStandinLog;
    g_WorldStandinLog.lastScenario = "game\\scenarios\\m1.scn";
    EXPECT_STREQ("game\\scenarios\\m1.scn", runner.pcCurrentScenario());
    g_WorldStandinLog = savedLog;

    // Event scripts: a file of the folder, nothing outside it or missing.
    char tmpl[] = "/tmp/qeleventsXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    std::FILE* f = std::fopen((folder + "/boom.evt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    char savedFolder[sizeof g_Settings.event_script_directory];
    std::memcpy(savedFolder, g_Settings.event_script_directory, sizeof savedFolder);
    std::snprintf(g_Settings.event_script_directory, sizeof g_Settings.event_script_directory, "%s", folder.c_str());
    EXPECT_TRUE(runner.bEventScriptReadable("boom.evt"));
    EXPECT_FALSE(runner.bEventScriptReadable("none.evt"));
    EXPECT_FALSE(runner.bEventScriptReadable("../boom.evt"));
    EXPECT_FALSE(runner.bEventScriptReadable(""));
    std::memcpy(g_Settings.event_script_directory, savedFolder, sizeof savedFolder);
    std::remove((folder + "/boom.evt").c_str());
    ::rmdir(folder.c_str());
    world.vClear();
}

// A running world of three players with the world's answers to the scripts
// installed, and the unit types the answers are read from.
class BodyAnswers : public ::testing::Test {
protected:
    WorldHarness world{3};
    WorldRunnerServices runner;
    qel::Installed<RunnerServices>::Scope scope{&runner};
    cssBodyModel model, stray;
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType cargo{SHIP_MINING, CARGO2, 80.0f, 1.0f, 4.0f, 2.0f, 3.0f};
    TestUnitType base{STRUCTURE, BASE1, 900.0f, 1.0f, 0.0f, 0.0f, 10.0f};
    TestUnitType plant{STRUCTURE, MINING_PLANT, 500.0f, 1.0f, 0.0f, 0.0f, 10.0f};

    BodyAnswers() {
        model.name = "hull";
        model.fRadius = 1.0f;
        stray.name = "pebble";
    }
    ~BodyAnswers() override { world.vClear(); }
    void vTeams(int a, int b, int c) {
        aprPlayers[0]->iTeamId = a;
        aprPlayers[1]->iTeamId = b;
        aprPlayers[2]->iTeamId = c;
    }
    // A ship of the player at x; a second sensor of that reach, none for 0.
    cssShip* pShip(TestUnitType& type, int owner, float x, float secondSensor) {
        cssShip* s = world.pAddShip(&model, &type.type, owner, D3DVECTOR(x, 0, 0), D3DVECTOR(x, 0, 1));
        if (secondSensor > 0.0f) {
            s->pSensor = std::make_unique<cssBodySensor>();
            s->pSensor->ppSensorRanges.resize(2);
            s->pSensor->ppSensorRanges[1].fRange = secondSensor;
        } else {
            s->pSensor.reset();
        }
        return s;
    }
    // An asteroid of that kind at x, owned by the player (-1: nobody's).
    cssAsteroid* pRock(cssUnitType* type, int kind, float x, int owner) {
        auto* a = new cssAsteroid(&stray, type, D3DVECTOR(x, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        a->iAsteroidClass = kind;
        a->iOwner = owner;
        if (owner >= 0) {
            a->iTeamId = aprPlayers[owner]->iTeamId;
            aprPlayers[owner]->vAddBodyTransform(a);
        }
        return a;
    }
};

// What the scripts read of the bodies comes from the bodies themselves: the
// alert reaches the attacked unit's (or formation's) computer, a second
// sensor's reach (a formation's widest member), a cargo ship's load, a
// mining plant's ore (-1 for anything else), an asteroid's kind and whether
// a player's team detects a body. The defaults answer none of these.
TEST_F(BodyAnswers, TheRunnerReadsAlertsSensorsCargoOreKindsAndDetectionOffTheBodies) {
    vTeams(0, 3, 1);
    cssShip* near = pShip(fighter, 0, 0.0f, 900.0f);
    cssShip* wide = pShip(fighter, 0, 20.0f, 2500.0f);
    cssShip* blind = pShip(fighter, 0, 40.0f, 0.0f);
    auto* wing = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {near, wide}, 0);
    cssShip* hauler = pShip(cargo, 0, 60.0f, 0.0f);
    ASSERT_FALSE(hauler->frameStats.empty());
    hauler->frameStats[0].ResourcesOnBoard = 350.0f;
    cssAsteroid* mine = pRock(&plant.type, cssAsteroid::MINE, 100.0f, 0);
    ASSERT_FALSE(mine->frameStats.empty());
    mine->vSetResources(1200.0f);
    cssAsteroid* rich = pRock(nullptr, cssAsteroid::RESOURCES, 200.0f, -1);
    rich->iFogowar = 1u << (3 * 2);  // a weak detection by team 3 only
    cssAsteroid* plain = pRock(nullptr, cssAsteroid::PLAIN, 300.0f, -1);
    ASSERT_NE(near->pComputer, nullptr);
    ASSERT_NE(wing->pComputer, nullptr);
    ASSERT_NE(blind->pComputer, nullptr);

    struct Case {
        const char* what;
        std::function<float()> answer;
        float expected;
    };
    const Case cases[] = {
        {"second sensor of a ship", [&] { return runner.fSecondSensorRange(near); }, 900.0f},
        {"second sensor of a ship without sensors", [&] { return runner.fSecondSensorRange(blind); }, 0.0f},
        {"second sensor of a formation: its widest member", [&] { return runner.fSecondSensorRange(wing); }, 2500.0f},
        {"alert reaches a ship's computer",
         [&] {
             runner.vSetUnderAttack(blind);
             return static_cast<float>(blind->pComputer->iUnused);
         },
         1.0f},
        {"alert reaches a formation's computer, not its members'",
         [&] {
             runner.vSetUnderAttack(wing);
             return static_cast<float>(wing->pComputer->iUnused * 10 + near->pComputer->iUnused);
         },
         10.0f},
        {"cargo on board a cargo ship", [&] { return runner.fCargoLoad(hauler); }, 350.0f},
        {"cargo of a fighter", [&] { return runner.fCargoLoad(blind); }, 0.0f},
        {"ore stored by a mining plant", [&] { return runner.fStoredAmount(mine); }, 1200.0f},
        {"ore stored by a cargo ship: none", [&] { return runner.fStoredAmount(hauler); }, -1.0f},
        {"ore stored by a resource rock: none", [&] { return runner.fStoredAmount(rich); }, -1.0f},
        {"kind of a resource asteroid", [&] { return static_cast<float>(runner.iAsteroidSubKind(rich)); }, 2.0f},
        {"kind of a mining plant's rock", [&] { return static_cast<float>(runner.iAsteroidSubKind(mine)); }, 3.0f},
        {"kind of a plain rock", [&] { return static_cast<float>(runner.iAsteroidSubKind(plain)); }, 0.0f},
        {"kind of a ship", [&] { return static_cast<float>(runner.iAsteroidSubKind(hauler)); }, 0.0f},
        {"detected by a player of the seeing team", [&] { return runner.bDetectedBy(rich, 1) ? 1.0f : 0.0f; }, 1.0f},
        {"not detected by a player of another team", [&] { return runner.bDetectedBy(rich, 0) ? 1.0f : 0.0f; }, 0.0f},
        {"not detected by a player who is not there", [&] { return runner.bDetectedBy(rich, 5) ? 1.0f : 0.0f; }, 0.0f},
        {"not detected by a player index out of range", [&] { return runner.bDetectedBy(rich, 9) ? 1.0f : 0.0f; }, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer(), c.expected) << c.what;
}

// The players ask the bodies' detection as the scripts do, and a body made
// detected for a player is fully detected by the player's team. When a
// player befriends one of another team, what its team saw the new team sees
// (and nothing more): with the defaults the new team would see nothing.
TEST_F(BodyAnswers, ThePlayersReadAndShareTheBodiesDetection) {
    vTeams(0, 3, 1);
    qel::Installed<PlayerServices>::Scope players{&World_rPlayerServices()};
    PlayerServices& services = Players_Services();
    cssAsteroid* faint = pRock(nullptr, cssAsteroid::RESOURCES, 200.0f, -1);
    faint->iFogowar = 1u << (3 * 2);  // a weak detection by team 3 only
    cssAsteroid* unseen = pRock(nullptr, cssAsteroid::PLAIN, 300.0f, -1);
    unseen->iFogowar = 3u << (0 * 2);  // team 0 only
    cssShip* scout = pShip(fighter, 0, 0.0f, 0.0f);
    auto* wing = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {scout}, 0);

    struct Case {
        const char* what;
        cssBodyTransform* body;
        int player;
        bool detected;
    };
    const Case cases[] = {
        {"weakly detected by the player's team", faint, 1, true},
        {"not detected by another team", faint, 0, false},
        {"a player who is not there", faint, 5, false},
        {"a player index out of range", faint, 9, false},
        {"a negative player index", faint, -1, false},
        {"a ship seen by its own team", scout, 0, true},
        {"a formation keeps no detection of its own", wing, 0, false},
        {"no body", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(services.bDetectedBy(c.body, c.player), c.detected) << c.what;
        EXPECT_EQ(runner.bDetectedBy(c.body, c.player), c.detected) << c.what << " (the scripts)";
    }

    services.vSetDetectedBy(faint, 0);
    EXPECT_EQ(faint->iGetDetection(0), 3);
    EXPECT_EQ(faint->iGetDetection(3), 1);  // the other team's state is left alone
    services.vSetDetectedBy(faint, 9);      // out of range: nothing changes
    services.vSetDetectedBy(nullptr, 0);
    EXPECT_EQ(faint->iFogowar, (1u << (3 * 2)) | 3u);

    // Player 1 (team 3) befriends player 2 (team 1) and joins its team.
    EXPECT_EQ(aprPlayers[1]->iSetRelation(aprPlayers[2], 0), 0);
    EXPECT_EQ(aprPlayers[1]->iTeamId, 1);
    EXPECT_EQ(faint->iGetDetection(1), 3);
    EXPECT_TRUE(services.bDetectedBy(faint, 2));
    EXPECT_EQ(unseen->iGetDetection(1), 0);
    EXPECT_FALSE(services.bDetectedBy(unseen, 2));
}

// With the world's answers installed, a hit on a unit alerts it and every
// teammate's ship whose second sensor reaches the victim; a ship farther
// away, one without sensors and an enemy hear nothing.
TEST_F(BodyAnswers, AHitAlertsTheVictimAndTeammatesWithinSecondSensorReach) {
    vTeams(0, 0, 1);
    cssShip* victim = pShip(fighter, 0, 0.0f, 0.0f);
    cssShip* mate = pShip(fighter, 1, 800.0f, 1000.0f);
    cssShip* far = pShip(fighter, 1, 1500.0f, 1000.0f);
    cssShip* blind = pShip(fighter, 0, 10.0f, 0.0f);
    cssShip* enemy = pShip(fighter, 2, 5.0f, 1000.0f);
    for (cssShip* s : {victim, mate, far, blind, enemy}) ASSERT_NE(s->pComputer, nullptr);
    vNotifyUnitAttacked(victim);
    EXPECT_EQ(victim->pComputer->iUnused, 1);
    EXPECT_EQ(mate->pComputer->iUnused, 1);
    EXPECT_EQ(far->pComputer->iUnused, 0);
    EXPECT_EQ(blind->pComputer->iUnused, 0);
    EXPECT_EQ(enemy->pComputer->iUnused, 0);
}

// GAME OVER in the running world weighs what the cargo ships carry and what
// the mining plants store: a player in debt with a base goes on while its
// cargo or its plant's ore pays the debt, and is out without them.
TEST_F(BodyAnswers, GameOverWeighsCargoOnBoardAndAPlantsStoredOre) {
    vTeams(0, 1, 2);
    pRock(&base.type, cssAsteroid::BASE, 0.0f, 0);
    ASSERT_EQ(aprPlayers[0]->prBases.iCount(), 1);
    cssShip* hauler = pShip(cargo, 0, 50.0f, 0.0f);
    ASSERT_FALSE(hauler->frameStats.empty());
    aprPlayers[0]->fResources = -300.0f;
    cssGameOverCondition over;
    int first[8] = {1};
    hauler->frameStats[0].ResourcesOnBoard = 500.0f;
    EXPECT_FALSE(over.bEvaluate(first));  // the load pays the debt
    hauler->frameStats[0].ResourcesOnBoard = 0.0f;
    EXPECT_TRUE(over.bEvaluate(first));
    cssAsteroid* mine = pRock(&plant.type, cssAsteroid::MINE, 100.0f, 0);
    ASSERT_FALSE(mine->frameStats.empty());
    mine->vSetResources(400.0f);
    EXPECT_FALSE(over.bEvaluate(first));  // so does the plant's ore
    mine->vSetResources(100.0f);
    EXPECT_TRUE(over.bEvaluate(first));
}

TEST(WorldServices, ReactionsSeeNavigationPointsAndOwners) {
    WorldHarness world{2};
    cssBodyModel marker;
    marker.name = "marker";
    marker.fRadius = 1.0f;
    auto* first = new cssNavPoint(0, &marker, nullptr, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    auto* second = new cssNavPoint(1, &marker, nullptr, 1, D3DVECTOR(9, 0, 0), D3DVECTOR(9, 0, 1));
    first->bIsRallyPoint = 1;
    second->bRetreatable = 0;
    WorldReactionServices services;
    ASSERT_EQ(services.iNavPointCount(), static_cast<int>(cssNavPoint::NavPoints().size()));
    ASSERT_GE(services.iNavPointCount(), 2);
    const int n = services.iNavPointCount();
    // The list holds the newest point first.
    EXPECT_EQ(services.pNavPointAt(0), second);
    EXPECT_EQ(services.pNavPointAt(1), first);
    EXPECT_EQ(services.pNavPointAt(n), nullptr);
    EXPECT_EQ(services.pNavPointAt(-1), nullptr);
    EXPECT_TRUE(services.bIsRallyPoint(first));
    EXPECT_FALSE(services.bIsRallyPoint(second));
    EXPECT_TRUE(services.bIsRetreatable(first));
    EXPECT_FALSE(services.bIsRetreatable(second));
    EXPECT_FALSE(services.bIsRallyPoint(nullptr));

    // The owners' values come from the world's player records; the ramming
    // share is the personality's, which no player has yet.
    const int savedPlayers = iNumPlayers;
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    vAllocatePlayers(false);
    aprPlayers[1]->iShipAutonomy = 2;
    EXPECT_EQ(services.iShipAutonomy(1), 2);
    EXPECT_FLOAT_EQ(services.fKamikazeFactor(1), 0.0f);
    EXPECT_EQ(services.iShipAutonomy(0), 0);
    EXPECT_EQ(services.iShipAutonomy(7), 0);
    vDestroyPlayers();
    EXPECT_EQ(services.iShipAutonomy(1), 0);  // between worlds
    iNumPlayers = savedPlayers;
    world.vClear();
}

TEST(PlayersComputerServices, SubDoctrinesVictoryAndDeadUnitsComeFromTheRecords) {
    WorldHarness world{2};
    world.players[1].aiSubDoctrine[7] = 3;
    world.players[1].iVictoryState = 1;
    ComputerServices& services = Players_rRoles();
    EXPECT_EQ(services.iSubDoctrine(1, 7), 3);
    EXPECT_EQ(services.iSubDoctrine(1, 6), -1);
    EXPECT_EQ(services.iSubDoctrine(1, 10), -1);  // past the doctrine table
    EXPECT_EQ(services.iSubDoctrine(5, 7), -1);
    EXPECT_EQ(services.iVictoryState(1), 1);
    services.vSetDeadUnits(0, 4);
    services.vSetDeadUnits(9, 4);  // no such player: nothing happens
    EXPECT_EQ(services.iGetDeadUnits(0), 4);
    EXPECT_EQ(services.iGetDeadUnits(9), 0);
}

}  // namespace

// The retreats and refits of the computer's ships go to the owner's nearest
// base that takes them in: the players' search, not a base of nobody.
// SET PLAYABLE AREA gives the world its box: the bodies' box, the runner's
// answers and the asteroids that still collide (those whose x and y lie
// within 20000 of it), each asteroid's contact lists emptied. A box of zero
// width in x is no box, and leaves the asteroids as they are.
TEST(WorldServices, ThePlayableAreaActionSetsTheBoxAndWhichAsteroidsCollide) {
    WorldHarness world{2};
    WorldRunnerServices runner;
    qel::Installed<RunnerServices>::Scope scope{&runner};
    const PlayAreaRecord savedArea = g_PlayArea;
    const WorldPlayBox savedBox = World_rWorld().PlayBox;
    struct Case {
        D3DVECTOR at;
        int kind;
        int collides;
    };
    const Case cases[] = {
        {D3DVECTOR(0, 0, 0), TRANSFORMTYPE_ASTEROID, 1},
        {D3DVECTOR(119999, 0, 0), TRANSFORMTYPE_ASTEROID, 1},
        {D3DVECTOR(120001, 0, 0), TRANSFORMTYPE_ASTEROID, 0},
        {D3DVECTOR(-120000, 0, 0), TRANSFORMTYPE_ASTEROID, 0},  // on the grown edge: not strictly inside
        {D3DVECTOR(0, -69999, 0), TRANSFORMTYPE_ASTEROID, 1},
        {D3DVECTOR(0, 70001, 0), TRANSFORMTYPE_ASTEROID, 0},
        {D3DVECTOR(0, 0, 1e7f), TRANSFORMTYPE_ASTEROID, 1},  // z is not asked
        {D3DVECTOR(1e7f, 0, 0), TRANSFORMTYPE_NAVPOINT, -1},  // not an asteroid: untouched
    };
    std::vector<cssBody*> bodies;
    stcContact contact;
    stcProximity proximity;
    for (const Case& c : cases) {
        cssBody* b = world.pAddMarker(c.kind, 10.0f, c.at);
        b->IsCollidable = c.collides == 1 ? 0 : 1;  // each asteroid's switch has to change
        b->pContacts = &contact;
        b->vSetProximities(&proximity);
        bodies.push_back(b);
    }
    const int untouched = bodies.back()->IsCollidable;

    cssSetPlayableAreaAction area;
    area.DiameterX = 200000.0f;
    area.DiameterY = 100000.0f;
    area.DiameterZ = 200000.0f;
    const int owners[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(area.bExecute(owners));
    EXPECT_TRUE(g_PlayArea.bActive);
    EXPECT_EQ(World_rWorld().PlayBox.fMinX, -100000.0f);
    EXPECT_EQ(World_rWorld().PlayBox.fMaxY, 50000.0f);
    EXPECT_EQ(World_rWorld().PlayBox.fMinZ, -100000.0f);
    EXPECT_TRUE(runner.bIsInPlayArea(D3DVECTOR(100000, -50000, -100000)));
    EXPECT_FALSE(runner.bIsInPlayArea(D3DVECTOR(0, 50000.5f, 0)));
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Case& c = cases[i];
        if (c.collides < 0) {
            EXPECT_EQ(bodies[i]->IsCollidable, untouched);
            EXPECT_EQ(bodies[i]->pContacts, &contact);
            continue;
        }
        EXPECT_EQ(bodies[i]->IsCollidable, c.collides) << i;
        EXPECT_EQ(bodies[i]->pContacts, nullptr) << i;
        EXPECT_EQ(bodies[i]->pGetProximities(), nullptr) << i;
    }

    // A box of no width in x: everywhere is in play and the switches stay.
    bodies[2]->IsCollidable = 1;
    bodies[2]->pContacts = &contact;
    cssSetPlayableAreaAction none;
    none.DiameterY = 500.0f;
    EXPECT_TRUE(none.bExecute(owners));
    EXPECT_FALSE(g_PlayArea.bActive);
    EXPECT_TRUE(runner.bIsInPlayArea(D3DVECTOR(1e9f, 1e9f, 0)));
    EXPECT_EQ(bodies[2]->IsCollidable, 1);
    EXPECT_EQ(bodies[2]->pContacts, &contact);
    bodies[2]->pContacts = nullptr;
    bodies.back()->pContacts = nullptr;
    bodies.back()->vClearProximities();

    EXPECT_STREQ(area.pcDescribe(),
                 "   -Set Playable Area To Center CenterX \"0\" CenterY \"0\" CenterZ \"0\" Diameter DiameterX "
                 "\"200000\" DiameterY \"100000\" DiameterZ \"200000\"");
    g_PlayArea = savedArea;
    World_rWorld().PlayBox = savedBox;
}

TEST(WorldServices, ReactionsSendShipsToTheOwnersNearestBase) {
    CarrierWorld w{CarrierSpec()};
    w.world.bFeedSound = false;
    cssShip* fighter = w.Fighter(D3DVECTOR(0, 0, 1000));
    cssShip* nearer = w.world.pAddShip(&w.carrierModel, &w.carrierType.type, 0, D3DVECTOR(0, 0, 1400),
                                       D3DVECTOR(0, 0, 1401));
    cssShip* enemy = w.world.pAddShip(&w.carrierModel, &w.carrierType.type, 1, D3DVECTOR(0, 0, 1100),
                                      D3DVECTOR(0, 0, 1101));
    WorldReactionServices services;
    EXPECT_EQ(services.prFindNearestBase(fighter, true), nearer);
    EXPECT_EQ(services.prFindNearestBase(fighter, false), nearer);
    nearer->bDestroy(false);
    EXPECT_EQ(services.prFindNearestBase(fighter, false), w.carrier);
    EXPECT_NE(services.prFindNearestBase(fighter, false), enemy);
    EXPECT_EQ(services.prFindNearestBase(nullptr, false), nullptr);
}

// The body list as the behaviour sees it: an attached body moves into the
// world body list one level below its reference, so that the reference moves
// first in every tick; a body attached to itself or to nothing stays put.
TEST(WorldServices, AnAttachedBodyStandsRightAfterItsReferenceOneLevelDeeper) {
    WorldHarness world{1};
    // Bodies another test left in the list are not this test's: the order is
    // checked among the three made here, along the world body list.
    const std::vector<cssBodyTransform*> others = cssBodyTransform::AllBodyTransforms();
    auto ours = [&others] {
        std::vector<cssBodyTransform*> listed, out;
        WorldHarness::vListBodies(listed);
        for (cssBodyTransform* b : listed)
            if (std::find(others.begin(), others.end(), b) == others.end()) out.push_back(b);
        return out;
    };
    world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, D3DVECTOR(0, 0, 0));
    world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, D3DVECTOR(10, 0, 0));
    world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, D3DVECTOR(20, 0, 0));
    const std::vector<cssBodyTransform*> before = ours();
    ASSERT_EQ(before.size(), 3u);
    cssBodyTransform* first = before[0];
    cssBodyTransform* middle = before[1];
    cssBodyTransform* last = before[2];
    WorldBodyList& list = World_rBodyList();
    list.vMove(last, 4);
    list.vAttach(first, last);
    EXPECT_EQ(ours(), (std::vector<cssBodyTransform*>{middle, last, first}));
    EXPECT_EQ(list.iLevel(first), 5);
    // Attached to itself or to nothing: no change.
    list.vAttach(first, first);
    list.vAttach(middle, nullptr);
    EXPECT_EQ(ours(), (std::vector<cssBodyTransform*>{middle, last, first}));
    EXPECT_EQ(list.iLevel(middle), -1);
    list.vMove(middle, 7);
    EXPECT_EQ(list.iLevel(middle), 7);
    // A saved reference finds its body again.
    EXPECT_EQ(list.pFindByReference(list.Reference(last)), last);
    EXPECT_EQ(list.pFindByReference(list.Reference(nullptr)), nullptr);
    world.vClear();
}

namespace {
// The bodies find the world's models by name, without regard to case, each
// through one adapter that later look-ups give again; a name the tables lack
// finds nothing.
TEST(WorldServices, BodiesFindTheWorldsModelsByName) {
    auto* rock = new cssObject(static_cast<const cssObject*>(nullptr));
    std::snprintf(rock->acName, sizeof rock->acName, "%s", "LFGT1X1");
    rock->models.push_back(std::make_unique<cssModel>(nullptr, D3DVECTOR(1, 1, 1), nullptr, false));
    rock->iModelCount = 1;
    rock->models.back()->levels.push_back(new cssModelLevel);
    g_ModelTables.aprModels.vAdd(rock);
    g_ModelTables.aprModels.vTerminate();
    WorldBodyModelNames names;
    const cssBodyModel* found = names.pFindModelByName("lfgt1x1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "LFGT1X1");
    EXPECT_EQ(names.pFindModelByName("LFGT1X1"), found);
    EXPECT_EQ(names.pFindModelByName("LFGT1X2"), nullptr);
    EXPECT_EQ(names.pFindModelByName(""), nullptr);
    vFreeModelTables();
}
}  // namespace
