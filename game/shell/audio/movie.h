// Full-screen movies: the intro, the front end's movies and those started by
// mission scripts. One movie at a time is decoded frame by frame into an
// off-screen surface of the movie's size and stretched onto the back buffer.
#pragma once

#include "game/foundation/installed.h"
#include "platform/movie/movie.h"

#include <cstdint>
#include <memory>
#include <vector>

// The movie record Movie_pOpen hands out.
struct MovieHandle {
    HMOVIE pMovie = nullptr;
};

// The off-screen surface a movie is drawn into. The default keeps the pixels
// in memory (headless); the program installs one over the framework's
// DirectDraw: an off-screen plain surface in the display mode's pixel
// format, locked with DDLOCK_WAIT and blitted stretched onto the whole back
// buffer with DDBLT_WAIT.
class MovieSurface {
public:
    virtual ~MovieSurface() = default;
    virtual bool create(uint32_t width, uint32_t height) = 0;
    virtual int bitsPerPixel() const = 0;  // 32 or 16 (R5G6B5)
    virtual void* lock(int32_t& pitch) = 0;  // null on failure
    virtual void unlock() = 0;
    virtual void blitToBackBuffer() = 0;
};

// A surface in memory in the format of the "bit_depth" setting.
class MemoryMovieSurface : public MovieSurface {
public:
    bool create(uint32_t width, uint32_t height) override;
    int bitsPerPixel() const override { return bits; }
    void* lock(int32_t& pitch) override;
    void unlock() override { locked = false; }
    void blitToBackBuffer() override { ++blits; }

    uint32_t width = 0, height = 0;
    int bits = 32;
    std::vector<uint8_t> pixels;
    bool locked = false;
    int blits = 0;
};

// An off-screen plain surface of the framework's DirectDraw in the pixel
// format of the selected display mode, blitted stretched onto the whole back
// buffer. create() fails without a framework.
class DirectDrawMovieSurface : public MovieSurface {
public:
    ~DirectDrawMovieSurface() override;
    bool create(uint32_t width, uint32_t height) override;
    int bitsPerPixel() const override { return bits_; }
    void* lock(int32_t& pitch) override;
    void unlock() override;
    void blitToBackBuffer() override;

private:
    struct IDirectDrawSurface4* surface_ = nullptr;
    int bits_ = 0;
};

// Each movie is shown on a DirectDraw surface while the framework runs, else
// on a memory surface.
// The surface of the open movie (null when none).
MovieSurface* Movie_pSurface();

// Whether the key command "Escape Screen" was just pressed. The program
// installs the key bindings' answer; nothing installed, never.
class MovieEscapeKey {
public:
    virtual ~MovieEscapeKey() = default;
    virtual bool bPressed() { return false; }
};

MovieHandle* Movie_pOpen(const char* path);
void Movie_vClose();
void Movie_vPlay(MovieHandle* movie);
void Movie_vStop();
bool Movie_bIsPlaying();
// One step of playback: 0 while the movie goes on; 1 when it has ended, was
// stopped or none is open, and then `onEnd` (when given) is called.
int Movie_bUpdate(void (*onEnd)() = nullptr);
int32_t Movie_iFramesShown();
