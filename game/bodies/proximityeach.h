// A body's proximity list visited record by record in its order, read as the
// walk reads it: the last collision pass's records from the body's
// side-by-side copy, the rest through the list's links.
#pragma once

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/scene/motion/collisions.h"

// The neighbour of a record as a body, or null. Every kind from the body
// transform's on is a body transform: the record's copy of the kind tells it
// without a type test or a read of the neighbour.
inline cssBodyTransform* Proximity_pBody(const stcProximityItem& p) {
    return p.prOther && p.iKind >= TRANSFORMTYPE_BODYTRANSFORM ? static_cast<cssBodyTransform*>(p.prOther) : nullptr;
}

template <class Visit>
void Proximity_vEach(const cssCollisions& body, Visit&& visit) {
    constexpr int kBatch = 64;
    stcProximityItem batch[kBatch];
    const stcProximityItem* run = nullptr;
    ProximityWalk walk(body);
    for (int n; (n = walk.iNextRun(run, batch, kBatch)) > 0;)
        for (int k = 0; k < n; ++k) visit(run[k]);
}
