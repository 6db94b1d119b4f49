// The world's race catalogues: the nine race files written with the game's
// own writer into a temporary folder, read when the world's objects are
// made, linked to the players of a world, and a damaged or missing file
// refused with a message naming it while the other races load.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/foundation/big_file.h"
#include "game/foundation/datawarning.h"
#include "game/models/object.h"
#include "game/models/pod_test_support.h"
#include "game/players/playertable.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "game/world/worlddefinition.h"
#include "game/world/worldraces.h"
#include "tools/qel-pod/samples.h"

namespace {

using namespace podtest;

stcRaceCatalogueKey Key(int key, const char* model) { return stcRaceCatalogueKey{key, model, D3DVECTOR{1, 1, 1}}; }

// Race r's catalogue: one spaceport, r + 1 fighters, one special.
stcRaceCatalogueText Catalogue(int race) {
    stcRaceCatalogueText c;
    c.aSections[RACE_SPACEPORT] = {Key(0, "sprt01.pod")};
    for (int k = 0; k <= race; ++k) c.aSections[RACE_FIGHTER].push_back(Key(k, "lfgt01.pod"));
    c.aSections[RACE_SPECIAL] = {Key(0, "dstr01.pod")};
    return c;
}

class WorldRaces : public PodFixture {
protected:
    std::string savedModels = g_Settings.models_directory;
    std::string savedTmp = g_Settings.tmp_directory;
    int savedPlayers = iNumPlayers;

