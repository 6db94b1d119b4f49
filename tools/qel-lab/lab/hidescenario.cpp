// Hiding in the lab: a fighter hides in a carrier along one of its hiding
// ways, powered down at its place inside; a new order brings it out along
// the same way through an unhide mission before it flies on.
#include "tools/qel-lab/lab/hidescenario.h"

#include <vector>

#include "game/bodies/pathtable.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "tools/qel-lab/lab/carrierlab.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

constexpr int kHideLeaveAt = 700;  // the new order, between two ticks

enum : int32_t {
    HIDE_SEEN_WAY_IN = 1,    // following the way into the carrier
    HIDE_SEEN_INSIDE = 2,    // down to its hold inside
    HIDE_SEEN_POWERED_DOWN = 4,
    HIDE_SEEN_UNHIDE = 8,    // coming out through an unhide mission
    HIDE_SEEN_OUT = 16,      // out and on its way to the new goal
};

// The carrier's two hiding ways, in its frame: in from +x to a place near
// its middle (the way's first point). A body's ways are no part of its
// record: the scenario lays them again after a load.
void vLayHidingWays(cssBodyTransform* carrier) {
    carrier->pathTable.paths.clear();
    for (float z : {-60.0f, 60.0f}) {
        BodyPath way;
        for (int k = 0; k < 7; ++k) way.points.push_back(D3DVECTOR(40.0f + 60.0f * static_cast<float>(k), 0.0f, z));
        carrier->pathTable.paths.push_back(way);
    }
}

class HideScenario : private LabScenarioGround, public LabCarrierWorld {
public:
    cssShip* fighter = nullptr;
    int32_t seen = 0;

    HideScenario() : LabScenarioGround(42) {
        CarrierSpec spec;
        spec.fSize = 300.0f;
        carrierModel = CarrierModel(spec);
        pAddCarrier();
        vLayHidingWays(carrier);
        const D3DVECTOR at(900.0f, 0.0f, 200.0f);
        fighter = world.pAddShip(&fighterModel, &fighterType.type, 0, at, at + D3DVECTOR(-1, 0, 0));
        fighter->prGiveMission(MISSION_HIDE, carrier, carrier);
    }

    void vTick() override {
        world.vTick();
        if (world.iUpdateCounter == kHideLeaveAt && fighter && !fighter->bDestroyed)
            fighter->prGiveMission(MISSION_REACH, carrier, carrier);
    }

    void vObserve(int) override {
        const cssMission* hide = fighter->prFindMission(MISSION_HIDE);
        if (hide && !hide->orders.empty()) {
            const cssOrder& o = hide->orders.front();
            if (!o.commands.empty() && o.commands.front().iType == COMMAND_FOLLOW) seen |= HIDE_SEEN_WAY_IN;
            if (o.commands.size() == 1) seen |= HIDE_SEEN_INSIDE;
        }
        if (fighter->fPowerRate < 0.5f) seen |= HIDE_SEEN_POWERED_DOWN;
        if (fighter->prFindMission(MISSION_UNHIDE)) seen |= HIDE_SEEN_UNHIDE;
        if ((seen & HIDE_SEEN_UNHIDE) && !fighter->prFindMission(MISSION_UNHIDE) &&
            fighter->prFindMission(MISSION_REACH))
            seen |= HIDE_SEEN_OUT;
    }

    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(300.0f, 1200.0f, 0.0f);
        frame->angles = D3DVECTOR(1.5707964f, 0.0f, 0.0f);
        return true;
    }

    std::string Check(int ticks) const override {
        if (ticks < kHideLeaveAt) return {};
        for (int32_t bit : {HIDE_SEEN_WAY_IN, HIDE_SEEN_INSIDE, HIDE_SEEN_POWERED_DOWN})
            if (!(seen & bit)) return LabFormat("never saw hiding step %.0f", bit);
        if (ticks < kHideLeaveAt + 300) return {};
        for (int32_t bit : {HIDE_SEEN_UNHIDE, HIDE_SEEN_OUT})
            if (!(seen & bit)) return LabFormat("never saw leaving step %.0f", bit);
        if (fighter->prFindMission(MISSION_HIDE)) return "the hide mission outlived the new order";
        return {};
    }

protected:
    void vSaveOwn(cssStream& s) const override { s << " " << Lab_iBodyIndex(fighter) << " " << seen; }
    bool bLoadOwn(cssStream& s) override {
        int32_t i = -1;
        s >> i >> seen;
        fighter = dynamic_cast<cssShip*>(Lab_pBodyAt(i));
        if (carrier) vLayHidingWays(carrier);
        return !s.bFailed() && fighter;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeHide() { return std::make_unique<HideScenario>(); }
