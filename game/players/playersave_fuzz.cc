// Fuzz target for the reader of the player record of a saved game or
// scenario, which may come from another machine, in either form.
#include "game/bodies/body.h"
#include "game/foundation/qelstream.h"
#include "game/players/playertable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

void vEnsurePlayers() {
    if (iNumPlayers == 2 && aprPlayers[0] && aprPlayers[1]) return;
    bSetNumPlayers(2, "fuzz");
    vAllocatePlayers(false);
}

std::string sSave(const cssPlayer& p, bool compact) {
    cssStream s;
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    p.vSaveStats(s);
    return std::string(s.pcGetData() ? s.pcGetData() : "", size_t(s.iGetLength()));
}

bool bLoad(cssPlayer& p, bool compact, const std::string& data) {
    cssStream s;
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    p.vLoadStats(s);
    return !s.bFailed();
}

}  // namespace

// First byte: odd for the compact form; the rest is the record. A refused
// record leaves the player as it was; one that is taken saves again to a
// record that loads and saves alike.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    vEnsurePlayers();
    const bool compact = data[0] % 2 != 0;
    cssPlayer& p = *aprPlayers[1];
    p.prObjectives.clear();
    const std::string before = sSave(p, compact);
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!bLoad(p, compact, input)) {
        if (sSave(p, compact) != before) __builtin_trap();
        return 0;
    }
    if (p.prBuilt.size() > 600 || p.prObjectives.size() > 1000 || p.prSightings.size() > 10000) __builtin_trap();
    p.prObjectives.clear();
    const std::string saved = sSave(p, compact);
    if (!bLoad(p, compact, saved)) __builtin_trap();
    p.prObjectives.clear();
    if (sSave(p, compact) != saved) __builtin_trap();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    vEnsurePlayers();
    cssPlayer& p = *aprPlayers[1];
    p.fResources = 250.5f;
    p.prAIState = std::make_unique<stcAIState>();
    p.prSightings.push_back(stcSighting{});
    for (int compact = 0; compact < 2; ++compact) {
        const std::string body = sSave(p, compact != 0);
        std::vector<uint8_t> seed{uint8_t(compact)};
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(seed);
    }
    p.prAIState.reset();
    p.prSightings.clear();
}
