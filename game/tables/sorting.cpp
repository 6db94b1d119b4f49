/*
 * Sorts linked lists of table records by a numeric column code. buildColumns fills one array,
 * indexed by code, with accessors that cast an untyped record pointer to the record type of that
 * code and fetch a number or a text. iCompareByColumn looks the code up through columnOf and turns
 * two fetched values into a signed float, and vSortNodeList relinks the nodes by that sign. The
 * casts are unchecked, so the records in a list must be of the type the code belongs to.
 */
#include "game/tables/sorting.h"

#include "game/tables/records.h"
#include "platform/base/strings.h"

#include <array>

namespace {

// The kind decides which accessor of a Column is set and how iCompareByColumn uses it: Number and
// Reversed use number, Text and Reference use text, None uses neither.
enum class Kind { None, Text, Number, Reference, Reversed };

struct Column {
    Kind kind = Kind::None;
    float (*number)(const void*) = nullptr;
    const char* (*text)(const void*) = nullptr;  // texts and reference names (null: no reference)
};

// One more than the highest code, 151, which is the last hero bonus.
constexpr int kCodes = 152;

#define QEL_NUM(T, expr) \
    Column { Kind::Number, [](const void* p) -> float { const T& r = *static_cast<const T*>(p); return float(expr); }, nullptr }
// Fetches the value just as QEL_NUM does; only the kind differs, and the comparison swaps the
// operands for it.
#define QEL_REV(T, expr) \
    Column { Kind::Reversed, [](const void* p) -> float { const T& r = *static_cast<const T*>(p); return float(expr); }, nullptr }
#define QEL_TEXT(T, expr) \
    Column { Kind::Text, nullptr, [](const void* p) -> const char* { const T& r = *static_cast<const T*>(p); return expr; } }
// The record holds a pointer to another record and is sorted by that one's name. An unset pointer
// gives null instead of being followed.
#define QEL_REF(T, ptr, key)                                                                          \
    Column {                                                                                          \
        Kind::Reference, nullptr, [](const void* p) -> const char* {                                  \
            const T& r = *static_cast<const T*>(p);                                                   \
            return (ptr) ? (ptr)->key : nullptr;                                                      \
        }                                                                                             \
    }

// The index is a template parameter because the accessor is stored as a plain function pointer,
// which a lambda capturing a runtime index could not become.
template <int I>
Column weaponSlot() {
    return QEL_REF(cssUnitType, r.aWeaponSlots[I].pWeapon, acCode);
}
template <int I>
Column lod() {
    return QEL_NUM(cssUnitType, r.afLOD[I]);
}
template <int I>
Column heroBonus() {
    return QEL_NUM(cssHero, r.afBonus[I]);
}

// An entry's place in the lists below is its code, as k runs on from one list to the next.
// Inserting or removing an entry shifts the codes after it up to the next point where k is set by
// hand, and callers' codes would then mean other columns.
std::array<Column, kCodes> buildColumns() {
    std::array<Column, kCodes> c{};
    using F = cssFrameStats;
    int k = 0;
    // Codes 0 to 30, for frames.
    for (Column col : {QEL_TEXT(F, r.acName), QEL_NUM(F, r.fArmor), QEL_NUM(F, r.Hull), QEL_NUM(F, r.fFrameResources),
                       QEL_NUM(F, r.fSize), QEL_NUM(F, r.fWeight), QEL_NUM(F, r.iTotalHardpoints),
                       QEL_NUM(F, r.aiHardpoints[0]), QEL_NUM(F, r.aiHardpoints[4]), QEL_NUM(F, r.aiHardpoints[5]),
                       QEL_NUM(F, r.aiHardpoints[6]), QEL_NUM(F, r.aiHardpoints[8]), QEL_NUM(F, r.iType),
                       QEL_NUM(F, r.iSpecType), QEL_NUM(F, r.iWave), QEL_NUM(F, r.fIntensity), QEL_NUM(F, r.iMissiles),
                       QEL_NUM(F, r.iMines), QEL_NUM(F, r.fCargoCapacity), QEL_NUM(F, r.fDisableRate),
                       QEL_NUM(F, r.fAntiDisableRate), QEL_NUM(F, r.fCaptureRate), QEL_NUM(F, r.fAntiCaptureRate),
                       QEL_NUM(F, r.fAutoRepairRate), QEL_NUM(F, r.fAutoRepairThreshold), QEL_NUM(F, r.fAutoRepairCost),
                       QEL_NUM(F, r.fRepairCost), QEL_NUM(F, r.fECM), QEL_NUM(F, r.fCloakingDuration),
                       QEL_NUM(F, r.fCloakingRadius), QEL_NUM(F, r.iBuildOrder)})
        c[k++] = col;
    using W = cssWeaponStats;
    // Codes 31 to 49, for weapons: 31 is the code text and 32 the name.
    for (Column col : {QEL_TEXT(W, r.acCode), QEL_TEXT(W, r.acName), QEL_NUM(W, r.fEfficiency), QEL_NUM(W, r.fMaxAccel),
                       QEL_NUM(W, r.fMaxSpeed), QEL_NUM(W, r.fEnergy), QEL_NUM(W, r.fMinActivation),
                       QEL_NUM(W, r.fRechargeRate), QEL_NUM(W, r.fDamageMod), QEL_NUM(W, r.fLockTime),
                       QEL_NUM(W, r.fMinRange), QEL_NUM(W, r.fMaxRange), QEL_NUM(W, r.iWave),
                       QEL_NUM(W, r.fWaveIntensity), QEL_NUM(W, r.iStartWave), QEL_NUM(W, r.fStartWaveIntensity),
                       QEL_NUM(W, r.iType), QEL_NUM(W, r.iBlasterType), QEL_NUM(W, r.fTowMass)})
        c[k++] = col;
    using D = cssDefenseStats;
    // Codes 50 to 59, for defences; the two flags at 58 and 59 are reversed.
    for (Column col : {QEL_TEXT(D, r.acName), QEL_NUM(D, r.fEnergy), QEL_NUM(D, r.fMaintenance), QEL_NUM(D, r.fRecharge),
                       QEL_NUM(D, r.fEfficiency), QEL_NUM(D, r.iType), QEL_NUM(D, r.iClass), QEL_NUM(D, r.iShieldType),
                       QEL_REV(D, r.iBindable), QEL_REV(D, r.iSolar)})
        c[k++] = col;
    using S = cssSensorStats;
    // Codes 60 to 62, for sensors.
    for (Column col : {QEL_TEXT(S, r.acName), QEL_NUM(S, r.fRange), QEL_NUM(S, r.fJammingRange)}) c[k++] = col;
    using E = cssEngineStats;
    // Codes 63 to 77, for engines.
    for (Column col : {QEL_TEXT(E, r.acName), QEL_NUM(E, r.fSpeed), QEL_NUM(E, r.fThrust), QEL_NUM(E, r.fRotSpeed),
                       QEL_NUM(E, r.fRotThrust), QEL_NUM(E, r.fEnergy), QEL_NUM(E, r.iAfterBurner),
                       QEL_NUM(E, r.iAfterBurnerRecharge), QEL_NUM(E, r.fAfterBurnerFactor), QEL_NUM(E, r.iWave),
                       QEL_NUM(E, r.fWaveIntensity), QEL_NUM(E, r.iStartWave), QEL_NUM(E, r.fStartWaveIntensity),
                       QEL_NUM(E, r.iEndWave), QEL_NUM(E, r.fEndWaveIntensity)})
        c[k++] = col;
    using P = cssPowerPlantStats;
    // Codes 78 to 80, for power plants, which leaves k at 81.
    for (Column col : {QEL_TEXT(P, r.acName), QEL_NUM(P, r.fGeneratorCharge), QEL_NUM(P, r.fRegenRate)}) c[k++] = col;
    k = 82;  // 81 has no column
    using U = cssUnitType;
    // Codes 82 to 124, for unit types. Seventeen entries precede lod<0>(), so it gets 82 + 17 =
    // 99, and weaponSlot<0>() gets 109. The jump recharge is compared as unsigned, so a stored -1
    // sorts as about 4.29 billion, above the other values, and not below 0.
    for (Column col : {QEL_TEXT(U, r.acName), QEL_TEXT(U, r.acStr1), QEL_TEXT(U, r.acStr2), QEL_NUM(U, r.bJump),
                       QEL_NUM(U, uint32_t(r.lJumpRecharge)), QEL_NUM(U, r.fJumpTime), QEL_NUM(U, r.fJumpGrowth),
                       QEL_NUM(U, r.fCost), QEL_NUM(U, r.iExp), QEL_NUM(U, r.iSU), QEL_NUM(U, r.fSpecial[0]),
                       QEL_NUM(U, r.fTime), QEL_TEXT(U, r.acModelName), QEL_REF(U, r.pPowerPlant, acName),
                       QEL_REF(U, r.pEngine, acName), QEL_REF(U, r.pFrame, acName), QEL_REF(U, r.pTractor, acCode),
                       lod<0>(), lod<1>(), lod<2>(), lod<3>(), lod<4>(), lod<5>(), lod<6>(), lod<7>(),
                       QEL_NUM(U, r.fResThresholdX), QEL_NUM(U, r.fResThresholdY), weaponSlot<0>(), weaponSlot<1>(),
                       weaponSlot<2>(), weaponSlot<3>(), weaponSlot<4>(), weaponSlot<5>(), weaponSlot<6>(),
                       weaponSlot<7>(), weaponSlot<8>(), weaponSlot<9>(), weaponSlot<10>(), weaponSlot<11>(),
                       weaponSlot<12>(), weaponSlot<13>(), weaponSlot<14>(), weaponSlot<15>()})
        c[k++] = col;
    // 125 to 127 have no column.
    c[128] = QEL_REF(U, r.apSensor[0], acName);
    c[129] = QEL_REF(U, r.apSensor[1], acName);
    c[130] = QEL_REF(U, r.apDefense[0], acName);
    k = 131;
    using H = cssHero;
    // Codes 131 to 151, for heroes: heroBonus<0>() is 134 and heroBonus<17>() fills the last
    // element of the array.
    for (Column col : {QEL_TEXT(H, r.acName), QEL_NUM(H, r.iIsAvailable), QEL_NUM(H, r.iGroup), heroBonus<0>(),
                       heroBonus<1>(), heroBonus<2>(), heroBonus<3>(), heroBonus<4>(), heroBonus<5>(), heroBonus<6>(),
                       heroBonus<7>(), heroBonus<8>(), heroBonus<9>(), heroBonus<10>(), heroBonus<11>(),
                       heroBonus<12>(), heroBonus<13>(), heroBonus<14>(), heroBonus<15>(), heroBonus<16>(),
                       heroBonus<17>()})
        c[k++] = col;
    return c;
}

#undef QEL_NUM
#undef QEL_REV
#undef QEL_TEXT
#undef QEL_REF

// Codes outside the array get the empty column, and gaps such as 81 hold a default Column of kind
// None, so both compare as equal.
const Column& columnOf(int code) {
    static const std::array<Column, kCodes> columns = buildColumns();
    static const Column none{};
    return code >= 0 && code < kCodes ? columns[size_t(code)] : none;
}

float sign(int v) { return v < 0 ? -1.0f : (v > 0 ? 1.0f : 0.0f); }

}  // namespace

