// The component tables (weapons, defences, sensors, engines, power plants,
// frames) and the hero tables: readers, writers, look-ups and removal.
#include "game/tables/columns.h"
#include "game/tables/tables.h"

#include "platform/base/strings.h"

#include <cstring>

namespace {

using WeaponColumn = TableColumn<cssWeaponStats>;
// Each row ties a member to its column number. LoadWeaponTable and SaveWeaponTable both go through
// this list, so changing a number here moves the value in both directions, and existing files then
// read wrongly. Columns 22 to 27 are kept apart because they are used only when iType, column 17,
// says bubble beam.
const WeaponColumn kWeaponColumns[] = {
    column<cssWeaponStats, &cssWeaponStats::acCode>(1),
    column<cssWeaponStats, &cssWeaponStats::acName>(2),
    column<cssWeaponStats, &cssWeaponStats::fEfficiency>(3),
    column<cssWeaponStats, &cssWeaponStats::fMaxAccel>(4),
    column<cssWeaponStats, &cssWeaponStats::fMaxSpeed>(5),
    column<cssWeaponStats, &cssWeaponStats::fEnergy>(6),
    column<cssWeaponStats, &cssWeaponStats::fMinActivation>(7),
    column<cssWeaponStats, &cssWeaponStats::fRechargeRate>(8),
    column<cssWeaponStats, &cssWeaponStats::fDamageMod>(9),
    column<cssWeaponStats, &cssWeaponStats::fLockTime>(10),
    column<cssWeaponStats, &cssWeaponStats::fMinRange>(11),
    column<cssWeaponStats, &cssWeaponStats::fMaxRange>(12),
    column<cssWeaponStats, &cssWeaponStats::iWave>(13),
    column<cssWeaponStats, &cssWeaponStats::fWaveIntensity>(14),
    column<cssWeaponStats, &cssWeaponStats::iStartWave>(15),
    column<cssWeaponStats, &cssWeaponStats::fStartWaveIntensity>(16),
    column<cssWeaponStats, &cssWeaponStats::iType>(17),
    column<cssWeaponStats, &cssWeaponStats::iBlasterType>(18),
    column<cssWeaponStats, &cssWeaponStats::fTowMass>(19),
    column<cssWeaponStats, &cssWeaponStats::fSndRadFactor>(20),
    column<cssWeaponStats, &cssWeaponStats::fSndRadFactorMax>(21),
};
// Bubble beams only.
const TableColumn<cssBubbleStats> kBubbleColumns[] = {
    column<cssBubbleStats, &cssBubbleStats::fMinThickness>(22), column<cssBubbleStats, &cssBubbleStats::fStep>(23),
    column<cssBubbleStats, &cssBubbleStats::fRadius>(24),       column<cssBubbleStats, &cssBubbleStats::fSpaceFreq>(25),
    column<cssBubbleStats, &cssBubbleStats::fTimeFreq>(26),     column<cssBubbleStats, &cssBubbleStats::fAmplitude>(27),
};

// Columns 1 to 10 apply to all defences. Columns 11 to 15 belong to the DEFENSE_JIGGLE type alone
// and are handled by number in the load and save functions below.
const TableColumn<cssDefenseStats> kDefenseColumns[] = {
    column<cssDefenseStats, &cssDefenseStats::acName>(1),       column<cssDefenseStats, &cssDefenseStats::fEnergy>(2),
    column<cssDefenseStats, &cssDefenseStats::fMaintenance>(3), column<cssDefenseStats, &cssDefenseStats::fRecharge>(4),
    column<cssDefenseStats, &cssDefenseStats::fEfficiency>(5),  column<cssDefenseStats, &cssDefenseStats::iType>(6),
    column<cssDefenseStats, &cssDefenseStats::iClass>(7),       column<cssDefenseStats, &cssDefenseStats::iShieldType>(8),
    column<cssDefenseStats, &cssDefenseStats::iBindable>(9),    column<cssDefenseStats, &cssDefenseStats::iSolar>(10),
};

const TableColumn<cssSensorStats> kSensorColumns[] = {
    column<cssSensorStats, &cssSensorStats::acName>(1),
    column<cssSensorStats, &cssSensorStats::fRange>(2),
    column<cssSensorStats, &cssSensorStats::fJammingRange>(3),
};

const TableColumn<cssPowerPlantStats> kPowerPlantColumns[] = {
    column<cssPowerPlantStats, &cssPowerPlantStats::acName>(1),
    column<cssPowerPlantStats, &cssPowerPlantStats::fGeneratorCharge>(2),
    column<cssPowerPlantStats, &cssPowerPlantStats::fRegenRate>(3),
};

using E = cssEngineStats;
const TableColumn<E> kEngineColumns[] = {
    column<E, &E::acName>(1),           column<E, &E::fSpeed>(2),
    column<E, &E::fThrust>(3),          column<E, &E::fRotSpeed>(4),
    column<E, &E::fRotThrust>(5),       column<E, &E::fEnergy>(6),
    column<E, &E::iWave>(7),            column<E, &E::fWaveIntensity>(8),
    column<E, &E::iStartWave>(9),       column<E, &E::fStartWaveIntensity>(10),
    column<E, &E::iEndWave>(11),        column<E, &E::fEndWaveIntensity>(12),
    column<E, &E::fSndRadFactor>(13),   column<E, &E::fSndRadFactorMax>(14),
    column<E, &E::iAfterBurner>(15),    column<E, &E::iAfterBurnerRecharge>(16),
    column<E, &E::fAfterBurnerFactor>(17),
};

using Fr = cssFrameStats;
// Column 4 (Resources) is read into the table value and copied to the
// dynamic part by the reader.
const TableColumn<Fr> kFrameColumns[] = {
    column<Fr, &Fr::acName>(1),               column<Fr, &Fr::fArmor>(2),
    column<Fr, &Fr::Hull>(3),                 column<Fr, &Fr::fTableResources>(4),
    column<Fr, &Fr::fSize>(5),                column<Fr, &Fr::fWeight>(6),
    column<Fr, &Fr::iTotalHardpoints>(7),     column<Fr, &Fr::iType>(8),
    column<Fr, &Fr::iSpecType>(9),            column<Fr, &Fr::iWave>(10),
    column<Fr, &Fr::fIntensity>(11),          column<Fr, &Fr::iMissiles>(12),
    column<Fr, &Fr::fCargoCapacity>(13),      column<Fr, &Fr::iMines>(14),
    column<Fr, &Fr::fCaptureRate>(15),        column<Fr, &Fr::fAntiCaptureRate>(16),
    column<Fr, &Fr::fAutoRepairRate>(17),     column<Fr, &Fr::fAutoRepairThreshold>(18),
    column<Fr, &Fr::fAutoRepairCost>(19),     column<Fr, &Fr::fRepairCost>(20),
    column<Fr, &Fr::fECM>(21),                column<Fr, &Fr::fCloakingDuration>(22),
    column<Fr, &Fr::fCloakingRadius>(23),     column<Fr, &Fr::fDisableRate>(24),
    column<Fr, &Fr::fAntiDisableRate>(25),    column<Fr, &Fr::fBuildSize>(26),
    column<Fr, &Fr::fBuildCapacity>(27),      column<Fr, &Fr::iBuildOrder>(28),
    column<Fr, &Fr::fSndRadFactor>(29),       column<Fr, &Fr::fSndRadFactorMax>(30),
    column<Fr, &Fr::fVoiceSndRad>(31),
};

// Hero columns 5-22 are the bonuses; column 4 is read and ignored.
const TableColumn<cssHero> kHeroColumns[] = {
    column<cssHero, &cssHero::acName>(1),
    column<cssHero, &cssHero::iGroup>(2),
    column<cssHero, &cssHero::iIsAvailable>(3),
};
// Bonus b sits in column 5 + b, so bonus 0 is in column 5 and bonus 3 in column 8. Loader and
// writer share this base and must keep doing so.
constexpr int kHeroFirstBonusColumn = 5;

// N is deduced from the array itself, so a row added to a column table is picked up without a
// count to update.
template <class R, size_t N>
std::span<const TableColumn<R>> cols(const TableColumn<R> (&a)[N]) {
    return std::span<const TableColumn<R>>(a, N);
}

// The reader pattern: every record becomes a new record pushed at the head
// of the list; `extra` reads what the column table does not hold. Rows that
// cannot be read whole are reported and skipped.
template <class R, size_t N, class Extra>
int loadTable(cssNode*& list, const std::string& folder, const char* file, const TableColumn<R> (&columns)[N],
              Extra&& extra) {
    // Returns 0 only when the file cannot be opened, and then the list stays as it was. Skipped
    // rows still give 1. Nothing here empties the list first, so a second load into the same list
    // puts the new records in front of the old ones.
    cssDbfTable table(file);
    if (!table.bOpen(folder)) return 0;
    // Because each record goes in at the head, file records 1, 2, 3 end up as 3, 2, 1 in the list.
    // The step to the next record is in the loop header, so the continue below still advances.
    for (table.bTop(); !table.bEof(); table.bSkip()) {
        R* r = new R();
        // The record is in no list yet, so it has to be deleted here or it would leak.
        if (!bReadColumns(table, *r, cols(columns))) {
            delete r;
            continue;
        }
        // Runs after the columns are filled, so it can choose by values such as iType, and before
        // the record is linked, so nobody finds it in the list half filled.
        extra(table, *r);
        pAddNodeData(r, list);
    }
    table.bClose();
    return 1;
}

// The writer pattern over a working copy: empty the table, then one record
// per list element in table order (the list's tail first).
template <class R, size_t N, class Extra>
int saveTable(cssNode* list, const std::string& folder, const char* file, const TableColumn<R> (&columns)[N],
              Extra&& extra) {
    // Returns 1 only when the closing step succeeds as well. A failed open returns 0 before
    // anything is deleted.
    cssDbfTable table(file);
    if (!table.bOpenForWrite(folder, file)) return 0;
    // The list is the complete content of the new table: a record that was removed from the list,
    // or was skipped when loading, is gone from the file after a save.
    table.bDeleteAll();
    // Writing from the tail undoes the reversal made by loading: a list 3, 2, 1 is written as 1,
    // 2, 3, and the next load builds the same list again.
    vForEachInTableOrder<R>(list, [&](const R& r) {
        // The blank record becomes the current one, and the column writes that follow go into it.
        // The result is not tested here because the table remembers a failure until it is closed.
        table.iAppendBlank();
        vWriteColumns(table, r, cols(columns));
        extra(table, r);
    });
    // All write errors of the loop surface here: after one of them bClose discards the copy and
    // returns false, so callers must look at the result.
    return table.bClose() ? 1 : 0;
}

// The second parameter is auto&, which binds to the loader's R& as well as the writer's const R&,
// so one object serves both directions for every record type.
const auto kNoExtra = [](cssDbfTable&, auto&) {};

// Case matters here, unlike in pFindFrameByName. A null name matches no record instead of reaching
// strcmp.
template <class R>
R* findExact(cssNode* list, const char* name, int* index) {
    return pFindInList<R>(list, index, [&](const R& r) { return name && std::strcmp(r.acName, name) == 0; });
}

// Clears the unit types' references to the node's record and unlinks the
// node from the list when it is one of its nodes.
template <class R>
void removeFrom(cssNode*& list, cssNode* node) {
    // The node must carry a record of type R, since pData is cast without a check. A null node is
    // ignored.
    if (!node) return;
    // The references go first, while the record can still be reached through the node. This
    // happens even when the node turns out not to be in the list.
    vClearUnitComponentRefs(static_cast<const R*>(node->pData));
    // Membership is decided by the node's address, not by name, so two records with the same name
    // are kept apart.
    for (cssNode* n = list; n; n = n->pNext)
        if (n == node) {
            // The walk ends right after unlinking, so the pointers of a node that has left the
            // list are not followed.
            node->vUnlink(list);
            return;
        }
}

}  // namespace

