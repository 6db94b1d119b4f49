// The player's save record: a full record in both forms re-saved byte for
// byte, older versions read by their rules, the load-time corrections and
// the edit-mode zeros, and crafted counts refused with the player unchanged.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/foundation/qelerror.h"
#include "game/players/personality.h"
#include "game/players/players.h"
#include "game/players/research_test_support.h"
#include "game/world/testing/savedbytes.h"

namespace {

// Three personality records the player services hand out by type.
class PersonalityServices : public ResearchServices {
public:
    AIPersonality records[kPersonalityTypes];
    AIPersonality* pGetPersonality(int type) override {
        return type >= 0 && type < kPersonalityTypes ? &records[type] : nullptr;
    }
};

class PlayerRecord : public ResearchWorld {
protected:
    RaceListsScope race0{0};
    // The race's hero is the fixture's (players copy it); it goes before the
    // race lists, which free only their nodes.
    std::unique_ptr<cssHero> hero = std::make_unique<cssHero>();
    TestUnitType fighter{SHIP_FIGHTER, 75, 60, 1, 6, 3, 2};
    TestUnitType carrier{SHIP_CAPITAL, 89, 60, 1, 6, 3, 2};
    int savedEdit = g_Settings.Scenario.flag_scenario_edit_mode;

    PlayerRecord() {
        std::snprintf(fighter.type.acName, sizeof fighter.type.acName, "Wasp");
        std::snprintf(carrier.type.acName, sizeof carrier.type.acName, "Hive");
        fighter.type.iCategory = carrier.type.iCategory = 0;
        race0.vAddType(&fighter.type);
        race0.vAddType(&carrier.type);
        std::snprintf(hero->acName, sizeof hero->acName, "Ace");
        race0.vAddHero(hero.get());
    }
    ~PlayerRecord() override {
        g_Settings.Scenario.flag_scenario_edit_mode = savedEdit;
        // The table's lists own their records: the types are the fixture's.
        for (cssNode* n = g_GameTables.apUnitTypes[0]; n; n = n->pNext) n->pData = nullptr;
    }

    // A player with something in every row.
    void vFill(cssPlayer& p, int seed) {
        p.iSupportUnits = 40 + seed;
        p.iDeadUnits = 3;
        p.iDeadSpys = 1;
        p.iResearchUnits = 7;
        p.iSpyUnits = 2;
        p.iBonusSU = 5;
        p.fBonusResearchSU = 0.25f;
        p.fBuildSpeedUp = 1.5f;
        p.iNextSuBack = 321;
        p.iVictoryState = seed % 2;
        std::snprintf(p.acPlayerName, sizeof p.acPlayerName, "Captain \"%d\"", seed);
        p.fResources = 1234.5f + static_cast<float>(seed);
        p.fResearchResources = 12.25f;
        p.fTotalResources = 5000.0f;
        p.iShipsKilled = 9;
        p.protosResearched = 2;
        p.iMaxResearch = 2;
        p.resourcesSpentOnTech = 77.5f;
        p.resourcesSpentOnArmy = 66.5f;
        vGiveTree(p, {{1, "a"}, {2, "b"}});
        p.prCurrentResearch = p.prFindResearch(2);
        p.fResearchTime = 3.5f;
        p.bResearchPaused = 1;
        p.iCapitalDoctrine = 4;
        for (int i = 0; i < kPlayerDoctrineSlots; ++i) {
            p.afRetreatAtDamage[i] = 0.1f * static_cast<float>(i);
            p.aiDefaultFormation[i] = 30 + i;
            p.aiSubDoctrine[i] = i % 3;
        }
        p.prBuilt = {&fighter.type, &carrier.type};
        p.prCaptured = {&carrier.type};
        p.iLastHeroClass = 4;
        if (cssHero* hero = p.prFindHeroByName("Ace")) hero->iKills = 6 + seed;
        auto objective = std::make_unique<stcMissionObjective>();
        objective->iId = 3;
        std::snprintf(objective->acSummary, sizeof objective->acSummary, "Hold");
        p.prObjectives.push_back(std::move(objective));
        p.abIsNeutral[seed % 8] = 1;
        stcSighting sighting;
        sighting.uUpdate = 4000000000u;
        sighting.iFleetValue = 12;
        sighting.rLocation = D3DVECTOR(1, 2, 3);
        p.prSightings.push_back(sighting);
        p.prAISightings.push_back(sighting);
        p.rFleetLot = D3DVECTOR(4, 5, 6);
        if (seed % 2) {
            p.prAIState = std::make_unique<stcAIState>();
            p.prAIState->rMainForceLocation[2] = D3DVECTOR(7, 8, 9);
            p.prAIState->iEvaluateFormations = 5;
            p.prAIState->iReevaluateStage = 3;
        }
    }

