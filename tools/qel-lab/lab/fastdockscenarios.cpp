// Fast docking in the lab. The carrier and base models are built in code
// (the test carrier's doors on its +x side, the base's plots around its
// berth), so the scenarios need no sample data.
#include "tools/qel-lab/lab/fastdockscenarios.h"

#include <array>

#include "game/behaviour/fastdock.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/shipai.h"
#include "game/bodies/simulation.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/players/personality.h"
#include "tools/qel-lab/lab/carrierlab.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// What a scenario saw of each ship, as bits.
enum : int32_t {
    FAST_SEEN_APPROACH = 1,   // flying to the carrier (state 1)
    FAST_SEEN_FORMATION = 2,  // at the door's formation (state 2)
    FAST_SEEN_FINAL = 4,      // final approach to its slot (state 3)
    FAST_SEEN_GLIDE = 8,      // gliding in (state 4)
    FAST_SEEN_DOCKED = 16,    // in the bays
    FAST_SEEN_SLOT4 = 32,     // held door slot 4
    FAST_SEEN_SMALL_SLOT = 64,// held one of door slots 0 to 3
    FAST_SEEN_GLIDE_OUT = 128,// gliding out
    FAST_SEEN_OUT = 256,      // out again, collidable and drawn
    FAST_SEEN_CLASH = 512,    // two inbound bodies in one slot column
    FAST_SEEN_PARKED = 1024,  // holds a parking place
    FAST_SEEN_MEMBER = 2048,  // a member of its door's docking formation
    FAST_SEEN_ESCORT = 4096,  // joining the carrier's escort after leaving
};

// The common part: a carrier of a model made in code, its ships and their
// observations.
class FastDockLab : private LabScenarioGround, public LabCarrierWorld {
public:
    LabFastDockSwitch fastDock;
    TestUnitType capitalType{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 3.0f, 1.0f, 20.0f};
    cssBodyModel capitalModel;
    std::vector<cssBodyTransform*> ships;
    std::vector<int32_t> seen;

    FastDockLab(const CarrierSpec& spec, int carrierUnitType) : LabScenarioGround(42) {
        carrierType.frame.iSpecType = carrierUnitType;
        carrierModel = CarrierModel(spec);
        capitalModel.name = "capital";
        capitalModel.fRadius = 30.0f;
        ownModels = {&capitalModel};
        ownUnitTypes = {&capitalType.type};
        pAddCarrier();
    }
    // The capital ships go before their model and unit type.
    ~FastDockLab() override { world.vClear(); }

    cssDockManager* Bays() const { return pBaysOf(carrier); }

    cssShip* pAdd(TestUnitType& type, cssBodyModel& model, const D3DVECTOR& at) {
        cssShip* s = world.pAddShip(&model, &type.type, 0, at, at + D3DVECTOR(-1, 0, 0));
        ships.push_back(s);
        seen.push_back(0);
        return s;
    }

    void vObserve(int) override {
        cssDockManager* bays = Bays();
        if (!bays) return;
        // Inbound bodies by slot column: never two at once.
        std::array<std::array<const cssBodyTransform*, cssDockManager::kDoorSlots>, cssDockManager::kMaxDoors> in{};
        for (size_t i = 0; i < ships.size(); ++i) {
            cssBodyTransform* s = ships[i];
            int32_t& bits = seen[i];
            if (!s) continue;
            if (const auto* dock = dynamic_cast<const cssCommandFastDock*>(s->prFindCommand(COMMAND_FAST_DOCK))) {
                if (dock->state >= 1 && dock->state <= 4) bits |= FAST_SEEN_APPROACH << (dock->state - 1);
                if (dock->doorSlotIndex == 4) bits |= FAST_SEEN_SLOT4;
                if (dock->doorSlotIndex >= 0 && dock->doorSlotIndex < 4) bits |= FAST_SEEN_SMALL_SLOT;
                if ((dock->state == 3 || dock->state == 4) && dock->doorIndex >= 0 && dock->doorSlotIndex >= 0 &&
                    bays->pGetReservation(dock->doorIndex, dock->doorSlotIndex, 1) == s) {
                    auto& holder = in[static_cast<size_t>(dock->doorIndex)][static_cast<size_t>(dock->doorSlotIndex)];
                    if (holder) bits |= FAST_SEEN_CLASH;
                    holder = s;
                }
            }
            if (iDockFormationHolding(s) >= 0) bits |= FAST_SEEN_MEMBER;
            if (bays->bIsDocked(s)) bits |= FAST_SEEN_DOCKED;
            int area = -1, place = -1;
            if (bays->bFindParkingPlace(s, &area, &place)) bits |= FAST_SEEN_PARKED;
            if (const auto* undock = dynamic_cast<const cssCommandFastUndock*>(s->prFindCommand(COMMAND_FAST_UNDOCK))) {
                if (undock->state == 2) bits |= FAST_SEEN_GLIDE_OUT;
                if (undock->state == 3) bits |= FAST_SEEN_ESCORT;
            }
            if ((bits & FAST_SEEN_GLIDE_OUT) && !bays->bIsDocked(s) && !s->prFindCommand(COMMAND_FAST_UNDOCK) &&
                s->IsCollidable && dynamic_cast<cssBody*>(s)->iDisplayFlag)
                bits |= FAST_SEEN_OUT;
        }
    }

