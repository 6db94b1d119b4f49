// STAND-IN for the section profiler (game/foundation/profiler.h, merged on
// main after this branch began): the same declarations the profile dialog
// reads. When merging, the lead includes game/foundation/profiler.h in
// profiler_dialog.cpp and its test instead, deletes this file and
// profiler_standin.cpp, and has Profiler_Stop refresh the dialog (step 3):
// Profiler_vRefreshDialog lives in qel_shell, so the profiler needs a hook
// (a function pointer it calls after computing the sections) that the shell
// sets to Profiler_vRefreshDialog at start-up.
#pragma once

#include <cstdint>

constexpr int kProfilerSectionCount = 245;

struct ProfilerSection {
    int iId;
    char acName[48];  // leading blanks show the nesting
    int bActive;
    int iCount;
    uint64_t uStart;
    uint64_t uEnd;
    uint32_t uCycles;
    int iTime;     // 1/10000 second
    int iPercent;  // of the period
};

extern unsigned char bProfilerOn;

// The section table, indexed by id; null for an id out of range.
ProfilerSection* Profiler_pGetSection(int id);
