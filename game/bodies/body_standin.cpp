/*
 * Gives a body its transform, states and meshes, hands the meshes of visible bodies to the render
 * list, and applies the display switches of the settings. The states set of each mesh is built on
 * the body's own states object, so that object has to outlast the meshes. The door helpers answer
 * 0 or null for a null door or an index out of range.
 */
#include "game/bodies/body.h"

#include "game/bodies/bodies.h"
#include "game/models/mesh.h"
#include "game/scene/renderlist.h"
#include "game/scene/statesset.h"

cssBody::cssBody(int32_t kind, cssStates* base) : cssTransformAI(0, 1) {
    iTransformType = kind;
    // The world entry starts with an unknown value and gets its real one, this body as a
    // transform, once the states object exists.
    TransformStateEntry world(D3DTRANSFORMSTATE_WORLD, kStateValueUnknown);
    TransformStateEntry* transforms[] = {&world, nullptr};
    pModelStates = new cssStatesObject(base, nullptr, nullptr, nullptr, transforms);
    pModelStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, StatePtr<cssTransform>(this), 0);
}

cssBody::~cssBody() {
    // The meshes go first because their states sets were built on pModelStates. The entry that
    // points back at this body is cleared before the states object goes.
    for (cssMesh* m : meshes) delete m;
    pModelStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, 0, 0);
    delete pModelStates;
}

cssMesh* cssBody::pAddMesh(uint32_t flags, int textureId) {
    auto* mesh = new cssMesh;
    mesh->uFlags = flags;
    mesh->pOwner = this;
    TextureStageEntry tex(0, D3DTSS_QELTEXTUREID, static_cast<StateValue>(static_cast<intptr_t>(textureId)));
    TextureStageEntry* stages[] = {&tex, nullptr};
    // A negative textureId gives the mesh no texture stage; 0 counts as a texture.
    mesh->pStates = new cssStatesSet(pModelStates, nullptr, nullptr, textureId >= 0 ? stages : nullptr, nullptr);
    meshes.push_back(mesh);
    return mesh;
}

void cssBody::vAddToRenderList(cssScene*, cssCamera*) {
    ++CullingCounters.iObjectsTotal;
    if (!bInView || !iDisplayFlag) {
        ++CullingCounters.iObjectsCulled;
        return;
    }
    ++CullingCounters.iObjectsVisible;
    for (cssMesh* m : meshes) {
        int polygons = static_cast<int>(m->indices.size() / 3);
        CullingCounters.iPolygonsTotal += polygons;
        CullingCounters.iPolygonsVisible += polygons;
        m->vAddToRenderList(pRenderList);
    }
}

bool bBodyDrawsOwnSphere(cssBody*) { return false; }
bool bAsteroidDrawnInBatch(cssBody*) { return false; }

#include "game/foundation/list.h"
#include "game/shell/config/settings.h"

void vApplyBodyDisplaySwitches(const BodiesSettings& s, cssNode* bodies) {
    if (!s.flag_display_switches) return;
    int planets = 0;
    for (cssNode* n = bodies; n; n = n->pNext) {
        auto* body = static_cast<cssBody*>(n->pData);
        if (!body) continue;
        switch (body->iTransformType) {
            case TRANSFORMTYPE_SUN: body->vSetDisplayed(s.flag_sun); break;
            case TRANSFORMTYPE_ASTEROID: body->vSetDisplayed(s.flag_asteroids); break;
            case TRANSFORMTYPE_NAVPOINT: body->vSetDisplayed(s.flag_navpoint); break;
            case TRANSFORMTYPE_PLANET:
                // Planets are told apart by their order in the list: the first follows
                // flag_home_planet1, the second flag_home_planet2, and from the third on the
                // display state is left alone.
                if (planets < 2) body->vSetDisplayed(planets == 0 ? s.flag_home_planet1 : s.flag_home_planet2);
                ++planets;
                break;
            default: break;
        }
    }
}

int cssBodyDoor::iCountInteriorBodies(const cssBodyDoor* door, int i) {
    if (!door || i < 0 || i >= door->iInteriorCount()) return 0;
    return static_cast<int>(door->interiors[static_cast<size_t>(i)].size());
}

cssBody* cssBodyDoor::pGetInteriorBody(const cssBodyDoor* door, int i, int j, int) {
    // The count is 0 for a null door or a bad i, so no j gets past this test and door is not
    // dereferenced below.
    if (j < 0 || j >= iCountInteriorBodies(door, i)) return nullptr;
    return door->interiors[static_cast<size_t>(i)][static_cast<size_t>(j)];
}

cssBody* cssBodyDoor::pGetDocked(const cssBodyDoor* door, int slot) {
    if (!door || slot < 0 || slot >= static_cast<int>(door->docked.size())) return nullptr;
    return door->docked[static_cast<size_t>(slot)];
}

void cssBodyDoor::vOpenAllDoors(cssBodyDoor* door, int state) {
    if (door) door->iDoorState = state;
}
