// The harvest in the lab: a computer player's two cargo ships draw two
// rocks of 250 far out dry through their harvesting beams (still playing on
// the 800th tick) and bring their holds home to the player's carrier, where
// a load pays half as much again at the hardest difficulty (the ships' own
// AI is off: the harvest is the scenario's). Without a base the harvest
// plans anew on its 400th update and finds the player's mining plant, a
// mine asteroid of 250 with a door and an interior: a cargo ship docks in,
// fills its hold at once and carries it home. With nothing left to harvest
// anywhere, the harvest ends at the door with an empty hold, or as the ship
// leaves the carrier: it joins its escort.
#include "tools/qel-lab/lab/harvestscenario.h"

#include <vector>

#include "game/behaviour/fastdock.h"
#include "game/bodies/asteroid.h"
#include "game/behaviour/missionclasses.h"
#include "game/behaviour/resourcecommands.h"
#include "game/bodies/beam.h"
#include "game/bodies/bodyevents.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/world/worldcreate.h"
#include "tools/qel-lab/lab/carrierlab.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

constexpr int kHarvesters = 2;
constexpr float kRockResources = 250.0f;
constexpr float kMineResources = 250.0f;
// A hold takes a whole rock, or the whole mine.
constexpr float kHold = 250.0f;
constexpr float kStartResources = 1000.0f;
constexpr int kHardest = 4;
constexpr float kHardestFactor = 1.5f;
// The rocks lie far out: the cargo ships reach them late and their beams
// still play on the 800th tick.
constexpr float kRockDistance = 3400.0f;

// What the scenario saw, as bits.
enum : int32_t {
    HARVEST_SEEN_BEAM = 1,         // a harvesting beam from a cargo ship at a rock
    HARVEST_SEEN_FULL = 2,         // a full hold
    HARVEST_SEEN_PAID = 4,         // the owner's resources rose
    HARVEST_SEEN_ESCORT = 8,       // out of the carrier, joining its escort
    HARVEST_SEEN_LATE_BEAM = 16,   // a harvesting beam on the 800th tick or later
    HARVEST_SEEN_MINE = 32,        // the mining plant gave a hold
    HARVEST_SEEN_REPLAN = 64,      // a harvest without a base planned anew on a 400th update
};
constexpr int kHarvestEnd = 3000;
constexpr int kLateBeamTick = 800;

