/*
 * Runs a pair of callbacks, a test and a change, over a bitmap's pixels in place, and installs
 * that pass for the surface loader. The callbacks see blue, green, red bytes at either depth:
 * 24-bit pixels directly, 16-bit ones through a temporary triple.
 */
#include "game/frontend/surfacepixels.h"

#include "platform/base/byteorder.h"

#include "game/foundation/installed.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/device/offscreen.h"

namespace {

// A 24-bit triple packed into 5-5-5 with the lowest bit of each channel
// cleared.
uint16_t uPack16(const BYTE* bgr) {
    // Red keeps its top four bits, which land in bits 11 to 14. White, 0x7FFF, unpacks to 0xF8 in
    // each channel and packs to 0x7BDE.
    const unsigned blue = bgr[0], green = bgr[1], red = bgr[2];
    return static_cast<uint16_t>((((red / 16) * 64 | ((green >> 3) & 0x1E)) << 5) | ((blue >> 3) & 0x1E));
}

void vUnpack16(uint16_t v, BYTE* bgr) {
    bgr[0] = static_cast<BYTE>((v & 0x1F) << 3);
    bgr[1] = static_cast<BYTE>(((v >> 5) & 0x1F) << 3);
    bgr[2] = static_cast<BYTE>(((v >> 10) & 0x1F) << 3);
}

class FrontEndPixelPass final : public SurfacePixelPass {
public:
    void vProcess(DibImage* bitmap, SurfacePixelTest test, SurfacePixelApply apply) override {
        Anim2D_vProcessBitmapPixels(bitmap, test, apply);
    }
};

}  // namespace

void Anim2D_vProcessBitmapPixels(DibImage* bitmap, SurfacePixelTest test, SurfacePixelApply apply) {
    if (!bitmap || !bitmap->bValid || !test || !apply) return;
    const int bits = bitmap->header.biBitCount;
    if (bits != 16 && bits != 24) return;
    const int w = bitmap->width(), h = bitmap->height();
    if (bitmap->pixels.size() < static_cast<size_t>(bitmap->stride()) * static_cast<size_t>(h)) return;
    for (int y = 0; y < h; ++y) {
        BYTE* row = bitmap->row(y);
        for (int x = 0; x < w; ++x) {
            if (bits == 24) {
                BYTE* bgr = row + 3 * x;
                if (test(bgr)) apply(bgr);
                continue;
            }
            BYTE* p = row + 2 * x;
            BYTE bgr[3];
            vUnpack16(qel::readLE16(p), bgr);
            if (test(bgr)) apply(bgr);
            // Packed back even when test said no, so a pixel that apply did not touch can still
            // change.
            const uint16_t v = uPack16(bgr);
            qel::writeLE16(p, v);
        }
    }
}

void FE_vInstallPixelPass() {
    // Static, because the installed pointer has to outlive this call.
    static FrontEndPixelPass pass;
    qel::Installed<SurfacePixelPass>::install(&pass);
}
