// One game frame: render through the framework, draw the developer overlays,
// present.
#include "game/bodies/bodies.h"
#include "game/foundation/qelerror.h"
#include "game/frontend/frontend.h"
#include "game/players/players.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/devtools/overlay.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "game/world/worldtick.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/time/time.h"

#include <cstdio>

float TimeFactor = 1.0f;
float MeasuredFrameRate = 24.0f;
int LastGameSaveIndex = 1;
int LastGameSaveClock = 0;

namespace {
// The timeGetTime reading of the last frame that ran with a locked rate. Frames without a lock
// leave it alone, so the first locked frame after them measures the whole gap.
DWORD s_previousFrameTime = 0;

// The processor time of every pass of the main loop that drew a frame and of
// the overlay pass inside it, for the timed frame tool: one line per frame,
// "frame thread, frame process, overlays thread, overlays process" in
// nanoseconds (thread: the game's own thread; process: every thread of the
// program, the driver's among them).
struct CpuMark {
    // The initialisers read the clocks, so constructing a CpuMark is itself the measurement, and
    // the place of its declaration decides what is timed.
    uint64_t thread = qel::time::threadCpuNs();
    uint64_t process = qel::time::processCpuNs();
};
struct FrameTimes {
    FILE* file = nullptr;
    CpuMark passStart;
    // Set by App_vFrame once the overlays are drawn; App_vFramePassEnd writes no line for a pass
    // that left it false.
    bool drew = false;
    uint64_t overlayThread = 0, overlayProcess = 0;
};
FrameTimes s_times;
}  // namespace

HRESULT App_vFrame() {
    if (!g_pDXFramework) return E_FAIL;
    // A device that cannot be used now skips the frame but still returns success. The scene frame
    // does not run, so the next one that does gets the whole gap as its elapsed time.
    if (g_pDXFramework->m_pDD && FAILED(g_pDXFramework->m_pDD->TestCooperativeLevel())) return 0;
    if (App_Render(nullptr, nullptr, nullptr) < 0) {
        StuffOut("App_Render failed");
        return E_FAIL;
    }
    pGetViewingPlayer();
    if (s_times.file) {
        const CpuMark start;
        App_vDrawOverlays();
        const CpuMark end;
        s_times.drew = true;
        // Added up rather than assigned, so a pass that draws more than one frame reports the sum
        // of its overlay times.
        s_times.overlayThread += end.thread - start.thread;
        s_times.overlayProcess += end.process - start.process;
    } else {
        App_vDrawOverlays();
    }

    if (!FrontEndLoopFlags.bBackdropRuns && AppMode != 1) {
        HRESULT hr = g_pDXFramework->iShowFrame();
        // The lost frame is not presented again: the surfaces are restored, the result is still 0,
        // and the next call draws anew.
        if (hr == DDERR_SURFACELOST) {
            g_pDXFramework->iRestoreSurfaces();
            g_pDXFramework->iRestoreAppSurfaces();
        }
    }
    return 0;
}

// Closes a running recording and clears its totals before opening the new file. A null or empty
// path therefore just stops recording, and returns false as a failed open does.
bool App_bRecordFrameTimes(const char* path) {
    if (s_times.file) std::fclose(s_times.file);
    s_times = FrameTimes();
    s_times.file = path && *path ? qel::fs::open(path, "w") : nullptr;
    return s_times.file != nullptr;
}

void App_vFramePassBegin() {
    if (!s_times.file) return;
    s_times.drew = false;
    s_times.overlayThread = s_times.overlayProcess = 0;
    // Read last, so the resetting above is not counted in the pass.
    s_times.passStart = CpuMark();
}

void App_vFramePassEnd() {
    if (!s_times.file || !s_times.drew) return;
    // Read before the line is formatted and flushed, which keeps the cost of writing out of this
    // pass's figures.
    const CpuMark end;
    std::fprintf(s_times.file, "%llu %llu %llu %llu\n",
                 static_cast<unsigned long long>(end.thread - s_times.passStart.thread),
                 static_cast<unsigned long long>(end.process - s_times.passStart.process),
                 static_cast<unsigned long long>(s_times.overlayThread),
                 static_cast<unsigned long long>(s_times.overlayProcess));
    std::fflush(s_times.file);
}

int App_Render(void*, void*, RECT*) {
    if (!App_vSceneFrame()) {
        StuffOut("Scene screwed up!");
        return -1;
    }
    return 0;
}

int App_vSceneFrame() {
    // 1. timing
    DWORD now = timeGetTime();
    int target = g_Settings.Bodies.frame_rate_locked;
    // The first frame has no earlier reading to measure from, so it only stores one and keeps
    // TimeFactor as it was.
    if (SceneFrameCount == 0) {
        s_previousFrameTime = now;
    } else if (target != 0) {
        // The subtraction is unsigned, so it stays right when the 32-bit millisecond counter wraps
        // round to zero.
        DWORD elapsed = now - s_previousFrameTime;
        // No elapsed time counts as exactly the locked rate, which avoids a division by zero. With
        // a lock of 24, 20 ms gives a rate of 50 and a factor of 0.48; 125 ms gives 8 and 3.
        MeasuredFrameRate = elapsed == 0 ? static_cast<float>(target) : 1000.0f / static_cast<float>(elapsed);
        TimeFactor = static_cast<float>(target) / MeasuredFrameRate;
        s_previousFrameTime = now;
    }
    // 2. culling counters
    CullingCounters.vReset();
    // 3. periodic last-game save
    if (g_Settings.flag_save_interval != 0) {
        // Zero means that the interval has not begun, so the first frame with saving turned on
        // starts it and does not save.
        if (LastGameSaveClock == 0) LastGameSaveClock = static_cast<int>(qel::time::processClockMs());
        int seconds = (static_cast<int>(qel::time::processClockMs()) - LastGameSaveClock) / 1000;
        // Whole seconds must exceed the interval: with a setting of 1, 60 seconds do not save and
        // 61 do.
        if (seconds > g_Settings.flag_save_interval * 60) {
            std::string name = qel::format("%s\\lastgame%d_save.bin", g_Settings.last_game_directory, LastGameSaveIndex);
            // Goes up whatever bSaveGame does, so a failed save uses up its number and the next
            // one gets a new name.
            ++LastGameSaveIndex;
            bSaveGame(name.c_str(), 1, 1);
            // Read again after the save, so the time spent saving is not part of the next
            // interval.
            LastGameSaveClock = static_cast<int>(qel::time::processClockMs());
        }
    }
    // 4. the world frame, with this frame's time step
    fTimeFactor = TimeFactor;
    vWorldFrame();
    Anim2D_vUpdate();
    vCollisionStub();
    // 5.
    ++SceneFrameCount;
    return 1;
}
