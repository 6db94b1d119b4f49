/*
 * Works out how every race unit type fares against every other, keeps the results in a table file,
 * and answers lookups by pair of types. LoadCombatTable drives the combat side: it clears the
 * cells, has vComputeCombatTable write one row per ordered pair from iCombatStrength, then reads
 * the rows back and finds each type again by name and category. The build pairs are filled
 * straight from the frames without a file. Both tables share the cell numbering of uTypePairCell,
 * whose out-of-range answer equals the table size, so callers compare against that before
 * indexing. The unit types must be loaded before either table is filled.
 */
#include "game/tables/combat.h"

#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

#include <cmath>
#include <cstring>

int32_t g_aiCombatTable[kTypePairCells];
uint8_t g_abBuildPairTable[kTypePairCells];

namespace {

constexpr int kCapitalShip = SHIP_CAPITAL;
constexpr int kCorvette = SHIP_CORVETTE;

// Nodes without data are skipped. A return inside the callback ends only that type's turn, so the
// callers use it as a continue.
template <class F>
void forEachType(cssNode* list, F&& f) {
    for (cssNode* n = list; n; n = n->pNext)
        if (n->pData) f(*static_cast<cssUnitType*>(n->pData));
}

// Empty slots may come before the first weapon, so slot 0 alone is not enough.
const cssWeaponStats* firstWeapon(const cssUnitType& u) {
    for (const cssWeaponSlot& slot : u.aWeaponSlots)
        if (slot.pWeapon) return slot.pWeapon;
    return nullptr;
}

// A type of a category list: the list's number, and the type's index.
cssUnitType* findType(const cssGameTables& t, const char* name, int category, int& list) {
    // A negative category searches the lists from 0 up and takes the first match; any other looks
    // in its own list only. `list` is set only when a type is found.
    if (category >= kUnitCategories) return nullptr;
    for (int c = category < 0 ? 0 : category; c < kUnitCategories; ++c) {
        if (cssUnitType* u = pFindUnitTypeByName(t.apUnitTypes[c], name)) {
            list = c;
            return u;
        }
        if (category >= 0) break;
    }
    return nullptr;
}

// A table value truncated to an integer; out-of-range values stop at the
// int range and a value that is not a number counts 0.
int64_t whole(double v) {
    if (!(v == v)) return 0;
    // The limits are tested before the cast, because casting a double outside the integer's range
    // is undefined.
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int64_t(v);
}

}  // namespace

// With 6 categories of 100 indexes, the pair (1, 2, 3, 4) gives ((1 * 100 + 2) * 6 + 3) * 100 + 4
// = 61504, and the last pair (5, 99, 5, 99) gives 359999.
size_t uTypePairCell(int ca, int ia, int cb, int ib) {
    auto in = [](int v, int n) { return v >= 0 && v < n; };
    if (!in(ca, kUnitCategories) || !in(cb, kUnitCategories) || !in(ia, kMaxUnitTypesPerCategory) ||
        !in(ib, kMaxUnitTypesPerCategory))
        return kTypePairCells;
    return ((size_t(ca) * kMaxUnitTypesPerCategory + size_t(ia)) * kUnitCategories + size_t(cb)) *
               kMaxUnitTypesPerCategory +
           size_t(ib);
}

int32_t iGetCombatValue(int ca, int ia, int cb, int ib) {
    const size_t cell = uTypePairCell(ca, ia, cb, ib);
    return cell < kTypePairCells ? g_aiCombatTable[cell] : 0;
}

bool bCanBuildType(int ca, int ia, int cb, int ib) {
    const size_t cell = uTypePairCell(ca, ia, cb, ib);
    return cell < kTypePairCells && g_abBuildPairTable[cell] != 0;
}

// vComputeCombatTable relies on this test when it reads the frames of both types without checking
// them again.
bool bTakesPartInCombat(const cssUnitType& u) { return u.pFrame && u.apDefense[0] && firstWeapon(u); }

