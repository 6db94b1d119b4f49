// A beam duel drawn through the camera's frame: a destroyer with two tracking
// beams against a shielded fighter and a weak one. The world runs headless
// until the weak fighter explodes; that tick is drawn (beams, the shield
// flash and the explosion through the effect passes), written to a PNG, and
// its pixels are checked for the three effects.
//   render_duel egl|sdl|recording out.png
// Exit 0 when all three show, 1 when one is missing, 77 when no device starts.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/beam.h"
#include "game/bodies/defences.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/armed.h"
#include "game/bodies/weapons.h"
#include "game/effects/effects.h"
#include "game/foundation/list.h"
#include "game/scene/renderlist.h"
#include "game/scene/viewport.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/device/startframework.h"
#include "game/shell/device/surfacepng.h"
#include "game/world/worldrender.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

namespace {

// A hull the camera can see: an octahedron of the body's radius in the
// owner's colour (pre-lit vertices in the body's own frame).
void vGiveHull(cssBody* body, uint32_t color) {
    cssMesh* m = body->pAddMesh(0, -1);
    const float r = body->fRadiusMax;
    const D3DVECTOR p[6] = {{r, 0, 0}, {-r, 0, 0}, {0, r * 0.5f, 0}, {0, -r * 0.5f, 0}, {0, 0, r * 1.4f}, {0, 0, -r}};
    for (int i = 0; i < 6; ++i) {
        D3DLVERTEX v;
        v.x = p[i].x, v.y = p[i].y, v.z = p[i].z;
        const uint32_t shade = i == 2 ? 0xFFFFFFFFu : (i == 3 ? 0xFF808080u : 0xFFC0C0C0u);
        v.color = (color & shade) | 0xFF000000u;
        m->vertices.push_back(v);
    }
    m->indices = {4, 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 5, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3};
}

struct Counts {
    int beam = 0, flash = 0, fire = 0;
};

Counts CountEffects(IDirectDrawSurface4* surface, RECT s) {
    Counts c;
    std::vector<unsigned char> rgb;
    if (!Surface_bReadRgb(surface, s, rgb)) return c;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        if (b > 200 && g > 170 && r > 90 && r < 220) ++c.beam;  // the cyan-white beam core
        if (b > 200 && r > 70 && r < 170 && g < 130) ++c.flash;  // the violet dome
        if (r > 180 && g > 60 && g < 210 && b < 110) ++c.fire;  // the orange blast
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    Effects_vInstall();
    World_vInstallCameraRenderer();
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_duel egl|sdl|recording out.png\n");
        return 2;
    }
    std::error_code ec;
    if (const std::filesystem::path folder = std::filesystem::path(argv[2]).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder, ec);
    const std::string kind = argv[1];
    if (kind == "sdl") {
        qel::gfx::setBackend(qel::gfx::BackendKind::Sdl);
    } else {
        qel::window::setHeadlessScreen(1280, 1024);
        qel::gfx::setBackend(kind == "egl" ? qel::gfx::BackendKind::Egl : qel::gfx::BackendKind::Recording);
    }
    auto fw = Framework_pStartWindowed(800, 600);
    if (!fw) {
        std::fprintf(stderr, "render_duel: the device did not start\n");
        return 77;
    }
    g_Settings.Bodies.flag_beam = 1;
    g_Settings.Bodies.flag_shield = 1;
    g_Settings.Bodies.flag_explosion = 1;
    g_Settings.Interface.flag_fog_of_war = 0;
    int rc = 1;
    {
        WorldHarness world(2, 5);
        ArmedTypes armed;
        cssWeaponStats tracking;
        vSetWeaponRow(tracking, "TRACKBEAM", WEAPON_TRACKING_BEAM, 50.0f, 0.01f, 0.02f);  // a point a tick
        TestUnitType beamer(SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f);
        beamer.type.aWeaponSlots[0].pWeapon = &tracking;
        beamer.type.aWeaponSlots[1].pWeapon = &tracking;
        cssBodyModel beamerModel;
        beamerModel.name = "beamer";
        beamerModel.fRadius = 24.0f;
        beamerModel.nodes = {MakeNode("GUN01", MESHALIAS_TRANSFORM, {-8.0f, 2.0f, 14.0f}, {-7.0f, 3.0f, 16.0f}),
                             MakeNode("GUN02", MESHALIAS_TRANSFORM, {7.0f, 2.0f, 14.0f}, {8.0f, 3.0f, 16.0f})};
        TestUnitType weak(SHIP_FIGHTER, LIGHT_FIGHTER, 14.0f, 0.0f, 6.0f, 3.0f, 2.0f);
        cssShip* ship = world.pAddShip(&beamerModel, &beamer.type, 1, {-110, -20, 0}, {100, 0, 0});
        cssShip* shielded = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {90, 50, 0}, {-110, -20, 0});
        cssShip* victim = world.pAddShip(&armed.fighterModel, &weak.type, 0, {70, -70, 0}, {-110, -20, 0});
        vGiveHull(ship, 0xFFE0A060u);
        vGiveHull(shielded, 0xFF70A0E0u);
        vGiveHull(victim, 0xFF70E0A0u);
        BodyRef<cssBodyTransform> victimRef(victim);
        ship->pWeapon->vFire(0, ship, shielded, -1);
        ship->pWeapon->vFire(1, ship, victim, -1);
        int tick = 0;
        while (tick < 200 && !victim->bDestroyed) {
            world.vTick();
            ++tick;
        }
        int explosions = 0, flashes = 0, beams = 0;
        for (cssBodyTransform* b : ExplosionList()) explosions += b->bDestroyed ? 0 : 1;
        for (cssBodyTransform* b : ShieldList()) flashes += b->bDestroyed ? 0 : 1;
        for (cssBodyTransform* b : BeamList()) beams += b->bDestroyed ? 0 : 1;
        std::printf("render_duel: tick %d, beams %d, shield flashes %d, explosions %d\n", tick, beams, flashes,
                    explosions);
        cssNode* bodies = nullptr;
        for (cssBody* b : cssBody::AllBodies())
            if (!b->bDestroyed || b == victim) pAddNodeData(b, bodies);
        victim->iDisplayFlag = 0;  // the wreck is gone; its explosion shows
        cssScene scene(0, 0, 800, 600);
        scene.Camera.vSetPosAngles(D3DVECTOR(-20.0f, 0.0f, -330.0f), D3DVECTOR(0.0f, 0.0f, 0.0f));
        for (int frame = 0; frame < 2; ++frame) {
            if (fw->iBeginFrame() != S_OK) break;
            scene.Camera.vRenderWorld(&scene, bodies);
            fw->iEndFrame();
            if (frame == 1) {
                const bool saved = Surface_bSavePng(fw->m_pddsRenderTarget, fw->m_rcViewportRect, argv[2]);
                const Counts c = CountEffects(fw->m_pddsRenderTarget, fw->m_rcViewportRect);
                std::printf("render_duel: pixels beam %d, shield flash %d, explosion %d\n", c.beam, c.flash, c.fire);
                rc = saved && beams == 2 && flashes == 1 && explosions == 1 && c.beam >= 40 && c.flash >= 40 &&
                             c.fire >= 40
                         ? 0
                         : 1;
            }
            fw->iShowFrame();
        }
        iDeleteNodeList(bodies);
        RenderList_vDestroy();
    }
    Framework_vStop(fw);
    return rc;
}