// --- Weapons --------------------------------------------------------------------------

int LoadWeaponTable(cssGameTables& t, const std::string& folder) {
    // Reads the common columns for every weapon and then, for bubble beams, a second block from
    // the same record into an object the weapon owns.
    return loadTable(t.pWeapons, folder, kWeaponTable, kWeaponColumns, [](cssDbfTable& table, cssWeaponStats& w) {
        // Other weapon types keep prBubbleStats null, so code using it has to test the pointer or
        // the type first.
        if (w.iType != WEAPON_BUBBLE_BEAM) return;
        w.prBubbleStats = std::make_unique<cssBubbleStats>();
        bReadColumns(table, *w.prBubbleStats, cols(kBubbleColumns));
    });
}

int SaveWeaponTable(const cssGameTables& t, const std::string& folder) {
    return saveTable(t.pWeapons, folder, kWeaponTable, kWeaponColumns,
                     [](cssDbfTable& table, const cssWeaponStats& w) {
                         // Both tests are needed: iType may say bubble beam for a weapon that was
                         // given no bubble stats, and the pointer would then be null. Columns 22
                         // to 27 are not written in that case and stay as the blank record left
                         // them.
                         if (w.iType == WEAPON_BUBBLE_BEAM && w.prBubbleStats)
                             vWriteColumns(table, *w.prBubbleStats, cols(kBubbleColumns));
                     });
}