    std::string sSaved(const cssPlayer& p, bool compact) {
        return sSavedBytes(compact, [&](cssStream& s) { p.vSaveStats(s); });
    }
    bool bLoad(cssPlayer& p, const std::string& bytes, bool compact) {
        return bLoadedBytes(compact, bytes, [&](cssStream& s) {
            p.vLoadStats(s);
            return !s.bFailed();
        });
    }
};

TEST_F(PlayerRecord, EightPlayersResaveByteForByteInBothForms) {
    vAllocate(8);
    for (int i = 0; i < 8; ++i) {
        vGiveTree(P(i), {{1, "a"}, {2, "b"}});
        P(i).vInitHeroes();
        vFill(P(i), i);
    }
    for (bool compact : {false, true}) {
        std::string first;
        for (int i = 0; i < 8; ++i) first += sSaved(P(i), compact);
        // Into fresh players of a new world, then saved again.
        std::vector<std::string> each;
        for (int i = 0; i < 8; ++i) each.push_back(sSaved(P(i), compact));
        vDestroyPlayers();
        vAllocate(8);
        std::string second;
        for (int i = 0; i < 8; ++i) {
            vGiveTree(P(i), {{1, "a"}, {2, "b"}});
            P(i).vInitHeroes();
            ASSERT_TRUE(bLoad(P(i), each[static_cast<size_t>(i)], compact)) << i << " compact " << compact;
            second += sSaved(P(i), compact);
        }
        EXPECT_EQ(first, second) << "compact " << compact;
        EXPECT_STREQ(P(3).acPlayerName, "Captain '3'");
        EXPECT_EQ(P(3).prCurrentResearch, P(3).prFindResearch(2));
        EXPECT_EQ(P(3).prBuilt, (std::vector<cssUnitType*>{&fighter.type, &carrier.type}));
        ASSERT_TRUE(P(3).prAIState);
        EXPECT_EQ(P(3).prAIState->iEvaluateFormations, 5);
        EXPECT_EQ(P(3).prAIState->iReevaluateStage, 3);
        EXPECT_FALSE(P(2).prAIState);  // saved without one, loaded without one
        ASSERT_NE(P(4).prFindHeroByName("Ace"), nullptr);
        EXPECT_EQ(P(4).prFindHeroByName("Ace")->iKills, 10);
        EXPECT_EQ(P(5).prSightings.front().uUpdate, 4000000000u);
        if (compact) continue;
        // Refill for the compact pass from the reloaded world.
        for (int i = 0; i < 8; ++i) {
            P(i).prObjectives.clear();
            vFill(P(i), i);
        }
    }
}

// A hand-written record of an older version, as that version wrote it.
std::string OldRecord(int v) {
    std::string t = std::to_string(v) + "\n";
    t += " iSupportUnits: 40 iDeadUnits: 3 iDeadSpys: 1 iResearchUnits: 7 iSpyUnits: 2 iBonusSU: 5\n";
    t += " fBonusResearchSU: 0.25 fBonusSpySU: 0. bIsSpyable: 1 bShowStats: 1 iNextSuBack: 321 iMinSuBack: 100"
         " iMaxSuBack: 1000\n";
    t += " fSuSpeedUp: 0. fBuildSpeedUp: 0.5 fResearchSpeedUp: 1. iAutoRepair: 0 bCanBuild: 1 bUsePlayArea: 1"
         " iVictoryState: 0 iTeamId: 1\n";
    t += " Player name: \"Old\"\n Player Resources: 900.";
    if (v > 9) t += " fResearchResources: 12.25";
    t += "\n Player Total Resources: 5000. Player Ships Killed: 9 Player Ships Destroyed: 0 Player Largest fleet: 0"
         " Player ships built: 0 Research Done: 4 Max Research: 6";
    if (v < 7) t += " 1. 2. 3.";
    t += " basesDestroyed: 0 basesLost: 0 basesBuilt: 0 shipsCaptured: 0 techLevel: 0";
    if (v > 7) t += " resourcesSpentOnArmy: 66.5 resourcesSpentOnTech: 77.5 protosResearched: 2";
    t += "\n CurrentResearch: 2 fResearchTime: 3.5 bResearchOwner: 1";
    if (v > 5) t += " bResearchPaused: 1 bBuildPaused: 0";
    t += "\n iLogo: 1 bIsAI: 0 iPlayerDoctrine: 0 iFighterDoctrine: 2";
    if (v > 1) t += " iCapitalDoctrine: 4";
    t += " iSupportDoctrine: 2 iShipAutonomy: 0\n DOCTRINENUMBER: 2\n";
    for (int i = 0; i < 2; ++i) {
        t += " afRetreatAtDamage: 0.5 aiRefit: 1 aiRepairRange: 2 aiDefaultFormation: " + std::to_string(i * 7) +
             " afGroupAttackValue: 9.";
        if (v > 2) t += " aiSubDoctrine: 1";
        t += "\n";
    }
    t += " Built: 1\n \"Wasp\"\n 0\n Captured: 1\n \"Nobody\"\n 0\n iLastHeroClass: 4\n Heros: 0\n Objectives: 0\n";
    t += "1\n iNumLogEntries: 0 PLAYER_NUM_MAX: 8";
    for (int i = 0; i < 8; ++i) t += std::string(v < 9 ? " 77" : "") + " abIsNeutral: " + (i == 2 ? "1" : "0");
    if (v < 9) t += " \"old text\"";
    t += "\n prAISightings: 0\n prSightings: 0\n bPersistantFleet: 0 rFleetLot:  ( 4. , 5. , 6. ) "
         " rFleetLotFace:  ( 0. , 0. , 0. )  iOldMood: 1\n rMainForceLocation: 1\n";
    for (int i = 0; i < 8; ++i) t += " rMainForceLocation:  ( " + std::to_string(i) + ". , 0. , 0. ) \n";
    t += " iEvaluateManpower: 5 iEvaluateFormations: 6 iActiveArtil: 7";
    if (v > 3) t += " iDestructionProbeTime: 8";
    if (v > 4) t += " iReevaluateStage: 9";
    return t + "\n";
}

TEST_F(PlayerRecord, OlderVersionsLoadByTheirRules) {
    vAllocate(2);
    for (int v : {10, 9, 7, 5, 3, 1}) {
        cssPlayer& p = P(1);
        vGiveTree(p, {{1, "a"}, {2, "b"}});
        p.prAIState.reset();
        p.fResearchResources = 1.5f;
        p.resourcesSpentOnArmy = p.resourcesSpentOnTech = 42.0f;
        p.protosResearched = 42;
        p.bResearchPaused = p.bBuildPaused = 0;
        p.iCapitalDoctrine = 42;
        p.afGroupAttackValue[0] = 0.75f;
        p.aiSubDoctrine[0] = 2;
        std::fill(std::begin(p.abIsNeutral), std::end(p.abIsNeutral), 0);
        ASSERT_TRUE(bLoad(p, OldRecord(v), false)) << "version " << v;
        EXPECT_FLOAT_EQ(p.fResearchResources, v > 9 ? 12.25f : 1.5f) << v;
        EXPECT_FLOAT_EQ(p.resourcesSpentOnTech, v > 7 ? 77.5f : 42.0f) << v;
        EXPECT_EQ(p.protosResearched, v > 7 ? 2 : 42) << v;
        EXPECT_EQ(p.bResearchPaused, v > 5 ? 1 : 0) << v;
        EXPECT_EQ(p.iCapitalDoctrine, v > 1 ? 4 : 42) << v;
        EXPECT_EQ(p.aiSubDoctrine[0], v > 2 ? 1 : 2) << v;
        EXPECT_EQ(p.iResearchDone, 4) << v;
        EXPECT_EQ(p.abIsNeutral[2], 1) << v;
        EXPECT_EQ(p.abIsNeutral[3], 0) << v;
        // Corrections of every version: speed-ups at least 1, formation 0
        // becomes 25, the group attack value stays the constructor's.
        EXPECT_FLOAT_EQ(p.fBuildSpeedUp, 1.0f) << v;
        EXPECT_EQ(p.aiDefaultFormation[0], 25) << v;
        EXPECT_EQ(p.aiDefaultFormation[1], 7) << v;
        EXPECT_FLOAT_EQ(p.afGroupAttackValue[0], 0.75f) << v;
        EXPECT_EQ(p.prCurrentResearch, p.prFindResearch(2)) << v;
        EXPECT_EQ(p.prBuilt, std::vector<cssUnitType*>{&fighter.type}) << v;  // known names only
        EXPECT_TRUE(p.prCaptured.empty()) << v;
        EXPECT_STREQ(p.acPlayerName, "Old");
        ASSERT_TRUE(p.prAIState) << v;
        EXPECT_EQ(p.prAIState->iEvaluateManpower, 0) << v;
        EXPECT_EQ(p.prAIState->rMainForceLocation[3].x, 3.0f) << v;
        EXPECT_EQ(p.prAIState->iDestructionProbeTime, v > 3 ? 8 : 0) << v;
        EXPECT_EQ(p.prAIState->iReevaluateStage, v > 4 ? 9 : 0) << v;
        // Read as written, it now saves as the current version.
        const std::string resaved = sSaved(p, false);
        EXPECT_EQ(resaved.substr(0, 3), "10\n");
        EXPECT_NE(resaved.find(" fResearchResources: "), std::string::npos);
    }
    // A network game keeps the seat's team and name; the logo follows the team.
    research.bNetwork = true;
    P(1).iTeamId = 3;
    ASSERT_TRUE(bLoad(P(1), OldRecord(10), false));
    EXPECT_EQ(P(1).iTeamId, 3);
    EXPECT_EQ(P(1).iLogo, 3);
    EXPECT_STREQ(P(1).acPlayerName, "Old");  // kept from before
}

// "Force Computer Players" makes a loaded player a computer player in a game
// seated from the setup (the front end's or a network game's), and only
// there; the stored flag stands otherwise.
TEST_F(PlayerRecord, TheDebugSwitchForcesComputerPlayersOnlyInGamesSeatedFromTheSetup) {
    vAllocate(2);
    struct Case {
        const char* name;
        bool network;
        int setupSlot, force, stored, expected;
    } cases[] = {
        {"scenario, forced", false, -1, 1, 0, 0},
        {"scenario, stored computer", false, -1, 0, 1, 1},
        {"front end, forced", false, 0, 1, 0, 1},
        {"front end, not forced", false, 0, 0, 0, 0},
        {"network, forced", true, -1, 1, 0, 1},
        {"network, stored computer", true, -1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        vFill(P(1), 1);
        P(1).bIsAI = c.stored;
        const std::string bytes = sSaved(P(1), false);
        P(1).bIsAI = 1 - c.expected;
        research.bNetwork = c.network;
        research.iSetupSlot = c.setupSlot;
        g_BodyTuning.bForceComputerPlayers = c.force;
        ASSERT_TRUE(bLoad(P(1), bytes, false)) << c.name;
        EXPECT_EQ(P(1).bIsAI, c.expected) << c.name;
    }
}

// The loader writes both personality prints once the whole record is in:
// they see the loaded computer flag. A refused record writes none.
TEST_F(PlayerRecord, ALoadedRecordRewritesThePersonalityPrintsAfterwards) {
    vAllocate(2);
    vFill(P(1), 1);
    P(1).bIsAI = 1;
    const std::string bytes = sSaved(P(1), true);
    P(1).bIsAI = 0;
    PersonalityServices personalities;
    qel::Installed<PlayerServices>::Scope personalityScope{&personalities};
    AIPersonality& personality = personalities.records[0];
    personality.iResearchLevel = 3;
    personality.fGuardSpeedFactor = 0.5f;
    DebugSwitches prints;
    prints.print_on_ai_res = 1;
    prints.print_on_ai_build = 1;
    qel::Installed<DebugSwitches>::Scope printScope{&prints};
    const std::string old = std::filesystem::current_path().string();
    char folder[] = "/tmp/qel_printsXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::filesystem::current_path(folder);
    auto read = [](const char* name) {
        std::ifstream in(name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(bLoad(P(1), bytes, true));
    const std::string name = P(1).acPlayerName;
    EXPECT_EQ(read("airesprint.txt"), name + " - Settings\nResearchLevel: 3\nCombatFactor: 0.000000\n"
                                      "SupportFactor: 0.000000\nCostFactor: 0.000000\nTimeFactor: 0.000000\n"
                                      "BonusFactor: 0.000000\nEnd Settings\n");
    EXPECT_NE(read("aibuildprint.txt").find(name + " - Settings\nPatrolCombatFactor: 0.000000\n"), std::string::npos);
    EXPECT_NE(read("aibuildprint.txt").find("GuardSpeedFactor: 0.500000\n"), std::string::npos);
    std::filesystem::remove("airesprint.txt");
    std::filesystem::remove("aibuildprint.txt");
    P(1).bIsAI = 0;
    EXPECT_FALSE(bLoad(P(1), bytes.substr(0, bytes.size() / 2), true));
    EXPECT_FALSE(std::filesystem::exists("airesprint.txt"));
    EXPECT_FALSE(std::filesystem::exists("aibuildprint.txt"));
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
    P(1).prPersonality = nullptr;
}

// A loaded player takes the personality of its saved doctrine, whatever it
// had before the load: a defensive and an expansionist computer player stay
// what they were; a doctrine outside the three types takes the aggressive one
// and is kept as it was read.
TEST_F(PlayerRecord, ALoadedPlayerTakesThePersonalityOfItsDoctrine) {
    vAllocate(2);
    PersonalityServices personalities;
    qel::Installed<PlayerServices>::Scope personalityScope{&personalities};
    const struct {
        const char* what;
        int doctrine, personality;
    } cases[] = {{"defensive", 1, 1}, {"expansionist", 2, 2}, {"aggressive", 0, 0}, {"out of range", 7, 0},
                 {"negative", -1, 0}};
    vFill(P(1), 1);
    P(1).bIsAI = 1;
    for (bool compact : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (compact ? " compact" : " text"));
            P(1).iPlayerDoctrine = c.doctrine;
            P(1).prPersonality = &personalities.records[c.personality];
            const std::string bytes = sSaved(P(1), compact);
            // Whatever it held before the load.
            P(1).prPersonality = &personalities.records[(c.personality + 1) % kPersonalityTypes];
            P(1).prObjectives.clear();
            ASSERT_TRUE(bLoad(P(1), bytes, compact));
            EXPECT_EQ(P(1).prPersonality, &personalities.records[c.personality]);
            EXPECT_EQ(P(1).iPlayerDoctrine, c.doctrine);
            EXPECT_EQ(sSaved(P(1), compact), bytes);
        }
    P(1).prPersonality = nullptr;
}

// The text form of the first rows: the version on its own line, the
// support units, flags and speed-ups under bare labels, the name on its own
// line, the resources and the statistics, with one blank before each label
// that follows a value and no other line end.
TEST_F(PlayerRecord, TheFirstRowsAreWrittenUnderTheirOwnLabelsAndLineEnds) {
    vAllocate(2);
    cssPlayer& p = P(1);
    vGiveTree(p, {{1, "a"}, {2, "b"}});
    p.iSupportUnits = 40;
    p.iDeadUnits = -3;
    p.iDeadSpys = 1;
    p.iResearchUnits = 7;
    p.iSpyUnits = 2;
    p.iBonusSU = 5;
    p.fBonusResearchSU = 0.25f;
    p.fBonusSpySU = 0.0f;
    p.bIsSpyable = 1;
    p.bShowStats = 0;
    p.iNextSuBack = 321;
    p.iMinSuBack = 100;
    p.iMaxSuBack = 1000;
    p.fSuSpeedUp = 1.5f;
    p.fBuildSpeedUp = 2.0f;
    p.fResearchSpeedUp = 1.0f;
    p.iAutoRepair = 0;
    p.bCanBuild = 1;
    p.bUsePlayArea = 1;
    p.iVictoryState = -1;
    p.iTeamId = 2;
    std::snprintf(p.acPlayerName, sizeof p.acPlayerName, "Red");
    p.fResources = 900.0f;
    p.fResearchResources = 12.25f;
    p.fTotalResources = 5000.0f;
    p.iShipsKilled = 9;
    p.iShipsDestroyed = 8;
    p.iLargestFleet = 7;
    p.iShipsBuilt = 6;
    p.iResearchDone = 4;
    p.iMaxResearch = 2;
    p.basesDestroyed = 1;
    p.basesLost = 2;
    p.basesBuilt = 3;
    p.shipsCaptured = 4;
    p.techLevel = 5;
    p.resourcesSpentOnArmy = 66.5f;
    p.resourcesSpentOnTech = 77.5f;
    p.protosResearched = 2;
    p.prCurrentResearch = nullptr;
    const std::string expected =
        "10\n"
        "iSupportUnits40 iDeadUnits-3 iDeadSpys1 iResearchUnits7 iSpyUnits2 iBonusSU5"
        " fBonusResearchSU0.25 fBonusSpySU0. bIsSpyable1 bShowStats0 iNextSuBack321 iMinSuBack100 iMaxSuBack1000"
        " fSuSpeedUp1.5 fBuildSpeedUp2. fResearchSpeedUp1. iAutoRepair0 bCanBuild1 bUsePlayArea1 iVictoryState-1"
        " iTeamId2"
        " Player name: \"Red\"\n"
        "Player Resources: 900. fResearchResources: 12.25"
        " Player Total Resources: 5000. Player Ships Killed: 9 Player Ships Destroyed: 8 Player Largest fleet: 7"
        " Player ships built: 6 Research Done: 4 Max Research: 2 basesDestroyed: 1 basesLost: 2 basesBuilt: 3"
        " shipsCaptured: 4 techLevel: 5 resourcesSpentOnArmy: 66.5 resourcesSpentOnTech: 77.5 protosResearched: 2"
        " CurrentResearch: -1";
    const std::string text = sSaved(p, false);
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // It reads back whole, every value in its place.
    cssPlayer& q = P(0);
    vGiveTree(q, {{1, "a"}, {2, "b"}});
    ASSERT_TRUE(bLoad(q, text, false));
    EXPECT_EQ(q.iDeadUnits, -3);
    EXPECT_EQ(q.iVictoryState, -1);
    EXPECT_EQ(q.iMaxSuBack, 1000);
    EXPECT_FLOAT_EQ(q.fSuSpeedUp, 1.5f);
    EXPECT_STREQ(q.acPlayerName, "Red");
    EXPECT_FLOAT_EQ(q.fResearchResources, 12.25f);
    EXPECT_EQ(q.techLevel, 5);
    EXPECT_EQ(q.protosResearched, 2);
}

// The saved built and captured types are added after what the player
// already lists, in their saved order, each type once.
TEST_F(PlayerRecord, LoadedBuiltAndCapturedTypesGoAfterWhatIsListed) {
    vAllocate(2);
    vFill(P(1), 1);
    P(1).prBuilt = {&carrier.type};
    P(1).prCaptured = {&fighter.type, &carrier.type};
    for (bool compact : {false, true}) {
        const std::string bytes = sSaved(P(1), compact);
        cssPlayer& p = P(0);
        vFill(p, 0);
        p.prBuilt = {&fighter.type};
        p.prCaptured = {&carrier.type};
        ASSERT_TRUE(bLoad(p, bytes, compact)) << compact;
        EXPECT_EQ(p.prBuilt, (std::vector<cssUnitType*>{&fighter.type, &carrier.type})) << compact;
        EXPECT_EQ(p.prCaptured, (std::vector<cssUnitType*>{&carrier.type, &fighter.type})) << compact;
        p.prObjectives.clear();
    }
}

TEST_F(PlayerRecord, EditModeSavesZerosAndTheResourcesAsTheTotal) {
    vAllocate(2);
    vGiveTree(P(1), {{1, "a"}, {2, "b"}});
    vFill(P(1), 1);
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    const std::string text = sSaved(P(1), false);
    for (const char* zero : {" iDeadUnits0 ", " iNextSuBack0 ", " iVictoryState0 ", " Player Ships Killed: 0 ",
                             " resourcesSpentOnTech: 0. ", " protosResearched: 0 "})
        EXPECT_NE(text.find(zero), std::string::npos) << zero;
    EXPECT_NE(text.find(" Player Total Resources: 1235.5 "), std::string::npos);
    // No computer player: the flag 0, and loading it makes none.
    P(0).prAIState.reset();
    vGiveTree(P(0), {{1, "a"}});
    const std::string none = sSaved(P(0), false);
    EXPECT_NE(none.find(" rMainForceLocation: 0"), std::string::npos);
    ASSERT_TRUE(bLoad(P(0), none, false));
    EXPECT_FALSE(P(0).prAIState);
}

// The record keeps only part of a computer player's working record (not
// its group sizes, wanted units, fleet strength or main-force leader): a
// player read from it plans alike whether it had a working record before
// the load or none, and a record without one leaves it none.
TEST_F(PlayerRecord, ALoadedComputerPlayerKeepsNothingOfItsWorkingRecordBeforeTheLoad) {
    vAllocate(3);
    for (int i = 0; i < 3; ++i) vGiveTree(P(i), {{1, "a"}, {2, "b"}});
    vFill(P(1), 1);
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        const std::string bytes = sSaved(P(1), compact);
        // Player 0 had none; player 2 has one from a game played before.
        P(0).prAIState.reset();
        P(2).prAIState = std::make_unique<stcAIState>();
        stcAIState& before = *P(2).prAIState;
        std::fill(std::begin(before.aiGroupSize), std::end(before.aiGroupSize), 4);
        before.aiWantedUnits[1][26] = 9;
        before.iFleetStrength = 500;
        before.fPatrolRadius = 7000.0f;
        before.iEvaluateManpower = 800;
        for (int i : {0, 2}) {
            P(i).prObjectives.clear();
            ASSERT_TRUE(bLoad(P(i), bytes, compact)) << i;
            ASSERT_TRUE(P(i).prAIState) << i;
        }
        const stcAIState& fresh = *P(0).prAIState;
        const stcAIState& reused = *P(2).prAIState;
        for (int g = 0; g < kAIGroupKinds; ++g) {
            EXPECT_EQ(fresh.aiGroupSize[g], 0) << g;
            EXPECT_EQ(reused.aiGroupSize[g], 0) << g;
        }
        EXPECT_EQ(reused.aiWantedUnits[1][26], 0);
        EXPECT_EQ(reused.iFleetStrength, 0);
        EXPECT_EQ(reused.fPatrolRadius, 0.0f);
        EXPECT_EQ(reused.iEvaluateManpower, 0);
        EXPECT_EQ(reused.iEvaluateFormations, 5);
        EXPECT_EQ(reused.iReevaluateStage, fresh.iReevaluateStage);
        EXPECT_EQ(reused.rMainForceLocation[2].z, 9.0f);
        EXPECT_EQ(sSaved(P(0), compact), sSaved(P(2), compact));
    }
    // A record without one: the player that had one has none after.
    P(0).prAIState.reset();
    const std::string none = sSaved(P(0), false);
    P(2).prObjectives.clear();
    ASSERT_TRUE(bLoad(P(2), none, false));
    EXPECT_FALSE(P(2).prAIState);
}

TEST_F(PlayerRecord, CraftedCountsAndShortRecordsAreRefusedWithThePlayerUnchanged) {
    vAllocate(2);
    vGiveTree(P(1), {{1, "a"}, {2, "b"}});
    vFill(P(1), 1);
    const std::string good = sSaved(P(1), false);
    auto replaced = [&](const char* from, const char* to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, std::strlen(from), to);
    };
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"doctrine slots 11", replaced(" DOCTRINENUMBER: 10", " DOCTRINENUMBER: 11")},
        {"doctrine slots -1", replaced(" DOCTRINENUMBER: 10", " DOCTRINENUMBER: -1")},
        {"built 2000000000", replaced(" Built: 2", " Built: 2000000000")},
        {"captured -3", replaced(" Captured: 1", " Captured: -3")},
        {"heroes -1", replaced(" Heros: 0", " Heros: -1")},
        {"objectives 5000", replaced(" Objectives: 1", " Objectives: 5000")},
        {"neutral flags 65", replaced(" PLAYER_NUM_MAX: 8", " PLAYER_NUM_MAX: 65")},
        {"sightings huge", replaced(" prSightings: 1", " prSightings: 99999999")},
        {"more sightings than written", replaced(" prSightings: 1", " prSightings: 2")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"unterminated name", replaced(" Player name: \"Captain '1'\"", " Player name: \"Captain")},
    };
    cssPlayer& p = P(0);
    vGiveTree(p, {{1, "a"}, {2, "b"}});
    vFill(p, 4);
    const std::string before = sSaved(p, false);
    for (const auto& b : bad) {
        EXPECT_FALSE(bLoad(p, b.text, false)) << b.name;
        EXPECT_EQ(sSaved(p, false), before) << b.name;
    }
    // The same in the compact form: a count past its bound.
    vFill(P(1), 1);
    std::string compact = sSaved(P(1), true);
    EXPECT_FALSE(bLoad(p, compact.substr(0, compact.size() - 9), true));
    EXPECT_EQ(sSaved(p, false), before);
}

}  // namespace
