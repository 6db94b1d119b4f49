// satellites: heavy fighters with doors set out spy satellites.
//   - A wing of player 0 (two heavy fighters with doors and a light fighter)
//     is sent to set out satellites at a rock: it flies there, and each heavy
//     fighter sets out one satellite of its race's design, which circles
//     the rock and keeps its distance; the light fighter sets out none.
//   - A heavy fighter of player 1 is sent to a nav point: its satellite
//     comes out there and stays, circling nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/bodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/transformai_names.h"
#include "game/world/testing/racedesigns.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/scanjumpscenarios.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

const D3DVECTOR kRockAt(0.0f, 0.0f, 1500.0f);
const D3DVECTOR kNavAt(2000.0f, 0.0f, 1200.0f);

// These index bodies, and bSave and bLoad handle the bodies in this order, with SAT_COUNT as the
// number expected on load. SAT_HEAVY0, SAT_HEAVY1 and SAT_LIGHT must stay consecutive, because the
// constructor works out their starting places from i - SAT_HEAVY0.
enum : size_t { SAT_ROCK = 0, SAT_NAV, SAT_HEAVY0, SAT_HEAVY1, SAT_LIGHT, SAT_WING, SAT_LONE, SAT_COUNT };

// The constructor places every body and gives the two missions; after that vTick only moves the
// world, vObserve gathers what the satellites do into the fields below, and Check judges those
// fields without looking at the world. A saved run carries the gathered fields along with the
// bodies, so a loaded one goes on judging from the same evidence.
class SatellitesScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{85};
    // Bodies point at these models and types, so they are declared before world and bodies:
    // members are destroyed in reverse order, which lets the types outlive what uses them.
    cssBodyModel heavyModel, lightModel, rockModel, satelliteModel;
    TestUnitType heavyType{SHIP_FIGHTER, HEAVY_FIGHTER, 300.0f, 1.0f, 6.0f, 3.0f, 4.0f};
    TestUnitType lightType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType satelliteType{SHIP_SATELLITE, SPY_SATELLITE, 20.0f, 0.0f, 2.0f, 1.0f, 1.0f};
    TestUnitType rockType{WORLD_OBJECT, 0, 5000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The scope is given the address of satelliteType, and vObserve knows a satellite by that same
    // address.
    RaceDesignsScope races{{&lightType.type, &heavyType.type, &satelliteType.type}};
    LabMarkerNavPoints navs;
    WorldHarness world{2, 85, WorldHarness::ScenarioWorld{}};
    std::vector<BodyRef<cssBodyTransform>> bodies;

    // What was seen: the most satellites of each player at once and the
    // tick each player's first came out; how many of player 0's circle the
    // rock, whether each keeps the distance it was first seen circling at,
    // and whether player 1's ever circled anything.
    int32_t aiSatellites[2] = {0, 0};
    // -1 means that no satellite of that player has been seen yet; tick 0 would be a valid
    // sighting.
    int32_t aiFirstOut[2] = {-1, -1};
    int32_t iOrbiting = 0, iDistanceKept = 1, iNavSatelliteCircles = 0;
    // Zero marks a slot whose satellite has not yet been seen circling.
    float afOrbitRadius[2] = {0.0f, 0.0f};

    SatellitesScenario() {
        Lab_vNumberBodiesFromStart();
        // The counter is static and outlives a scenario, so it is reset for a second scenario in
        // the same process to number its formations like the first.
        cssFormation::iFormationCounter = 0;
        vCreateFormationDefinitions();
        world.bFeedSound = false;
        // The assignment replaces the whole model, so the name and radius have to be set after it.
        heavyModel = CarrierModel(CarrierSpecOf(1, 0, 1, 1, 1));
        heavyModel.name = "heavy";
        heavyModel.fRadius = 30.0f;
        lightModel.name = "light";
        lightModel.fRadius = 5.0f;
        rockModel.name = "rock";
        rockModel.fRadius = 80.0f;
        satelliteModel.name = "satellite";
        satelliteModel.fRadius = 3.0f;
        std::snprintf(satelliteType.type.acModelName, sizeof(satelliteType.type.acModelName), "%s", "satellite");
        bodies.resize(SAT_COUNT);
        bodies[SAT_ROCK].vSet(new cssAsteroid(&rockModel, &rockType.type, kRockAt, D3DVECTOR(0, 0, 0), nullptr, nullptr));
        bodies[SAT_NAV].vSet(navs.pMake(1, kNavAt));
        std::vector<cssBodyTransform*> wing;
        for (size_t i : {SAT_HEAVY0, SAT_HEAVY1, SAT_LIGHT}) {
            // The three ships stand 150 apart at x = -200, -50 and 100, so the formation made
            // below at x = -50 is centred on them.
            const D3DVECTOR at(-200.0f + 150.0f * static_cast<float>(i - SAT_HEAVY0), 0.0f, 0.0f);
            const bool heavy = i != SAT_LIGHT;
            cssShip* s = world.pAddShip(heavy ? &heavyModel : &lightModel, heavy ? &heavyType.type : &lightType.type,
                                        0, at, at + D3DVECTOR(0, 0, 1));
            // Only a ship whose model gave it a door has pDoor set, hence the test.
            if (s->pDoor) s->pDoor->vInitBodyDoors(s);
            bodies[i].vSet(s);
            wing.push_back(s);
        }
        auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(-50, 0, 0), D3DVECTOR(-50, 0, 100), wing, 0);
        bodies[SAT_WING].vSet(f);
        cssShip* lone =
            world.pAddShip(&heavyModel, &heavyType.type, 1, D3DVECTOR(2000, 0, 0), D3DVECTOR(2000, 0, 1));
        if (lone->pDoor) lone->pDoor->vInitBodyDoors(lone);
        bodies[SAT_LONE].vSet(lone);
        // The mission goes to the formation, not to its members, so the light fighter is under the
        // same order as the heavy ones.
        f->prGiveMission(MISSION_DEPLOY_SATELLITE, pBody(SAT_ROCK), pBody(SAT_ROCK));
        lone->prGiveMission(MISSION_DEPLOY_SATELLITE, pBody(SAT_NAV), pBody(SAT_NAV));
    }
    ~SatellitesScenario() override {
        // The held references are dropped first, while the world they belong to is still whole.
        bodies.clear();
        world.vClear();
    }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }

    cssBodyTransform* pBody(size_t i) const { return bodies[i].get(); }

    void vObserve(int ticks) override {
        int count[2] = {0, 0};
        int k = 0;
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
            // The owner is checked here because it indexes the two-element arrays below.
            if (b->bDestroyed || b->pUnitType != &satelliteType.type || b->iOwner < 0 || b->iOwner > 1) continue;
            ++count[b->iOwner];
            if (aiFirstOut[b->iOwner] < 0) aiFirstOut[b->iOwner] = ticks;
            // k numbers player 0's live satellites in list order and picks the radius slot;
            // stopping at 2 keeps a surplus satellite from writing past the array, though it has
            // already been counted above.
            if (b->iOwner != 0 || k >= 2) continue;
            const cssMission* head = b->pGetMission(0);
            const float d = Magnitude(b->TranslationVector - kRockAt);
            if (head && head->iType == MISSION_ORBIT) {
                // The first distance seen while circling becomes the reference. If that is 150, a
                // later 166 is off by 16, more than the 15 allowed, and clears iDistanceKept for
                // the rest of the run.
                if (afOrbitRadius[k] == 0.0f) afOrbitRadius[k] = d;
                // Circling the rock: its distance stays within a tenth.
                if (std::fabs(d - afOrbitRadius[k]) > 0.1f * afOrbitRadius[k]) iDistanceKept = 0;
            }
            // A satellite that is not circling yet still takes its slot, so the next one does not
            // use its radius.
            ++k;
        }
        // The peak is kept, so a surplus satellite that lives for a single observed tick still
        // fails Check.
        for (int p = 0; p < 2; ++p) aiSatellites[p] = std::max(aiSatellites[p], count[p]);
        // Unlike the peaks, this is counted afresh on each call, so Check sees how many circle the
        // rock now.
        iOrbiting = 0;
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (!b->bDestroyed && b->pUnitType == &satelliteType.type && b->iOwner == 0 && b->pGetMission(0) &&
                b->pGetMission(0)->iType == MISSION_ORBIT && pCommandTarget(*b->pGetCurrentCommand()) == pBody(SAT_ROCK))
                ++iOrbiting;
        // Once set, this flag is never cleared here: a single sighting of a circling mission is
        // enough.
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (!b->bDestroyed && b->pUnitType == &satelliteType.type && b->iOwner == 1 && b->pGetMission(0) &&
                b->pGetMission(0)->iType == MISSION_ORBIT)
                iNavSatelliteCircles = 1;
    }

    // Saving and loading both build their catalogue here, so the two sides list the models and
    // types in the same order.
    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&heavyModel, &lightModel, &rockModel, &satelliteModel, &navs.marker, &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&heavyType.type), const_cast<cssUnitType*>(&lightType.type),
                       const_cast<cssUnitType*>(&satelliteType.type), const_cast<cssUnitType*>(&rockType.type)};
        return c;
    }
    // bSave reads through these pointers and bLoad fills them, so their order is part of the saved
    // form. The orbit radii are floats and are saved separately.
    std::vector<int32_t*> SeenFields() {
        return {&aiSatellites[0], &aiSatellites[1], &aiFirstOut[0], &aiFirstOut[1], &iOrbiting, &iDistanceKept,
                &iNavSatelliteCircles};
    }
    bool bSave(cssStream& s) const override {
        std::vector<int32_t> seen;
        // The cast is needed because SeenFields hands out writable pointers; here they are only
        // read.
        for (int32_t* v : const_cast<SatellitesScenario*>(this)->SeenFields()) seen.push_back(*v);
        if (!Lab_bSaveHeldWorld(s, world, Catalogue(), bodies, seen)) return false;
        s << " " << afOrbitRadius[0] << " " << afOrbitRadius[1] << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!Lab_bLoadHeldWorld(s, world, Catalogue(), static_cast<int32_t>(SAT_COUNT), bodies, SeenFields()))
            return false;
        // The radii follow the held world, in the order bSave wrote them.
        s >> afOrbitRadius[0] >> afOrbitRadius[1];
        return !s.bFailed();
    }
    // An empty string means nothing is wrong so far. The upper limits and the nav point rule hold
    // at any tick; the rest is judged only from tick 400, when the satellites should be out.
    std::string Check(int ticks) const override {
        if (aiSatellites[0] > 2) return LabFormat("player 0 set out %.0f satellites, one per heavy fighter is 2", aiSatellites[0]);
        if (aiSatellites[1] > 1) return LabFormat("player 1 set out %.0f satellites, not 1", aiSatellites[1]);
        if (iNavSatelliteCircles) return "the satellite set out at a nav point circles something";
        if (ticks < 400) return {};
        if (aiSatellites[0] != 2 || aiSatellites[1] != 1)
            return LabFormat("%.0f and %.0f satellites came out; the wing's two heavy fighters give 2, the lone one 1",
                             aiSatellites[0], aiSatellites[1]);
        if (iOrbiting != 2) return LabFormat("%.0f of the wing's satellites circle the rock, not 2", iOrbiting);
        if (!iDistanceKept) return "a satellite circling the rock did not keep its distance";
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeSatellites() { return std::make_unique<SatellitesScenario>(); }
