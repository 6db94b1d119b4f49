// The world's play box: where the bodies keep to and where the asteroids
// still take part in the collision pass; and the centring of the play area
// that the loaders read.
#include "game/bodies/body.h"
#include "game/scene/motion/missionservices.h"
#include "game/world/worldcreate.h"
#include "game/world/worldservices.h"

namespace {
// How far beyond the play box (in x and y) an asteroid still collides.
constexpr float kAsteroidMargin = 20000.0f;
}  // namespace

void World_vSetPlayBox(const WorldPlayBox& box) {
    World_rWorld().PlayBox = box;
    g_PlayArea.bActive = !(box.fMinX == 0.0f && box.fMaxX == 0.0f);
    g_PlayArea.rMin = D3DVECTOR(box.fMinX, box.fMinY, box.fMinZ);
    g_PlayArea.rMax = D3DVECTOR(box.fMaxX, box.fMaxY, box.fMaxZ);
    World_InterfaceCalls().vUpdateWorldExtent();
    World_rWorld().FogOfWar.vInitGrid();
    vMarkAsteroidsInPlayArea();
}

void vMarkAsteroidsInPlayArea() {
    if (!g_PlayArea.bActive) return;
    const D3DVECTOR& lo = g_PlayArea.rMin;
    const D3DVECTOR& hi = g_PlayArea.rMax;
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms()) {
        if (!body || body->iTransformType != TRANSFORMTYPE_ASTEROID) continue;
        const D3DVECTOR& at = body->TranslationVector;
        const bool near = at.x > lo.x - kAsteroidMargin && at.x < hi.x + kAsteroidMargin &&
                          at.y > lo.y - kAsteroidMargin && at.y < hi.y + kAsteroidMargin;
        body->IsCollidable = near ? 1 : 0;
        body->pContacts = nullptr;
        body->vClearProximities();
    }
}

D3DVECTOR WorldLoadPlacement::rPlayAreaOffset() { return World_rWorld().rPlayAreaOffset; }

void WorldRunnerServices::vSetPlayableArea(const D3DVECTOR& min, const D3DVECTOR& max) {
    WorldPlayBox box;
    box.fMinX = min.x;
    box.fMaxX = max.x;
    box.fMinY = min.y;
    box.fMaxY = max.y;
    box.fMinZ = min.z;
    box.fMaxZ = max.z;
    World_vSetPlayBox(box);
}
