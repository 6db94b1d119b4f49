// build: a container flies to a rich rock and raises a Vazod mine on it; a
// freighter on its way to the rock heads for the mine instead; the finished
// mine uses the container up and sends out its first cargo ship, loaded
// from the mine's own resources.
// escort-tow: two escorts take up station about a freighter in one escort
// formation and fly with it; a tug takes a gun platform in tow, the towing
// formation carries it to its place, and letting go ends the tow.
// tow-port: two tugs take a space port in tow and bring it into one of a
// carrier's external parkings; there the port stays as the parking's member,
// the tugs are sent home and the tow ends.
// tow-point: the same tow brought to a point; there the port keeps the place
// with a reach of its own, the tugs are sent home and the tow ends.
#include "tools/qel-lab/lab/workscenarios.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "game/behaviour/escortcommands.h"
#include "game/behaviour/workcommands.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodies.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/satellite.h"
#include "game/bodies/towingformation.h"
#include "game/bodies/playerresearch.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/mission.h"
#include "game/tables/tables.h"
#include "game/world/testing/savedworld.h"
#include "game/bodies/testing/carriermodels.h"
#include "tools/qel-lab/lab/carrierlab.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// --- build -------------------------------------------------------------------------------------------

constexpr int kRichRockRow = 70;  // a rock rich in resources, rock 2
constexpr int kMineRow = 13;      // the Vazod mine on rock 2
constexpr float kRockResources = 900.0f;
constexpr float kCargoLoad = 100.0f;  // the cargo ship's first special value

// The designs the players can build: the cargo ship, over what the players answer.
class CargoDesigns : public PlayerResearch {
public:
    explicit CargoDesigns(PlayerResearch* below) : pBelow(below) {}
    PlayerResearch* pBelow;
    cssUnitType* pCargo = nullptr;
    void vApplyTechBonuses(cssBodyTransform* body) override { pBelow->vApplyTechBonuses(body); }
    cssHero* prFindDesign(int player, int designId) override { return pBelow->prFindDesign(player, designId); }
    void vSetDesignAvailable(int player, const cssUnitType* type) override { pBelow->vSetDesignAvailable(player, type); }
    int iLearnTechFromBody(int player, cssBodyTransform* body) override {
        return pBelow->iLearnTechFromBody(player, body);
    }
    int iListBuildableDesigns(int, cssUnitType** out, int capacity) override {
        if (capacity < 1) return 0;
        out[0] = pCargo;
        return 1;
    }
};

class BuildScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{81};
    AsteroidModelTable table;
    cssBodyModel shipModel;
    TestUnitType container{SHIP_MINING, CONTAINER, 80.0f, 1.0f, 5.0f, 2.0f, 10.0f};
    TestUnitType freighter{SHIP_MINING, CARGO2, 200.0f, 1.0f, 4.0f, 2.0f, 20.0f};
    TestUnitType cargo{SHIP_MINING, CARGO1, 200.0f, 1.0f, 4.0f, 2.0f, 20.0f};
    TestUnitType mine{STRUCTURE, MINING_FACILITY, 800.0f, 1.0f, 0.0f, 0.0f, 100.0f};
    TestUnitType rockType{WORLD_OBJECT, IS_ASTEROID, 1000.0f, 1.0f, 0.0f, 0.0f, 1000.0f};
    cssNode* pOldList = pGetUnitTypeList(0);
    cssNode* pList = nullptr;
    WorldHarness world{2, 81, WorldHarness::ScenarioWorld{}};
    CargoDesigns designs{&Players_Research()};
    qel::Installed<PlayerResearch>::Scope designsScope{&designs};
    BodyRef<cssBodyTransform> builder, carrier;  // the container, the freighter
    // The ticks the mine was raised and the cargo ship came out (0: not yet).
    int32_t iRaisedAt = 0, iLaunchedAt = 0;

    BuildScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        cssFormation::iFormationCounter = 0;
        cssAsteroid::iAsteroidCounter = 0;
        cssAsteroid::vResetTrackState();
        world.bFeedSound = false;
        shipModel.name = "lab";
        shipModel.fRadius = 20.0f;
        std::snprintf(mine.type.acName, sizeof mine.type.acName, "%s", "Vazod mine");
        std::snprintf(mine.type.acModelName, sizeof mine.type.acModelName, "%s",
                      AsteroidRowModelName(kMineRow).c_str());
        mine.type.fTime = 200.0f;
        // The mine's hangar, out of which it launches its cargo ship.
        CarrierSpec hangar = CarrierSpecOf(0, 0, 1, 1, 1);
        hangar.fSize = 40.0f;
        vAddCarrierBays(*table.pRow(kMineRow), hangar);
        cargo.type.fSpecial[0] = kCargoLoad;
        new cssNode(pList, &mine.type, true);
        vSetUnitTypeList(pList, 0);
        designs.pCargo = &cargo.type;

        auto* rock = new cssAsteroid(table.pRow(kRichRockRow), &rockType.type, D3DVECTOR(0, 0, 1500),
                                     D3DVECTOR(0, 0, 0), nullptr, nullptr);
        rock->vSetResources(kRockResources);
        rock->IsCollidable = 1;
        cssShip* c = world.pAddShip(&shipModel, &container.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        c->prGiveMission(MISSION_BUILD, rock, rock, {}, 1, 1);
        builder.vSet(c);
        cssShip* f = world.pAddShip(&shipModel, &freighter.type, 0, D3DVECTOR(3000, 0, -3000), D3DVECTOR(0, 0, 0));
        f->prGiveMission(MISSION_REACH, rock, rock, {}, 1, 1);
        carrier.vSet(f);
    }
    ~BuildScenario() override {
        builder.vSet(nullptr);
        carrier.vSet(nullptr);
        world.vClear();
        vSetUnitTypeList(pOldList, 0);
        while (pList) {
            cssNode* next = pList->pNext;
            delete pList;
            pList = next;
        }
    }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }
    void vObserve(int ticks) override {
        if (!iRaisedAt && pFirstOfRow(kMineRow)) iRaisedAt = ticks;
        if (!iLaunchedAt && !CargoShips().empty()) iLaunchedAt = ticks;
    }

    static cssAsteroid* pFirstOfRow(int row) {
        for (cssAsteroid* a : cssAsteroid::AsteroidList())
            if (!a->bDestroyed && iAsteroidModelRow(&a->model) == row) return a;
        return nullptr;
    }
    static std::vector<cssBodyTransform*> CargoShips() {
        std::vector<cssBodyTransform*> out;
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (!b->bDestroyed && b->iGetUnitType() == CARGO1) out.push_back(b);
        return out;
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = table.Models();
        c.models.push_back(&shipModel);
        for (const TestUnitType* t : {&container, &freighter, &cargo, &mine, &rockType})
            c.unitTypes.push_back(const_cast<cssUnitType*>(&t->type));
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " nbBodies: " << int32_t{2} << " " << Lab_iBodyIndex(builder.get()) << " " << Lab_iBodyIndex(carrier.get())
          << "\n iRaisedAt: " << iRaisedAt << " iLaunchedAt: " << iLaunchedAt << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        builder.vSet(nullptr);
        carrier.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        std::vector<cssBodyTransform*> list;
        if (!Lab_bReadBodyList(s, 2, list)) return false;
        builder.vSet(list[0]);
        carrier.vSet(list[1]);
        s >> iRaisedAt >> iLaunchedAt;
        Lab_vQueueUnheldDestroyed();
        return !s.bFailed();
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(400.0f, 600.0f, 1000.0f);
        frame->angles = D3DVECTOR(0.75f, -0.67f, 0.0f);
        return true;
    }
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        const cssAsteroid* structure = pFirstOfRow(kMineRow);
        const cssAsteroid* rock = pFirstOfRow(kRichRockRow);
        const cssBodyTransform* f = carrier.get();
        if (structure) {
            if (rock) return "the rock is still in play beside the mine";
            if (structure->iOwner != 0) return "the mine is not the builder's player's";
            if (f && f->prFindCommand(COMMAND_REACH) && f->prFindCommand(COMMAND_REACH)->prGetTarget() != structure)
                return "the freighter does not head for the mine";
        }
        const bool finished = structure && structure->pComputer && structure->pComputer->fUpgradeProgress >= 1.0f;
        const std::vector<cssBodyTransform*> ships = CargoShips();
        if (ticks >= 900 && !iRaisedAt) return "no mine was raised";
        if (iLaunchedAt && iLaunchedAt <= iRaisedAt) return "the cargo ship came before the mine";
        if (!finished) {
            if (!ships.empty()) return "a cargo ship came before the mine was finished";
            if (ticks >= 900) return "the mine was not finished";
            return {};
        }
        if (builder.get() && !builder.get()->bDestroyed) return "the finished mine left its container in play";
        if (ships.size() != 1) return LabFormat("the mine sent out %.0f cargo ships", ships.size());
        const float load = ships[0]->frameStats.empty() ? 0.0f : ships[0]->frameStats[0].ResourcesOnBoard;
        if (load != kCargoLoad) return LabFormat("the cargo ship holds %.1f", load);
        if (structure->fResources() != kRockResources - kCargoLoad) return LabFormat("the mine holds %.1f", structure->fResources());
        return {};
    }
};

