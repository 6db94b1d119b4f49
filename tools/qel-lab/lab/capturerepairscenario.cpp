// Capture and repair in the lab. The carrier's model is built in code (its
// doors on the +x side), so the scenario needs no sample data.
#include "tools/qel-lab/lab/capturerepairscenario.h"

#include "game/behaviour/theftcommands.h"
#include "game/bodies/computer.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/qelstream.h"
#include "tools/qel-lab/lab/carrierlab.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// What the carrier must wear down, and a transport's rate.
constexpr float kCaptureAmount = 10.0f;
constexpr float kCaptureRate = 4.0f;
constexpr float kDisableRate = 1.0f;
// The damaged ship comes in with this share of its hull; the builder mends
// this much per update.
constexpr float kDamagedHull = 0.4f;
constexpr float kRepairRate = 1.5f;

CarrierSpec CaptureCarrierSpec() {
    CarrierSpec spec = CarrierSpecOf(2, 0, 2, 2, 2);
    spec.fSize = 400.0f;
    return spec;
}

class CaptureRepairScenario : private LabScenarioGround, public LabCarrierWorld {
public:
    LabFastDockSwitch fastDock;
    TestUnitType transportType{SHIP_CORVETTE, TROOP_TRANSPORT, 300.0f, 0.0f, 5.0f, 2.0f, 10.0f};
    TestUnitType builderType{SHIP_CORVETTE, BUILDER, 300.0f, 0.0f, 4.0f, 2.0f, 10.0f};
    TestUnitType hurtType{SHIP_CORVETTE, MEDIUM_FIGHTER, 200.0f, 0.0f, 4.0f, 2.0f, 10.0f};
    cssBodyModel craftModel;
    cssShip* transport = nullptr;
    cssShip* builder = nullptr;
    cssShip* hurt = nullptr;
    // The ticks the carrier's capture amount was first seen at 6 and at 2,
    // and the tick it changed hands; the tick the hurt ship was whole and
    // enabled again; -1 until then.
    int32_t iAt6 = -1, iAt2 = -1, iCaptured = -1, iRepaired = -1;
    int32_t bStealSeen = 0;

    CaptureRepairScenario() : LabScenarioGround(42) {
        carrierModel = CarrierModel(CaptureCarrierSpec());
        craftModel.name = "craft";
        craftModel.fRadius = 12.0f;
        ownModels = {&craftModel};
        ownUnitTypes = {&transportType.type, &builderType.type, &hurtType.type};
        pAddCarrier();
        // The enemy carrier lies disabled; its capture amount is low.
        carrier->iRaceId = 1;
        carrier->bSetDisabled(1, 0);
        carrier->pComputer->fCaptureAmount = kCaptureAmount;
        transport = world.pAddShip(&craftModel, &transportType.type, 1, D3DVECTOR(900, 40, 200), D3DVECTOR(0, 0, 0));
        transport->frameStats[0].fCaptureRate = kCaptureRate;
        transport->frameStats[0].fDisableRate = kDisableRate;
        transport->prGiveMission(MISSION_BOARD, carrier, carrier, cssTargetArg::Int(0));
        // Player 1's own ship, damaged and disabled, and its builder.
        hurt = world.pAddShip(&craftModel, &hurtType.type, 1, D3DVECTOR(-600, 0, 400), D3DVECTOR(-600, 0, 0));
        hurt->frameStats[0].Hull = hurt->fMaxHull() * kDamagedHull;
        hurt->bSetDisabled(1, 0);
        builder = world.pAddShip(&craftModel, &builderType.type, 1, D3DVECTOR(-900, 0, 900), D3DVECTOR(0, 0, 0));
        builder->frameStats[0].fAutoRepairRate = kRepairRate;
        builder->prGiveMission(MISSION_BOARD, hurt, hurt);
    }
    ~CaptureRepairScenario() override { world.vClear(); }

    void vTick() override { world.vTick(); }

    void vObserve(int) override {
        const int32_t tick = world.iUpdateCounter;
        if (transport && !transport->bDestroyed && dynamic_cast<cssCommandSteal*>(transport->prFindCommand(COMMAND_STEAL)))
            bStealSeen = 1;
        const cssBodyComputer* c = carrier ? carrier->pComputer.get() : nullptr;
        if (c && iCaptured < 0) {
            if (c->fCaptureAmount == kCaptureAmount - kCaptureRate && iAt6 < 0) iAt6 = tick;
            if (c->fCaptureAmount == kCaptureAmount - 2 * kCaptureRate && iAt2 < 0) iAt2 = tick;
            if (carrier->iOwner == 1) iCaptured = tick;
        }
        if (hurt && iRepaired < 0 && hurt->fHull() >= hurt->fMaxHull() && hurt->pComputer &&
            !hurt->pComputer->bIsDisabled)
            iRepaired = tick;
    }

    // From above: the carrier in the middle, the builder and its ship to the left.
    bool bFrameShot(LabShotFrame* frame) const override {
        frame->eye = D3DVECTOR(0.0f, 1800.0f, 300.0f);
        frame->angles = D3DVECTOR(1.5707964f, 0.0f, 0.0f);
        return true;
    }

    std::string Check(int ticks) const override {
        if (ticks < 600) return {};
        if (!bStealSeen) return "the transport never held a theft";
        if (iAt6 < 0 || iAt2 < 0 || iCaptured < 0)
            return LabFormat("the capture went 6 at %.0f, 2 at %.0f, taken at %.0f", static_cast<double>(iAt6),
                             static_cast<double>(iAt2), static_cast<double>(iCaptured));
        if (iAt2 != iAt6 + 1 || iCaptured != iAt2 + 1)
            return LabFormat("not captured on the third update (6 at %.0f, 2 at %.0f, taken at %.0f)",
                             static_cast<double>(iAt6), static_cast<double>(iAt2), static_cast<double>(iCaptured));
        if (carrier->iOwner != 1) return "the carrier went back to its owner";
        if (transport->bDestroyed) return "the transport was spent";
        if (iRepaired < 0)
            return LabFormat("the ship was not repaired (hull %.1f of %.1f)", static_cast<double>(hurt->fHull()),
                             static_cast<double>(hurt->fMaxHull()));
        if (builder->prFindCommand(COMMAND_REPAIR)) return "the builder still repairs";
        return {};
    }

protected:
    void vSaveOwn(cssStream& s) const override {
        s << " " << Lab_iBodyIndex(transport) << " " << Lab_iBodyIndex(builder) << " " << Lab_iBodyIndex(hurt);
        s << " " << iAt6 << " " << iAt2 << " " << iCaptured << " " << iRepaired << " " << bStealSeen;
    }
    bool bLoadOwn(cssStream& s) override {
        int32_t t = -1, b = -1, h = -1;
        s >> t >> b >> h >> iAt6 >> iAt2 >> iCaptured >> iRepaired >> bStealSeen;
        transport = dynamic_cast<cssShip*>(Lab_pBodyAt(t));
        builder = dynamic_cast<cssShip*>(Lab_pBodyAt(b));
        hurt = dynamic_cast<cssShip*>(Lab_pBodyAt(h));
        return !s.bFailed() && transport && builder && hurt;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeCaptureRepair() { return std::make_unique<CaptureRepairScenario>(); }
