// The effect definitions: each section's record rules, the full, listed and
// sync loads over the sample models, placeholders, the destroyed-model log
// lines, and the refusal of damaged files and lists.
#include "game/effects/definitions_test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodymodel.h"
#include "game/effects/effectdefs.h"
#include "game/effects/effectsinstall_test_support.h"
#include "game/effects/effects.h"
#include "game/effects/particles.h"
#include "game/effects/weapondefs.h"
#include "game/foundation/installed.h"
#include "game/players/race.h"
#include "game/scene/renderlist.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/world/worldrender.h"
#include "game/foundation/qelerror.h"

namespace {

using namespace deftest;

// Checks how effect definitions become models, first as text and then as loaded tables. The record
// tests turn single strings into plans and compare the fields, with no files involved. The fixture
// tests write an effects.ini into the test's folder, load it whole or through a list of record
// numbers, and read the global tables and the shared EffectObjectList. Those globals outlive a
// load call, so several tests load twice on purpose to see what the second call keeps, replaces or
// drops. The last tests follow the models outward, into the world's model table, the bodies'
// lookups and the trace file.
struct RecordCase {
    int section;
    const char* record;
    float scale;
    bool placeholder;
    bool generated;
    uint32_t flags;
    const char* model;
    const char* texture;
    int frames, rows;
    const char* preset;
    float scaleX;
};

// Runs a table of records through EffectRecordPlan without loading a model. A field that a record
// leaves out has to come back as the row's zero, empty string or default preset, so each row pins
// the defaults as well as the keys it names.
TEST(EffectRecords, EachSectionReadsItsKeysAndBuildsItsForm) {
    // The flag sum that the generated impact, scanner and special rows expect. The impact row
    // gives BILLBOARD_OBJ 0 and the other two leave the key out, yet the result is the same. The
    // explosion rows differ: 0x8000 appears with BILLBOARD_OBJ 1 and is absent without the key.
    const uint32_t kSheet = 0x400000u + 0x8000u + 0x4000u + 0x10u;
    const RecordCase cases[] = {
        // Shields: always a file, scaled by the factor.
        {EFFECT_SHIELD, "NAME_OBJ shld01.pod SCALE_OBJ 2 2 2 STATE_OBJ 3", 1.5f, false, false, 0, "shld01.pod", "",
         0, 0, "StatesShield", 3.0f},
        {EFFECT_SHIELD, "NAME_OBJ GENERATED NAMEOF_OBJ X", 1.0f, false, false, 0, "GENERATED", "", 0, 0,
         "StatesShield", 0.0f},
        // The camera-facing generated explosion; STATE_OBJ 9 takes the default preset.
        {EFFECT_EXPLOSION,
         "NAME_OBJ GENERATED NAMEOF_OBJ EXPL09 TEX_OBJ fire.bmp SCALE_OBJ 2 2 2 FRAME_OBJ 16 ROWS_OBJ 4 "
         "BILLBOARD_OBJ 1 STATE_OBJ 9",
         3.0f, false, true, 0x400000u + 0x8000u + 0x4000u, "EXPL09", "fire.bmp", 16, 4, "StatesExplosion0", 2.0f},
        {EFFECT_EXPLOSION, "NAME_OBJ GENERATED NAMEOF_OBJ RING01 TEX_OBJ ring.bmp STATE_OBJ 7", 1.0f, false, true,
         0x400000u + 0x4000u, "RING01", "ring.bmp", 0, 0, "StatesExplosion7", 0.0f},
        // Lower case is a file name.
        {EFFECT_EXPLOSION, "NAME_OBJ generated STATE_OBJ 2", 1.0f, false, false, 0, "generated", "", 0, 0,
         "StatesExplosion2", 0.0f},
        {EFFECT_IMPACT,
         "NAME_OBJ GENERATED NAMEOF_OBJ IMPA02 TEX_OBJ spark.bmp SCALE_OBJ 1 2 3 FRAME_OBJ 8 ROWS_OBJ 2 BILLBOARD_OBJ 0",
         2.0f, false, true, kSheet, "IMPA02", "spark.bmp", 8, 2, "StatesImpact", 1.0f},
        {EFFECT_SCANNER, "NAME_OBJ scan.pod STATE_OBJ 1", 1.0f, false, false, 0, "scan.pod", "", 0, 0,
         "StatesScanner1", 0.0f},
        {EFFECT_SCANNER, "NAME_OBJ scan.pod STATE_OBJ 3", 1.0f, false, false, 0, "scan.pod", "", 0, 0,
         "StatesExplosion1", 0.0f},
        {EFFECT_SCANNER, "NAME_OBJ GENERATED NAMEOF_OBJ NAV TEX_OBJ nav.bmp STATE_OBJ 4", 1.0f, false, true, kSheet,
         "NAV", "nav.bmp", 0, 0, "StatesScanner4", 0.0f},
        {EFFECT_PORTAL, "NAME_OBJ gate.pod STATE_OBJ 2", 1.0f, false, false, 0, "gate.pod", "", 0, 0,
         "StatesScanner2", 0.0f},
        {EFFECT_PORTAL, "NAME_OBJ gate.pod STATE_OBJ 6", 1.0f, false, false, 0, "gate.pod", "", 0, 0,
         "StatesScanner0", 0.0f},
        // Tractor beams have no generated form.
        {EFFECT_TRACTOR, "NAME_OBJ GENERATED NAMEOF_OBJ T", 2.0f, false, false, 0, "GENERATED", "", 0, 0,
         "StatesShield", 0.0f},
        {EFFECT_SPECIAL, "NAME_OBJ GENERATED NAMEOF_OBJ DEBRIS TEX_OBJ dust.bmp STATE_OBJ 3", 1.0f, false, true,
         kSheet, "DEBRIS", "dust.bmp", 0, 0, "StatesSpecial", 0.0f},
        // No model name, or one that leaves the model folder: a placeholder.
        {EFFECT_IMPACT, "SCALE_OBJ 1 1 1", 1.0f, true, false, 0, "", "", 0, 0, "StatesImpact", 1.0f},
        {EFFECT_IMPACT, "NAME_OBJ ..\\x.pod", 1.0f, true, false, 0, "", "", 0, 0, "StatesImpact", 0.0f},
        {EFFECT_SHIELD, "NAME_OBJ a_name_of_more_than_thirty_one_chars.pod", 1.0f, true, false, 0, "", "", 0, 0,
         "StatesShield", 0.0f},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.record);
        // The factor reaches the shield rows' scale but not the others: shield 2 with factor 1.5
        // gives 3.0, while explosion 2 with factor 3 stays 2.0 and impact 1 with factor 2 stays
        // 1.0.
        const DefinitionModelPlan plan = EffectRecordPlan(c.section, c.record, c.scale);
        EXPECT_EQ(plan.bPlaceholder, c.placeholder);
        // This checks one direction: a placeholder must carry a reason. A plan that is no
        // placeholder may have a problem text without failing here.
        EXPECT_FALSE(c.placeholder && plan.sProblem.empty());
        EXPECT_EQ(plan.bGenerated, c.generated);
        EXPECT_EQ(plan.iKind, 0);
        EXPECT_EQ(plan.uFlags, c.flags);
        // For a generated form the model is the NAMEOF_OBJ name, so EXPL09 and not GENERATED.
        // Shields and tractor beams have no such form and keep the word GENERATED as if it were a
        // file name.
        EXPECT_EQ(plan.sModel, c.model);
        EXPECT_EQ(plan.sTexture, c.texture);
        EXPECT_EQ(plan.iFrames, c.frames);
        EXPECT_EQ(plan.iRows, c.rows);
        EXPECT_STREQ(plan.pcPreset, c.preset);
        // A record without SCALE_OBJ leaves the scale at 0 and not at 1, and a factor does not
        // change that: the tractor row has factor 2 and still expects 0.
        EXPECT_FLOAT_EQ(plan.rScale.x, c.scaleX);
    }
}

