/*
 * Plays one movie at a time from a single global record that holds the decoder handle, the
 * surface, the playing flag and the count of frames shown. Movie_pOpen fills the record,
 * Movie_vPlay starts it, and the caller then calls Movie_bUpdate in its loop until that returns 1.
 * An update decodes a frame when one is due, copies it to the surface and stretches the surface
 * onto the back buffer. The end of playback leaves the movie open; Movie_vClose, or the next open,
 * frees the decoder and the surface.
 */
#include "game/shell/audio/movie.h"

#include "game/shell/device/d3denum.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/audio/music.h"
#include "game/shell/config/settings.h"

#include <vector>

namespace {

std::unique_ptr<MovieSurface> makeDefaultSurface() {
    if (g_pDXFramework && g_pDXFramework->m_pDD) return std::make_unique<DirectDrawMovieSurface>();
    return std::make_unique<MemoryMovieSurface>();
}

struct MovieGlobals {
    MovieHandle handle;
    bool open = false;
    std::unique_ptr<MovieSurface> surface;
    uint8_t bPlaying = 0;
    int32_t iFramesShown = 0;
};
MovieGlobals g_movie;

bool escapePressed() { return qel::Installed<MovieEscapeKey>::get().bPressed(); }

}  // namespace

bool MemoryMovieSurface::create(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    // A setting other than 32 gives 16 bits. A 16 x 8 movie thus takes 512 bytes at 32 bits and
    // 256 at 16.
    bits = g_Settings.Video.bit_depth == 32 ? 32 : 16;
    pixels.assign(size_t(w) * h * size_t(bits / 8), 0);
    return true;
}

void* MemoryMovieSurface::lock(int32_t& pitch) {
    // Fails before create() and while an earlier lock is still held, so each lock needs its
    // unlock.
    if (locked || pixels.empty()) return nullptr;
    locked = true;
    pitch = int32_t(width * uint32_t(bits / 8));
    return pixels.data();
}

DirectDrawMovieSurface::~DirectDrawMovieSurface() {
    if (surface_) surface_->Release();
}

bool DirectDrawMovieSurface::create(uint32_t width, uint32_t height) {
    if (!g_pDXFramework || !g_pDXFramework->m_pDD) return false;
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    d.dwWidth = width;
    d.dwHeight = height;
    // The pixel format of the selected device's current display mode; the
    // back buffer's when there is no selection.
    D3DEnum_DriverInfo* driver = nullptr;
    D3DEnum_DeviceInfo* device = nullptr;
    if (D3DEnum_GetSelectedDriver(&driver, &device) == S_OK && device && device->pCurrentMode) {
        d.ddpfPixelFormat = device->pCurrentMode->ddsd.ddpfPixelFormat;
    } else if (g_pDXFramework->m_pddsBackBuffer) {
        DDSURFACEDESC2 back;
        back.dwSize = sizeof back;
        g_pDXFramework->m_pddsBackBuffer->GetSurfaceDesc(&back);
        d.ddpfPixelFormat = back.ddpfPixelFormat;
    } else {
        // With no format to copy, the flag is cleared so that DirectDraw does not read the unset
        // field and chooses the format itself.
        d.dwFlags &= ~DDSD_PIXELFORMAT;
    }
    if (g_pDXFramework->m_pDD->CreateSurface(&d, &surface_, nullptr) != DD_OK || !surface_) return false;
    // The depth is read back from the surface that was made, since Movie_bUpdate picks the copy
    // format by it.
    DDSURFACEDESC2 made;
    made.dwSize = sizeof made;
    surface_->GetSurfaceDesc(&made);
    bits_ = int(made.ddpfPixelFormat.dwRGBBitCount);
    return true;
}

void* DirectDrawMovieSurface::lock(int32_t& pitch) {
    if (!surface_) return nullptr;
    if (surface_->IsLost() == DDERR_SURFACELOST) surface_->Restore();  // after a display change
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    if (surface_->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return nullptr;
    pitch = int32_t(d.lPitch);
    return d.lpSurface;
}

void DirectDrawMovieSurface::unlock() {
    if (surface_) surface_->Unlock(nullptr);
}

void DirectDrawMovieSurface::blitToBackBuffer() {
    if (!surface_ || !g_pDXFramework) return;
    IDirectDrawSurface4* target =
        g_pDXFramework->m_pddsBackBuffer ? g_pDXFramework->m_pddsBackBuffer : g_pDXFramework->m_pddsRenderTarget;
    if (target) target->Blt(nullptr, surface_, nullptr, DDBLT_WAIT, nullptr);  // the result is ignored
}

MovieSurface* Movie_pSurface() { return g_movie.surface.get(); }

// May be called with nothing open. The record Movie_pOpen handed out is part of g_movie, so a
// pointer to it stays valid but its pMovie becomes null.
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
    g_movie.surface = makeDefaultSurface();
    // Without a usable surface the movie still opens and runs its course; Movie_bUpdate then skips
    // the copy and the blit.
    if (g_movie.surface && !g_movie.surface->create(m->Width, m->Height)) g_movie.surface.reset();
    if (music) MovieSetVolume(m, 0, 55000);
    return &g_movie.handle;
}

void Movie_vPlay(MovieHandle*) {
    // A call during playback does not rewind. The argument is not used: the open movie is the one
    // that plays.
    if (!g_movie.open || g_movie.bPlaying) return;
    g_movie.bPlaying = 1;
    g_movie.iFramesShown = 0;
    // Goes back to the start to match the zeroed count, so a stopped movie begins again from its
    // first frame.
    MovieGoto(g_movie.handle.pMovie, 1, 0);
}

void Movie_vStop() {
    if (g_movie.open) g_movie.bPlaying = 0;
}

bool Movie_bIsPlaying() { return g_movie.bPlaying != 0; }

int32_t Movie_iFramesShown() { return g_movie.iFramesShown; }

int Movie_bUpdate(void (*onEnd)()) {
    HMOVIE m = g_movie.handle.pMovie;
    bool ended = !g_movie.open || !g_movie.bPlaying;
    if (!ended && escapePressed()) {
        g_movie.bPlaying = 0;
        ended = true;
    }
    // The first frame is shown without waiting; later ones when MovieWait returns zero. The end is
    // tested only when a frame is due, so the last frame keeps its full time: with 100 frames, the
    // 101st due step ends the movie.
    if (!ended && (!MovieWait(m) || g_movie.iFramesShown == 0)) {
        MovieDoFrame(m);
        if (uint32_t(g_movie.iFramesShown) == m->Frames) {
            g_movie.bPlaying = 0;
            ended = true;
        } else {
            ++g_movie.iFramesShown;
            MovieSurface* s = g_movie.surface.get();
            if (s && (s->bitsPerPixel() == 32 || s->bitsPerPixel() == 16)) {
                int32_t pitch = 0;
                if (void* bits = s->lock(pitch)) {
                    MovieCopyToBuffer(m, bits, pitch, m->Height, 0, 0,
                                      s->bitsPerPixel() == 32 ? MOVIESURFACE32 : MOVIESURFACE565);
                    s->unlock();
                }
            }
            // Advances even if the copy was skipped or the lock failed, so a missing picture does
            // not hold up the movie.
            MovieNextFrame(m);
        }
    }
    if (!ended) {
        // Drawn in passes without a new frame too, so the picture stays up when the loop runs
        // faster than the movie.
        if (g_movie.surface) g_movie.surface->blitToBackBuffer();
        return 0;
    }
    // With nothing playing, a further call runs onEnd again, so the caller should stop updating
    // after the first 1.
    if (onEnd) onEnd();
    return 1;
}
