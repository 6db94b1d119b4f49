// The carrier scenario: four fighters sent to a carrier's four doors are
// taken one per door, get the interior missions of their purpose, park on
// plots, leave on their exit command and re-form with the carrier's
// formation.
#include "tools/qel-lab/lab/carrierscenario.h"

#include <array>

#include "game/bodies/formation.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/carrierlab.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

constexpr int kCarrierDoors = 4;
constexpr float kCarrierSize = 200.0f;  // half the hull's length
// The tick of the exit command: by tick 500 the fighters fly out through
// their doors (the picture of the scenario).
constexpr int kCarrierExitAt = 400;

// What the scenario saw of each fighter, as bits.
enum : int32_t {
    SEEN_SLOT = 1,       // held by the docking slot of its own door
    SEEN_OTHER_SLOT = 2, // held by another door's slot
    SEEN_INTERIOR = 4,   // given the interior mission
    SEEN_PARKED = 8,     // parked on a plot of its door's interior
    SEEN_EXIT = 16,      // given its way out
    SEEN_REFORMED = 32,  // out of the carrier and bound to the carrier's formation again
};

class CarrierScenario : private LabScenarioGround, public LabCarrierWorld {
public:
    cssBodyTransform* fleet = nullptr;
    cssBodyTransform* escort = nullptr;
    std::array<cssBodyTransform*, kCarrierDoors> fighters{};
    std::array<int32_t, kCarrierDoors> seen{};

    CarrierScenario() : LabScenarioGround(41), LabCarrierWorld(41) {
        CarrierSpec spec;
        spec.iDoors = kCarrierDoors;
        spec.iBerths = kCarrierDoors;
        spec.iInteriors = kCarrierDoors;
        spec.iPlotsPerInterior = 2;
        spec.fSize = kCarrierSize;
        carrierModel = CarrierModel(spec);
        // A fighter that brakes within a tick's worth of its speed. Its
        // turns settle: the door's last approach faces the door before it
        // moves, and a turn thrust that overshoots by more than the
        // steering's face angle every tick never gets there.
        fighterType.engine.fThrust = 1.0f;
        fighterType.engine.fRotThrust = 3.0f;
        // The carrier lies across the view, its doors towards the fighters
        // (its right side, where the doors are, faces -z).
        pAddCarrier(D3DVECTOR(1, 0, 0));
        // The carrier's formation (an escort above its far side keeps it
        // from dissolving).
        escort = world.pAddShip(&fighterModel, &fighterType.type, 0, D3DVECTOR(0, 80, 150), D3DVECTOR(1, 80, 150));
        fleet = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 40, 75), D3DVECTOR(1, 40, 75), {carrier, escort}, 0);
        for (int i = 0; i < kCarrierDoors; ++i) {
            const D3DVECTOR at(-150.0f + 100.0f * static_cast<float>(i), 40.0f, -600.0f);
            cssShip* f = world.pAddShip(&fighterModel, &fighterType.type, 0, at, at + D3DVECTOR(0, 0, 1));
            fighters[static_cast<size_t>(i)] = f;
            carrier->pDoor->bSendToDoor(f, i);
        }
    }

    cssBodyDoor* Door() const { return carrier ? carrier->pDoor : nullptr; }

    void vTick() override {
        // The exit command, as the player gives it: each parked fighter waits
        // to leave in the group of its parking (its belong mission), so that
        // the way out the carrier gives goes before that group and the group
        // ends with the wait.
        if (world.iUpdateCounter == kCarrierExitAt)
            for (cssBodyTransform* f : fighters) {
                if (!f || f->bDestroyed) continue;
                auto* wait = new cssMission(MISSION_WAITON_EXIT, carrier, carrier, {}, f);
                wait->vSetFlow(FLOW_JOIN_TAIL, true);
                f->iAddMission(wait);
            }
        world.vTick();
    }

    void vObserve(int) override {
        cssBodyDoor* door = Door();
        if (!door) return;
        auto* group = dynamic_cast<cssFormation*>(fleet);
        for (int i = 0; i < kCarrierDoors; ++i) {
            cssBodyTransform* f = fighters[static_cast<size_t>(i)];
            int32_t& s = seen[static_cast<size_t>(i)];
            if (!f) continue;
            for (int d = 0; d < kCarrierDoors; ++d)
                if (door->pGetDocked(d) == f && !(s & (SEEN_PARKED | SEEN_EXIT))) s |= d == i ? SEEN_SLOT : SEEN_OTHER_SLOT;
            if (f->prFindMission(MISSION_DOCK_INTERIOR)) s |= SEEN_INTERIOR;
            if (door->iGetInteriorOf(cssBodyDoor::pGetDockFormation(f)) == i) s |= SEEN_PARKED;
            if (f->prFindMission(MISSION_UNDOCK)) s |= SEEN_EXIT;
            // Out of the carrier, seen again (its plot no longer hides it)
            // and bound to the carrier's formation.
            const bool out = Magnitude(f->TranslationVector - carrier->TranslationVector) > carrier->fRadiusMax;
            const auto* body = dynamic_cast<const cssBody*>(f);
            if ((s & SEEN_EXIT) && out && body && body->iDisplayFlag && group && group->pGetBelongCommand(f))
                s |= SEEN_REFORMED;
        }
    }

    std::string Check(int ticks) const override {
        // Each step by the tick it is due (the fighters park by about tick
        // 170 and are out and bound again about 150 ticks after the exit).
        static const struct {
            int32_t bit;
            int by;
            const char* what;
        } kSteps[] = {{SEEN_SLOT, 300, "was never taken into its own door's slot"},
                      {SEEN_INTERIOR, 300, "never got its interior mission"},
                      {SEEN_PARKED, 300, "never parked on a plot of its door's interior"},
                      {SEEN_EXIT, kCarrierExitAt + 1, "never got its way out"},
                      {SEEN_REFORMED, kCarrierExitAt + 300, "never came out, seen, and re-formed with the carrier"}};
        for (int i = 0; i < kCarrierDoors; ++i) {
            const int32_t s = seen[static_cast<size_t>(i)];
            if (s & SEEN_OTHER_SLOT) return LabFormat("fighter %.0f was taken by another door", i);
            for (const auto& step : kSteps)
                if (ticks >= step.by && !(s & step.bit)) return LabFormat("fighter %.0f ", i) + step.what;
        }
        return {};
    }

protected:
    // The carrier's formation, the fighters and what was seen of them.
    void vSaveOwn(cssStream& s) const override {
        s << " " << Lab_iBodyIndex(fleet);
        for (cssBodyTransform* f : fighters) s << " " << Lab_iBodyIndex(f);
        for (int32_t v : seen) s << " " << v;
    }
    bool bLoadOwn(cssStream& s) override {
        int32_t g = -1;
        s >> g;
        fleet = Lab_pBodyAt(g);
        for (cssBodyTransform*& f : fighters) {
            int32_t i = -1;
            s >> i;
            f = Lab_pBodyAt(i);
            if (!f) return false;
        }
        for (int32_t& v : seen) s >> v;
        return !s.bFailed() && fleet;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeCarrier() { return std::make_unique<CarrierScenario>(); }