// Sends a record through the writer and straight back through the reader, so a change to the text
// form of one side shows up against the other.
TEST(EffectRecords, WriterRecordsReadBackAsWritten) {
    DefinitionRecordText r;
    r.sModel = "GENERATED";
    r.sName = "EXPL03";
    r.sTexture = "boom.bmp";
    r.afScale[0] = 0.5f;
    r.afScale[1] = 1.25f;
    // A small value given in exponent form, to test that the written text keeps enough digits. The
    // comparisons below use exact equality, so a rounded last digit would fail.
    r.afScale[2] = 3e-3f;
    r.afFrames = {16};
    r.afRows = {4};
    r.iBillboard = 1;
    r.iState = 5;
    // Factor 1 and the explosion section keep the scale as written, which lets the three axes be
    // compared with the input directly.
    const DefinitionModelPlan plan = EffectRecordPlan(EFFECT_EXPLOSION, sDefinitionRecord(r).c_str(), 1.0f);
    EXPECT_TRUE(plan.bGenerated);
    EXPECT_EQ(plan.sModel, "EXPL03");
    EXPECT_EQ(plan.sTexture, "boom.bmp");
    EXPECT_EQ(plan.rScale.x, 0.5f);
    EXPECT_EQ(plan.rScale.y, 1.25f);
    EXPECT_EQ(plan.rScale.z, 3e-3f);
    EXPECT_EQ(plan.iFrames, 16);
    EXPECT_EQ(plan.iRows, 4);
    EXPECT_EQ(plan.uFlags & 0x8000u, 0x8000u);
    EXPECT_STREQ(plan.pcPreset, "StatesExplosion5");
}