// Compares acCode, column 1, and not the display name in acName, column 2. Case matters, and a
// null code finds nothing.
cssWeaponStats* pFindWeaponByName(cssNode* list, const char* code, int* index) {
    return pFindInList<cssWeaponStats>(list, index,
                                       [&](const cssWeaponStats& w) { return code && std::strcmp(w.acCode, code) == 0; });
}

// Works on the global g_GameTables, whereas loading and saving use the tables passed in. A node
// from another set of tables would not be unlinked, though unit references to its record would
// still be cleared.
void vRemoveWeapon(cssNode* node) { removeFrom<cssWeaponStats>(g_GameTables.pWeapons, node); }

// --- Defences --------------------------------------------------------------------------

int LoadDefenseTable(cssGameTables& t, const std::string& folder) {
    return loadTable(t.pDefenses, folder, kDefenseTable, kDefenseColumns, [](cssDbfTable& table, cssDefenseStats& d) {
        // Only the jiggle type gets a cssJiggleStats. For the others the pointer stays null and
        // columns 11 to 15 are not read.
        if (d.iType != DEFENSE_JIGGLE) return;
        d.prJiggleStats = std::make_unique<cssJiggleStats>();
        cssJiggleStats& j = *d.prJiggleStats;
        // These column numbers appear a second time in SaveDefenseTable. The two places must
        // agree, or saved values come back in the wrong fields.
        j.rJiggleFreq.x = table.fGetFloat(11);
        j.rJiggleFreq.y = table.fGetFloat(12);
        j.rJiggleFreq.z = table.fGetFloat(13);
        j.fJiggleDecay = table.fGetFloat(14);
        j.fElasticity = table.fGetFloat(15);
    });
}