    // The door whose docking formation holds the body as a member; -1 for none.
    int iDockFormationHolding(const cssBodyTransform* s) const {
        const cssBodyDoor* door = carrier->pDoor;
        for (int i = 0; door && i < door->iDockFormationCount(); ++i)
            if (const cssFormation* f = door->pGetDockFormation(i); f && f->iGetMemberIndex(s) >= 0) return i;
        return -1;
    }

    // The doors' docking formations are empty again: no member, nobody on the way.
    bool bDockFormationsEmpty() const {
        const cssBodyDoor* door = carrier->pDoor;
        for (int i = 0; door && i < door->iDockFormationCount(); ++i)
            if (const cssFormation* f = door->pGetDockFormation(i); f && (f->iMemberCount() || f->iJoiningCount))
                return false;
        return true;
    }

    bool bReservationsEmpty() const {
        const cssDockManager* bays = Bays();
        for (int d = 0; d < cssDockManager::kMaxDoors; ++d)
            for (int s = 0; s < cssDockManager::kDoorSlots; ++s)
                for (int c = 0; c < 2; ++c)
                    if (bays->pGetReservation(d, s, c)) return false;
        return true;
    }

protected:
    void vSaveOwn(cssStream& s) const override {
        s << " " << static_cast<int32_t>(ships.size());
        for (cssBodyTransform* b : ships) s << " " << Lab_iBodyIndex(b);
        for (int32_t v : seen) s << " " << v;
    }
    bool bLoadOwn(cssStream& s) override {
        int32_t n = 0;
        s >> n;
        if (s.bFailed() || n != static_cast<int32_t>(ships.size())) return false;
        for (cssBodyTransform*& b : ships) {
            int32_t i = -1;
            s >> i;
            b = Lab_pBodyAt(i);
            if (!b) return false;
        }
        for (int32_t& v : seen) s >> v;
        return !s.bFailed() && Bays();
    }
};

// --- fastdock -----------------------------------------------------------------------------------

constexpr int kFastDockFighters = 6;
constexpr int kFastDockFirstWave = 3;      // fighters told at the start
constexpr int kFastDockSecondWaveAt = 305; // the other fighters and the capital ship
constexpr int kFastUndockAt = 700;
constexpr float kFastDockDamagedHull = 0.4f;  // the share of its hull fighter 0 comes in with

CarrierSpec FastDockCarrierSpec() {
    CarrierSpec spec;
    // Its interiors give it the outside parkings that its ships join as
    // its escort when they leave.
    spec.iDoors = 3;
    spec.iBerths = 3;
    spec.iInteriors = 3;
    spec.iPlotsPerInterior = 2;
    spec.fSize = 400.0f;
    return spec;
}

class FastDockScenario : public FastDockLab {
public:
    FastDockScenario() : FastDockLab(FastDockCarrierSpec(), CARRIER) {
        // The fighters wait on the carrier's door side at staggered
        // distances, the capital ship further out. The first fighters dock
        // at once, the others in a second wave.
        for (int i = 0; i < kFastDockFighters; ++i) {
            const float f = static_cast<float>(i);
            const D3DVECTOR at(700.0f + 140.0f * f, 60.0f * (f - 2.5f), -300.0f + 120.0f * f);
            cssShip* fighter = pAdd(fighterType, fighterModel, at);
            // The first comes in damaged, to be repaired in the bays.
            if (i == 0 && !fighter->frameStats.empty()) fighter->frameStats[0].Hull *= kFastDockDamagedHull;
            if (i < kFastDockFirstWave) fighter->prGiveMission(MISSION_FAST_DOCK, carrier);
        }
        pAdd(capitalType, capitalModel, D3DVECTOR(900.0f, 0.0f, 300.0f));
    }

