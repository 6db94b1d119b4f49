// Fuzz target for the readers of a player's groups, pings and log: records
// of the player member of a saved game or scenario, which may come from
// another machine, in either form.
#include "game/bodies/body.h"
#include "game/foundation/qelstream.h"
#include "game/players/groups.h"
#include "game/players/playertable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using SaveFn = void (cssPlayer::*)(cssStream&) const;
using LoadFn = void (cssPlayer::*)(cssStream&);
struct Reader {
    SaveFn save;
    LoadFn load;
};
const Reader kReaders[] = {{&cssPlayer::vSaveGroups, &cssPlayer::vLoadGroups},
                           {&cssPlayer::vSavePings, &cssPlayer::vLoadPings},
                           {&cssPlayer::vSaveLog, &cssPlayer::vLoadLog}};

// Two players without a world: references name no body.
void vEnsurePlayers() {
    if (iNumPlayers == 2 && aprPlayers[0] && aprPlayers[1]) return;
    bSetNumPlayers(2, "fuzz");
    vAllocatePlayers(false);
}

std::string sSave(cssPlayer& p, SaveFn save, bool compact) {
    cssStream s;
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    (p.*save)(s);
    return std::string(s.pcGetData() ? s.pcGetData() : "", size_t(s.iGetLength()));
}

bool bLoad(cssPlayer& p, LoadFn load, bool compact, const std::string& data) {
    cssStream s;
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    (p.*load)(s);
    return !s.bFailed();
}

void vReset(cssPlayer& p) {
    p.vClearPings();
    p.vClearLog();
}

}  // namespace

// First byte: its value mod 6 picks the record (groups, pings, log) and the
// form (text, compact); the remaining bytes are the record. A record that is
// taken must keep the bounds and save again to bytes that load to the same
// record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    vEnsurePlayers();
    const Reader& reader = kReaders[(data[0] % 6) / 2];
    const bool compact = data[0] % 2 != 0;
    cssPlayer& first = *aprPlayers[0];
    cssPlayer& second = *aprPlayers[1];
    vReset(first);
    vReset(second);
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!bLoad(first, reader.load, compact, input)) {
        if (first.iNumPings != 0 || first.iNumLogEntries != 0) __builtin_trap();  // refused: nothing taken
        return 0;
    }
    for (const cssPlayer* p : {&first, &second}) {
        if (p->iNumPings < 0 || p->iNumPings > kPlayerMaxPings) __builtin_trap();
        if (p->iNumLogEntries < 0 || p->iNumLogEntries > kPlayerMaxLog) __builtin_trap();
        for (int i = 0; i < p->iNumLogEntries; ++i)
            if (p->aLog[i].acName.size() >= kLogNameCapacity || p->aLog[i].acDesc.size() >= kLogDescCapacity ||
                (p->aLog[i].iLogEntryTime >> 16) > kLogMaxSequence)
                __builtin_trap();
    }
    // Pings name their player: the saved record of the one that took them.
    cssPlayer& holder = first.iNumPings == 0 && second.iNumPings != 0 ? second : first;
    const std::string saved = sSave(holder, reader.save, compact);
    vReset(first);
    vReset(second);
    if (!bLoad(holder, reader.load, compact, saved)) __builtin_trap();
    if (sSave(holder, reader.save, compact) != saved) __builtin_trap();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto add = [&seeds](int mode, const std::string& body) {
        std::vector<uint8_t> seed{uint8_t(mode)};
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(seed);
    };
    vEnsurePlayers();
    cssPlayer& p = *aprPlayers[0];
    vReset(p);
    p.bAddLogEntry(0, "Convoy", "Escort the convoy to the gate.");
    p.bAddLogEntry(2, "", "a \"quoted\" line");
    for (int compact = 0; compact < 2; ++compact) {
        add(0 + compact, sSave(p, &cssPlayer::vSaveGroups, compact));
        add(4 + compact, sSave(p, &cssPlayer::vSaveLog, compact));
    }
    vReset(p);
    // Hand-written records: twelve groups with references, pings of both
    // players, a log entry numbered beyond 100.
    std::string groups = "1\nPLAYER_NUM_GROUPS: 12";
    for (int i = 0; i < 12; ++i) groups += " 1\n  numBodies : 1   body :  [ Type: 0 Id: 3 ]  ";
    add(0, groups + " [ Type: 1 Id: 2 ] ");
    add(2, "1\niNumPings: 2 1\n iPlayerId: 0 prBody:  [ Type: 0 Id: 4 ]  iColor: -1 fAnimProgress: 0.5\n"
           " 1\n iPlayerId: 1 prBody:  [ Type: -1 Id: -1 ]  iColor: 255 fAnimProgress: 1\n");
    add(4, "1\n iNumLogEntries: 1 iLogEntryType: 1 iLogEntryTime: 6619140 iLogEntryName: \"n\"\n"
           " iLogEntryDesc: \"d\"\n");
}