// --- escort-tow -------------------------------------------------------------------------------------

const D3DVECTOR kFreighterGoal(0, 0, 5000);
const D3DVECTOR kPlatformPlace(-2500, 0, 2500);
constexpr int kEscortSetOff = 5;

class EscortTowScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{83};
    cssBodyModel shipModel;
    cssBodyModel markerModel;  // the model the world's markers are saved with
    TestUnitType freighter{SHIP_MINING, CARGO1, 300.0f, 1.0f, 3.0f, 1.5f, 30.0f};
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType tug{SHIP_MINING, TUG_SHIP, 150.0f, 1.0f, 4.0f, 2.0f, 20.0f};
    TestUnitType platform{STRUCTURE, GUN_PLATFORM, 300.0f, 1.0f, 4.0f, 2.0f, 40.0f};
    // The tug's tractor pulls ten times the platform's weight: the tow goes
    // as fast as the tug's own limits allow.
    cssWeaponStats tractor;
    WorldHarness world{2, 83, WorldHarness::ScenarioWorld{}};
    cssBodyTransform* cargo = nullptr;
    cssBodyTransform* escorts[2] = {};
    cssBodyTransform* tugShip = nullptr;
    cssBodyTransform* gun = nullptr;
    cssBodyTransform* goal = nullptr;   // the freighter's destination
    cssBodyTransform* place = nullptr;  // the platform's
    // What was seen: the most escort formations about the freighter at
    // once, the tick the platform stood at its place and was let go (0: not yet).
    int32_t iEscortFormations = 0;
    int32_t iReleasedAt = 0;

    EscortTowScenario() {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        cssFormation::iFormationCounter = 0;
        vCreateFormationDefinitions();
        world.bFeedSound = false;
        shipModel.name = "lab";
        shipModel.fRadius = 20.0f;
        markerModel.name = "marker";
        markerModel.fRadius = 10.0f;
        tractor.iType = WEAPON_TRACTOR_BEAM;
        tractor.fTowMass = 400.0f;
        tug.type.pTractor = &tractor;
        goal = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, kFreighterGoal);
        place = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, kPlatformPlace);
        cargo = world.pAddShip(&shipModel, &freighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        escorts[0] = world.pAddShip(&shipModel, &fighter.type, 0, D3DVECTOR(600, 0, -400), D3DVECTOR(0, 0, 0));
        escorts[1] = world.pAddShip(&shipModel, &fighter.type, 0, D3DVECTOR(-600, 0, -400), D3DVECTOR(0, 0, 0));
        gun = world.pAddShip(&shipModel, &platform.type, 0, D3DVECTOR(-600, 0, 600), D3DVECTOR(-600, 0, 700));
        tugShip = world.pAddShip(&shipModel, &tug.type, 0, D3DVECTOR(-700, 0, 500), D3DVECTOR(-600, 0, 600));
        for (cssBodyTransform* e : escorts) e->prGiveMission(MISSION_ESCORT, cargo, cargo, {}, 1, 1);
        tugShip->prGiveMission(MISSION_TOW, gun, gun, cssTargetArg::Int(1), 1, 1);
        if (cssFormation* towing = pTowing()) towing->prGiveMission(MISSION_REACH, place, place, {}, 1, 1);
    }
    ~EscortTowScenario() override { world.vClear(); }
    WorldHarness& World() override { return world; }

    cssFormation* pTowing() const {
        const auto* tow = dynamic_cast<const cssCommandTow*>(tugShip ? tugShip->prFindCommand(COMMAND_TOW) : nullptr);
        return tow ? tow->pGetFormation() : nullptr;
    }
    std::vector<const cssFormation*> EscortFormations() const {
        std::vector<const cssFormation*> out;
        for (const cssFormation* f : cssFormation::AllFormations())
            if (!f->bDestroyed && f->iFormationUsage == 6 && f->iGetMemberIndex(cargo) >= 0) out.push_back(f);
        return out;
    }

    void vTick() override {
        world.vTick();
        // The freighter's escort formation stands: the freighter and its
        // escorts set off together.
        if (world.iUpdateCounter == kEscortSetOff)
            if (const std::vector<const cssFormation*> f = EscortFormations(); f.size() == 1)
                const_cast<cssFormation*>(f[0])->prGiveMission(MISSION_REACH, goal, goal, {}, 1, 1);
        // The platform at its place: the tug lets it go.
        if (iReleasedAt == 0 && gun && Magnitude(gun->TranslationVector - kPlatformPlace) < 400.0f) {
            iReleasedAt = world.iUpdateCounter;
            tugShip->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
        }
    }
    void vObserve(int ticks) override {
        iEscortFormations = std::max(iEscortFormations, static_cast<int32_t>(EscortFormations().size()));
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&shipModel, &markerModel};
        for (const TestUnitType* t : {&freighter, &fighter, &tug, &platform})
            c.unitTypes.push_back(const_cast<cssUnitType*>(&t->type));
        return c;
    }
    std::vector<cssBodyTransform**> Bodies() { return {&cargo, &escorts[0], &escorts[1], &tugShip, &gun, &goal, &place}; }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        const std::vector<cssBodyTransform**> bodies = const_cast<EscortTowScenario*>(this)->Bodies();
        s << " nbBodies: " << static_cast<int32_t>(bodies.size());
        for (cssBodyTransform** b : bodies) s << " " << Lab_iBodyIndex(*b);
        s << "\n iEscortFormations: " << iEscortFormations << " iReleasedAt: " << iReleasedAt << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        const std::vector<cssBodyTransform**> bodies = Bodies();
        std::vector<cssBodyTransform*> found;
        if (!Lab_bReadBodyList(s, static_cast<int32_t>(bodies.size()), found)) return false;
        for (size_t i = 0; i < bodies.size(); ++i) *bodies[i] = found[i];
        s >> iEscortFormations >> iReleasedAt;
        Lab_vQueueUnheldDestroyed();
        return !s.bFailed();
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(-550.0f, 2000.0f, 850.0f);
        frame->angles = D3DVECTOR(1.5f, 0.0f, 0.0f);
        return true;
    }
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        if (iEscortFormations > 1) return LabFormat("%.0f escort formations stood about the freighter", iEscortFormations);
        const std::vector<const cssFormation*> found = EscortFormations();
        if (found.size() != 1) return LabFormat("%.0f escort formations about the freighter", found.size());
        const cssFormation* f = found.front();
        if (ticks >= 600)
            for (const cssBodyTransform* e : escorts)
                if (f->iGetMemberIndex(e) < 0) return "an escort did not take up its station";
        if (ticks >= 1200 && cargo->TranslationVector.z < 2000.0f) return "the freighter did not set off with its escorts";
        if (iReleasedAt == 0) {
            if (!pTowing()) return "the tug does not tow the platform";
            if (pTowing()->iGetMemberIndex(gun) < 0) return "the platform is not in the towing formation";
            if (ticks >= 1500) return "the platform never reached its place";
            return {};
        }
        if (tugShip->prFindCommand(COMMAND_TOW)) return "the tug still tows after letting go";
        if (tugShip->pGetParent()) return "the tug kept its towing formation";
        const float d = Magnitude(gun->TranslationVector - kPlatformPlace);
        if (d > 600.0f) return LabFormat("the platform stands %.0f from its place", d);
        return {};
    }
};


