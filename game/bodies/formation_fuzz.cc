// Fuzz target for the reader of the custom formation rows of a scenario
// header: whatever the row holds, reading either refuses it (the row stays
// as it was) or leaves a row with more slots than specials whose ring rule
// places every member.
#include <cstdint>
#include <string>
#include <vector>

#include "game/bodies/formation.h"
#include "game/foundation/qelstream.h"

namespace {
std::vector<uint8_t> Written(uint8_t selector, int id, const D3DVECTOR (&v)[kCustomFormationSlots], int count,
                             int specials) {
    bSetCustomFormation(id, v, count, specials);
    cssStream s(1 << 12);
    s.bOpen(selector & 1 ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    vWriteCustomFormation(s, id);
    std::vector<uint8_t> out{selector};
    const std::string t(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
    out.insert(out.end(), t.begin(), t.end());
    vResetCustomFormations();
    return out;
}
}  // namespace

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    D3DVECTOR v[kCustomFormationSlots] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    seeds.push_back(Written(0, FORMATION_CUSTOM1, v, 5, 1));
    seeds.push_back(Written(1, FORMATION_CUSTOM1, v, 5, 1));
    seeds.push_back(Written(2, FORMATION_CUSTOM2, v, 12, 0));
    seeds.push_back(Written(3, FORMATION_CUSTOM2, v, 2, 1));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int id = data[0] & 2 ? FORMATION_CUSTOM2 : FORMATION_CUSTOM1;
    cssStream s(16);
    s.bOpenBuffer(data[0] & 1 ? STREAM_COMPACT : 0, reinterpret_cast<const char*>(data + 1), size - 1,
                  STREAM_SEPARATORS);
    bReadCustomFormation(s, id);
    const FormationTableRow& row = FormationTable()[static_cast<size_t>(id)];
    const int n = static_cast<int>(row.slots.size());
    if (n < 1 || n > kCustomFormationSlots || row.iSpecials < 0 || row.iSpecials >= n) __builtin_trap();
    for (int i = 0; i < 64; ++i) {
        const int slot = iFormationSlotOf(i, n, row.iSpecials);
        if (slot < 0 || slot >= n) __builtin_trap();
    }
    vResetCustomFormations();
    return 0;
}
