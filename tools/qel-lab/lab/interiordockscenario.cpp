// The interior-dock scenario: fast docking off, a fighter told to dock at a
// carrier is sent to a door, taken in, waits before the door until it has
// opened, flies through it along the interior's path into its slot and parks
// on a plot (its slot freed); told to leave, it leaves the plot into the
// slot, flies out through the opening door and frees the slot again.
#include "tools/qel-lab/lab/interiordockscenario.h"

#include <string>

#include "game/bodies/doors.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "tools/qel-lab/lab/carrierlab.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

constexpr int kInteriorDockUndockAt = 900;
constexpr int kInteriorDockParkedBy = 600;  // a shorter run checks the way in only
constexpr int kInteriorDockDoors = 3;

// What the scenario saw, as bits.
enum : int32_t {
    SAW_SENT = 1,          // joined a door's docking formation
    SAW_DOOR_OPENING = 2,  // its door played opening while it came in
    SAW_ALIAS_WAIT = 4,    // waited before the door for the door
    SAW_SLOT = 8,          // held by its door's docking slot
    SAW_PARKED = 16,       // parked on a plot of the interior
    SAW_SLOT_FREED = 32,   // the slot freed while it parked
    SAW_EXIT_ORDER = 64,   // its way out through the door
    SAW_OUT = 128,         // outside the carrier, slot free, no longer parked
};

class InteriorDockScenario : private LabScenarioGround, public LabCarrierWorld {
public:
    cssBodyTransform* fighter = nullptr;
    int32_t seen = 0;
    int32_t door = -1;  // the door the fighter was sent to

    InteriorDockScenario() : LabScenarioGround(42) {
        // Turning rates the steering can settle on (degrees per tick).
        fighterType.engine.fRotSpeed = 4.0f;
        fighterType.engine.fRotThrust = 1.0f;
        CarrierSpec spec;
        spec.iDoors = kInteriorDockDoors;
        spec.iBerths = kInteriorDockDoors;
        spec.iInteriors = kInteriorDockDoors;
        spec.iPlotsPerInterior = 2;
        carrierModel = CarrierModel(spec);
        // Each door's first point lies just inside the hull and its second
        // well outside; the interior's path leads from the interior's
        // middle to the door.
        const float s = spec.fSize;
        for (int i = 1; i <= kInteriorDockDoors; ++i) {
            BodyNode* d = pCarrierNode(carrierModel, "ENRG", i);
            BodyNode* berth = pCarrierNode(carrierModel, "PARK", i);
            const float z = d->rPivot.z;
            d->rPivot = D3DVECTOR(s * 0.3f - 10.0f, 0.0f, z);
            d->rTip = D3DVECTOR(s * 0.3f + 60.0f, 0.0f, z);
            berth->markers = {D3DVECTOR(s * 0.1f, 0.0f, z), D3DVECTOR(s * 0.2f, 0.0f, z)};
            // The interior's middle, where a unit stands before its plot,
            // lies just beside the interior's first plot.
            BodyNode* interior = pCarrierNode(carrierModel, "INTR", i);
            interior->rMin = D3DVECTOR(-s * 0.2f, -15.0f, z - 25.0f);
            interior->rMax = D3DVECTOR(-s * 0.07f, -1.0f, z + 25.0f);
        }
        // The carrier's sphere is its hull's middle part: the docking
        // formations before its doors stand outside it, where a unit can
        // reach them without steering round the whole carrier.
        carrierModel.fRadius = 50.0f;
        pAddCarrier();
        const D3DVECTOR at(1500.0f, 30.0f, -60.0f);
        fighter = world.pAddShip(&fighterModel, &fighterType.type, 0, at, at + D3DVECTOR(-1, 0, 0));
        fighter->prGiveMission(MISSION_DOCK, carrier, carrier);
    }
    cssBodyDoor* Door() const { return carrier ? carrier->pDoor : nullptr; }