// --- tow-port and tow-point -------------------------------------------------------------------------

// The port sets out from far off the carrier. Brought to a point, it is put
// down a little short of a marker (in the marker's frame) halfway there;
// brought to the carrier, it is left in the external parking the carrier
// gives a tow. Either way the tugs then go home to the carrier.
const D3DVECTOR kPortStart(3000, 0, 3000);
const D3DVECTOR kPortMarker(1400, 0, 1800);
const D3DVECTOR kPortOffset(0, 0, -300);
const D3DVECTOR kPortGoal = kPortMarker + kPortOffset;
// The tugs' pull against the port's weight: 2 x 300 against 60, ten times
// as much as the tow needs to go at its tugs' own limits.
constexpr float kTugTowMass = 300.0f;
constexpr float kPortWeight = 60.0f;
constexpr int kPortTowOrdered = 2;

class TowPortScenario : public LabScenarioGround, public LabCarrierWorld {
public:
    cssBodyModel portModel;
    cssBodyModel markerModel;  // the model the world's markers are saved with
    TestUnitType port{STRUCTURE, SPACEPORT, 2000.0f, 1.0f, 0.0f, 0.0f, kPortWeight};
    TestUnitType tug{SHIP_MINING, TUG_SHIP, 150.0f, 1.0f, 6.0f, 3.0f, 20.0f};
    cssWeaponStats tractor;
    cssBodyTransform* spacePort = nullptr;
    cssBodyTransform* tugs[2] = {};
    cssBodyTransform* goal = nullptr;
    // What was seen: the tick the tow stood with the port and both tugs, the
    // tick it was gone again (0: not yet), the tugs sent home as it ended,
    // and the greatest speed the tow was allowed.
    int32_t iTowFormedAt = 0;
    int32_t iDeliveredAt = 0;
    int32_t iRetiredTugs = 0;
    float fLimitSpeed = 0.0f;
    // Brought into the carrier's parking (else to the point).
    const bool bIntoParking;

