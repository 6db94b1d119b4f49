// The character: its kind from its name, its parts and image names, its
// state machines driven by the animation control, the capture when it enters
// the ship it boarded, the planted foot, and its records in both forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/bodies/character.h"
#include "game/bodies/computer.h"
#include "game/bodies/testing/commando.h"
#include "game/foundation/qelstream.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"

namespace {

// A data folder with the commando's animations, made the working folder
// while the fixture lives.
class CommandoFolder {
public:
    explicit CommandoFolder(float stride = 0.01f, float swing = 0.0f) {
        char pattern[] = "/tmp/qel_character_XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Root = made ? made : "";
        EXPECT_TRUE(bWriteCommandoAnimations(m_Root, stride, swing));
        std::snprintf(m_acSaved, sizeof m_acSaved, "%s", g_Settings.working_directory);
        std::snprintf(g_Settings.working_directory, sizeof g_Settings.working_directory, "%s", m_Root.c_str());
    }
    ~CommandoFolder() {
        std::snprintf(g_Settings.working_directory, sizeof g_Settings.working_directory, "%s", m_acSaved);
        std::error_code ec;
        std::filesystem::remove_all(m_Root, ec);
    }

private:
    std::string m_Root;
    char m_acSaved[sizeof g_Settings.working_directory] = {};
};

cssCharacter* pMake(const cssBodyModel* model, int owner) { return new cssCharacter(model, nullptr, owner); }

// Ticks the character as the world does: its update, then its alias pass.
void vTick(cssCharacter* c, int ticks = 1) {
    for (int i = 0; i < ticks && !c->bDestroyed; ++i) {
        c->vUpdate(1.0f, nullptr);
        if (!c->bDestroyed) c->vUpdAliases(1.0f);
    }
}

}  // namespace

TEST(Character, TheNameChoosesTheKindAndTheMeshNamesTheImages) {
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"3_CMDO_0_1", CHARACTER_COMMANDO},      {"3_cmdo", CHARACTER_COMMANDO},
                 {"4_ECMDO_1_0", CHARACTER_ENEMY_COMMANDO}, {"4_xcmdo", CHARACTER_PLAIN},
                 {"5_PILOT_0_2", CHARACTER_PLAIN}};
    for (const Case& c : cases) EXPECT_EQ(cssCharacter::iKindOfName(c.name), c.kind) << c.name;
    struct Rename {
        const char* mesh;
        const char* image;
    } renames[] = {{"BODY01!S01", "BODY01_S01"}, {"ARM01#S01!X", "ARM01_S01_X"}, {"*GLOW01", ""},
                   {"LITE01*S01", "LITE01_S01"}, {"claw03!s01", "CLAW01_S02"},  {"GUN02!S01", "BGUN01_S01"},
                   {"GUN01!S01", "GUN01_S01"}};
    for (const Rename& r : renames) EXPECT_EQ(cssCharacter::ImageNameOf(r.mesh), r.image) << r.mesh;
}

TEST(Character, ACharacterWithoutStateMachinesStaysInert) {
    CommandoFolder folder;
    WorldHarness world(2);
    cssBodyModel plain = CommandoModel();
    plain.name = "PILOT";
    cssCharacter* c = pMake(&plain, 0);
    EXPECT_EQ(c->iKind, CHARACTER_PLAIN);
    EXPECT_FALSE(c->bAnimated());
    EXPECT_EQ(c->parts.size(), 4u);
    EXPECT_NE(std::string(c->acName).find("_0_"), std::string::npos) << c->acName;
    c->pControl->bSetSequence(SEQ_BOARDING);
    const D3DVECTOR at = c->TranslationVector;
    vTick(c, 30);
    EXPECT_EQ(c->TranslationVector.x, at.x);
    EXPECT_EQ(c->TranslationVector.z, at.z);
    EXPECT_EQ(c->pControl->iActionSequenceIndex, SEQ_IDLEHOVER);  // the control never stepped
    EXPECT_EQ(c->pImage, nullptr);

    // A commando whose machine file is missing, or whose model has no
    // right foot, is inert too, and the game runs on.
    cssBodyModel noFoot = CommandoModel();
    noFoot.nodes.pop_back();
    cssCharacter* lame = pMake(&noFoot, 0);
    EXPECT_EQ(lame->iKind, CHARACTER_COMMANDO);
    EXPECT_FALSE(lame->bAnimated());
    cssBodyModel commando = CommandoModel();
    std::snprintf(g_Settings.working_directory, sizeof g_Settings.working_directory, "%s", "/nonexistent");
    cssCharacter* lost = pMake(&commando, 0);
    EXPECT_FALSE(lost->bAnimated());
    vTick(lost, 5);
    EXPECT_EQ(lost->TranslationVector.z, 0.0f);
    for (cssCharacter* x : {c, lame, lost}) x->bDestroy(false);
}