    void vTick() override {
        world.vTick();
        if (world.iUpdateCounter == kFastDockSecondWaveAt)
            for (size_t i = kFastDockFirstWave; i < ships.size(); ++i)
                if (ships[i] && !ships[i]->bDestroyed) ships[i]->prGiveMission(MISSION_FAST_DOCK, carrier);
        // Everybody out again, to join the carrier's escort: told between
        // two ticks, so that a save then holds the undocking not yet begun.
        if (world.iUpdateCounter == kFastUndockAt)
            for (cssBodyTransform* s : ships)
                if (s && !s->bDestroyed) s->prGiveMission(MISSION_FAST_UNDOCK, carrier, {}, cssTargetArg::Int(0x1));
    }

    // Seen from above the doors: side by side along the hull, the ships
    // gliding in across the picture.
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(400.0f, 800.0f, -180.0f);
        frame->angles = D3DVECTOR(1.5707964f, 0.0f, 0.0f);
        return true;
    }

    std::string Check(int ticks) const override {
        for (size_t i = 0; i < ships.size(); ++i) {
            const int32_t s = seen[i];
            const bool capital = i == ships.size() - 1;
            if (s & FAST_SEEN_CLASH) return LabFormat("ship %.0f shared an inbound slot column", static_cast<double>(i));
            if (ticks < kFastUndockAt) continue;
            static const struct {
                int32_t bit;
                const char* what;
            } kSteps[] = {{FAST_SEEN_APPROACH, "never flew to the carrier"},
                          {FAST_SEEN_FORMATION, "never came to its door's formation"},
                          {FAST_SEEN_FINAL, "never made its final approach"},
                          {FAST_SEEN_GLIDE, "never glided in"},
                          {FAST_SEEN_DOCKED, "was never docked"}};
            for (const auto& step : kSteps)
                if (!(s & step.bit)) return LabFormat("ship %.0f ", static_cast<double>(i)) + step.what;
            if (capital && !(s & FAST_SEEN_SLOT4)) return "the capital ship did not dock through slot 4";
            if (capital && (s & FAST_SEEN_SMALL_SLOT)) return "the capital ship held a small craft's slot";
            if (!capital && (s & FAST_SEEN_SLOT4)) return LabFormat("fighter %.0f held slot 4", static_cast<double>(i));
            // Docked at its own side's carrier, every ship is whole again.
            if (ships[i]->fHull() < ships[i]->fMaxHull())
                return LabFormat("ship %.0f was not repaired in the bays (hull %.1f of %.1f)", static_cast<double>(i),
                                 static_cast<double>(ships[i]->fHull()), static_cast<double>(ships[i]->fMaxHull()));
        }
        if (ticks >= kFastUndockAt + 400) {
            for (size_t i = 0; i < ships.size(); ++i) {
                if (!(seen[i] & FAST_SEEN_OUT)) return LabFormat("ship %.0f never came out", static_cast<double>(i));
                if (!(seen[i] & FAST_SEEN_ESCORT))
                    return LabFormat("ship %.0f never joined the escort", static_cast<double>(i));
                const cssFormation* escort =
                    carrier->pSubSystem ? carrier->pSubSystem->pGetExternalParking(ships[i]) : nullptr;
                if (!escort || escort->iGetMemberIndex(ships[i]) < 0)
                    return LabFormat("ship %.0f is not in the carrier's escort", static_cast<double>(i));
            }
            if (!Bays()->dockedBodies.empty()) return "the bays still hold bodies";
            if (!bReservationsEmpty()) return "door slots are still reserved";
            if (!bDockFormationsEmpty()) return "a door's docking formation still holds bodies";
        }
        return {};
    }
};

// --- parking ------------------------------------------------------------------------------------

constexpr int kParkingFighters = 20;

CarrierSpec ParkingBaseSpec() {
    CarrierSpec spec;
    spec.iDoors = 1;
    spec.iBerths = 1;
    spec.iInteriors = 1;
    spec.iPlotsPerInterior = 7;
    spec.fSize = 400.0f;
    return spec;
}