// Negative means a comes before b in ascending order, positive after, 0 no preference. Only the
// sign matters to the sort; for numbers the size is the plain difference.
float iCompareByColumn(const void* a, const void* b, int code) {
    const Column& c = columnOf(code);
    // A missing record counts as equal to anything, and the accessors are never called with null.
    if (!a || !b) return 0;
    switch (c.kind) {
    case Kind::None: return 0;
    case Kind::Number: return c.number(a) - c.number(b);
    // With flags, a = 1 and b = 0 give 0 - 1 = -1, so records with the flag set come first in
    // ascending order.
    case Kind::Reversed: return c.number(b) - c.number(a);
    case Kind::Text: return sign(qel::stricmp(c.text(a), c.text(b)));
    case Kind::Reference: {
        const char* x = c.text(a);
        const char* y = c.text(b);
        // An unset reference sorts before any name in ascending order, and two unset ones are
        // equal.
        if (!x || !y) return x ? 1.0f : (y ? -1.0f : 0.0f);
        return sign(qel::stricmp(x, y));
    }
    }
    return 0;
}

// Nodes are relinked, not copied, and list is updated when the first node changes. Ascending 3, 1,
// 2 becomes 1, 3, 2 in the first pass and 1, 2, 3 in the second. Each position is compared with
// all later nodes, so n nodes take n(n-1)/2 comparisons.
void vSortNodeList(cssNode*& list, int code, bool descending) {
    // For each position, the first of the later nodes that should come
    // before the one there moves into the position, and the comparison goes
    // on with it. Equal nodes never pass each other, and any comparison
    // result (even of values that are not numbers) ends the walk.
    for (cssNode* at = list; at; at = at->pNext) {
        for (cssNode* later = at->pNext; later;) {
            // Kept before the move, because afterwards later->pNext is at and the walk would turn
            // back.
            cssNode* next = later->pNext;
            const float c = iCompareByColumn(later->pData, at->pData, code);
            // The test is strict in both directions; descending flips the test rather than the
            // result, so ties stay put either way.
            if (descending ? c > 0 : c < 0) {
                // The node must leave its old place first, while its own links still describe that
                // place; the lines below overwrite them.
                later->vUnlink(list);
                later->pPrev = at->pPrev;
                later->pNext = at;
                if (at->pPrev)
                    at->pPrev->pNext = later;
                else
                    list = later;
                at->pPrev = later;
                // The moved node now holds this position, so the remaining nodes are compared with
                // it and the outer loop goes on from it.
                at = later;
            }
            later = next;
        }
    }
}
