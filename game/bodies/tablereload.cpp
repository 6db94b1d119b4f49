#include "game/bodies/tablereload.h"

#include <vector>

#include "game/bodies/body.h"

void BodyTableReload::vRepointUnitTypes(const UnitTypeRemap& remap) {
    // Components copy values out of the old types and point into them: they
    // go before the old lists are freed.
    const std::vector<cssBodyTransform*> bodies = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* body : bodies) {
        cssUnitType* fresh = body->pUnitType ? remap.pFind(body->pUnitType) : nullptr;
        body->vFreeComponents();
        body->pUnitType = fresh;
    }
}

void BodyTableReload::vRecreateComponents() {
    const std::vector<cssBodyTransform*> bodies = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* t : bodies) {
        auto* body = dynamic_cast<cssBody*>(t);
        if (!body) continue;
        cssUnitType* type = body->pUnitType;
        body->vCreateComponents(&body->model, type, body->fRadiusMax);
        body->vRefreshStats(body, type);
        body->vBindSubSystem();
    }
}

TableReloadHooks& Bodies_rTableReload() {
    static BodyTableReload hooks;
    return hooks;
}