TEST(Character, BoardingRunsThroughItsStatesAndEnteringCapturesTheShip) {
    CommandoFolder folder;
    WorldHarness world(2);
    cssBodyModel model = CommandoModel();
    cssBody* ship = world.pAddMarker(TRANSFORMTYPE_SHIP, 20.0f, D3DVECTOR(0, 0, 0));
    ship->iOwner = 1;
    cssCharacter* c = pMake(&model, 0);
    ASSERT_TRUE(c->bAnimated());
    EXPECT_EQ(c->aiScanned[0], 1);
    EXPECT_EQ(c->iMovementState(), MOVEMENT_HOVERTWO);
    c->prParent.vSet(ship);
    BodyRef<cssBodyTransform> keep(c);
    ASSERT_TRUE(c->pControl->bSetSequence(SEQ_BOARDING));
    // The body moves through the boarding states in order and stays cutting.
    std::vector<int> seen;
    for (int t = 0; t < 60; ++t) {
        vTick(c);
        if (seen.empty() || seen.back() != c->iMovementState()) seen.push_back(c->iMovementState());
    }
    const std::vector<int> expected = {MOVEMENT_HOVERTWO, MOVEMENT_LANDING, MOVEMENT_WALKING, MOVEMENT_REPAIRLOW,
                                       MOVEMENT_REPAIRLOWLOOP};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(c->bDestroyed);
    // Entering interrupts at once; the capture comes when the entering
    // state's time passes 60, and the commando ends.
    c->pControl->bSetSequence(SEQ_ENTERING);
    int ticks = 0;
    while (!c->bDestroyed && ticks < 200) {
        vTick(c);
        ++ticks;
    }
    EXPECT_TRUE(c->bDestroyed);
    EXPECT_GT(ticks, 55);
    EXPECT_LT(ticks, 80);
    EXPECT_EQ(c->prParent.get(), nullptr);
}

TEST(Character, APlantedFootHoldsTheBodyAndASlideLetsItGo) {
    // The walk moves the root and leaves the feet where they are: a planted
    // foot cancels the step; a step of 0.05 or more is a slide (the machine
    // scales the walk's stride by 0.0102: 0.02 and 0.1 a frame).
    struct Case {
        float stride;
        bool held;
    } cases[] = {{2.0f, true}, {10.0f, false}};
    for (const Case& k : cases) {
        CommandoFolder folder(k.stride);
        WorldHarness world(2);
        cssBodyModel model = CommandoModel();
        cssCharacter* c = pMake(&model, 0);
        ASSERT_TRUE(c->bAnimated());
        BodyRef<cssBodyTransform> keep(c);
        // Straight into walking: landing, then walking held.
        c->pControl->bSetSequence(SEQ_BOARDING);
        int walked = 0;
        float zStart = 0.0f;
        float moved = 0.0f;
        for (int t = 0; t < 40; ++t) {
            vTick(c);
            if (c->iMovementState() != MOVEMENT_WALKING) continue;
            if (walked == 0) zStart = c->TranslationVector.z;
            moved = c->TranslationVector.z - zStart;
            ++walked;
        }
        ASSERT_GE(walked, 3) << k.stride;
        if (k.held)
            EXPECT_NEAR(moved, 0.0f, 2e-3f) << k.stride;
        else
            EXPECT_GT(moved, 0.1f) << k.stride;
        c->bDestroy(false);
    }
}

TEST(Character, ItsRecordsRoundTripInBothFormsAndTheLoadedOneGoesOnAlike) {
    // Saved while it lands (mid-transition), walks and cuts.
    for (int savedAt : {1, 2, 7, 20})
    for (bool compact : {false, true}) {
        SCOPED_TRACE(savedAt);
        CommandoFolder folder;
        WorldHarness world(2);
        cssBodyModel model = CommandoModel();
        cssBody* ship = world.pAddMarker(TRANSFORMTYPE_SHIP, 20.0f, D3DVECTOR(0, 0, 0));
        cssCharacter* c = pMake(&model, 0);
        c->prParent.vSet(ship);
        c->pControl->bSetSequence(SEQ_BOARDING);
        vTick(c, savedAt);
        cssStream out(256);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        c->vDump(out);
        c->vSaveReferences(out);
        const std::string written = sStreamWritten(out);
        if (!compact) {
            EXPECT_EQ(written.rfind("1\n", 0), 0u) << written.substr(0, 40);
            for (const char* label : {"iCharacterId: ", "pcMangledName: \"\" ", "pcRefNode: \"\" ", "rRefNodeOffset: ",
                                      "anchors ", "lastAnchorsValid ", "lastAnchors ", "deltaAnim ",
                                      " nbStateMachines: ", "iActionSequenceIndex ", " prParent: "})
                EXPECT_NE(written.find(label), std::string::npos) << label;
        }
        auto* loaded = pMake(&model, 0);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, written.data(), written.size(), STREAM_SEPARATORS);
        loaded->vLoad(in);
        loaded->vLoadReferences(in);
        ASSERT_FALSE(in.bFailed()) << compact;
        EXPECT_EQ(loaded->BodyId, c->BodyId);
        EXPECT_EQ(loaded->prParent.get(), ship);
        EXPECT_EQ(loaded->iMovementState(), c->iMovementState());
        EXPECT_EQ(loaded->pControl->iActionSequenceIndex, c->pControl->iActionSequenceIndex);
        cssStream again(256);
        again.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        loaded->vDump(again);
        loaded->vSaveReferences(again);
        EXPECT_EQ(sStreamWritten(again), written);
        BodyRef<cssBodyTransform> keep(loaded), keepSaved(c);
        for (int t = 0; t < 30; ++t) {
            vTick(c);
            vTick(loaded);
            ASSERT_EQ(loaded->iMovementState(), c->iMovementState()) << t;
            ASSERT_EQ(loaded->TranslationVector.z, c->TranslationVector.z) << t;
        }
        // A record cut short changes nothing.
        auto* refused = pMake(&model, 0);
        const int32_t before = refused->pControl->iActionSequenceIndex;
        const std::string cut = written.substr(0, written.size() * 3 / 4);
        cssStream bad(16);
        bad.bOpenBuffer(compact ? STREAM_COMPACT : 0, cut.data(), cut.size(), STREAM_SEPARATORS);
        refused->vLoad(bad);
        EXPECT_TRUE(bad.bFailed());
        EXPECT_EQ(refused->pControl->iActionSequenceIndex, before);
        for (cssCharacter* x : {c, loaded, refused}) x->bDestroy(false);
    }
}
