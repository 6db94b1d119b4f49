// The race catalogues: model files written with the project's writer and
// read back into catalogues and the world tables over the sample models, the
// used-model list with its placeholders and swaps, the render state family
// of a model name, and the refusals of bad input.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/datawarning.h"
#include "game/foundation/qelstream.h"
#include "game/models/object.h"
#include "game/models/pod_test_support.h"
#include "game/players/race.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/shell/config/settings.h"
#include "tools/qel-pod/samples.h"

namespace {

using namespace podtest;

// Builds one catalogue record with the same scale on all three axes. The key is the number that
// follows the section name in the file, so key 5 under the fighters is read as fighter5.
stcRaceCatalogueKey RaceKey(int key, const char* model, float scale = 1.0f) {
    return stcRaceCatalogueKey{key, model, D3DVECTOR{scale, scale, scale}};
}

// A catalogue of the sample models: one of each kind, and seven fighters.
stcRaceCatalogueText SampleRaceCatalogue(const char* fighter, const char* port) {
    // Even fighter slots take the given model and odd ones hfgt01, so a test can tell neighbouring
    // slots apart: slot 2 is the caller's fighter, slot 5 is hfgt01. With one spaceport and one
    // model in each of the six other sections, a full load gives 14 models.
    stcRaceCatalogueText c;
    // The spaceport and the capital ship are written at scale 2, so the loader's halving brings
    // them back to the loader's own scale and shows up in the scale checks.
    c.aSections[RACE_SPACEPORT] = {RaceKey(0, port, 2.0f)};
    for (int k = 0; k < 7; ++k) c.aSections[RACE_FIGHTER].push_back(RaceKey(k, k % 2 ? "hfgt01.pod" : fighter));
    c.aSections[RACE_STELLAR] = {RaceKey(0, "dstr01.pod", 2.0f)};
    c.aSections[RACE_TRANSPORT] = {RaceKey(0, "hfgt01.pod")};
    c.aSections[RACE_MINING] = {RaceKey(0, "ast1.pod")};
    c.aSections[RACE_PERSONNEL] = {RaceKey(0, "lfgt01.pod")};
    c.aSections[RACE_SATELLITE] = {RaceKey(0, "sprt01.pod")};
    c.aSections[RACE_SPECIAL] = {RaceKey(0, "dstr01.pod")};
    return c;
}

// The loaders work on process-wide state: the settings, the world tables, the object list and the
// state cache. SetUp therefore prepares that state and TearDown puts it back, so no test starts
// with another's models.
class RaceTest : public PodFixture {
protected:
    // Copied when the fixture is constructed, which is before SetUp overwrites the setting.
    std::string savedModels = g_Settings.models_directory;
    // Held by pointer so that the references NewRace hands out stay valid when a later call makes
    // the vector grow.
    std::vector<std::unique_ptr<stcRace>> races;

    void SetUp() override {
        PodFixture::SetUp();
        States_vBuildCatalogue();
        vClearDataWarnings();
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
        std::vector<BigFileSource> members;
        for (const podw::SampleModel& m : podw::SampleModels()) {
            podw::Model model;
            std::string error;
            // A fatal failure here leaves SetUp before the archive is opened. GoogleTest then
            // skips the test body but still runs TearDown.
            ASSERT_TRUE(podw::bParseDescription(m.description, model, error));
            // The archive member keeps the sample's own file name, since the catalogues ask for
            // models by that name.
            members.push_back({m.file, Pod(model.submeshes)});
        }
        OpenArchive("pod.res", members);
    }
    void TearDown() override {
        // The races go first because the world tables and the races' lists point to the same
        // objects. Without emptying the tables as well, the exact counts the tests expect would
        // include entries of the test before.
        races.clear();
        vFreeModelTables();
        FreeObjList();
        vClearDataWarnings();
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", savedModels.c_str());
        StateCache_vReset();
        PodFixture::TearDown();
    }

