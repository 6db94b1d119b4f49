// ship-ai: a computer player's ships think for themselves. Three cargo
// ships of a kind meet a cargo quota of two: two go to harvest the
// player's mine, the third retires to the mining plant and is taken apart
// there. A science vessel with every rock known escorts the slowest combat
// ship near it; a container builds on the rich rock its player knows; and
// four fighters of one role, one of them attacking, found an attack group
// that the others join. (A vessel that scans is left out: the scan command
// is not part of the game yet and cannot be saved.) The computer player's planning runs every tick,
// as in a game, and clears and publishes the counters the ships share.
#include "tools/qel-lab/lab/shipaiscenario.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/shipai.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/players/personality.h"
#include "game/players/player.h"
#include "game/world/testing/aibattle.h"
#include "game/world/testing/armed.h"
#include "game/world/worldservices.h"
#include "tools/qel-lab/lab/aiscenarios.h"
#include "tools/qel-lab/lab/carrierlab.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

constexpr int kShipAICargo = 3;
constexpr int kShipAICargoQuota = 2;
constexpr int kShipAIFighters = 4;
constexpr int kShipAIGroupMin = 3;
constexpr float kShipAIMineResources = 20000.0f;

// What the scenario saw, as bits.
enum : int32_t {
    SHIPAI_SEEN_GROUP = 1,      // a group of the fighters' role, founded for the main force
    SHIPAI_SEEN_ESCORT = 2,     // the science vessel on its own reach to a fighter
    SHIPAI_SEEN_BUILD = 4,      // the container building on the rich rock
    SHIPAI_SEEN_RETIRED = 8,    // the retiring cargo ship gone from play
};

