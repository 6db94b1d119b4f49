// Table readers and writers: column positions, list order, bad rows and the
// save-then-load round trip of the whole set.
#include "game/tables/tables.h"
#include "game/tables/tables_test_support.h"

#include "game/shell/config/settings.h"

#include <shapefil.h>

#include <cstring>
#include <fstream>
#include <map>

namespace {

using namespace tables_test;

// Column j of the row holds the number j (columns 2 .. count).
Row numbered(const std::string& name, int count) {
    // The name is column 1 at index 0, so column j sits at index j - 1: numbered("E", 3) gives
    // {"E", "2", "3"}.
    Row row{name};
    for (int j = 2; j <= count; ++j) row.push_back(std::to_string(j));
    return row;
}

// The fields' texts of every record of a table, in record order.
std::vector<Row> dump(const std::string& path) {
    std::vector<Row> rows;
    CODE4 c4;
    code4initLow(&c4, nullptr, 6300);
    DATA4* d = d4open(&c4, path.c_str());
    if (!d) return rows;
    for (d4top(d); !d4eof(d); d4skip(d, 1)) {
        Row row;
        // Fields count from 1 but the Row counts from 0, so dump(path)[0][3] is column 4 of the
        // first record.
        for (int j = 1; j <= d4numFields(d); ++j) row.push_back(Field4(d4fieldJ(d, j)).text());
        rows.push_back(row);
    }
    d4close(d);
    return rows;
}

class Tables : public TableFolderTest {};

// Since each number is its own column's position, a reader that swaps or shifts columns leaves a
// plainly wrong number in a field. The weapon and defence type cells break the pattern to switch
// on the extra columns.
TEST_F(Tables, ComponentColumnsFillTheirFieldsByPosition) {
    writeTable(folder, "engine.dbf", {numbered("E", 17)});
    writeTable(folder, "sensor.dbf", {numbered("S", 3)});
    writeTable(folder, "pwrplnt.dbf", {numbered("P", 3)});
    writeTable(folder, "frame.dbf", {numbered("F", 31)});
    Row weapon = numbered("W", 27);
    weapon[16] = "8";  // a bubble beam reads columns 22-27
    writeTable(folder, "weapon.dbf", {weapon});
    Row defense = numbered("D", 15);
    defense[5] = "1";  // a jiggle defence reads columns 11-15
    writeTable(folder, "defense.dbf", {defense});
    // ASSERT rather than EXPECT, because the checks below read through each list's head and a
    // failed reader may leave that null.
    ASSERT_EQ(LoadEngineTable(tables, folder), 1);
    ASSERT_EQ(LoadSensorTable(tables, folder), 1);
    ASSERT_EQ(LoadPowerPlantTable(tables, folder), 1);
    ASSERT_EQ(LoadFrameTable(tables, folder), 1);
    ASSERT_EQ(LoadWeaponTable(tables, folder), 1);
    ASSERT_EQ(LoadDefenseTable(tables, folder), 1);

    const auto* e = static_cast<cssEngineStats*>(tables.pEngines->pData);
    // The entries follow the column order, so entry i must hold i + 2, column 1 being the name.
    // The 16 entries cover columns 2 to 17. Small whole numbers convert to float exactly, so
    // EXPECT_EQ needs no tolerance.
    const float engine[] = {e->fSpeed, e->fThrust, e->fRotSpeed, e->fRotThrust, e->fEnergy, float(e->iWave),
                            e->fWaveIntensity, float(e->iStartWave), e->fStartWaveIntensity, float(e->iEndWave),
                            e->fEndWaveIntensity, e->fSndRadFactor, e->fSndRadFactorMax, float(e->iAfterBurner),
                            float(e->iAfterBurnerRecharge), e->fAfterBurnerFactor};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(engine[i], float(i + 2)) << "engine column " << i + 2;

    const auto* s = static_cast<cssSensorStats*>(tables.pSensors->pData);
    EXPECT_STREQ(s->acName, "S");
    EXPECT_EQ(s->fRange, 2.0f);
    EXPECT_EQ(s->fJammingRange, 3.0f);
    const auto* p = static_cast<cssPowerPlantStats*>(tables.pPowerPlants->pData);
    EXPECT_EQ(p->fGeneratorCharge, 2.0f);
    EXPECT_EQ(p->fRegenRate, 3.0f);

    const auto* f = static_cast<cssFrameStats*>(tables.pFrames->pData);
    const float frame[] = {f->fArmor, f->Hull, f->fFrameResources, f->fSize, f->fWeight, float(f->iTotalHardpoints),
                           float(f->iType), float(f->iSpecType), float(f->iWave), f->fIntensity, float(f->iMissiles),
                           f->fCargoCapacity, float(f->iMines), f->fCaptureRate, f->fAntiCaptureRate,
                           f->fAutoRepairRate, f->fAutoRepairThreshold, f->fAutoRepairCost, f->fRepairCost, f->fECM,
                           f->fCloakingDuration, f->fCloakingRadius, f->fDisableRate, f->fAntiDisableRate,
                           f->fBuildSize, f->fBuildCapacity, float(f->iBuildOrder), f->fSndRadFactor,
                           f->fSndRadFactorMax, f->fVoiceSndRad};
    for (int i = 0; i < 30; ++i) EXPECT_EQ(frame[i], float(i + 2)) << "frame column " << i + 2;

    const auto* w = static_cast<cssWeaponStats*>(tables.pWeapons->pData);
    // The offset is 3 here because column 2 is a second text in this table ("Blaster" in the
    // sample set). The 14 entries stop at column 16, just before the type.
    const float wf[] = {w->fEfficiency, w->fMaxAccel, w->fMaxSpeed, w->fEnergy, w->fMinActivation, w->fRechargeRate,
                        w->fDamageMod, w->fLockTime, w->fMinRange, w->fMaxRange, float(w->iWave), w->fWaveIntensity,
                        float(w->iStartWave), w->fStartWaveIntensity};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(wf[i], float(i + 3)) << "weapon column " << i + 3;
    EXPECT_EQ(w->iType, 8);
    EXPECT_EQ(w->iBlasterType, 18);
    EXPECT_EQ(w->fTowMass, 19.0f);
    EXPECT_EQ(w->fSndRadFactorMax, 21.0f);
    ASSERT_TRUE(w->prBubbleStats);
    EXPECT_EQ(w->prBubbleStats->fMinThickness, 22.0f);
    EXPECT_EQ(w->prBubbleStats->fAmplitude, 27.0f);

    const auto* d = static_cast<cssDefenseStats*>(tables.pDefenses->pData);
    EXPECT_EQ(d->fEnergy, 2.0f);
    EXPECT_EQ(d->fMaintenance, 3.0f);
    EXPECT_EQ(d->fRecharge, 4.0f);
    EXPECT_EQ(d->fEfficiency, 5.0f);
    EXPECT_EQ(d->iClass, 7);
    EXPECT_EQ(d->iShieldType, 8);
    EXPECT_EQ(d->iBindable, 9);
    EXPECT_EQ(d->iSolar, 10);
    ASSERT_TRUE(d->prJiggleStats);
    EXPECT_EQ(d->prJiggleStats->rJiggleFreq.x, 11.0f);
    EXPECT_EQ(d->prJiggleStats->rJiggleFreq.z, 13.0f);
    EXPECT_EQ(d->prJiggleStats->fJiggleDecay, 14.0f);
    EXPECT_EQ(d->prJiggleStats->fElasticity, 15.0f);
}

// A loaded list runs from the table's last row to its first, so code that walks pNext meets the
// rows backwards.
TEST_F(Tables, ListsHoldTheirTablesInReverseAndWeaponsWithoutBubbleHaveNone) {
    writeSampleSet(folder);
    ASSERT_TRUE(bReadTableSet(tables, folder));
    auto weapons = inListOrder<cssWeaponStats>(tables.pWeapons);
    ASSERT_EQ(weapons.size(), 2u);
    EXPECT_STREQ(weapons[0]->acCode, "BB");  // the last row is the head
    EXPECT_STREQ(weapons[1]->acCode, "BL1");
    // BL1's row stops at column 17 with type 0, so it gets no bubble record. BB has type 8 there,
    // and its step of 61 comes from column 23.
    EXPECT_FALSE(weapons[1]->prBubbleStats);
    EXPECT_EQ(weapons[0]->prBubbleStats->fStep, 61.0f);
    auto units = inListOrder<cssUnitType>(tables.apUnitTypes[0]);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_STREQ(units[0]->acName, "Vazod Port");
    // iIndex is the row number in the file, from 0, not the position in the list: the port is row
    // 1 yet heads the list.
    EXPECT_EQ(units[0]->iIndex, 1);
    EXPECT_EQ(units[1]->iIndex, 0);
}

TEST_F(Tables, UnitTypesTakeTheirComponentsLoadoutsAndLevelsOfDetail) {
    writeSampleSet(folder);
    ASSERT_TRUE(bReadTableSet(tables, folder));
    cssUnitType* fighter = pFindUnitTypeByName(tables.apUnitTypes[0], "Vazod Fighter");
    ASSERT_NE(fighter, nullptr);
    EXPECT_EQ(fighter->iCategory, 0);
    EXPECT_STREQ(fighter->acModelName, "lfgt01");
    ASSERT_NE(fighter->pFrame, nullptr);
    EXPECT_STREQ(fighter->pFrame->acName, "Fighter Frame");  // named "fighter frame": no letter case
    EXPECT_STREQ(fighter->pPowerPlant->acName, "PP-S");
    EXPECT_STREQ(fighter->pEngine->acName, "ENG-S");
    EXPECT_STREQ(fighter->pSpecialWeapon->acCode, "BL1");
    EXPECT_EQ(fighter->pTractor, nullptr);
    EXPECT_STREQ(fighter->aWeaponSlots[0].pWeapon->acCode, "BL1");
    // Loadout columns 3, 5, 4 and 6 are the slot values 1 to 4.
    EXPECT_EQ(fighter->aWeaponSlots[0].afValue[0], 1.0f);
    // The sample row has 1, 3, 2, 4 in columns 3 to 6. A straight read would put 3 here; the
    // crossed order puts the 2 of column 5 here.
    EXPECT_EQ(fighter->aWeaponSlots[0].afValue[1], 2.0f);
    EXPECT_EQ(fighter->aWeaponSlots[0].afValue[2], 3.0f);
    EXPECT_EQ(fighter->aWeaponSlots[0].afValue[3], 4.0f);
    // Slots count from 1 in the files and from 0 in the arrays: SOL with slot 1 lands in
    // apDefense[0], SEN-S with slot 2 in apSensor[1].
    EXPECT_STREQ(fighter->apDefense[0]->acName, "SOL");
    EXPECT_EQ(fighter->apSensor[0], nullptr);
    EXPECT_STREQ(fighter->apSensor[1]->acName, "SEN-S");
    // The LOD row holds 1 to 12 in columns 2 to 13. The 8 lands in afLOD[7], but the 9 after it
    // does not go on into afLOD[8].
    EXPECT_EQ(fighter->afLOD[7], 8.0f);
    EXPECT_EQ(fighter->afLOD[8], 0.0f);
    EXPECT_EQ(fighter->fResThresholdY, 10.0f);
    EXPECT_EQ(fighter->aiLOD[1], 12);
    EXPECT_EQ(fighter->fSpecial[0], 0.0f);
    EXPECT_EQ(fighter->fSpecial[1], -1.0f);
    // A solar defence makes the frame's special kind solar.
    EXPECT_EQ(fighter->pFrame->iSpecialKind, FRAME_SPECIAL_JUMP);  // the jumping race-1 fighter shares the frame

    cssUnitType* zav = pFindUnitTypeByName(tables.apUnitTypes[1], "Zavuruzi Fighter");
    ASSERT_NE(zav, nullptr);
    // 4000000000 is above 2147483647, the largest signed 32-bit number. The cast compares the 32
    // bits as unsigned; read as signed they would be -294967296.
    EXPECT_EQ(static_cast<uint32_t>(zav->lJumpRecharge), 4000000000u);
    EXPECT_EQ(zav->iPortalID, 7);
    EXPECT_EQ(zav->fSpecial[0], 0.25f);
    EXPECT_STREQ(zav->pTractor->acCode, "BB");

    cssUnitType* port = pFindUnitTypeByName(tables.apUnitTypes[0], "Vazod Port");
    EXPECT_EQ(port->pEngine, nullptr);
    EXPECT_STREQ(port->apDefense[1]->acName, "SH");
    EXPECT_EQ(port->pFrame->iSpecialKind, FRAME_SPECIAL_CLOAK);  // cloak duration 7

    auto world = inListOrder<cssUnitType>(tables.apUnitTypes[kWorldObjectCategory]);
    ASSERT_EQ(world.size(), 2u);
    // World objects carry category -1 although their list sits at kWorldObjectCategory, so
    // iCategory cannot index apUnitTypes without a check.
    EXPECT_EQ(world[0]->iCategory, -1);
    EXPECT_STREQ(world[0]->pFrame->acName, "Rock");
    EXPECT_EQ(world[1]->pFrame, nullptr);
    EXPECT_EQ(world[1]->afLOD[0], 100.0f);
}

// Units can share a frame, so the conversion must act once per frame and not once per unit. After
// 0.5 * 100 = 50 the value is above 1, which keeps the next unit from multiplying it again.
TEST_F(Tables, FrameResourcesOfAtMostOneAreMultipliedOnceButSavedAsRead) {
    writeSampleSet(folder);
    ASSERT_TRUE(bReadTableSet(tables, folder));
    cssFrameStats* frame = pFindFrameByName(tables.pFrames, "Fighter Frame");
    // Race 0 is read first: its fighter (cost 100) converts 0.5; the race-1
    // fighter then sees 50.
    EXPECT_EQ(frame->fFrameResources, 50.0f);
    EXPECT_EQ(pFindFrameByName(tables.pFrames, "Port Frame")->fFrameResources, 500.0f);
    ASSERT_TRUE(bWriteTableSet(tables, folder));
    // Index 3 is column 4. A saved 50 would count as already converted at the next load and no
    // longer follow the unit's cost, so the 0.5 from the file goes back.
    EXPECT_EQ(dump(qel::fs::join(folder, "frame.dbf"))[0][3], "0.5");
}

TEST_F(Tables, HeroesAvailabilityIdsAndTheUnitsThatLeadThem) {
    writeSampleSet(folder);
    // A unit with a hero's name is led by that hero. bReadTableSet reads the heroes before the
    // units, so Ace is there to be found.
    writeTable(folder, "QELMSHIP.dbf",
               {{"Ace", "", "", "0", "0", "0", "0", "0", "1", "0", "0", "0", "lfgt01", "NONE", "NONE", "NONE", "NONE",
                 "NONE", "1", "1", "1", ""}});
    // The sample rows of these four tables name Vazod units that the new ship table no longer has;
    // emptying them keeps unknown names out of this test.
    writeTable(folder, "QELMLOD.dbf", {});
    writeTable(folder, "MSHIPGUN.dbf", {});
    writeTable(folder, "MSHIPSHD.dbf", {});
    writeTable(folder, "MSHIPSEN.dbf", {});
    ASSERT_TRUE(bReadTableSet(tables, folder));
    cssHero* ace = pFindHeroByName(tables.apHeroes[0], "Ace");
    cssHero* loner = pFindHeroByName(tables.apHeroes[0], "Loner");
    ASSERT_TRUE(ace && loner);
    EXPECT_EQ(ace->iIsAvailable, -1);  // group 0 and available
    EXPECT_EQ(loner->iIsAvailable, 1);  // group -1 keeps its value
    EXPECT_EQ(ace->iHeroId, 0);
    EXPECT_EQ(loner->iHeroId, 1);
    EXPECT_EQ(ace->afBonus[0], 1.0f);
    EXPECT_EQ(ace->afBonus[1], 2.0f);
    EXPECT_EQ(pFindUnitTypeByName(tables.apUnitTypes[0], "Ace")->pHero, ace);
    ASSERT_TRUE(bWriteTableSet(tables, folder));
    const auto rows = dump(qel::fs::join(folder, "HeroM.dbf"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "Ace");
    // Unlike the frame resources, availability is saved as the load changed it, not as the 1 in
    // the sample row. Column 4 held 5 there and is saved as -1 too.
    EXPECT_EQ(rows[0][2], "-1");
    EXPECT_EQ(rows[0][3], "-1.");
}

// Rows naming no type or a slot out of range are skipped; a row naming a
// component that does not exist still fills its slot: no component, and for
// a weapon the row's four slot values (as "NULL" does).
TEST_F(Tables, BadRowsAreReportedAndUnknownComponentsLeaveTheirSlotEmpty) {
    writeSampleSet(folder);
    // Column 7 is the slot, valid from 1 to 80, so 0 and 81 lie just outside. Rows apply in file
    // order: of the two for slot 3, NOPE comes later and replaces BL1.
    writeTable(folder, "MSHIPGUN.dbf",
               {{"Vazod Fighter", "BL1", "1", "1", "1", "1", "0"},
                {"Vazod Fighter", "BL1", "1", "1", "1", "1", "81"},
                {"Nobody", "BL1", "1", "1", "1", "1", "2"},
                {"Vazod Fighter", "BL1", "1", "1", "1", "1", "3"},
                {"Vazod Fighter", "NOPE", "9", "10", "11", "12", "3"},
                {"Vazod Fighter", "NULL", "5", "6", "7", "8", "80"}});
    // Slots 1 and 2 are valid. Slot 3 is reported, slot 0 is passed over in silence, and NOSUCH
    // comes last so that it clears the SOL just put into slot 1.
    writeTable(folder, "MSHIPSHD.dbf",
               {{"Vazod Fighter", "SH", "3"}, {"Vazod Fighter", "SH", "0"}, {"Vazod Fighter", "SOL", "1"},
                {"Vazod Fighter", "NOSUCH", "1"}});
    writeTable(folder, "QELMLOD.dbf", {{"Ghost", "1"}});
    // Still true: bad rows are reported but do not fail the load, while a table that cannot be
    // opened does.
    ASSERT_TRUE(bReadTableSet(tables, folder));
    for (const char* part : {"slot 0 is not", "slot 81 is not", "no unit type \"Nobody\"", "no weapon \"NOPE\"",
                             "slot 3 is not one of 1 to 2", "no defence \"NOSUCH\"", "no unit type \"Ghost\""})
        EXPECT_TRUE(reported(part)) << part;
    EXPECT_FALSE(reported("slot 0 is not one of 1 to 2"));  // defence slot 0 means no slot
    cssUnitType* fighter = pFindUnitTypeByName(tables.apUnitTypes[0], "Vazod Fighter");
    for (int s = 0; s < kWeaponSlots - 1; ++s) EXPECT_EQ(fighter->aWeaponSlots[s].pWeapon, nullptr) << s;
    // The unknown weapon replaced the blaster of slot 3 and set its values
    // from columns 3, 5, 4 and 6.
    const cssWeaponSlot& third = fighter->aWeaponSlots[2];
    EXPECT_EQ(third.afValue[0], 9.0f);
    EXPECT_EQ(third.afValue[1], 11.0f);
    EXPECT_EQ(third.afValue[2], 10.0f);
    EXPECT_EQ(third.afValue[3], 12.0f);
    // "NULL" leaves the slot without a weapon but sets its values.
    EXPECT_EQ(fighter->aWeaponSlots[79].pWeapon, nullptr);
    EXPECT_EQ(fighter->aWeaponSlots[79].afValue[3], 8.0f);
    EXPECT_EQ(fighter->apDefense[0], nullptr);  // the solar defence, replaced by no defence
    EXPECT_EQ(fighter->afLOD[0], 0.0f);
}

TEST_F(Tables, TextsLongerThanTheirBufferAreRefused) {
    // A table cannot hold a text longer than 255 characters, so the bound of
    // the records' texts shows through the accessor with a smaller buffer.
    writeTable(folder, "sensor.dbf", {{"SEN-LONG-NAME"}});
    cssDbfTable table;
    ASSERT_TRUE(table.bOpen(folder, "sensor.dbf"));
    ASSERT_TRUE(table.bTop());
    // Filled with x beforehand, so the empty text after the refusal must come from bGetText. The
    // name needs 14 bytes, 13 characters and the ending zero, against the 8 here.
    char small[8] = "xxxxxxx";
    EXPECT_FALSE(table.bGetText(1, small, sizeof small));
    EXPECT_STREQ(small, "");
    char exact[14];
    EXPECT_TRUE(table.bGetText(1, exact, sizeof exact));
    EXPECT_STREQ(exact, "SEN-LONG-NAME");

    // A field declared wider than shapelib reads it does not make a table.
    std::vector<unsigned char> image(32 + 32 + 1, 0);
    // A dBASE header built by hand: byte 0 is the version, byte 4 starts the record count, byte 8
    // the header length (32 + 32 for one field + 1 end mark = 65) and byte 10 the record length,
    // low byte first.
    image[0] = 3;
    image[4] = 1;
    image[8] = 65;
    image[10] = static_cast<unsigned char>(301 & 0xFF);
    image[11] = static_cast<unsigned char>(301 >> 8);
    std::memcpy(&image[32], "NAME", 4);
    image[32 + 11] = 'C';
    // 300 is 256 + 44, so this byte is 44 and the next is 1. A reader that takes this byte alone
    // as the width gets 1 + 44 = 45 bytes per record, against the 301 declared in the header.
    image[32 + 16] = 300 & 0xFF;
    image[32 + 17] = 300 >> 8;
    image[64] = 0x0D;
    // The leading blank is the record's deletion flag, meaning not deleted; with the 300
    // characters it makes up the 301 bytes.
    const std::string row = " " + std::string(300, 'x');
    image.insert(image.end(), row.begin(), row.end());
    std::ofstream(dir / "sensor.dbf", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    EXPECT_EQ(LoadSensorTable(tables, folder), 0);
    EXPECT_TRUE(reported("do not make the record length"));
}

// The first save may spell values differently from the hand-written input, so it is checked at
// chosen points. The second save starts from the first one's output and must match it in full.
TEST_F(Tables, ASaveThenLoadKeepsRecordOrderAndEveryValue) {
    writeSampleSet(folder);
    std::map<std::string, std::vector<Row>> before;
    for (const TableFile& f : AllTableFiles()) before[f.file] = dump(qel::fs::join(folder, f.file));
    ASSERT_TRUE(bReadTableSet(tables, folder));
    ASSERT_TRUE(bWriteTableSet(tables, folder));
    std::map<std::string, std::vector<Row>> once;
    for (const TableFile& f : AllTableFiles()) once[f.file] = dump(qel::fs::join(folder, f.file));
    // Rows keep their order (names in column 1).
    for (const char* file : {"frame.dbf", "weapon.dbf", "QELMSHIP.dbf", "WORLDOBJ.dbf", "HeroM.dbf"}) {
        ASSERT_EQ(once[file].size(), before[file].size()) << file;
        // The lists run backwards, so a save that simply walked them from the head would reverse
        // the rows; comparing column 1 shows that.
        for (size_t r = 0; r < once[file].size(); ++r) EXPECT_EQ(once[file][r][0], before[file][r][0]) << file;
    }
    EXPECT_EQ(once["WORLDOBJ.dbf"][0][4], "NONE");
    // The input said "fighter frame". The save writes the name of the frame that was found, so the
    // first cycle changes the spelling.
    EXPECT_EQ(once["QELMSHIP.dbf"][0][15], "Fighter Frame");
    EXPECT_EQ(once["QELASHIP.dbf"][0][4], "4000000000");

    // A second cycle changes nothing at all.
    cssGameTables again;
    // A new set makes the second cycle depend on the files alone. The fixture frees its own set
    // but not this one, hence the vFreeTableSet below.
    ASSERT_TRUE(bReadTableSet(again, folder));
    ASSERT_TRUE(bWriteTableSet(again, folder));
    vFreeTableSet(again);
    for (const TableFile& f : AllTableFiles())
        EXPECT_EQ(dump(qel::fs::join(folder, f.file)), once[f.file]) << f.file;
}

TEST_F(Tables, WrittenTablesReadTheSameThroughShapelib) {
    writeSampleSet(folder);
    ASSERT_TRUE(bReadTableSet(tables, folder));
    ASSERT_TRUE(bWriteTableSet(tables, folder));
    for (const char* file : {"weapon.dbf", "frame.dbf", "QELMSHIP.dbf"}) {
        const auto ours = dump(qel::fs::join(folder, file));
        DBFHandle h = DBFOpen((dir / file).c_str(), "rb");
        ASSERT_NE(h, nullptr) << file;
        ASSERT_EQ(DBFGetRecordCount(h), int(ours.size()));
        // Shapelib counts fields from 0, as the Row does, so j needs no shift here, unlike the
        // d4fieldJ call in dump.
        for (int r = 0; r < DBFGetRecordCount(h); ++r)
            for (int j = 0; j < DBFGetFieldCount(h); ++j)
                EXPECT_EQ(DBFReadStringAttribute(h, r, j), ours[size_t(r)][size_t(j)]) << file << " " << r << " " << j;
        DBFClose(h);
    }
}

TEST_F(Tables, AMissingTableEndsItsReaderAndClearsTheWriteSwitch) {
    writeSampleSet(folder);
    std::filesystem::remove(dir / "QELANSHP.dbf");  // race 2
    // Set to 1 so that the clearing shows. SaveGameTables refuses to write while the switch is 0,
    // which keeps an incomplete set from being saved over the files.
    g_Settings.flag_write_dbf = 1;
    EXPECT_FALSE(bReadTableSet(tables, folder));
    EXPECT_EQ(g_Settings.flag_write_dbf, 0);
    EXPECT_TRUE(reported("QELANSHP.dbf"));
    // Races 0 and 1 were read; the world objects come after race 4 and stay unread.
    EXPECT_NE(tables.apUnitTypes[0], nullptr);
    EXPECT_NE(tables.apUnitTypes[1], nullptr);
    EXPECT_EQ(tables.apUnitTypes[kWorldObjectCategory], nullptr);
    // A save stops at that race too: the world-object tables are not reached.
    const auto world = dump(qel::fs::join(folder, "WORLDOBJ.dbf"));
    // The world-object list is empty by now, so a save that went on past race 2 would leave
    // WORLDOBJ.dbf without its two rows.
    EXPECT_EQ(SaveUnitTables(tables, folder), 0);
    EXPECT_EQ(dump(qel::fs::join(folder, "WORLDOBJ.dbf")), world);
}

TEST_F(Tables, CorruptTablesAreReportedNotRead) {
    writeSampleSet(folder);
    // The text is longer than a 32-byte dBASE header, so a check of the file's size alone would
    // not turn it away.
    std::ofstream(dir / "weapon.dbf", std::ios::binary | std::ios::trunc) << "not a table at all, but long enough to pass";
    EXPECT_EQ(LoadWeaponTable(tables, folder), 0);
    EXPECT_EQ(tables.pWeapons, nullptr);
    EXPECT_TRUE(reported("weapon.dbf is not usable"));
}

}  // namespace