    // Writes the catalogue with the project's writer and returns the full path for the loaders. It
    // uses EXPECT because ASSERT cannot be used in a function that returns a value; the reason for
    // a refusal is printed with the failure.
    std::string WriteCatalogue(const char* file, const stcRaceCatalogueText& c) {
        std::string why;
        EXPECT_TRUE(bWriteRaceCatalogue(Path(file).c_str(), c, why)) << why;
        return Path(file);
    }
    // The index decides the race's default render states and must be set before a load. The
    // fixture keeps ownership, so the reference is good until races is cleared.
    stcRace& NewRace(int index, const char* name) {
        races.push_back(std::make_unique<stcRace>());
        races.back()->iRace = index;
        std::snprintf(races.back()->acRaceName, sizeof races.back()->acRaceName, "%s", name);
        return *races.back();
    }
    // A used-model list of one race in the text form, written to a file and
    // opened from it, its title read as the world reads it.
    std::unique_ptr<cssStream> UsedList(const std::string& text) {
        // A real file is used rather than a buffer because a refused list must be reported with
        // its path. Each call overwrites the same file, so a list is meant to be used before the
        // next one is made.
        const std::string path = Path("scenario.rce");
        // Binary mode keeps the line ends exactly as the test wrote them.
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        auto s = std::make_unique<cssStream>();
        EXPECT_TRUE(s->bOpen(STREAM_LOAD, path.c_str(), STREAM_SEPARATORS));
        // The title is not part of the list reader's work, so it is consumed here and the stream
        // is left at the first section label.
        EXPECT_TRUE(bSkipUsedModelsTitle(*s));
        return s;
    }
    // Writes the quoted label, the number of slots listed, the number of slots in the section,
    // then one slot per line. Slots 2 and 5 of 7 fighters give "fighters" 2 7, then 2, then 5. The
    // count is not checked against the slots, which lets the tests build bad lists.
    static std::string SectionText(const char* label, std::vector<int> slots, int count) {
        std::string t = std::string("\"") + label + "\" " + std::to_string(slots.size()) + " " +
                        std::to_string(count) + "\n";
        for (int s : slots) t += std::to_string(s) + "\n";
        return t;
    }
    // Fighters: `slots` of 7; every other section lists its one model.
    static std::string RaceUsedText(std::vector<int> fighterSlots) {
        // Must match what vWriteUsedModelsTitle writes for the race Vazod, because the saved list
        // is compared with this text as a whole.
        std::string t = "\"------------Vazod---------------\"\n";
        for (int section = 0; section < kRaceSectionCount; ++section)
            t += section == RACE_FIGHTER ? SectionText(kRaceUsedModelLabels[section], fighterSlots, 7)
                                         : SectionText(kRaceUsedModelLabels[section], {0}, 1);
        return t;
    }
    // Gives one flag per fighter slot, true for a placeholder. iLast is the last valid index, so
    // the loop includes it.
    static std::vector<bool> FighterPlaceholders(const stcRace& race) {
        std::vector<bool> out;
        for (int slot = 0; slot <= race.prFighter->iLast; ++slot)
            out.push_back(bIsPlaceholderModel(race.pGetModel(RACE_FIGHTER, slot)));
        return out;
    }
};

// The cases pair each rule with near misses. The prefix match ignores case and needs the whole
// prefix: "mbase01" and "MBASE01" take StatesShip0, while "mbasx01" falls back to the default,
// which is StatesShip4 for race 0 and StatesShip3 for races 1 and 2.
TEST(RaceStates, TheModelNameChoosesItsRenderStateFamily) {
    States_vBuildCatalogue();
    struct Case {
        int race;
        int section;
        const char* model;
        const char* preset;
    } cases[] = {
        {0, RACE_FIGHTER, "mbase01.pod", "StatesShip0"},
        {3, RACE_FIGHTER, "MBASE01.POD", "StatesShip0"},
        {0, RACE_FIGHTER, "mbasx01.pod", "StatesShip4"},  // four letters of "mbase" only: the race default
        {2, RACE_FIGHTER, "mbas.pod", "StatesShip3"},
        {1, RACE_STELLAR, "mdsx.pod", "StatesShip0"},      // "mds" over three letters
        {1, RACE_STELLAR, "mtour2.pod", "StatesShip0"},
        {4, RACE_TRANSPORT, "Alien7.pod", "StatesShip1"},
        {1, RACE_MINING, "aptal01.pod", "StatesShip2"},
        {0, RACE_MINING, "alfgt.pod", "StatesShip2"},     // not "alie"
        {0, RACE_PERSONNEL, "lfgt01.pod", "StatesShip4"},
        {1, RACE_PERSONNEL, "lfgt01.pod", "StatesShip3"},
        {0, RACE_SPACEPORT, "mbase01.pod", "StatesBase0"},  // the section wins over the name
        {2, RACE_SPACEPORT, "sprt01.pod", "StatesBase1"},
        {0, RACE_SPECIAL, "bigsdck2.pod", "StatesBase0"},   // "sdck" anywhere in a special
        {1, RACE_SPECIAL, "XSDCK.pod", "StatesBase1"},
        {1, RACE_SPECIAL, "shpyrd1.pod", "StatesShip3"},
        {1, RACE_FIGHTER, "sdckc3.pod", "StatesShip3"},     // only specials take it so
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Without this check a misspelt preset would compare null with null and the case could
        // pass without testing anything.
        ASSERT_NE(Presets_pFind(c.preset), nullptr);
        EXPECT_EQ(pGetSectionModelStates(c.race, c.section, c.model), Presets_pFind(c.preset));
    }
    // The lookup without a section knows nothing of spaceports, so sprt01 takes race 0's default
    // ship states here instead of a base family.
    EXPECT_EQ(pGetModelStates(0, "sprt01.pod"), Presets_pFind("StatesShip4"));
}

// NAME_OBJ and SCALE_OBJ may come in either order, and the name ends at the next space, so the
// trailing "spare" is ignored. A missing scale is accepted and stays 0 on all axes. Separators, a
// drive colon, an absent name and an overlong name refuse the record.
TEST(RaceFile, KeyRecordsGiveAPlainModelNameAndTheScale) {
    struct Case {
        const char* record;
        bool ok;
        const char* model;
        float x, y, z;
    } cases[] = {
        {"NAME_OBJ lfgt01.pod SCALE_OBJ 1.5 2 3", true, "lfgt01.pod", 1.5f, 2, 3},
        {"SCALE_OBJ 2 2 2 NAME_OBJ   dstr01.pod   spare", true, "dstr01.pod", 2, 2, 2},
        {"NAME_OBJ sprt01.pod", true, "sprt01.pod", 0, 0, 0},
        {"NAME_OBJ ..\\..\\QEL.INI SCALE_OBJ 1 1 1", false, "", 0, 0, 0},
        {"NAME_OBJ models/lfgt01.pod", false, "", 0, 0, 0},
        {"NAME_OBJ c:lfgt01.pod", false, "", 0, 0, 0},
        {"SCALE_OBJ 1 1 1", false, "", 0, 0, 0},
        {"NAME_OBJ", false, "", 0, 0, 0},
        {"NAME_OBJ aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.pod", false, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // A fresh key for each case, so that a name left by an earlier record cannot hide a
        // refusal that fails to leave the name empty.
        stcRaceModelKey key;
        EXPECT_EQ(bParseRaceModelKey(c.record, key), c.ok);
        EXPECT_EQ(key.sModel, c.model);
        if (!c.ok) continue;
        EXPECT_FLOAT_EQ(key.rScale.x, c.x);
        EXPECT_FLOAT_EQ(key.rScale.y, c.y);
        EXPECT_FLOAT_EQ(key.rScale.z, c.z);
    }
}

// A space would end the name early on reading, so the writer refuses it, as it does separators, an
// equals sign and an empty name. Key 1024 is still accepted, although the reader takes at most
// 1024 keys from a section; the next test needs that to write a section that is one too long.
TEST(RaceFile, TheWriterRefusesWhatTheReaderCouldNotGiveBack) {
    struct Case {
        stcRaceCatalogueKey key;
        bool ok;
    } cases[] = {
        {RaceKey(0, "lfgt01.pod"), true},
        {RaceKey(1024, "lfgt01.pod"), true},
        {RaceKey(1025, "lfgt01.pod"), false},
        {RaceKey(-1, "lfgt01.pod"), false},
        {RaceKey(0, "two words.pod"), false},
        {RaceKey(0, "..\\up.pod"), false},
        {RaceKey(0, "a=b.pod"), false},
        {RaceKey(0, ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.sModel + " " + std::to_string(c.key.iKey));
        stcRaceCatalogueText catalogue;
        catalogue.aSections[RACE_MINING] = {c.key};
        std::string why;
        // An empty text is the writer's sign of refusal, and the reason must be filled in exactly
        // in that case, so a caller may test either one.
        EXPECT_EQ(!sRaceCatalogueText(catalogue, why).empty(), c.ok) << why;
        EXPECT_EQ(why.empty(), c.ok);
    }
    stcRaceCatalogueText repeated;
    // The two records name different models under key 2, so the refusal rests on the key alone.
    repeated.aSections[RACE_FIGHTER] = {RaceKey(2, "lfgt01.pod"), RaceKey(2, "hfgt01.pod")};
    std::string why;
    EXPECT_TRUE(sRaceCatalogueText(repeated, why).empty());
    EXPECT_NE(why.find("repeated"), std::string::npos);
}

TEST_F(RaceTest, KeysAreReadUpToTheFirstGapAndASectionOfMoreThan1024GivesNone) {
    stcRaceCatalogueText c;
    // Key 2 is left out: reading counts up from 0 and stops there, so the record under key 3 is
    // not seen and two fighters come back.
    c.aSections[RACE_FIGHTER] = {RaceKey(0, "lfgt01.pod"), RaceKey(1, "hfgt01.pod"), RaceKey(3, "dstr01.pod")};
    // Keys 0 to 1024 make 1025 records, one over the limit, while the mining section below holds
    // exactly 1024 and must be read in full.
    for (int k = 0; k <= 1024; ++k) c.aSections[RACE_SATELLITE].push_back(RaceKey(k, "sprt01.pod"));
    for (int k = 0; k < 1024; ++k) c.aSections[RACE_MINING].push_back(RaceKey(k, "ast1.pod"));
    const std::string file = WriteCatalogue("ply0max.ini", c);

    const auto fighters = ReadRaceSectionKeys(file.c_str(), "fighter");
    ASSERT_EQ(fighters.size(), 2u);
    EXPECT_EQ(fighters[1].sModel, "hfgt01.pod");
    EXPECT_EQ(ReadRaceSectionKeys(file.c_str(), "mining").size(), 1024u);
    EXPECT_TRUE(ReadRaceSectionKeys(file.c_str(), "stellar").empty());
    EXPECT_TRUE(ReadRaceSectionKeys(Path("missing.ini").c_str(), "fighter").empty());
    // The gap, the absent section and the missing file all pass without a warning; they simply
    // give fewer keys or none.
    EXPECT_EQ(iDataWarningCount(), 0);

    ::testing::internal::CaptureStderr();
    // An oversized section is dropped whole, not cut to its first 1024 keys, and the warning names
    // the file and the limit.
    EXPECT_TRUE(ReadRaceSectionKeys(file.c_str(), "satellite").empty());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file), std::string::npos) << err;
    EXPECT_NE(err.find("more than 1024 keys"), std::string::npos) << err;
}

TEST_F(RaceTest, EveryModelIsFiledIntoItsSectionAndTheWorldTablesRaceByRace) {
    stcRaceCatalogueText c0 = SampleRaceCatalogue("lfgt01.pod", "sprt01.pod");
    stcRaceCatalogueText c1 = SampleRaceCatalogue("elfgt01.pod", "esprt01.pod");
    c1.aSections[RACE_FIGHTER].erase(c1.aSections[RACE_FIGHTER].begin() + 2);  // keys 0, 1, 3...: two models
    const std::string f0 = WriteCatalogue("ply0max.ini", c0), f1 = WriteCatalogue("ply1max.ini", c1);
    stcRace& r0 = NewRace(0, "Vazod");
    stcRace& r1 = NewRace(1, "Zavuruzi");
    // The order of these two calls fixes the order of the world tables, because each load appends
    // its race's models behind those already there.
    r0.vLoadModels(f0.c_str(), 1.5f);
    r1.vLoadModels(f1.c_str(), 1.0f);

    EXPECT_EQ(r0.prFighter->iCount(), 7);
    EXPECT_EQ(r1.prFighter->iCount(), 2);
    // Seven fighters and one model from each of six other sections. The spaceport is missing from
    // this list, just as it is kept out of the unit table.
    EXPECT_EQ(r0.prAllModels->iCount(), 7 + 6);
    EXPECT_STREQ(r0.pGetModel(RACE_FIGHTER, 0)->acName, "lfgt01");
    EXPECT_STREQ(r1.pGetModel(RACE_FIGHTER, 0)->acName, "elfgt01");
    // The same model file also serves as this race's spaceport; the section decides where a model
    // is filed, not its name.
    EXPECT_STREQ(r0.pGetModel(RACE_SATELLITE, 0)->acName, "sprt01");

    // Scales: the file's times the loader's, halved for spaceports and capital ships.
    EXPECT_FLOAT_EQ(r0.pGetModel(RACE_SPACEPORT, 0)->rScale.y, 1.5f);
    // File scale 2 times loader scale 1.5, halved, gives 1.5. The fighter below reaches the same
    // figure from scale 1 without halving.
    EXPECT_FLOAT_EQ(r0.pGetModel(RACE_STELLAR, 0)->rScale.x, 1.5f);
    EXPECT_FLOAT_EQ(r0.pGetModel(RACE_FIGHTER, 0)->rScale.z, 1.5f);
    EXPECT_FLOAT_EQ(r1.pGetModel(RACE_STELLAR, 0)->rScale.x, 1.0f);
    // This is sprt01 listed as a satellite, and it keeps its full scale: halving follows the
    // section, not the model.
    EXPECT_FLOAT_EQ(r1.pGetModel(RACE_SATELLITE, 0)->rScale.x, 1.0f);

    // The spaceport table: race 0's then race 1's; the unit table race by
    // race, section by section in the file's order; both in the model table.
    const stcModelTables& t = g_ModelTables;
    ASSERT_EQ(t.aprSpaceportModels.iCount, 2);
    EXPECT_EQ(t.aprSpaceportModels.pGet(1), r1.pGetModel(RACE_SPACEPORT, 0));
    EXPECT_EQ(t.aprSpaceportModels.pGet(2), nullptr);
    // Race 0 brings 13 units at indices 0 to 12. Race 1 brings 8, its two fighters and six others,
    // at indices 13 to 20, so index 21 is past the end and gives null.
    ASSERT_EQ(t.aprUnitModels.iCount, 13 + 8);
    EXPECT_EQ(t.aprUnitModels.pGet(0), r0.pGetModel(RACE_FIGHTER, 0));
    EXPECT_EQ(t.aprUnitModels.pGet(7), r0.pGetModel(RACE_STELLAR, 0));
    EXPECT_EQ(t.aprUnitModels.pGet(12), r0.pGetModel(RACE_SPECIAL, 0));
    EXPECT_EQ(t.aprUnitModels.pGet(13), r1.pGetModel(RACE_FIGHTER, 0));
    EXPECT_EQ(t.aprUnitModels.pGet(21), nullptr);
    // The model table puts each race's spaceport in front of its units: race 0 takes index 0 and
    // then 1 to 13, race 1 takes 14 and then 15 to 22.
    ASSERT_EQ(t.aprModels.iCount, 2 + 13 + 8);
    EXPECT_EQ(t.aprModels.pGet(0), r0.pGetModel(RACE_SPACEPORT, 0));
    EXPECT_EQ(t.aprModels.pGet(1), r0.pGetModel(RACE_FIGHTER, 0));
    EXPECT_EQ(t.aprModels.pGet(14), r1.pGetModel(RACE_SPACEPORT, 0));
    EXPECT_EQ(t.aprModels.pGet(23), nullptr);
    for (int i = 0; i < r0.prAllModels->iCount(); ++i)
        EXPECT_EQ(r0.prAllModels->pGetAt(i, false), t.aprUnitModels.pGet(i));
    EXPECT_EQ(iDataWarningCount(), 0);
}

TEST_F(RaceTest, AUsedModelListKeepsEverySlotWithPlaceholdersAndSwapsThemForTheNextScenario) {
    const std::string file = WriteCatalogue("ply0max.ini", SampleRaceCatalogue("lfgt01.pod", "sprt01.pod"));
    stcRace& race = NewRace(0, "Vazod");
    auto used = UsedList(RaceUsedText({2, 5}));
    // Reads the used slots from the stream and the records from the file. Slots that are not
    // listed still take up a place, so an index means the same model slot whatever the scenario
    // uses.
    race.vLoadCatalogue(*used, file.c_str(), 1.0f);
    EXPECT_FALSE(used->bFailed()) << used->pcFailure();

    const std::vector<bool> placeholders{true, true, false, true, true, false, true};
    EXPECT_EQ(FighterPlaceholders(race), placeholders);
    EXPECT_STREQ(race.pGetModel(RACE_FIGHTER, 2)->acName, "lfgt01");
    EXPECT_STREQ(race.pGetModel(RACE_FIGHTER, 5)->acName, "hfgt01");
    EXPECT_STREQ(race.pGetModel(RACE_FIGHTER, 0)->acName, "dummy");
    // A placeholder's states rest on the shared state cache and not on a preset, which sets it
    // apart from the real model checked next.
    EXPECT_EQ(race.pGetModel(RACE_FIGHTER, 0)->pStates->pBase, &StateCache);
    EXPECT_EQ(race.pGetModel(RACE_STELLAR, 0)->pStates->pBase, Presets_pFind("StatesShip4"));
    EXPECT_FLOAT_EQ(race.pGetModel(RACE_STELLAR, 0)->rScale.x, 1.0f);
    // Every model keeps its index in the world tables.
    for (int slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(g_ModelTables.aprUnitModels.pGet(slot), race.pGetModel(RACE_FIGHTER, slot));
        // Offset by one because the race's spaceport holds index 0 of the model table.
        EXPECT_EQ(g_ModelTables.aprModels.pGet(1 + slot), race.pGetModel(RACE_FIGHTER, slot));
    }
    EXPECT_EQ(g_ModelTables.aprModels.iCount, 14);

    // What the scenario uses is listed again as it was read.
    cssStream written;
    // Opened without a path, the stream collects its output in memory and pcGetData returns it.
    // Form 0 is the text form.
    written.bOpen(0, nullptr, STREAM_SEPARATORS);
    vWriteUsedModelsTitle(written, race.acRaceName);
    race.vSaveUsedModels(written);
    // Placeholders must not be listed as used, yet the section must still report all seven slots;
    // otherwise the saved scenario would not read back the same.
    EXPECT_EQ(std::string(written.pcGetData()), RaceUsedText({2, 5}));

    // The next scenario uses slots 0 and 5: slot 2 goes back to a placeholder,
    // slot 5 is left alone, every position stays.
    cssObject* kept = race.pGetModel(RACE_FIGHTER, 5);
    int loads = 0;
    auto next = UsedList(RaceUsedText({0, 5}));
    race.vReloadUsedModels(*next, file.c_str(), [&loads] { ++loads; });
    // The callback runs once, for slot 0. Slot 5 and the single models of the other sections are
    // already loaded, and turning slot 2 into a placeholder does not count as a load.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(FighterPlaceholders(race), (std::vector<bool>{false, true, true, true, true, false, true}));
    EXPECT_EQ(race.pGetModel(RACE_FIGHTER, 5), kept);
    EXPECT_STREQ(race.pGetModel(RACE_FIGHTER, 0)->acName, "lfgt01");
    EXPECT_EQ(race.pGetModel(RACE_FIGHTER, 0)->pStates->pBase, Presets_pFind("StatesShip4"));
    // A swap replaces the object, so the unit table, the model table and the race's own list must
    // all receive the new pointer at the old index. A table that was missed would still point to
    // the replaced object.
    for (int slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(g_ModelTables.aprUnitModels.pGet(slot), race.pGetModel(RACE_FIGHTER, slot));
        EXPECT_EQ(g_ModelTables.aprModels.pGet(1 + slot), race.pGetModel(RACE_FIGHTER, slot));
        EXPECT_EQ(race.prAllModels->pGetAt(slot, false), race.pGetModel(RACE_FIGHTER, slot));
    }
    EXPECT_EQ(g_ModelTables.aprModels.iCount, 14);
    EXPECT_EQ(iDataWarningCount(), 0);
}

TEST_F(RaceTest, ABadUsedModelListIsRefusedNamingItsFileAndEveryModelIsLoaded) {
    const std::string file = WriteCatalogue("ply0max.ini", SampleRaceCatalogue("lfgt01.pod", "sprt01.pod"));
    // A valid title and spaceport section, so that reading gets as far as the faulty fighters.
    const std::string head = "\"------------Vazod---------------\"\n" + SectionText("spaceport", {0}, 1);
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"more listed than slots", head + SectionText("fighters", {0, 1, 2}, 2), "3 slots listed of 2"},
        {"more than 1024 slots", head + SectionText("fighters", {1}, 1025), "fighters"},
        {"a negative count", head + "\"fighters\" -1 7\n", "fighters"},
        {"slots out of order", head + SectionText("fighters", {5, 2}, 7), "slot 2 after slot 5"},
        {"a slot repeated", head + SectionText("fighters", {2, 2}, 7), "slot 2 after slot 2"},
        {"a slot past the section", head + SectionText("fighters", {7}, 7), "slot 7 after slot -1 of 7"},
        {"a list that ends early", head + "\"fighters\" 2 7\n1\n", "fighters"},
    };
    // The texts all stop after the fighters, so the message has to match c.says to show that the
    // fault itself was found. Slots must rise strictly and stay below the section's count; "after
    // slot -1" means that no slot came before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vClearDataWarnings();
        races.clear();
        // Loads append to the world tables, so without this the count of 14 below would hold for
        // the first case only.
        vFreeModelTables();
        stcRace& race = NewRace(0, "Vazod");
        auto used = UsedList(c.text);
        ::testing::internal::CaptureStderr();
        race.vLoadCatalogue(*used, file.c_str(), 1.0f);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(Path("scenario.rce")), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find("every model"), std::string::npos) << err;
        // A refused list falls back to loading the whole catalogue, so no slot may be left as a
        // placeholder.
        EXPECT_EQ(FighterPlaceholders(race), std::vector<bool>(7, false));
        EXPECT_EQ(g_ModelTables.aprModels.iCount, 14);

        // The same list does not change a loaded catalogue.
        cssObject* before = race.pGetModel(RACE_FIGHTER, 3);
        // The first stream has already been read, so the same text is written and opened again
        // from its start.
        auto again = UsedList(c.text);
        ::testing::internal::CaptureStderr();
        race.vReloadUsedModels(*again, file.c_str());
        ::testing::internal::GetCapturedStderr();
        // On a reload the refusal goes the other way: nothing is replaced, and the slot still
        // holds the very same object.
        EXPECT_EQ(race.pGetModel(RACE_FIGHTER, 3), before);
        EXPECT_EQ(FighterPlaceholders(race), std::vector<bool>(7, false));
    }
}

