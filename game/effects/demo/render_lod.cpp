// Draws three ships that carry a model instance of two models, near, middle
// and far, through the world's visibility step and renderer, and writes the
// screen to a PNG file. Model 0 is a red hull with a yellow booster flame
// ("BOST") behind it and a grey wing; model 1 is a coarse blue hull. The near
// ship draws model 0 whole; the far ones draw model 1 with model 0's flame.
//   render_lod egl|sdl|recording out.png
#include <cstdio>
#include <memory>
#include <vector>

#include "game/bodies/body.h"
#include "game/effects/effects.h"
#include "game/foundation/list.h"
#include "game/models/object.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/scene/viewport.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/device/startframework.h"
#include "game/shell/device/surfacepng.h"
#include "game/world/world.h"
#include "game/world/worldrender.h"

namespace {

// A pre-lit mesh of the given points and triangles in one colour.
cssMesh* pMesh(cssStatesObject* owner, const char* name, const std::vector<D3DVECTOR>& points,
               const std::vector<WORD>& triangles, uint32_t color) {
    // The mesh comes back as a bare pointer that nothing here deletes; pModel puts it into a
    // level's mesh list.
    auto* mesh = new cssMesh;
    std::snprintf(mesh->acName, sizeof mesh->acName, "%s", name);
    mesh->pStates = new cssStatesSet(owner, nullptr, nullptr, nullptr, nullptr);
    // A point at y = 0 counts as lower, so of a hull's six points only the top one keeps the full
    // colour. The mask clears the lowest bit of each channel before the shift, so no bit slides
    // into the channel below: 0xFFE04030 becomes 0xFF702018.
    for (size_t i = 0; i < points.size(); ++i) {
        D3DLVERTEX v;
        v.x = points[i].x, v.y = points[i].y, v.z = points[i].z;
        // The upper points lit, the lower ones shaded.
        v.color = points[i].y > 0.0f ? color : ((color & 0xFEFEFEu) >> 1 | 0xFF000000u);
        v.specular = 0;
        mesh->vertices.push_back(v);
    }
    mesh->indices = triangles;
    return mesh;
}

// An octahedron of half size r, longer along z.
cssMesh* pHull(cssStatesObject* owner, const char* name, float r, uint32_t color) {
    // Points 0 to 3 form a ring at z = 0, point 4 is the tip at -1.4 r and point 5 the tip at +r.
    // The first four triangles close the ring to point 4, the last four to point 5.
    return pMesh(owner, name, {{r, 0, 0}, {-r, 0, 0}, {0, r * 0.6f, 0}, {0, -r * 0.6f, 0}, {0, 0, -r * 1.4f}, {0, 0, r}},
                 {4, 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 5, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3}, color);
}

// One model of one level holding the meshes.
std::unique_ptr<cssModel> pModel(cssObjMesh& none, cssStatesObject* owner, const std::vector<cssMesh*>& meshes) {
    auto model = std::make_unique<cssModel>(&none, D3DVECTOR{1, 1, 1}, owner, false);
    auto* level = new cssModelLevel;
    for (cssMesh* m : meshes) level->meshes.push_back(m);
    model->levels.push_back(level);
    return model;
}

// Builds the object instance first, derives the body's model tree from it, then hands the instance
// to the body. The new body is also linked into `list`, whose head changes for the caller; main
// deletes the bodies through that list.
cssBody* pShip(cssNode*& list, cssStates* base, const D3DVECTOR& at, float r) {
    auto* body = new cssBody(TRANSFORMTYPE_BODY, base);
    vSetWorldPosition(*body, at);
    // The target lies 1 along x and -0.6 along z, so the ship is seen mostly from the side, turned
    // about 31 degrees out of the x axis.
    body->vSetAnglesToPoint(at, D3DVECTOR(at.x + 1.0f, at.y, at.z - 0.6f));
    body->vUpdMatrix();
    // 1.4 r is the distance to the hull's farthest point, its tip at -z.
    body->fRadiusMax = r * 1.4f;
    auto instance = std::make_unique<cssObject>(static_cast<const cssObject*>(nullptr));
    std::snprintf(instance->acName, sizeof instance->acName, "%s", "lodship");
    // The array of transforms carries no count; the null marks its end.
    TransformStateEntry world(D3DTRANSFORMSTATE_WORLD, kStateValueUnknown);
    TransformStateEntry* transforms[] = {&world, nullptr};
    instance->pStates = new cssStatesObject(base, nullptr, nullptr, nullptr, transforms);
    cssObjMesh none;
    cssStatesObject* owner = instance->pStates;
    // For r = 9 the flame's base lies at z = -11.7, just inside the hull's tip at -12.6, and its
    // point at -23.4. The wing lists its one triangle in both windings, so it faces both ways.
    const float f = r * 0.35f;
    instance->models.clear();
    instance->models.push_back(pModel(
        none, owner,
        {pHull(owner, "HULL01_S01", r, 0xFFE04030u),
         pMesh(owner, "BOST01_S01", {{-f, f, -r * 1.3f}, {f, f, -r * 1.3f}, {0, -f, -r * 1.3f}, {0, 0, -r * 2.6f}},
               {0, 1, 3, 1, 2, 3, 2, 0, 3, 0, 2, 1}, 0xFFFFE040u),
         pMesh(owner, "WING01_S01", {{-r * 2.2f, 0, -r * 0.4f}, {r * 2.2f, 0, -r * 0.4f}, {0, 0.1f, r * 0.5f}},
               {0, 1, 2, 0, 2, 1}, 0xFFB0B0B0u)}));
    instance->models.push_back(pModel(none, owner, {pHull(owner, "HULL02_S01", r, 0xFF4070F0u)}));
    // An empty entry follows the two models, and iModelCount leaves it out.
    instance->models.emplace_back();
    instance->iModelCount = 2;
    // The tree must be built while `instance` still holds the object, because the move below
    // empties the pointer.
    std::shared_ptr<cssBodyModel> nodes = cssBodyModel::FromObject(*instance);
    body->model = *nodes;
    // The radii are set after the assignment, which would otherwise overwrite them. Both levels
    // get the same radius as the body.
    body->model.fRadius = r * 1.4f;
    for (cssBodyModel& coarse : body->model.otherModels) coarse.fRadius = r * 1.4f;
    body->vSetModelInstance(std::move(instance));
    pAddNodeData(body, list);
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    Effects_vInstall();
    World_vInstallCameraRenderer();
    const char* usage =
        "usage: render_lod egl|sdl|recording OUT.png\n"
        "Draws three ships of two levels of detail, near to far, through the world's visibility\n"
        "step and renderer and writes the screen to OUT.png.\n";
    // A result of zero or more is the exit status; a negative one means that the program goes on.
    if (const int code = Framework_iDemoCommandLine(argc, argv, "render_lod", usage); code >= 0) return code;
    auto fw = Framework_pStartWindowed(640, 480);
    if (!fw) {
        std::fprintf(stderr, "render_lod: the device did not start\n");
        return 1;
    }
    // Stays at failure until the second frame has been saved, so a frame that cannot begin also
    // ends in 1.
    int rc = 1;
    {
        // This inner block ends before Framework_vStop, so the scene is destroyed while the
        // framework is still running.
        cssNode* bodies = nullptr;
        cssStates* ship = Presets_pFind("StatesShip0");
        // The radii grow more slowly than the distances: radius over z is 0.15 for the near ship,
        // 0.075 for the middle one and 0.06 for the far one, so each still looks smaller than the
        // one before.
        cssBody* near = pShip(bodies, ship, D3DVECTOR(-14.0f, -4.0f, 60.0f), 9.0f);
        cssBody* middle = pShip(bodies, ship, D3DVECTOR(60.0f, 10.0f, 400.0f), 30.0f);
        cssBody* far = pShip(bodies, ship, D3DVECTOR(-260.0f, 60.0f, 1000.0f), 60.0f);
        cssScene scene(0, 0, 640, 480);
        scene.Camera.vSetPosAngles(D3DVECTOR(0.0f, 0.0f, 0.0f), D3DVECTOR(0.0f, 0.0f, 0.0f));
        for (int frame = 0; frame < 2; ++frame) {
            if (fw->iBeginFrame() != S_OK) break;
            // The order matters: the camera's matrix is brought up to date first, then the
            // visibility step runs with it, and only then are the bodies drawn.
            scene.Camera.vUpdMatrix();
            vChkBodiesVisibility(&scene, bodies);
            scene.Camera.vRenderWorld(&scene, bodies);
            fw->iEndFrame();
            // The picture is taken from the render target after the frame has ended and before it
            // is shown.
            if (frame == 1) rc = Surface_bSavePng(fw->m_pddsRenderTarget, fw->m_rcViewportRect, argv[2]) ? 0 : 1;
            fw->iShowFrame();
        }
        std::printf("levels of detail: near %d, middle %d, far %d; near plane %.2f\n", near->iLevelOfDetail,
                    middle->iLevelOfDetail, far->iLevelOfDetail, scene.fGetNearPlane());
        // Only the two ends are checked; the middle ship's level is printed but does not affect
        // the exit status.
        if (near->iLevelOfDetail != 0 || far->iLevelOfDetail != 1) rc = 1;
        // The bodies go first, since the walk needs the list's nodes to reach them; the list
        // itself follows.
        for (cssNode* n = bodies; n; n = n->pNext) delete static_cast<cssBody*>(n->pData);
        iDeleteNodeList(bodies);
        RenderList_vDestroy();
    }
    Framework_vStop(fw);
    return rc;
}
