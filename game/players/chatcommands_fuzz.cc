// Fuzz target for the chat line's test commands: any typed text is matched
// and its number read without passing the text's end; the number is finite
// and bounded. The text sits in a buffer of its own length, so a read past
// its terminator shows under the address sanitizer.
#include "game/players/chatcommands.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/shell/config/game_options.h"
#include "game/shell/config/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size > 0) std::memcpy(text.get(), data, size);  // an empty input may come without a buffer
    text[size] = '\0';
    const GameOptionsRecord options = g_GameOptions;
    const int fog = g_Settings.Interface.flag_fog_of_war, fps = g_Settings.Debug.flag_fps,
              collisions = g_Settings.Debug.flag_collisions;
    bRunChatCheat(text.get());
    if (!(g_GameOptions.fResearchSpeed > 0.0f) || !(g_GameOptions.fBuildSpeed > 0.0f) ||
        !std::isfinite(g_GameOptions.fResearchSpeed) || !std::isfinite(g_GameOptions.fBuildSpeed))
        __builtin_trap();
    for (int from = 0; from <= 12; ++from) {
        const float n = Chat_fCommandNumber(text.get(), from);
        if (!std::isfinite(n) || n > 1e9f || n < -1e9f) __builtin_trap();
    }
    g_GameOptions = options;
    g_Settings.Interface.flag_fog_of_war = fog;
    g_Settings.Debug.flag_fps = fps;
    g_Settings.Debug.flag_collisions = collisions;
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    for (const char* line : {"WIN", "GET TECH", "GOD ON", "RESEARCH X 3", "RESEARCH X -2", "BUILD X 0.5", "SU 40",
                             "RU 1234.5", "SUx", "R", "RESEARCH X", "FPS OFF", "CLEAR FOW", "RU 99999999999999999999"}) {
        const std::string s(line);
        seeds.emplace_back(s.begin(), s.end());
    }
}
