// Pixels on the CPU: the recording backend, and the CPU side every backend
// shares (Lock shows these pixels).
#include "platform/gfx/backend.h"
#include "platform/gfx/gfx.h"

#include "platform/base/strings.h"

#include <algorithm>
#include <cstring>

namespace qel::gfx::detail {

void setDefaultFormat(SurfaceStore& s) {
    DDPIXELFORMAT& pf = s.format;
    if (s.isZ || ((pf.dwFlags & DDPF_RGB) && pf.dwRGBBitCount == s.bpp && pf.dwRBitMask)) return;
    pf = rgbFormat(s.bpp);
}

void allocateCpu(SurfaceStore& s) {
    setDefaultFormat(s);
    s.pitch = static_cast<LONG>(((s.width * (s.bpp / 8)) + 3u) & ~3u);
    // A new block, zero as it comes (see ZeroedPixelAllocator).
    s.pixels = decltype(s.pixels)(static_cast<size_t>(s.pitch) * s.height);
}

namespace {
int lowBit(uint32_t m) {
    int n = 0;
    while (m && !(m & 1u)) {
        m >>= 1;
        ++n;
    }
    return n;
}
int bitCount(uint32_t m) {
    int n = 0;
    for (; m; m &= m - 1) ++n;
    return n;
}
// 8-bit channel value into a mask.
uint32_t packChannel(uint32_t v8, uint32_t mask) {
    if (!mask) return 0;
    int bits = bitCount(mask);
    uint32_t v = bits >= 8 ? v8 << (bits - 8) : v8 >> (8 - bits);
    return (v << lowBit(mask)) & mask;
}
// A mask's value widened to 8 bits by repeating its high bits.
uint32_t unpackChannel(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0xFF;
    int bits = bitCount(mask);
    uint32_t v = (pixel & mask) >> lowBit(mask);
    if (bits >= 8) return v >> (bits - 8);
    uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
        out = (out << bits) | v;
        filled += bits;
    }
    return out >> (filled - 8);
}
}  // namespace

uint32_t packColor(const SurfaceStore& s, D3DCOLOR c) {
    const DDPIXELFORMAT& pf = s.format;
    if (!(pf.dwFlags & DDPF_RGB)) return c;
    uint32_t v = packChannel((c >> 16) & 0xFF, pf.dwRBitMask) | packChannel((c >> 8) & 0xFF, pf.dwGBitMask) |
                 packChannel(c & 0xFF, pf.dwBBitMask);
    if (pf.dwFlags & DDPF_ALPHAPIXELS) v |= packChannel((c >> 24) & 0xFF, pf.dwRGBAlphaBitMask);
    return v;
}