// The world is a scenario file's, the game's shared objects loaded first.
class ShipAIScenario : private LabScenarioGround, public LabCarrierWorld {
public:
    LabFastDockSwitch fastDock;
    ArmedTypes armed;
    TestUnitType cargoType{SHIP_MINING, CARGO2, 300.0f, 0.0f, 5.0f, 2.0f, 4.0f};
    TestUnitType scienceType{SHIP_MINING, SCIENCE_VESSEL, 200.0f, 0.0f, 5.0f, 2.0f, 3.0f};
    TestUnitType containerType{SHIP_MINING, CONTAINER, 200.0f, 0.0f, 4.0f, 2.0f, 3.0f};
    TestUnitType rockType{WORLD_OBJECT, 0, 5000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    cssBodyModel cargoModel, scienceModel, containerModel, rockModel;
    // The science vessel scans no rock: its player knows them all.
    AIPersonality temper;
    WorldReactionServices reactions;
    qel::Installed<AIReactionServices>::Scope reactionsScope{&reactions};
    // The ships go when they retire or are shot down: weak handles, null
    // once they are deleted.
    using Held = cssHandle<cssBodyTransform>;
    std::vector<Held> cargo = std::vector<Held>(kShipAICargo);
    std::vector<Held> fighters = std::vector<Held>(kShipAIFighters);
    Held science, container, enemy, mine, foreignRock, richRock;
    // Per cargo ship: 1 seen harvesting, 2 seen retiring (bits).
    std::vector<int32_t> cargoSeen = std::vector<int32_t>(kShipAICargo, 0);
    int32_t seen = 0;
    int32_t iGroupMembers = 0;

    ShipAIScenario() : LabScenarioGround(59), LabCarrierWorld(59) {
        carrierType.frame.iSpecType = MINING_PLANT;
        // The mining plant: two doors, berths and interiors of two plots.
        CarrierSpec spec = CarrierSpecOf(2, 0, 2, 2, 2);
        spec.fSize = 300.0f;
        carrierModel = CarrierModel(spec);
        // Each model a box it draws and collides by, its radius the box's.
        for (auto [model, name, h] : {std::tuple{&cargoModel, "cargo", 30.0f}, {&scienceModel, "science", 25.0f},
                                      {&containerModel, "container", 35.0f}, {&rockModel, "rock", 150.0f}}) {
            model->name = name;
            model->fRadius = h;
            model->nodes = {MakeNode("HULL01", MESHALIAS_NONE, D3DVECTOR(-h, -h, -h), D3DVECTOR(h, h, h))};
        }
        // The armed fighter's model goes by a name of its own: the carrier
        // world's unarmed fighter holds "fighter", and a saved body finds its
        // model by name.
        armed.fighterModel.name = "armedfighter";
        cargoType.frame.fCargoCapacity = 250.0f;
        const EffectModels& fx = SharedEffectModels();
        ownModels = {&cargoModel, &scienceModel, &containerModel, &rockModel, &armed.fighterModel,
                     &armed.destroyerModel, NavPoint_pSharedModel(), &fx.beam, &fx.shield, &fx.explosion,
                     &fx.impact};
        ownUnitTypes = {&cargoType.type, &scienceType.type, &containerType.type, &rockType.type, &armed.fighter.type,
                        &armed.destroyer.type};
        world.vSetBounds(D3DVECTOR(-90000, -5000, -90000), D3DVECTOR(90000, 5000, 90000));
        vSetUpPlayers();
        cssPlayer& owner = world.players[0];
        owner.bCanBuild = 0;
        owner.prAIState = std::make_unique<stcAIState>();
        for (int g : {3, 5, 6}) owner.prAIState->rMainForceLocation[g] = D3DVECTOR(0, 0, 0);
        for (auto& level : owner.prAIState->aiWantedUnits) level[CARGO2 - kManPlanFirstType] = kShipAICargoQuota;

        pAddCarrier(D3DVECTOR(0, 0, 1));
        owner.prKeyBody.vSet(carrier);
        // The player's mine, the other team's rock it does not know, and a
        // rich free rock it knows.
        mine.vSet(pRock(D3DVECTOR(2400, 0, -400), cssAsteroid::MINE, 0));
        foreignRock.vSet(pRock(D3DVECTOR(-2200, 0, 1400), cssAsteroid::MINE, 1));
        richRock.vSet(pRock(D3DVECTOR(-400, 0, -2600), 2, -1));
        for (int i = 0; i < kShipAICargo; ++i)
            cargo[static_cast<size_t>(i)].vSet(
                pSupport(cargoType, cargoModel, D3DVECTOR(600.0f, 0.0f, -200.0f + 200.0f * static_cast<float>(i))));
        science.vSet(pSupport(scienceType, scienceModel, D3DVECTOR(-700, 0, 300)));
        container.vSet(pSupport(containerType, containerModel, D3DVECTOR(0, 0, -700)));
        // The enemy far off, and the fighters of one role near each other.
        cssShip* foe = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, D3DVECTOR(0, 0, 80000),
                                      D3DVECTOR(0, 0, 0));
        foe->iFogowar = 0xFFFFFFFFu;
        enemy.vSet(foe);
        for (int i = 0; i < kShipAIFighters; ++i) {
            const D3DVECTOR at(-300.0f + 200.0f * static_cast<float>(i), 300.0f, 900.0f);
            cssShip* f = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, at, at + D3DVECTOR(0, 0, 1));
            f->iFogowar = 0xFFFFFFFFu;
            stcAIOrder* o = pOrder(f);
            o->iTypeBuilt = 3;
            o->iAction = 5;
            fighters[static_cast<size_t>(i)].vSet(f);
        }
        fighters[0].pGet()->prGiveMission(MISSION_ATTACK, foe, foe);
    }
    ~ShipAIScenario() override {
        for (int i = 0; i < world.players.iCount(); ++i) world.players[i].prPersonality = nullptr;
        world.vClear();
    }

    // Player 0 a computer player of its own personality (a cargo quota of
    // two, groups of three to four); player 1 a human player of another team.
    void vSetUpPlayers() {
        Lab_vAIPersonality(temper, true);
        temper.iMainForceMin = kShipAIGroupMin;
        temper.iMainForceMax = kShipAIFighters;
        for (auto& level : temper.aiManPlan) level[CARGO2 - kManPlanFirstType] = kShipAICargoQuota;
        cssPlayer& owner = world.players[0];
        owner.bIsAI = 1;
        owner.iTeamId = 0;
        owner.prPersonality = &temper;
        world.players[1].iTeamId = 1;
    }

    static stcAIOrder* pOrder(cssBodyTransform* b) {
        if (!b->pComputer->pAIOrder) b->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
        return b->pComputer->pAIOrder.get();
    }
    // A support ship of the computer player, built for no role.
    cssShip* pSupport(TestUnitType& type, const cssBodyModel& model, const D3DVECTOR& at) {
        cssShip* s = world.pAddShip(&model, &type.type, 0, at, at + D3DVECTOR(0, 0, 1));
        s->iFogowar = 0xFFFFFFFFu;
        pOrder(s)->iTypeBuilt = 0;
        return s;
    }
    // A rock of the class for the owner (-1 none), seen and scanned by every player.
    cssAsteroid* pRock(const D3DVECTOR& at, int cls, int owner) {
        return AIBattle_pRock(world, &rockModel, &rockType.type, at, cls, kShipAIMineResources, owner);
    }

    void vTick() override { world.vTick(); }

    void vObserve(int) override {
        for (size_t i = 0; i < cargo.size(); ++i) {
            const cssBodyTransform* c = cargo[i].pGet();
            if (!c || c->bDestroyed) {
                if (cargoSeen[i] & 2) seen |= SHIPAI_SEEN_RETIRED;
                continue;
            }
            if (c->prFindMission(MISSION_HARVEST)) cargoSeen[i] |= 1;
            if (c->prFindMission(MISSION_RETIRE)) cargoSeen[i] |= 2;
        }
        if (const cssBodyTransform* v = science.pGet(); v && !v->bDestroyed)
            if (const cssCommand* reach = v->prFindCommand(COMMAND_REACH); ShipAI_bIsOwnReach(reach)) {
                const auto* target = dynamic_cast<const cssBodyTransform*>(pCommandTarget(*reach));
                if (target && target->iGetUnitType() == LIGHT_FIGHTER) seen |= SHIPAI_SEEN_ESCORT;
            }
        if (const cssBodyTransform* b = container.pGet(); b && !b->bDestroyed && b->prFindMission(MISSION_BUILD))
            seen |= SHIPAI_SEEN_BUILD;
        for (cssFormation* f : cssFormation::AllFormations()) {
            const stcAIOrder* o = f && !f->bDestroyed && f->iOwner == 0 && f->pComputer ? f->pComputer->pAIOrder.get() : nullptr;
            if (!o || o->iTypeBuilt != 3 || o->iAction != 5) continue;
            seen |= SHIPAI_SEEN_GROUP;
            int members = 0;
            for (const Held& h : fighters)
                if (cssBodyTransform* s = h.pGet(); s && !s->bDestroyed && s->prGetParent(0) == f) ++members;
            iGroupMembers = std::max(iGroupMembers, static_cast<int32_t>(members));
        }
    }

    // From above the plant, the cargo ships, the fighters and the rocks.
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(500.0f, 8000.0f, -400.0f);
        frame->angles = D3DVECTOR(1.5707964f, 0.0f, 0.0f);
        return true;
    }

    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (ticks < 2) return {};
        int harvesting = 0, retiring = 0;
        for (int32_t s : cargoSeen) {
            if (s == 3) return "a cargo ship both harvested and retired";
            harvesting += s == 1;
            retiring += s == 2;
        }
        if (harvesting != kShipAICargoQuota || retiring != kShipAICargo - kShipAICargoQuota)
            return LabFormat("%.0f cargo ships harvest and %.0f retire, not 2 and 1", harvesting, retiring);
        if (!(seen & SHIPAI_SEEN_ESCORT)) return "the science vessel escorts no fighter";
        if (!(seen & SHIPAI_SEEN_BUILD)) return "the container does not build on the rich rock";
        if (!(seen & SHIPAI_SEEN_GROUP)) return "the fighters founded no attack group";
        if (ticks < 600) return {};
        if (iGroupMembers < kShipAIGroupMin)
            return LabFormat("at most %.0f fighters were in the group, not %.0f", iGroupMembers, kShipAIGroupMin);
        if (ticks < 1500) return {};
        if (!(seen & SHIPAI_SEEN_RETIRED)) return "the retiring cargo ship was not taken apart at the plant";
        return {};
    }