// Each refused input would change the meaning of the file or could not be read as one record.
// Every case replaces aSections completely, so no fault carries over into the next.
TEST(EffectRecords, WriterRefusesWhatTheReaderCouldNotTakeBack) {
    std::string text, why;
    DefinitionFileText file;
    // The line break inside the record would start a second key, Shield1, that the caller never
    // listed. The message has to name the key whose record is at fault, here Shield0.
    file.aSections = {{"Shield", {"NAME_OBJ a.pod\nShield1=NAME_OBJ b.pod"}}};
    EXPECT_FALSE(bDefinitionFileText(file, text, why));
    EXPECT_NE(why.find("Shield0"), std::string::npos);
    // The record is 309 characters long: nine for the key and its space, then 300 letters.
    file.aSections = {{"Shield", {"NAME_OBJ " + std::string(300, 'a')}}};
    EXPECT_FALSE(bDefinitionFileText(file, text, why));
    // A closing bracket inside the name would end the section header early when the file is read.
    file.aSections = {{"Shi]eld", {"NAME_OBJ a.pod"}}};
    EXPECT_FALSE(bDefinitionFileText(file, text, why));
    // An empty record reads back as the end of the numbering, so records after it would be lost.
    file.aSections = {{"Shield", {"NAME_OBJ a.pod", ""}}};
    EXPECT_FALSE(bDefinitionFileText(file, text, why));
    file.aSections = {{"Shield", {"NAME_OBJ a.pod"}}};
    ASSERT_TRUE(bDefinitionFileText(file, text, why)) << why;
    // Pins the exact bytes: keys numbered from 0, CR LF line ends and an empty line after the
    // section.
    EXPECT_EQ(text, "[Shield]\r\nShield0=NAME_OBJ a.pod\r\n\r\n");
}

// Adds a common definition file to the fixture. Tests that need other shields replace the records
// of section 0 and leave the remaining nine models as they are.
class EffectDefsTest : public DefinitionFixture {
protected:
    // Eleven records: 2 shields, 2 explosions, 1 impact, 3 scanners, 1 tractor beam, 1 special and
    // 1 portal. The tests below count on these numbers and on this section order; shield records
    // come first, so the first explosion is model 2 and the portal is model 10. A record added
    // here changes the expected sizes 11 and 13 further down.
    DefinitionFileText Sample() {
        DefinitionFileText f;
        f.aSections = {
            {"Shield", {Record("shld01.pod", 2.0f), Record("shld01.pod")}},
            {"Explosion",
             {Record("expl01.pod"),
              "NAME_OBJ GENERATED NAMEOF_OBJ EXPL09 TEX_OBJ fire.bmp SCALE_OBJ 2 2 2 FRAME_OBJ 16 ROWS_OBJ 4 "
              "BILLBOARD_OBJ 1 STATE_OBJ 9"}},
            {"Impact", {Record("impa01.pod")}},
            {"Scanner", {Record("beam01.pod"), Record("expl01.pod"), Record("impa01.pod")}},
            {"Tractor", {Record("beam01.pod")}},
            {"Special", {"NAME_OBJ GENERATED NAMEOF_OBJ DEBR01 TEX_OBJ dust.bmp FRAME_OBJ 4 ROWS_OBJ 2"}},
            {"Portal", {Record("shld01.pod")}},
        };
        return f;
    }
};

// Loads the whole sample and compares the tables with the file. Models from files are named
// without their extension, generated ones by their NAMEOF_OBJ name.
TEST_F(EffectDefsTest, FullLoadFillsEveryTableInFileOrderAndOwnsTheModels) {
    WriteDefinitions("effects.ini", Sample());
    // Taken before the load, so that the balance holds even if other objects are alive at this
    // point.
    const int live = cssObject::s_iLiveCount;
    LoadEffectObjects(2.0f);
    EXPECT_TRUE(EffectDefinitions().Problems().empty());
    EXPECT_EQ(Names(ShieldObjects), (std::vector<std::string>{"shld01", "shld01"}));
    EXPECT_EQ(Names(ExplosionObjects), (std::vector<std::string>{"expl01", "EXPL09"}));
    EXPECT_EQ(Names(ScannerObjects), (std::vector<std::string>{"beam01", "expl01", "impa01"}));
    EXPECT_EQ(Names(SpecialObjects), (std::vector<std::string>{"DEBR01"}));
    EXPECT_EQ(Entries(ImpactObjects).size(), 1u);
    EXPECT_EQ(Entries(TractorObjects).size(), 1u);
    EXPECT_EQ(Entries(PortalObjects).size(), 1u);
    // The shield's scale is multiplied by the factor; the list holds every
    // model in section order.
    EXPECT_FLOAT_EQ(ShieldObjects[0]->rScale.x, 4.0f);
    // The explosion record also asks for scale 2, and the load factor of 2 leaves it there.
    EXPECT_FLOAT_EQ(ExplosionObjects[1]->rScale.x, 2.0f);
    const std::vector<cssObject*> list = Entries(EffectObjectList);
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[0], ShieldObjects[0]);
    EXPECT_EQ(list[2], ExplosionObjects[0]);
    EXPECT_EQ(list[10], PortalObjects[0]);
    // One object per record: the tables and the list point to the same 11 models and hold no
    // copies.
    EXPECT_EQ(cssObject::s_iLiveCount, live + 11);
    FreeEffectObjects();
    EXPECT_EQ(cssObject::s_iLiveCount, live);
    EXPECT_EQ(ShieldObjects[0], nullptr);
    EXPECT_EQ(EffectObjectList[0], nullptr);
}

