// STAND-IN: see profiler_standin.h.
#include "game/shell/profiler_standin.h"

#include <cstdio>

unsigned char bProfilerOn = 1;

ProfilerSection* Profiler_pSections() {
    static ProfilerSection table[PROFILER_SECTION_COUNT];
    static bool named = false;
    if (!named) {
        named = true;
        for (int i = 0; i < PROFILER_SECTION_COUNT; ++i) {
            table[i] = ProfilerSection{};
            table[i].iId = i;
            std::snprintf(table[i].acName, sizeof table[i].acName, "Section %d", i);
        }
    }
    return table;
}
