/*
 * Measures how many processor cycles named sections use within a period. Profiler_Start clears the
 * totals and opens the period, vStartProfileSection and vStopProfileSection add spans to a
 * section, and Profiler_Stop turns the totals into percentages and times and tells the host to
 * refresh. All of it shares one global state, which is set up on first use by Profiler_Start,
 * Profiler_Stop or Profiler_pGetSection. The section calls do no set-up themselves.
 */
#include "game/foundation/profiler.h"

#include "game/foundation/host.h"

#include "platform/base/strings.h"
#include "platform/time/time.h"

// Turns off only the two section calls. Profiler_Start and Profiler_Stop run regardless.
unsigned char bProfilerOn = 1;

namespace {

// Cycles per second used until a real rate has been measured.
constexpr double kAssumedFrequency = 400000000.0;
// Shortest interval, in milliseconds, from which the rate is derived. Over a shorter one the
// rounding of the millisecond clock would weigh too much.
constexpr uint64_t kCalibrationMs = 250;

// The position is the section id that callers pass, so entries cannot be reordered or removed
// without changing the callers. The "..." entries keep ids 100 to 106 occupied, so later ids hold
// their place. Leading spaces are part of the name and show nesting in the text alone; the
// arithmetic knows no parents.
const char* const kSectionNames[kProfilerSectionCount] = {
    "Render 3D",  // 0
    "  Draw Blasters",  // 1
    "  Draw Fast Light Beams",  // 2
    "  Draw Fast Booster Caps",  // 3
    "  Draw Fast Spot Lights",  // 4
    "  Draw Fast Muzzle Flashes",  // 5
    "  Draw Fast Logos",  // 6
    "  Draw Fast Asteroids",  // 7
    "  Draw Environment Maps",  // 8
    "  Draw Particles Systems",  // 9
    "  Draw Smoke Trails",  // 10
    "Set UI states",  // 11
    "Set mesh states",  // 12
    "Update",  // 13
    "  Update Bodies",  // 14
    "    Update Asteroids",  // 15
    "    Update Ast. Clusters",  // 16
    "    Update Mines",  // 17
    "    Update Formations",  // 18
    "    Update Command Move",  // 19
    "    Update Command Attack",  // 20
    "    Update Command Weapon Attack",  // 21
    "    Update Command Colocate",  // 22
    "    Update Command Orbit (Belong)",  // 23
    "  cssFormation::vFlyNicely",  // 24
    "  cssTransformAI::prGetParent",  // 25
    "  vAddAvoidance",  // 26
    "  Update Aliases",  // 27
    "    Systems",  // 28
    "       Generator",  // 29
    "       Computer",  // 30
    "       Weapon",  // 31
    "       Defense",  // 32
    "       Engine",  // 33
    "       Frame",  // 34
    "       Lite",  // 35
    "       Detach",  // 36
    "       Door",  // 37
    "    Holder",  // 38
    "    Glow",  // 39
    "    Translucent",  // 40
    "    UV",  // 41
    "    Light",  // 42
    "    Transform",  // 43
    "      NONE",  // 44
    "      UPD",  // 45
    "      AUTO",  // 46
    "      EVENT",  // 47
    "      ANIM",  // 48
    "    Billboard",  // 49
    "  Update Collisions",  // 50
    "  Update Visibility",  // 51
    "  prCheckCameraInside",  // 52
    "  Update Fog-o-War",  // 53
    "  Update Fog-o-War 2",  // 54
    "  Update Sensors",  // 55
    "  Asjust Missions",  // 56
    "  Tick Smoke Trails",  // 57
    "Set Sightings",  // 58
    "Check Sightings",  // 59
    "AI",  // 60
    "  Upgrade Sel.",  // 61
    "  Resourcer Build",  // 62
    "  Support Build",  // 63
    "  Combat Build",  // 64
    "  Satellite Build",  // 65
    "  Formation Structure",  // 66
    "  Research",  // 67
    "  Formation",  // 68
    "  Tow Formation",  // 69
    "  Ship",  // 70
    "    Cargo",  // 71
    "    Science",  // 72
    "    Troop Transport",  // 73
    "    Builder",  // 74
    "  Free Check",  // 75
    "Doctrine",  // 76
    "  Body",  // 77
    "  Ship",  // 78
    "  Formation",  // 79
    "prCheckProximityForAI",  // 80
    "CanBeAttacked",  // 81
    "  CanBeAttacked Mission",  // 82
    "bIsDocked",  // 83
    "UI",  // 84
    "  3D",  // 85
    "    Draw Pizzadish",  // 86
    "    Draw Iconized Bodies",  // 87
    "  2D",  // 88
    "    Update Map",  // 89
    "    Draw Map",  // 90
    "    Draw Text",  // 91
    "    Draw Icons",  // 92
    "    Draw Group Slots",  // 93
    "    Draw Events ListBox",  // 94
    "  Update Bodies-On-Screen",  // 95
    "  Hit Test World",  // 96
    "  Get Mesh Rect",  // 97
    "Draw Boosters",  // 98
    "Update Boosters",  // 99
    "...",  // 100
    "...",  // 101
    "...",  // 102
    "...",  // 103
    "...",  // 104
    "...",  // 105
    "...",  // 106
    "Triggers",  // 107
    "  Conditions",  // 108
    "    Accumulate",  // 109
    "    Bring",  // 110
    "    CannotHarvest",  // 111
    "    Command",  // 112
    "    Command Less",  // 113
    "    Command At",  // 114
    "    Command Less At",  // 115
    "    Command Least",  // 116
    "    Command Least At",  // 117
    "    Command Most",  // 118
    "    Comman Most At",  // 119
    "    Timer",  // 120
    "    Deaths",  // 121
    "    Damaged",  // 122
    "    Detected",  // 123
    "    Docked",  // 124
    "    ElapsedTime",  // 125
    "    GameOver",  // 126
    "    Kills",  // 127
    "    Least Kills",  // 128
    "    Least Resources",  // 129
    "    Most Kills",  // 130
    "    Most Resources",  // 131
    "    Opponents",  // 132
    "    Switch",  // 133
    "    Campaign Switch",  // 134
    "    Random",  // 135
    "    Research",  // 136
    "    Scanned",  // 137
    "    Script Time",  // 138
    "    Tech",  // 139
    "    Attack",  // 140
    "    Build",  // 141
    "    Doctrine",  // 142
    "    Mission",  // 143
    "    NavOn",  // 144
    "    ToggleView",  // 145
    "    Selected Ships",  // 146
    "    LookAt",  // 147
    "    GroupOf",  // 148
    "    CamDetached",  // 149
    "    CamZoom",  // 150
    "    CamRot",  // 151
    "    Researching",  // 152
    "    UIEvent",  // 153
    "    IUElelment",  // 154
    "  Actions",  // 155
    "    AISet",  // 156
    "    Alignment",  // 157
    "    BuildUnit",  // 158
    "    CenterView",  // 159
    "    GlideView",  // 160
    "    GlideViewPosition",  // 161
    "    GlideReset",  // 162
    "    Cloak",  // 163
    "    CloseSlipGate",  // 164
    "    CompleteMissionObjective",  // 165
    "    ExplodeBody",  // 166
    "    Fade",  // 167
    "    FailedMissionObjective",  // 168
    "    CreateUnit",  // 169
    "    CreateUnitEx",  // 170
    "    Defeat",  // 171
    "    DestroyPersistant",  // 172
    "    DamageFarForAsteroid",  // 173
    "    DamageUnitInZone",  // 174
    "    Disable",  // 175
    "    DockWith",  // 176
    "    DisplayText",  // 177
    "    HyperSpace",  // 178
    "    KillUnit",  // 179
    "    KillUnitAt",  // 180
    "    LookAt",  // 181
    "    MakeFormation",  // 182
    "    MakeFormationByName",  // 183
    "    MiniMapPing",  // 184
    "    MiniMapPingKill",  // 185
    "    MiniMapPingKillAll",  // 186
    "    MoveZone",  // 187
    "    MoveUnit",  // 188
    "    MoveUnitToUnitInZone",  // 189
    "    Mute",  // 190
    "    OpenSlipgate",  // 191
    "    Pause",  // 192
    "    RemoveUnit",  // 193
    "    RemoveUnitAt",  // 194
    "    RepairUnitInZone",  // 195
    "    Scan",  // 196
    "    ScriptEnd",  // 197
    "    ScriptStart",  // 198
    "    SendRecovery",  // 199
    "    SetCollision",  // 200
    "    SetTimer",  // 201
    "    SetDoctrine",  // 202
    "    SetFOW",  // 203
    "    SetInvincibility",  // 204
    "    SetLogEntry",  // 205
    "    SetObjective",  // 206
    "    SetMood",  // 207
    "    SetPlayableArea",  // 208
    "    SetNextScenario",  // 209
    "    SetPersist",  // 210
    "    SetPersistinzone",  // 211
    "    SetPowerUp",  // 212
    "    SetRessources",  // 213
    "    SetSU",  // 214
    "    SetSwitch",  // 215
    "    SetCampaignSwitch",  // 216
    "    SetSwitchRandom",  // 217
    "    Steal",  // 218
    "    stopunit",  // 219
    "    Tech",  // 220
    "    UnMute",  // 221
    "    UnPause",  // 222
    "    Victory",  // 223
    "    PlayMp3",  // 224
    "    PlayMusic",  // 225
    "    PalyEvent",  // 226
    "    SetResearch",  // 227
    "    SetResearchability",  // 228
    "    GetPrevious",  // 229
    "    RemoveObjective",  // 230
    "    Widescreen",  // 231
    "    CameraMode",  // 232
    "    Holographic",  // 233
    "    UIElementEnable",  // 234
    "    MakeGroup",  // 235
    "    NoKills",  // 236
    "    SetVisibility",  // 237
    "    TutorialMode",  // 238
    "    TutorialText",  // 239
    "    NextTutorial",  // 240
    "    CameraRotate",  // 241
    "    UIItem",  // 242
    "Networking",  // 243
    "    DirectPlay",  // 244
};

// Everything the profiler remembers between calls. The default values are also the reset state:
// bSetUp false makes the next call that needs it run setUp again, and an overhead of 0 subtracts
// nothing. Nothing here is locked, so calls must not overlap across threads.
struct ProfilerState {
    bool bSetUp = false;
    double dFrequency = kAssumedFrequency;
    uint64_t uOverhead = 0;
    uint64_t uPeriodStart = 0;
    uint64_t uCalibrationCycles = 0;
    uint64_t uCalibrationMs = 0;
    ProfilerSection aSections[kProfilerSectionCount] = {};
};
ProfilerState g_profiler;

// Clears and names the sections, measures the cost of a reading and notes the starting point for
// the rate. It wipes whatever sections collected before it ran, so Profiler_Start should come
// before the first section call.
void setUp() {
    for (int i = 0; i < kProfilerSectionCount; ++i) {
        ProfilerSection& s = g_profiler.aSections[i];
        s = ProfilerSection{};
        // Must follow the reset above, which would otherwise clear the id again.
        s.iId = i;
        qel::copyText(s.acName, sizeof s.acName, kSectionNames[i]);
    }
    // The cost of one reading: 100 samples of three readings, the third minus
    // the first, summed and divided by 200.
    uint64_t sum = 0;
    for (int i = 0; i < 100; ++i) {
        const uint64_t first = qel::time::queryCycles();
        (void)qel::time::queryCycles();
        const uint64_t third = qel::time::queryCycles();
        // From first to third lies the cost of two readings, hence the 200 for 100 samples. If
        // each sample spans 60 cycles, the sum is 6000 and the overhead 30.
        sum += third - first;
    }
    g_profiler.uOverhead = sum / 200;
    g_profiler.dFrequency = kAssumedFrequency;
    // The two clocks are read back to back so that they mark the same moment. Profiler_Stop
    // measures its rate from this pair.
    g_profiler.uCalibrationCycles = qel::time::queryCycles();
    g_profiler.uCalibrationMs = qel::time::clock().nowMs();
    g_profiler.bSetUp = true;
}

}  // namespace