int SaveDefenseTable(const cssGameTables& t, const std::string& folder) {
    return saveTable(t.pDefenses, folder, kDefenseTable, kDefenseColumns,
                     [](cssDbfTable& table, const cssDefenseStats& d) {
                         // A jiggle defence without its stats object is still saved, with columns
                         // 1 to 10 only.
                         if (d.iType != DEFENSE_JIGGLE || !d.prJiggleStats) return;
                         const cssJiggleStats& j = *d.prJiggleStats;
                         table.vSetFloat(11, j.rJiggleFreq.x);
                         table.vSetFloat(12, j.rJiggleFreq.y);
                         table.vSetFloat(13, j.rJiggleFreq.z);
                         table.vSetFloat(14, j.fJiggleDecay);
                         table.vSetFloat(15, j.fElasticity);
                     });
}

cssDefenseStats* pFindDefenseByName(cssNode* list, const char* name, int* index) {
    return findExact<cssDefenseStats>(list, name, index);
}

void vRemoveDefense(cssNode* node) { removeFrom<cssDefenseStats>(g_GameTables.pDefenses, node); }

// --- Sensors, engines, power plants ---------------------------------------------------------

int LoadSensorTable(cssGameTables& t, const std::string& folder) {
    // Sensors, engines and power plants hold nothing beyond their column lists, so loading and
    // saving both pass kNoExtra and a new column needs just one more row in the list.
    return loadTable(t.pSensors, folder, kSensorTable, kSensorColumns, kNoExtra);
}
int SaveSensorTable(const cssGameTables& t, const std::string& folder) {
    return saveTable(t.pSensors, folder, kSensorTable, kSensorColumns, kNoExtra);
}
cssSensorStats* pFindSensorByName(cssNode* list, const char* name, int* index) {
    return findExact<cssSensorStats>(list, name, index);
}
void vRemoveSensor(cssNode* node) { removeFrom<cssSensorStats>(g_GameTables.pSensors, node); }