// Adds what x can endure to the damage it deals in 200 ticks. Each hit point rate is truncated
// before it is multiplied, so a repair rate of 0.9 adds 0 and not 180. The opponent counts only
// through its first weapon's type and its frame's type and iSpecType.
int32_t iCombatStrength(const cssUnitType& x, const cssUnitType& y) {
    const cssFrameStats* f = x.pFrame;
    const cssDefenseStats* d = x.apDefense[0];
    if (!f || !d) return 0;
    // Hit points: repair and shield recharge over 200 ticks, shield energy, hull.
    int64_t h = 200 * whole(f->fAutoRepairRate) + 200 * whole(d->fRecharge) + whole(d->fEnergy) + whole(f->Hull);
    // Armour counts against particle weapons only.
    const cssWeaponStats* opponentFirst = firstWeapon(y);
    if (opponentFirst && opponentFirst->iType == WEAPON_PARTICLE) {
        // Armour below 8 counts as 8, so the least bonus is 24 percent of the hit points; armour
        // 10 gives 30 percent.
        const double armor = f->fArmor < 8.0f ? 8.0 : double(f->fArmor);
        h += whole(double(h) * (0.03 * armor));
    }
    // Damage: the weapons in slot order, 200 ticks each.
    float damage = 0;
    bool counted = false, missile = false, heavy = false;
    for (const cssWeaponSlot& slot : x.aWeaponSlots) {
        const cssWeaponStats* w = slot.pWeapon;
        if (!w) continue;
        // A missile weapon adds no damage of its own. It ends the walk and marks the damage of the
        // earlier slots for doubling, under the heavy rule when x is a corvette.
        if (w->iType == WEAPON_MISSILE) {
            (f->iType == kCorvette ? heavy : missile) = true;
            break;
        }
        // A torpedo's own damage is still added below, but the next weapon ends the walk. The
        // missile test stands before this one, so a missile right after a torpedo still sets its
        // mark.
        if (heavy) break;
        if (w->iType == WEAPON_TORPEDO) heavy = true;
        counted = true;
        damage += w->fEfficiency * w->fEnergy;
        float charge = 0;
        // Charge builds up until it reaches the activation level, then all of it is dealt at once.
        // A rate of 0.5 with a level of 2 fires every 4th tick, 50 times, for 100 damage. Charge
        // left after the last tick is not counted.
        for (int tick = 0; tick < 200; ++tick) {
            charge += w->fRechargeRate;
            if (charge >= w->fMinActivation) {
                damage += charge;
                charge = 0;
            }
        }
    }
    if (!counted) damage = 0;
    const cssFrameStats* yf = y.pFrame;
    const int ySpec = yf ? yf->iSpecType : 0;
    // The two doublings are independent: a torpedo followed by a missile on a frame other than a
    // corvette can count four times against a capital ship.
    if (missile && ySpec != 75 && ySpec != 76) damage *= 2;
    if (heavy && yf && yf->iType == kCapitalShip) damage *= 2;
    return int32_t(whole(double(h) + double(damage)));
}

void vComputeCombatTable(const cssGameTables& t, const std::string& folder) {
    cssDbfTable table(kCombatTable);
    if (!table.bOpenForWrite(folder, kCombatTable)) return;  // reported; "flag_write_dbf" is cleared
    table.bDeleteAll();
    long record = 0;
    for (int ca = 0; ca < kRaceCategories; ++ca) {
        forEachType(t.apUnitTypes[ca], [&](const cssUnitType& a) {
            if (!bTakesPartInCombat(a)) return;
            for (int cb = 0; cb < kRaceCategories; ++cb) {
                forEachType(t.apUnitTypes[cb], [&](const cssUnitType& b) {
                    if (!bTakesPartInCombat(b)) return;
                    const int64_t vBA = iCombatStrength(b, a);
                    // A type of no strength against the other is treated as
                    // strength 1 rather than dividing by zero.
                    int64_t vAB = iCombatStrength(a, b);
                    if (vAB < 1) vAB = 1;
                    // Strengths 300 for b and 100 for a give 300 / (100 / 1.5) = 4.5, so n is 5
                    // and the stored value 2. With the division by three, n becomes 2 and the
                    // value 1. A weak a can push n past the 32-bit range, hence the 64 bits.
                    int64_t n = int64_t(std::ceil(double(vBA) / (double(vAB) / 1.5)));
                    const int bSpec = b.pFrame->iSpecType, bType = b.pFrame->iType;
                    if (bSpec >= 92 || (a.pFrame->iType != kCapitalShip &&
                                        (bType == kCapitalShip || (bSpec >= 71 && bSpec <= 74))))
                        n = (n + 2) / 3;
                    int64_t value = n / 2;
                    // At least 1, so a computed pair differs from a cell that was never filled,
                    // which holds 0.
                    if (value < 1) value = 1;
                    if (value > INT32_MAX) value = INT32_MAX;
                    ++record;
                    // Records the table still has are written over in order; a blank one is added
                    // only past the last of them.
                    if (record > table.lRecCount()) table.iAppendBlank();
                    else table.bGo(record);
                    table.vSetText(1, a.acName);
                    table.vSetInt(2, a.iCategory);
                    table.vSetText(3, b.acName);
                    table.vSetInt(4, b.iCategory);
                    table.vSetInt(5, int(value));
                });
            }
        });
    }
    table.bClose();
}

