// A beam duel drawn through the camera's frame: the sample Vazod destroyer
// with two tracking beams against a shielded Zavuruzi heavy fighter and a weak
// light fighter. The world runs headless
// until the weak fighter explodes; that tick is drawn (beams, the shield
// flash and the explosion through the effect passes), written to a PNG, and
// its pixels are checked for the three effects.
//   render_duel egl|sdl|recording out.png
// Exit 0 when all three show, 1 when one is missing, 77 when no device starts.
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/bodies/beam.h"
#include "game/bodies/defences.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/bodies/weapons.h"
#include "game/effects/effects.h"
#include "game/foundation/list.h"
#include "game/scene/renderlist.h"
#include "game/scene/viewport.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/device/startframework.h"
#include "game/shell/device/surfacepng.h"
#include "game/world/testing/armed.h"
#include "game/world/worldrender.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tools/qel-pod/samples.h"

namespace {

// One texel of a 24-bit bottom-up BMP of the sample textures (grey when the
// picture is not one).
uint32_t uTexel(const std::vector<unsigned char>& bmp, float u, float v) {
    auto rd32 = [&](size_t at) {
        return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16 | uint32_t(bmp[at + 3]) << 24;
    };
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || bmp[28] != 24) return 0x808080u;
    const int w = int(rd32(18)), h = int(rd32(22));
    const size_t off = rd32(10), stride = (size_t(w) * 3 + 3) & ~size_t(3);
    if (w <= 0 || h <= 0 || off + stride * size_t(h) > bmp.size()) return 0x808080u;
    const int x = std::clamp(int(std::floor((u - std::floor(u)) * float(w))), 0, w - 1);
    const int y = std::clamp(int(std::floor((v - std::floor(v)) * float(h))), 0, h - 1);
    const unsigned char* p = &bmp[off + size_t(h - 1 - y) * stride + size_t(x) * 3];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The sample ship `file` ("dstr01.pod") as the body's hull: every part of its
// description with geometry, pre-lit by one light in its texture's colours
// (glowing parts at full brightness), made as large as the body. False when
// the sample cannot be built.
bool bGiveSampleHull(cssBody* body, const char* file) {
    const podw::SampleModel* sample = nullptr;
    for (const podw::SampleModel& m : podw::SampleModels())
        if (m.file == file) sample = &m;
    podw::Model model;
    std::string error;
    if (!sample || !podw::bParseDescription(sample->description, model, error)) {
        std::fprintf(stderr, "render_duel: the sample ship %s: %s\n", file, error.c_str());
        return false;
    }
    std::map<std::string, std::vector<unsigned char>> textures;
    for (podw::SampleTexture& t : podw::SampleTextures()) textures[t.file] = std::move(t.bmp);
    D3DVECTOR lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const podw::Submesh& sm : model.submeshes)
        for (const PodVertex& v : sm.vertices)
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)},
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    if (lo.x > hi.x) return false;
    const D3DVECTOR centre = (lo + hi) * 0.5f, extent = hi - lo;
    const float radius = 0.5f * std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
    const float scale = body->fRadiusMax / std::max(radius, 1e-3f);
    const D3DVECTOR light(0.35f, 0.75f, -0.56f);  // towards the light, in the ship's frame
    cssMesh* m = body->pAddMesh(0, -1);
    for (const podw::Submesh& sm : model.submeshes) {
        if (sm.vertices.empty() || sm.name.find(':') != std::string::npos) continue;  // mount points
        if (m->vertices.size() + sm.vertices.size() > 65535) break;
        const bool glow = sm.name.find('*') != std::string::npos;
        const auto tex = textures.find(sm.texture);
        const auto base = static_cast<WORD>(m->vertices.size());
        for (const PodVertex& pv : sm.vertices) {
            D3DLVERTEX v;
            v.x = (pv.x - centre.x) * scale;
            v.y = (pv.y - centre.y) * scale;
            v.z = (pv.z - centre.z) * scale;
            const float lambert = std::max(0.0f, pv.nx * light.x + pv.ny * light.y + pv.nz * light.z);
            const float k = glow ? 1.0f : 0.5f + 0.9f * lambert;
            const uint32_t t = tex != textures.end() ? uTexel(tex->second, pv.tu, pv.tv) : 0x909090u;
            auto ch = [&](int shift) { return uint32_t(std::min(255.0f, float((t >> shift) & 0xFF) * k)) << shift; };
            v.color = 0xFF000000u | ch(16) | ch(8) | ch(0);
            v.tu = pv.tu, v.tv = pv.tv;
            m->vertices.push_back(v);
        }
        for (uint16_t i : sm.indices) m->indices.push_back(static_cast<WORD>(base + i));
    }
    return !m->indices.empty();
}