    explicit TowPortScenario(bool intoParking)
        : LabScenarioGround(42), LabCarrierWorld(64), bIntoParking(intoParking) {
        vResetBodyClassCounters();
        carrierModel = CarrierModel(CarrierSpec{});
        pAddCarrier();
        portModel.name = "port";
        portModel.fRadius = 120.0f;
        markerModel.name = "marker";
        markerModel.fRadius = 10.0f;
        ownModels = {&portModel, &markerModel};
        ownUnitTypes = {&port.type, &tug.type};
        tractor.iType = WEAPON_TRACTOR_BEAM;
        tractor.fTowMass = kTugTowMass;
        tug.type.pTractor = &tractor;
        goal = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, kPortMarker);
        // A space port stays out of its owner's lists, as one loaded does.
        spacePort = new cssSatellite(&portModel, &port.type, 0, kPortStart, kPortStart + D3DVECTOR(0, 0, 1),
                                     D3DVECTOR(0, 0, 0));
        tugs[0] = world.pAddShip(&fighterModel, &tug.type, 0, kPortStart + D3DVECTOR(-400, 0, -300), kPortStart);
        tugs[1] = world.pAddShip(&fighterModel, &tug.type, 0, kPortStart + D3DVECTOR(400, 0, -300), kPortStart);
        for (cssBodyTransform* t : tugs) t->prGiveMission(MISSION_TOW, spacePort, spacePort, cssTargetArg::Int(1), 1, 1);
    }

    cssTowingFormation* pTow() const {
        for (cssFormation* f : cssFormation::AllFormations())
            if (auto* tow = dynamic_cast<cssTowingFormation*>(f); tow && !tow->bDestroyed) return tow;
        return nullptr;
    }
    // A tug still in the world (a retired one is taken apart in the carrier).
    const cssBodyTransform* pLiveTug(int i) const {
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (b == tugs[i] && !b->bDestroyed) return b;
        return nullptr;
    }

    void vTick() override {
        // The tow, once it stands, is sent to park at the carrier, or to
        // the point short of the marker.
        if (world.iUpdateCounter == kPortTowOrdered && bIntoParking) {
            if (cssTowingFormation* tow = pTow()) tow->prGiveMission(MISSION_PARK, carrier, carrier, {}, 1, 1);
        } else if (world.iUpdateCounter == kPortTowOrdered)
            if (cssTowingFormation* tow = pTow()) {
                tow->prGiveMission(MISSION_REACH, goal, goal, {}, 1, 1);
                if (cssCommand* reach = tow->prFindCommand(COMMAND_REACH))
                    reach->vSetTarget(goal, 0.0f, 0.0f, 0.0f, goal, kPortOffset.x, kPortOffset.y, kPortOffset.z, 0, tow);
            }
        world.vTick();
    }
    void vObserve(int) override {
        const cssTowingFormation* tow = pTow();
        if (tow && iTowFormedAt == 0 && tow->iMemberCount() == 3 && tow->pGetTowed() == spacePort &&
            tow->bIsSpacePortTow)
            iTowFormedAt = world.iUpdateCounter;
        if (tow) fLimitSpeed = std::max(fLimitSpeed, tow->fTranslationSpeedMax);
        if (!tow && iTowFormedAt != 0 && iDeliveredAt == 0) {
            iDeliveredAt = world.iUpdateCounter;
            for (int i = 0; i < 2; ++i)
                if (const cssBodyTransform* t = pLiveTug(i)) iRetiredTugs += t->prFindMission(MISSION_RETIRE) ? 1 : 0;
        }
    }

    void vSaveOwn(cssStream& s) const override {
        // A tug taken apart in the carrier is saved as -1.
        s << " nbBodies: " << static_cast<int32_t>(4);
        for (const cssBodyTransform* b : {static_cast<const cssBodyTransform*>(spacePort), pLiveTug(0), pLiveTug(1),
                                          static_cast<const cssBodyTransform*>(goal)})
            s << " " << static_cast<int32_t>(b ? Lab_iBodyIndex(b) : -1);
        s << "\n iTowFormedAt: " << iTowFormedAt << " iDeliveredAt: " << iDeliveredAt << " iRetiredTugs: " << iRetiredTugs
          << " fLimitSpeed: " << fLimitSpeed;
    }
    bool bLoadOwn(cssStream& s) override {
        int32_t count = 0;
        s >> count;
        if (s.bFailed() || count != 4) return false;
        cssBodyTransform** slots[4] = {&spacePort, &tugs[0], &tugs[1], &goal};
        for (cssBodyTransform** slot : slots) {
            int32_t index = -1;
            s >> index;
            *slot = s.bFailed() || index < 0 ? nullptr : Lab_pBodyAt(index);
        }
        s >> iTowFormedAt >> iDeliveredAt >> iRetiredTugs >> fLimitSpeed;
        return !s.bFailed() && spacePort && goal;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        // Above the carrier's side where the port is parked, or above the point.
        frame->eye = bIntoParking ? D3DVECTOR(500.0f, 1800.0f, 300.0f) : D3DVECTOR(2300.0f, 800.0f, 2350.0f);
        frame->angles = D3DVECTOR(1.5f, 0.0f, 0.0f);
        return true;
    }
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (ticks < 5) return {};
        if (iTowFormedAt == 0) return "the two tugs never stood in one tow with the space port";
        // 600 against 60: the tow goes at 0.9 of its tugs' speed.
        if (fLimitSpeed <= 0.0f) return "the tow never had a speed of its own";
        if (iDeliveredAt == 0) {
            if (ticks >= 900) return "the space port never reached its goal";
            return {};
        }
        if (pTow()) return "a tow still stands after the delivery";
        if (bIntoParking) return CheckParked();
        // The tow stops within its radius of the goal, the port on its slot behind it.
        const float d = Magnitude(spacePort->TranslationVector - kPortGoal);
        if (d > 600.0f) return LabFormat("the space port was left %.0f from its goal", d);
        if (spacePort->pGetParent()) return "the space port still belongs to a formation";
        if (!spacePort->prFindMission(MISSION_REACH)) return "the space port has no reach of its own";
        if (iRetiredTugs != 2) return LabFormat("%.0f tugs were sent home with the tow's end", iRetiredTugs);
        for (int i = 0; i < 2; ++i)
            if (const cssBodyTransform* t = pLiveTug(i)) {
                if (t->pGetParent() == spacePort->pGetParent() && t->pGetParent()) return "a tug kept the tow";
                if (t->prFindCommand(COMMAND_TOW)) return "a tug still tows";
            }
        return {};
    }

