// asteroid-box: a field of 200 rocks made in a box about a planet: plain
// rocks of the four shapes at their sizes, every tenth a rock rich in
// resources (which turns about its up axis only). Each rock finds a free
// place inside the ellipsoid the box holds; the collision pass takes them
// in first every tick. Observed every tick: all 200 rocks are there, no two
// collidable bodies overlap and no rock leaves the ellipsoid.
//
// asteroid-track: a ring of 150 rocks on orbital tracks of 10 to 14 rocks
// about a planet, turning slowly. The ring is made twice at the start from
// the same random state, the first one cleared again: the second takes the
// same places (the tracks start afresh with every field). Observed every
// tick: every rock is there and keeps its distance from the planet.
#include "tools/qel-lab/lab/asteroidscenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/ship.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/planets.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/selection.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

// The models a saved field names: the rows of the table and the planet's.
SavedWorldCatalogue RockCatalogue(const AsteroidModelTable& table, const cssBodyModel& planet) {
    SavedWorldCatalogue c;
    c.models = table.Models();
    c.models.push_back(&planet);
    return c;
}

constexpr int kRocks = 200;
const D3DVECTOR kBoxMin(-6000.0f, -1500.0f, -4000.0f);
const D3DVECTOR kBoxMax(6000.0f, 1500.0f, 4000.0f);

class AsteroidBoxScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{62};
    AsteroidModelTable table;
    cssBodyModel planetModel;
    WorldHarness world{1, 62, WorldHarness::ScenarioWorld{}};
    int32_t iGroupId = -1;
    // What was seen: the fewest rocks in the field, a pair that overlapped,
    // a rock outside the ellipsoid (the tick, 0 for none).
    int32_t iFewest = kRocks;
    int32_t iOverlapAt = 0;
    int32_t iOutsideAt = 0;
    int32_t iTicks = 0;

    AsteroidBoxScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        // A new world's fields count from 0 (the last run's are gone).
        if (OrbitGroup::List().empty()) OrbitGroup::s_iCounter = 0;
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
    ~AsteroidBoxScenario() override { Lab_vClearWorldAndFields(world); }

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

    SavedWorldCatalogue Catalogue() const { return RockCatalogue(table, planetModel); }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " iGroupId: " << iGroupId << " iFewest: " << iFewest << " iOverlapAt: " << iOverlapAt
          << " iOutsideAt: " << iOutsideAt << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        Lab_vClearWorldAndFields(world);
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

constexpr int kRingRocks = 150;
constexpr float kRingStart = 5000.0f;

class AsteroidTrackScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{63};
    AsteroidModelTable table;
    cssBodyModel planetModel;
    WorldHarness world{1, 63, WorldHarness::ScenarioWorld{}};
    BodyRef<cssBodyTransform> planet;
    int32_t iGroupId = -1;
    // Whether the second ring took the first one's places; the fewest rocks
    // seen; the largest change of a rock's distance from the planet.
    int32_t bSamePlaces = 0;
    int32_t iFewest = kRingRocks;
    float fDrift = 0.0f;
    std::vector<float> afDistance;  // per rock of the group, as made

    // A ring about the planet; the places of its rocks, in order.
    OrbitGroup* pMakeRing(std::vector<D3DVECTOR>& places) {
        cssAsteroid::iAsteroidCounter = 0;
        auto* group = new OrbitGroup();
        std::snprintf(group->Name, sizeof group->Name, "%s", "Ring");
        group->Params = std::make_unique<OrbitParams>();
        OrbitParams& p = *group->Params;
        p.num_asteroid = kRingRocks;
        p.ast_orbit = 1;
        p.ast_per_track_min = 10, p.ast_per_track_max = 14;
        p.ast_min_distance = p.fCurrentOrbit = kRingStart;
        p.ast_track_dist = 150.0f;
        p.ast_speed = 0.5f;
        p.ast_plane_angleX = 0.35f;
        p.ast_plane_span = 0.03f;
        p.ast_size_range_min = 0.7f, p.ast_size_range_max = 1.3f;
        p.ast_rot_x = p.ast_rot_y = p.ast_rot_z = 1.0f;
        group->iIsOrbiting = 1;
        group->fMinOrbit = group->fMaxOrbit = kRingStart;
        group->prCentre.vSet(planet.get());
        for (int i = 0; i < kRingRocks; ++i) new cssAsteroid(table.pRow(i % 4), nullptr, group->Params.get(), group);
        for (const cssBodyTransform* a : group->asteroids) places.push_back(a->TranslationVector);
        return group;
    }

    AsteroidTrackScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        // A new world's fields count from 0 (the last run's are gone).
        if (OrbitGroup::List().empty()) OrbitGroup::s_iCounter = 0;
        // A standing planet of its own class at the ring's centre.
        planetModel.name = "PLAN01";
        planetModel.fRadius = 1500.0f;
        cssBody* p = new cssPlanet(&planetModel, nullptr, -1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                   D3DVECTOR(0, 0, 0));
        p->IsCollidable = 1;
        planet.vSet(p);
        const int32_t seed = iGetRandomSeed();
        std::vector<D3DVECTOR> first, second;
        OrbitGroup* trial = pMakeRing(first);
        trial->vClear();
        delete trial;
        vSetRandomSeed(seed);
        OrbitGroup* ring = pMakeRing(second);
        iGroupId = ring->iId;
        bSamePlaces = first.size() == second.size() && !first.empty();
        for (size_t i = 0; bSamePlaces && i < first.size(); ++i)
            if (first[i].x != second[i].x || first[i].y != second[i].y || first[i].z != second[i].z) bSamePlaces = 0;
        for (const D3DVECTOR& at : second) afDistance.push_back(Magnitude(at - p->TranslationVector));
    }
    ~AsteroidTrackScenario() override {
        planet.vSet(nullptr);
        Lab_vClearWorldAndFields(world);
    }

    OrbitGroup* pGroup() const { return pFindOrbitGroup(iGroupId); }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }

    void vObserve(int) override {
        OrbitGroup* g = pGroup();
        const cssBodyTransform* p = planet.get();
        int32_t alive = 0;
        if (g && p)
            for (size_t i = 0; i < g->asteroids.size(); ++i) {
                const cssBodyTransform* a = g->asteroids[i];
                if (a->bDestroyed) continue;
                ++alive;
                if (i < afDistance.size())
                    fDrift = std::max(fDrift,
                                      std::fabs(Magnitude(a->TranslationVector - p->TranslationVector) - afDistance[i]));
            }
        iFewest = std::min(iFewest, alive);
    }

    SavedWorldCatalogue Catalogue() const { return RockCatalogue(table, planetModel); }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbBodies: " << int32_t{1} << " " << Lab_iBodyIndex(planet.get()) << "\n";
        s << " iGroupId: " << iGroupId << " bSamePlaces: " << bSamePlaces << " iFewest: " << iFewest
          << " fDrift: " << fDrift << "\n";
        s << " nbDistances: " << static_cast<int32_t>(afDistance.size()) << "\n";
        for (float d : afDistance) s << " " << d;
        s << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        planet.vSet(nullptr);
        Lab_vClearWorldAndFields(world);
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        std::vector<cssBodyTransform*> list;
        if (!Lab_bReadBodyList(s, 1, list)) return false;
        planet.vSet(list[0]);
        int32_t n = -1;
        s >> iGroupId >> bSamePlaces >> iFewest >> fDrift >> n;
        if (s.bFailed() || n < 0 || n > kRingRocks) return false;
        afDistance.assign(static_cast<size_t>(n), 0.0f);
        for (float& d : afDistance) s >> d;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return pGroup() != nullptr;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        // Above the ring's near side, looking down on the planet.
        frame->eye = D3DVECTOR(0.0f, 9000.0f, -16000.0f);
        frame->angles = D3DVECTOR(0.5f, 0.0f, 0.0f);
        return true;
    }
    std::string Check(int) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        if (!bSamePlaces) return "the ring made a second time took other places";
        if (!pGroup()) return "the ring is gone";
        if (iFewest < kRingRocks) return LabFormat("only %.0f of the %.0f rocks stayed", iFewest, kRingRocks);
        if (fDrift > 1.0f) return LabFormat("a rock drifted %.2f from its orbit", fDrift);
        return {};
    }
};

