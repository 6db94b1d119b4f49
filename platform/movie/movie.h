// Movie playback with the call shape the game uses: open, sound output, go
// to a frame, "is the next frame due", decode a frame, copy it into a
// surface's memory in its pixel format, advance, pause, volume, close.
// Files are read by libavformat/libavcodec (so every format those libraries
// know); pacing reads the platform clock (qel::time::clock(), a FakeClock in
// tests); the sound track plays through the shared OpenAL context.
#pragma once

#include <cstdint>

struct QelMovie {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t Frames = 0;     // total video frames
    uint32_t FrameNum = 0;   // the frame the next MovieDoFrame decodes (1-based)
    uint32_t FrameRate = 0;  // frames per second = FrameRate / FrameRateDiv
    uint32_t FrameRateDiv = 1;
    int32_t Paused = 0;
    struct Impl;
    Impl* impl = nullptr;
};
typedef QelMovie* HMOVIE;

// Destination layouts of MovieCopyToBuffer.
constexpr uint32_t MOVIESURFACE32 = 1;   // 32-bit X8R8G8B8 (bytes B, G, R, X)
constexpr uint32_t MOVIESURFACE565 = 2;  // 16-bit R5G6B5

// Whether movies opened from now on play their sound (through OpenAL).
void MovieSetSoundOutput(bool on);
// Null when the file does not open or has no video. `path` may be a Windows
// path from data or settings.
HMOVIE MovieOpen(const char* path, uint32_t flags);
void MovieClose(HMOVIE movie);
// Positions the movie so that the next MovieDoFrame shows `frame` (1-based)
// and restarts the pacing clock.
void MovieGoto(HMOVIE movie, uint32_t frame, uint32_t flags);
// Non-zero while the frame FrameNum is not yet due.
int MovieWait(HMOVIE movie);
// Decodes frame FrameNum. Past the last frame nothing happens (returns 0).
int MovieDoFrame(HMOVIE movie);
// Copies the decoded frame into dest (pitch bytes a row, at most `height`
// rows) at (x, y). Returns 0 on success, -1 when nothing could be copied.
int MovieCopyToBuffer(HMOVIE movie, void* dest, int32_t pitch, uint32_t height, uint32_t x, uint32_t y,
                      uint32_t flags);
void MovieNextFrame(HMOVIE movie);
void MoviePause(HMOVIE movie, int pause);
// 32768 is the track's own volume; more makes it louder.
void MovieSetVolume(HMOVIE movie, uint32_t track, int32_t volume);

namespace qel::movie {
// Tests and tools: writes a clip of `frames` frames at `fps` in an open codec
// (FFV1 in Matroska when `path` ends in ".mkv", MPEG-4 part 2 in AVI
// otherwise). Frame n (1-based) is filled by `pixel`(n, x, y) as 0xRRGGBB.
// With `toneHz` > 0 the clip also carries a mono sine track.
bool writeTestClip(const char* path, int width, int height, int frames, int fps,
                   uint32_t (*pixel)(int frame, int x, int y), int toneHz = 0);
}  // namespace qel::movie
