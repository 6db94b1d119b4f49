// Pixels on the CPU: the recording backend, and the CPU side every backend
// shares (Lock shows these pixels).
#include "platform/gfx/backend.h"

#include "platform/base/strings.h"

#include <algorithm>
#include <cstring>

namespace qel::gfx::detail {

void allocateCpu(SurfaceStore& s) {
    s.pitch = static_cast<LONG>(((s.width * (s.bpp / 8)) + 3u) & ~3u);
    s.pixels.assign(static_cast<size_t>(s.pitch) * s.height, 0);
}

uint32_t packColor(const SurfaceStore& s, D3DCOLOR c) {
    if (s.bpp == 16) {
        uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    }
    return c;
}

D3DCOLOR unpackColor(const SurfaceStore& s, const uint8_t* p) {
    if (s.bpp == 16) {
        uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
        uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
        r = (r << 3) | (r >> 2);
        g = (g << 2) | (g >> 4);
        b = (b << 3) | (b >> 2);
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

static bool clipRect(const SurfaceStore& s, RECT& r) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, static_cast<LONG>(s.width));
    r.bottom = std::min<LONG>(r.bottom, static_cast<LONG>(s.height));
    return r.left < r.right && r.top < r.bottom;
}

static void storePixel(SurfaceStore& s, uint8_t* p, uint32_t v) {
    if (s.bpp == 16) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    } else {
        std::memcpy(p, &v, 4);
    }
}

void cpuFill(SurfaceStore& s, RECT r, uint32_t packed) {
    if (!clipRect(s, r)) return;
    int bytes = static_cast<int>(s.bpp / 8);
    for (LONG y = r.top; y < r.bottom; ++y) {
        uint8_t* row = s.pixels.data() + y * s.pitch;
        for (LONG x = r.left; x < r.right; ++x) storePixel(s, row + x * bytes, packed);
    }
}

void cpuFillZ(SurfaceStore& s, RECT r, float z) {
    z = std::clamp(z, 0.0f, 1.0f);
    uint32_t v = s.bpp == 16 ? static_cast<uint32_t>(z * 65535.0f + 0.5f)
                             : static_cast<uint32_t>(static_cast<double>(z) * 4294967295.0 + 0.5);
    cpuFill(s, r, v);
}

void cpuStretch(SurfaceStore& dst, RECT d, const SurfaceStore& src, RECT s) {
    LONG dw = d.right - d.left, dh = d.bottom - d.top;
    LONG sw = s.right - s.left, sh = s.bottom - s.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    int db = static_cast<int>(dst.bpp / 8), sb = static_cast<int>(src.bpp / 8);
    for (LONG y = 0; y < dh; ++y) {
        LONG dy = d.top + y;
        if (dy < 0 || dy >= static_cast<LONG>(dst.height)) continue;
        LONG sy = s.top + static_cast<LONG>((static_cast<int64_t>(y) * sh) / dh);
        if (sy < 0 || sy >= static_cast<LONG>(src.height)) continue;
        for (LONG x = 0; x < dw; ++x) {
            LONG dx = d.left + x;
            if (dx < 0 || dx >= static_cast<LONG>(dst.width)) continue;
            LONG sx = s.left + static_cast<LONG>((static_cast<int64_t>(x) * sw) / dw);
            if (sx < 0 || sx >= static_cast<LONG>(src.width)) continue;
            const uint8_t* sp = src.pixels.data() + sy * src.pitch + sx * sb;
            uint8_t* dp = dst.pixels.data() + dy * dst.pitch + dx * db;
            if (db == sb)
                std::memcpy(dp, sp, static_cast<size_t>(db));
            else
                storePixel(dst, dp, packColor(dst, unpackColor(src, sp)));
        }
    }
}

void Backend::clear(SurfaceStore* target, SurfaceStore* z, const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color,
                    float depth, DWORD) {
    for (const RECT& r : rects) {
        if ((flags & D3DCLEAR_TARGET) && target) cpuFill(*target, r, packColor(*target, color));
        if ((flags & D3DCLEAR_ZBUFFER) && z) cpuFillZ(*z, r, depth);
    }
}

void Backend::blt(SurfaceStore& dst, RECT d, SurfaceStore& src, RECT s) { cpuStretch(dst, d, src, s); }

void Backend::fill(SurfaceStore& dst, RECT d, D3DCOLOR color) { cpuFill(dst, d, color); }

namespace {
class RecordingBackend final : public Backend {
public:
    BackendKind kind() const override { return BackendKind::Recording; }
    void present(SurfaceStore& primary, const RECT* screenRect) override {
        record(screenRect ? "Present " + qel::format("(%d,%d,%d,%d)", screenRect->left, screenRect->top,
                                                     screenRect->right, screenRect->bottom)
                          : std::string("Present"));
    }
};
}  // namespace

std::shared_ptr<Backend> makeRecordingBackend() { return std::make_shared<RecordingBackend>(); }

}  // namespace qel::gfx::detail
