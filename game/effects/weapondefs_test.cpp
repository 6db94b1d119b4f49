// The weapon definitions: each section's record rules (the beam's frames and
// rows records), the full load's built-in blasters and mine, and the listed
// and sync loads.
#include "game/effects/definitions_test_support.h"

namespace {

using namespace deftest;

// Runs one record per row through WeaponRecordPlan with the factor 2. Missile, torpedo and mine
// scales double (the torpedo's 0.5 becomes 1, the mine's 2 becomes 4), while blaster and beam
// scales stay as written. The torpedo row also shows that GENERATED is not special in every
// section: there it stays the model name and the plan is not a generated one.
TEST(WeaponRecords, EachSectionReadsItsKeysAndScales) {
    struct Case {
        int section;
        const char* record;
        bool generated;
        int kind;
        const char* model;
        const char* preset;
        float scaleX;  // with the factor 2
    };
    const Case cases[] = {
        {WEAPONDEF_BLASTER, "NAME_OBJ GENERATED NAMEOF_OBJ BLAS02 TEX_OBJ bolt.bmp SCALE_OBJ 3 3 3 STATE_OBJ 4", true, 0,
         "BLAS02", "StatesScanner0", 3.0f},
        {WEAPONDEF_BLASTER, "NAME_OBJ bolt.pod SCALE_OBJ 3 3 3", false, 0, "bolt.pod", "StatesScanner0", 3.0f},
        {WEAPONDEF_BEAM, "NAME_OBJ wave.pod SCALE_OBJ 1 1 1", false, 0, "wave.pod", "StatesBeam", 1.0f},
        {WEAPONDEF_MISSILE, "NAME_OBJ msl.pod SCALE_OBJ 1 1 1 STATE_OBJ 5", false, 0, "msl.pod", "StatesMissile1", 2.0f},
        {WEAPONDEF_MISSILE, "NAME_OBJ msl.pod SCALE_OBJ 1 1 1", false, 0, "msl.pod", "StatesMissile0", 2.0f},
        {WEAPONDEF_TORPEDO, "NAME_OBJ GENERATED SCALE_OBJ 0.5 1 1 STATE_OBJ 0", false, 0, "GENERATED", "StatesMissile0",
         1.0f},
        {WEAPONDEF_MINE, "NAME_OBJ mine2.pod SCALE_OBJ 2 2 2 STATE_OBJ 1", false, 0, "mine2.pod", "StatesMissile1", 4.0f},
    };
    for (const Case& c : cases) {
        // Names the record in a failure message, since all rows share the same expectation lines.
        SCOPED_TRACE(c.record);
        const DefinitionModelPlan plan = WeaponRecordPlan(c.section, c.record, 2.0f);
        EXPECT_FALSE(plan.bPlaceholder);
        EXPECT_EQ(plan.bGenerated, c.generated);
        EXPECT_EQ(plan.iKind, c.kind);
        EXPECT_EQ(plan.sModel, c.model);
        EXPECT_STREQ(plan.pcPreset, c.preset);
        EXPECT_FLOAT_EQ(plan.rScale.x, c.scaleX);
        // A generated plan must carry exactly these three bits, together 0x40c000; a plan for a
        // model file must carry none.
        EXPECT_EQ(plan.uFlags, c.generated ? 0x400000u + 0x8000u + 0x4000u : 0u);
    }
}

// A generated beam has three frame counts and three row counts, and the two triples are stored
// differently. Frames keep their order, with 8.7 cut to 8; rows written as 2 1 4 come out as 2 4
// 1. The factor 3 does not reach the beam's scale, which stays 1.
TEST(WeaponRecords, GeneratedBeamTakesFramesInOrderAndRowsFirstThirdSecond) {
    DefinitionRecordText r;
    r.sModel = "GENERATED";
    r.sName = "BEAM05";
    r.sTexture = "beam.bmp";
    r.afFrames = {8.7f, 4, 2};
    // Three different values, so that a wrong order cannot pass unnoticed.
    r.afRows = {2, 1, 4};
    r.sTipTexture = "tip glow.bmp";
    const DefinitionModelPlan plan = WeaponRecordPlan(WEAPONDEF_BEAM, sDefinitionRecord(r).c_str(), 3.0f);
    ASSERT_TRUE(plan.bGenerated);
    EXPECT_EQ(plan.iKind, 3);
    EXPECT_TRUE(plan.bSheets);
    EXPECT_EQ(plan.sModel, "BEAM05");
    EXPECT_EQ(plan.sTexture, "beam.bmp");
    EXPECT_EQ(std::vector<int>(plan.sheets.iFrames, plan.sheets.iFrames + 3), (std::vector<int>{8, 4, 2}));
    EXPECT_EQ(std::vector<int>(plan.sheets.iRows, plan.sheets.iRows + 3), (std::vector<int>{2, 4, 1}));
    // The tip's texture runs to the end of the record, blanks and all.
    EXPECT_STREQ(plan.sheets.acTexture2, "tip glow.bmp");
    EXPECT_FLOAT_EQ(plan.rScale.x, 1.0f);
    // With no tip texture in the record, the plan must hold an empty text.
    r.sTipTexture.clear();
    EXPECT_STREQ(WeaponRecordPlan(WEAPONDEF_BEAM, sDefinitionRecord(r).c_str(), 1.0f).sheets.acTexture2, "");
}

// The loads work on global tables, a global setting and a global hook, so each test has to put the
// last two back for the tests that follow.
class WeaponDefsTest : public DefinitionFixture {
protected:
    // Read when the fixture object is built, which is before the test body can change the setting.
    int savedTypes = g_Settings.Object.object_types;
    void TearDown() override {
        g_Settings.Object.object_types = savedTypes;
        // Cleared so that a full load in a later test does not call this test's lambda.
        g_pfnWeaponDesignStats = nullptr;
        DefinitionFixture::TearDown();
    }
    // Eight records over the five sections: two blasters, two beams, one missile, one torpedo and
    // two mines. "beam01.pod" stands under both Blaster and Beam, and the full load is expected to
    // make an entry for each.
    DefinitionFileText Sample() {
        DefinitionFileText f;
        f.aSections = {
            {"Blaster",
             {"NAME_OBJ GENERATED NAMEOF_OBJ BLAS02 TEX_OBJ bolt.bmp FRAME_OBJ 16 ROWS_OBJ 4", Record("beam01.pod")}},
            {"Beam", {"NAME_OBJ GENERATED NAMEOF_OBJ BEAM09 TEX_OBJ b.bmp FRAME_OBJ 8 4 2 ROWS_OBJ 2 1 4 TIP_TEX t.bmp",
                      Record("beam01.pod")}},
            {"Missile", {Record("expl01.pod")}},
            {"Torpedo", {Record("impa01.pod")}},
            {"Mine", {Record("shld01.pod"), Record("impa01.pod")}},
        };
        return f;
    }
};

// The hook is a plain function pointer, so its lambda cannot capture anything and has to leave the
// table here.
static cssObject** s_pStatsTable = nullptr;

// A full load replaces the mine section's table with the single built-in mine and hands that table
// to the design hook. The energy sphere slot points at a stack object, so the load has to clear
// the slot without deleting what it points to.
TEST_F(WeaponDefsTest, FullLoadKeepsOneMineAndEmptiesTheEnergySpheres) {
    WriteDefinitions("weapons.ini", Sample());
    cssObject sphere(nullptr);
    EnergySphereObjects[0] = &sphere;
    g_pfnWeaponDesignStats = [](cssObject** table) { s_pStatsTable = table; };
    LoadWeaponObjects(1.5f);
    EXPECT_TRUE(WeaponDefinitions().Problems().empty());
    EXPECT_EQ(Names(BlasterObjects), (std::vector<std::string>{"BLAS02", "beam01"}));
    EXPECT_EQ(Names(BeamObjects), (std::vector<std::string>{"BEAM09", "beam01"}));
    EXPECT_EQ(Names(MissileObjects), (std::vector<std::string>{"expl01"}));
    EXPECT_EQ(Names(MineObjects), (std::vector<std::string>{"mine1"}));
    EXPECT_FLOAT_EQ(MineObjects[0]->rScale.x, 6.0f);
    EXPECT_EQ(EnergySphereObjects[0], nullptr);
    EXPECT_EQ(s_pStatsTable, MineObjects);
    // The section's two mines stay owned by the list, the built-in one last.
    const std::vector<cssObject*> list = Entries(WeaponObjectList);
    // Eight records and the built-in mine make 9. The first mine record follows 2 + 2 + 1 + 1
    // others, hence index 6, and the built-in mine has index 8.
    ASSERT_EQ(list.size(), 9u);
    EXPECT_STREQ(list[6]->acName, "shld01");
    EXPECT_EQ(list[8], MineObjects[0]);
}

// With the setting at 2, neither BLAS02 nor beam01 from the file may show up among the blasters;
// all entries carry the built-in name instead.
TEST_F(WeaponDefsTest, ObjectTypesAboveOneBuildsTheBlastersWithoutReadingThem) {
    WriteDefinitions("weapons.ini", Sample());
    g_Settings.Object.object_types = 2;
    LoadWeaponObjects(1.0f);
    const std::vector<cssObject*> blasters = Entries(BlasterObjects);
    ASSERT_EQ(blasters.size(), size_t(kBuiltInBlasters));
    for (cssObject* m : blasters) {
        EXPECT_STREQ(m->acName, "BLAS01");
        EXPECT_NE(m, blasters[0] == m ? nullptr : blasters[0]);
    }
    // The listed load reads the section whatever the setting.
    auto list = List(ListText(kWeaponSectionCount, WEAPONDEF_BLASTER, 2, {0}));
    // The list asks for blaster 0 of 2, so slot 0 gets the real model and slot 1 a "dummy". The
    // mine table ends empty: the full load's built-in mine does not outlive this load.
    LoadListedWeaponObjects(*list, 1.0f);
    EXPECT_EQ(Names(BlasterObjects), (std::vector<std::string>{"BLAS02", "dummy"}));
    EXPECT_EQ(MineObjects[0], nullptr);
}

// A model's slot is its record's number, also when other records are not wanted: asking for mine 1
// gives a dummy and then impa01, and syncing to mine 0 turns that round.
TEST_F(WeaponDefsTest, ListedLoadKeepsTheMineSectionAndSyncFollowsTheList) {
    WriteDefinitions("weapons.ini", Sample());
    auto list = List(ListText(kWeaponSectionCount, WEAPONDEF_MINE, 2, {1}));
    LoadListedWeaponObjects(*list, 2.0f);
    EXPECT_EQ(Names(MineObjects), (std::vector<std::string>{"dummy", "impa01"}));
    EXPECT_FLOAT_EQ(MineObjects[1]->rScale.x, 2.0f);
    auto sync = List(ListText(kWeaponSectionCount, WEAPONDEF_MINE, 2, {0}));
    SyncWeaponObjects(*sync, 2.0f);
    EXPECT_EQ(Names(MineObjects), (std::vector<std::string>{"shld01", "dummy"}));
    // Compares pointers: after the sync the list owns just the two mine entries, with nothing left
    // from the load before.
    EXPECT_EQ(Entries(WeaponObjectList), Entries(MineObjects));
}

// A refused list must leave the earlier load's models in place, the same objects in the same
// order, and the first problem must name both the file and the section.
TEST_F(WeaponDefsTest, DamagedListIsRefusedAndNamed) {
    WriteDefinitions("weapons.ini", Sample());
    LoadWeaponObjects(1.0f);
    const std::vector<cssObject*> list = Entries(WeaponObjectList);
    auto bad = List("\"h\"\n\"Blaster\" 2 1\n0\n1\n");
    EXPECT_FALSE(Weapons_bLoadListedObjects(dir.c_str(), *bad, 1.0f));
    ASSERT_FALSE(WeaponDefinitions().Problems().empty());
    EXPECT_NE(WeaponDefinitions().Problems()[0].find("weapons.ini"), std::string::npos);
    EXPECT_NE(WeaponDefinitions().Problems()[0].find("Blaster"), std::string::npos);
    EXPECT_EQ(Entries(WeaponObjectList), list);
}

}  // namespace