TEST_F(RaceTest, AListedSlotWithoutAKeyGetsAPlaceholderAndAWarning) {
    stcRaceCatalogueText c = SampleRaceCatalogue("lfgt01.pod", "sprt01.pod");
    // Leaves keys 0 to 2 in the file while the list below speaks of seven slots and uses 1 and 5,
    // so slot 5 has no record to load from.
    c.aSections[RACE_FIGHTER].resize(3);
    const std::string file = WriteCatalogue("ply0max.ini", c);
    stcRace& race = NewRace(0, "Vazod");
    auto used = UsedList(RaceUsedText({1, 5}));
    ::testing::internal::CaptureStderr();
    race.vLoadCatalogue(*used, file.c_str(), 1.0f);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("fighter5"), std::string::npos) << err;
    // The number of slots comes from the list, not from the three keys in the file. Slot 2 has a
    // key but is not listed, so it is a placeholder too.
    EXPECT_EQ(FighterPlaceholders(race), (std::vector<bool>{true, false, true, true, true, true, true}));
}

// Writes a list, reads it back and writes the result again; equal bytes show that neither
// direction loses anything. The listed count is not set here, so the "2" in the expected text
// comes from the number of slots in aiSlots.
TEST(RaceUsedModels, TheListReadsBackAndSavesAgainByteForByteInBothForms) {
    stcUsedModels list;
    for (int section = 0; section < kRaceSectionCount; ++section)
        std::snprintf(list.aSections[section].acLabel, sizeof list.aSections[section].acLabel, "%s",
                      kRaceUsedModelLabels[section]);
    list.aSections[RACE_SPACEPORT].iSlots = 6;
    list.aSections[RACE_SPACEPORT].aiSlots = {1, 4};
    // The largest section allowed, with its last valid slot, 1023, to check both limits from the
    // accepted side.
    list.aSections[RACE_SPECIAL].iSlots = 1024;
    list.aSections[RACE_SPECIAL].aiSlots = {0, 1023};
    for (int compact = 0; compact < 2; ++compact) {
        SCOPED_TRACE(compact ? "compact" : "text");
        const int form = compact ? STREAM_COMPACT : 0;
        cssStream first;
        first.bOpen(form, nullptr, STREAM_SEPARATORS);
        vWriteUsedModelsTitle(first, "Zavuruzi");
        vWriteUsedModels(first, list);
        // Built with an explicit length, because a zero byte in the compact form would otherwise
        // end the string early.
        const std::string bytes(first.pcGetData(), size_t(first.iGetLength()));
        if (!compact) {
            // As the catalogue usage member shows a table of six whose second and fifth are loaded.
            const std::string head =
                "\"------------Zavuruzi---------------\"\n\"spaceport\" 2 6\n1\n4\n\"fighters\" 0 0\n";
            // Compares just the beginning: the title, the spaceport section and the untouched
            // fighters, which are written as 0 listed of 0.
            EXPECT_EQ(bytes.substr(0, head.size()), head);
        }
        cssStream in;
        in.bOpenBuffer(form, bytes.data(), bytes.size(), STREAM_SEPARATORS);
        stcUsedModels read;
        ASSERT_TRUE(bSkipUsedModelsTitle(in));
        ASSERT_TRUE(bReadUsedModels(in, read)) << in.pcFailure();
        EXPECT_EQ(read.aSections[RACE_SPECIAL].aiSlots, list.aSections[RACE_SPECIAL].aiSlots);
        // The reader fills in the listed count itself, and it must agree with the number of slots
        // read.
        EXPECT_EQ(read.aSections[RACE_SPACEPORT].iListed, 2);
        cssStream second;
        second.bOpen(form, nullptr, STREAM_SEPARATORS);
        vWriteUsedModelsTitle(second, "Zavuruzi");
        vWriteUsedModels(second, read);
        EXPECT_EQ(std::string(second.pcGetData(), size_t(second.iGetLength())), bytes);
    }
}

// Races 0 and 1 have a file per detail level, from min at 0 to max at 2, while the names for races
// 3 and 4 carry no level.
TEST(RaceFiles, EachRaceAndDetailLevelHasItsFile) {
    EXPECT_STREQ(pcRaceCatalogueFile(0, 0), "ply0min.ini");
    EXPECT_STREQ(pcRaceCatalogueFile(0, 2), "ply0max.ini");
    EXPECT_STREQ(pcRaceCatalogueFile(1, 1), "ply1med.ini");
    // A level above the range still gives the max file instead of none.
    EXPECT_STREQ(pcRaceCatalogueFile(1, 7), "ply1max.ini");
    EXPECT_STREQ(pcRaceCatalogueFile(3, 0), "plyalien1.ini");
    EXPECT_STREQ(pcRaceCatalogueFile(4, 2), "plyalien2.ini");
    // A race index without a catalogue gives null, so a caller must check the result before using
    // it as a path.
    EXPECT_EQ(pcRaceCatalogueFile(5, 0), nullptr);
}

}  // namespace
