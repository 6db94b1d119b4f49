/*
 * Turns a list of bodies into one drawn 3D frame. The camera's render operations reach the free
 * functions here through the installed renderer, and vDrawWorld calls back through the camera for
 * the interior test. That test works by side effects: it sets bInInterior, fills InteriorList and
 * clears bInView on hidden bodies, so it has to run before the render list is filled. The shared
 * pRenderList is then sorted and drawn, followed by the effect passes and the scene's own list. A
 * single body takes a shorter path over the same render list.
 */
#include "game/world/worldrender.h"

#include "game/bodies/body.h"
#include "game/bodies/formation.h"
#include "game/foundation/installed.h"
#include "game/foundation/list.h"
#include "game/scene/camera.h"
#include "game/scene/renderlist.h"
#include "game/scene/states.h"
#include "game/scene/viewport.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "game/world/worldcollisions.h"
#include "platform/time/time.h"

int RenderStats[6] = {};
uint32_t RenderTimeMs = 0;
cssNode* InteriorList = nullptr;

namespace {

// Only detection level 3 for the local player shows a body. Asteroids and navigation points are
// exempt, and so is everything while the scenario is edited.
bool bHiddenByFogOfWar(const cssBody* body) {
    if (!g_Settings.Interface.flag_fog_of_war || g_Settings.Scenario.flag_scenario_edit_mode) return false;
    if (body->iTransformType == TRANSFORMTYPE_ASTEROID || body->iTransformType == TRANSFORMTYPE_NAVPOINT) return false;
    return body->iGetDetection(iLocalPlayerIndex()) != 3;
}


void vDrawWorld(cssCamera& camera, cssScene* scene, cssNode* bodies) {
    // 1. statistics
    for (int& s : RenderStats) s = 0;
    uint32_t start = GetTickCount();
    // 2. the inspector's table
    RenderStatesInspectorTable().vClear();
    // 3. interior test
    camera.pCollectDrawBodies(scene, bodies);
    // 4.-5. the render list
    RenderList_vCreate();
    pRenderList->vClear();
    for (cssNode* n = bodies; n; n = n->pNext) {
        auto* body = static_cast<cssBody*>(n->pData);
        if (!body) continue;
        // Hiding is temporary: the flag is zeroed only for vAddToRenderList and then put back, so
        // game code and the sun test below still read the body's own value.
        int32_t saved = body->iDisplayFlag;
        if (bHiddenByFogOfWar(body)) body->iDisplayFlag = 0;
        // A body in view can lack a visibility record when there are more bodies than records,
        // hence the null test.
        if (body->bInView && body->pVisibility && body->pVisibility->iMarkerMode == 1) body->iDisplayFlag = 0;
        bool skipped = camera.bInInterior && (body->iTransformType == TRANSFORMTYPE_SUN ||
                                              body->iTransformType == TRANSFORMTYPE_PLANET);
        if (!skipped) body->vAddToRenderList(scene, &camera);
        body->iDisplayFlag = saved;
    }
    // 6. sort
    pRenderList->vSort(RENDERLIST_SORT_FRAME);
    // 7. interior list
    if (camera.bInInterior) iDeleteNodeList(InteriorList);
    // 8. default light
    cssBody* sun = prGetFirstLiveSun(bodies);
    // With no displayed sun inside a carrier neither branch runs, and the light keeps its value
    // from the frame before.
    if (sun && sun->iDisplayFlag)
        scene->bDefaultLight = 0;
    else if (!camera.bInInterior)
        scene->bDefaultLight = 1;
    // 9. clear flags
    cssBody* fog = pGetFirstFogBody();
    // The fog body is tested first, so no fade is asked for a null one. The base WorldRenderPasses
    // answers 0, which leads to the full clear.
    bool depthOnly = fog && qel::Installed<WorldRenderPasses>::get().fGetBodyFade(fog, 0) == 1.0f && g_Settings.Bodies.flag_fog &&
                     !g_Settings.States.flag_force_user && !bPlayerCameraAttached();
    scene->iClearFlags = depthOnly ? D3DCLEAR_ZBUFFER : (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    // 10.-11. scene, list
    scene->iSetupRender(&camera);
    pRenderList->vDraw(&StateCache);
    // 12. effect passes
    qel::Installed<WorldRenderPasses>::get().vDrawEffectPasses(scene, &camera);
    // 13. lights
    scene->iDrawRenderList();
    // 14. render time
    RenderTimeMs = GetTickCount() - start;
    // 15. tool hooks
    qel::Installed<WorldRenderInspectors>::get().vRefreshAfterRender();
}

// A null body returns before the shared list is cleared, so the last frame's entries survive. Fog
// of war, the interior test and the effect passes play no part here.
void vDrawOneBody(cssCamera& camera, cssScene* scene, cssBody* body) {
    if (!body) return;
    RenderList_vCreate();
    pRenderList->vClear();
    body->vAddToRenderList(scene, &camera);
    pRenderList->vSort(RENDERLIST_SORT_FRAME);
    scene->iSetupRender(&camera);
    pRenderList->vDraw(&StateCache);
    scene->iDrawRenderList();
}

bool bInList(cssNode* list, const cssBody* body) { return pFindNodeData(list, body) != nullptr; }

// Formations nest (a formation of formations); deeper chains would be a loop.
constexpr int kMaxFormationDepth = 8;

// A body stays visible inside the carrier. A formation or another transform
// without a model (kind 8 or less) enters as its members.
void vAddInterior(cssBodyTransform* entry, int depth = 0) {
    if (!entry || entry->bDestroyed) return;
    if (entry->iTransformType <= 8) {
        // Depths 0 to 7 are expanded. A formation met at depth 8 is dropped, while a plain body at
        // depth 8 is still added.
        if (depth >= kMaxFormationDepth) return;
        for (int i = 0; cssBodyTransform* member = entry->pGetMemberAt(i); ++i) vAddInterior(member, depth + 1);
        return;
    }
    // The list stores cssBody pointers, the same type the world list is read as, so bInList can
    // compare addresses. An entry reached twice is added once.
    auto* body = dynamic_cast<cssBody*>(entry);
    if (!body || bInList(InteriorList, body)) return;
    pAddNodeData(body, InteriorList);
}

// Returns the list it was given in every case; the result lies in the camera's and the bodies'
// flags.
cssNode* pCollectInterior(cssCamera& camera, cssNode* bodies) {
    camera.bInInterior = 0;
    if (!g_Settings.Scene.cam_interior || !bodies) return bodies;
    // The carrier whose interior may hold the eye.
    cssBody* carrier = nullptr;
    for (cssNode* n = bodies; n && !carrier; n = n->pNext) {
        // Clearance is the eye's distance less the radius: at distance 90 from a carrier of radius
        // 100 it is -10, which qualifies. The first match ends the search, and only that carrier
        // gets the detailed test.
        auto* body = static_cast<cssBody*>(n->pData);
        if (body && !body->bDestroyed && body->pDoor && body->pDoor->iInteriorCount() > 0 &&
            body->fClearance < 0.0f && body->fClearance > -body->fRadiusMax)
            carrier = body;
    }
    if (!carrier) return bodies;
    // The eye against the carrier, by the collision manager's detailed test.
    D3DVECTOR savedPosition = camera.TranslationVector;
    // The test needs the camera placed at Pos, so its transform is saved here and restored
    // afterwards for the drawing.
    D3DMATRIX savedWorld = camera.WorldMatrix, savedTranslation = camera.TranslationMatrix;
    vSetWorldPosition(camera, camera.Pos);
    // Old contacts must go, or the check after the test could read one from an earlier run.
    camera.iContactCount = -1;
    camera.pStrongestContact = nullptr;
    camera.pContacts = nullptr;
    camera.vClearProximities();
    camera.prStrongestOther = nullptr;
    camera.usTestLevel = 2;
    camera.usStrongestKind = 0;
    camera.fStrongestDist2 = 0.0f;
    camera.dwExtra[0] = camera.dwExtra[1] = camera.dwExtra[2] = 0;
    int16_t savedDetail = carrier->sDetailFlags;
    // Turns on the carrier's box test for this one call, whatever its own setting.
    carrier->sDetailFlags = 1;
    World_rCollisions().bTestPair(&camera, carrier, true);
    carrier->sDetailFlags = savedDetail;
    camera.TranslationVector = savedPosition;
    camera.WorldMatrix = savedWorld;
    camera.TranslationMatrix = savedTranslation;
    // Being within the sphere is not enough: with the eye 50 from the centre, a hull box of half
    // size 40 gives no such contact and everything draws, while one of 60 holds the eye.
    if (!camera.pContacts || camera.pContacts->prOther != carrier || camera.pContacts->iKind != 7) return bodies;
    // Inside: the carrier, what is docked and what sits in its interiors (the
    // last interiors with the members of their linked formations), and its
    // attachments stay; everything else adds nothing this frame.
    camera.bInInterior = 1;
    cssBodyDoor* door = carrier->pDoor;
    cssBodyDoor::vOpenAllDoors(door, 1);
    iDeleteNodeList(InteriorList);
    // The carrier must be listed too, or the last loop would take it out of view.
    pAddNodeData(carrier, InteriorList);
    const int interiors = door->iInteriorCount();
    for (int i = 0; i < interiors; ++i) {
        vAddInterior(cssBodyDoor::pGetDocked(door, i));
        // Each plot's parking formation with its members (a member that is a
        // formation with its own).
        for (int j = 0; j < cssBodyDoor::iCountInteriorBodies(door, i); ++j) vAddInterior(door->pGetPlotFormation(i, j));
    }
    for (const BodyAttachment& a : carrier->attached)
        if (a.iKind > 3 && a.pBody && !a.pBody->bDestroyed && a.pBody->iTransformType > 8) vAddInterior(a.pBody);
    // Runs only once InteriorList is complete, since any body not yet in it loses its view flag.
    for (cssNode* n = bodies; n; n = n->pNext) {
        auto* body = static_cast<cssBody*>(n->pData);
        if (body && !body->bDestroyed && !bInList(InteriorList, body)) body->bInView = 0;
    }
    return bodies;
}

class WorldCameraRenderer final : public CameraRenderer {
public:
    void vRenderWorld(cssCamera& camera, cssScene* scene, cssNode* bodies) override {
        vDrawWorld(camera, scene, bodies);
    }
    void vRenderFrame(cssCamera& camera, cssScene* scene, cssBody* body) override {
        vDrawOneBody(camera, scene, body);
    }
    cssNode* pCollectDrawBodies(cssCamera& camera, cssScene*, cssNode* bodies) override {
        return pCollectInterior(camera, bodies);
    }
};

}  // namespace

void World_vInstallCameraRenderer() {
    // Static, because the installed pointer must stay valid after this function returns; a
    // repeated call installs the same object.
    static WorldCameraRenderer renderer;
    qel::Installed<CameraRenderer>::install(&renderer);
}
