// The DirectDraw / Direct3D facade: drivers, DirectDraw, surfaces, clipper,
// Direct3D, device and viewport objects over a backend.
#include "platform/gfx/backend.h"
#include "platform/gfx/gfx.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

#include "platform/base/comobject.h"
#include "platform/base/strings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace qel::gfx;
using namespace qel::gfx::detail;

// ---------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------
const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// QueryInterface and the driver and device lookups compare whole GUIDs, so each value here has to
// stay distinct. If two interfaces of one object shared a value, the first matching branch would
// win and the caller would get a pointer of the wrong type.
const GUID IID_IDirectDraw = {0x51454C00, 0x6464, 0x0001, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x00, 0x01}};
const GUID IID_IDirectDraw4 = {0x51454C00, 0x6464, 0x0004, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x00, 0x04}};
const GUID IID_IDirectDrawSurface4 = {0x51454C00, 0x7366, 0x0004, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x01, 0x04}};
const GUID IID_IDirectDrawClipper = {0x51454C00, 0x636C, 0x0001, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x02, 0x01}};
const GUID IID_IDirect3D3 = {0x51454C00, 0x3364, 0x0003, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x03, 0x03}};
const GUID IID_IDirect3DDevice3 = {0x51454C00, 0x6476, 0x0003, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x04, 0x03}};
const GUID IID_IDirect3DViewport3 = {0x51454C00, 0x7670, 0x0003, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x05, 0x03}};
const GUID IID_IDirect3DTexture2 = {0x51454C00, 0x7478, 0x0002, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x06, 0x02}};
const GUID IID_IDirect3DLight = {0x51454C00, 0x6C74, 0x0001, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x07, 0x01}};
const GUID IID_IDirect3DMaterial3 = {0x51454C00, 0x6D74, 0x0003, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x08, 0x03}};
const GUID IID_IDirectDrawPalette = {0x51454C00, 0x706C, 0x0001, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x09, 0x01}};
const GUID IID_IDirect3DNullDevice = {0x8767DF22, 0xBACC, 0x11D1, {0x89, 0x69, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0xA8}};
const GUID IID_IDirect3DRefDevice = {0x50936643, 0x13E9, 0x11D1, {0x89, 0xAA, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
const GUID IID_IDirect3DRGBDevice = {0xA4665C60, 0x2673, 0x11CF, {0xA3, 0x1A, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
// The HAL and soft identifiers are the ones that hardwareDevice and softwareDevice put into the
// inventory. findDevice looks a caller's GUID up among those entries, so knowing an identifier is
// not enough: the chosen driver must also list the device.
const GUID IID_IDirect3DHALDevice = {0x51454C00, 0x6761, 0x0001, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x10, 0x01}};
const GUID IID_IDirect3DQelSoftDevice = {0x51454C00, 0x6761, 0x0002, {0x51, 0x45, 0x4C, 0x67, 0x66, 0x78, 0x10, 0x02}};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------
namespace {

struct SurfaceObj;
class MaterialObj;

// Everything the module shares between objects and the control functions, reached through state().
// The containers hold plain pointers and no references, so each object must take itself out when
// it dies.
struct State {
    bool envRead = false;
    BackendKind backend = BackendKind::Automatic;
    // Goes true once `machine` has been built. From then on the same inventory is handed out, even
    // if the backend choice changes later.
    bool haveMachine = false;
    Inventory machine;
    DeviceFailure failure = DeviceFailure::None;
    // One first-in, first-out queue of forced results per Call value, filled by injectResult and
    // drained by takeInjected.
    std::array<std::vector<HRESULT>, static_cast<size_t>(Call::Count)> injected;
    // While this is false, recordingOn is ignored and the backend kind decides whether calls are
    // logged.
    bool recordingSet = false;
    bool recordingOn = false;
    std::vector<std::string> log;
    std::vector<RecordedDraw> draws;
    // Raised and lowered by the LiveObject constructor and destructor, so it covers each kind of
    // object built on that base, whichever interface created it.
    int live = 0;
    // Every live surface, whichever DirectDraw object made it. Code that wants the surfaces of one
    // DirectDraw object has to compare ctx or owner itself.
    std::set<SurfaceObj*> surfaces;
    // Starts at 1 because an id of 0 means "no texture" in recorded draws and in textureId.
    unsigned nextSurfaceId = 1;
    // Starts at 1 because 0 is the handle of a material that was never asked for one, and
    // findMaterial treats 0 as no material.
    DWORD nextMaterialHandle = 1;
    std::vector<MaterialObj*> materials;  // live materials that have a handle
};

// The comparison ignores case, so "ALL" works like "all". An unset variable and an unknown word
// both mean that no failure is forced.
DeviceFailure failureFromEnvironment() {
    const char* fail = std::getenv("QEL_GFX_FAIL");
    if (!fail) return DeviceFailure::None;
    if (qel::stricmp(fail, "hardware") == 0) return DeviceFailure::Hardware;
    if (qel::stricmp(fail, "software") == 0) return DeviceFailure::Software;
    if (qel::stricmp(fail, "all") == 0) return DeviceFailure::All;
    return DeviceFailure::None;
}

// The function-local static is built on first use, so the state exists no matter which entry point
// runs first.
State& state() {
    static State s;
    if (!s.envRead) {
        // Set before the environment is consulted, so the variable is read once here.
        // injectFailure also comes through state(), which means the environment value is loaded
        // first and the injected one then replaces it.
        s.envRead = true;
        s.failure = failureFromEnvironment();
    }
    return s;
}

// Takes a forced result for `call`, or returns false.
bool takeInjected(Call call, HRESULT* result) {
    // Results come out in the order they were queued, one per call. With two entries queued for
    // Call::Blt, the next two Blt calls fail and the third runs normally. `result` is left
    // untouched when the queue is empty, so callers must read it after a true return and not
    // otherwise.
    auto& q = state().injected[static_cast<size_t>(call)];
    if (q.empty()) return false;
    *result = q.front();
    q.erase(q.begin());
    return true;
}

std::string rectText(const RECT& r) { return qel::format("(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom); }

// An all-zero GUID is treated by findDriver like a null pointer: both ask for the primary driver.
bool isNullGuid(const GUID& g) {
    static const GUID zero{};
    return g == zero;
}

// The result points into the current inventory and is good only as long as that inventory stays in
// place. DirectDrawCreate therefore copies the spec into its Context.
const DriverSpec* findDriver(const GUID* guid) {
    const Inventory& inv = qel::gfx::inventory();
    for (const DriverSpec& d : inv.drivers) {
        // The primary driver is found through a null or zero GUID and in no other way. Its own
        // guid field is never compared, so asking for it by that value yields nullptr, matching
        // the enumeration, which reports the primary with a null GUID.
        if (guid == nullptr || isNullGuid(*guid)) {
            if (d.primary) return &d;
        } else if (!d.primary && d.guid == *guid) {
            return &d;
        }
    }
    return nullptr;
}

// Returns nullptr for a device the driver does not list. The pointer refers into `drv`, so it
// lives as long as that driver spec does.
const DeviceSpec* findDevice(const DriverSpec& drv, const GUID& guid) {
    for (const DeviceSpec& dev : drv.devices)
        if (dev.guid == guid) return &dev;
    return nullptr;
}

// Per DirectDraw object: the backend and the display.
struct Context {
    // Surfaces, viewports and the DirectDraw object share the Context through shared_ptr, so the
    // backend stays available to a surface that is destroyed after the DirectDraw object that made
    // it.
    std::shared_ptr<Backend> backend;
    // A copy, so a later change of the inventory does not alter the modes, caps or devices of a
    // DirectDraw object that already exists.
    DriverSpec driver;
    HWND hwnd = nullptr;
    // Zero means SetCooperativeLevel has not succeeded with a nonzero level yet. CreateSurface and
    // TestCooperativeLevel refuse to go on in that case.
    DWORD coopFlags = 0;
    ModeSpec mode;  // the current display mode
    // Set by CreateSurface and cleared by the destructor of the primary surface, so a new primary
    // can be made only after the last reference to the old one is gone.
    bool primaryExists = false;
};

constexpr HRESULT E_NOINTERFACE_ = static_cast<HRESULT>(0x80004002u);

// The shared reference count, and the count of the objects alive that the
// tests read (liveObjects).
template <class... I>
class LiveObject : public qel::ComObject<I...> {
public:
    // Tests can compare liveObjects before and after a scenario: a count that does not return to
    // its starting value means some reference was not released.
    LiveObject() { ++state().live; }

protected:
    ~LiveObject() override { --state().live; }
};

void fillPixelFormat(DDPIXELFORMAT& pf, DWORD bpp) { pf = qel::gfx::rgbFormat(bpp); }

// ---------------------------------------------------------------------------
// Clipper
// ---------------------------------------------------------------------------
class ClipperObj final : public LiveObject<IDirectDrawClipper> {
public:
    // The QueryInterface methods in these classes share one pattern: a match casts to the exact
    // interface before storing it in the void pointer, then adds a reference that the caller must
    // release. A miss stores null, so the caller never sees an old pointer.
    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDirectDrawClipper || iid == IID_IUnknown) {
            *out = static_cast<IDirectDrawClipper*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    HRESULT SetHWnd(DWORD, HWND hwnd) override {
        // Just the handle is kept, and null is accepted, which clears the window again.
        hwnd_ = hwnd;
        return DD_OK;
    }
    HRESULT GetHWnd(HWND* hwnd) override {
        if (!hwnd) return DDERR_INVALIDPARAMS;
        *hwnd = hwnd_;
        return DD_OK;
    }

private:
    HWND hwnd_ = nullptr;
};

// ---------------------------------------------------------------------------
// Palette
// ---------------------------------------------------------------------------
class PaletteObj final : public LiveObject<IDirectDrawPalette> {
public:
    explicit PaletteObj(DWORD flags) : flags_(flags) {}
    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDirectDrawPalette || iid == IID_IUnknown) {
            *out = static_cast<IDirectDrawPalette*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    HRESULT GetEntries(DWORD, DWORD base, DWORD count, PALETTEENTRY* entries) override {
        // `base` is tested first so that 256 - base cannot wrap around. With base 250, a count of
        // 6 passes and 7 is refused; base 256 passes only with a count of 0. Adding base and count
        // instead could overflow a DWORD and let a huge count through.
        if (!entries || base > 256 || count > 256 - base) return DDERR_INVALIDPARAMS;
        for (DWORD i = 0; i < count; ++i) entries[i] = entries_[base + i];
        return DD_OK;
    }
    HRESULT SetEntries(DWORD, DWORD base, DWORD count, const PALETTEENTRY* entries) override {
        // The same bounds as in GetEntries. The table has 256 slots whatever flags the palette was
        // created with, so a 16-colour palette also accepts entries above 15.
        if (!entries || base > 256 || count > 256 - base) return DDERR_INVALIDPARAMS;
        for (DWORD i = 0; i < count; ++i) entries_[base + i] = entries[i];
        return DD_OK;
    }
    DWORD flags() const { return flags_; }

private:
    DWORD flags_;
    // Zeroed at construction, so entries that were never set read back as zero.
    std::array<PALETTEENTRY, 256> entries_{};
};

// ---------------------------------------------------------------------------
// Surface
// ---------------------------------------------------------------------------
struct SurfaceObj final : public LiveObject<IDirectDrawSurface4, IDirect3DTexture2> {
    // Held by shared_ptr because the destructor still needs the backend and the primaryExists
    // flag.
    std::shared_ptr<Context> ctx;
    // What the caller gets from GetSurfaceDesc. The store beside it is what the backend works on;
    // the constructor brings the two into agreement on size, pitch and format.
    DDSURFACEDESC2 desc;
    SurfaceStore store;
    std::vector<SurfaceObj*> attached;  // each holds one reference
    // Not counted separately: the entry in `attached` holds the reference. DeleteAttachedSurface
    // refuses this surface, which keeps the plain pointer valid.
    SurfaceObj* implicitBack = nullptr;  // back buffer of a flipping chain (owned by the attach list)
    IDirectDrawClipper* clipper = nullptr;
    IDirectDrawPalette* palette = nullptr;
    IDirectDraw4* owner = nullptr;  // the DirectDraw object (not referenced: it outlives its surfaces in practice)
    // Set by loseAllSurfaces. Drawing, locking and flipping are refused until Restore or
    // RestoreAllSurfaces clears it.
    bool lost = false;
    // Covers both a Lock and a drawing context that is out, so the two exclude each other, and
    // Blt, BltFast and Flip are refused during either.
    bool locked = false;
    HDC gdiDC = nullptr;  // while a drawing context is out (the surface is locked)
    // Unlock reads these flags to decide whether the pixels go back to the backend, so each path
    // that sets `locked` must set them as well.
    DWORD lockFlags = 0;
    // The drawing context of a surface whose pixels live on the GPU draws
    // into this layer (RGBA bytes, transparent where nothing was drawn);
    // ReleaseDC lays what was drawn over the surface. Kept between uses and
    // cleared where it was drawn on.
    struct Layer final : qel::gdi::LayerOwner {
        SurfaceObj* surface = nullptr;
        std::vector<uint8_t> pixels;
        bool resolved = false;  // a read brought the real pixels in: plain drawing from then on
        // Called by the GDI side through LayerOwner when an operation needs real pixels instead of
        // the transparent layer.
        void resolve(HDC dc) override { surface->resolveLayer(dc); }
    };
    Layer layer;

    // Builds the CPU store and a description that matches it. The caller of the constructor must
    // still set the owner and announce the store to the backend with surfaceCreated, as
    // CreateSurface does.
    SurfaceObj(std::shared_ptr<Context> c, const DDSURFACEDESC2& d, DWORD bpp, bool z, bool primary)
        : ctx(std::move(c)), desc(d) {
        store.width = d.dwWidth;
        store.height = d.dwHeight;
        store.bpp = bpp;
        store.isZ = z;
        store.isPrimary = primary;
        store.isTexture = (d.ddsCaps.dwCaps & DDSCAPS_TEXTURE) != 0;
        // Ids are handed out in creation order and show up in the log as "tex%u", so a test can
        // tell textures apart by them.
        store.id = state().nextSurfaceId++;
        // The caller's format is taken only for an RGB format with a red mask. Z surfaces and
        // descriptions without masks leave the store's format alone here.
        if ((d.dwFlags & DDSD_PIXELFORMAT) && (d.ddpfPixelFormat.dwFlags & DDPF_RGB) && d.ddpfPixelFormat.dwRBitMask)
            store.format = d.ddpfPixelFormat;
        // Comes before the description is completed, because the pitch reported in desc is read
        // from the store afterwards.
        allocateCpu(store);
        // A Z surface keeps the depth format the caller passed in, while a colour surface reports
        // the format its store really uses.
        desc.ddpfPixelFormat = store.isZ ? desc.ddpfPixelFormat : store.format;
        desc.dwFlags |= DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        desc.lPitch = store.pitch;
        // The pixel address is given out by Lock and stays null in the stored description, so a
        // stale pointer cannot leak through GetSurfaceDesc.
        desc.lpSurface = nullptr;
        state().surfaces.insert(this);
    }
    ~SurfaceObj() override {
        // Taken out of the shared set first, so loops over the live surfaces cannot reach an
        // object that is being torn down.
        state().surfaces.erase(this);
        if (gdiDC) qel::gdi::deleteDC(gdiDC);
        // Gives back the references of the attach list. A back buffer or mip level that nobody
        // else holds dies here, and a mip chain unwinds level by level because each level holds
        // the next.
        for (SurfaceObj* a : attached) a->Release();
        attached.clear();
        if (clipper) clipper->Release();
        if (palette) palette->Release();
        // The backend hears of the end while the store is still intact; the members are destroyed
        // after this body has finished.
        if (ctx->backend) ctx->backend->surfaceDestroyed(store);
        if (store.isPrimary) ctx->primaryExists = false;
    }

    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDirectDrawSurface4 || iid == IID_IUnknown) {
            *out = static_cast<IDirectDrawSurface4*>(this);
            AddRef();
            return S_OK;
        }
        // The texture interface is offered only by surfaces created with the texture cap.
        // SetTexture checks the same flag again before it binds one.
        if (iid == IID_IDirect3DTexture2 && store.isTexture) {
            *out = static_cast<IDirect3DTexture2*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    // Leads from the texture interface back to the surface. SetTexture and textureId use it, since
    // the two interfaces are separate bases with different addresses in one object.
    IDirectDrawSurface4* Surface() override { return this; }

    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) override {
        if (!caps || !out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        for (SurfaceObj* a : attached) {
            // A candidate must have all the requested bits and may have more. The first match in
            // attach order wins, so asking for DDSCAPS_BACKBUFFER on a flipping primary finds its
            // back buffer even though that surface carries other caps too.
            if ((a->desc.ddsCaps.dwCaps & caps->dwCaps) == caps->dwCaps) {
                a->AddRef();
                *out = a;
                return DD_OK;
            }
        }
        return DDERR_NOTFOUND;
    }
    HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) override {
        // The cast is unchecked: surfaces handed to this module must have been created by it. Null
        // stays null through the cast, so the test below still catches it.
        auto* s = static_cast<SurfaceObj*>(surface);
        if (!s || s == this) return DDERR_INVALIDPARAMS;
        if (std::find(attached.begin(), attached.end(), s) != attached.end()) return DDERR_SURFACEALREADYATTACHED;
        // At most one Z buffer can be attached, and its size must equal this surface's, because
        // zBuffer() returns the first one it finds and draws use it pixel for pixel with the
        // target.
        if (s->store.isZ) {
            for (SurfaceObj* a : attached)
                if (a->store.isZ) return DDERR_CANNOTATTACHSURFACE;
            if (s->store.width != store.width || s->store.height != store.height) return DDERR_CANNOTATTACHSURFACE;
        }
        s->AddRef();
        attached.push_back(s);
        // Only a Z attachment concerns the backend; other attachments are bookkeeping of this
        // object.
        if (s->store.isZ && ctx->backend) ctx->backend->zAttached(store, &s->store);
        return DD_OK;
    }
    HRESULT DeleteAttachedSurface(DWORD, IDirectDrawSurface4* surface) override {
        // Used just for comparison until it is found in the list, so a null or foreign pointer
        // ends as "not attached" without being dereferenced.
        auto* s = static_cast<SurfaceObj*>(surface);
        auto it = std::find(attached.begin(), attached.end(), s);
        if (it == attached.end()) return DDERR_SURFACENOTATTACHED;
        // Flip relies on implicitBack, so the back buffer that came with the chain stays attached
        // for the life of the front buffer.
        if (s == implicitBack) return DDERR_CANNOTDETACHSURFACE;
        attached.erase(it);
        if (s->store.isZ && ctx->backend) ctx->backend->zAttached(store, nullptr);
        // Released last, since this may destroy the surface, and its store is still examined in
        // the line above.
        s->Release();
        return DD_OK;
    }
    // Looked up afresh for each draw and clear, so attaching or detaching a Z buffer takes effect
    // on the next call without telling the device.
    SurfaceObj* zBuffer() const {
        for (SurfaceObj* a : attached)
            if (a->store.isZ) return a;
        return nullptr;
    }

    RECT fullRect() const { return RECT{0, 0, static_cast<LONG>(store.width), static_cast<LONG>(store.height)}; }

    // Handles a colour fill or a copy, with scaling left to the backend when the rectangles differ
    // in size. The order of the checks matters to tests: a forced result comes before the lost and
    // locked states, and those come before the arguments.
    HRESULT Blt(RECT* destRect, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) override {
        HRESULT forced;
        if (takeInjected(Call::Blt, &forced)) {
            record("Blt -> " + qel::format("%08x", static_cast<unsigned>(forced)));
            return forced;
        }
        if (lost) return DDERR_SURFACELOST;
        if (locked) return DDERR_SURFACEBUSY;
        RECT d = destRect ? *destRect : fullRect();
        // Refuses an inverted rectangle; an empty one, such as left equal to right, passes.
        if (d.left > d.right || d.top > d.bottom) return DDERR_INVALIDRECT;
        // A fill returns before the source is looked at, so callers may pass a null source with
        // DDBLT_COLORFILL.
        if (flags & DDBLT_COLORFILL) {
            if (!fx) return DDERR_INVALIDPARAMS;
            record("Blt fill " + rectText(d) + qel::format(" color=%08x", fx->dwFillColor));
            ctx->backend->fill(store, d, fx->dwFillColor);
            return DD_OK;
        }
        auto* src = static_cast<SurfaceObj*>(source);
        if (!src) return DDERR_INVALIDPARAMS;
        if (src->lost) return DDERR_SURFACELOST;
        if (src->locked) return DDERR_SURFACEBUSY;
        RECT s = sourceRect ? *sourceRect : src->fullRect();
        if (s.left > s.right || s.top > s.bottom) return DDERR_INVALIDRECT;
        record("Blt " + rectText(d) + " <- " + rectText(s) + qel::format(" flags=%08x", flags));
        ctx->backend->blt(store, d, src->store, s);
        // The primary is what the user sees, so a copy into it is shown at once, limited to the
        // rectangle that was written.
        if (store.isPrimary) ctx->backend->present(store, &d);
        return DD_OK;
    }
    HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) override {
        HRESULT forced;
        if (takeInjected(Call::Flip, &forced)) {
            record("Flip -> " + qel::format("%08x", static_cast<unsigned>(forced)));
            return forced;
        }
        // A surface can flip only if it was created as the primary of a chain. The back buffer
        // also carries the flip cap but has no implicitBack, so calling Flip on it ends here.
        if (!(desc.ddsCaps.dwCaps & DDSCAPS_FLIP) || !implicitBack) return DDERR_NOTFLIPPABLE;
        SurfaceObj* back = target ? static_cast<SurfaceObj*>(target) : implicitBack;
        // Chains have exactly one back buffer, so naming a target explicitly is allowed only if it
        // is that one.
        if (back != implicitBack) return DDERR_INVALIDPARAMS;
        if (lost || back->lost) return DDERR_SURFACELOST;
        // A lock or drawing context holds addresses into a store's pixels. Swapping under it would
        // leave the holder writing into the other buffer.
        if (locked || back->locked) return DDERR_SURFACEBUSY;
        record("Flip");
        // The back buffer's pixels become visible: swap the contents, the
        // objects stay where they are (their Z attachments too).
        std::swap(store.pixels, back->store.pixels);
        // The texture, framebuffer and dirty flag must travel with the pixels, because together
        // they describe one image. The swap is valid because both surfaces were built from the
        // same size and depth. Pointers that callers hold keep their meaning: the front object is
        // still the front.
        std::swap(store.colorTex, back->store.colorTex);
        std::swap(store.fbo, back->store.fbo);
        std::swap(store.gpuDirty, back->store.gpuDirty);
        // Both stamps go up, since both stores now hold a different image from the one last seen
        // under their name.
        ++store.contentStamp;
        ++back->store.contentStamp;
        ctx->backend->present(store, nullptr);
        return DD_OK;
    }
    HRESULT GetBltStatus(DWORD flags) override {
        if (lost) return DDERR_SURFACELOST;
        return DD_OK;
    }
    HRESULT IsLost() override { return lost ? DDERR_SURFACELOST : DD_OK; }
    HRESULT Restore() override {
        lost = false;
        // Also brings back the directly attached surfaces, such as the back buffer and the Z
        // buffer. Surfaces attached to those in turn are not visited. The pixels themselves are
        // not refilled here.
        for (SurfaceObj* a : attached) a->lost = false;
        return DD_OK;
    }

    HRESULT GetSurfaceDesc(DDSURFACEDESC2* out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        // The caller's size field is saved before the whole structure is overwritten and then put
        // back; a zero is replaced by the real size.
        DWORD size = out->dwSize;
        *out = desc;
        out->dwSize = size ? size : sizeof(DDSURFACEDESC2);
        out->lpSurface = nullptr;
        return DD_OK;
    }
    // Gives direct access to the CPU copy of the pixels. Unlock must follow before the surface can
    // be drawn to, flipped or locked again.
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* out, DWORD flags, HANDLE) override {
        if (!out) return DDERR_INVALIDPARAMS;
        if (lost) return DDERR_SURFACELOST;
        if (locked) return DDERR_SURFACEBUSY;
        RECT r = rect ? *rect : fullRect();
        // The address handed out is computed from the rectangle, so unlike Blt this insists that
        // it lies inside the surface. Passing null locks the whole surface.
        if (r.left < 0 || r.top < 0 || r.right > static_cast<LONG>(store.width) ||
            r.bottom > static_cast<LONG>(store.height) || r.left > r.right || r.top > r.bottom)
            return DDERR_INVALIDRECT;
        // The GPU may hold newer pixels than the CPU copy, so they are fetched first. A write-only
        // lock skips this, and what the caller finds in the memory may then be out of date.
        if (!(flags & DDLOCK_WRITEONLY)) ctx->backend->download(store);
        locked = true;
        lockFlags = flags;
        // Fills the description first and resets lpSurface to null, so the address and its flag
        // have to be set after it.
        GetSurfaceDesc(out);
        out->dwFlags |= DDSD_LPSURFACE;
        out->lPitch = store.pitch;
        // Points at the top left pixel of the rectangle, while the pitch still spans a full row of
        // the surface. For a 16-bit surface with a pitch of 1280 and a rectangle starting at (10,
        // 2), the offset is 2 * 1280 + 10 * 2 = 2580 bytes.
        out->lpSurface = store.pixels.data() + r.top * store.pitch + r.left * (store.bpp / 8);
        return DD_OK;
    }
    HRESULT Unlock(RECT*) override {
        if (!locked) return DDERR_NOTLOCKED;
        locked = false;
        // A read-only lock promises that nothing changed, so the upload is saved. Any other lock
        // sends the CPU pixels back to the backend.
        if (!(lockFlags & DDLOCK_READONLY)) ctx->backend->upload(store);
        return DD_OK;
    }
    HRESULT SetClipper(IDirectDrawClipper* c) override {
        // The new object gets its reference before the old one is released. When both are the same
        // clipper and this is its last reference, the other order would destroy it in between.
        if (c) c->AddRef();
        if (clipper) clipper->Release();
        clipper = c;
        return DD_OK;
    }
    HRESULT GetClipper(IDirectDrawClipper** out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = clipper;
        // The out pointer has already been set to null at this point, so a caller that ignores the
        // result still gets a defined value.
        if (!clipper) return DDERR_NOTFOUND;
        clipper->AddRef();
        return DD_OK;
    }
    // Copies without scaling: the destination size is that of the source rectangle. Z buffers are
    // refused on either side.
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags) override {
        if (lost) return DDERR_SURFACELOST;
        if (locked) return DDERR_SURFACEBUSY;
        auto* src = static_cast<SurfaceObj*>(source);
        if (!src || src->store.isZ || store.isZ) return DDERR_INVALIDPARAMS;
        if (src->lost) return DDERR_SURFACELOST;
        if (src->locked) return DDERR_SURFACEBUSY;
        RECT r = sourceRect ? *sourceRect : src->fullRect();
        if (r.left < 0 || r.top < 0 || r.left > r.right || r.top > r.bottom ||
            r.right > static_cast<LONG>(src->store.width) || r.bottom > static_cast<LONG>(src->store.height))
            return DDERR_INVALIDRECT;
        // The target area must fit completely, as nothing is clipped here. A 64 pixel wide copy to
        // x = 600 would end at 664 and is refused on a 640 pixel wide surface.
        LONG w = r.right - r.left, h = r.bottom - r.top;
        if (static_cast<LONG>(x) + w > static_cast<LONG>(store.width) ||
            static_cast<LONG>(y) + h > static_cast<LONG>(store.height))
            return DDERR_INVALIDRECT;
        record("BltFast " + qel::format("%u,%u <- ", x, y) + rectText(r) + qel::format(" flags=%08x", flags));
        // Transparency needs both the flag of this call and a key set on the source. If the flag
        // is given for a source without a key, the copy is an ordinary one.
        const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) && src->store.hasSrcKey;
        if (!keyed) {
            RECT d{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + w, static_cast<LONG>(y) + h};
            ctx->backend->blt(store, d, src->store, r);
            return DD_OK;
        }
        ctx->backend->keyedBlt(store, static_cast<LONG>(x), static_cast<LONG>(y), src->store, r);
        return DD_OK;
    }
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override {
        if (!(flags & DDCKEY_SRCBLT)) return DDERR_UNSUPPORTED;
        // Passing a null key removes the key. The old value stays in the store but is not used,
        // because hasSrcKey guards it in GetColorKey and BltFast.
        store.hasSrcKey = key != nullptr;
        if (key) store.srcKey = *key;
        if (key) {
            desc.ddckCKSrcBlt = *key;
        }
        return DD_OK;
    }
    HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override {
        if (!key || !(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
        if (!store.hasSrcKey) return DDERR_NOTFOUND;
        *key = store.srcKey;
        return DD_OK;
    }
    HRESULT SetPalette(IDirectDrawPalette* p) override {
        // Same order as in SetClipper, so setting the palette that is already set cannot destroy
        // it.
        if (p) p->AddRef();
        if (palette) palette->Release();
        palette = p;
        return DD_OK;
    }
    HRESULT GetPalette(IDirectDrawPalette** out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = palette;
        if (!palette) return DDERR_NOTFOUND;
        palette->AddRef();
        return DD_OK;
    }
    HRESULT GetPixelFormat(DDPIXELFORMAT* out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = desc.ddpfPixelFormat;
        return DD_OK;
    }
    HRESULT GetDDInterface(void** out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = owner;
        // The DirectDraw object clears this pointer on its surfaces when it dies, so a surface
        // that outlives it reports an error instead of returning a dead object.
        if (!owner) return DDERR_INVALIDOBJECT;
        owner->AddRef();
        return DD_OK;
    }
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;

    // Describes the store's own memory without copying it, so a drawing context made from it
    // writes straight into the surface. The description is valid only while the pixel buffer stays
    // in place, which `locked` ensures by keeping Flip away.
    qel::gdi::Pixels surfacePixels() {
        qel::gdi::Pixels px;
        px.data = store.pixels.data();
        px.width = static_cast<int>(store.width);
        px.height = static_cast<int>(store.height);
        px.pitch = store.pitch;
        px.bits = store.bpp;
        px.rMask = store.format.dwRBitMask;
        px.gMask = store.format.dwGBitMask;
        px.bMask = store.format.dwBBitMask;
        return px;
    }
    // Lays what the layer holds inside r over the surface and clears it there.
    void flushLayer(RECT r) {
        // Nothing was drawn, so the backend need not be asked to combine anything.
        if (r.right <= r.left || r.bottom <= r.top) return;
        // The layer must be laid over the surface before it is cleared below.
        ctx->backend->compositeLayer(store, layer.pixels.data(), r);
        // The layer has 4 bytes per pixel whatever the depth of the surface, so a 640 pixel wide
        // surface has layer rows of 2560 bytes. Using the surface's pitch here would clear the
        // wrong memory. Clearing just the drawn part leaves the buffer fully transparent for the
        // next GetDC without touching all of it.
        const size_t row = static_cast<size_t>(store.width) * 4;
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memset(layer.pixels.data() + y * row + static_cast<size_t>(r.left) * 4, 0,
                        static_cast<size_t>(r.right - r.left) * 4);
    }
    // A call of the context reads pixels: what was drawn goes onto the
    // surface, the surface comes back to the CPU, and the context draws on
    // those pixels directly until it is released.
    void resolveLayer(HDC dc) {
        // Has to come before the download. Otherwise the pixels read back would lack what was
        // drawn through this context so far.
        flushLayer(qel::gdi::changedRect(dc));
        ctx->backend->download(store);
        // The context the caller holds stays the same handle; only the memory behind it changes
        // from the layer to the real pixels.
        qel::gdi::retargetDC(dc, surfacePixels());
        // Tells ReleaseDC to finish with Unlock, which uploads the CPU pixels, instead of laying
        // the layer over the surface a second time.
        layer.resolved = true;
        record(qel::format("GetDC read-back tex%u", store.id));
    }
};

// Hands out a drawing context in one of two ways. If the pixels live on the GPU, drawing goes into
// the transparent layer and no download happens up front. Otherwise the surface is locked and the
// context draws into its pixels directly. ReleaseDC tells the two apart by layer.resolved.
HRESULT SurfaceObj::GetDC(HDC* dc) {
    if (!dc) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (store.isZ) return DDERR_INVALIDPARAMS;
    if (gdiDC) return DDERR_SURFACEBUSY;
    if (ctx->backend->gpuResident(store)) {
        // Nothing comes back from the GPU unless a call reads pixels.
        if (lost) return DDERR_SURFACELOST;
        if (locked) return DDERR_SURFACEBUSY;
        const size_t size = static_cast<size_t>(store.width) * store.height * 4;
        // Allocated zeroed on first use and then kept. Reuse without clearing works because
        // flushLayer has wiped whatever the last use drew.
        if (layer.pixels.size() != size) layer.pixels.assign(size, 0);
        layer.surface = this;
        layer.resolved = false;
        // The lock is taken by hand here, because calling Lock would fetch the pixels from the
        // GPU.
        locked = true;
        // Neither read-only nor write-only, so that if the layer is resolved later, the final
        // Unlock does upload the pixels.
        lockFlags = DDLOCK_WAIT;
        gdiDC = qel::gdi::createLayerDC(qel::gdi::rgbaPixels(layer.pixels.data(), static_cast<int>(store.width),
                                                             static_cast<int>(store.height)),
                                        &layer);
    } else {
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        HRESULT hr = Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
        if (FAILED(hr)) return hr;
        // There is no layer in this case; marking it resolved sends ReleaseDC down the Unlock
        // path.
        layer.resolved = true;
        gdiDC = qel::gdi::createDC(surfacePixels());
    }
    *dc = gdiDC;
    record(qel::format("GetDC tex%u", store.id));
    return DD_OK;
}
// Accepts only the context that GetDC handed out, so a second release of the same one fails
// because gdiDC is null by then.
HRESULT SurfaceObj::ReleaseDC(HDC dc) {
    if (!gdiDC || dc != gdiDC) return DDERR_INVALIDPARAMS;
    const bool wasLayer = !layer.resolved;
    // The extent of the drawing has to be asked for before the context is deleted.
    const RECT changed = qel::gdi::changedRect(gdiDC);
    qel::gdi::deleteDC(gdiDC);
    gdiDC = nullptr;
    record(qel::format("ReleaseDC tex%u", store.id));
    // The layer path lifts the lock itself and lays only the changed rectangle over the surface.
    // It must not go through Unlock, which would upload CPU pixels that were never brought up to
    // date. An empty rectangle makes flushLayer return at once.
    if (wasLayer) {
        locked = false;
        flushLayer(changed);
        return DD_OK;
    }
    return Unlock(nullptr);
}

class DeviceObj;

// ---------------------------------------------------------------------------
// Light and material
// ---------------------------------------------------------------------------
class LightObj final : public LiveObject<IDirect3DLight> {
public:
    // Starts as a point light because SetLight accepts only types from D3DLIGHT_POINT to
    // D3DLIGHT_PARALLELPOINT, so the stored type is valid from the beginning.
    LightObj() {
        light_.dwSize = QEL_D3DLIGHT2_SIZE;
        light_.dltType = D3DLIGHT_POINT;
    }
    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDirect3DLight || iid == IID_IUnknown) {
            *out = static_cast<IDirect3DLight*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    HRESULT SetLight(D3DLIGHT2* light) override {
        if (!light || light->dltType < D3DLIGHT_POINT || light->dltType > D3DLIGHT_PARALLELPOINT)
            return DDERR_INVALIDPARAMS;
        light_ = *light;
        // The stored size does not depend on what the caller put into dwSize, so GetLight reports
        // the same size each time.
        light_.dwSize = QEL_D3DLIGHT2_SIZE;
        return D3D_OK;
    }
    HRESULT GetLight(D3DLIGHT2* light) override {
        if (!light) return DDERR_INVALIDPARAMS;
        *light = light_;
        return D3D_OK;
    }
    // Draws read the light through this each time, so a SetLight on a light already added to a
    // viewport takes effect with the next draw.
    const D3DLIGHT2& data() const { return light_; }

private:
    D3DLIGHT2 light_;
};

class MaterialObj final : public LiveObject<IDirect3DMaterial3> {
public:
    MaterialObj() { material_.dwSize = QEL_D3DMATERIAL_SIZE; }
    // Takes the material out of the handle list so that findMaterial cannot return a dead object.
    // For a material that never got a handle this removes nothing. A light state that still names
    // the old handle then simply finds no material.
    ~MaterialObj() override {
        auto& list = state().materials;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDirect3DMaterial3 || iid == IID_IUnknown) {
            *out = static_cast<IDirect3DMaterial3*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    HRESULT SetMaterial(D3DMATERIAL* m) override {
        if (!m) return DDERR_INVALIDPARAMS;
        material_ = *m;
        material_.dwSize = QEL_D3DMATERIAL_SIZE;
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL* m) override {
        if (!m) return DDERR_INVALIDPARAMS;
        *m = material_;
        return D3D_OK;
    }
    // The handle is made on the first request and stays the same afterwards, for any device. Only
    // materials with a handle enter the shared list, which is how a draw finds them through
    // D3DLIGHTSTATE_MATERIAL.
    HRESULT GetHandle(IDirect3DDevice3* device, D3DMATERIALHANDLE* handle) override {
        if (!device || !handle) return DDERR_INVALIDPARAMS;
        if (handle_ == 0) {
            handle_ = state().nextMaterialHandle++;
            // Steps over 0 when the counter wraps, as 0 stands for no material.
            if (state().nextMaterialHandle == 0) state().nextMaterialHandle = 1;
            state().materials.push_back(this);
        }
        *handle = handle_;
        return D3D_OK;
    }
    DWORD handle() const { return handle_; }
    const D3DMATERIAL& data() const { return material_; }

private:
    D3DMATERIAL material_;
    DWORD handle_ = 0;
};

// Returns nullptr for 0 and for a handle whose material is gone. The draw then uses a
// default-constructed D3DMATERIAL.
const MaterialObj* findMaterial(DWORD handle) {
    if (handle == 0) return nullptr;
    for (const MaterialObj* m : state().materials)
        if (m->handle() == handle) return m;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Viewport
// ---------------------------------------------------------------------------
class ViewportObj final : public LiveObject<IDirect3DViewport3> {
public:
    explicit ViewportObj(std::shared_ptr<Context> c) : ctx_(std::move(c)) {}
    ~ViewportObj() override {
        for (LightObj* l : lights_) l->Release();
    }
    // Set and cleared by DeviceObj when the viewport is added or removed. The device holds a
    // reference on the viewport but not the reverse, since references both ways would keep the two
    // alive forever.
    DeviceObj* device = nullptr;

    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDirect3DViewport3 || iid == IID_IUnknown) {
            *out = static_cast<IDirect3DViewport3*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    HRESULT SetViewport2(D3DVIEWPORT2* data) override {
        if (!data) return DDERR_INVALIDPARAMS;
        data_ = *data;
        // Until data has been set, draws and clears fall back to the full size of the render
        // target.
        haveData_ = true;
        record(qel::format("SetViewport2 %u,%u %ux%u", data->dwX, data->dwY, data->dwWidth, data->dwHeight));
        return D3D_OK;
    }
    HRESULT GetViewport2(D3DVIEWPORT2* data) override {
        if (!data) return DDERR_INVALIDPARAMS;
        if (!haveData_) return DDERR_INVALIDPARAMS;
        *data = data_;
        return D3D_OK;
    }
    HRESULT Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;
    HRESULT AddLight(IDirect3DLight* light) override {
        auto* l = static_cast<LightObj*>(light);
        if (!l) return DDERR_INVALIDPARAMS;
        // A light can be in the list once only, so each entry stands for one reference and one
        // DeleteLight undoes one AddLight.
        if (std::find(lights_.begin(), lights_.end(), l) != lights_.end()) return DDERR_INVALIDPARAMS;
        l->AddRef();
        lights_.push_back(l);
        return D3D_OK;
    }
    HRESULT DeleteLight(IDirect3DLight* light) override {
        auto* l = static_cast<LightObj*>(light);
        auto it = std::find(lights_.begin(), lights_.end(), l);
        if (it == lights_.end()) return DDERR_INVALIDPARAMS;
        lights_.erase(it);
        // Released after the entry is gone from the list, so no dead pointer stays behind if this
        // was the last reference.
        l->Release();
        return D3D_OK;
    }

    const D3DVIEWPORT2& data() const { return data_; }
    bool hasData() const { return haveData_; }
    const std::vector<LightObj*>& lights() const { return lights_; }

private:
    std::shared_ptr<Context> ctx_;
    std::vector<LightObj*> lights_;
    D3DVIEWPORT2 data_;
    bool haveData_ = false;
};

// ---------------------------------------------------------------------------
// DirectDraw + Direct3D (one object, shared reference count)
// ---------------------------------------------------------------------------
class DirectDrawObj final : public LiveObject<IDirectDraw, IDirectDraw4, IDirect3D3> {
public:
    // The new object's first reference belongs to whoever asked for it, which is why the Create
    // methods store their results without calling AddRef.
    explicit DirectDrawObj(std::shared_ptr<Context> c) : ctx(std::move(c)) {}
    std::shared_ptr<Context> ctx;

    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        // IUnknown is answered with the IDirectDraw base. The three interfaces are separate bases
        // with different addresses, so IUnknown must come from the same one each time for callers
        // that compare identity.
        if (iid == IID_IDirectDraw || iid == IID_IUnknown) {
            *out = static_cast<IDirectDraw*>(this);
        } else if (iid == IID_IDirectDraw4) {
            *out = static_cast<IDirectDraw4*>(this);
        } else if (iid == IID_IDirect3D3) {
            *out = static_cast<IDirect3D3*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE_;
        }
        AddRef();
        return S_OK;
    }

    // IDirectDraw4
    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override {
        HRESULT forced;
        if (takeInjected(Call::SetCooperativeLevel, &forced)) return forced;
        if ((flags & DDSCL_EXCLUSIVE) && !(flags & DDSCL_FULLSCREEN)) return DDERR_INVALIDPARAMS;
        if ((flags & DDSCL_EXCLUSIVE) && !hwnd) return DDERR_NOHWND;
        record(qel::format("SetCooperativeLevel %08x", flags));
        if (hwnd) {
            HRESULT hr = ctx->backend->attachWindow(hwnd);
            if (FAILED(hr)) return hr;
        }
        // Remembered before coopFlags is overwritten, because only a step out of exclusive mode
        // has a changed display mode to undo.
        const bool wasExclusive = (ctx->coopFlags & DDSCL_EXCLUSIVE) != 0;
        ctx->hwnd = hwnd;
        ctx->coopFlags = flags;
        if (!(flags & DDSCL_EXCLUSIVE)) {
            // Without exclusive use the desktop decides the mode, so width, height and depth
            // return to the desktop's, and surfaces created from now on follow them.
            ctx->mode = qel::gfx::inventory().desktop;
            if (wasExclusive) ctx->backend->displayMode(ctx->mode, false);
        }
        return DD_OK;
    }
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) override {
        HRESULT forced;
        if (takeInjected(Call::SetDisplayMode, &forced)) return forced;
        // Changing the mode is reserved for an exclusive owner, so SetCooperativeLevel with
        // DDSCL_EXCLUSIVE has to come first.
        if (!(ctx->coopFlags & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
        bool offered = false;
        // Only size and depth must match an offered mode. The refresh rate is taken from the
        // caller and not compared.
        for (const ModeSpec& m : ctx->driver.modes)
            if (m.width == width && m.height == height && m.bpp == bpp) offered = true;
        if (!offered) return DDERR_INVALIDMODE;
        record(qel::format("SetDisplayMode %ux%ux%u", width, height, bpp));
        ctx->mode = ModeSpec{width, height, bpp, refresh};
        ctx->backend->displayMode(ctx->mode, true);
        return DD_OK;
    }
    HRESULT RestoreDisplayMode() override {
        ctx->mode = qel::gfx::inventory().desktop;
        ctx->backend->displayMode(ctx->mode, false);
        return DD_OK;
    }
    HRESULT GetDisplayMode(DDSURFACEDESC2* out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = DDSURFACEDESC2();
        out->dwSize = sizeof(DDSURFACEDESC2);
        out->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        out->dwWidth = ctx->mode.width;
        out->dwHeight = ctx->mode.height;
        // Bytes per row without padding: 800 pixels at 16 bits give 800 * 2 = 1600.
        out->lPitch = static_cast<LONG>(ctx->mode.width * (ctx->mode.bpp / 8));
        out->dwRefreshRate = ctx->mode.refresh;
        fillPixelFormat(out->ddpfPixelFormat, ctx->mode.bpp);
        return DD_OK;
    }
    HRESULT EnumDisplayModes(DWORD, DDSURFACEDESC2*, void* context, LPDDENUMMODESCALLBACK2 callback) override {
        if (!callback) return DDERR_INVALIDPARAMS;
        for (const ModeSpec& m : ctx->driver.modes) {
            // A fresh description for each mode, so whatever the callback writes into it affects
            // neither the driver's list nor the next mode.
            DDSURFACEDESC2 d;
            d.dwSize = sizeof(d);
            d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
            d.dwWidth = m.width;
            d.dwHeight = m.height;
            d.lPitch = static_cast<LONG>(m.width * (m.bpp / 8));
            d.dwRefreshRate = m.refresh;
            fillPixelFormat(d.ddpfPixelFormat, m.bpp);
            if (d.ddpfPixelFormat.dwRGBBitCount == 8) d.ddpfPixelFormat.dwFlags |= DDPF_PALETTEINDEXED8;
            if (callback(&d, context) == DDENUMRET_CANCEL) break;
        }
        return DD_OK;
    }
    HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) override {
        if (!driverCaps && !emulationCaps) return DDERR_INVALIDPARAMS;
        if (driverCaps) {
            // The caller's dwSize is kept across the copy; the emulation caps below are treated
            // the same way.
            DWORD size = driverCaps->dwSize;
            *driverCaps = ctx->driver.caps;
            driverCaps->dwSize = size;
        }
        if (emulationCaps) {
            DWORD size = emulationCaps->dwSize;
            *emulationCaps = ctx->driver.emulationCaps;
            emulationCaps->dwSize = size;
        }
        return DD_OK;
    }
    HRESULT CreateSurface(DDSURFACEDESC2* d, IDirectDrawSurface4** out, IUnknown*) override;
    HRESULT CreateClipper(DWORD, IDirectDrawClipper** out, IUnknown*) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = new ClipperObj();
        return DD_OK;
    }
    HRESULT TestCooperativeLevel() override {
        HRESULT forced;
        if (takeInjected(Call::TestCooperativeLevel, &forced)) {
            record("TestCooperativeLevel -> " + qel::format("%08x", static_cast<unsigned>(forced)));
            return forced;
        }
        if (ctx->coopFlags == 0) return DDERR_NOCOOPERATIVELEVELSET;
        return DD_OK;
    }
    HRESULT FlipToGDISurface() override {
        record("FlipToGDISurface");
        return DD_OK;
    }
    HRESULT RestoreAllSurfaces() override {
        // The set contains the surfaces of all DirectDraw objects, so the shared Context is what
        // picks out the ones belonging here.
        for (SurfaceObj* s : state().surfaces)
            if (s->ctx == ctx) s->lost = false;
        return DD_OK;
    }
    HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries, IDirectDrawPalette** out, IUnknown*) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        // The 8-bit flag wins if both are given. A palette of any other size is refused, because
        // the count decides how many entries are read from the caller's array.
        DWORD count = (flags & DDPCAPS_8BIT) ? 256 : (flags & DDPCAPS_4BIT) ? 16 : 0;
        if (count == 0) return DDERR_INVALIDPARAMS;
        auto* p = new PaletteObj(flags);
        if (entries) p->SetEntries(0, 0, count, entries);
        *out = p;
        return DD_OK;
    }

    // IDirect3D3
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) override {
        if (!callback) return DDERR_INVALIDPARAMS;
        // GUID, texts and descriptions are copied for each device, since the callback receives
        // writable pointers and must not be able to alter the driver's own list.
        for (const DeviceSpec& dev : ctx->driver.devices) {
            GUID g = dev.guid;
            char description[256];
            char name[256];
            qel::copyText(description, sizeof description, dev.description.c_str());
            qel::copyText(name, sizeof name, dev.name.c_str());
            D3DDEVICEDESC hw = dev.hardware;
            D3DDEVICEDESC sw = dev.software;
            if (callback(&g, description, name, &hw, &sw, context) == D3DENUMRET_CANCEL) break;
        }
        return D3D_OK;
    }
    HRESULT FindDevice(D3DFINDDEVICESEARCH* search, D3DFINDDEVICERESULT* result) override {
        HRESULT forced;
        if (takeInjected(Call::FindDevice, &forced)) return forced;
        if (!search || !result) return DDERR_INVALIDPARAMS;
        // The first device that passes each requested filter wins, so the order of the driver's
        // list is the order of preference. With no filter flags set, this is simply the first
        // device.
        for (const DeviceSpec& dev : ctx->driver.devices) {
            if ((search->dwFlags & D3DFDS_GUID) && !(dev.guid == search->guid)) continue;
            // A device counts as hardware when its hardware description has nonzero flags, the
            // same test that CreateDevice uses. Comparing the two truth values lets the caller
            // search for non-hardware devices as well.
            if ((search->dwFlags & D3DFDS_HARDWARE) && ((dev.hardware.dwFlags != 0) != (search->bHardware != 0)))
                continue;
            result->guid = dev.guid;
            result->ddHwDesc = dev.hardware;
            result->ddSwDesc = dev.software;
            return D3D_OK;
        }
        return DDERR_NOTFOUND;
    }
    HRESULT EnumZBufferFormats(const GUID& device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override {
        if (!callback) return DDERR_INVALIDPARAMS;
        if (!findDevice(ctx->driver, device)) return DDERR_INVALIDPARAMS;
        // The loop variable is a copy, which the callback may change freely.
        for (DDPIXELFORMAT pf : qel::gfx::inventory().zFormats)
            if (callback(&pf, context) == D3DENUMRET_CANCEL) break;
        return D3D_OK;
    }
    HRESULT CreateDevice(const GUID& device, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                         IUnknown*) override;
    HRESULT CreateViewport(IDirect3DViewport3** out, IUnknown*) override {
        HRESULT forced;
        if (takeInjected(Call::CreateViewport, &forced)) return forced;
        if (!out) return DDERR_INVALIDPARAMS;
        *out = new ViewportObj(ctx);
        return D3D_OK;
    }
    HRESULT CreateLight(IDirect3DLight** out, IUnknown*) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = new LightObj();
        return D3D_OK;
    }
    HRESULT CreateMaterial(IDirect3DMaterial3** out, IUnknown*) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = new MaterialObj();
        return D3D_OK;
    }