private:
    // The carrier's external parking that holds a body; null when none does.
    cssFormation* pCarrierParkingOf(const cssBodyTransform* body) const {
        const cssBodySubSystem* sub = carrier ? carrier->pSubSystem.get() : nullptr;
        if (!sub || !body) return nullptr;
        for (const auto& parking : sub->ppExternalParkings)
            if (parking.get() && parking.get()->iGetMemberIndex(const_cast<cssBodyTransform*>(body)) >= 0)
                return parking.get();
        return nullptr;
    }
    std::string CheckParked() const {
        const cssFormation* parking = pCarrierParkingOf(spacePort);
        if (!parking) return "the space port is in none of the carrier's external parkings";
        if (spacePort->pGetParent() != parking) return "the space port does not belong to the parking it stands in";
        if (!spacePort->prFindMission(MISSION_BELONG)) return "the space port has no belong mission in the parking";
        if (iRetiredTugs != 2) return LabFormat("%.0f tugs were sent home with the tow's end", iRetiredTugs);
        for (int i = 0; i < 2; ++i)
            if (const cssBodyTransform* t = pLiveTug(i)) {
                if (pCarrierParkingOf(t)) return "a tug stayed in the carrier's parking";
                if (t->prFindCommand(COMMAND_TOW)) return "a tug still tows";
            }
        // It keeps to its slot: never far from the carrier's side.
        const float d = Magnitude(spacePort->TranslationVector - carrier->TranslationVector);
        if (d > 10.0f * (carrier->fRadiusMax + spacePort->fRadiusMax))
            return LabFormat("the parked space port stands %.0f from the carrier", d);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeBuild() { return std::make_unique<BuildScenario>(); }
std::unique_ptr<LabScenario> LabMakeEscortTow() { return std::make_unique<EscortTowScenario>(); }
std::unique_ptr<LabScenario> LabMakeTowPort() { return std::make_unique<TowPortScenario>(true); }
std::unique_ptr<LabScenario> LabMakeTowPoint() { return std::make_unique<TowPortScenario>(false); }
