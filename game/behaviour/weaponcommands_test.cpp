// The weapon commands on a destroyer's two-level turret (binding, arcs,
// firing, the stand-down) and the saved blocks of the weapon, defend,
// explode and cloak commands.
#include <gtest/gtest.h>

#include <string>

#include "game/behaviour/defendcommands.h"
#include "game/behaviour/weaponcommands.h"
#include "game/bodies/computer.h"
#include "game/bodies/testing/armed.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"

namespace {

class WeaponCommands : public ::testing::Test {
protected:
    ArmedTypes types;
    cssBodyModel turretModel = TurretDestroyerModel(types.destroyerModel);
    WorldHarness world{2};
    cssShip* destroyer = nullptr;
    cssShip* fighter = nullptr;

    void SetUp() override {
        world.collisions.fProximityRange = 4000.0f;
        destroyer = world.pAddShip(&turretModel, &types.destroyer.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        fighter = world.pAddShip(&types.fighterModel, &types.fighter.type, 1, D3DVECTOR(0, 100, 800),
                                 D3DVECTOR(0, 0, 0));
    }
    void TearDown() override { world.vClear(); }

    template <class C>
    std::string Saved(const C& c, bool compact) {
        cssStream s(1024);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        c.vSave(s);
        return sStreamWritten(s);
    }
    template <class C>
    bool bLoad(C& c, const std::string& data, bool compact) {
        cssStream s(16);
        s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        c.vLoad(s);
        return !s.bFailed();
    }
};

TEST_F(WeaponCommands, AGunOnATwoLevelTurretTakesTheArcsOfBothLevels) {
    cssCommandWeaponAttack w(fighter, destroyer, 0);
    EXPECT_EQ(w.bIsAttached, 1);
    EXPECT_EQ(w.bIsAttachedToGun, 0);
    // The barrel holder turns about X, the base about Y.
    EXPECT_EQ(w.bBaseInY, 1);
    EXPECT_FLOAT_EQ(w.fArcXHalf, 0.75f);
    EXPECT_FLOAT_EQ(w.fArcYHalf, 3.0f);
    EXPECT_FLOAT_EQ(w.rDirZeroBase.z, 1.0f);
    EXPECT_EQ(destroyer->pWeapon->aiMountMode[0], 18);
    const TurretLevels levels = TurretLevels::Find(destroyer, 0);
    EXPECT_EQ(levels.iLevels, 2);  // the hull is the top: no level
    // Where the target stands decides the aim: ahead, to the side and
    // slightly up lie inside; straight behind (past the base's 3.0 radians)
    // and steeply above (past the holder's lift) do not.
    const struct {
        D3DVECTOR at;
        bool inside;
    } rows[] = {{{0, 100, 900}, true},   {{800, 200, 100}, true}, {{-800, 50, -300}, true},
                {{0, 10, -900}, false},  {{0, 900, 100}, false},  {{0, 900, -100}, false}};
    for (const auto& row : rows) {
        fighter->TranslationVector = row.at;
        float d = 0.0f;
        EXPECT_EQ(w.bAim(fighter, &d), row.inside) << row.at.x << " " << row.at.y << " " << row.at.z;
        EXPECT_GT(d, 0.0f);
    }
    w.bEnd();
    EXPECT_EQ(destroyer->pWeapon->aiMountMode[0], 17);
}

TEST_F(WeaponCommands, ATurretFiresOnlyAtATargetInsideItsArcs) {
    fighter->iFogowar = destroyer->iFogowar = 0xFFFFFFFFu;
    fighter->pComputer->iDoctrine = destroyer->pComputer->iDoctrine = DOCTRINE_NONE;
    destroyer->prGiveMission(MISSION_WEAPONATTACK, fighter, fighter, destroyer);
    auto weaponAttack = [&] {
        return dynamic_cast<cssCommandWeaponAttack*>(destroyer->prFindCommand(COMMAND_WEAPONATTACK));
    };
    int fired = 0;
    for (int t = 0; t < 40; ++t) {
        world.vTick();
        cssCommandWeaponAttack* w = weaponAttack();
        ASSERT_NE(w, nullptr);
        fired += w->bIsFiring;
        if (w->bIsFiring) {
            EXPECT_TRUE(w->bAim(fighter, nullptr));
        }
    }
    EXPECT_GT(fired, 0);
    // Straight behind, out of the base's turn: no shot.
    fighter->TranslationVector = D3DVECTOR(0, 10, -900);
    for (int t = 0; t < 40; ++t) {
        world.vTick();
        if (cssCommandWeaponAttack* w = weaponAttack()) {
            EXPECT_EQ(w->bIsFiring, 0);
        }
    }
}

TEST_F(WeaponCommands, AGunRidingAnotherGunNeverFiresAloneAndGetsNoReset) {
    cssBodyModel riding = turretModel;
    for (BodyNode& n : riding.nodes)
        if (n.name == "TURA01") n.name = "GUN09";
    cssShip* d = world.pAddShip(&riding, &types.destroyer.type, 0, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 4000));
    cssCommandWeaponAttack w(fighter, d, 0);
    EXPECT_EQ(w.bIsAttached, 1);
    EXPECT_EQ(w.bIsAttachedToGun, 1);
    for (int t = 0; t < 10; ++t) {
        w.bUpd(1.0f, nullptr, 0);
        EXPECT_EQ(w.bIsFiring, 0);
    }
    cssCommandWeaponReset r(d, 0, 0);
    EXPECT_EQ(r.prWeaponOwner.get(), nullptr);
}

TEST_F(WeaponCommands, TheWeaponBlocksRoundTripInBothForms) {
    cssCommandWeaponAttack w(fighter, destroyer, 0);
    w.bIsFiring = 1;
    w.fWeaponEffectSize = 1.0f / 3.0f;
    cssCommandWeaponReset r(destroyer, 0, 1);
    for (bool compact : {false, true}) {
        const std::string saved = Saved(w, compact);
        if (!compact) {
            EXPECT_EQ(saved.rfind(" 2\n", 0), 0u);
            for (const char* label : {" bIsAttached: ", " WeaponOwnerID: ", " rCurrentTargetID: ", " rAgressorID: ",
                                      " rDirZeroBase: ", " fArcYHalf: ", "Command: "})
                EXPECT_NE(saved.find(label), std::string::npos) << label;
            EXPECT_LT(saved.find(" fArcYHalf: "), saved.find("Command: "));
        }
        destroyer->pWeapon->vSetMountMode(0, 17);
        cssCommandWeaponAttack again(COMMAND_WEAPONATTACK, 7, 0);
        ASSERT_TRUE(bLoad(again, saved, compact));
        EXPECT_EQ(again.prCurrentTarget.get(), fighter);
        EXPECT_EQ(again.prWeaponOwner.get(), destroyer);
        EXPECT_EQ(again.bIsAttached, 1);
        EXPECT_EQ(again.bBaseInY, 1);
        EXPECT_FLOAT_EQ(again.fArcYHalf, 3.0f);
        EXPECT_EQ(destroyer->pWeapon->aiMountMode[0], 18);
        EXPECT_EQ(Saved(again, compact), saved);
        again.prWeaponOwner.vSet(nullptr);  // the original stands the mount down

        const std::string reset = Saved(r, compact);
        cssCommandWeaponReset r2(COMMAND_WEAPONRESET, 8, 0);
        ASSERT_TRUE(bLoad(r2, reset, compact)) << reset;
        EXPECT_EQ(r2.prWeaponOwner.get(), destroyer);
        EXPECT_EQ(Saved(r2, compact), reset);
    }
}

TEST_F(WeaponCommands, TheDefendExplodeAndCloakBlocksRoundTripInBothForms) {
    cssCommandDefend d(COMMAND_DEFEND, destroyer);
    cssCommandExplode e(COMMAND_EXPLODE, fighter);
    cssCommandCloak c(COMMAND_CLOAK, 1, fighter);
    for (bool compact : {true, false}) {
        cssCommandDefend d2(COMMAND_DEFEND, 1, 0);
        cssCommandExplode e2(COMMAND_EXPLODE, 2, 0);
        cssCommandCloak c2(COMMAND_CLOAK, 3, 0);
        const std::string sd = Saved(d, compact), se = Saved(e, compact), sc = Saved(c, compact);
        if (!compact) {
            EXPECT_NE(sd.find("  Defender : "), std::string::npos);
            EXPECT_NE(se.find("  TargetObject : "), std::string::npos);
            EXPECT_NE(sc.find("  iCloak : 1"), std::string::npos);
        }
        ASSERT_TRUE(bLoad(d2, sd, compact));
        ASSERT_TRUE(bLoad(e2, se, compact));
        ASSERT_TRUE(bLoad(c2, sc, compact));
        EXPECT_EQ(d2.prDefender.pGet(), destroyer);
        EXPECT_EQ(d2.iRetarget, cssCommandDefend::iPeriod());
        EXPECT_EQ(e2.TargetObject.get(), fighter);
        EXPECT_EQ(c2.TargetObject.get(), fighter);
        EXPECT_EQ(c2.iCloak, 1);
        EXPECT_EQ(Saved(c2, compact), sc);
    }
}

TEST_F(WeaponCommands, ADefendOnAnUnarmedBodyFinishesAndCloakNeedsACloakingType) {
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_BODY, 5.0f, D3DVECTOR(0, 0, -2000));
    cssCommandDefend d(COMMAND_DEFEND, rock);
    EXPECT_TRUE(d.bUpd(1.0f, rock, 0));
    // The fighter's frame gives it no cloaking time: nothing changes.
    cssCommandCloak off(COMMAND_CLOAK, 1, fighter);
    EXPECT_TRUE(off.bUpd(1.0f, fighter, 0));
    EXPECT_EQ(fighter->bCloaked, 0);
    fighter->frameStats[0].fCloakingDuration = 30.0f;
    cssCommandCloak on(COMMAND_CLOAK, 1, fighter);
    EXPECT_TRUE(on.bUpd(1.0f, fighter, 0));
    EXPECT_EQ(fighter->bCloaked, 1);
    EXPECT_FLOAT_EQ(fighter->fCloakDuration, 0.0f);
    cssCommandCloak back(COMMAND_CLOAK, 0, fighter);
    EXPECT_TRUE(back.bUpd(1.0f, fighter, 0));
    EXPECT_EQ(fighter->bCloaked, 0);
}

}  // namespace
