// The weapon commands on a destroyer's two-level turret (binding, arcs,
// firing, the stand-down) and the saved blocks of the weapon, defend,
// explode and cloak commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "game/behaviour/attack.h"
#include "game/behaviour/defendcommands.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/weaponcommands.h"
#include "game/bodies/bodies.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/turret.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/idleentries.h"
#include "game/world/testing/armed.h"

namespace {

class WeaponCommands : public ::testing::Test {
protected:
    ArmedTypes types;
    cssBodyModel turretModel = TurretDestroyerModel(types.destroyerModel);
    WorldHarness world{2};
    cssShip* destroyer = nullptr;
    cssShip* fighter = nullptr;

    void SetUp() override {
        destroyer = world.pAddShip(&turretModel, &types.destroyer.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        fighter = world.pAddShip(&types.fighterModel, &types.fighter.type, 1, D3DVECTOR(0, 100, 800),
                                 D3DVECTOR(0, 0, 0));
    }
    void TearDown() override { world.vClear(); }

    // The destroyer's mount 0 told to attack the fighter, which stands
    // inside the turret's arcs, and ten ticks run: the turret has turned
    // and its levels hold face and weapon commands.
    bool bTurretTurnedToTheFighter() {
        fighter->iFogowar = destroyer->iFogowar = 0xFFFFFFFFu;
        fighter->pComputer->iDoctrine = DOCTRINE_NONE;
        if (!destroyer->pComputer->bSetMountTarget(destroyer, 0, fighter)) return false;
        fighter->TranslationVector = D3DVECTOR(700, 50, 300);
        for (int t = 0; t < 10; ++t) world.vTick();
        return true;
    }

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

// --- Turret levels ----------------------------------------------------------------------------

// The turret of mount 0 of the destroyer: the base (about Y), the barrel
// holder (about X) and the gun's own body.
struct TurretOf {
    cssTurretLevel* gun;
    cssTurretLevel* holder;
    cssTurretLevel* base;
    explicit TurretOf(cssShip* d) {
        const cssTurretLevels& t = d->pWeapon->turrets;
        gun = t.pMountBody(0);
        holder = t.pParentOf(gun);
        base = t.pParentOf(holder);
    }
};

float fAngleTo(const D3DVECTOR& a, const D3DVECTOR& b) {
    D3DVECTOR u = a, v = b;
    fNormalize(u);
    fNormalize(v);
    return std::acos(std::clamp(fDotProduct(u, v), -1.0f, 1.0f));
}

TEST_F(WeaponCommands, TurretLevelsAreBodiesThatTurnTheirGunTowardsTheTarget) {
    const TurretOf turret(destroyer);
    fighter->iFogowar = destroyer->iFogowar = 0xFFFFFFFFu;
    ASSERT_NE(turret.gun, nullptr);
    ASSERT_NE(turret.holder, nullptr);
    ASSERT_NE(turret.base, nullptr);
    EXPECT_EQ(turret.base->pNode->name, "TURB01");
    EXPECT_EQ(turret.holder->pNode->name, "TURA01");
    EXPECT_EQ(turret.base->iParentLevel, -1);
    EXPECT_EQ(destroyer->pWeapon->pGetMountOfTransform(turret.gun), destroyer->pWeapon->pGetWeaponMount(0));
    EXPECT_EQ(destroyer->pWeapon->pGetMountBody(1), nullptr);  // the second gun sits on the hull
    EXPECT_EQ(destroyer->pWeapon->aiMountMode[0], 17);
    // A fighter to the right and a little up; the destroyer's computer hands it to the turret.
    fighter->TranslationVector = D3DVECTOR(900, 150, 100);
    fighter->pComputer->iDoctrine = DOCTRINE_NONE;
    ASSERT_TRUE(destroyer->pComputer->bSetMountTarget(destroyer, 0, fighter));
    auto* w = dynamic_cast<cssCommandWeaponAttack*>(turret.gun->pGetCurrentCommand());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->prCurrentTarget.get(), fighter);
    // Each level runs its own face command: the base about Y, the holder about X.
    auto* baseFace = dynamic_cast<cssCommandFace*>(turret.base->pGetCurrentCommand());
    auto* holderFace = dynamic_cast<cssCommandFace*>(turret.holder->pGetCurrentCommand());
    ASSERT_NE(baseFace, nullptr);
    ASSERT_NE(holderFace, nullptr);
    EXPECT_EQ(baseFace->iTypeOfFace, 2);
    EXPECT_EQ(holderFace->iTypeOfFace, 1);
    EXPECT_EQ(baseFace->bForever, 1);
    EXPECT_EQ(baseFace->prRefFace(), fighter);
    EXPECT_EQ(w->pLevelFace(1), holderFace);
    EXPECT_EQ(w->pLevelFace(2), baseFace);
    D3DVECTOR pivot, barrel;
    cssBodyWeapon::vGetMountFrame(destroyer, destroyer->pWeapon->pGetWeaponMount(0), &pivot, &barrel);
    const float before = fAngleTo(barrel, fighter->TranslationVector - pivot);
    EXPECT_GT(before, 1.2f);
    for (int t = 0; t < 80; ++t) {
        fighter->rTranslationSpeed = D3DVECTOR(0, 0, 0);
        fighter->TranslationVector = D3DVECTOR(900, 150, 100);
        world.vTick();
    }
    // The muzzle turned with the levels onto the fighter, and the gun fired.
    cssBodyWeapon::vGetMountFrame(destroyer, destroyer->pWeapon->pGetWeaponMount(0), &pivot, &barrel);
    EXPECT_LT(fAngleTo(barrel, fighter->TranslationVector - pivot), 0.05f);
    EXPECT_NE(turret.base->RotationVector.y, 0.0f);
    EXPECT_TRUE(baseFace->bFacingDone);
    EXPECT_EQ(destroyer->pWeapon->aiMountMode[0], 18);
}

TEST_F(WeaponCommands, ATurretLevelNeverTurnsPastItsArcs) {
    const TurretOf turret(destroyer);
    fighter->iFogowar = destroyer->iFogowar = 0xFFFFFFFFu;
    // Straight behind and far above the holder's lift: both levels end at a limit.
    fighter->pComputer->iDoctrine = DOCTRINE_NONE;
    ASSERT_TRUE(destroyer->pComputer->bSetMountTarget(destroyer, 0, fighter));
    for (int t = 0; t < 200; ++t) {
        fighter->rTranslationSpeed = D3DVECTOR(0, 0, 0);
        fighter->TranslationVector = D3DVECTOR(-5, 2000, -300);
        world.vTick();
        const float y = turret.base->RotationVector.y;
        // Inside [-3, 3] radians: [0, 3] or [2 pi - 3, 2 pi).
        EXPECT_TRUE(y <= 3.0f + 1e-5f || y >= 6.2831855f - 3.0f - 1e-5f) << y;
        const float x = turret.holder->RotationVector.x;
        EXPECT_TRUE(x <= 0.3f + 1e-5f || x >= 6.2831855f - 1.2f - 1e-5f) << x;
    }
    // Pinned at the nearer limit, exactly (the stuck test reads it so);
    // inside the arcs a turn stays as it is.
    // (-3 to 3 radians through 0: the gap lies between 3.0 and 2 pi - 3.0.)
    turret.base->RotationVector.y = 3.1f;
    turret.base->vKeepInArcs();
    EXPECT_EQ(turret.base->RotationVector.y, 3.0f);
    EXPECT_TRUE(turret.base->bAtLimit());
    turret.base->RotationVector.y = 5.0f;
    turret.base->vKeepInArcs();
    EXPECT_EQ(turret.base->RotationVector.y, 5.0f);
    EXPECT_FALSE(turret.base->bAtLimit());
    turret.holder->RotationVector.x = 4.0f;  // past the lift of 1.2 radians
    turret.holder->vKeepInArcs();
    EXPECT_FLOAT_EQ(turret.holder->RotationVector.x, 6.2831855f - 1.2f);
    EXPECT_TRUE(turret.holder->bAtLimit());
}

TEST_F(WeaponCommands, ATurretStuckAtALimitGetsOneReset) {
    const TurretOf turret(destroyer);
    fighter->iFogowar = destroyer->iFogowar = 0xFFFFFFFFu;
    destroyer->pComputer->iDoctrine = DOCTRINE_NONE;
    destroyer->vClearMissions(true);  // no defend re-pointing the turret
    fighter->pComputer->iDoctrine = DOCTRINE_NONE;
    ASSERT_TRUE(destroyer->pComputer->bSetMountTarget(destroyer, 0, fighter));
    world.vTick();  // the proximity lists the computer chooses from
    auto* w = dynamic_cast<cssCommandWeaponAttack*>(turret.gun->pGetCurrentCommand());
    ASSERT_NE(w, nullptr);
    // The base stands at its limit while the target lies ahead, inside the
    // arcs and off the firing line.
    turret.base->RotationVector.y = 3.0f;
    turret.base->vKeepInArcs();
    destroyer->pWeapon->turrets.vPlaceAll(destroyer);
    fighter->TranslationVector = D3DVECTOR(0, 100, 900);
    ASSERT_TRUE(w->bIsTurretAtLimit());
    ASSERT_TRUE(w->bAim(fighter, nullptr));
    // The base's last step pressed it against its stop (the short way to
    // the target crosses the gap between its limits).
    ASSERT_NE(w->pLevelFace(2), nullptr);
    w->pLevelFace(2)->bFacingDone = 0;
    auto resets = [&] {
        int n = 0;
        for (const cssMission& m : turret.gun->Missions())
            for (const cssOrder& o : m.orders)
                for (const cssCommand& c : o.commands) n += c.iType == COMMAND_WEAPONRESET ? 1 : 0;
        return n;
    };
    EXPECT_FALSE(w->bUpd(1.0f, turret.gun, 0));
    EXPECT_EQ(resets(), 1);
    EXPECT_EQ(w->bIsFiring, 0);
    // The reset runs: the levels face the destroyer itself; no second reset.
    EXPECT_TRUE(w->bIsTurretResetting());
    EXPECT_FALSE(w->bUpd(1.0f, turret.gun, 0));
    EXPECT_EQ(resets(), 1);
}

TEST_F(WeaponCommands, AResetSwingsAWideLevelThroughItsBaseDirection) {
    const TurretOf turret(destroyer);
    destroyer->vClearMissions(true);  // no defend handing the turret a target
    auto turns = [](const cssTurretLevel* l) {
        int n = 0;
        for (const cssMission& m : l->Missions()) n += m.iType == MISSION_FACE ? 1 : 0;
        return n;
    };
    // The rest direction is where the level started, its base direction the
    // middle of its arcs: here a turn of 1 radian away from rest.
    ASSERT_NE(turret.base->pNode, nullptr);
    turret.base->pNode->rAngleInit = D3DVECTOR(0, 0, 0);
    turret.base->pNode->rAngleMid = D3DVECTOR(0, 1.0f, 0);
    const D3DVECTOR rest(0, 0, 1), base(std::sin(1.0f), 0, std::cos(1.0f));
    auto offsets = [](const cssTurretLevel* l) {
        std::vector<D3DVECTOR> out;
        for (const cssMission& m : l->Missions())
            if (m.iType == MISSION_FACE)
                if (auto* f = dynamic_cast<const cssCommandFace*>(m.orders.front().commands.ptr(0)))
                    out.push_back(f->rRefFaceOffset);
        return out;
    };
    auto near = [](const D3DVECTOR& a, const D3DVECTOR& b) { return Magnitude(a - b) < 1e-5f; };
    // To rest (flag 0): the base (a span of 6 radians) gets two turns, the
    // first through its base direction, then to rest; the holder (1.5
    // radians) one; towards the base direction each gets one.
    cssCommandWeaponReset toRest(destroyer, 0, 0);
    EXPECT_EQ(turns(turret.base), 2);
    EXPECT_EQ(turns(turret.holder), 1);
    auto* face = dynamic_cast<cssCommandFace*>(turret.base->pGetCurrentCommand());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->prRefFace(), destroyer);
    EXPECT_EQ(face->bIsOffsetRelative, 0);
    std::vector<D3DVECTOR> o = offsets(turret.base);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_TRUE(near(o[0], base));
    EXPECT_TRUE(near(o[1], rest));
    cssCommandWeaponReset toBase(destroyer, 0, 1);
    EXPECT_EQ(turns(turret.base), 3);
    EXPECT_EQ(turns(turret.holder), 2);
    o = offsets(turret.base);
    ASSERT_EQ(o.size(), 3u);
    EXPECT_TRUE(near(o[0], base));  // the reset to base runs first
    // The turns run one after the other and the levels end at rest, free.
    turret.base->RotationVector.y = 2.0f;
    turret.base->vKeepInArcs();
    for (int t = 0; t < 200; ++t) world.vTick();
    EXPECT_EQ(turns(turret.base), 0);
    EXPECT_LT(std::fabs(std::remainder(turret.base->RotationVector.y, 6.2831855f)), 0.05f);
}

TEST_F(WeaponCommands, AGunRidingAnotherGunFiresOnlyWithThatGun) {
    // GUN02 hangs from GUN01, which rides the turret.
    cssBodyModel riding = turretModel;
    int gun1 = -1;
    for (size_t i = 0; i < riding.nodes.size(); ++i)
        if (riding.nodes[i].name == "GUN01") {
            riding.nodes[i].bHasBody = 1;
            gun1 = static_cast<int>(i);
        }
    for (BodyNode& n : riding.nodes)
        if (n.name == "GUN02") n.iParent = gun1;
    cssShip* d = world.pAddShip(&riding, &types.destroyer.type, 0, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 4000));
    d->vClearMissions(true);
    d->pComputer->iDoctrine = DOCTRINE_NONE;
    fighter->pComputer->iDoctrine = DOCTRINE_NONE;
    fighter->TranslationVector = D3DVECTOR(0, 20, 3800);
    cssTurretLevel* gun1Body = d->pWeapon->pGetMountBody(0);
    cssTurretLevel* gun2Body = d->pWeapon->pGetMountBody(1);
    ASSERT_NE(gun1Body, nullptr);
    ASSERT_NE(gun2Body, nullptr);
    EXPECT_EQ(d->pWeapon->turrets.pParentOf(gun2Body), gun1Body);
    cssCommandWeaponAttack rider(fighter, d, 1);
    EXPECT_EQ(rider.bIsAttachedToGun, 1);
    gun1Body->prGiveMission(MISSION_WEAPONATTACK, fighter, fighter, d, 1, 1);
    ASSERT_NE(dynamic_cast<cssCommandWeaponAttack*>(gun1Body->pGetCurrentCommand()), nullptr);
    int together = 0, alone = 0;
    for (int t = 0; t < 120; ++t) {
        world.vTick();
        // The gun's attack ends (and goes) once the fighter is shot down.
        const auto* gun = dynamic_cast<const cssCommandWeaponAttack*>(gun1Body->pGetCurrentCommand());
        if (!gun) break;
        rider.bUpd(1.0f, nullptr, 0);
        if (rider.bIsFiring) (gun->bIsFiring ? together : alone) += 1;
    }
    EXPECT_GT(together, 0);
    EXPECT_EQ(alone, 0);
    // A gun riding a gun gets no reset of its own.
    cssCommandWeaponReset r(d, 1, 0);
    EXPECT_EQ(r.prWeaponOwner.get(), nullptr);
    rider.bEnd();
}

