/*
 * Builds asteroid fields and asteroid models in code for a world under test. A field is one group
 * with a single orbit radius, while the table swaps its own models into the shared asteroid rows
 * for as long as it lives. Tables that overlap must go in the reverse order of their making, since
 * each puts back the rows it found.
 */
#include "game/bodies/testing/asteroidmodels.h"

#include <algorithm>
#include <memory>

#include "game/bodies/orbitgroup.h"
#include "game/bodies/testing/effectmodels.h"

OrbitGroup* MakeTrackField(cssBodyTransform* centre, int perTrack, float radius, float speed) {
    auto* g = new OrbitGroup();
    g->Params = std::make_unique<OrbitParams>();
    OrbitParams& p = *g->Params;
    p.ast_per_track_min = p.ast_per_track_max = perTrack;
    p.ast_min_distance = p.fCurrentOrbit = radius;
    p.ast_speed = speed;
    g->fMinOrbit = g->fMaxOrbit = radius;
    g->prCentre.vSet(centre);
    return g;
}

AsteroidModelTable::AsteroidModelTable(float base) : m_Saved(AsteroidModelRows()) {
    m_Models.resize(kAsteroidModelRows);
    for (int row = 0; row < kAsteroidModelRows; ++row) {
        cssBodyModel& m = m_Models[static_cast<size_t>(row)];
        m.name = AsteroidRowModelName(row);
        const float r = base + 10.0f * static_cast<float>(iAsteroidRock(row) - 1);
        m.fRadius = r;
        // A cube of half side 0.57 r has its corners at about 0.99 r, so the box stays just inside
        // the radius.
        const float h = r * 0.57f;
        m.nodes = {MakeHolderNode("ROCK01", {MESHALIAS_NONE}, {-h, -h, -h}, {h, h, h})};
    }
    // The rows now point into m_Models, so that vector must not be resized after this.
    AsteroidModelRows() = Models();
}

AsteroidModelTable::~AsteroidModelTable() { AsteroidModelRows() = m_Saved; }

std::vector<const cssBodyModel*> AsteroidModelTable::Models() const {
    std::vector<const cssBodyModel*> out;
    for (const cssBodyModel& m : m_Models) out.push_back(&m);
    return out;
}

void vClearGroupsSince(const std::vector<OrbitGroup*>& before) {
    // The loop walks a copy, so it stays valid if deleting a group changes the list.
    for (OrbitGroup* g : std::vector<OrbitGroup*>(OrbitGroup::List()))
        if (std::find(before.begin(), before.end(), g) == before.end()) {
            g->vClear();
            delete g;
        }
}