// Distinct colours of a picture.
size_t iColours(IDirectDrawSurface4* surface, RECT s) {
    std::vector<unsigned char> rgb;
    if (!Surface_bReadRgb(surface, s, rgb)) return 0;
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) seen.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return seen.size();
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
        if (r > 225 && g > 60 && g < 210 && b < 110) ++c.fire;  // the hot orange blast (brighter than any hull)
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    Effects_vInstall();
    World_vInstallCameraRenderer();
    const char* usage =
        "usage: render_duel egl|sdl|recording OUT.png\n"
        "Runs a beam duel of the sample ships until the weak fighter explodes and draws that\n"
        "tick: off screen on OpenGL (egl), in a window (sdl) or on the CPU device (recording).\n"
        "Exit 0 when the beams, the shield flash and the explosion all show, 1 when one is\n"
        "missing, 77 when no device starts.\n";
    if (const int code = Framework_iDemoCommandLine(argc, argv, "render_duel", usage); code >= 0) return code;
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
        // The sample ships: a Vazod destroyer against Zavuruzi fighters.
        if (!bGiveSampleHull(ship, "dstr01.pod") || !bGiveSampleHull(shielded, "ehfgt01.pod") ||
            !bGiveSampleHull(victim, "elfgt01.pod")) {
            world.vClear();
            Framework_vStop(fw);
            return 1;
        }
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
        scene.Camera.vSetPosAngles(D3DVECTOR(-15.0f, -5.0f, -275.0f), D3DVECTOR(0.0f, 0.0f, 0.0f));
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
        // The explosion and the beams each alone, without the ships, beside the
        // picture ("<out>-explosion.png", "<out>-beams.png"): each a glow of many
        // colours, not a few flat ones.
        std::vector<int> shown;
        for (cssBody* b : cssBody::AllBodies()) shown.push_back(b->iDisplayFlag), b->iDisplayFlag = 0;
        const std::string stem = std::filesystem::path(argv[2]).replace_extension().string();
        for (const char* part : {"explosion", "beams"}) {
            const bool explosion = std::strcmp(part, "explosion") == 0;
            g_Settings.Bodies.flag_explosion = explosion ? 1 : 0;
            g_Settings.Bodies.flag_beam = explosion ? 0 : 1;
            g_Settings.Bodies.flag_shield = 0;
            // Two frames, as above: the picture read back is the one drawn last.
            bool drawn = true;
            for (int frame = 0; frame < 2 && drawn; ++frame) {
                if (frame == 1) fw->iShowFrame();
                drawn = fw->iBeginFrame() == S_OK;
                if (drawn) scene.Camera.vRenderWorld(&scene, bodies), fw->iEndFrame();
            }
            if (!drawn) break;
            const std::string path = stem + "-" + part + ".png";
            const size_t colours = iColours(fw->m_pddsRenderTarget, fw->m_rcViewportRect);
            const bool saved = Surface_bSavePng(fw->m_pddsRenderTarget, fw->m_rcViewportRect, path);
            std::printf("render_duel: %s alone: %zu colours\n", part, colours);
            if (!saved || colours < 64) rc = 1;
            fw->iShowFrame();
        }
        size_t i = 0;
        for (cssBody* b : cssBody::AllBodies()) b->iDisplayFlag = shown[i++];
        iDeleteNodeList(bodies);
        RenderList_vDestroy();
        // The ships go before the unit types they point at (the wreck too,
        // once nothing holds it).
        victimRef.vSet(nullptr);
        world.vClear();
    }
    Framework_vStop(fw);
    return rc;
}
