// STAND-IN until the section profiler (game/foundation/profiler.h) is
// merged: the part of it the profile dialog reads. The lead points
// profiler_dialog.cpp at the real header and deletes this file and
// profiler_standin.cpp; the real Profiler_Stop calls Profiler_vRefreshDialog.
#pragma once

#include <cstdint>

struct ProfilerSection {
    int iId;
    char acName[48];
    int bActive;
    int iCount;
    uint64_t uStart;
    uint64_t uEnd;
    uint32_t uCycles;
    int iTime;
    int iPercent;
};

constexpr int PROFILER_SECTION_COUNT = 245;
// The table of sections, indexed by id.
ProfilerSection* Profiler_pSections();
extern unsigned char bProfilerOn;
