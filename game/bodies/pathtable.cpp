// The body's path table and the search for a spot of a carrier's path table.
#include "game/bodies/pathtable.h"

#include "game/bodies/body.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"

D3DVECTOR BodyPath::rPoint(int i) const {
    if (points.empty()) return D3DVECTOR(0, 0, 0);
    if (i < 0) i = 0;
    if (i > iLastIndex()) i = iLastIndex();
    return points[static_cast<size_t>(i)];
}

const BodyPath* PathTable::pGet(int slot) const {
    return slot >= 0 && slot < iPathCount() ? &paths[static_cast<size_t>(slot)] : nullptr;
}

BodyPath* PathTable::pGet(int slot) { return slot >= 0 && slot < iPathCount() ? &paths[static_cast<size_t>(slot)] : nullptr; }

int PathTable::iLastIndex(int slot) const {
    const BodyPath* p = pGet(slot);
    return p ? p->iLastIndex() : -1;
}

namespace {

// The current point of a path taken into the world: scaled by the carrier's
// size, turned by its rotation and moved to its position.
D3DVECTOR rPathSpotInWorld(const cssBodyTransform& carrier, const BodyPath& path) {
    const D3DVECTOR local = path.rPoint(path.iCurrent);
    const D3DVECTOR scaled(local.x * carrier.ScaleVector.x, local.y * carrier.ScaleVector.y,
                           local.z * carrier.ScaleVector.z);
    D3DVECTOR out;
    return vTransformPoint(carrier.RotationMatrix, carrier.TranslationVector, out, scaled);
}

}  // namespace

int cssBodyTransform::iFindParkingSlot(const cssBodyTransform* docking, const cssBodyTransform* carrier, int holder,
                                       int mode, int start) {
    if (!carrier || carrier->iTransformType <= 8 || carrier->pathTable.bEmpty()) return -1;
    const std::vector<BodyPath>& places = carrier->pathTable.paths;
    const int n = static_cast<int>(places.size());
    if ((holder == 0 || holder == 4) && mode == 1) {
        // The nearest place of that holder.
        if (!docking) return -1;
        int best = -1;
        float bestDistance2 = 1e30f;
        for (int i = 0; i < n; ++i) {
            if (places[static_cast<size_t>(i)].iMark != holder) continue;
            const float d2 = SquareMagnitude(rPathSpotInWorld(*carrier, places[static_cast<size_t>(i)]) -
                                             docking->TranslationVector);
            if (d2 < bestDistance2) {
                bestDistance2 = d2;
                best = i;
            }
        }
        return best;
    }
    if (holder != 0 || mode != 0) {
        // The next place of the holder after the start.
        for (int i = start < -1 ? 0 : start + 1; i < n; ++i)
            if (places[static_cast<size_t>(i)].iMark == holder) return i;
        return -1;
    }
    // The first free place within ten radii of the docking body; the choice
    // draws one number of the game stream, as every peer must.
    if (!docking) return -1;
    const float reach2 = 100.0f * docking->fRadiusMax * docking->fRadiusMax;
    for (int i = 0; i < n; ++i) {
        const BodyPath& place = places[static_cast<size_t>(i)];
        if (place.iMark != 0) continue;
        if (SquareMagnitude(rPathSpotInWorld(*carrier, place) - docking->TranslationVector) >= reach2) continue;
        iGetRandomInt(0, 0);
        return i;
    }
    return -1;
}