int LoadEngineTable(cssGameTables& t, const std::string& folder) {
    return loadTable(t.pEngines, folder, kEngineTable, kEngineColumns, kNoExtra);
}
int SaveEngineTable(const cssGameTables& t, const std::string& folder) {
    return saveTable(t.pEngines, folder, kEngineTable, kEngineColumns, kNoExtra);
}
cssEngineStats* pFindEngineByName(cssNode* list, const char* name, int* index) {
    return findExact<cssEngineStats>(list, name, index);
}
void vRemoveEngine(cssNode* node) { removeFrom<cssEngineStats>(g_GameTables.pEngines, node); }

int LoadPowerPlantTable(cssGameTables& t, const std::string& folder) {
    return loadTable(t.pPowerPlants, folder, kPowerPlantTable, kPowerPlantColumns, kNoExtra);
}
int SavePowerPlantTable(const cssGameTables& t, const std::string& folder) {
    return saveTable(t.pPowerPlants, folder, kPowerPlantTable, kPowerPlantColumns, kNoExtra);
}
cssPowerPlantStats* pFindPowerPlantByName(cssNode* list, const char* name, int* index) {
    return findExact<cssPowerPlantStats>(list, name, index);
}
void vRemovePowerPlant(cssNode* node) { removeFrom<cssPowerPlantStats>(g_GameTables.pPowerPlants, node); }

// --- Frames -----------------------------------------------------------------------------------

int LoadFrameTable(cssGameTables& t, const std::string& folder) {
    // The value from column 4 is kept twice: fTableResources stays as the table's figure and
    // fFrameResources starts out equal to it.
    return loadTable(t.pFrames, folder, kFrameTable, kFrameColumns,
                     [](cssDbfTable&, cssFrameStats& f) { f.fFrameResources = f.fTableResources; });
}
int SaveFrameTable(const cssGameTables& t, const std::string& folder) {
    // Column 4 is written from fTableResources, so a later change to fFrameResources does not
    // reach the file.
    return saveTable(t.pFrames, folder, kFrameTable, kFrameColumns, kNoExtra);
}
// Ignores case, so "raider frame" finds "Raider Frame". The other look-ups here use strcmp and
// would miss it.
cssFrameStats* pFindFrameByName(cssNode* list, const char* name, int* index) {
    return pFindInList<cssFrameStats>(list, index,
                                      [&](const cssFrameStats& f) { return name && qel::stricmp(f.acName, name) == 0; });
}
void vRemoveFrame(cssNode* node) { removeFrom<cssFrameStats>(g_GameTables.pFrames, node); }