TEST_F(WeaponCommands, AKillPausesTheTurretThatFired) {
    const TurretOf turret(destroyer);
    const int before = g_Settings.Bodies.iBeamPause;
    g_Settings.Bodies.iBeamPause = 3;
    Turret_vPauseAfterKill(destroyer, destroyer->pWeapon->pGetWeaponMount(0));
    g_Settings.Bodies.iBeamPause = before;
    for (cssTurretLevel* l : {turret.holder, turret.base}) {
        EXPECT_EQ(l->fRotationSpeedMax, 0.0f);
        EXPECT_EQ(l->iPause, 3);
        EXPECT_FLOAT_EQ(l->fRotSpdOrg, kTurretTurnSpeed);
    }
    EXPECT_EQ(turret.gun->iPause, -1);  // the gun's own body does not turn
    for (int t = 0; t < 4; ++t) world.vTick();
    EXPECT_FLOAT_EQ(turret.base->fRotationSpeedMax, kTurretTurnSpeed);
    EXPECT_FLOAT_EQ(turret.holder->fRotationAccelMax, kTurretTurnAccel);
    EXPECT_EQ(turret.base->iPause, -1);
}

TEST_F(WeaponCommands, TheTurretLevelsTurnsAndQueuesRoundTripWithTheBody) {
    const TurretOf turret(destroyer);
    ASSERT_TRUE(bTurretTurnedToTheFighter());
    for (bool compact : {false, true}) {
        cssStream s(1 << 16);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        destroyer->pWeapon->turrets.vSave(s);
        const std::string saved = sStreamWritten(s);
        const D3DVECTOR turned = turret.base->RotationVector;
        turret.base->RotationVector = D3DVECTOR(0, 0, 0);
        turret.base->vClearMissions(true);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, saved.data(), saved.size(), STREAM_SEPARATORS);
        ASSERT_TRUE(destroyer->pWeapon->turrets.bLoad(in)) << saved;
        EXPECT_EQ(turret.base->RotationVector.y, turned.y);
        auto* face = dynamic_cast<cssCommandFace*>(turret.base->pGetCurrentCommand());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->prRefFace(), fighter);
        cssStream again(1 << 16);
        again.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        destroyer->pWeapon->turrets.vSave(again);
        EXPECT_EQ(sStreamWritten(again), saved);
    }
}

