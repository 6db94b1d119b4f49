// Fuzz target: the key bindings file. The input is parsed over the default
// table; what parses is formatted and parsed again, and must come back the same.
#include "game/shell/input/keys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyBinding table[KEY_COMMAND_COUNT];
    Keys_vGetDefaults(table);
    int records = 0;
    if (!Keys_bParseBindings(data, size, table, &records)) return 0;
    if (records < 0 || records > KEY_COMMAND_COUNT) std::abort();
    const std::string bytes = Keys_sFormatBindings(table);
    KeyBinding again[KEY_COMMAND_COUNT];
    Keys_vGetDefaults(again);
    if (!Keys_bParseBindings(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), again, nullptr) ||
        Keys_sFormatBindings(again) != bytes)
        std::abort();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    KeyBinding table[KEY_COMMAND_COUNT];
    Keys_vGetDefaults(table);
    const std::string whole = Keys_sFormatBindings(table);
    seeds.emplace_back(whole.begin(), whole.end());
    // A short file (ten records and part of one), and a scan code past 255.
    seeds.emplace_back(whole.begin(), whole.begin() + 10 * 24 + 7);
    std::vector<uint8_t> bad(whole.begin(), whole.begin() + 48);
    bad[4 + 24] = 0x00;
    bad[5 + 24] = 0x01;  // record 1's key: 256
    seeds.push_back(bad);
}