// --- Heroes ------------------------------------------------------------------------------------

const char* const kHeroTables[kHeroRaces] = {"HeroM.dbf", "HeroA.dbf", "HeroAN.dbf", "HeroAL.dbf", "HeroA2.dbf"};

// Stops at the first race whose file cannot be opened and returns 0. Lists of the races before it
// stay loaded, and those after it are untouched.
int LoadHeroTables(cssGameTables& t, const std::string& folder) {
    for (int race = 0; race < kHeroRaces; ++race) {
        const int ok = loadTable(t.apHeroes[race], folder, kHeroTables[race], kHeroColumns,
                                 [](cssDbfTable& table, cssHero& h) {
                                     // The id is the record's place in the file counted from 0,
                                     // not its place in the list. If record 2 of 3 cannot be read,
                                     // the remaining heroes get ids 0 and 2. A save then closes
                                     // the gap, and the next load gives them 0 and 1.
                                     h.iHeroId = static_cast<int32_t>(table.lRecNo() - 1);
                                     for (int b = 0; b < kHeroBonusCount; ++b)
                                         h.afBonus[b] = table.fGetFloat(kHeroFirstBonusColumn + b);
                                     // For heroes with a group of 0 or more, any non-zero
                                     // availability becomes -1, so 1 turns into -1 while 0 stays
                                     // 0. Heroes with a negative group keep the value as read. A
                                     // later save writes the changed value.
                                     if (h.iGroup >= 0 && h.iIsAvailable != 0) h.iIsAvailable = -1;
                                 });
        if (!ok) return 0;
    }
    return 1;
}

// Each race's file is finished before the next one is opened, so a return of 0 can leave the files
// of earlier races already rewritten.
int SaveHeroTables(const cssGameTables& t, const std::string& folder) {
    for (int race = 0; race < kHeroRaces; ++race) {
        const int ok = saveTable(t.apHeroes[race], folder, kHeroTables[race], kHeroColumns,
                                 [](cssDbfTable& table, const cssHero& h) {
                                     // Column 4 has no row in kHeroColumns, so its old content is
                                     // not carried through a load. Every saved hero gets -1 there.
                                     table.vSetFloat(4, -1.0f);
                                     for (int b = 0; b < kHeroBonusCount; ++b)
                                         table.vSetFloat(kHeroFirstBonusColumn + b, h.afBonus[b]);
                                 });
        if (!ok) return 0;
    }
    return 1;
}

cssHero* pFindHeroByName(cssNode* list, const char* name, int* index) {
    return findExact<cssHero>(list, name, index);
}

// A race out of range gives null, which a caller cannot tell from a race whose list is empty.
cssNode* pGetHeroList(int race) { return race >= 0 && race < kHeroRaces ? g_GameTables.apHeroes[race] : nullptr; }

// Only the head pointer is replaced. The previous list is not released, so the caller has to deal
// with it beforehand. A race out of range is ignored.
void vSetHeroList(cssNode* list, int race) {
    if (race >= 0 && race < kHeroRaces) g_GameTables.apHeroes[race] = list;
}

cssHero* pGetHeroListItem(int race, const char* name, int* index) {
    // Leaves before the look-up, so in this case index is not written.
    if (race < 0 || race >= kHeroRaces) return nullptr;
    return pFindHeroByName(g_GameTables.apHeroes[race], name, index);
}

// The race must be the one whose list holds the node. With another valid race the unit types'
// references to the hero are cleared, but the node stays in its list.
void vRemoveHero(cssNode* node, int race) {
    if (race >= 0 && race < kHeroRaces) removeFrom<cssHero>(g_GameTables.apHeroes[race], node);
}
