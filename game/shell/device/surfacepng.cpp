/*
 * Copies a rectangle of a DirectDraw surface into packed RGB rows and writes such rows as a PNG
 * file. Surface_bSavePng joins the two halves, which agree on top-down rows of three bytes per
 * pixel without padding. The whole file is put together in memory and handed over in one write at
 * the end, so a bad size or a failed compression leaves the disk untouched.
 */
#include "game/shell/device/surfacepng.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "platform/fs/fs.h"

namespace {

void vPutBE32(std::vector<unsigned char>& out, uint32_t v) {
    // PNG stores numbers with the high byte first: 258 becomes 0, 0, 1, 2.
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void vChunk(std::vector<unsigned char>& file, const char* type, const std::vector<unsigned char>& data) {
    const size_t start = file.size();
    vPutBE32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the length, hence the 4 bytes skipped. For
    // the empty IEND chunk it covers just the type.
    const uLong crc = crc32(0L, file.data() + start + 4, static_cast<uInt>(file.size() - start - 4));
    vPutBE32(file, static_cast<uint32_t>(crc));
}

}  // namespace

bool Png_bWrite(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
    // The product is formed in size_t because it could overflow an int. A longer buffer is
    // accepted and its tail ignored.
    if (w <= 0 || h <= 0 || rgb.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 3) return false;
    std::vector<unsigned char> raw;
    // Each row carries one filter byte before its pixels: a 2 x 2 picture needs 2 * (6 + 1) = 14
    // bytes.
    raw.reserve(static_cast<size_t>(h) * (static_cast<size_t>(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgb.begin() + static_cast<ptrdiff_t>(y) * w * 3,
                   rgb.begin() + static_cast<ptrdiff_t>(y + 1) * w * 3);
    }
    // The buffer starts at the worst-case size; compress then sets size to the bytes really used,
    // and the vector is cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> z(size);
    if (compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
    z.resize(size);
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    vPutBE32(ihdr, static_cast<uint32_t>(w));
    vPutBE32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    vChunk(file, "IHDR", ihdr);
    vChunk(file, "IDAT", z);
    vChunk(file, "IEND", {});
    return qel::fs::writeFileAtomic(path, file.data(), file.size());
}

// The rectangle is not clipped, so it must lie inside the surface. An empty one succeeds with no
// pixels, which Png_bWrite then refuses.
bool Surface_bReadRgb(IDirectDrawSurface4* surface, RECT s, std::vector<unsigned char>& rgb) {
    rgb.clear();
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    if (!surface || surface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return false;
    const int w = s.right - s.left, h = s.bottom - s.top;
    rgb.reserve(static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0) * 3);
    for (int y = s.top; y < s.bottom; ++y)
        for (int x = s.left; x < s.right; ++x) {
            uint32_t v = 0;
            if (d.ddpfPixelFormat.dwRGBBitCount == 16) {
                uint16_t p;
                std::memcpy(&p, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 2, 2);
                // Moves the 5-6-5 fields to the top of their bytes and leaves the low bits zero,
                // so white 0xFFFF becomes 0xF8FCF8.
                v = ((p & 0xF800u) << 8) | ((p & 0x07E0u) << 5) | ((p & 0x001Fu) << 3);
            } else {
                std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
            }
            rgb.push_back(static_cast<unsigned char>(v >> 16));
            rgb.push_back(static_cast<unsigned char>(v >> 8));
            rgb.push_back(static_cast<unsigned char>(v));
        }
    surface->Unlock(nullptr);
    return true;
}

bool Surface_bSavePng(IDirectDrawSurface4* surface, RECT s, const std::string& path) {
    std::vector<unsigned char> rgb;
    if (!Surface_bReadRgb(surface, s, rgb)) return false;
    return Png_bWrite(path, s.right - s.left, s.bottom - s.top, rgb);
}