// Null for an id outside the table. Otherwise the pointer leads into the global array, so it stays
// valid, but its contents change with later section calls, Profiler_Stop and Profiler_vReset.
// Set-up runs first so that the name is filled in.
ProfilerSection* Profiler_pGetSection(int id) {
    if (id < 0 || id >= kProfilerSectionCount) return nullptr;
    if (!g_profiler.bSetUp) setUp();
    return &g_profiler.aSections[id];
}

// Opens a span. A section holds a single start value, so starting the same id again before its
// stop discards the first start. Different ids may nest freely, and the inner cycles then count in
// both.
void vStartProfileSection(int id) {
    if (!bProfilerOn || id < 0 || id >= kProfilerSectionCount) return;
    ProfilerSection& s = g_profiler.aSections[id];
    s.bActive = 1;
    ++s.iCount;
    // Read last, so that the bookkeeping above stays out of the measured span.
    s.uStart = qel::time::queryCycles();
}

void vStopProfileSection(int id) {
    if (!bProfilerOn || id < 0 || id >= kProfilerSectionCount) return;
    ProfilerSection& s = g_profiler.aSections[id];
    // Read before the other fields are updated, for the same reason as in vStartProfileSection.
    s.uEnd = qel::time::queryCycles();
    s.bActive = 0;
    // Keeps the low 32 bits, so a span has to stay below 2^32 cycles, about 10.7 seconds at 400
    // MHz. The period in Profiler_Stop is held the same way.
    const uint32_t elapsed = static_cast<uint32_t>(s.uEnd - s.uStart);
    // Takes off the cost of one reading. With an overhead of 30, a span of 100 adds 70. A span no
    // longer than the overhead adds nothing, since the unsigned subtraction would wrap to a huge
    // number.
    if (elapsed > g_profiler.uOverhead) s.uCycles += elapsed - static_cast<uint32_t>(g_profiler.uOverhead);
}

