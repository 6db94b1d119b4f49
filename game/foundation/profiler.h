// Section profiler: named sections count how often they ran in the current
// frame and how many counter cycles they took. Profiler_Start opens a period
// before each game frame and Profiler_Stop closes it, computing every
// section's share of the period and its time in 1/10000 second.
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

// Profiling on (1 at start; the "PROFILE" dialog switches it).
extern unsigned char bProfilerOn;

// The section table, indexed by id; null for an id out of range.
ProfilerSection* Profiler_pGetSection(int id);

void vStartProfileSection(int id);
void vStopProfileSection(int id);

// Brackets a profiled stretch of code: the section runs while the object lives.
class ProfileSectionScope {
public:
    explicit ProfileSectionScope(int id) : id_(id) { vStartProfileSection(id); }
    ~ProfileSectionScope() { vStopProfileSection(id_); }
    ProfileSectionScope(const ProfileSectionScope&) = delete;
    ProfileSectionScope& operator=(const ProfileSectionScope&) = delete;

private:
    int id_;
};

void Profiler_Start();
void Profiler_Stop();


// The counter frequency the times are computed with: 400,000,000 counts per
// second until the profiler has seen a quarter of a second of the millisecond
// clock, then the frequency measured against it.
double Profiler_dCounterFrequency();
// The measured cost of one counter reading.
uint64_t Profiler_uOverhead();
// Forgets the one-time set-up and the calibration (tests).
void Profiler_vReset();
