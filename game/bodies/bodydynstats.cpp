// The dynamic-stats record of a body transform (version 1): the per-body
// copies of the table rows a body changes in play (unit-type block, frame,
// weapons, defences, sensors, engine, power plant). A list stored longer than
// the body's own is read into scratch records and dropped, so that the stream
// stays in step; a count no writer makes fails the load.
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/qelerror.h"

namespace {

// Writes and reads one body's changeable stats as a fixed sequence: version, a flag and optional
// unit block, then eight counted lists. Saving and loading gather pointers to the body's own
// entries under the same conditions, so entry i in the stream meets entry i in the body. The order
// of the lists is the format itself, as nothing in the stream names which list comes next to the
// loader. Loading overwrites entries in place, so a load that returns false leaves those already
// read changed.
constexpr int32_t kDynStatsVersion = 1;
constexpr int32_t kMaxDynEntries = 256;

// Both ends of the range pass: 0 is an empty list and 256 the longest; -1 and 257 are refused
// before a loop runs on them.
bool bDynCount(cssStream& s, int32_t& count) {
    s >> count;
    if (s.bFailed()) return false;
    if (count < 0 || count > kMaxDynEntries) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: bad dynamic stats count %d", count);
        return false;
    }
    return true;
}

template <class Dyn>
void vSaveList(cssStream& s, const std::vector<const Dyn*>& own) {
    s << " iCount: " << static_cast<int32_t>(own.size()) << "\n";
    for (const Dyn* d : own) d->vSave(s);
}

template <class Dyn>
bool bLoadList(cssStream& s, const std::vector<Dyn*>& own) {
    // With two own entries and a stored count of 3, entries 0 and 1 load in place and the third
    // goes to scratch. With three own and a count of 2, the last own entry keeps its present
    // values.
    int32_t count = 0;
    if (!bDynCount(s, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (static_cast<size_t>(i) < own.size()) {
            own[static_cast<size_t>(i)]->vLoad(s);
        } else {
            Dyn scratch;
            scratch.vLoad(s);
        }
        if (s.bFailed()) return false;
    }
    return true;
}

}  // namespace

void cssBodyTransform::vSaveDynStats(cssStream& s) const {
    s << kDynStatsVersion << "\n";
    // The flag tells the loader whether a block follows, whatever the loading body has itself.
    s << " prBodyDynStats: " << static_cast<int32_t>(pUnitDyn ? 1 : 0) << "\n";
    if (pUnitDyn) pUnitDyn->vSaveDynamic(s);
    std::vector<const cssFrameDynamicStats*> frames;
    for (const cssFrameDynamicStats& f : frameStats) frames.push_back(&f);
    vSaveList(s, frames);
    // The weapon, defence and sensor components give their lists here.
    vSaveList(s, std::vector<const cssWeaponDynamicStats*>{});
    vSaveList(s, std::vector<const cssDefenseDynamicStats*>{});
    vSaveList(s, std::vector<const cssSensorDynamicStats*>{});
    s << " iCount: " << int32_t{0} << "\n";  // reserved
    s << " iCount: " << int32_t{0} << "\n";  // reserved
    std::vector<const cssEngineDynamicStats*> engines;
    if (pEngine && pEngine->pEngineDynStats) engines.push_back(pEngine->pEngineDynStats.get());
    vSaveList(s, engines);
    std::vector<const cssPowerPlantDynamicStats*> plants;
    if (pGenerator && pGenerator->pPowerPlant) plants.push_back(&pGenerator->charge);
    vSaveList(s, plants);
    s.vSaveEnd();
}

bool cssBodyTransform::bLoadDynStats(cssStream& s) {
    int32_t v = 0, hasBlock = 0;
    s >> v;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, kDynStatsVersion);
    s >> hasBlock;
    if (s.bFailed()) return false;
    if (hasBlock) {
        if (pUnitDyn) {
            pUnitDyn->vLoadDynamic(s);
        } else {
            // The block must still be consumed, or the frame count would be read from its bytes.
            cssUnitState scratch;
            scratch.vLoadDynamic(s);
        }
    }
    std::vector<cssFrameDynamicStats*> frames;
    for (cssFrameDynamicStats& f : frameStats) frames.push_back(&f);
    if (!bLoadList(s, frames)) return false;
    // An empty own list sends every stored entry to scratch.
    if (!bLoadList(s, std::vector<cssWeaponDynamicStats*>{})) return false;
    if (!bLoadList(s, std::vector<cssDefenseDynamicStats*>{})) return false;
    if (!bLoadList(s, std::vector<cssSensorDynamicStats*>{})) return false;
    // Entries of the two reserved lists are taken as one int32 each.
    for (int reserved = 0; reserved < 2; ++reserved) {
        int32_t count = 0;
        if (!bDynCount(s, count)) return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t dropped = 0;
            s >> dropped;
        }
    }
    std::vector<cssEngineDynamicStats*> engines;
    if (pEngine && pEngine->pEngineDynStats) engines.push_back(pEngine->pEngineDynStats.get());
    if (!bLoadList(s, engines)) return false;
    std::vector<cssPowerPlantDynamicStats*> plants;
    // The condition tests the power plant, but the entry loaded is the generator's charge record.
    if (pGenerator && pGenerator->pPowerPlant) plants.push_back(&pGenerator->charge);
    if (!bLoadList(s, plants)) return false;
    if (s.bFailed()) return false;
    s.vLoadEnd();
    // Reached only once the whole record is in, so the refresh never runs on a partly read one.
    vRefreshStats(this, nullptr);
    return true;
}
