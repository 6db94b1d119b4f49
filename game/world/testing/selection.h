// The harness's effects with the interface's selection stood in by one body,
// and a count of what still points at a body that was replaced: the tests
// and lab scenarios of a hand-over use both.
#pragma once

#include <vector>

#include "game/bodies/zone.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/world/testing/worldharness.h"

class SelectingEffects : public RecordingEffects {
public:
    const cssBodyTransform* pSelected = nullptr;
    bool bSelectBody(cssBodyTransform* body) override {
        pSelected = body;
        return true;
    }
    bool bSelectionHolds(const cssBodyTransform* body) override { return body && body == pSelected; }
};

// Every command of every body in play, and every zone, that still points at
// the body.
inline int iReferencesLeftTo(const cssBodyTransform* gone) {
    int n = 0;
    for (cssBodyTransform* b : std::vector<cssBodyTransform*>(cssBodyTransform::AllBodyTransforms())) {
        if (b == gone || b->bDestroyed) continue;
        for (cssMission& m : b->Missions())
            for (cssOrder& o : m.orders)
                for (cssCommand& c : o.commands)
                    if (c.bRefersTo(gone) || c.prGetTarget() == gone) ++n;
    }
    for (cssZoneList* list : {&ZoneList, &SystemZoneList})
        for (cssZone* z : list->Zones())
            if (!z->bDestroyed && z->pGetAttachedObject() == gone) ++n;
    return n;
}
