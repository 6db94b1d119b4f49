// A player's destroyed key body saved and reloaded: the player keeps it
// among its units (off its kind's list) and, while it is the player's
// current body, in the world with its hangars' formations. A reload at any
// tick after its end continues as the run that never stopped.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/reference.h"
#include "game/players/player.h"
#include "tools/qel-lab/lab/carrierlab.h"
#include "tools/qel-lab/lab/lab.h"

namespace {

// Player 0's spaceport (a carrier of two hangars) is its key body and its
// current body; the player removes it at tick kLostAt. A fighter of the
// player flies on.
class LostKeyBodyScenario : public LabCarrierWorld {
public:
    static constexpr int kLostAt = 3;
    TestUnitType portType{STRUCTURE, SPACEPORT, 3000.0f, 10.0f, 0.0f, 0.0f, 100.0f};
    cssHandle<cssBodyTransform> port;  // the carrier (gone once deleted)
    int32_t iFormationsAtLoss = -1;  // the world's formations once the port was removed

    LostKeyBodyScenario() {
        carrierModel = CarrierModel(CarrierSpecOf(1, 0, 1, 2, 4));
        ownUnitTypes.push_back(&portType.type);
        carrier = world.pAddShip(&carrierModel, &portType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        if (carrier->pDoor) carrier->pDoor->vInitBodyDoors(carrier);
        port.vSet(carrier);
        cssPlayer& p = world.players[0];
        p.prKeyBody.vSet(carrier);
        p.vSetCurrentBody(carrier);
        cssShip* fighter =
            world.pAddShip(&fighterModel, &fighterType.type, 0, D3DVECTOR(0, 0, 2000), D3DVECTOR(0, 0, 3000));
        fighter->pComputer->iDoctrine = DOCTRINE_NONE;
    }

    void vTick() override {
        if (world.iUpdateCounter == kLostAt) {
            world.players[0].iRemoveBody(port.pGet(), 1);
            iFormationsAtLoss = iLivingFormations();
        }
        world.vTick();
    }

    std::string Check(int ticks) const override {
        if (ticks <= kLostAt) return {};
        const cssPlayer& p = world.players[0];
        cssBodyTransform* const port = this->port.pGet();
        if (!port || !port->bDestroyed) return "the spaceport is not there destroyed";
        if (p.prGetKeyBody() != port) return "the player's key body is not its destroyed spaceport";
        if (p.prGetCurrentBody() != port) return "the player's current body is not its destroyed spaceport";
        if (!p.bHoldsBody(port)) return "the player no longer keeps its spaceport among its units";
        if (p.prShips.bContains(port)) return "the destroyed spaceport is on its player's ship list";
        if (iLivingFormations() != iFormationsAtLoss || iFormationsAtLoss <= 0)
            return "the spaceport's hangars lost formations";
        return {};
    }

    static int32_t iLivingFormations() {
        int32_t n = 0;
        for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (b && !b->bDestroyed && b->iTransformType == TRANSFORMTYPE_FORMATION) ++n;
        return n;
    }

protected:
    void vSaveOwn(cssStream& s) const override { s << " " << iFormationsAtLoss; }
    bool bLoadOwn(cssStream& s) override {
        s >> iFormationsAtLoss;
        port.vSet(carrier);
        return !s.bFailed();
    }
};

const LabScenarioInfo kLostKeyBody{"lost-key-body", "a player's destroyed key body", 12,
                                   [] { return std::unique_ptr<LabScenario>(new LostKeyBodyScenario()); }};

TEST(DestroyedKeyBodySaves, AReloadAfterTheLossContinuesAsTheRunThatNeverStopped) {
    LabOptions straight;
    const LabResult continuous = RunLabScenario(kLostKeyBody, straight);
    ASSERT_EQ(continuous.failure, "");
    for (const bool compact : {false, true})
        for (const int at : {LostKeyBodyScenario::kLostAt, LostKeyBodyScenario::kLostAt + 1, 8, 12}) {
            LabOptions options;
            options.iSaveAt = at;
            options.bCompact = compact;
            const LabResult reloaded = RunLabScenario(kLostKeyBody, options);
            EXPECT_EQ(reloaded.failure, "") << "saved at " << at << (compact ? " (compact)" : " (text)");
            EXPECT_EQ(reloaded.uDigest, continuous.uDigest) << at;
        }
}

}  // namespace