int LoadCombatTable(const cssGameTables& t, const std::string& folder, int32_t* cells) {
    // `cells` must have room for kTypePairCells values. Clearing comes first, so a failed open
    // leaves zeros.
    std::memset(cells, 0, sizeof(int32_t) * kTypePairCells);
    vComputeCombatTable(t, folder);
    cssDbfTable table(kCombatTable);
    if (!table.bOpen(folder)) return 0;
    int unknown = 0;
    for (table.bTop(); !table.bEof(); table.bSkip()) {
        char nameA[kTableTextSize], nameB[kTableTextSize];
        if (!table.bGetText(1, nameA, sizeof nameA)) { ++unknown; continue; }
        const int categoryA = table.iGetInt(2);
        if (!table.bGetText(3, nameB, sizeof nameB)) { ++unknown; continue; }
        const int categoryB = table.iGetInt(4);
        const int value = table.iGetInt(5);
        int listA = 0, listB = 0;
        const cssUnitType* a = findType(t, nameA, categoryA, listA);
        const cssUnitType* b = findType(t, nameB, categoryB, listB);
        // The cell uses the type's iIndex and the list it was found in, not the category of the
        // row, which may be negative. An unknown name and an index out of range end in the same
        // skip.
        const size_t cell = a && b ? uTypePairCell(listA, a->iIndex, listB, b->iIndex) : kTypePairCells;
        if (cell >= kTypePairCells) {
            ++unknown;
            continue;
        }
        cells[cell] = value;
    }
    table.bClose();
    if (unknown) vTableReport("%s: %d rows name no unit type of the tables; skipped", table.sPath().c_str(), unknown);
    return 1;
}

int LoadCombatTable() { return LoadCombatTable(g_GameTables, TableFolder(), g_aiCombatTable); }

// World objects take part here, unlike in the combat values. Nothing is cleared first. A build
// size equal to the capacity still fits: 20 against 20 gives 1.
void vBuildTypePairTable(const cssGameTables& t, uint8_t* cells) {
    for (int ca = 0; ca < kUnitCategories; ++ca) {
        forEachType(t.apUnitTypes[ca], [&](const cssUnitType& a) {
            if (!a.pFrame) return;
            for (int cb = 0; cb < kUnitCategories; ++cb) {
                forEachType(t.apUnitTypes[cb], [&](const cssUnitType& b) {
                    if (!b.pFrame) return;
                    const size_t cell = uTypePairCell(ca, a.iIndex, cb, b.iIndex);
                    if (cell < kTypePairCells) cells[cell] = b.pFrame->fBuildSize <= a.pFrame->fBuildCapacity ? 1 : 0;
                });
            }
        });
    }
}

void vBuildTypePairTable() { vBuildTypePairTable(g_GameTables, g_abBuildPairTable); }

char* pCopyCategoryName(int category, char* destination, size_t capacity) {
    if (!destination || capacity == 0) return destination;
    const ScenarioSettings& s = g_Settings.Scenario;
    // The order must match the category numbers 0 to 4. The names are taken from the settings on
    // every call, so a changed setting shows at once.
    const char* const races[kRaceCategories] = {s.BluePlanet, s.GreenPlanet, s.Ancients, s.Aliens, s.Aliens2};
    const char* name = category >= 0 && category < kRaceCategories ? races[category]
                       : category == kWorldObjectCategory         ? "World"
                                                                  : "Unknown";
    qel::copyText(destination, capacity, name);
    return destination;
}
