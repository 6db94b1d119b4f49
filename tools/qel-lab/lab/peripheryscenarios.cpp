// energy-sphere: a destroyer whose only weapon is an area weapon fires one
// energy sphere. The sphere grows from the destroyer's radius by its growth
// factor every tick and damages, every tick it touches them, the units in
// its reach: the near enemy fighter loses strength, the destroyer itself
// never does, nor does the asteroid beside it, and the enemy beyond the
// sphere's full radius is never reached. The sphere ends on the tick after
// its growth took its radius past its maximum.
#include "tools/qel-lab/lab/peripheryscenarios.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/bodies/defences.h"
#include "game/bodies/energysphere.h"
#include "game/bodies/ship.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

class EnergySphereScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{71};
    // The sample data's area weapon: damage 0.5 x 4 a tick, 250 beyond the
    // firing body's radius, growing by 2% a tick.
    cssWeaponStats sphereGun;
    ArmedTypes types;
    // Fighters and a rock without weapons: nothing but the sphere deals damage.
    TestUnitType target{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    WorldHarness world{2, 71, WorldHarness::ScenarioWorld{}};
    // The shooter, the near enemy, the far enemy and the rock.
    std::vector<BodyRef<cssBodyTransform>> bodies;
    float afStart[4] = {};
    float afLoss[4] = {};
    int32_t iSpheresSeen = 0;
    int32_t iEndedAt = -1;
    float fLargest = 0.0f;
    float fMaxRadius = 0.0f;

    EnergySphereScenario() {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        // The sample data's row "ES1".
        vSetWeaponRow(sphereGun, "ES1", WEAPON_ENERGY_SPHERE, 4.0f, 0.01f, 0.5f);
        sphereGun.fEfficiency = 2.0f;
        sphereGun.fDamageMod = 1.0f;
        sphereGun.fMaxRange = 250.0f;
        sphereGun.fMaxSpeed = 1.02f;
        sphereGun.fMaxAccel = 1.02f / 4.0f;
        for (auto& slot : types.destroyer.type.aWeaponSlots) slot.pWeapon = nullptr;
        types.destroyer.type.aWeaponSlots[0].pWeapon = &sphereGun;
        target.type.apDefense[0] = &types.armoury.shield;
        cssShip* shooter =
            world.pAddShip(&types.destroyerModel, &types.destroyer.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssShip* nearEnemy =
            world.pAddShip(&types.fighterModel, &target.type, 1, D3DVECTOR(0, 0, 200), D3DVECTOR(0, 0, 0));
        cssShip* farEnemy =
            world.pAddShip(&types.fighterModel, &target.type, 1, D3DVECTOR(0, 0, 600), D3DVECTOR(0, 0, 0));
        auto* rock = new cssBody(&types.fighterModel, &target.type, -1, 1, D3DVECTOR(-200, 0, 0),
                                 D3DVECTOR(-200, 0, 1));
        rock->iTransformType = TRANSFORMTYPE_ASTEROID;
        for (cssBodyTransform* b : {static_cast<cssBodyTransform*>(shooter), static_cast<cssBodyTransform*>(nearEnemy),
                                    static_cast<cssBodyTransform*>(farEnemy), static_cast<cssBodyTransform*>(rock)})
            bodies.emplace_back(b);
        for (size_t i = 0; i < 4; ++i) afStart[i] = fStrength(bodies[i].get());
        shooter->pWeapon->vFire(0, shooter, nullptr, -1);
    }
    ~EnergySphereScenario() override {
        bodies.clear();
        world.vClear();
    }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }

    static float fStrength(const cssBodyTransform* b) {
        if (!b || b->frameStats.empty()) return 0.0f;
        return b->frameStats[0].Hull + b->frameStats[0].fArmor + (b->pDefence ? b->pDefence->fGetShieldValue() : 0.0f);
    }
    void vObserve(int ticks) override {
        int live = 0;
        for (cssEnergySphere* s : cssEnergySphere::SphereList()) {
            if (s->bDestroyed) continue;
            ++live;
            if (s->fRadius > fLargest) fLargest = s->fRadius;
            fMaxRadius = s->fMaxRadius;
        }
        if (live > iSpheresSeen) iSpheresSeen = live;
        if (live == 0 && iEndedAt < 0 && iSpheresSeen > 0) iEndedAt = ticks;
        // The most each has lost at once (shields recharge afterwards).
        for (size_t i = 0; i < 4; ++i) afLoss[i] = std::max(afLoss[i], afStart[i] - fStrength(bodies[i].get()));
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.destroyerModel, &types.fighterModel, &fx.sphere, &fx.beam, &fx.shield, &fx.explosion,
                    &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.destroyer.type), const_cast<cssUnitType*>(&target.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        Lab_vWriteHeldBodies(s, bodies);
        for (size_t i = 0; i < 4; ++i) s << " afStart: " << afStart[i] << " afLoss: " << afLoss[i];
        s << " iSpheresSeen: " << iSpheresSeen << " iEndedAt: " << iEndedAt << " fLargest: " << fLargest
          << " fMaxRadius: " << fMaxRadius << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        bodies.clear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        if (!Lab_bReadHeldBodies(s, 4, bodies)) return false;
        for (size_t i = 0; i < 4; ++i) s >> afStart[i] >> afLoss[i];
        s >> iSpheresSeen >> iEndedAt >> fLargest >> fMaxRadius;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        // From above and behind the destroyer.
        frame->eye = D3DVECTOR(0.0f, 700.0f, -500.0f);
        frame->angles = D3DVECTOR(0.95f, 0.0f, 0.0f);
        return true;
    }
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        if (iSpheresSeen != 1) return LabFormat("%.0f spheres were seen at once; one was fired", iSpheresSeen);
        if (ticks < 200) return {};
        if (iEndedAt < 0) return LabFormat("the sphere still grows after %.0f ticks (radius %.1f)", ticks, fLargest);
        // It ends on the tick after its growth passed the maximum: one step beyond it at most.
        if (fLargest > fMaxRadius * 1.02f + 0.01f)
            return LabFormat("the sphere grew to %.1f, more than a step past its maximum %.1f", fLargest, fMaxRadius);
        if (!(fLargest > fMaxRadius))
            return LabFormat("the sphere ended at %.1f, short of its maximum %.1f", fLargest, fMaxRadius);
        if (!(afLoss[1] > 0.0f)) return "the near enemy took no damage from the sphere";
        if (afLoss[0] != 0.0f) return LabFormat("the destroyer took %.2f from its own sphere", afLoss[0]);
        if (afLoss[2] != 0.0f) return LabFormat("the far enemy took %.2f though out of reach", afLoss[2]);
        if (afLoss[3] != 0.0f) return LabFormat("the asteroid took %.2f from the sphere", afLoss[3]);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeEnergySphere() { return std::make_unique<EnergySphereScenario>(); }