// Three ways for numbering to stop. Shield2 is missing, so Shield3 is not read and two shields
// remain. Impact has no number 0, so Impact1 is not read either. Scanner1 is present but empty,
// which ends the scanners after one. The Explosion section is absent and leaves its table empty.
TEST_F(EffectDefsTest, NumberingEndsAtTheFirstMissingKey) {
    WriteText("effects.ini", "[Shield]\nShield0=NAME_OBJ shld01.pod\nShield1=NAME_OBJ shld01.pod\n"
                             "Shield3=NAME_OBJ shld01.pod\n[Impact]\nImpact1=NAME_OBJ impa01.pod\n"
                             "[Scanner]\nScanner0=NAME_OBJ beam01.pod\nScanner1=\nScanner2=NAME_OBJ beam01.pod\n");
    LoadEffectObjects(1.0f);
    EXPECT_EQ(Entries(ShieldObjects).size(), 2u);
    EXPECT_EQ(ImpactObjects[0], nullptr);
    EXPECT_EQ(Entries(ScannerObjects).size(), 1u);
    EXPECT_EQ(ExplosionObjects[0], nullptr);
}

// A file that does not exist counts as one without records: the load succeeds and the models of
// the previous load go. A damaged file behaves differently, as it is refused and the previous
// models stay.
TEST_F(EffectDefsTest, MissingFileLeavesTheTablesEmpty) {
    WriteDefinitions("effects.ini", Sample());
    // Fills the tables first, since empty ones could not show that the second load clears them.
    LoadEffectObjects(1.0f);
    std::filesystem::remove(Path("effects.ini"));
    EXPECT_TRUE(Effects_bLoadObjects(dir.c_str(), 1.0f));
    EXPECT_EQ(ShieldObjects[0], nullptr);
    EXPECT_EQ(EffectObjectList[0], nullptr);
}

// The load asks for effects.ini and finds EFFECTS.INI, and the section and key differ in case from
// the names used elsewhere in these tests.
TEST_F(EffectDefsTest, FileAndKeyNamesAreFoundInAnyCase) {
    WriteText("EFFECTS.INI", "[shield]\nSHIELD0=NAME_OBJ shld01.pod\n");
    LoadEffectObjects(1.0f);
    EXPECT_EQ(Names(ShieldObjects), (std::vector<std::string>{"shld01"}));
}

// A record that cannot give a model still takes its slot, so the numbers of the records after it
// do not shift. Shield1 has no model name and Shield2 climbs out of the folder; both become the
// model named dummy.
TEST_F(EffectDefsTest, BadRecordsGetPlaceholdersNamedByFileAndLine) {
    WriteText("effects.ini", "[Shield]\nShield0=NAME_OBJ shld01.pod\nShield1=SCALE_OBJ 1 1 1\n"
                             "; a comment\nShield2=NAME_OBJ ..\\..\\x.pod\n");
    LoadEffectObjects(1.0f);
    EXPECT_EQ(Names(ShieldObjects), (std::vector<std::string>{"shld01", "dummy", "dummy"}));
    const std::vector<std::string>& problems = EffectDefinitions().Problems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("effects.ini line 3 (Shield1)"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("effects.ini line 5 (Shield2)"), std::string::npos) << problems[1];
    EXPECT_NE(problems[1].find("leaves the model folder"), std::string::npos) << problems[1];
}

