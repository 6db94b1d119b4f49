/*
 * Checks the frame rate with explicit ticks instead of the real clock, the order and position of
 * the status lines, and the time text with its shift count. The counter is shared state, so the
 * rate test resets it first; the other tests depend only on what they pass in.
 */
#include <gtest/gtest.h>

#include "game/shell/devtools/overlay.h"

namespace {

std::vector<std::string> texts(const std::vector<OverlayText>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

TEST(OverlayTest, FrameRateIsMeasuredOverOneSecondWindows) {
    Overlay_vResetCounter();
    Overlay_vCountFrameAt(0);  // the window opened at 0 counts this frame
    // Ticks 40 to 960 add 24 frames to the one at 0 and stay under 1000 ms, so the rate keeps its
    // reset value.
    for (uint32_t t = 40; t < 1000; t += 40) Overlay_vCountFrameAt(t);
    EXPECT_FLOAT_EQ(Overlay_fGetFPS(), 0.0f);
    Overlay_vCountFrameAt(1250);  // closes the window: 25 frames in 1.25 s
    EXPECT_FLOAT_EQ(Overlay_fGetFPS(), 20.0f);
    // 50 ms into the new window; the last rate stays until this window closes too.
    Overlay_vCountFrameAt(1300);
    EXPECT_FLOAT_EQ(Overlay_fGetFPS(), 20.0f);
}

TEST(OverlayTest, StatusBlockLinesMoveDownAndTheTimeMovesLeft) {
    StatusInputs in;
    in.iScreenWidth = 640;
    in.fFrameRate = 23.96f;
    in.iFrameCount = 17;
    in.iUpdateCount = 4;
    in.pCameraMode = "CAMERA_MODE_TRACK";
    in.bPaused = true;
    in.uGameClockMs = 3661000;
    in.timers = {12, 30};
    std::vector<OverlayText> out;
    Overlay_vComposeStatus(in, out);
    EXPECT_EQ(texts(out), (std::vector<std::string>{"QEL build 1 [dev]", "FPS: 24.0", "17", "4", "TRACK", "PAUSED",
                                                    "PAUSED", "PAUSED", "Time: 01h 01m 01s", "12 Updates",
                                                    "30 Updates"}));
    EXPECT_EQ(out[0].x, 460);
    EXPECT_EQ(out[4].y, 64);
    // Eight rows precede the time, so it sits at 8 * 16.
    EXPECT_EQ(out[8].y, 128);
    EXPECT_EQ(out[8].x, 560 - 40);
    EXPECT_EQ(out[9].x, 520);
    EXPECT_FALSE(out[9].shadow);
    EXPECT_EQ(out[1].rgb, 0xFFFFFFu);
    EXPECT_EQ(out[2].rgb, 0x7F7FFFu);
}

TEST(OverlayTest, GameTimeLeavesOutZeroParts) {
    struct Case {
        uint32_t ms;
        const char* text;
        int shifts;
    } cases[] = {{0, "Time: 00s", 0}, {59000, "Time: 59s", 0}, {61000, "Time: 01m 01s", 1},
                 {3600000 + 5000, "Time: 01h 05s", 1}, {3661000, "Time: 01h 01m 01s", 2}};
    for (const Case& c : cases) {
        char buf[64];
        // Starts at -1 so that a case expecting 0 shows that the call wrote the count.
        int shifts = -1;
        Overlay_vFormatTime(c.ms, buf, sizeof buf, &shifts);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(shifts, c.shifts) << c.ms;
    }
}

}  // namespace