D3DCOLOR unpackColor(const SurfaceStore& s, const uint8_t* p) {
    uint32_t v = s.bpp == 16 ? static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
                             : static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                   (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    const DDPIXELFORMAT& pf = s.format;
    if (!(pf.dwFlags & DDPF_RGB)) return v;
    uint32_t a = (pf.dwFlags & DDPF_ALPHAPIXELS) ? unpackChannel(v, pf.dwRGBAlphaBitMask) : 0xFF;
    return (a << 24) | (unpackChannel(v, pf.dwRBitMask) << 16) | (unpackChannel(v, pf.dwGBitMask) << 8) |
           unpackChannel(v, pf.dwBBitMask);
}

DWORD fvfStride(DWORD fvf) {
    DWORD pos = fvf & D3DFVF_POSITION_MASK;
    DWORD n = 0;
    if (pos == D3DFVF_XYZ)
        n = 12;
    else if (pos == D3DFVF_XYZRHW)
        n = 16;
    else
        return 0;
    if (fvf & D3DFVF_RESERVED0) return 0;
    if (fvf & D3DFVF_NORMAL) {
        if (pos == D3DFVF_XYZRHW) return 0;
        n += 12;
    }
    if (fvf & D3DFVF_RESERVED1) n += 4;
    if (fvf & D3DFVF_DIFFUSE) n += 4;
    if (fvf & D3DFVF_SPECULAR) n += 4;
    DWORD tex = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (tex > 2) return 0;
    if (fvf & ~(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                D3DFVF_TEXCOUNT_MASK))
        return 0;
    return n + tex * 8;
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

// Every frame clears the whole screen and depth buffer: the first row is
// written pixel by pixel and copied to the others, in blocks that double.
void cpuFill(SurfaceStore& s, RECT r, uint32_t packed) {
    if (!clipRect(s, r)) return;
    const size_t bytes = s.bpp / 8;
    if (bytes != 2 && bytes != 4) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            uint8_t* row = s.pixels.data() + y * s.pitch;
            for (LONG x = r.left; x < r.right; ++x) storePixel(s, row + x * static_cast<LONG>(bytes), packed);
        }
        return;
    }
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * bytes;
    uint8_t* first = s.pixels.data() + static_cast<size_t>(r.top) * s.pitch + static_cast<size_t>(r.left) * bytes;
    storePixel(s, first, packed);
    for (size_t done = bytes; done < rowBytes;) {
        const size_t n = std::min(done, rowBytes - done);
        std::memcpy(first + done, first, n);
        done += n;
    }
    for (LONG y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(first + static_cast<size_t>(y - r.top) * s.pitch, first, rowBytes);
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
    // A copy at the same size between two surfaces of one format (every
    // frame's present) moves whole rows: the pixels that fall inside both
    // surfaces form one run in each row.
    const bool rowCopy = dw == sw && db == sb && &dst != &src;
    LONG runFirst = 0, runEnd = 0;
    if (rowCopy) {
        runFirst = std::max<LONG>({0, -d.left, -s.left});
        runEnd = std::min<LONG>({dw, static_cast<LONG>(dst.width) - d.left, static_cast<LONG>(src.width) - s.left});
    }
    for (LONG y = 0; y < dh; ++y) {
        LONG dy = d.top + y;
        if (dy < 0 || dy >= static_cast<LONG>(dst.height)) continue;
        LONG sy = s.top + static_cast<LONG>((static_cast<int64_t>(y) * sh) / dh);
        if (sy < 0 || sy >= static_cast<LONG>(src.height)) continue;
        if (rowCopy) {
            if (runFirst < runEnd)
                std::memcpy(dst.pixels.data() + dy * dst.pitch + (d.left + runFirst) * db,
                            src.pixels.data() + sy * src.pitch + (s.left + runFirst) * sb,
                            static_cast<size_t>(runEnd - runFirst) * static_cast<size_t>(db));
            continue;
        }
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

bool inColorKey(const SurfaceStore& src, const uint8_t* pixel) {
    uint32_t v = 0;
    std::memcpy(&v, pixel, src.bpp / 8);
    const uint32_t lo = src.srcKey.dwColorSpaceLowValue, hi = src.srcKey.dwColorSpaceHighValue;
    return v >= lo && v <= std::max(lo, hi);
}

namespace {
uint32_t keyedCopyValue(const SurfaceStore& dst, const SurfaceStore& src, const uint8_t* pixel) {
    uint32_t v = 0;
    if (src.bpp == dst.bpp) {
        std::memcpy(&v, pixel, src.bpp / 8);
        return v;
    }
    return packColor(dst, unpackColor(src, pixel));
}
}  // namespace

D3DCOLOR keyedCopyColor(const SurfaceStore& dst, const SurfaceStore& src, const uint8_t* pixel) {
    const uint32_t v = keyedCopyValue(dst, src, pixel);
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    return unpackColor(dst, bytes);
}

void cpuKeyedBlt(SurfaceStore& dst, LONG x, LONG y, const SurfaceStore& src, RECT r) {
    const int sb = static_cast<int>(src.bpp / 8), db = static_cast<int>(dst.bpp / 8);
    for (LONG j = 0; j < r.bottom - r.top; ++j) {
        const uint8_t* sp = src.pixels.data() + (r.top + j) * src.pitch + r.left * sb;
        uint8_t* dp = dst.pixels.data() + (y + j) * dst.pitch + x * db;
        for (LONG i = 0; i < r.right - r.left; ++i, sp += sb, dp += db) {
            if (inColorKey(src, sp)) continue;
            const uint32_t out = keyedCopyValue(dst, src, sp);
            std::memcpy(dp, &out, static_cast<size_t>(db));
        }
    }
}

void Backend::keyedBlt(SurfaceStore& dst, LONG x, LONG y, SurfaceStore& src, RECT r) {
    cpuKeyedBlt(dst, x, y, src, r);
}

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