class ParkingScenario : public FastDockLab {
public:
    ParkingScenario() : FastDockLab(ParkingBaseSpec(), 41) {
        for (int i = 0; i < kParkingFighters; ++i) {
            const float f = static_cast<float>(i);
            const D3DVECTOR at(700.0f + 60.0f * f, 40.0f * static_cast<float>(i % 5) - 80.0f,
                               -200.0f + 20.0f * static_cast<float>(i % 7));
            pAdd(fighterType, fighterModel, at)->prGiveMission(MISSION_FAST_DOCK, carrier);
        }
    }

    void vTick() override { world.vTick(); }

    std::string Check(int ticks) const override {
        const cssDockManager* bays = Bays();
        if (!bays->bHasParking()) return "the base has no parking";
        for (size_t i = 0; i < ships.size(); ++i)
            if (seen[i] & FAST_SEEN_CLASH) return LabFormat("fighter %.0f shared an inbound slot column", static_cast<double>(i));
        if (ticks < 1200) return {};
        // Filled area by area: the first area whole, the rest in the second.
        int perArea[cssDockManager::kMaxParkingAreas] = {};
        for (size_t i = 0; i < ships.size(); ++i) {
            const cssBodyTransform* s = ships[i];
            if (!bays->bIsDocked(s)) return LabFormat("fighter %.0f is not docked", static_cast<double>(i));
            int area = -1, place = -1;
            if (!bays->bFindParkingPlace(s, &area, &place)) return LabFormat("fighter %.0f has no place", static_cast<double>(i));
            ++perArea[area];
            if (!dynamic_cast<const cssBody*>(s)->iDisplayFlag) return LabFormat("parked fighter %.0f is hidden", static_cast<double>(i));
            // Turned to the centre of the circle.
            const D3DVECTOR p = Glide_rToWorld(*carrier, bays->rGetParkingPlacePoint(area, place));
            D3DVECTOR in = Glide_rToWorld(*carrier, bays->rParkCentre) - p;
            fNormalize(in);
            const D3DVECTOR forward(s->RotationMatrix._31, s->RotationMatrix._32, s->RotationMatrix._33);
            if (fDotProduct(forward, in) < 0.8f)
                return LabFormat("fighter %.0f faces away from the centre (%.3f)", static_cast<double>(i),
                                 fDotProduct(forward, in));
        }
        if (perArea[0] != 16 || perArea[1] != 4) return LabFormat("areas hold %.0f and %.0f", perArea[0], perArea[1]);
        if (!bReservationsEmpty()) return "door slots are still reserved";
        // The fighters that came while every door slot was taken waited as
        // members of the door's docking formation, and left it for their slots.
        int members = 0;
        for (int32_t bits : seen)
            if (bits & FAST_SEEN_MEMBER) ++members;
        if (members == 0) return "no fighter waited in the door's docking formation";
        if (!bDockFormationsEmpty()) return "the door's docking formation still holds bodies";
        return {};
    }
};

// --- carrier-jump -------------------------------------------------------------------------------

constexpr int kJumpNearFighters = 4;
constexpr int kJumpCallAt = 200;       // the carrier's going step starts to prepare the jump
constexpr float kJumpCallRange = 3000.0f;

// A computer player's carrier about to jump calls in the fighters near it
// and jumps on the first going step after the last of them is aboard. The
// scenario plays the carrier's going step itself (the ships' own thinking
// is off), once a tick from kJumpCallAt. Before that a capital ship that
// nobody called docks on its own: its docking must leave the carrier's
// count of ships on their way in alone, or the carrier never jumps.
class CarrierJumpScenario : public FastDockLab {
public:
    LabNoAISwitch noAI;
    AIPersonality personality;
    cssBodyModel navModel;
    // The point the carrier jumps to: a rally point, which stays while
    // nobody heads for it.
    cssHandle<cssBodyTransform> nav;
    // What the run saw: the tick of the jump (-1 none yet), the fighters
    // aboard then, how often the carrier was given a jump, the most ships
    // on their way in it counted, and whether it ever counted below 0.
    int32_t iJumpAt = -1, iAboardAtJump = 0, iJumps = 0, iMostToDock = 0, bNegative = 0;