// Two limits are tried: the room of a single table and the 64 places of the shared list. Records
// over a limit are left out with one problem line for the lot, not one per record.
TEST_F(EffectDefsTest, RecordsBeyondATableOrTheListAreNotRead) {
    DefinitionFileText f;
    f.aSections = {{"Special", std::vector<std::string>(14, Record("impa01.pod"))}};
    WriteDefinitions("effects.ini", f);
    LoadEffectObjects(1.0f);
    EXPECT_EQ(Entries(SpecialObjects).size(), 12u);
    ASSERT_EQ(EffectDefinitions().Problems().size(), 1u);
    EXPECT_NE(EffectDefinitions().Problems()[0].find("line 14 (Special12)"), std::string::npos);
    // Explosions are looked up by numbers up to 39: their table takes more.
    f.aSections = {{"Explosion", std::vector<std::string>(45, Record("expl01.pod"))}};
    WriteDefinitions("effects.ini", f);
    LoadEffectObjects(1.0f);
    EXPECT_EQ(Entries(ExplosionObjects).size(), 45u);
    EXPECT_TRUE(EffectDefinitions().Problems().empty());
    // 32 + 32 + 1: the list's 64 models end the load inside the third section.
    f.aSections = {{"Shield", std::vector<std::string>(32, Record("shld01.pod"))},
                   {"Explosion", std::vector<std::string>(32, Record("expl01.pod"))},
                   {"Impact", std::vector<std::string>(2, Record("impa01.pod"))}};
    WriteDefinitions("effects.ini", f);
    LoadEffectObjects(1.0f);
    EXPECT_EQ(Entries(ShieldObjects).size(), 32u);
    EXPECT_EQ(Entries(ExplosionObjects).size(), 32u);
    EXPECT_EQ(ImpactObjects[0], nullptr);
    EXPECT_EQ(Entries(EffectObjectList).size(), 64u);
    EXPECT_EQ(EffectDefinitions().Problems().size(), 1u);
}

// A listed load gives the table the length from the list, reads the listed numbers and fills the
// gaps with placeholders. With length 5 and numbers 1 and 3, entries 0, 2 and 4 are placeholders.
TEST_F(EffectDefsTest, ListedLoadPutsPlaceholdersBetweenTheListedRecords) {
    DefinitionFileText f = Sample();
    f.aSections[0].asRecords = {Record("shld01.pod"), Record("shld01.pod", 2.0f), Record("impa01.pod"),
                                Record("expl01.pod"), Record("beam01.pod")};
    WriteDefinitions("effects.ini", f);
    auto list = List(ListText(kEffectSectionCount, EFFECT_SHIELD, 5, {1, 3}));
    LoadListedEffectObjects(*list, 1.0f);
    EXPECT_EQ(Names(ShieldObjects), (std::vector<std::string>{"dummy", "shld01", "dummy", "expl01", "dummy"}));
    EXPECT_EQ(ShieldObjects[5], nullptr);
    // Records 0 and 1 name the same model and differ in scale, so this value proves that entry 1
    // came from Shield1 and not from the first record of the section.
    EXPECT_FLOAT_EQ(ShieldObjects[1]->rScale.x, 2.0f);
    EXPECT_EQ(ExplosionObjects[0], nullptr);
    // Placeholders have their place in the shared list too. The lists are equal because the list
    // text gives no other section an entry.
    EXPECT_EQ(Entries(EffectObjectList), Entries(ShieldObjects));
    EXPECT_FALSE(list->bFailed());
}

// The file has one impact, while the list asks for length 3 and numbers 0 and 2. Entry 1 was not
// listed, so its placeholder is no problem; entry 2 was listed and not found, so it is reported.
// The load still succeeds.
TEST_F(EffectDefsTest, ListedRecordMissingFromTheFileBecomesAPlaceholder) {
    WriteDefinitions("effects.ini", Sample());
    auto list = List(ListText(kEffectSectionCount, EFFECT_IMPACT, 3, {0, 2}));
    EXPECT_TRUE(Effects_bLoadListedObjects(dir.c_str(), *list, 1.0f));
    EXPECT_EQ(Names(ImpactObjects), (std::vector<std::string>{"impa01", "dummy", "dummy"}));
    ASSERT_EQ(EffectDefinitions().Problems().size(), 1u);
    EXPECT_NE(EffectDefinitions().Problems()[0].find("Impact2"), std::string::npos);
}

