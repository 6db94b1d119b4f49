// The status and frame-rate overlay ("flag_fps"): the frame rate measured
// over one-second windows, and a status block at the right edge of the back
// buffer: build stamp, rate, frame and update counters, camera mode, distance
// of the current body, pause states, game time and the shown countdown timers.
#pragma once

#include <cstdint>
#include <vector>

#include "game/shell/device/debugtext.h"

class cssCamera;
class cssBody;

extern float OverlayFrameRate;

void Overlay_vCountFrame();
// Counting against a given tick (tests); Overlay_vCountFrame reads the clock.
void Overlay_vCountFrameAt(uint32_t tickMs);
void Overlay_vResetCounter();
float Overlay_fGetFPS();

// What the status block shows, gathered by the caller.
struct StatusInputs {
    int iScreenWidth = 640;
    float fFrameRate = 0.0f;
    int iFrameCount = 0;
    int iUpdateCount = 0;
    const char* pCameraMode = nullptr;  // full mode name ("CAMERA_MODE_TRACK") or null
    bool bHasBody = false;              // a current body of kind 9 or above
    float fBodyDistance = 0.0f;
    bool bPaused = false;
    bool bEditorPaused = false;
    uint32_t uGameClockMs = 0;
    std::vector<int> timers;  // update counts of the shown, running timers, in index order
};
void Overlay_vComposeStatus(const StatusInputs& in, std::vector<OverlayText>& out);
// The game time text and how many 20-pixel steps it moves the lines left.
void Overlay_vFormatTime(uint32_t ms, char* out, size_t size, int* shifts);