private:
    // Private, so the object can end only through its reference count. Surfaces do not hold a
    // reference on it, hence the sweep that clears their owner pointers before they dangle.
    ~DirectDrawObj() override {
        for (SurfaceObj* s : state().surfaces)
            if (s->owner == static_cast<IDirectDraw4*>(this)) s->owner = nullptr;
    }
};

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------
class DeviceObj final : public LiveObject<IDirect3DDevice3> {
public:
    // The device keeps its DirectDraw object and its render target alive by references, and copies
    // the device spec.
    DeviceObj(DirectDrawObj* dd, const DeviceSpec& spec, SurfaceObj* target) : dd_(dd), spec_(spec), target_(target) {
        // The cast picks one of the three interfaces as the path to AddRef; they all share a
        // single count.
        static_cast<IDirectDraw4*>(dd_)->AddRef();
        target_->AddRef();
        // Runs after the target is set, because the default for Z testing depends on whether the
        // target has a Z buffer. Attach the Z buffer before creating the device to get it enabled.
        setDefaults();
    }
    ~DeviceObj() override {
        // Returns each reference the device holds. Viewports can outlive it in the caller's hands,
        // so their back pointer is cleared before the release.
        for (SurfaceObj*& t : textures_)
            if (t) t->Release();
        for (ViewportObj* v : viewports_) {
            v->device = nullptr;
            v->Release();
        }
        if (target_) target_->Release();
        static_cast<IDirectDraw4*>(dd_)->Release();
    }
    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDirect3DDevice3 || iid == IID_IUnknown) {
            *out = static_cast<IDirect3DDevice3*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* software) override {
        if (!hardware && !software) return DDERR_INVALIDPARAMS;
        if (hardware) *hardware = spec_.hardware;
        if (software) *software = spec_.software;
        return D3D_OK;
    }
    // Drawing is allowed only between this call and EndScene. Scenes do not nest, and a lost
    // target keeps one from starting.
    HRESULT BeginScene() override {
        HRESULT forced;
        if (takeInjected(Call::BeginScene, &forced)) {
            record("BeginScene -> " + qel::format("%08x", static_cast<unsigned>(forced)));
            return forced;
        }
        if (inScene_) return D3DERR_SCENE_IN_SCENE;
        if (target_->lost) return DDERR_SURFACELOST;
        record("BeginScene");
        inScene_ = true;
        dd_->ctx->backend->beginScene();
        return D3D_OK;
    }
    HRESULT EndScene() override {
        HRESULT forced;
        if (takeInjected(Call::EndScene, &forced)) {
            // A forced failure still leaves the scene, so the next BeginScene is not refused as
            // nested.
            inScene_ = false;
            record("EndScene -> " + qel::format("%08x", static_cast<unsigned>(forced)));
            return forced;
        }
        if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
        inScene_ = false;
        record("EndScene");
        dd_->ctx->backend->endScene();
        // Checked after the scene has been closed: a target lost in the middle of a frame is
        // reported, yet the device is ready for a new BeginScene.
        if (target_->lost) return DDERR_SURFACELOST;
        return D3D_OK;
    }
    HRESULT GetDirect3D(IDirect3D3** out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = static_cast<IDirect3D3*>(dd_);
        static_cast<IDirectDraw4*>(dd_)->AddRef();
        return D3D_OK;
    }
    HRESULT AddViewport(IDirect3DViewport3* viewport) override {
        auto* v = static_cast<ViewportObj*>(viewport);
        if (!v) return DDERR_INVALIDPARAMS;
        // A viewport belongs to one device at a time, and adding it twice to the same device is
        // refused too, so viewports_ holds no duplicates.
        if (v->device) return DDERR_INVALIDPARAMS;
        v->AddRef();
        v->device = this;
        viewports_.push_back(v);
        return D3D_OK;
    }
    HRESULT DeleteViewport(IDirect3DViewport3* viewport) override {
        auto* v = static_cast<ViewportObj*>(viewport);
        auto it = std::find(viewports_.begin(), viewports_.end(), v);
        if (it == viewports_.end()) return DDERR_INVALIDPARAMS;
        viewports_.erase(it);
        // current_ carries no reference of its own and relies on the one in viewports_, so it must
        // be dropped together with the entry.
        if (current_ == v) current_ = nullptr;
        v->device = nullptr;
        v->Release();
        return D3D_OK;
    }
    HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) override {
        auto* v = static_cast<ViewportObj*>(viewport);
        // Requires an earlier AddViewport on this very device, which guarantees that a reference
        // is held for as long as the viewport is current.
        if (!v || v->device != this) return DDERR_INVALIDPARAMS;
        current_ = v;
        return D3D_OK;
    }
    HRESULT GetCurrentViewport(IDirect3DViewport3** out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = current_;
        if (!current_) return D3DERR_NOCURRENTVIEWPORT;
        current_->AddRef();
        return D3D_OK;
    }
    HRESULT SetRenderTarget(IDirectDrawSurface4* target, DWORD) override {
        auto* s = static_cast<SurfaceObj*>(target);
        if (!s) return DDERR_INVALIDPARAMS;
        if (!(s->desc.ddsCaps.dwCaps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
        // The target cannot change while a scene is open. Render states are left as they are, so
        // the Z default chosen at creation does not follow the new target.
        if (inScene_) return D3DERR_SCENE_IN_SCENE;
        // Reference first, release second, so setting the present target again cannot destroy it.
        s->AddRef();
        target_->Release();
        target_ = s;
        record(qel::format("SetRenderTarget %ux%u", s->store.width, s->store.height));
        return D3D_OK;
    }
    HRESULT GetRenderTarget(IDirectDrawSurface4** out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        target_->AddRef();
        *out = target_;
        return D3D_OK;
    }

    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override {
        if (!callback) return DDERR_INVALIDPARAMS;
        for (DDPIXELFORMAT pf : textureFormats())
            if (callback(&pf, context) == D3DENUMRET_CANCEL) break;
        return D3D_OK;
    }

    // States ----------------------------------------------------------------
    HRESULT SetRenderState(D3DRENDERSTATETYPE st, D3DSTATEVALUE value) override {
        // State numbers index an array directly. Zero is not a valid state, and the upper bound
        // keeps the access inside draw_.rs.
        if (st == 0 || st >= QEL_RENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
        record(qel::format("SetRenderState %u %llx", static_cast<unsigned>(st), static_cast<unsigned long long>(value)));
        draw_.rs[st] = value;
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE st, D3DSTATEVALUE* value) override {
        if (!value || st == 0 || st >= QEL_RENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
        *value = draw_.rs[st];
        return D3D_OK;
    }
    HRESULT SetLightState(D3DLIGHTSTATETYPE st, D3DSTATEVALUE value) override {
        if (st == 0 || st >= QEL_LIGHTSTATE_COUNT) return DDERR_INVALIDPARAMS;
        record(qel::format("SetLightState %u %llx", static_cast<unsigned>(st), static_cast<unsigned long long>(value)));
        draw_.ls[st] = value;
        return D3D_OK;
    }
    HRESULT GetLightState(D3DLIGHTSTATETYPE st, D3DSTATEVALUE* value) override {
        if (!value || st == 0 || st >= QEL_LIGHTSTATE_COUNT) return DDERR_INVALIDPARAMS;
        *value = draw_.ls[st];
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE st, D3DSTATEVALUE value) override {
        if (stage >= QEL_TEXTURE_STAGES || st == 0 || st >= QEL_TEXTURESTAGESTATE_COUNT) return DDERR_INVALIDPARAMS;
        // Refused values leave the state unchanged and do not appear in the log.
        if (!validStageValue(st, value)) return DDERR_INVALIDPARAMS;
        record(qel::format("SetTextureStageState %u %u %llx", stage, static_cast<unsigned>(st),
                           static_cast<unsigned long long>(value)));
        draw_.tss[stage][st] = value;
        // The ADDRESS state sets both directions.
        if (st == D3DTSS_ADDRESS) draw_.tss[stage][D3DTSS_ADDRESSU] = draw_.tss[stage][D3DTSS_ADDRESSV] = value;
        return D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE st, D3DSTATEVALUE* value) override {
        if (!value || stage >= QEL_TEXTURE_STAGES || st == 0 || st >= QEL_TEXTURESTAGESTATE_COUNT)
            return DDERR_INVALIDPARAMS;
        *value = draw_.tss[stage][st];
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE st, D3DMATRIX* m) override {
        D3DMATRIX* slot = transformSlot(st);
        if (!slot || !m) return DDERR_INVALIDPARAMS;
        record(qel::format("SetTransform %u", static_cast<unsigned>(st)));
        *slot = *m;
        return D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE st, D3DMATRIX* m) override {
        D3DMATRIX* slot = transformSlot(st);
        if (!slot || !m) return DDERR_INVALIDPARAMS;
        *m = *slot;
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override {
        if (stage >= QEL_TEXTURE_STAGES) return DDERR_INVALIDPARAMS;
        // Goes through Surface() to reach the whole object, as the texture interface is just one
        // of its two bases. A null texture clears the stage.
        SurfaceObj* t = texture ? static_cast<SurfaceObj*>(texture->Surface()) : nullptr;
        if (t && !t->store.isTexture) return DDERR_INVALIDPARAMS;
        record(t ? qel::format("SetTexture %u tex%u", stage, t->store.id) : qel::format("SetTexture %u none", stage));
        // Binding the texture that is already bound would destroy it if the release came first and
        // this was the last reference.
        if (t) t->AddRef();
        if (textures_[stage]) textures_[stage]->Release();
        textures_[stage] = t;
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DTexture2** out) override {
        if (!out || stage >= QEL_TEXTURE_STAGES) return DDERR_INVALIDPARAMS;
        *out = textures_[stage];
        if (textures_[stage]) textures_[stage]->AddRef();
        return D3D_OK;
    }

    // Drawing ---------------------------------------------------------------
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count, DWORD flags) override {
        return drawCommon(type, fvf, vertices, count, nullptr, 0, flags);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count, WORD* indices,
                                 DWORD indexCount, DWORD flags) override {
        // drawCommon takes a null index pointer to mean a plain draw, so it has to be refused here
        // or the call would silently draw without indices.
        if (!indices) return DDERR_INVALIDPARAMS;
        return drawCommon(type, fvf, vertices, count, indices, indexCount, flags);
    }

    SurfaceObj* target() const { return target_; }
    DirectDrawObj* dd() const { return dd_; }

    // The texture formats the device offers, in enumeration order.
    static std::vector<DDPIXELFORMAT> textureFormats() {
        auto rgb = [](DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
            DDPIXELFORMAT pf;
            pf.dwSize = QEL_DDPIXELFORMAT_SIZE;
            // The alpha flag follows from the mask: a format with an alpha mask of 0 is announced
            // as opaque.
            pf.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
            pf.dwRGBBitCount = bits;
            pf.dwRBitMask = r;
            pf.dwGBitMask = g;
            pf.dwBBitMask = b;
            pf.dwRGBAlphaBitMask = a;
            return pf;
        };
        // Callers that take the first acceptable entry depend on this order. It runs 5-6-5, 5-5-5,
        // 1-5-5-5 and 4-4-4-4 at 16 bits, then 8-8-8 without and with alpha at 32 bits.
        return {rgb(16, 0xF800, 0x07E0, 0x001F, 0),
                rgb(16, 0x7C00, 0x03E0, 0x001F, 0),
                rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
                rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
                rgb(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0),
                rgb(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)};
    }

private:
    void setDefaults() {
        // Read once when the device is created; a Z buffer attached later does not switch testing
        // on by itself.
        const bool hasZ = target_ && target_->zBuffer();
        auto& rs = draw_.rs;
        rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
        rs[D3DRENDERSTATE_ZENABLE] = hasZ ? D3DZB_TRUE : D3DZB_FALSE;
        rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
        rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
        rs[D3DRENDERSTATE_LINEPATTERN] = 0;
        rs[D3DRENDERSTATE_PLANEMASK] = 0xFFFFFFFFu;
        rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
        rs[D3DRENDERSTATE_LASTPIXEL] = TRUE;
        rs[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
        rs[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
        rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
        rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
        rs[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
        rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
        rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
        rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
        rs[D3DRENDERSTATE_TEXTUREADDRESS] = D3DTADDRESS_WRAP;
        rs[D3DRENDERSTATE_TEXTUREADDRESSU] = D3DTADDRESS_WRAP;
        rs[D3DRENDERSTATE_TEXTUREADDRESSV] = D3DTADDRESS_WRAP;
        rs[D3DRENDERSTATE_FOGTABLEMODE] = D3DFOG_NONE;
        // Fog values are floats that travel in an integer state, so their bit pattern is stored,
        // not a converted number.
        rs[D3DRENDERSTATE_FOGTABLEDENSITY] = floatBits(1.0f);
        rs[D3DRENDERSTATE_FOGTABLEEND] = floatBits(1.0f);
        rs[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
        rs[D3DRENDERSTATE_STENCILMASK] = 0xFFFFFFFFu;
        rs[D3DRENDERSTATE_STENCILWRITEMASK] = 0xFFFFFFFFu;
        rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFFu;
        draw_.ls[D3DLIGHTSTATE_COLORMODEL] = D3DCOLOR_RGB;
        draw_.ls[D3DLIGHTSTATE_FOGMODE] = D3DFOG_NONE;
        draw_.ls[D3DLIGHTSTATE_FOGEND] = floatBits(1.0f);
        draw_.ls[D3DLIGHTSTATE_FOGDENSITY] = floatBits(1.0f);
        draw_.ls[D3DLIGHTSTATE_COLORVERTEX] = TRUE;
        for (DWORD st = 0; st < QEL_TEXTURE_STAGES; ++st) {
            auto& t = draw_.tss[st];
            // Only the first stage is active at the start: it multiplies the texture with the
            // current colour and takes alpha from the texture. The disabled later stages have no
            // effect until a caller sets their operations.
            t[D3DTSS_COLOROP] = st == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
            t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
            t[D3DTSS_ALPHAOP] = st == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
            // Each stage starts out reading the texture coordinate set with its own number.
            t[D3DTSS_TEXCOORDINDEX] = st;
            t[D3DTSS_ADDRESS] = t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
            t[D3DTSS_MAGFILTER] = D3DTFG_POINT;
            t[D3DTSS_MINFILTER] = D3DTFN_POINT;
            t[D3DTSS_MIPFILTER] = D3DTFP_NONE;
            t[D3DTSS_MAXANISOTROPY] = 1;
        }
    }
    // Copies the 4 bytes unchanged, so 1.0f becomes 0x3F800000. An ordinary conversion would give
    // 1, which read back as a float is close to zero.
    static D3DSTATEVALUE floatBits(float f) {
        DWORD v;
        std::memcpy(&v, &f, 4);
        return v;
    }
    // Checks the states whose legal values form a known range. States not named here, such as
    // D3DTSS_TEXCOORDINDEX, are accepted with any value.
    static bool validStageValue(D3DTEXTURESTAGESTATETYPE st, D3DSTATEVALUE v) {
        switch (st) {
            case D3DTSS_COLOROP:
            case D3DTSS_ALPHAOP:
                return v >= D3DTOP_DISABLE && v <= D3DTOP_DOTPRODUCT3;
            case D3DTSS_COLORARG1:
            case D3DTSS_COLORARG2:
            case D3DTSS_ALPHAARG1:
            case D3DTSS_ALPHAARG2:
                // An argument is a source number plus optional modifier bits. D3DTA_TEXTURE with
                // D3DTA_COMPLEMENT passes; a bit outside the three masks fails the first test, and
                // a source number above D3DTA_SPECULAR fails the second.
                return (v & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) == 0 &&
                       (v & D3DTA_SELECTMASK) <= D3DTA_SPECULAR;
            case D3DTSS_ADDRESS:
            case D3DTSS_ADDRESSU:
            case D3DTSS_ADDRESSV:
                return v >= D3DTADDRESS_WRAP && v <= D3DTADDRESS_BORDER;
            case D3DTSS_MAGFILTER:
                return v >= D3DTFG_POINT && v <= D3DTFG_ANISOTROPIC;
            case D3DTSS_MINFILTER:
                return v >= D3DTFN_POINT && v <= D3DTFN_ANISOTROPIC;
            case D3DTSS_MIPFILTER:
                return v >= D3DTFP_NONE && v <= D3DTFP_LINEAR;
            default:
                return true;
        }
    }
    // Shared by SetTransform and GetTransform, so both support exactly these three matrices and
    // treat nullptr as an invalid state.
    D3DMATRIX* transformSlot(D3DTRANSFORMSTATETYPE st) {
        switch (st) {
            case D3DTRANSFORMSTATE_WORLD: return &draw_.world;
            case D3DTRANSFORMSTATE_VIEW: return &draw_.view;
            case D3DTRANSFORMSTATE_PROJECTION: return &draw_.projection;
            default: return nullptr;
        }
    }
    // A lower bound only: enough vertices, or indices for an indexed draw, to make at least one
    // primitive. A triangle list of 4 passes although the fourth completes no triangle.
    static bool countFits(D3DPRIMITIVETYPE type, DWORD n) {
        switch (type) {
            case D3DPT_POINTLIST: return n >= 1;
            case D3DPT_LINELIST: return n >= 2;
            case D3DPT_LINESTRIP: return n >= 2;
            case D3DPT_TRIANGLELIST:
            case D3DPT_TRIANGLESTRIP:
            case D3DPT_TRIANGLEFAN: return n >= 3;
            default: return false;
        }
    }
    // Both kinds of draw end up here. It checks the arguments, gathers the device's current state
    // into draw_, records a copy if recording is on, and hands the lot to the backend. All checks
    // come before the first log entry, so a refused draw leaves no trace.
    HRESULT drawCommon(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count, WORD* indices, DWORD indexCount,
                       DWORD flags) {
        if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN || !vertices) return DDERR_INVALIDPARAMS;
        // A vertex format without a usable size yields 0 and is refused, since the stride decides
        // how far the caller's memory is read.
        const DWORD stride = fvfStride(fvf);
        if (stride == 0) return DDERR_INVALIDPARAMS;
        // Indices are 16 bits wide, so 65536 vertices, numbered 0 to 65535, are the most that an
        // index can reach.
        if (count == 0 || count > 65536) return DDERR_INVALIDPARAMS;
        if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
        if (target_->lost) return DDERR_SURFACELOST;
        // For an indexed draw the primitives are formed from the indices: a cube may have 8
        // vertices and 36 indices, and 36 is the number that counts.
        const DWORD prims = indices ? indexCount : count;
        if (!countFits(type, prims)) return DDERR_INVALIDPARAMS;
        // One index beyond the vertex array would make the backend read past the caller's memory.
        // With 4 vertices, an index of 3 passes and 4 refuses the whole draw.
        if (indices)
            for (DWORD i = 0; i < indexCount; ++i)
                if (indices[i] >= count) return DDERR_INVALIDPARAMS;
        if (indices)
            record(qel::format("DrawIndexedPrimitive %u %03x %u %u", static_cast<unsigned>(type), fvf, count, indexCount));
        else
            record(qel::format("DrawPrimitive %u %03x %u", static_cast<unsigned>(type), fvf, count));
        // Snapshot what the draw needs.
        for (DWORD st = 0; st < QEL_TEXTURE_STAGES; ++st)
            draw_.textures[st] = textures_[st] ? &textures_[st]->store : nullptr;
        // Rebuilt on each draw from the current viewport, taking only lights with the active flag.
        // Without a current viewport the list stays empty.
        draw_.lights.clear();
        if (current_) {
            for (const LightObj* l : current_->lights())
                if (l->data().dwFlags & D3DLIGHT_ACTIVE) draw_.lights.push_back(l->data());
        }
        if (current_ && current_->hasData()) {
            draw_.viewport = current_->data();
        } else {
            draw_.viewport = D3DVIEWPORT2();
            draw_.viewport.dwWidth = target_->store.width;
            draw_.viewport.dwHeight = target_->store.height;
            draw_.viewport.dvClipX = -1.0f;
            draw_.viewport.dvClipWidth = 2.0f;
            draw_.viewport.dvClipY = 1.0f;
            draw_.viewport.dvClipHeight = 2.0f;
            draw_.viewport.dvMaxZ = 1.0f;
        }
        // The light state stores a handle, not a pointer, so a material released in the meantime
        // is just not found.
        const MaterialObj* m = findMaterial(static_cast<DWORD>(draw_.ls[D3DLIGHTSTATE_MATERIAL]));
        draw_.material = m ? m->data() : D3DMATERIAL();
        DrawCall call;
        call.type = type;
        call.fvf = fvf;
        call.stride = stride;
        // Points at the caller's memory, which is needed only until draw returns. A recorded draw
        // has to outlive this call and so makes its own copy below.
        call.vertices = static_cast<const uint8_t*>(vertices);
        call.vertexCount = count;
        call.indices = indices;
        call.indexCount = indexCount;
        call.flags = flags;
        if (recording()) {
            RecordedDraw rd;
            rd.type = type;
            rd.fvf = fvf;
            rd.vertexCount = count;
            // Copies the raw bytes, stride times count: 3 vertices of 32 bytes make 96. The
            // widening to size_t keeps the product from overflowing.
            rd.vertices.assign(call.vertices, call.vertices + static_cast<size_t>(stride) * count);
            if (indices) rd.indices.assign(indices, indices + indexCount);
            // A recorded draw keeps the texture ids of the first two stages, with 0 for a stage
            // that has none.
            for (int st = 0; st < 2; ++st) rd.textures[st] = textures_[st] ? textures_[st]->store.id : 0;
            state().draws.push_back(std::move(rd));
        }
        SurfaceObj* z = target_->zBuffer();
        dd_->ctx->backend->draw(target_->store, z ? &z->store : nullptr, draw_, call);
        return D3D_OK;
    }

    DirectDrawObj* dd_;
    DeviceSpec spec_;
    SurfaceObj* target_;
    std::vector<ViewportObj*> viewports_;
    ViewportObj* current_ = nullptr;
    bool inScene_ = false;
    DrawState draw_;
    SurfaceObj* textures_[QEL_TEXTURE_STAGES] = {};
};

HRESULT ViewportObj::Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) {
    // The target comes from the device, so a viewport that was never added, or whose device is
    // gone, has nothing to clear.
    if (!device) return D3DERR_VIEWPORTHASNODEVICE;
    if (count > 0 && !rects) return DDERR_INVALIDPARAMS;
    SurfaceObj* target = device->target();
    if (target->lost) return DDERR_SURFACELOST;
    SurfaceObj* zbuf = target->zBuffer();
    // Stencil bits share the Z buffer's surface, so clearing either one needs a Z buffer attached
    // to the target.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !zbuf) return DDERR_INVALIDPARAMS;
    record(qel::format("Clear2 n=%u flags=%u color=%08x z=%g stencil=%u", count, flags, color, static_cast<double>(z),
                       stencil));
    // Clear rectangles are clipped to the viewport.
    RECT vp{0, 0, static_cast<LONG>(target->store.width), static_cast<LONG>(target->store.height)};
    if (haveData_) {
        vp = RECT{static_cast<LONG>(data_.dwX), static_cast<LONG>(data_.dwY),
                  static_cast<LONG>(data_.dwX + data_.dwWidth), static_cast<LONG>(data_.dwY + data_.dwHeight)};
    }
    std::vector<RECT> clipped;
    for (DWORD i = 0; i < count; ++i) {
        // The overlap of the rectangle and the viewport. With a viewport from x = 10 to 50, a
        // rectangle from 0 to 100 becomes 10 to 50. One from 60 to 80 becomes 60 to 50, which is
        // inverted and therefore dropped.
        RECT r{std::max(rects[i].x1, vp.left), std::max(rects[i].y1, vp.top), std::min(rects[i].x2, vp.right),
               std::min(rects[i].y2, vp.bottom)};
        if (r.left < r.right && r.top < r.bottom) clipped.push_back(r);
    }
    ctx_->backend->clear(&target->store, zbuf ? &zbuf->store : nullptr, clipped, flags, color, z, stencil);
    return D3D_OK;
}

// Checks the request, settles size, depth and format in a copy of the description, then builds the
// surface. A flipping primary also gets its back buffer, and a texture its mip levels. The pieces
// are tied together through the attach lists, so releasing the first surface releases the rest
// unless the caller holds them.
HRESULT DirectDrawObj::CreateSurface(DDSURFACEDESC2* d, IDirectDrawSurface4** out, IUnknown*) {
    HRESULT forced;
    if (takeInjected(Call::CreateSurface, &forced)) {
        record("CreateSurface -> " + qel::format("%08x", static_cast<unsigned>(forced)));
        return forced;
    }
    if (!d || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (ctx->coopFlags == 0) return DDERR_NOCOOPERATIVELEVELSET;
    if (!(d->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
    DWORD caps = d->ddsCaps.dwCaps;
    // The caller's description stays unchanged; size, caps and format are filled in on this copy.
    DDSURFACEDESC2 sd = *d;
    sd.dwSize = sizeof(DDSURFACEDESC2);
    bool primary = (caps & DDSCAPS_PRIMARYSURFACE) != 0;
    bool z = (caps & DDSCAPS_ZBUFFER) != 0;
    // Surfaces without a format of their own take the depth of the current display mode, or 32
    // bits if the mode does not state one.
    DWORD bpp = ctx->mode.bpp ? ctx->mode.bpp : 32;
    if (primary) {
        if (ctx->primaryExists) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        // A primary takes its size from the display mode, so giving one is an error. Set the
        // display mode before creating the primary.
        if (d->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
        sd.dwWidth = ctx->mode.width;
        sd.dwHeight = ctx->mode.height;
        sd.ddsCaps.dwCaps |= DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE;
        if (caps & DDSCAPS_FLIP) {
            // A flipping chain must be declared complex and ask for exactly one back buffer, which
            // is all that Flip can handle.
            if (!(caps & DDSCAPS_COMPLEX) || !(d->dwFlags & DDSD_BACKBUFFERCOUNT) || d->dwBackBufferCount != 1)
                return DDERR_INVALIDCAPS;
            if (!(ctx->coopFlags & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
        }
    } else {
        if (!(d->dwFlags & DDSD_WIDTH) || !(d->dwFlags & DDSD_HEIGHT) || d->dwWidth == 0 || d->dwHeight == 0)
            return DDERR_INVALIDPARAMS;
        // Beyond 16384 in either direction the request is answered as if memory had run out,
        // before anything is allocated.
        if (d->dwWidth > 16384 || d->dwHeight > 16384) return DDERR_OUTOFVIDEOMEMORY;
    }
    if (z) {
        if (!(d->dwFlags & DDSD_PIXELFORMAT) || !(d->ddpfPixelFormat.dwFlags & DDPF_ZBUFFER)) return DDERR_INVALIDPIXELFORMAT;
        DWORD bits = d->ddpfPixelFormat.dwZBufferBitDepth;
        // Depth is stored in 2 or 4 bytes per pixel: a 16-bit format uses 16, while a 24-bit one
        // is rounded up to 32.
        bpp = bits <= 16 ? 16 : 32;
    } else if (d->dwFlags & DDSD_PIXELFORMAT) {
        DWORD bits = d->ddpfPixelFormat.dwRGBBitCount;
        // The CPU stores for colour come in 16 and 32 bits; 8-bit and 24-bit formats are refused.
        if (bits != 16 && bits != 32) return DDERR_INVALIDPIXELFORMAT;
        bpp = bits;
    } else {
        fillPixelFormat(sd.ddpfPixelFormat, bpp);
    }
    if (!z && !(d->dwFlags & DDSD_PIXELFORMAT)) fillPixelFormat(sd.ddpfPixelFormat, bpp);
    if (z) {
        sd.ddpfPixelFormat.dwSize = QEL_DDPIXELFORMAT_SIZE;
    }
    bool renderable = (caps & DDSCAPS_3DDEVICE) != 0;
    auto* s = new SurfaceObj(ctx, sd, bpp, z, primary);
    // A plain back pointer without a reference. Each surface made here needs it, as GetDDInterface
    // answers from it.
    s->owner = this;
    ctx->backend->surfaceCreated(s->store, renderable);
    if (primary) {
        ctx->primaryExists = true;
        if (caps & DDSCAPS_FLIP) {
            // Starts from the same description as the front buffer, so size and depth agree, which
            // Flip needs to swap their contents.
            DDSURFACEDESC2 bd = sd;
            bd.dwFlags &= ~DDSD_BACKBUFFERCOUNT;
            bd.dwBackBufferCount = 0;
            // Drops the caps that mark the visible surface and adds the one GetAttachedSurface is
            // usually asked for. Others, such as DDSCAPS_3DDEVICE, carry over, so the back buffer
            // can serve as a render target.
            bd.ddsCaps.dwCaps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE)) | DDSCAPS_BACKBUFFER;
            auto* back = new SurfaceObj(ctx, bd, bpp, false, false);
            back->owner = this;
            ctx->backend->surfaceCreated(back->store, true);
            // Put into the list directly: the reference from creation passes to the list, and
            // AddAttachedSurface would have added one too many.
            s->attached.push_back(back);  // the chain's own reference
            s->implicitBack = back;
        }
    }
    if (!primary && !z && (caps & DDSCAPS_MIPMAP) && (d->dwFlags & DDSD_MIPMAPCOUNT) && d->dwMipMapCount > 1) {
        // The chain: each level attached to the one above, half its size.
        s->store.mipmapped = true;
        SurfaceObj* above = s;
        DWORD w = sd.dwWidth, h = sd.dwHeight;
        // Ends at the requested number of levels or at 1x1, whichever comes first. An 8x2 texture
        // with 4 levels gets 4x1, 2x1 and 1x1 below it; asking for 10 levels gives the same three.
        for (DWORD level = 1; level < d->dwMipMapCount && (w > 1 || h > 1); ++level) {
            w = std::max<DWORD>(1, w / 2);
            h = std::max<DWORD>(1, h / 2);
            DDSURFACEDESC2 ld = s->desc;
            ld.dwWidth = w;
            ld.dwHeight = h;
            // Each level reports how many levels remain from itself downwards: with 4 in total,
            // the first one below the top says 3.
            ld.dwMipMapCount = d->dwMipMapCount - level;
            auto* sub = new SurfaceObj(ctx, ld, bpp, false, false);
            sub->owner = this;
            ctx->backend->surfaceCreated(sub->store, false);
            above->attached.push_back(sub);
            above = sub;
        }
    }
    record(qel::format("CreateSurface caps=%08x %ux%ux%u", sd.ddsCaps.dwCaps, sd.dwWidth, sd.dwHeight, bpp));
    *out = s;
    return DD_OK;
}

HRESULT DirectDrawObj::CreateDevice(const GUID& device, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                                    IUnknown*) {
    if (!out || !target) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    const DeviceSpec* spec = findDevice(ctx->driver, device);
    // The GUID must belong to a device of the driver this object was created for.
    if (!spec) return D3DERR_INVALID_DEVICE;
    auto* s = static_cast<SurfaceObj*>(target);
    if (!(s->desc.ddsCaps.dwCaps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    // The kind is read from the description: hardwareDevice fills the hardware part, whereas
    // softwareDevice leaves its flags at zero.
    bool hardware = spec->hardware.dwFlags != 0;
    DeviceFailure f = state().failure;
    // Lets a test or the QEL_GFX_FAIL variable fail one kind of device and not the other, so a
    // caller's fallback from hardware to software can be exercised. Unlike the queued results,
    // this stays in force until it is changed.
    if ((hardware && (f == DeviceFailure::Hardware || f == DeviceFailure::All)) ||
        (!hardware && (f == DeviceFailure::Software || f == DeviceFailure::All))) {
        record(std::string("CreateDevice ") + (hardware ? "hardware" : "software") + " -> failed (injected)");
        return E_FAIL;
    }
    record(std::string("CreateDevice ") + (hardware ? "hardware" : "software"));
    *out = new DeviceObj(this, *spec, s);
    return D3D_OK;
}

// The kind is settled when a DirectDraw object is created. The EGL and SDL kinds share
// makeGLBackend, and a null result makes DirectDrawCreate report DDERR_NO3D.
std::shared_ptr<Backend> createBackend() {
    BackendKind k = resolvedBackend();
    if (k == BackendKind::Recording) return makeRecordingBackend();
    return makeGLBackend(k);
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags) {
    if (!callback) return DDERR_INVALIDPARAMS;
    // Copy: a callback may replace the inventory.
    std::vector<DriverSpec> drivers = qel::gfx::inventory().drivers;
    for (const DriverSpec& d : drivers) {
        char description[256];
        char name[256];
        qel::copyText(description, sizeof description, d.description.c_str());
        qel::copyText(name, sizeof name, d.name.c_str());
        GUID g = d.guid;
        // The primary driver is announced with a null GUID, which is also how findDriver expects
        // to be asked for it. The others pass a pointer to a local copy that is valid during the
        // callback only, so a callback must copy the value to keep it.
        if (callback(d.primary ? nullptr : &g, description, name, context, nullptr) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

namespace {
// Carries the caller's callback and context through the single context pointer of the extended
// enumeration.
struct EnumAForward {
    LPDDENUMCALLBACKA callback;
    void* context;
};
// Drops the monitor handle, which the older callback has no parameter for, and passes the return
// value on so that cancelling still works.
BOOL forwardEnumA(GUID* guid, LPSTR description, LPSTR name, void* context, HANDLE) {
    auto* f = static_cast<EnumAForward*>(context);
    return f->callback(guid, description, name, f->context);
}
}  // namespace

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    // May live on the stack because the enumeration is finished before this function returns.
    EnumAForward f{callback, context};
    return DirectDrawEnumerateExA(forwardEnumA, &f, 0);
}

// Looks the driver up, copies it into a new Context with the desktop mode and a backend, and
// returns the object that shares them. No cooperative level is set yet, so the caller's next step
// is SetCooperativeLevel.
HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** out, IUnknown*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT forced;
    if (takeInjected(Call::DirectDrawCreate, &forced)) return forced;
    const DriverSpec* spec = findDriver(driver);
    if (!spec) return DDERR_INVALIDDIRECTDRAWGUID;
    // Lets an inventory list a driver that enumerates normally but cannot be created.
    if (spec->failCreate) return DDERR_NODIRECTDRAWHW;
    auto ctx = std::make_shared<Context>();
    ctx->driver = *spec;
    ctx->mode = qel::gfx::inventory().desktop;
    ctx->backend = createBackend();
    if (!ctx->backend) return DDERR_NO3D;
    record("DirectDrawCreate");
    *out = static_cast<IDirectDraw*>(new DirectDrawObj(ctx));
    return DD_OK;
}

// ---------------------------------------------------------------------------
// Control API
// ---------------------------------------------------------------------------
namespace qel::gfx {

// Counts for DirectDraw objects created afterwards; existing ones keep the backend in their
// Context. It can also change whether calls are logged, because recording() looks at the resolved
// kind when setRecording was never called.
void setBackend(BackendKind kind) { state().backend = kind; }
BackendKind backend() { return state().backend; }

BackendKind resolvedBackend() {
    BackendKind k = state().backend;
    // An explicit choice wins over both the environment and the window system.
    if (k != BackendKind::Automatic) return k;
    // A headless run records calls unless QEL_GFX asks for EGL, in any letter case. With a window
    // system present the variable is not looked at, and SDL is used.
    if (qel::window::isHeadless()) {
        const char* v = std::getenv("QEL_GFX");
        if (v && qel::stricmp(v, "egl") == 0) return BackendKind::Egl;
        return BackendKind::Recording;
    }
    return BackendKind::Sdl;
}

bool eglAvailable() {
    // -1 means not tried yet. The probe runs once, and its answer, good or bad, holds for the rest
    // of the process.
    static int probed = -1;
    if (probed < 0) probed = probeEgl() ? 1 : 0;
    return probed == 1;
}

bool eglContextMade() { return qel::gfx::detail::eglMade(); }

// One description serves both devices: hardwareDevice stores it as the hardware part and
// softwareDevice as the software part, so the two promise the same abilities.
static D3DDEVICEDESC describedDevice() {
    D3DDEVICEDESC d;
    d.dwSize = sizeof(D3DDEVICEDESC);
    d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH |
                D3DDD_DEVICEZBUFFERBITDEPTH;
    d.dcmColorModel = D3DCOLOR_RGB;
    d.bClipping = TRUE;
    d.dpcTriCaps.dwSize = sizeof(D3DPRIMCAPS);
    d.dpcTriCaps.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX;
    d.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
    // Lines copy the triangle caps, so this has to stay below the lines that fill them in.
    d.dpcLineCaps = d.dpcTriCaps;
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
    d.dwMinTextureWidth = 1;
    d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = 4096;
    d.dwMaxTextureHeight = 4096;
    d.wMaxTextureBlendStages = 8;
    d.wMaxSimultaneousTextures = 2;
    return d;
}

DeviceSpec hardwareDevice() {
    DeviceSpec d;
    d.guid = IID_IDirect3DHALDevice;
    d.description = "Qel OpenGL device";
    d.name = "Direct3D HAL";
    d.hardware = describedDevice();
    // The software part gets a size but no capabilities. The hardware part with its flags set is
    // what makes FindDevice and CreateDevice treat this as hardware.
    d.software.dwSize = sizeof(D3DDEVICEDESC);
    return d;
}

DeviceSpec softwareDevice() {
    DeviceSpec d;
    d.guid = IID_IDirect3DQelSoftDevice;
    d.description = "Qel software device";
    d.name = "RGB Emulation";
    // Only the size is set here. Setting dwFlags in this part would turn the device into a
    // hardware one for FindDevice and for forced failures.
    d.hardware.dwSize = sizeof(D3DDEVICEDESC);
    d.software = describedDevice();
    return d;
}

DDPIXELFORMAT rgbFormat(DWORD bpp) {
    DDPIXELFORMAT pf;
    pf.dwSize = QEL_DDPIXELFORMAT_SIZE;
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = bpp;
    // 16 bits means 5-6-5, while other depths get one byte per colour. No alpha is declared in
    // either case; formatA8R8G8B8 adds it on top.
    if (bpp == 16) {
        pf.dwRBitMask = 0xF800;
        pf.dwGBitMask = 0x07E0;
        pf.dwBBitMask = 0x001F;
    } else {
        pf.dwRBitMask = 0x00FF0000;
        pf.dwGBitMask = 0x0000FF00;
        pf.dwBBitMask = 0x000000FF;
    }
    return pf;
}

DDPIXELFORMAT formatA4R4G4B4() {
    DDPIXELFORMAT pf;
    pf.dwSize = QEL_DDPIXELFORMAT_SIZE;
    pf.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    pf.dwRGBBitCount = 16;
    pf.dwRBitMask = 0x0F00;
    pf.dwGBitMask = 0x00F0;
    pf.dwBBitMask = 0x000F;
    pf.dwRGBAlphaBitMask = 0xF000;
    return pf;
}

DDPIXELFORMAT formatA8R8G8B8() {
    DDPIXELFORMAT pf = rgbFormat(32);
    pf.dwFlags |= DDPF_ALPHAPIXELS;
    pf.dwRGBAlphaBitMask = 0xFF000000u;
    return pf;
}

// The reported depth counts both parts. With 24 and 8 this gives a bit depth of 32, a Z mask of
// 0x00FFFFFF and a stencil mask of 0xFF000000; with 16 alone the Z mask is 0xFFFF and there is no
// stencil. In CreateSurface these become 32-bit and 16-bit surfaces.
DDPIXELFORMAT zBufferFormat(DWORD bits, DWORD stencilBits) {
    DDPIXELFORMAT pf;
    pf.dwSize = QEL_DDPIXELFORMAT_SIZE;
    pf.dwFlags = DDPF_ZBUFFER | (stencilBits ? DDPF_STENCILBUFFER : 0);
    pf.dwZBufferBitDepth = bits + stencilBits;
    pf.dwStencilBitDepth = stencilBits;
    // Shifting a 32-bit one by 32 places is undefined in C++, so a full-width depth gets its mask
    // spelled out.
    pf.dwZBitMask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    pf.dwStencilBitMask = stencilBits ? (((1u << stencilBits) - 1u) << bits) : 0;
    return pf;
}

Inventory machineInventory() {
    Inventory inv;
    DriverSpec drv;
    drv.primary = true;
    drv.description = "Qel display driver";
    drv.name = "display";
    drv.caps.dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTSTRETCH;
    drv.caps.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
    drv.emulationCaps.dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH;
    drv.devices.push_back(hardwareDevice());
    drv.devices.push_back(softwareDevice());
    std::vector<std::pair<DWORD, DWORD>> sizes;
    // The default desktop when the SDL backend is not in use; otherwise sdlDisplayModes receives
    // both the list and this value to fill in.
    ModeSpec desktop{1024, 768, 32, 60};
    if (resolvedBackend() == BackendKind::Sdl) {
        qel::gfx::detail::sdlDisplayModes(sizes, desktop);
    }
    // Falls back to four common sizes whenever no list came in, so there are always modes to
    // choose from.
    if (sizes.empty()) sizes = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    // The desktop's own size must be among the modes, or SetDisplayMode would refuse the size the
    // display already has.
    if (std::find(sizes.begin(), sizes.end(), std::make_pair(desktop.width, desktop.height)) == sizes.end())
        sizes.push_back({desktop.width, desktop.height});
    // Pairs sort by width and then by height, so modes are enumerated from small to large. Each
    // size then appears twice, first with 16 and then with 32 bits; the four fallback sizes give
    // eight modes.
    std::sort(sizes.begin(), sizes.end());
    for (auto& [w, h] : sizes) {
        drv.modes.push_back(ModeSpec{w, h, 16, 60});
        drv.modes.push_back(ModeSpec{w, h, 32, 60});
    }
    inv.drivers.push_back(drv);
    inv.desktop = desktop;
    inv.zFormats = {zBufferFormat(16), zBufferFormat(24), zBufferFormat(24, 8)};
    return inv;
}

const Inventory& InventorySource::inventory() {
    // Built on the first request and kept. The modes therefore reflect the backend in force at
    // that moment, and returned references stay valid.
    State& s = state();
    if (!s.haveMachine) {
        s.machine = machineInventory();
        s.haveMachine = true;
    }
    return s.machine;
}

const Inventory& inventory() { return qel::Installed<InventorySource>::get().inventory(); }

// Replaces whatever the environment asked for; readEnvironment brings that setting back.
void injectFailure(DeviceFailure which) { state().failure = which; }
void readEnvironment() { state().failure = failureFromEnvironment(); }
DeviceFailure injectedFailure() { return state().failure; }

void injectResult(Call call, HRESULT result, int times) {
    auto& q = state().injected[static_cast<size_t>(call)];
    // Appends to what is already queued, so calls with different results can be strung into a
    // sequence. A count of zero or less adds nothing.
    for (int i = 0; i < times; ++i) q.push_back(result);
}

void loseAllSurfaces() {
    // Reaches the surfaces of all DirectDraw objects. The flag alone changes; pixels stay as they
    // are until someone writes to them.
    for (SurfaceObj* s : state().surfaces) s->lost = true;
}

// Also empties the log and the recorded draws. It leaves the recording switch and the backend
// choice alone, and it clears a failure that came from the environment, which then needs
// readEnvironment to return.
void resetInjections() {
    State& s = state();
    s.failure = DeviceFailure::None;
    for (auto& q : s.injected) q.clear();
    s.log.clear();
    s.draws.clear();
}

void setRecording(bool on) {
    // From the first call on, the given value decides alone, and the kind of backend no longer
    // matters for logging.
    state().recordingSet = true;
    state().recordingOn = on;
}
const std::vector<std::string>& recordedCalls() { return state().log; }
void clearRecordedCalls() {
    state().log.clear();
    state().draws.clear();
}
const std::vector<RecordedDraw>& recordedDraws() { return state().draws; }
D3DTLVERTEX RecordedDraw::tl(DWORD i) const {
    D3DTLVERTEX v;
    // Vertices are recorded as raw bytes, so they are read as D3DTLVERTEX only if the draw used
    // exactly that format and `i` is in range. The copy avoids relying on the alignment of the
    // byte buffer.
    if (fvf == D3DFVF_TLVERTEX && i < vertexCount) std::memcpy(&v, vertices.data() + i * sizeof(D3DTLVERTEX), sizeof v);
    return v;
}
// Gives the number that appears as "tex%u" in the log and in recorded draws, with 0 for no
// texture.
unsigned textureId(IDirect3DTexture2* texture) {
    return texture ? static_cast<SurfaceObj*>(texture->Surface())->store.id : 0;
}
// A plain prefix match, so a short prefix catches more than one kind of call: "Blt" also counts
// "BltFast" lines, and "SetTexture" also counts "SetTextureStageState". End the prefix with a
// space to keep them apart. Lines of forced failures, such as "Blt -> ...", are counted as well.
int countCalls(const std::string& prefix) {
    int n = 0;
    for (const std::string& l : state().log)
        if (l.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}
int liveObjects() { return state().live; }

}  // namespace qel::gfx

namespace qel::gfx::detail {

bool recording() {
    State& s = state();
    // An explicit setRecording takes precedence. Without one, the recording backend logs and the
    // GL ones do not.
    if (s.recordingSet) return s.recordingOn;
    return resolvedBackend() == BackendKind::Recording;
}

void record(const std::string& line) {
    // The log keeps growing until clearRecordedCalls or resetInjections empties it, so long runs
    // with recording on should clear it now and then.
    if (recording()) state().log.push_back(line);
}

}  // namespace qel::gfx::detail