// base-upgrade: a Vazod mine of player 0 on rock 3 circles a planet among a
// few plain rocks, selected, with player 0's freighter on its way to it. At
// tick 100 the mine grows into Vazod base 1 on rock 3. Observed: right after
// the upgrade, the base has the mine's owner, team, resources, orbit mission
// and the selection, the freighter heads for the base, the owner's
// asteroid-base counter is as it was once the mine is gone, and no command
// of any body in play points at the old rock any more.
constexpr int kUpgradeTick = 100;
constexpr int kMineRow = 14;  // Vazod mine, rock 3
constexpr int kBaseRow = 22;  // Vazod base 1, rock 3

class BaseUpgradeScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{64};
    AsteroidModelTable table;
    cssBodyModel planetModel;
    cssBodyModel freighterModel;
    TestUnitType freighter{SHIP_MINING, 75, 400.0f, 1.0f, 4.0f, 2.0f, 50.0f};
    WorldHarness world{2, 64, WorldHarness::ScenarioWorld{}};
    SelectingEffects selection;
    qel::Installed<BodyEffects>::Scope selectionScope{&selection};
    BodyRef<cssBodyTransform> planet;
    BodyRef<cssBodyTransform> carrier;  // the freighter
    int32_t iTicksRun = 0;
    int32_t iGroupId = -1;
    // What the mine held, and what the upgrade gave (0: not yet, 1: done).
    float fMineResources = 0.0f;
    int32_t iCounterBefore = 0;
    int32_t bUpgraded = 0;
    std::string sFault;

    BaseUpgradeScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        if (OrbitGroup::List().empty()) OrbitGroup::s_iCounter = 0;
        cssAsteroid::vResetTrackState();
        planetModel.name = "marker";
        planetModel.fRadius = 1200.0f;
        freighterModel.name = "freighter";
        freighterModel.fRadius = 40.0f;
        cssBody* p = world.pAddMarker(TRANSFORMTYPE_PLANET, 1200.0f, D3DVECTOR(0, 0, 0));
        p->IsCollidable = 1;
        planet.vSet(p);
        auto* group = new OrbitGroup();
        std::snprintf(group->Name, sizeof group->Name, "%s", "Mining belt");
        group->Params = std::make_unique<OrbitParams>();
        OrbitParams& o = *group->Params;
        o.ast_orbit = 1;
        o.ast_per_track_min = o.ast_per_track_max = 6;
        o.ast_min_distance = o.fCurrentOrbit = 4000.0f;
        o.ast_track_dist = 200.0f;
        o.ast_speed = 0.4f;
        o.ast_size_range_min = o.ast_size_range_max = 1.0f;
        o.Resource_Min = 20000, o.Resource_Max = 40000;
        group->iIsOrbiting = 1;
        group->fMinOrbit = group->fMaxOrbit = 4000.0f;
        group->prCentre.vSet(p);
        iGroupId = group->iId;
        cssAsteroid::iAsteroidCounter = 0;
        for (int i = 0; i < 6; ++i)
            new cssAsteroid(table.pRow(i == 2 ? kMineRow : i % 4), nullptr, group->Params.get(), group);
        cssAsteroid* mine = pMine();
        fMineResources = mine ? mine->fResources() : 0.0f;
        if (mine) selection.bSelectBody(mine);
        cssShip* ship = world.pAddShip(&freighterModel, &freighter.type, 0, D3DVECTOR(0, 0, -9000), D3DVECTOR(0, 0, 0));
        ship->prGiveMission(MISSION_REACH, mine, mine, {}, 1, 1);
        carrier.vSet(ship);
    }
    ~BaseUpgradeScenario() override {
        planet.vSet(nullptr);
        carrier.vSet(nullptr);
        Lab_vClearWorldAndFields(world);
    }

    static cssAsteroid* pFirstOfRow(int row) {
        for (cssAsteroid* a : cssAsteroid::AsteroidList())
            if (!a->bDestroyed && iAsteroidModelRow(&a->model) == row) return a;
        return nullptr;
    }
    cssAsteroid* pMine() const { return pFirstOfRow(kMineRow); }
    cssAsteroid* pBase() const { return pFirstOfRow(kBaseRow); }

    void vUpgrade() {
        cssAsteroid* mine = pMine();
        if (!mine) {
            sFault = "the mine was gone before its upgrade";
            return;
        }
        iCounterBefore = Players_Statistics().iAsteroidBases(0);
        const cssMission* orbit = mine->pGetMission(0);
        const bool orbiting = orbit && orbit->iType == MISSION_ORBIT_POSsnap_FACEno;
        const float resources = mine->fResources();
        if (mine->iUpgradeBase() != 1 || !mine->bDestroyed) {
            sFault = "the mine was not upgraded";
            return;
        }
        bUpgraded = 1;
        cssAsteroid* base = pBase();
        if (!base) sFault = "no base took the mine's place";
        else if (base->iOwner != 0 || base->iTeamId != 0) sFault = "the base lost the mine's owner";
        else if (base->fResources() != resources) sFault = "the base lost the mine's resources";
        else if (!orbiting || !base->pGetMission(0) || base->pGetMission(0)->iType != MISSION_ORBIT_POSsnap_FACEno)
            sFault = "the base lost the mine's orbit";
        else if (selection.pSelected != base) sFault = "the selection did not follow the base";
        else if (int n = iReferencesLeftTo(mine) + (selection.pSelected == mine ? 1 : 0); n != 0) sFault = LabFormat("%.0f references to the old mine are left", n);
    }

    WorldHarness& World() override { return world; }
    void vTick() override {
        world.vTick();
        ++iTicksRun;
        if (iTicksRun == kUpgradeTick) vUpgrade();
    }
    void vObserve(int) override {
        if (!bUpgraded || !sFault.empty()) return;
        if (Players_Statistics().iAsteroidBases(0) != iCounterBefore && iTicksRun > kUpgradeTick + 1)
            sFault = "the owner's base counter moved";
        const cssAsteroid* base = pBase();
        const cssBodyTransform* ship = carrier.get();
        const cssCommand* reach = ship ? ship->prFindCommand(COMMAND_REACH) : nullptr;
        if (!base) sFault = "the base is gone";
        else if (reach && reach->prGetTarget() != base) sFault = "the freighter heads elsewhere";
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c = RockCatalogue(table, planetModel);
        c.models.push_back(&freighterModel);
        c.unitTypes.push_back(const_cast<cssUnitType*>(&freighter.type));
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbBodies: " << int32_t{2} << " " << Lab_iBodyIndex(planet.get()) << " "
          << Lab_iBodyIndex(carrier.get()) << "\n";
        s << " nbSelected: " << int32_t{1} << " "
          << Lab_iBodyIndex(const_cast<cssBodyTransform*>(selection.pSelected)) << "\n";
        s << " iTicksRun: " << iTicksRun << " iGroupId: " << iGroupId << " bUpgraded: " << bUpgraded
          << " iCounterBefore: " << iCounterBefore << " fMineResources: " << fMineResources << "\n";
        // The owner's asteroid-base counter lives with the player records.
        s << " iAsteroidBases: " << Players_Statistics().iAsteroidBases(0) << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        planet.vSet(nullptr);
        carrier.vSet(nullptr);
        selection.pSelected = nullptr;
        Lab_vClearWorldAndFields(world);
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        std::vector<cssBodyTransform*> list, selected;
        if (!Lab_bReadBodyList(s, 2, list) || !Lab_bReadBodyList(s, 1, selected)) return false;
        planet.vSet(list[0]);
        carrier.vSet(list[1]);
        selection.pSelected = selected[0];
        int32_t counter = 0;
        s >> iTicksRun >> iGroupId >> bUpgraded >> iCounterBefore >> fMineResources >> counter;
        if (s.bFailed()) return false;
        Players_Statistics().vChangeAsteroidBases(0, counter - Players_Statistics().iAsteroidBases(0));
        Lab_vQueueUnheldDestroyed();
        return pFindOrbitGroup(iGroupId) != nullptr;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(0.0f, 7000.0f, -11000.0f);
        frame->angles = D3DVECTOR(0.55f, 0.0f, 0.0f);
        return true;
    }
    std::string Check(int ticks) const override {
        if (!sFault.empty()) return sFault;
        if (ticks >= kUpgradeTick && !bUpgraded) return "the mine was never upgraded";
        if (bUpgraded && !pBase()) return "the base is gone";
        if (bUpgraded && pMine()) return "the old mine is still in play";
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeBaseUpgrade() { return std::make_unique<BaseUpgradeScenario>(); }

std::unique_ptr<LabScenario> LabMakeAsteroidTrack() { return std::make_unique<AsteroidTrackScenario>(); }

std::unique_ptr<LabScenario> LabMakeAsteroidBox() { return std::make_unique<AsteroidBoxScenario>(); }