// Begins a new period. Ids and names survive, as do the results of the last Profiler_Stop, which
// stay readable until the next one.
void Profiler_Start() {
    if (!g_profiler.bSetUp) setUp();
    for (ProfilerSection& s : g_profiler.aSections) {
        s.bActive = 0;
        s.iCount = 0;
        s.uStart = 0;
        s.uEnd = 0;
        s.uCycles = 0;
    }
    // Read after the clearing loop, so that its cost does not count towards the period.
    g_profiler.uPeriodStart = qel::time::queryCycles();
}

// Closes the period and computes the results. The section totals are not cleared, so a second call
// without Profiler_Start covers the whole time since the last start.
void Profiler_Stop() {
    if (!g_profiler.bSetUp) setUp();
    // Read first, so that the work below is not part of the period.
    const uint64_t now = qel::time::queryCycles();
    // The counter's real rate, measured against the millisecond clock once a
    // quarter of a second has gone by; an assumed fixed rate gives wrong times
    // on any processor that does not run at it.
    const uint64_t ms = qel::time::clock().nowMs() - g_profiler.uCalibrationMs;
    // Cycles per millisecond times 1000: 750,000,000 cycles in 250 ms give 3,000,000,000 per
    // second. The starting point stays at set-up, so the interval grows with later stops and the
    // estimate steadies. The second condition keeps the unsigned difference from wrapping.
    if (ms >= kCalibrationMs && now > g_profiler.uCalibrationCycles)
        g_profiler.dFrequency = double(now - g_profiler.uCalibrationCycles) * 1000.0 / double(ms);
    const uint32_t period = static_cast<uint32_t>(now - g_profiler.uPeriodStart);
    // Cycles in a tenth of a millisecond, which makes iTime count in that unit. At 3,000,000,000
    // per second it is 300,000, so 600,000 cycles give 2.
    const double unit = g_profiler.dFrequency / 10000.0;
    for (ProfilerSection& s : g_profiler.aSections) {
        // Share of the whole period, cut down to a whole number, so a third shows as 33. Nested
        // sections are counted in full each, so the shares can add up to more than 100. A zero
        // period gives 0 in place of a division by zero.
        s.iPercent = period ? static_cast<int>(double(s.uCycles) / double(period) * 100.0) : 0;
        s.iTime = static_cast<int>(double(s.uCycles) / unit);
    }
    // Comes last, so the host finds the percentages and times complete.
    foundationHost().vRefreshProfiler();
}


// Gives the assumed rate until a Profiler_Stop at least 250 ms after set-up has measured the real
// one.
double Profiler_dCounterFrequency() { return g_profiler.dFrequency; }

uint64_t Profiler_uOverhead() { return g_profiler.uOverhead; }

// Drops names, totals, overhead and measured rate together and switches the section calls back on.
// The next set-up measures the overhead anew.
void Profiler_vReset() {
    g_profiler = ProfilerState{};
    bProfilerOn = 1;
}
