// The set-position command: the body stands at the place once the command
// is built, and the command's first tick only reports it done; a loaded
// command puts its body at the saved place again, moved by the play area's
// offset as every loaded object is (none and a real one), in both forms.
#include "game/behaviour/setposition.h"

#include <gtest/gtest.h>

#include <string>

#include "game/foundation/qelstream.h"
#include "game/bodies/bodyworld.h"
#include "game/scene/motion/missionservices.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {

// The world's play area centred on another point.
class OffsetWorld : public BodyLoadPlacement {
public:
    explicit OffsetWorld(const D3DVECTOR& offset) : m_rOffset(offset) {}
    D3DVECTOR rPlayAreaOffset() override { return m_rOffset; }

private:
    D3DVECTOR m_rOffset;
};

// Starts each test with one ship at the origin, so any other position comes from a command or from
// the test's own write. The destructor's body runs before the members are destroyed, so the world
// is cleared while the model and unit type its ship was built from still exist.
class SetPosition : public ::testing::Test {
protected:
    TestUnitType shipType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2};
    cssShip* ship = nullptr;

    SetPosition() {
        model.name = "placed";
        model.fRadius = 5.0f;
        ship = world.pAddShip(&model, &shipType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    }
    ~SetPosition() override { world.vClear(); }
    // Compares the three things vPlace changes: the position, the old position and the translation
    // row of the matrix. The position is compared on three axes, the other two on x and z.
    static void vExpectAt(const cssTransformAI* body, const D3DVECTOR& at) {
        EXPECT_EQ(body->TranslationVector.x, at.x);
        EXPECT_EQ(body->TranslationVector.y, at.y);
        EXPECT_EQ(body->TranslationVector.z, at.z);
        EXPECT_EQ(body->rPositionOld.x, at.x);
        EXPECT_EQ(body->rPositionOld.z, at.z);
        EXPECT_EQ(body->TranslationMatrix.m[3][0], at.x);
        EXPECT_EQ(body->TranslationMatrix.m[3][2], at.z);
    }
};

TEST_F(SetPosition, TheBodyMovesWhenTheCommandIsBuiltNotWhenItRuns) {
    const D3DVECTOR at(300, -20, 450);
    cssCommandSetPosition c(COMMAND_SET_POSITION, at, ship);
    vExpectAt(ship, at);
    EXPECT_EQ(c.prGetTarget(), static_cast<cssWorldTransform*>(ship));
    // Moved off the commanded point, so a tick that placed the ship again would show as x 300
    // instead of 1.
    ship->TranslationVector = D3DVECTOR(1, 2, 3);
    EXPECT_TRUE(c.bUpd(1.0f, ship, 0));
    EXPECT_EQ(ship->TranslationVector.x, 1.0f);  // the tick moves nothing
}

TEST_F(SetPosition, ALoadedCommandPutsItsBodyAtTheSavedPlaceLessThePlayAreaOffset) {
    const D3DVECTOR at(1000, 50, -400);
    struct Case {
        const char* what;
        D3DVECTOR offset;
    };
    // The zero offset shows the plain round trip; the second case turns (1000, 50, -400) into
    // (900, 50, -350).
    for (const Case& k : {Case{"no offset", D3DVECTOR(0, 0, 0)}, Case{"centred", D3DVECTOR(100, 0, -50)}}) {
        for (bool compact : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (compact ? " compact" : " text"));
            cssCommandSetPosition c(COMMAND_SET_POSITION, at, ship);
            const std::string saved = sSavedBytes(compact, [&c](cssStream& s) { c.vSave(s); });
            ASSERT_FALSE(saved.empty());
            // The labels are looked for in the text form; finding them at position 0 shows that
            // the block opens with them.
            if (!compact) {
                EXPECT_EQ(saved.find(" 1\n rPos: "), 0u) << saved;
            }
            ship->TranslationVector = D3DVECTOR(7, 7, 7);  // moved since the save
            OffsetWorld centred(k.offset);
            // Installed after the save and until the end of this pass, so the offset can act on
            // the load alone.
            const qel::Installed<BodyLoadPlacement>::Scope scope(&centred);
            // Built without a body, so the ship can be reached through the saved reference alone.
            cssCommandSetPosition back(COMMAND_SET_POSITION, 0, 0);
            ASSERT_TRUE(bLoadedBytes(compact, saved, [&back](cssStream& s) {
                back.vLoad(s);
                return !s.bFailed();
            }));
            const D3DVECTOR expected = at - k.offset;
            EXPECT_EQ(back.prMe.pGet(), static_cast<cssWorldTransform*>(ship));
            EXPECT_EQ(back.rPos.x, expected.x);
            EXPECT_EQ(back.rPos.z, expected.z);
            vExpectAt(ship, expected);
        }
    }
}

TEST_F(SetPosition, ARecordCutShortIsRefusedAndMovesNothing) {
    cssCommandSetPosition c(COMMAND_SET_POSITION, D3DVECTOR(500, 0, 0), ship);
    const std::string saved = sSavedBytes(false, [&c](cssStream& s) { c.vSave(s); });
    ship->TranslationVector = D3DVECTOR(9, 9, 9);
    cssCommandSetPosition back(COMMAND_SET_POSITION, 0, 0);
    // The text is cut just before the body's label: the position is complete but the reference is
    // missing, and the load must fail as a whole.
    EXPECT_FALSE(bLoadedBytes(false, saved.substr(0, saved.find(" prMe: ")), [&back](cssStream& s) {
        back.vLoad(s);
        return !s.bFailed();
    }));
    // No body was taken, and the ship's x is still 9 instead of the saved 500.
    EXPECT_EQ(back.prMe.pGet(), nullptr);
    EXPECT_EQ(ship->TranslationVector.x, 9.0f);
}

}  // namespace
