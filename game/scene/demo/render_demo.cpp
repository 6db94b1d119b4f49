// Draws a test scene of coloured and textured quads through the whole chain
// (framework, camera frame, render list, state cache, device) with the status
// overlay on top, and writes the screen to a PNG file.
//   render_demo egl|sdl|recording out.png
#include "game/effects/effects.h"
#include "game/world/worldrender.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/list.h"
#include "game/scene/testing/demoscene.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/viewport.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/devtools/overlay.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

#include <zlib.h>

namespace {

// Appends the most significant byte first, the order PNG uses for its numbers, whatever the host's
// own order is: 640 (0x280) becomes 00 00 02 80.
void vPutBE32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Builds the chunk in memory as length, type, data and checksum, then writes it in one go. Exactly
// four characters are taken from type, so it must hold at least that many.
void vChunk(FILE* f, const char* type, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> buf;
    vPutBE32(buf, static_cast<uint32_t>(data.size()));
    buf.insert(buf.end(), type, type + 4);
    buf.insert(buf.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the length field, hence the 4 bytes
    // skipped. For the empty IEND chunk it still runs over the four type letters.
    uLong crc = crc32(0L, buf.data() + 4, static_cast<uInt>(buf.size() - 4));
    vPutBE32(buf, static_cast<uint32_t>(crc));
    std::fwrite(buf.data(), 1, buf.size(), f);
}

// An RGB PNG of w x h pixels (rows of 3 bytes per pixel).
bool bWritePng(const char* path, int w, int h, const std::vector<unsigned char>& rgb) {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(h) * (static_cast<size_t>(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        // Each PNG row starts with a filter byte, and 0 means the pixels follow unfiltered. It is
        // the + 1 in the reserve: 640 x 480 pixels take 480 * 1921 = 922080 bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<ptrdiff_t>(y) * w * 3,
                   rgb.begin() + static_cast<ptrdiff_t>(y + 1) * w * 3);
    }
    // compress takes size as the room available and returns in it the bytes written, so z must be
    // cut to it before vChunk derives the IDAT length from z.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> z(size);
    if (compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
    z.resize(size);
    // Opened only after compression succeeded, so a failure there leaves an existing file as it
    // was. Binary mode keeps newline translation away from the bytes.
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(kSig, 1, 8, f);
    std::vector<unsigned char> ihdr;
    vPutBE32(ihdr, static_cast<uint32_t>(w));
    vPutBE32(ihdr, static_cast<uint32_t>(h));
    // Eight bits per channel, colour type 2 (RGB without alpha), the standard compression and
    // filter methods, no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    vChunk(f, "IHDR", ihdr);
    vChunk(f, "IDAT", z);
    vChunk(f, "IEND", {});
    std::fclose(f);
    return true;
}

// Saves the rectangle of a surface (what the frame presents); 0 on success.
int iSaveSurface(IDirectDrawSurface4* surface, RECT s, const char* path) {
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    // The whole surface is locked rather than the rectangle, so x and y below count from the
    // surface's own corner.
    if (!surface || surface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return 1;
    int w = s.right - s.left, h = s.bottom - s.top;
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(w) * h * 3);
    for (int y = s.top; y < s.bottom; ++y)
        for (int x = s.left; x < s.right; ++x) {
            uint32_t v = 0;
            if (d.ddpfPixelFormat.dwRGBBitCount == 16) {
                uint16_t p;
                std::memcpy(&p, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 2, 2);
                // Moves 5-6-5 bits to the top of each 8-bit channel and leaves the low bits 0:
                // 0xF81F becomes 0xF800F8, so full red reads 248, not 255.
                v = ((p & 0xF800u) << 8) | ((p & 0x07E0u) << 5) | ((p & 0x001Fu) << 3);
            } else {
                // Any other depth is read as four bytes per pixel; the top byte is dropped when
                // the channels are pushed.
                std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
            }
            rgb.push_back(static_cast<unsigned char>(v >> 16));
            rgb.push_back(static_cast<unsigned char>(v >> 8));
            rgb.push_back(static_cast<unsigned char>(v));
        }
    surface->Unlock(nullptr);
    return bWritePng(path, w, h, rgb) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Effects_vInstall();
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_demo egl|sdl|recording out.ppm\n");
        return 2;
    }
    std::string kind = argv[1];
    if (kind == "sdl") {
        qel::gfx::setBackend(qel::gfx::BackendKind::Sdl);
    } else {
        qel::window::setHeadlessScreen(1280, 1024);
        // Any kind other than "sdl" and "egl" ends up here as the recording backend, without an
        // error.
        qel::gfx::setBackend(kind == "egl" ? qel::gfx::BackendKind::Egl : qel::gfx::BackendKind::Recording);
    }
    g_FrameworkConfig.screen_width = 640;
    g_FrameworkConfig.screen_height = 480;
    g_FrameworkConfig.center_window = 1;
    AppMode = 2;
    auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
    auto fw = std::make_unique<cssDXFramework>(instance);
    // The global only borrows the framework. fw owns it, which is why the global is cleared after
    // the reset at the end.
    g_pDXFramework = fw.get();
    if (fw->Initialize3DEnvironment(instance) != S_OK) {
        std::fprintf(stderr, "render_demo: the device did not start\n");
        return 1;
    }
    g_Settings.Debug.flag_fps = 1;
    GameClockMs = 3661000;
    SceneFrameCount = 42;
    // Stays 1, a failure, unless the second frame is reached and its picture is written.
    int rc = 1;
    {
        // Declared inside the block so that the textures' device and the scene are destroyed
        // before Cleanup3DEnvironment takes the 3D environment down.
        DemoTextureDevice dev;
        int checker = dev.iMakeTexture(0xFFFFD040u, 0xFF4060E0u);
        int stripes = dev.iMakeTexture(0xFF40C040u, 0xFF202020u);
        cssNode* bodies = nullptr;
        cssStates* ship = Presets_pFind("StatesShip0");
        // Coloured quads (texture handle 0: no texture) and textured ones.
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, -5.0f, 2.5f, 10.0f, 4.0f, 0xFFFF3030u, 0, 0);
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, 0.0f, 2.5f, 10.0f, 4.0f, 0xFF30FF30u, 0, 0);
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, 5.0f, 2.5f, 10.0f, 4.0f, 0xFF3030FFu, 0, 0);
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, -2.5f, -2.5f, 10.0f, 4.0f, 0xFFFFFFFFu, checker, 0);
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, 2.5f, -2.5f, 10.0f, 4.0f, 0xFFFFFFFFu, stripes, 0);
        cssScene scene(0, 0, 640, 480);
        scene.Camera.vSetPosAngles(D3DVECTOR(0.0f, 0.0f, -10.0f), D3DVECTOR(0.0f, 0.0f, 0.0f));
        for (int frame = 0; frame < 2; ++frame) {
            if (fw->iBeginFrame() != S_OK) break;
            World_vRenderCamera(&scene.Camera, &scene, bodies);
            fw->iEndFrame();
            // The overlays go on after the scene's frame has ended but before the save, so the
            // picture contains them.
            App_vDrawOverlays();
            // Only the second frame is saved, and before iShowFrame, while the render target still
            // holds what was just drawn.
            if (frame == 1) rc = iSaveSurface(fw->m_pddsRenderTarget, fw->m_rcViewportRect, argv[2]);
            fw->iShowFrame();
        }
        // Both frames draw the same bodies, so they are freed only after the loop; a failed
        // iBeginFrame also leads here.
        vFreeDemoBodies(bodies);
        RenderList_vDestroy();
    }
    fw->Cleanup3DEnvironment();
    fw.reset();
    g_pDXFramework = nullptr;
    return rc;
}
