// Inside of the graphics layer: the surface storage shared by the facade and
// the backends, and the backend interface. Not for use outside platform/gfx.
#pragma once

#include "platform/gfx/gfx.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::gfx::detail {

// The allocator of surface pixels: the block comes zeroed from calloc and
// growing the vector leaves it as it came. A large block is fresh pages from
// the system, zero already: nothing writes it, and a page that is never drawn
// on or locked (a render target's copy when the pixels live on the GPU) is
// never touched.
template <class T>
struct ZeroedPixelAllocator {
    using value_type = T;
    ZeroedPixelAllocator() = default;
    template <class U>
    ZeroedPixelAllocator(const ZeroedPixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    // Elements made without a value keep the zero the block came with.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ZeroedPixelAllocator<U>&) const noexcept { return true; }
};

// Pixels and GPU objects of one surface. CPU pixels are always there (Lock
// returns them); with a GL backend the GPU copy is authoritative for surfaces
// that own a framebuffer, and Lock/Unlock move the pixels across.
struct SurfaceStore {
    DWORD width = 0;
    DWORD height = 0;
    DWORD bpp = 32;        // 16 or 32 (the masks of `format`); Z: 16 or 32
    DDPIXELFORMAT format;  // RGB formats: 5-6-5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X8R8G8B8, A8R8G8B8
    bool isZ = false;
    bool isTexture = false;
    unsigned id = 0;       // number of the surface in the log
    bool hasSrcKey = false;
    DDCOLORKEY srcKey;
    bool isPrimary = false;
    LONG pitch = 0;
    std::vector<uint8_t, ZeroedPixelAllocator<uint8_t>> pixels;  // zero until drawn on
    // GL objects (0 when the surface lives on the CPU only).
    unsigned fbo = 0;
    unsigned colorTex = 0;
    unsigned depthRb = 0;
    bool gpuDirty = false;  // GPU holds pixels the CPU copy lacks
    bool mipmapped = false; // top level of a mip-map chain
    bool mipsDirty = true;  // the GPU's smaller levels must be made again
    // Counts changes of the GPU copy's content (what caches built from it check).
    unsigned contentStamp = 0;
    // GL: the surface as a keyed-blit source (colours and key mask), built
    // from its pixels for one key and one destination format.
    unsigned keyColorTex = 0;
    unsigned keyMaskTex = 0;
    unsigned keyStamp = 0;
    uint64_t keySignature = 0;
};

void allocateCpu(SurfaceStore& s);
// Fills `format` with the RGB format of `bpp` bits (5-6-5 or X8R8G8B8) unless
// it already holds one.
void setDefaultFormat(SurfaceStore& s);
// Packs a D3DCOLOR (A8R8G8B8) into the surface's pixel format.
uint32_t packColor(const SurfaceStore& s, D3DCOLOR color);
D3DCOLOR unpackColor(const SurfaceStore& s, const uint8_t* pixel);
// CPU operations: rectangles are clipped to the surface.
void cpuFill(SurfaceStore& s, RECT r, uint32_t packed);
void cpuFillZ(SurfaceStore& s, RECT r, float z);
void cpuStretch(SurfaceStore& dst, RECT d, const SurfaceStore& src, RECT s);
// Copies r of src to (x, y) of dst skipping the source pixels that lie in the
// source's colour key range (r and the target already checked).
void cpuKeyedBlt(SurfaceStore& dst, LONG x, LONG y, const SurfaceStore& src, RECT r);
// The colour the destination shows for a source pixel after a keyed copy:
// the raw value between formats of the same size, else converted.
D3DCOLOR keyedCopyColor(const SurfaceStore& dst, const SurfaceStore& src, const uint8_t* pixel);
// True when the source pixel lies in the source's colour key range.
bool inColorKey(const SurfaceStore& src, const uint8_t* pixel);

// Everything a draw call depends on, copied from the device at the call.
struct DrawState {
    D3DSTATEVALUE rs[QEL_RENDERSTATE_COUNT] = {};
    D3DSTATEVALUE ls[QEL_LIGHTSTATE_COUNT] = {};
    D3DSTATEVALUE tss[QEL_TEXTURE_STAGES][QEL_TEXTURESTAGESTATE_COUNT] = {};
    D3DMATRIX world = D3DMatrixIdentity();
    D3DMATRIX view = D3DMatrixIdentity();
    D3DMATRIX projection = D3DMatrixIdentity();
    SurfaceStore* textures[QEL_TEXTURE_STAGES] = {};
    D3DVIEWPORT2 viewport;         // the current viewport (whole target when none)
    std::vector<D3DLIGHT2> lights;  // active lights of the current viewport
    D3DMATERIAL material;          // the material of D3DLIGHTSTATE_MATERIAL (zero when none)
};

struct DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    DWORD fvf = 0;
    DWORD stride = 0;
    const uint8_t* vertices = nullptr;
    DWORD vertexCount = 0;
    const WORD* indices = nullptr;  // null: not indexed
    DWORD indexCount = 0;
    DWORD flags = 0;
};

