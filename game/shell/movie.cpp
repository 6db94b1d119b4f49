/*
 * Plays one movie at a time from within the main loop. Movie_pOpen fills a single global state
 * with the decoder handle and a surface, Movie_vPlay starts it, and Movie_bUpdate is then called
 * once per pass. When a frame is due it is copied from the decoder to the surface, and the surface
 * is drawn to the back buffer on each pass until the frames run out or Escape is pressed. The end
 * only stops playback: handle and surface stay until Movie_vClose.
 */
#include "game/shell/movie.h"

#include "game/shell/keys.h"
#include "game/shell/music.h"
#include "game/shell/settings.h"
#include "platform/window/window.h"

#include <vector>

namespace {

bool escapeCommandPressed() { return Keys_bCommandPressed(KEYCMD_ESCAPE_SCREEN); }

std::unique_ptr<MovieSurface> makeMemorySurface() { return std::make_unique<MemoryMovieSurface>(); }

struct MovieGlobals {
    MovieHandle handle;
    bool open = false;
    std::unique_ptr<MovieSurface> surface;
    uint8_t bPlaying = 0;
    int32_t iFramesShown = 0;
    void (*pfnEnd)() = nullptr;
    std::unique_ptr<MovieSurface> (*factory)() = &makeMemorySurface;
};
MovieGlobals g_movie;

bool escapePressed() { return g_pfnMovieEscapePressed && g_pfnMovieEscapePressed(); }

}  // namespace

bool (*g_pfnMovieEscapePressed)() = &escapeCommandPressed;

bool MemoryMovieSurface::create(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    // Any depth other than 32 becomes 16, which Movie_bUpdate fills as 565 pixels.
    bits = g_Settings.Video.bit_depth == 32 ? 32 : 16;
    pixels.assign(size_t(w) * h * size_t(bits / 8), 0);
    return true;
}

void* MemoryMovieSurface::lock(int32_t& pitch) {
    if (locked || pixels.empty()) return nullptr;
    locked = true;
    pitch = int32_t(width * uint32_t(bits / 8));
    return pixels.data();
}

void Movie_vSetSurfaceFactory(std::unique_ptr<MovieSurface> (*factory)()) {
    g_movie.factory = factory ? factory : &makeMemorySurface;
}

MovieSurface* Movie_pSurface() { return g_movie.surface.get(); }

// The end callback is not cleared here, so it carries over to the next movie unless it is set
// again.
void Movie_vClose() {
    if (g_movie.handle.pMovie) MovieClose(g_movie.handle.pMovie);
    g_movie.handle.pMovie = nullptr;
    g_movie.open = false;
    g_movie.bPlaying = 0;
    g_movie.surface.reset();
}

MovieHandle* Movie_pOpen(const char* path) {
    Movie_vClose();  // one movie at a time
    bool music = Music_bIsEnabled();
    MovieSetSoundOutput(music);
    HMOVIE m = MovieOpen(path, 0);
    g_movie.bPlaying = 0;
    g_movie.iFramesShown = 0;
    if (!m) return nullptr;
    g_movie.handle.pMovie = m;
    g_movie.open = true;
    g_movie.surface = g_movie.factory();
    // A surface that cannot be created is dropped, and the movie still runs: Movie_bUpdate then
    // skips the copy and the drawing.
    if (g_movie.surface && !g_movie.surface->create(m->Width, m->Height)) g_movie.surface.reset();
    if (music) MovieSetVolume(m, 0, 55000);
    return &g_movie.handle;
}

void Movie_vPlay(MovieHandle*) {
    if (!g_movie.open || g_movie.bPlaying) return;
    g_movie.bPlaying = 1;
    g_movie.iFramesShown = 0;
    MovieGoto(g_movie.handle.pMovie, 1, 0);
}

void Movie_vStop() {
    if (g_movie.open) g_movie.bPlaying = 0;
}

bool Movie_bIsPlaying() { return g_movie.bPlaying != 0; }

void Movie_vSetEndCallback(MovieHandle*, void (*callback)()) { g_movie.pfnEnd = callback; }

int32_t Movie_iFramesShown() { return g_movie.iFramesShown; }

int Movie_bUpdate() {
    HMOVIE m = g_movie.handle.pMovie;
    bool ended = !g_movie.open || !g_movie.bPlaying;
    if (!ended && escapePressed()) {
        g_movie.bPlaying = 0;
        ended = true;
    }
    // MovieWait is nonzero while the next frame is not yet due. The first frame does not wait for
    // it.
    if (!ended && (!MovieWait(m) || g_movie.iFramesShown == 0)) {
        MovieDoFrame(m);
        // Tested before counting, so the last frame keeps its full time: with 100 frames, the step
        // after the hundredth ends the movie.
        if (uint32_t(g_movie.iFramesShown) == m->Frames) {
            g_movie.bPlaying = 0;
            ended = true;
        } else {
            ++g_movie.iFramesShown;
            if (MovieSurface* s = g_movie.surface.get()) {
                int32_t pitch = 0;
                if (void* bits = s->lock(pitch)) {
                    MovieCopyToBuffer(m, bits, pitch, m->Height, 0, 0,
                                      s->bitsPerPixel() == 32 ? MOVIESURFACE32 : MOVIESURFACE565);
                    s->unlock();
                }
            }
            MovieNextFrame(m);
        }
    }
    if (!ended) {
        if (g_movie.surface) g_movie.surface->blitToBackBuffer();
        return 0;
    }
    // Runs on each call that reports an end, also when nothing is open, so further updates call it
    // again.
    if (g_movie.pfnEnd) g_movie.pfnEnd();
    return 1;
}

bool Movie_bStartIntro() {
    MovieHandle* h = Movie_pOpen(g_Settings.intro_bink);
    if (!h) return false;
    Movie_vPlay(h);
    Movie_vSetEndCallback(h, nullptr);
    return true;
}

bool Movie_bMainLoopPass(bool quitAfterMovie) {
    // Escape is tested first and skips Movie_bUpdate, so the end callback does not run on that
    // path.
    if (!escapePressed() && !Movie_bUpdate()) return false;
    Movie_vStop();
    Movie_vClose();
    if (quitAfterMovie)
        PostQuitMessage(0);
    else if (g_Settings.FrontEnd.fe_play_music)
        Music_iEnable(1);
    return true;
}
