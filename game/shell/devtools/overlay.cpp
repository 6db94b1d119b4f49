/*
 * Measures a frame rate from tick differences and turns gathered status values into positioned
 * text lines. Counting keeps a window start and a frame count in file state and publishes the rate
 * in OverlayFrameRate when a window closes. The composer reads none of that state: its caller
 * passes the rate in StatusInputs, and the lines are appended to the caller's vector.
 */
#include "game/shell/devtools/overlay.h"

#include <cstdio>
#include <cstring>

#include "game/shell/device/framewrk.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"
#include "platform/time/time.h"

float OverlayFrameRate = 0.0f;

namespace {
uint32_t s_windowStart = 0;
int s_frames = 0;
constexpr const char* kBuildStamp = "QEL build 1 [dev]";
}  // namespace

void Overlay_vResetCounter() {
    s_windowStart = 0;
    s_frames = 0;
    OverlayFrameRate = 0.0f;
}

void Overlay_vCountFrameAt(uint32_t now) {
    // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
    uint32_t elapsed = now - s_windowStart;
    if (elapsed < 1000) {
        ++s_frames;
        return;
    }
    // elapsed is at least 1000 here, so the divisor is never zero, and a long window is scaled by
    // its true length: 25 frames in 1250 ms give 20.
    OverlayFrameRate = static_cast<float>(s_frames) / (static_cast<float>(elapsed) / 1000.0f);
    s_windowStart = now;
    s_frames = 0;
}

void Overlay_vCountFrame() { Overlay_vCountFrameAt(GetTickCount()); }
float Overlay_fGetFPS() { return OverlayFrameRate; }

void Overlay_vFormatTime(uint32_t ms, char* out, size_t size, int* shifts) {
    // Hours are not wrapped into days: 90000000 ms reads as 25h.
    uint32_t seconds = (ms / 1000) % 60, minutes = (ms / 60000) % 60, hours = ms / 3600000;
    std::string text = "Time: ";
    *shifts = 0;
    if (hours) {
        text += qel::format("%.2uh ", hours);
        ++*shifts;
    }
    if (minutes) {
        text += qel::format("%.2um ", minutes);
        ++*shifts;
    }
    text += qel::format("%.2us", seconds);
    qel::copyText(out, size, text.c_str());
}

void Overlay_vComposeStatus(const StatusInputs& in, std::vector<OverlayText>& out) {
    const int x = in.iScreenWidth - 80;
    out.push_back({x - 100, 0, kBuildStamp, 0xFFFFFF, true});
    out.push_back({x, 16, qel::format("FPS: %2.1f", static_cast<double>(in.fFrameRate)), 0xFFFFFF, true});
    out.push_back({x, 32, qel::format("%d", in.iFrameCount), 0x7F7FFF, true});
    out.push_back({x, 48, qel::format("%d", in.iUpdateCount), 0x7FFF7F, true});
    int y = 48;
    if (in.pCameraMode) {
        const char* name = in.pCameraMode;
        // A name without the prefix is shown whole.
        if (std::strncmp(name, "CAMERA_MODE_", 12) == 0) name += 12;
        y += 16;
        out.push_back({x, y, name, 0x4040FF, true});
    }
    if (in.bHasBody) {
        y += 16;
        out.push_back({x, y, qel::format("%f", static_cast<double>(in.fBodyDistance)), 0x2020FF, true});
    }
    if (in.bPaused)
        for (int i = 0; i < 3; ++i) out.push_back({x, y += 16, "PAUSED", 0x0000FF, true});
    if (in.bEditorPaused)
        for (const char* t : {"SCENARIO", "EDITOR", "PAUSE"}) out.push_back({x, y += 16, t, 0x0000FF, true});
    char time[64];
    int shifts = 0;
    Overlay_vFormatTime(in.uGameClockMs, time, sizeof time, &shifts);
    // The longer time text starts further left, and the timer lines follow it: at width 640 with
    // hours and minutes, 560 - 40 = 520.
    int tx = x - 20 * shifts;
    out.push_back({tx, y += 16, time, 0x0000FF, true});
    for (int count : in.timers) out.push_back({tx, y += 16, qel::format("%d Updates", count), 0x0000FF, false});
}