class HarvestScenario : private LabScenarioGround, public LabCarrierWorld {
public:
    LabFastDockSwitch fastDock;
    // The harvest is given by hand: the ships' own AI stays out (a computer
    // player without a plan would send its cargo ships to retire).
    LabNoAISwitch noAI;
    TestUnitType cargoType{SHIP_MINING, CARGO1, 300.0f, 0.0f, 5.0f, 2.0f, 4.0f};
    cssWeaponStats harvestBeam;
    cssBodyModel cargoModel;
    cssBodyModel rockModel;
    // The mining plant: a mine asteroid with one door and one interior to
    // dock in.
    TestUnitType mineType{WORLD_OBJECT, MINING_PLANT, 5000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    cssBodyModel mineModel;
    cssHandle<cssBodyTransform> mine;
    std::vector<cssShip*> cargo;
    // The rocks go once drained: weak handles, null after their deletion.
    std::vector<cssHandle<cssBodyTransform>> rocks;
    int32_t seen = 0;
    // Per cargo ship at the last tick: its harvest's updates (-1: none) and
    // whether it had no base.
    int32_t aiLastUpdates[kHarvesters] = {-1, -1};
    int32_t abLastWithoutBase[kHarvesters] = {};
    int32_t iOldDifficulty = 2;

    HarvestScenario() : LabScenarioGround(42) {
        CarrierSpec spec;
        spec.iDoors = 2;
        spec.iBerths = 2;
        spec.iInteriors = 2;
        spec.iPlotsPerInterior = 2;
        spec.fSize = 300.0f;
        carrierModel = CarrierModel(spec);
        // The cargo ship's hold and its harvesting beam (a lightning beam)
        // from the nozzle at its bow.
        cargoType.frame.fCargoCapacity = kHold;
        harvestBeam.iType = WEAPON_LIGHTNING;
        harvestBeam.iBlasterType = 0;
        cargoType.type.aWeaponSlots[0].pWeapon = &harvestBeam;
        cargoModel.name = "cargo";
        cargoModel.fRadius = 8.0f;
        cargoModel.nodes = {MakeHolderNode("NOZL01", {MESHALIAS_TRANSFORM}, {-0.5f, -0.5f, 7.0f}, {0.5f, 0.5f, 8.0f})};
        rockModel.name = "rock";
        rockModel.fRadius = 40.0f;
        const EffectModels& fx = SharedEffectModels();
        CarrierSpec mineSpec = CarrierSpecOf(1, 0, 0, 1, 2);
        mineSpec.fSize = 150.0f;
        mineModel = CarrierModel(mineSpec);
        mineModel.name = "mine";
        ownModels = {&cargoModel, &rockModel, &mineModel, &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
        ownUnitTypes = {&cargoType.type, &mineType.type};
        // The computer player plays at the hardest difficulty.
        world.players[0].bIsAI = 1;
        world.players[0].fResources = kStartResources;
        iOldDifficulty = World_rWorld().pScenarioHeader->iDifficulty;
        World_rWorld().pScenarioHeader->iDifficulty = kHardest;
        world.vSetBounds(D3DVECTOR(-20000, -5000, -20000), D3DVECTOR(20000, 5000, 20000));
        pAddCarrier(D3DVECTOR(1, 0, 0));
        // The player's mining plant on its mine asteroid, known to every team.
        auto* m = new cssAsteroid(&mineModel, &mineType.type, D3DVECTOR(-900.0f, 0.0f, 600.0f), D3DVECTOR(0, 0, 0),
                                  nullptr, nullptr);
        m->iAsteroidClass = cssAsteroid::MINE;
        m->vSetResources(kMineResources);
        m->iFogowar = 0xFFFFFFFFu;
        m->iOwner = 0;
        m->iTeamId = world.players[0].iTeamId;
        world.players[0].vAddBodyTransform(m);
        mine.vSet(m);
        for (int i = 0; i < kHarvesters; ++i) {
            const float f = static_cast<float>(i);
            const D3DVECTOR at(kRockDistance, 0.0f, -300.0f + 600.0f * f);
            auto* rock = new cssBody(&rockModel, nullptr, -1, 1, at, at);
            rock->iTransformType = TRANSFORMTYPE_PARTICLE_DEBRIS;
            // It collides: the beams end at it.
            rock->IsCollidable = 1;
            rock->fDebrisStrength = kRockResources;
            rocks.emplace_back();
            rocks.back().vSet(rock);
        }
        for (int i = 0; i < kHarvesters; ++i) {
            const float f = static_cast<float>(i);
            const D3DVECTOR at(400.0f, 40.0f * f, -100.0f + 200.0f * f);
            cssShip* ship = world.pAddShip(&cargoModel, &cargoType.type, 0, at, at + D3DVECTOR(1, 0, 0));
            ship->prGiveMission(MISSION_HARVEST, rocks[static_cast<size_t>(i)].pGet());
            cargo.push_back(ship);
        }
    }
    ~HarvestScenario() override {
        world.vClear();
        World_rWorld().pScenarioHeader->iDifficulty = iOldDifficulty;
    }

    void vTick() override { world.vTick(); }

    void vObserve(int tick) override {
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
            auto* beam = dynamic_cast<cssBeam*>(b);
            if (!beam || beam->bDestroyed) continue;
            for (cssShip* c : cargo)
                if (beam->prParent.get() == c && Resource_bIsDebris(beam->prTarget.get()))
                    seen |= tick >= kLateBeamTick ? HARVEST_SEEN_BEAM | HARVEST_SEEN_LATE_BEAM : HARVEST_SEEN_BEAM;
        }
        if (const cssBodyTransform* m = mine.pGet(); m && Resource_fHeld(m) < kMineResources) seen |= HARVEST_SEEN_MINE;
        for (size_t k = 0; k < cargo.size(); ++k) {
            // A harvest that went on without a base up to an update before a
            // 400th, followed by a fresh one: it planned anew on that update.
            const auto* h = dynamic_cast<const cssMissionHarvest*>(cargo[k]->prFindMission(MISSION_HARVEST));
            const int32_t updates = h ? h->iUpdates : -1;
            if (updates < aiLastUpdates[k] && aiLastUpdates[k] % cssMissionHarvest::kReplanPeriod ==
                                                  cssMissionHarvest::kReplanPeriod - 1 &&
                abLastWithoutBase[k])
                seen |= HARVEST_SEEN_REPLAN;
            aiLastUpdates[k] = updates;
            abLastWithoutBase[k] = h && !h->prBase.get() ? 1 : 0;
        }
        for (cssShip* c : cargo) {
            if (Resource_fOnBoard(c) >= kHold) seen |= HARVEST_SEEN_FULL;
            const auto* undock = dynamic_cast<const cssCommandFastUndock*>(c->prFindCommand(COMMAND_FAST_UNDOCK));
            if (undock && (undock->flags & 0x1)) seen |= HARVEST_SEEN_ESCORT;
        }
        if (world.players[0].fResources > kStartResources) seen |= HARVEST_SEEN_PAID;
    }

    // Seen from above the rocks: the cargo ships at them under their beams.
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(kRockDistance - 200.0f, 1400.0f, 0.0f);
        frame->angles = D3DVECTOR(1.5707964f, 0.0f, 0.0f);
        return true;
    }