protected:
    void vSaveOwn(cssStream& s) const override {
        for (const std::vector<Held>* list : {&cargo, &fighters})
            for (const Held& h : *list) s << " " << Lab_iBodyIndex(h.pGet());
        const cssBodyTransform* held[] = {science.pGet(), container.pGet(),   enemy.pGet(),
                                          mine.pGet(),    foreignRock.pGet(), richRock.pGet(),
                                          world.players[0].prKeyBody.pGet()};
        for (const cssBodyTransform* b : held) s << " " << Lab_iBodyIndex(b);
        for (int32_t v : cargoSeen) s << " " << v;
        s << " " << seen << " " << iGroupMembers << "\n";
        for (int p = 0; p < world.players.iCount(); ++p) Lab_vSaveComputerPlayer(s, world.players[p]);
    }
    bool bLoadOwn(cssStream& s) override {
        // A ship gone by the save (a retired one) is saved as -1.
        for (std::vector<Held>* list : {&cargo, &fighters})
            for (Held& h : *list) {
                int32_t i = -1;
                s >> i;
                if (s.bFailed() || (i >= 0 && !Lab_pBodyAt(i))) return false;
                h.vSet(Lab_pBodyAt(i));
            }
        int32_t index[7] = {};
        for (int32_t& i : index) s >> i;
        if (s.bFailed()) return false;
        for (auto [h, i] : {std::pair{&science, 0}, {&container, 1}, {&enemy, 2}, {&mine, 3}, {&foreignRock, 4},
                            {&richRock, 5}})
            h->vSet(Lab_pBodyAt(index[i]));
        for (int32_t& v : cargoSeen) s >> v;
        s >> seen >> iGroupMembers;
        if (s.bFailed()) return false;
        for (int p = 0; p < world.players.iCount(); ++p)
            if (!Lab_bLoadComputerPlayer(s, world.players[p])) return false;
        vSetUpPlayers();
        world.players[0].prKeyBody.vSet(Lab_pBodyAt(index[6]));
        return true;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeShipAI() { return std::make_unique<ShipAIScenario>(); }