    CarrierJumpScenario() : FastDockLab(FastDockCarrierSpec(), CARRIER) {
        fighterType.type.iSU = 2;
        capitalType.type.iSU = 6;
        personality.fJumpCallRange = kJumpCallRange;
        vOwnPersonality();
        carrier->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
        // The near fighters on the door side, one far beyond the call.
        for (int i = 0; i < kJumpNearFighters; ++i) {
            const float f = static_cast<float>(i);
            pAdd(fighterType, fighterModel, D3DVECTOR(900.0f + 300.0f * f, 80.0f * (f - 1.5f), -400.0f + 260.0f * f));
        }
        pAdd(fighterType, fighterModel, D3DVECTOR(7000.0f, 0.0f, 0.0f));
        cssShip* visitor = pAdd(capitalType, capitalModel, D3DVECTOR(900.0f, 0.0f, 300.0f));
        for (cssBodyTransform* b : ships) b->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
        visitor->prGiveMission(MISSION_FAST_DOCK, carrier);
        navModel.name = "navpoint";
        navModel.fRadius = 10.0f;
        ownModels.push_back(&navModel);
        auto* point = new cssNavPoint(0, &navModel, nullptr, 1, D3DVECTOR(0, 0, 60000), D3DVECTOR(0, 0, 60001));
        point->bIsRallyPoint = 1;
        nav.vSet(point);
    }

    void vOwnPersonality() { world.players[0].prPersonality = &personality; }

    void vTick() override {
        world.vTick();
        stcAIOrder* order = carrier->pComputer->pAIOrder.get();
        if (world.iUpdateCounter >= kJumpCallAt && iJumpAt < 0) {
            ShipAI_vPrepareJump(carrier, nav.pGet(), JumpCall{true, false});
            if (carrier->prFindMission(MISSION_JUMP)) {
                iJumpAt = world.iUpdateCounter;
                ++iJumps;
                for (int i = 0; i < kJumpNearFighters; ++i)
                    if (Bays()->bIsDocked(ships[static_cast<size_t>(i)])) ++iAboardAtJump;
            }
        } else if (iJumpAt >= 0 && world.iUpdateCounter > iJumpAt && carrier->prFindMission(MISSION_JUMP) &&
                   order->bReadyToJump) {
            ++iJumps;
        }
        iMostToDock = std::max(iMostToDock, order->iToDock);
        if (order->iToDock < 0) bNegative = 1;
    }

    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(700.0f, 1300.0f, 0.0f);
        frame->angles = D3DVECTOR(1.5707964f, 0.0f, 0.0f);
        return true;
    }

    std::string Check(int ticks) const override {
        if (bNegative) return "the carrier counted fewer than no ships on their way in";
        const size_t visitor = ships.size() - 1, far = ships.size() - 2;
        if (ticks >= kJumpCallAt - 1 && !(seen[visitor] & FAST_SEEN_DOCKED)) return "the capital ship never docked";
        if (ticks < kJumpCallAt + 500) return {};
        if (iJumpAt < 0) return "the carrier never jumped";
        if (iJumps != 1) return LabFormat("the carrier was given %.0f jumps", iJumps);
        if (iAboardAtJump != kJumpNearFighters)
            return LabFormat("the carrier jumped with %.0f of its %.0f near fighters aboard", iAboardAtJump,
                             kJumpNearFighters);
        if (iMostToDock != kJumpNearFighters * 2)
            return LabFormat("the carrier waited for %.0f support units, not %.0f", iMostToDock, kJumpNearFighters * 2);
        if (seen[far] & FAST_SEEN_APPROACH) return "the far fighter was called in";
        if (iJumpAt <= kJumpCallAt) return "the carrier jumped before its fighters were aboard";
        return {};
    }

protected:
    void vSaveOwn(cssStream& s) const override {
        FastDockLab::vSaveOwn(s);
        s << " " << Lab_iBodyIndex(nav.pGet()) << " " << iJumpAt << " " << iAboardAtJump << " " << iJumps << " "
          << iMostToDock << " " << bNegative;
    }
    bool bLoadOwn(cssStream& s) override {
        if (!FastDockLab::bLoadOwn(s)) return false;
        int32_t at = -1;
        s >> at >> iJumpAt >> iAboardAtJump >> iJumps >> iMostToDock >> bNegative;
        nav.vSet(Lab_pBodyAt(at));
        vOwnPersonality();
        return !s.bFailed() && nav.pGet();
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeFastDock() { return std::make_unique<FastDockScenario>(); }
std::unique_ptr<LabScenario> LabMakeParking() { return std::make_unique<ParkingScenario>(); }
std::unique_ptr<LabScenario> LabMakeCarrierJump() { return std::make_unique<CarrierJumpScenario>(); }