    void vTick() override {
        // The drawn model plays the doors' frames (the lab draws none).
        if (carrier) vStepNodeFrames(carrier->model);
        // The undock command, beside the parked fighter's place in its plot.
        if (world.iUpdateCounter == kInteriorDockUndockAt && fighter && !fighter->bDestroyed) {
            auto* undock = new cssMission(MISSION_UNDOCK, carrier, carrier, {}, fighter);
            undock->vSetFlow(FLOW_JOIN_HEAD, true);
            fighter->iAddMission(undock);
        }
        world.vTick();
    }

    // Seen from above the doors' side of the carrier.
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(300.0f, 900.0f, -180.0f);
        frame->angles = D3DVECTOR(1.5707964f, 0.0f, 0.0f);
        return true;
    }

    void vObserve(int) override {
        cssBodyDoor* d = Door();
        if (!d || !fighter) return;
        for (int i = 0; i < d->iDockFormationCount(); ++i) {
            cssFormation* f = d->pGetDockFormation(i);
            cssCommand* join = fighter->prFindActiveCommand(COMMAND_JOINFORMATION);
            if (f && join && pCommandTarget(*join) == f) {
                seen |= SAW_SENT;
                door = i;
            }
        }
        if (door < 0) return;
        const bool entering = fighter->prFindActiveOrder(ORDER_ENTER_INTERIOR) != nullptr;
        if (entering && d->aiDoorPlay[static_cast<size_t>(door)] == 1 &&
            d->ppDoors[static_cast<size_t>(door)]->fx.iDirection == 1)
            seen |= SAW_DOOR_OPENING;
        if (fighter->prFindActiveCommand(COMMAND_WAITON_ALIAS)) seen |= SAW_ALIAS_WAIT;
        const bool inSlot = d->pGetDocked(door) == fighter;
        if (inSlot && !(seen & SAW_PARKED)) seen |= SAW_SLOT;
        const bool parked = d->iGetInteriorOf(cssBodyDoor::pGetDockFormation(fighter)) == door;
        if (parked) seen |= SAW_PARKED;
        if (parked && !inSlot && (seen & SAW_SLOT)) seen |= SAW_SLOT_FREED;
        if (fighter->prFindActiveOrder(ORDER_EXIT_INTERIOR)) seen |= SAW_EXIT_ORDER;
        const float out2 = carrier->fRadiusMax * carrier->fRadiusMax;
        if ((seen & SAW_EXIT_ORDER) && !parked && !inSlot &&
            SquareMagnitude(fighter->TranslationVector - carrier->TranslationVector) > out2)
            seen |= SAW_OUT;
    }

    std::string Check(int ticks) const override {
        static const struct {
            int32_t bit;
            const char* what;
        } kSteps[] = {{SAW_SENT, "was never sent to a door"},
                      {SAW_DOOR_OPENING, "never saw its door open before it"},
                      {SAW_ALIAS_WAIT, "never waited for its door"},
                      {SAW_SLOT, "was never held by its door's slot"},
                      {SAW_PARKED, "never parked in its door's interior"},
                      {SAW_SLOT_FREED, "kept its slot while parked"},
                      {SAW_EXIT_ORDER, "never got its way out"},
                      {SAW_OUT, "never came out with its slot freed"}};
        for (const auto& step : kSteps) {
            if (step.bit == SAW_EXIT_ORDER && ticks <= kInteriorDockUndockAt) break;
            if (step.bit == SAW_PARKED && ticks < kInteriorDockParkedBy) break;
            if (!(seen & step.bit)) return std::string("the fighter ") + step.what;
        }
        return {};
    }

protected:
    void vSaveOwn(cssStream& s) const override {
        s << " " << Lab_iBodyIndex(fighter) << " " << seen << " " << door;
    }
    bool bLoadOwn(cssStream& s) override {
        int32_t f = -1;
        s >> f >> seen >> door;
        fighter = Lab_pBodyAt(f);
        return !s.bFailed() && fighter;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeInteriorDock() { return std::make_unique<InteriorDockScenario>(); }