// Sync is compared by pointer and not by name, since the point is which models survive. Code that
// holds a model from the table may keep it across a sync as long as its entry did not change.
TEST_F(EffectDefsTest, SyncLoadsWhatTheListAddsAndDropsWhatItLeavesOut) {
    DefinitionFileText f = Sample();
    f.aSections[0].asRecords = {Record("shld01.pod"), Record("impa01.pod"), Record("expl01.pod"),
                                Record("beam01.pod")};
    WriteDefinitions("effects.ini", f);
    auto first = List(ListText(kEffectSectionCount, EFFECT_SHIELD, 4, {1, 3}));
    LoadListedEffectObjects(*first, 1.0f);
    const std::vector<cssObject*> before = Entries(ShieldObjects);
    const std::vector<cssObject*> listBefore = Entries(EffectObjectList);

    // The same list: nothing is made, nothing moves.
    auto same = List(ListText(kEffectSectionCount, EFFECT_SHIELD, 4, {1, 3}));
    EXPECT_TRUE(Effects_bSyncObjects(dir.c_str(), *same, 1.0f));
    // The count covers the latest call: the models made by the listed load before it are not
    // included.
    EXPECT_EQ(EffectDefinitions().iModelsMade(), 0);
    EXPECT_EQ(Entries(ShieldObjects), before);
    EXPECT_EQ(Entries(EffectObjectList), listBefore);

    // Record 0 listed, 3 not: entry 0 is loaded in place, entry 3 turns back
    // into a placeholder; entry 1 is untouched.
    auto next = List(ListText(kEffectSectionCount, EFFECT_SHIELD, 4, {0, 1}));
    SyncEffectObjects(*next, 1.0f);
    EXPECT_EQ(Names(ShieldObjects), (std::vector<std::string>{"shld01", "impa01", "dummy", "dummy"}));
    EXPECT_EQ(ShieldObjects[1], before[1]);
    EXPECT_EQ(ShieldObjects[2], before[2]);
    // One model for entry 0 and one placeholder for entry 3; a placeholder counts as a model made.
    EXPECT_EQ(EffectDefinitions().iModelsMade(), 2);
    const std::vector<cssObject*> list = Entries(EffectObjectList);
    ASSERT_EQ(list.size(), 4u);
    // The replaced entries keep their positions in the shared list, so its order still follows the
    // table.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list[size_t(i)], ShieldObjects[i]) << i;
}

// The models a load makes enter the world's model table after what it held,
// in the list's order; the table never owns them (freeing the races' models
// keeps them filed), a sync replaces an entry in its place, and freeing the
// list takes every one of them out before it goes.
TEST_F(EffectDefsTest, TheLoadedModelsEnterTheModelTableInListOrder) {
    // The expected order below starts at index 0, so the test needs a model table that nothing has
    // filled before it.
    ASSERT_EQ(g_ModelTables.aprModels.iCount, 0);
    auto tableModels = [] {
        std::vector<cssObject*> out;
        for (int i = 0; i < g_ModelTables.aprModels.iCount; ++i) out.push_back(g_ModelTables.aprModels.pGet(i));
        // Reading one past the last model must give null, because the table is also walked up to
        // its terminator. Each call of this helper repeats the check.
        EXPECT_EQ(g_ModelTables.aprModels.pGet(g_ModelTables.aprModels.iCount), nullptr) << "the table's end";
        return out;
    };
    cssObject* raceModel = pNewDefinitionPlaceholder();  // one the table owns
    g_ModelTables.aprModels.vAdd(raceModel);
    // Adding a model does not by itself close the table, so it is terminated before the helper
    // reads it.
    g_ModelTables.aprModels.vTerminate();
    DefinitionFileText f = Sample();
    f.aSections[0].asRecords = {Record("shld01.pod"), Record("impa01.pod"), Record("expl01.pod")};
    WriteDefinitions("effects.ini", f);
    LoadEffectObjects(1.0f);
    std::vector<cssObject*> expected = {raceModel};
    for (cssObject* m : Entries(EffectObjectList)) expected.push_back(m);
    // One race model and twelve definitions: the sample's eleven with a third shield.
    ASSERT_EQ(expected.size(), 13u);
    EXPECT_EQ(tableModels(), expected);

    // The races' models go; the definitions' stay, in their order.
    const int live = cssObject::s_iLiveCount;
    vFreeModelTables();
    // Exactly one object goes, the race model. A larger drop would mean that the table had freed
    // definition models, which the effect tables still point to.
    EXPECT_EQ(cssObject::s_iLiveCount, live - 1);
    expected.erase(expected.begin());
    EXPECT_EQ(tableModels(), expected);

    // A sync that leaves shield 0 out: its placeholder stands in the table
    // where the freed model stood.
    const cssObject* shield0 = ShieldObjects[0];
    auto list = List(ListText(kEffectSectionCount, EFFECT_SHIELD, 3, {1, 2}));
    ASSERT_TRUE(Effects_bSyncObjects(dir.c_str(), *list, 1.0f));
    EXPECT_NE(ShieldObjects[0], shield0);
    // With the race model gone, shield 0 is the first model of the table as well as of the list.
    EXPECT_EQ(g_ModelTables.aprModels.pGet(0), ShieldObjects[0]);
    EXPECT_EQ(tableModels(), Entries(EffectObjectList));

    FreeEffectObjects();
    EXPECT_TRUE(tableModels().empty());
    EXPECT_TRUE(g_ModelTables.lent.empty());
}