    std::string Check(int ticks) const override {
        const float paid = world.players[0].fResources - kStartResources;
        float left = 0.0f;
        for (const cssHandle<cssBodyTransform>& h : rocks)
            if (const cssBodyTransform* r = h.pGet(); r && !r->bDestroyed) left += r->fDebrisStrength;
        const cssBodyTransform* m = mine.pGet();
        if (!m) return "the mine is gone";
        left += Resource_fHeld(m);
        float onBoard = 0.0f;
        for (const cssShip* c : cargo) onBoard += Resource_fOnBoard(c);
        // Every unit taken is on board or paid at one and a half times.
        const float taken = kRockResources * kHarvesters + kMineResources - left;
        const float expected = (taken - onBoard) * kHardestFactor;
        if (paid < expected - 0.01f || paid > expected + 0.01f)
            return LabFormat("paid %.2f for %.2f delivered", paid, taken - onBoard);
        if (world.players[0].fTotalResources != taken - onBoard)
            return LabFormat("the total counts %.2f for %.2f delivered", world.players[0].fTotalResources,
                             taken - onBoard);
        if (ticks >= 700 && !(seen & HARVEST_SEEN_BEAM)) return "no harvesting beam was seen";
        if (ticks > kLateBeamTick && !(seen & HARVEST_SEEN_LATE_BEAM))
            return "no harvesting beam was seen on the 800th tick";
        if (ticks < kHarvestEnd) return {};
        for (int32_t bit : {HARVEST_SEEN_FULL, HARVEST_SEEN_PAID, HARVEST_SEEN_ESCORT, HARVEST_SEEN_MINE,
                            HARVEST_SEEN_REPLAN})
            if (!(seen & bit)) return LabFormat("never saw step %.0f of the harvest", bit);
        if (left > 0.0f) return LabFormat("%.1f left in the rocks and the mine", left);
        for (const cssHandle<cssBodyTransform>& h : rocks)
            if (const cssBodyTransform* r = h.pGet(); r && !r->bDestroyed) return "a drained rock is still there";
        if (onBoard > 0.0f) return LabFormat("%.1f still on board", onBoard);
        for (const cssShip* c : cargo)
            if (c->prFindMission(MISSION_HARVEST)) return "a harvest goes on with nothing left";
        return {};
    }

protected:
    void vSaveOwn(cssStream& s) const override {
        s << " " << static_cast<int32_t>(cargo.size());
        for (const cssShip* c : cargo) s << " " << Lab_iBodyIndex(c);
        s << " " << Lab_iBodyIndex(mine.pGet());
        s << " " << static_cast<int32_t>(rocks.size());
        // A rock's remaining amount is no part of its body record yet.
        for (const cssHandle<cssBodyTransform>& h : rocks) {
            const cssBodyTransform* r = h.pGet();
            s << " " << Lab_iBodyIndex(r) << " " << (r ? r->fDebrisStrength : 0.0f);
        }
        // Nor is the owner's total of resources brought home part of the lab's player record.
        s << " " << seen << " " << world.players[0].fTotalResources;
        for (int k = 0; k < kHarvesters; ++k) s << " " << aiLastUpdates[k] << " " << abLastWithoutBase[k];
    }
    bool bLoadOwn(cssStream& s) override {
        std::vector<cssBodyTransform*> ships;
        if (!Lab_bReadBodyList(s, static_cast<int32_t>(cargo.size()), ships)) return false;
        for (size_t k = 0; k < ships.size(); ++k) {
            cargo[k] = dynamic_cast<cssShip*>(ships[k]);
            if (!cargo[k]) return false;
        }
        int32_t at = -1;
        s >> at;
        mine.vSet(Lab_pBodyAt(at));
        if (s.bFailed() || !mine.pGet()) return false;
        int32_t n = 0;
        s >> n;
        if (s.bFailed() || n != static_cast<int32_t>(rocks.size())) return false;
        for (cssHandle<cssBodyTransform>& h : rocks) {
            int32_t i = -1;
            float left = 0.0f;
            s >> i >> left;
            cssBodyTransform* r = Lab_pBodyAt(i);
            if (i >= 0 && !r) return false;
            if (r) r->fDebrisStrength = left;
            h.vSet(r);
        }
        s >> seen >> world.players[0].fTotalResources;
        for (int k = 0; k < kHarvesters; ++k) s >> aiLastUpdates[k] >> abLastWithoutBase[k];
        return !s.bFailed();
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeHarvest() { return std::make_unique<HarvestScenario>(); }
