// Fuzz target for the loader of saved mission queues: a saved game is
// outside data, and whatever its queue block holds, loading it must refuse or
// build a queue that saves and runs without leaving its lists.
#include <cstdint>
#include <vector>

#include "game/behaviour/colocate.h"
#include "game/behaviour/planner.h"
#include "game/foundation/qelstream.h"

namespace {
std::vector<uint8_t> bytesOf(uint8_t selector, const cssStream& s) {
    std::vector<uint8_t> out{selector};
    const char* p = s.pcGetData();
    out.insert(out.end(), p, p + s.iGetLength());
    return out;
}

cssTransformAI& Object() {
    static cssTransformAI* object = [] {
        Behaviour_vInstall();
        return new cssTransformAI(1);
    }();
    return *object;
}
}  // namespace

// First byte: bit 0 chooses the compact form; the rest is the queue block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    cssTransformAI& object = Object();
    cssStream s;
    s.bOpenBuffer((data[0] & 1) ? STREAM_COMPACT : 0, data + 1, size - 1, STREAM_SEPARATORS);
    if (object.bLoadMissions(s, true)) {
        cssStream out;
        out.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
        object.vSaveMissions(out);
        for (int t = 0; t < 4; ++t) object.vUpdMissions(1.0f, nullptr);
    }
    object.prGiveMission(MISSION_FREE);
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    cssTransformAI& object = Object();
    auto save = [&seeds, &object] {
        for (uint8_t selector : {0, 1}) {
            cssStream s;
            s.bOpen(selector & 1 ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
            object.vSaveMissions(s);
            seeds.push_back(bytesOf(selector, s));
        }
    };
    save();  // the idle queue
    auto* m = new cssMission(MISSION_GUARD);
    auto* o = new cssOrder(ORDER_COLOCATE);
    o->iAddCommand(new cssCommandColocate(COMMAND_COLOCATE, nullptr, nullptr, 1, &object));
    auto* none = new cssCommandNone(COMMAND_NONE);
    none->iCommandFlow = FLOW_HELD | FLOW_JOIN_TAIL;
    o->iAddCommand(none);
    auto* free = new cssCommandFree(COMMAND_FREE);
    free->iCommandOp = 8;
    o->iAddCommand(free);
    m->iAddOrder(o);
    m->iMissionOp = 4;
    object.iAddMission(m);
    object.prGiveMission(MISSION_PATROL, nullptr, nullptr, nullptr, 0, 1);
    object.prGiveMission(MISSION_DEFEND, nullptr, nullptr, nullptr, 0, 1);
    save();
    object.prGiveMission(MISSION_FREE);
}
