// asteroid-box: a field of 200 rocks made in a box about a planet: plain
// rocks of the four shapes at their sizes, every tenth a rock rich in
// resources (which turns about its up axis only). Each rock finds a free
// place inside the ellipsoid the box holds; the collision pass takes them
// in first every tick. Observed every tick: all 200 rocks are there, no two
// collidable bodies overlap and no rock leaves the ellipsoid.
#include "tools/qel-lab/lab/asteroidscenarios.h"

#include <cmath>
#include <string>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

constexpr int kRocks = 200;
const D3DVECTOR kBoxMin(-6000.0f, -1500.0f, -4000.0f);
const D3DVECTOR kBoxMax(6000.0f, 1500.0f, 4000.0f);

class AsteroidBoxScenario : public LabScenario {
public:
    AsteroidModelTable table;
    cssBodyModel planetModel;
    WorldHarness world{1, 62};
    int32_t iGroupId = -1;
    // What was seen: the fewest rocks in the field, a pair that overlapped,
    // a rock outside the ellipsoid (the tick, 0 for none).
    int32_t iFewest = kRocks;
    int32_t iOverlapAt = 0;
    int32_t iOutsideAt = 0;
    int32_t iTicks = 0;

    AsteroidBoxScenario() {
        vResetBodyClassCounters();
        cssBody::iBodyIdCounter = 0;
        cssAsteroid::vResetTrackState();
        planetModel.name = "marker";  // the harness's marker bodies
        planetModel.fRadius = 900.0f;
        cssBody* planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 900.0f, D3DVECTOR(0, 0, 0));
        planet->IsCollidable = 1;
        auto* group = new OrbitGroup();
        std::snprintf(group->Name, sizeof group->Name, "%s", "Box belt");
        group->Params = std::make_unique<OrbitParams>();
        OrbitParams& p = *group->Params;
        p.num_asteroid = kRocks;
        p.ast_minx = kBoxMin.x, p.ast_miny = kBoxMin.y, p.ast_minz = kBoxMin.z;
        p.ast_maxx = kBoxMax.x, p.ast_maxy = kBoxMax.y, p.ast_maxz = kBoxMax.z;
        p.ast_size_range_min = 0.6f, p.ast_size_range_max = 1.4f;
        p.ast_rot_x = p.ast_rot_y = p.ast_rot_z = 1.0f;
        p.Resource_Min = 1000, p.Resource_Max = 5000;
        iGroupId = group->iId;
        for (int i = 0; i < kRocks; ++i) {
            const int row = i % 10 == 9 ? 69 + i % 4 : i % 4;
            new cssAsteroid(table.pRow(row), nullptr, group->Params.get(), group);
        }
    }
    ~AsteroidBoxScenario() override { world.vClear(); }

    OrbitGroup* pGroup() const { return pFindOrbitGroup(iGroupId); }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }

    void vObserve(int ticks) override {
        iTicks = ticks;
        OrbitGroup* g = pGroup();
        std::vector<const cssBodyTransform*> rocks;
        if (g)
            for (const cssBodyTransform* a : g->asteroids)
                if (!a->bDestroyed) rocks.push_back(a);
        iFewest = std::min(iFewest, static_cast<int32_t>(rocks.size()));
        const D3DVECTOR h = (kBoxMax - kBoxMin) * 0.5f, c = kBoxMax - h;
        std::vector<const cssBodyTransform*> solid;
        for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (!b->bDestroyed && b->IsCollidable) solid.push_back(b);
        for (const cssBodyTransform* a : rocks) {
            const D3DVECTOR q = a->TranslationVector - c;
            const float e = (q.x / h.x) * (q.x / h.x) + (q.y / h.y) * (q.y / h.y) + (q.z / h.z) * (q.z / h.z);
            if (e > 1.0f + 1e-5f && !iOutsideAt) iOutsideAt = ticks;
            for (const cssBodyTransform* b : solid) {
                if (b == a) continue;
                const float d = Magnitude(b->TranslationVector - a->TranslationVector);
                if (d < a->fRadiusMax + b->fRadiusMax && !iOverlapAt) iOverlapAt = ticks;
            }
        }
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = table.Models();
        c.models.push_back(&planetModel);
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " iGroupId: " << iGroupId << " iFewest: " << iFewest << " iOverlapAt: " << iOverlapAt
          << " iOutsideAt: " << iOutsideAt << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        s >> iGroupId >> iFewest >> iOverlapAt >> iOutsideAt;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return pGroup() != nullptr;
    }
    std::string Check(int ticks) const override {
        if (!pGroup()) return "the field is gone";
        if (iFewest < kRocks) return LabFormat("only %.0f of the %.0f rocks found a place", iFewest, kRocks);
        if (iOverlapAt) return LabFormat("two bodies overlapped at tick %.0f", iOverlapAt);
        if (iOutsideAt) return LabFormat("a rock left the box's ellipsoid at tick %.0f", iOutsideAt);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeAsteroidBox() { return std::make_unique<AsteroidBoxScenario>(); }
