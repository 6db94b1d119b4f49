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
#include "game/bodies/testing/demoscene.h"
#include "game/foundation/list.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/viewport.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/device/startframework.h"
#include "game/shell/device/surfacepng.h"
#include "game/shell/devtools/overlay.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"


// The exit code is 0 only when the PNG was written on the second frame. A device that does not
// start, a frame that does not begin and a failed save each give 1.
int main(int argc, char** argv) {
    Effects_vInstall();
    World_vInstallCameraRenderer();
    const char* usage =
        "usage: render_demo egl|sdl|recording OUT.png\n"
        "Draws a test scene of coloured and textured quads with the status overlay through the\n"
        "whole drawing chain and writes it to OUT.png: off screen on OpenGL (egl), in a window\n"
        "(sdl) or on the CPU device (recording).\n";
    // A code of zero or more ends the program here, before any device exists; only a negative one
    // lets the drawing go ahead.
    if (const int code = Framework_iDemoCommandLine(argc, argv, "render_demo", usage); code >= 0) return code;
    auto fw = Framework_pStartWindowed(640, 480);
    if (!fw) {
        std::fprintf(stderr, "render_demo: the device did not start\n");
        return 1;
    }
    g_Settings.Debug.flag_fps = 1;
    // 3661000 ms is 1 hour, 1 minute and 1 second; the clock and the frame count are fixed
    // numbers, so they do not vary from run to run.
    GameClockMs = 3661000;
    SceneFrameCount = 42;
    // Starts as failure, so leaving the loop early at iBeginFrame still reports an error.
    int rc = 1;
    {
        // The device and the scene live in this inner block so that both are destroyed before
        // Framework_vStop runs below it.
        DemoTextureDevice dev;
        int checker = dev.iMakeTexture(0xFFFFD040u, 0xFF4060E0u);
        int stripes = dev.iMakeTexture(0xFF40C040u, 0xFF202020u);
        cssNode* bodies = nullptr;
        cssStates* ship = Presets_pFind("StatesShip0");
        // Coloured quads (texture handle 0: no texture) and textured ones.
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, -5.0f, 2.5f, 10.0f, 4.0f, 0xFFFF3030u, 0, 0);
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, 0.0f, 2.5f, 10.0f, 4.0f, 0xFF30FF30u, 0, 0);
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, 5.0f, 2.5f, 10.0f, 4.0f, 0xFF3030FFu, 0, 0);
        // The two textured quads are plain white, unlike the three above, which have a colour of
        // their own and no texture.
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, -2.5f, -2.5f, 10.0f, 4.0f, 0xFFFFFFFFu, checker, 0);
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, 2.5f, -2.5f, 10.0f, 4.0f, 0xFFFFFFFFu, stripes, 0);
        cssScene scene(0, 0, 640, 480);
        scene.Camera.vSetPosAngles(D3DVECTOR(0.0f, 0.0f, -10.0f), D3DVECTOR(0.0f, 0.0f, 0.0f));
        for (int frame = 0; frame < 2; ++frame) {
            if (fw->iBeginFrame() != S_OK) break;
            scene.Camera.vRenderWorld(&scene, bodies);
            fw->iEndFrame();
            App_vDrawOverlays();
            // The save comes after the overlays, so they are in the picture, and before
            // iShowFrame, while the render target still holds this frame. Only the second of the
            // two frames is saved.
            if (frame == 1) rc = Surface_bSavePng(fw->m_pddsRenderTarget, fw->m_rcViewportRect, argv[2]) ? 0 : 1;
            fw->iShowFrame();
        }
        vFreeDemoBodies(bodies);
        RenderList_vDestroy();
    }
    Framework_vStop(fw);
    return rc;
}