// A turret record cut in its last field (the retarget count, which follows
// the queue) is refused, for one level and for the levels block at its last
// level: every level keeps its queue, its turn and what it saves, and the
// shared idle entries stay as they were.
TEST_F(WeaponCommands, ATurretRecordRefusedAfterItsQueueLeavesEveryLevelAsItWas) {
    const TurretOf turret(destroyer);
    ASSERT_TRUE(bTurretTurnedToTheFighter());
    cssTurretLevels& levels = destroyer->pWeapon->turrets;
    ASSERT_GE(levels.levels.size(), 2u);
    struct Case {
        const char* name;
        std::function<void(cssStream&)> save;
        std::function<bool(cssStream&)> load;
    };
    const Case cases[] = {
        {"one level", [&](cssStream& s) { turret.base->vSaveLevel(s); },
         [&](cssStream& s) { return turret.base->bLoadLevel(s); }},
        {"levels block", [&](cssStream& s) { levels.vSave(s); }, [&](cssStream& s) { return levels.bLoad(s); }},
    };
    auto written = [](const std::function<void(cssStream&)>& save, bool compact) {
        cssStream s(1 << 16);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        save(s);
        return sStreamWritten(s);
    };
    const std::string idleBefore[] = {written([](cssStream& s) { prSharedFreeMission()->vSave(s); }, false),
                                      written([](cssStream& s) { prSharedFreeOrder()->vSave(s); }, false)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            ASSERT_NE(turret.base->pGetCurrentCommand(), nullptr);
            ASSERT_EQ(turret.base->pGetCurrentCommand()->iType, COMMAND_FACE);
            const std::string whole = written(c.save, compact);
            std::string saved = whole;
            // The record cut inside the last level's last value.
            if (compact) {
                saved.resize(saved.size() - sizeof(int32_t));
            } else {
                const size_t at = saved.rfind(" iRetargetFrames: ");
                ASSERT_NE(at, std::string::npos);
                saved.resize(at + std::strlen(" iRetargetFrames: "));
            }
            // The base level stands elsewhere and holds another queue now.
            const D3DVECTOR turned = turret.base->RotationVector;
            turret.base->RotationVector = D3DVECTOR(0, 0, 0);
            turret.base->vClearMissions(true);
            turret.base->prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
            const std::string before = written([&](cssStream& s) { levels.vSave(s); }, compact);
            cssStream in(16);
            in.bOpenBuffer(compact ? STREAM_COMPACT : 0, saved.data(), saved.size(), STREAM_SEPARATORS);
            EXPECT_FALSE(c.load(in));
            EXPECT_EQ(written([&](cssStream& s) { levels.vSave(s); }, compact), before);
            EXPECT_EQ(turret.base->RotationVector.y, 0.0f);
            const cssCommand* head = turret.base->pGetCurrentCommand();
            EXPECT_TRUE(!head || head->iType != COMMAND_FACE);
            EXPECT_EQ(written([](cssStream& s) { prSharedFreeMission()->vSave(s); }, false), idleBefore[0]);
            EXPECT_EQ(written([](cssStream& s) { prSharedFreeOrder()->vSave(s); }, false), idleBefore[1]);
            // The whole record still loads, and brings the turned level back.
            cssStream back(16);
            back.bOpenBuffer(compact ? STREAM_COMPACT : 0, whole.data(), whole.size(), STREAM_SEPARATORS);
            ASSERT_TRUE(c.load(back));
            EXPECT_EQ(turret.base->RotationVector.y, turned.y);
            EXPECT_EQ(written(c.save, compact), whole);
        }
    }
}

