// What a camera set takes as its destination: the player camera's view and
// the selection.
#include "game/bodies/body.h"
#include "game/interface/uiaction.h"
#include "game/players/playerservices.h"
#include "game/scene/camera.h"
#include "game/scene/viewport.h"

std::vector<cssBodyTransform*> UI_Selection() {
    std::vector<cssBodyTransform*> selection;
    Players_Services().vGetSelection(selection);
    std::erase_if(selection, [](const cssBodyTransform* b) { return !b || b->bDestroyed; });
    return selection;
}

bool UI_bCaptureCameraShot(CUICameraShot& shot) {
    if (!pCurrentScene) return false;
    cssCamera& camera = pCurrentScene->Camera;
    shot.iMode = camera.iMode;
    shot.rPosition = camera.rEye;
    shot.rAngles = camera.RotationVector;
    shot.fFOV = camera.fFOV;
    shot.rLookAt = camera.rLookAt;
    const std::vector<cssBodyTransform*> selection = UI_Selection();
    // The camera follows its focus while it holds a target.
    shot.bFollow = camera.prGetTarget() && !selection.empty() ? 1 : 0;
    shot.aiBodies.clear();
    for (const cssBodyTransform* b : selection)
        if (static_cast<int>(shot.aiBodies.size()) < kCameraShotMaxBodies) shot.aiBodies.push_back(b->iBodyTransformId);
    return true;
}