// The table had two shields and the list gives it length 4. Entry 0 turns into a placeholder,
// entry 1 stays loaded, and entries 2 and 3 are added as placeholders.
TEST_F(EffectDefsTest, SyncGrowsATableAtItsEnd) {
    WriteDefinitions("effects.ini", Sample());
    LoadEffectObjects(1.0f);
    auto list = List(ListText(kEffectSectionCount, EFFECT_SHIELD, 4, {1}));
    ASSERT_TRUE(Effects_bSyncObjects(dir.c_str(), *list, 1.0f));
    EXPECT_EQ(Names(ShieldObjects), (std::vector<std::string>{"dummy", "shld01", "dummy", "dummy"}));
    // The four shields and the nine places of the other sections. The list gives those sections no
    // length, and sync does not shorten their tables.
    EXPECT_EQ(Entries(EffectObjectList).size(), 13u);
    FreeEffectObjects();
}

// A refused input must leave the earlier load untouched. The pointers of the first load are kept
// and compared after every case, so a table that was freed and rebuilt with equal names would
// still fail.
TEST_F(EffectDefsTest, DamagedFilesAndListsChangeNothing) {
    WriteDefinitions("effects.ini", Sample());
    LoadEffectObjects(1.0f);
    const std::vector<cssObject*> shields = Entries(ShieldObjects);
    const std::vector<cssObject*> list = Entries(EffectObjectList);
    const std::string good = ListText(kEffectSectionCount, EFFECT_SHIELD, 2, {1});
    // An empty list field selects a full load; any other text is tried both as a listed load and
    // as a sync.
    struct Case {
        const char* what;
        std::string file;  // empty: the sample file
        std::string list;  // empty: a full load
        const char* message;
    };
    const Case cases[] = {
        {"zero byte", std::string("[Shield]\nShield0=NAME_OBJ shld01.pod\n\nShield1", 45) + '\0' + "x\n", "",
         "effects.ini line 4: refused"},
        {"too large", "[Shield]\n;" + std::string(kDefinitionFileMax, 'x'), "", "larger than"},
        {"count above length", "", ListText(kEffectSectionCount, EFFECT_SHIELD, 1, {0, 1}), "records listed"},
        {"numbers not rising", "", ListText(kEffectSectionCount, EFFECT_SHIELD, 5, {3, 1}), "record 1 after"},
        {"number past length", "", ListText(kEffectSectionCount, EFFECT_SHIELD, 2, {2}), "record 2 after"},
        {"table too long", "", ListText(kEffectSectionCount, EFFECT_SPECIAL, 13, {}), "at most 12"},
        {"negative", "", "\"h\"\n\"s\" -1 3\n", "records listed"},
        {"cut short", "", good.substr(0, good.size() / 2), "list of effects.ini is refused"},
        {"not a number", "", "\"h\"\n\"s\" one 3\n", "list of effects.ini is refused"},
        {"too many models", "", [] {
             std::string t = "\"h\"\n";
             // Tables of 20 pass the 64 places at the fourth section, with 80. Section 5 asks for
             // 12, so that the limit of a single table is not what refuses the list.
             for (int s = 0; s < kEffectSectionCount; ++s) t += "\"s\" 0 " + std::to_string(s == 5 ? 12 : 20) + "\n";
             return t;
         }(), "more than 64 models"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The zero byte stands on the fourth line after a blank one, and the length 45 takes in
        // all the text before it. The large file goes over the limit with a single comment, so its
        // size is the sole fault.
        if (!c.file.empty()) WriteText("effects.ini", c.file);
        bool ok;
        if (c.list.empty()) {
            ok = Effects_bLoadObjects(dir.c_str(), 1.0f);
        } else {
            auto s = List(c.list);
            ok = Effects_bLoadListedObjects(dir.c_str(), *s, 1.0f);
            EXPECT_FALSE(ok);
            // The first call has read from its stream, so sync gets a fresh one over the same
            // text.
            auto again = List(c.list);
            EXPECT_FALSE(Effects_bSyncObjects(dir.c_str(), *again, 1.0f));
        }
        EXPECT_FALSE(ok);
        ASSERT_FALSE(EffectDefinitions().Problems().empty());
        // For a list case these are the problems of the sync, the later of the two calls. The
        // first entry has to be the cause of the refusal.
        EXPECT_NE(EffectDefinitions().Problems()[0].find(c.message), std::string::npos)
            << EffectDefinitions().Problems()[0];
        EXPECT_EQ(Entries(ShieldObjects), shields);
        EXPECT_EQ(Entries(EffectObjectList), list);
        // Puts the valid file back, or the following list cases would fail for the file and not
        // for their list.
        if (!c.file.empty()) WriteDefinitions("effects.ini", Sample());
    }
}

// The bodies ask the installed effects for a table's model: the nodes of the
// loaded definition model, the same answer while it stands, none for an
// empty slot, a placeholder or a slot out of the table, and the new model's
// nodes once the definitions were loaded again.
TEST_F(EffectDefsTest, BodiesGetTheNodesOfTheLoadedModels) {
    const EffectsInstallScope keep;
    Effects_vInstall();
    // The asteroid clusters' pieces are the effects' debris.
    EXPECT_EQ(&Cluster_Members(), &Effects_rClusterMembers());
    BodyEffects& effects = qel::Installed<BodyEffects>::get();
    EXPECT_EQ(effects.pGetModel(BodyEffects::MODEL_SCANNER, 0), nullptr);  // nothing loaded

    WriteText("effects.ini", "[Shield]\nShield0=NAME_OBJ shld01.pod\nShield1=SCALE_OBJ 1 1 1\n"
                             "[Scanner]\nScanner0=NAME_OBJ beam01.pod\nScanner1=NAME_OBJ impa01.pod\n");
    LoadEffectObjects(1.0f);
    const cssBodyModel* scanner = effects.pGetModel(BodyEffects::MODEL_SCANNER, 1);
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->name, std::string(ScannerObjects[1]->acName));
    // Asking twice must give the same nodes, so a body can hold on to them while the definitions
    // stand.
    EXPECT_EQ(effects.pGetModel(BodyEffects::MODEL_SCANNER, 1), scanner);
    EXPECT_NE(effects.pGetModel(BodyEffects::MODEL_SCANNER, 0), scanner);
    EXPECT_NE(effects.pGetModel(BodyEffects::MODEL_SHIELD, 0), nullptr);
    struct Case {
        const char* what;
        int table, index;
    };
    const Case none[] = {{"placeholder", BodyEffects::MODEL_SHIELD, 1}, {"empty slot", BodyEffects::MODEL_SCANNER, 2},
                         {"below the table", BodyEffects::MODEL_SCANNER, -1},
                         {"past the table", BodyEffects::MODEL_SCANNER, kEffectTableRoom},
                         {"no such table", 99, 0}, {"nothing in the weapons", BodyEffects::MODEL_BEAM, 0}};
    // The placeholder row matters most: the slot does hold a model, the dummy, and the lookup
    // still answers null. The beam row asks the weapons' tables, which this test has not loaded.
    for (const Case& c : none) EXPECT_EQ(effects.pGetModel(c.table, c.index), nullptr) << c.what;

    // Loaded again, with another model in the slot: its own nodes.
    WriteText("effects.ini", "[Scanner]\nScanner0=NAME_OBJ beam01.pod\nScanner1=NAME_OBJ shld01.pod\n");
    LoadEffectObjects(1.0f);
    const cssBodyModel* again = effects.pGetModel(BodyEffects::MODEL_SCANNER, 1);
    ASSERT_NE(again, nullptr);
    // Compared by name, since new nodes could be given the address of the old ones.
    EXPECT_EQ(again->name, std::string(ScannerObjects[1]->acName));
    FreeEffectObjects();
    EXPECT_EQ(effects.pGetModel(BodyEffects::MODEL_SCANNER, 1), nullptr);
}