// Byte size of one vertex of a flexible vertex format; 0 when the format is
// not one the device draws.
DWORD fvfStride(DWORD fvf);

class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind kind() const = 0;
    // The window the device draws into (Sdl); others ignore it.
    virtual HRESULT attachWindow(HWND hwnd) { return DD_OK; }
    virtual void surfaceCreated(SurfaceStore& s, bool renderable) {}
    virtual void surfaceDestroyed(SurfaceStore& s) {}
    // A Z buffer was attached to (or detached from: null) a render target.
    virtual void zAttached(SurfaceStore& target, SurfaceStore* z) {}
    virtual void clear(SurfaceStore* target, SurfaceStore* z, const std::vector<RECT>& rects, DWORD flags,
                       D3DCOLOR color, float depth, DWORD stencil);
    virtual void blt(SurfaceStore& dst, RECT d, SurfaceStore& src, RECT s);
    // BltFast with the source colour key.
    virtual void keyedBlt(SurfaceStore& dst, LONG x, LONG y, SurfaceStore& src, RECT r);
    // True when the surface's pixels live on the GPU: a drawing context then
    // draws into a layer that compositeLayer lays over the surface.
    virtual bool gpuResident(const SurfaceStore& s) const { return false; }
    // Lays the opaque pixels of `layer` inside r over dst. The layer is RGBA
    // bytes of dst's size (dst.width pixels a row); pixels with alpha 0 are
    // left out. The layer may be changed (colours brought to dst's format).
    virtual void compositeLayer(SurfaceStore& dst, uint8_t* layer, RECT r) {}
    virtual void fill(SurfaceStore& dst, RECT d, D3DCOLOR color);
    // The primary surface received a frame (blit or flip): show it.
    virtual void present(SurfaceStore& primary, const RECT* screenRect) {}
    virtual void download(SurfaceStore& s) {}
    virtual void upload(SurfaceStore& s) {}
    // The display mode changed (exclusive) or went back to the desktop.
    virtual void displayMode(const ModeSpec& mode, bool exclusive) {}
    virtual void beginScene() {}
    virtual void endScene() {}
    // Draws into `target` (and `z` when attached).
    virtual void draw(SurfaceStore& target, SurfaceStore* z, const DrawState& state, const DrawCall& call) {}
};

std::shared_ptr<Backend> makeRecordingBackend();
// Egl or Sdl; null when the GL context cannot be made.
std::shared_ptr<Backend> makeGLBackend(BackendKind kind);
bool probeEgl();
bool eglMade();
// The display sizes SDL reports and the desktop mode (Sdl backend only).
void sdlDisplayModes(std::vector<std::pair<DWORD, DWORD>>& sizes, ModeSpec& desktop);

// Log line (only while recording).
void record(const std::string& line);
bool recording();

}  // namespace qel::gfx::detail
