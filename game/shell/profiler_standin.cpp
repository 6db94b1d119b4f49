// STAND-IN: see profiler_standin.h.
#include "game/shell/profiler_standin.h"

#include <cstdio>

unsigned char bProfilerOn = 1;

// The table is filled on the first call, whatever the id. Later calls return the same entries, so
// values written through the pointer stay and the pointer remains valid.
ProfilerSection* Profiler_pGetSection(int id) {
    static ProfilerSection table[kProfilerSectionCount];
    static bool named = false;
    if (!named) {
        named = true;
        for (int i = 0; i < kProfilerSectionCount; ++i) {
            table[i] = ProfilerSection{};
            table[i].iId = i;
            std::snprintf(table[i].acName, sizeof table[i].acName, "Section %d", i);
        }
    }
    if (id < 0 || id >= kProfilerSectionCount) return nullptr;
    return &table[id];
}