// The destroyed-model lines go to the stuff trace, one per model, in list order.
TEST_F(EffectDefsTest, FreeingLogsEveryModelOfTheList) {
    WriteDefinitions("effects.ini", Sample());
    LoadEffectObjects(1.0f);
    const auto old = std::filesystem::current_path();
    // The trace file is opened by its bare name, so the test moves into its own folder to find it
    // there.
    std::filesystem::current_path(dir);
    DebugSwitches switches{};
    switches.stuffout_on = 1;
    qel::Installed<DebugSwitches>::install(&switches);
    ResetTraceFiles();
    std::vector<std::string> expected;
    // The names are gathered before the free, as the models no longer exist afterwards.
    for (cssObject* m : Entries(EffectObjectList))
        expected.push_back(std::string("--------------------------------------- Destroyed Effects Object ") +
                           m->acName);
    FreeEffectObjects();
    // Static because it stays installed after the test returns, while the switches above live on
    // the stack and must be replaced before then.
    static DebugSwitches off;
    qel::Installed<DebugSwitches>::install(&off);
    std::ifstream in("stuff.txt");
    std::vector<std::string> lines;
    // Keeps the lines that start with dashes, so other trace output does not disturb the
    // comparison.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("-----", 0) == 0) lines.push_back(line);
    // Back to the old folder before the comparison, so the working directory is restored whether
    // or not the lines match.
    std::filesystem::current_path(old);
    EXPECT_EQ(lines, expected);
}

}  // namespace