TEST_F(WeaponCommands, AGroupsAttackHandsItsTargetToTheTurretsOfTheThirdMemberOnOnly) {
    vResetCustomFormations();
    vCreateFormationDefinitions();
    destroyer->vClearMissions(true);
    std::vector<cssBodyTransform*> crew{destroyer};
    for (int i = 1; i < 4; ++i) {
        const D3DVECTOR at(200.0f * static_cast<float>(i), 0, 0);
        crew.push_back(world.pAddShip(&turretModel, &types.destroyer.type, 0, at, at + D3DVECTOR(0, 0, 1)));
        crew.back()->vClearMissions(true);
    }
    auto* f = new cssFormation(0, FORMATION_LINE_RIGHT, D3DVECTOR(300, 0, 0), D3DVECTOR(300, 0, 1), crew, 0);
    ASSERT_EQ(g_AttackSwitches.bUseWA, 0);
    cssCommandAttack c(COMMAND_ATTACK, fighter, fighter, nullptr, f);
    ASSERT_TRUE(c.bUpdWeapons(f, fighter, false));
    // The gun's own level of each member runs a weapon attack on the target
    // only from the third member on; the first two hold theirs.
    for (int i = 0; i < f->iMemberCount(); ++i) {
        cssBodyTransform* m = f->pGetMember(i);
        const cssTurretLevel* gun = m->pWeapon->turrets.pMountBody(0);
        ASSERT_NE(gun, nullptr) << i;
        const cssCommand* first = gun->pGetCurrentCommand();
        const bool attacking = first && first->iType == COMMAND_WEAPONATTACK;
        EXPECT_EQ(attacking, i >= 2) << i;
    }
}