    void SetUp() override {
        PodFixture::SetUp();
        States_vBuildCatalogue();
        vClearDataWarnings();
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
        std::vector<BigFileSource> members;
        for (const podw::SampleModel& m : podw::SampleModels()) {
            podw::Model model;
            std::string error;
            ASSERT_TRUE(podw::bParseDescription(m.description, model, error));
            members.push_back({m.file, Pod(model.submeshes)});
        }
        OpenArchive("pod.res", members);
        vWriteCatalogues();
    }
    // Every race file as the data generator leaves it, at every level.
    void vWriteCatalogues() {
        for (int i = 0; i < 9; ++i) {
            const int race = i < 3 ? 0 : (i < 6 ? 1 : 2 + (i - 6));
            std::string why;
            ASSERT_TRUE(bWriteRaceCatalogue(Path(kRaceCatalogueFiles[i]).c_str(), Catalogue(race), why)) << why;
        }
    }
    void TearDown() override {
        World_vFreeRaceCatalogues();
        FreeObjList();
        vClearDataWarnings();
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", savedModels.c_str());
        std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", savedTmp.c_str());
        iNumPlayers = savedPlayers;
        StateCache_vReset();
        PodFixture::TearDown();
    }
    void vWriteBytes(const char* file, const std::string& bytes) {
        FILE* f = std::fopen(Path(file).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static int iFighters(int race) { return World_prRace(race) ? World_prRace(race)->prFighter->iLast + 1 : -1; }
};

// The world's objects are the five catalogues, read from the temporary
// folder; a world's players point to the catalogue of their race, and the
// catalogues go with the objects.
TEST_F(WorldRaces, TheWorldsObjectsReadTheFiveCataloguesAndThePlayersPointToThem) {
    std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", dir.c_str());
    // The world opens the model archive of the models folder itself.
    for (BigFileArchive* a : archives) BigFile_Close(a);
    archives.clear();
    std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", dir.c_str());
    // The world definition the objects read beside the catalogues: one
    // without classes.
    std::string why;
    ASSERT_TRUE(WorldDef_bWriteFile(Path("world.ini").c_str(), WorldDefinition{}, why)) << why;
    // The races take their names from the settings: race 0 the second name,
    // race 1 the first, races 2 to 4 the third to the fifth.
    const ScenarioSettings savedNames = g_Settings.Scenario;
    const char* const names[kRaceCount] = {"Greens", "Blues", "Elders", "Others", "Strangers"};
    std::snprintf(g_Settings.Scenario.BluePlanet, sizeof g_Settings.Scenario.BluePlanet, "%s", names[1]);
    std::snprintf(g_Settings.Scenario.GreenPlanet, sizeof g_Settings.Scenario.GreenPlanet, "%s", names[0]);
    std::snprintf(g_Settings.Scenario.Ancients, sizeof g_Settings.Scenario.Ancients, "%s", names[2]);
    std::snprintf(g_Settings.Scenario.Aliens, sizeof g_Settings.Scenario.Aliens, "%s", names[3]);
    std::snprintf(g_Settings.Scenario.Aliens2, sizeof g_Settings.Scenario.Aliens2, "%s", names[4]);
    vCreateObjects("next.scn");
    g_Settings.Scenario = savedNames;
    EXPECT_EQ(iDataWarningCount(), 0);
    for (int race = 0; race < kRaceCount; ++race) {
        ASSERT_NE(World_prRace(race), nullptr) << race;
        EXPECT_EQ(World_prRace(race)->iRace, race);
        EXPECT_STREQ(World_prRace(race)->acRaceName, names[race]);
        EXPECT_EQ(iFighters(race), race + 1) << race;
        const cssObject* port = World_prRace(race)->pGetModel(RACE_SPACEPORT, 0);
        ASSERT_NE(port, nullptr);
        EXPECT_FALSE(bIsPlaceholderModel(port));
        EXPECT_STREQ(port->acName, "sprt01");
        ASSERT_NE(port->pGetModel(0), nullptr);
        EXPECT_GT(port->pGetModel(0)->iTotalVertices, 0) << "the model read from the archive";
    }
    // Every model filed in the world tables, spaceports apart.
    EXPECT_EQ(g_ModelTables.aprSpaceportModels.iCount, kRaceCount);
    EXPECT_EQ(g_ModelTables.aprUnitModels.iCount, (1 + 2 + 3 + 4 + 5) + kRaceCount);
    EXPECT_EQ(World_prRace(5), nullptr);
    EXPECT_EQ(World_prRace(-1), nullptr);

    const WorldStandinLog log = g_WorldStandinLog;
    ASSERT_TRUE(bSetNumPlayers(3, "test"));
    ASSERT_TRUE(bCreateWorld("next.scn"));
    EXPECT_EQ(aprPlayers[0]->prRace, World_prRace(0));
    EXPECT_EQ(aprPlayers[1]->prRace, World_prRace(1));
    EXPECT_EQ(aprPlayers[2]->prRace, World_prRace(0));
    ASSERT_TRUE(bDestroyWorld());
    g_WorldStandinLog = log;

    DestroyObjects();
    for (int race = 0; race < kRaceCount; ++race) EXPECT_EQ(World_prRace(race), nullptr);
    EXPECT_EQ(g_ModelTables.aprModels.iCount, 0);
}

// Without the model archive the world says so once, naming it, and the
// catalogues still keep every slot.
TEST_F(WorldRaces, WithoutTheModelArchiveTheWorldSaysSoAndKeepsEverySlot) {
    std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", dir.c_str());
    std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s/nowhere", dir.c_str());
    testing::internal::CaptureStderr();
    vCreateObjects("next.scn");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("nowhere"), std::string::npos) << said;
    EXPECT_NE(said.find("pod.res"), std::string::npos) << said;
    for (int race = 0; race < kRaceCount; ++race) EXPECT_EQ(iFighters(race), race + 1) << race;
    DestroyObjects();
}

// Races 0 and 1 read the file of their detail level; the alien races have
// one file each.
TEST_F(WorldRaces, RacesZeroAndOneReadTheFileOfTheirDetailLevel) {
    std::string why;
    stcRaceCatalogueText big = Catalogue(0);
    for (int k = 1; k < 6; ++k) big.aSections[RACE_FIGHTER].push_back(Key(k, "lfgt01.pod"));
    ASSERT_TRUE(bWriteRaceCatalogue(Path("ply0med.ini").c_str(), big, why)) << why;
    ASSERT_EQ(World_iLoadRaceCatalogues(dir.c_str(), 1, 1.0f), kRaceCount);
    EXPECT_EQ(iFighters(0), 6);
    ASSERT_EQ(World_iLoadRaceCatalogues(dir.c_str(), 2, 1.0f), kRaceCount);
    EXPECT_EQ(iFighters(0), 1);
}

// The setting "object_types" chooses the files of races 0 and 1: 2 the min
// files, 1 the med files, anything else the max files.
TEST(WorldRaceDetail, ObjectTypesChoosesTheCatalogueFiles) {
    const int saved = g_Settings.Object.object_types;
    const struct {
        int objectTypes;
        const char* race0;
        const char* race1;
    } cases[] = {{0, "ply0max.ini", "ply1max.ini"}, {1, "ply0med.ini", "ply1med.ini"},
                 {2, "ply0min.ini", "ply1min.ini"}, {3, "ply0max.ini", "ply1max.ini"},
                 {-1, "ply0max.ini", "ply1max.ini"}};
    for (const auto& c : cases) {
        g_Settings.Object.object_types = c.objectTypes;
        EXPECT_STREQ(pcRaceCatalogueFile(0, World_iModelDetail()), c.race0) << c.objectTypes;
        EXPECT_STREQ(pcRaceCatalogueFile(1, World_iModelDetail()), c.race1) << c.objectTypes;
        EXPECT_STREQ(pcRaceCatalogueFile(2, World_iModelDetail()), "plyalien0.ini") << c.objectTypes;
    }
    g_Settings.Object.object_types = saved;
}

// A damaged or missing race file is refused with one message naming it: its
// race has no models, every other race loads, and the world goes on.
TEST_F(WorldRaces, ADamagedCatalogueIsRefusedNamingTheFileAndTheOtherRacesLoad) {
    struct Case {
        const char* name;
        const char* file;
        int race;
        std::string bytes;  // empty: the file is removed
        const char* reason;
    };
    const Case cases[] = {
        {"zero byte", "plyalien1.ini", 3, "[fighter]\nfighter0=NAME_OBJ lfgt01.pod" + std::string(1, '\0') + "\n",
         "zero byte"},
        {"no section", "ply1max.ini", 1, "fighter0=NAME_OBJ lfgt01.pod SCALE_OBJ 1 1 1\n", "no [section]"},
        {"empty", "plyalien2.ini", 4, "", "no [section]"},
        {"missing", "plyalien0.ini", 2, std::string(), "missing"},
        {"too large", "ply0max.ini", 0, "[fighter]\n" + std::string(kWorldRaceFileMax, ';'), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vWriteCatalogues();
        if (std::string(c.name) == "missing")
            std::remove(Path(c.file).c_str());
        else
            vWriteBytes(c.file, c.bytes);
        vClearDataWarnings();
        testing::internal::CaptureStderr();
        EXPECT_EQ(World_iLoadRaceCatalogues(dir.c_str(), 2, 1.0f), kRaceCount - 1);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(iDataWarningCount(), 1) << said;
        EXPECT_NE(said.find(c.file), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        for (int race = 0; race < kRaceCount; ++race) {
            ASSERT_NE(World_prRace(race), nullptr);
            EXPECT_EQ(iFighters(race), race == c.race ? 0 : race + 1) << race;
        }
    }
}

// A key that names no plain model file keeps its slot with a placeholder,
// with a message naming the file; the keys after it keep their numbers.
TEST_F(WorldRaces, AKeyNamingNoPlainModelFileKeepsItsSlotWithAPlaceholder) {
    stcRaceCatalogueText c = Catalogue(2);
    ASSERT_EQ(c.aSections[RACE_FIGHTER].size(), 3u);
    std::string why;
    ASSERT_TRUE(bWriteRaceCatalogue(Path("plyalien0.ini").c_str(), c, why)) << why;
    // The middle fighter turned into a path by hand, as a damaged copy would hold it.
    std::string text;
    {
        FILE* f = std::fopen(Path("plyalien0.ini").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    const size_t at = text.find("fighter1=NAME_OBJ lfgt01.pod");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::strlen("fighter1=NAME_OBJ lfgt01.pod"), "fighter1=NAME_OBJ ..\\x\\lfgt01.pod");
    vWriteBytes("plyalien0.ini", text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(World_iLoadRaceCatalogues(dir.c_str(), 2, 1.0f), kRaceCount);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("plyalien0.ini"), std::string::npos) << said;
    ASSERT_EQ(iFighters(2), 3);
    EXPECT_FALSE(bIsPlaceholderModel(World_prRace(2)->pGetModel(RACE_FIGHTER, 0)));
    EXPECT_TRUE(bIsPlaceholderModel(World_prRace(2)->pGetModel(RACE_FIGHTER, 1)));
    EXPECT_FALSE(bIsPlaceholderModel(World_prRace(2)->pGetModel(RACE_FIGHTER, 2)));
}

}  // namespace