TEST_F(WeaponCommands, TheDrivingAttackSkipsAFormationThatSplits) {
    vResetCustomFormations();
    vCreateFormationDefinitions();
    std::vector<cssBodyTransform*> crew;
    for (int i = 0; i < 3; ++i) {
        const D3DVECTOR at(-100.0f + 100.0f * static_cast<float>(i), 0, -3000);
        crew.push_back(world.pAddShip(&types.fighterModel, &types.fighter.type, 1, at, at + D3DVECTOR(0, 0, 1)));
    }
    auto* formation = new cssFormation(1, FORMATION_ARROW, D3DVECTOR(0, 0, -3000), D3DVECTOR(0, 0, 1), crew, 0);
    cssBodyTransform* member = crew[1];
    ASSERT_EQ(member->pGetParent(), formation);
    EXPECT_EQ(cssCommandWeaponAttack::pFindDrivingAttack(member, nullptr), nullptr);
    formation->prGiveMission(MISSION_ATTACK, destroyer, destroyer);
    cssCommandAttack* a = cssCommandAttack::pFindActive(formation);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(cssCommandAttack::pFindActive(member), nullptr);
    // A formation attack that keeps the formation whole drives its members' guns.
    a->bFormationSplit = 0;
    bool fromFormation = false;
    EXPECT_EQ(cssCommandWeaponAttack::pFindDrivingAttack(member, &fromFormation), a);
    EXPECT_TRUE(fromFormation);
    // One that splits it does not: the members' own attacks drive them.
    a->bFormationSplit = 1;
    EXPECT_EQ(cssCommandWeaponAttack::pFindDrivingAttack(member, &fromFormation), nullptr);
    EXPECT_FALSE(fromFormation);
    // A body's own attack comes first.
    member->prGiveMission(MISSION_ATTACK, destroyer, destroyer, nullptr, 1, 1);
    if (cssCommandAttack* own = cssCommandAttack::pFindActive(member)) {
        EXPECT_EQ(cssCommandWeaponAttack::pFindDrivingAttack(member, &fromFormation), own);
        EXPECT_FALSE(fromFormation);
    }
}

// Formations whose parent chain closes on itself (one made at run time, or
// read from a damaged save) end the search for a driving attack.
TEST_F(WeaponCommands, TheSearchForADrivingAttackEndsOnAParentChainClosingOnItself) {
    vResetCustomFormations();
    vCreateFormationDefinitions();
    const D3DVECTOR at(0, 0, -3000);
    std::vector<cssBodyTransform*> crew{
        world.pAddShip(&types.fighterModel, &types.fighter.type, 1, at, at + D3DVECTOR(0, 0, 1))};
    auto* inner = new cssFormation(1, FORMATION_ARROW, at, D3DVECTOR(0, 0, 1), crew, 0);
    auto* outer = new cssFormation(1, FORMATION_ARROW, at, D3DVECTOR(0, 0, 1), {}, 0);
    ASSERT_EQ(crew[0]->pGetParent(), inner);
    inner->parent.vSet(outer);
    outer->parent.vSet(inner);
    bool fromFormation = true;
    EXPECT_EQ(cssCommandWeaponAttack::pFindDrivingAttack(crew[0], &fromFormation), nullptr);
    EXPECT_FALSE(fromFormation);
    inner->parent.vSet(nullptr);
    outer->parent.vSet(nullptr);
}

}  // namespace
