// The character: its kind from its name, its parts and image names, its
// state machines driven by the animation control, the capture when it enters
// the ship it boarded, the planted foot, and its records in both forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/character.h"
#include "game/bodies/computer.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/testing/commando.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/models/effects.h"
#include "game/models/mesh.h"
#include "game/models/vtx.h"
#include "game/players/player.h"
#include "game/scene/motion/transformai.h"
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

// A commando model whose nodes carry drawn meshes as a bound instance gives
// them: the skin (one empty mesh), each part a small triangle on a node body
// of its own with its transform effect, and a "BOST" part that stays out of
// the skin. Its skin source holds one mesh per part name, a triangle whose
// corners are (0,0,0), (k,0,0) and (0,k,0) for the k-th node.
struct DrawnCommando {
    cssBodyModel model = CommandoModel();
    cssBodyModel source;
    std::vector<std::unique_ptr<cssMesh>> meshes, sourceMeshes;
    std::vector<std::unique_ptr<cssTransformAI>> nodeBodies;
    std::vector<std::unique_ptr<cssMeshAliasTransform>> effects;

    static void vTriangle(cssMesh& m, float k) {
        for (const D3DVECTOR& p : {D3DVECTOR(0, 0, 0), D3DVECTOR(k, 0, 0), D3DVECTOR(0, k, 0)}) {
            D3DLVERTEX v;
            v.x = p.x, v.y = p.y, v.z = p.z;
            m.vertices.push_back(v);
        }
        m.indices = {0, 1, 2};
    }
    DrawnCommando() {
        BodyNode bost = model.nodes.back();
        bost.partName = "BOST01*S01";
        bost.name = "BOST01";
        model.nodes.push_back(bost);
        for (size_t i = 0; i < model.nodes.size(); ++i) {
            BodyNode& n = model.nodes[i];
            n.bHasBody = i > 0 ? 1 : 0;
            meshes.push_back(std::make_unique<cssMesh>());
            n.pMesh = meshes.back().get();
            if (i == 0) continue;
            vTriangle(*meshes.back(), 0.5f);
            nodeBodies.push_back(std::make_unique<cssTransformAI>());
            n.pMesh->pOwnTransform = nodeBodies.back().get();
            effects.push_back(std::make_unique<cssMeshAliasTransform>(n.pMesh, 0, static_cast<int>(i)));
            n.pEffect = effects.back().get();
            BodyNode sourceNode = n;
            sourceNode.pEffect = nullptr;
            sourceMeshes.push_back(std::make_unique<cssMesh>());
            vTriangle(*sourceMeshes.back(), static_cast<float>(i));
            sourceNode.pMesh = sourceMeshes.back().get();
            source.nodes.push_back(sourceNode);
        }
    }
    ~DrawnCommando() {
        // The effects let go of their node bodies first.
        effects.clear();
        nodeBodies.clear();
    }
    cssMesh* pSkin() { return model.nodes[0].pMesh; }
};

// The effect tables' skin source for the commando (entry 6 of "Scanner").
class SkinSourceEffects : public BodyEffects {
public:
    const cssBodyModel* pModel = nullptr;
    const cssBodyModel* pGetModel(int table, int index) override {
        return table == MODEL_SCANNER && index == 6 ? pModel : nullptr;
    }
};

// A drawn commando whose effects give it its skin source, animated, in a
// world of two players, with a walk whose feet swing.
struct SkinnedCommando {
    CommandoFolder folder{0.01f, 20.0f};
    WorldHarness world{2};
    DrawnCommando drawn;
    SkinSourceEffects effects;
    qel::Installed<BodyEffects>::Scope scope{&effects};
    cssCharacter* c = nullptr;
    BodyRef<cssBodyTransform> keep;
    SkinnedCommando() {
        effects.pModel = &drawn.source;
        c = pMake(&drawn.model, 0);
        keep.vSet(c);
    }
};

int iPartNamed(const cssCharacter& c, const char* prefix) {
    for (size_t i = 0; i < c.parts.size(); ++i)
        if (c.parts[i].pNode->name.rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(Character, ItsPartsFollowItsPosesAndTwoSpareControlsComeFirst) {
    SkinnedCommando made;
    cssCharacter* c = made.c;
    ASSERT_TRUE(c->bAnimated());
    EXPECT_EQ(c->pSkinSource, &made.drawn.source);
    // The two controls of the tables' start-up come before every character's.
    const auto& spare = CharacterStartUpControls();
    ASSERT_EQ(spare.size(), 2u);
    EXPECT_STREQ(spare[0]->acName, "Boarding");
    EXPECT_EQ(spare[0]->iActionSequenceIndex, SEQ_BOARDING);
    EXPECT_EQ(spare[0]->iTotalMotions, 4);
    EXPECT_STREQ(spare[1]->acName, "TakeOff");
    EXPECT_EQ(spare[1]->iActionSequenceIndex, SEQ_TAKEOFF);
    EXPECT_EQ(spare[1]->iId, spare[0]->iId + 1);
    EXPECT_GT(c->pControl->iId, spare[1]->iId);
    EXPECT_EQ(&CharacterStartUpControls(), &spare);
    // Every part follows the character's poses (mode 21) and carries no body
    // of its own for the weapons.
    ASSERT_EQ(c->parts.size(), 5u);
    for (const CharacterPart& p : c->parts) {
        auto* effect = dynamic_cast<cssMeshAliasTransform*>(p.pNode->pEffect);
        ASSERT_NE(effect, nullptr) << p.pNode->name;
        EXPECT_EQ(effect->iMode, ALIASMODE_TRANSFORM_ANIM) << p.pNode->name;
        EXPECT_FALSE(effect->pPoseSource.expired()) << p.pNode->name;
        EXPECT_EQ(p.pNode->bHasBody, 0) << p.pNode->name;
    }
    // Walking swings the feet: each node body stands at its part's place,
    // now and at the last step, turned by the pose; the effect reads the
    // same pose by its part's key.
    c->pControl->bSetSequence(SEQ_BOARDING);
    bool swung = false;
    for (int t = 0; t < 40; ++t) {
        vTick(c);
        for (size_t i = 0; i < c->parts.size(); ++i) {
            const CharacterPart& p = c->parts[i];
            const cssTransformAI* node = p.pNode->pMesh->pGetBody();
            ASSERT_EQ(node->TranslationVector, p.rPlace) << t << " " << p.pNode->name;
            ASSERT_EQ(node->rPositionOld, p.rPlace) << t;
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) ASSERT_EQ(node->RotationMatrix.m[r][k], p.mPose.m[r][k]) << t;
            cssQuaternion q;
            D3DVECTOR at;
            c->vGetPartPose(static_cast<int32_t>(i), q, at);
            ASSERT_EQ(at + p.rRest, p.rPlace);
        }
        const CharacterPart& foot = c->parts[static_cast<size_t>(iPartNamed(*c, "FOOT01"))];
        swung = swung || std::fabs(foot.mPose.m[1][2]) > 0.1f;
    }
    EXPECT_TRUE(swung);
    // A pose asked for a key outside the parts is the rest pose.
    cssQuaternion q;
    D3DVECTOR at(5, 5, 5);
    c->vGetPartPose(99, q, at);
    EXPECT_EQ(at, D3DVECTOR(0, 0, 0));
    c->bDestroy(false);
}

TEST(Character, TheSkinIsBuiltFromTheSourceMeshesAtThePartsPoses) {
    SkinnedCommando made;
    DrawnCommando& drawn = made.drawn;
    cssCharacter* c = made.c;
    ASSERT_TRUE(c->bAnimated());
    c->pControl->bSetSequence(SEQ_BOARDING);
    vTick(c, 12);
    // BODY, GUN and the two feet are in the skin, the booster cap is not.
    cssMesh* skin = drawn.pSkin();
    ASSERT_EQ(skin->vertices.size(), 12u);
    ASSERT_EQ(skin->indices.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(skin->indices[i], i) << i;
    size_t at = 0;
    for (const CharacterPart& p : c->parts) {
        const bool out = cssCharacter::bKeptOutOfSkin(cssCharacter::pcPartName(*p.pNode));
        EXPECT_EQ(out, p.pNode->name == "BOST01");
        EXPECT_EQ(p.bInSkin, out ? 0 : 1) << p.pNode->name;
        EXPECT_EQ(p.pNode->pMesh->bDrawEnabled, out ? 1 : 0) << p.pNode->name;
        EXPECT_EQ(p.pNode->uDrawFlags & 1u, out ? 1u : 0u) << p.pNode->name;
        if (out) continue;
        // The source triangle's corners through the part's matrix.
        const float k = static_cast<float>(c->model.iIndexOf(p.pNode));
        for (const D3DVECTOR& corner : {D3DVECTOR(0, 0, 0), D3DVECTOR(k, 0, 0), D3DVECTOR(0, k, 0)}) {
            D3DVECTOR want;
            vTransformPoint(p.mPose, p.rPlace, want, corner);
            const D3DLVERTEX& v = skin->vertices[at++];
            EXPECT_NEAR(v.x, want.x, 1e-5f) << p.pNode->name;
            EXPECT_NEAR(v.y, want.y, 1e-5f) << p.pNode->name;
            EXPECT_NEAR(v.z, want.z, 1e-5f) << p.pNode->name;
        }
    }
    // The skin is rebuilt each frame, not appended to.
    vTick(c);
    EXPECT_EQ(skin->vertices.size(), 12u);

    // A mesh the source lacks, or one past the skin's 16-bit indices, stays
    // out and its part is still drawn on its own.
    const int gun = iPartNamed(*c, "GUN");
    drawn.source.nodes[1].pMesh = nullptr;
    const int foot = iPartNamed(*c, "FOOT02");
    drawn.sourceMeshes[3]->vertices.assign(70000, D3DLVERTEX());
    for (BodyNode* n : {c->parts[static_cast<size_t>(gun)].pNode, c->parts[static_cast<size_t>(foot)].pNode}) {
        n->pMesh->bDrawEnabled = 1;
        n->uDrawFlags |= 1u;
    }
    vTick(c);
    EXPECT_EQ(skin->vertices.size(), 6u);
    EXPECT_EQ(c->parts[static_cast<size_t>(gun)].bInSkin, 0);
    EXPECT_EQ(c->parts[static_cast<size_t>(foot)].bInSkin, 0);
    EXPECT_EQ(c->parts[static_cast<size_t>(gun)].pNode->pMesh->bDrawEnabled, 1);
    EXPECT_EQ(c->parts[static_cast<size_t>(foot)].pNode->pMesh->bDrawEnabled, 1);

    // A skin whose vertex buffer it shares with its model's copy gets one of
    // its own; the shared one is left as it was.
    auto shared = std::make_shared<cssVTX>();
    shared->vertices.resize(3);
    shared->indices = {0, 1, 2};
    skin->pVTX = shared;
    skin->bOwnsVTX = 0;
    vTick(c);
    ASSERT_NE(skin->pVTX, nullptr);
    EXPECT_NE(skin->pVTX.get(), shared.get());
    EXPECT_EQ(shared->vertices.size(), 3u);
    EXPECT_EQ(skin->pVTX->vertices.size(), 6u);
    EXPECT_EQ(skin->pVTX->indices.size(), 6u);
    skin->pVTX.reset();
    c->bDestroy(false);
}

TEST(Character, ThePlantedFootsCorrectionMovesThePartsNodesWithTheBody) {
    CommandoFolder folder(2.0f);
    WorldHarness world(2);
    DrawnCommando drawn;
    cssCharacter* c = pMake(&drawn.model, 0);
    ASSERT_TRUE(c->bAnimated());
    BodyRef<cssBodyTransform> keep(c);
    c->pControl->bSetSequence(SEQ_BOARDING);
    int corrected = 0;
    for (int t = 0; t < 40; ++t) {
        c->vUpdate(1.0f, nullptr);
        const D3DVECTOR before = c->TranslationVector;
        c->vUpdAliases(1.0f);
        const float dx = c->TranslationVector.x - before.x, dz = c->TranslationVector.z - before.z;
        if (dx != 0.0f || dz != 0.0f) ++corrected;
        ASSERT_EQ(c->WorldMatrix._41, c->TranslationVector.x) << t;
        ASSERT_EQ(c->WorldMatrix._43, c->TranslationVector.z) << t;
        for (const CharacterPart& p : c->parts) {
            // The node stands at its place, carried along by the correction.
            const cssTransformAI* node = p.pNode->pMesh->pGetBody();
            ASSERT_NEAR(node->WorldMatrix._41, p.rPlace.x + dx, 1e-5f) << t << p.pNode->name;
            ASSERT_NEAR(node->WorldMatrix._43, p.rPlace.z + dz, 1e-5f) << t << p.pNode->name;
            // "BODY" and "GUN" keep a world matrix, whatever their place;
            // the others a unit matrix.
            const bool keeps = p.pNode->name == "BODY01" || p.pNode->name == "GUN01";
            if (!keeps) {
                ASSERT_EQ(p.mWorld._41, 0.0f);
                ASSERT_EQ(p.mWorld._43, 0.0f);
            }
        }
        const CharacterPart& body = c->parts[static_cast<size_t>(iPartNamed(*c, "BODY"))];
        ASSERT_NEAR(body.mWorld._43, body.rPlace.z + c->TranslationVector.z, 1e-4f) << t;
    }
    EXPECT_GE(corrected, 3);
    c->bDestroy(false);
}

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

// Which anchor the planted foot holds (left heel, left toe, right heel, right
// toe): the least moved of those down now and before; in a transition with
// both feet down the lower foot's, on equal heights the foot that moved less.
TEST(Character, InATransitionWithBothFeetDownTheLowerFootHolds) {
    struct Case {
        const char* what;
        float h[4];
        float moved[4];
        int8_t touches[4];
        int8_t before[4];
        bool transition;
        int anchor;
    };
    const Case cases[] = {
        {"both down, no transition: the least moved", {0.0015f, 0.0015f, 0.0f, 0.0f}, {0.001f, 0.02f, 0.002f, 0.03f},
         {1, 1, 1, 1}, {1, 1, 1, 1}, false, 0},
        {"both down in a transition: the lower foot", {0.0015f, 0.0015f, 0.0f, 0.0f}, {0.001f, 0.02f, 0.002f, 0.03f},
         {1, 1, 1, 1}, {1, 1, 1, 1}, true, 2},
        {"both down in a transition, the left lower", {0.0f, 0.0005f, 0.001f, 0.001f},
         {0.03f, 0.002f, 0.001f, 0.02f}, {1, 1, 1, 1}, {1, 1, 1, 1}, true, 1},
        {"equal heights: the foot that moved less", {0.001f, 0.001f, 0.001f, 0.001f}, {0.001f, 0.04f, 0.0015f, 0.002f},
         {1, 1, 1, 1}, {1, 1, 1, 1}, true, 2},
        {"equal heights, no transition: the least moved", {0.001f, 0.001f, 0.001f, 0.001f},
         {0.001f, 0.04f, 0.0015f, 0.002f}, {1, 1, 1, 1}, {1, 1, 1, 1}, false, 0},
        {"one foot down in a transition: that foot", {0.0015f, 0.0015f, 0.0f, 0.0f}, {0.001f, 0.02f, 0.002f, 0.03f},
         {1, 1, 0, 0}, {1, 1, 1, 1}, true, 0},
        {"the best two on one foot: no contest", {0.0015f, 0.0015f, 0.0f, 0.0f}, {0.001f, 0.002f, 0.01f, 0.02f},
         {1, 1, 1, 0}, {1, 1, 0, 1}, true, 0},
        {"down now but not before", {0.0f, 0.0f, 0.0f, 0.0f}, {0.001f, 0.001f, 0.001f, 0.001f}, {1, 1, 1, 1},
         {0, 0, 0, 0}, true, -1},
        {"a slide releases the plant", {0.0f, 0.0f, 0.0f, 0.0f}, {0.05f, 0.06f, 0.07f, 0.5f}, {1, 1, 1, 1},
         {1, 1, 1, 1}, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cssCharacter::iPlantedAnchor(c.h, c.moved, c.touches, c.before, c.transition), c.anchor) << c.what;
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

// A commando of a player destroyed on its own (it took its ship and went
// in) leaves its player's lists: no dead entry stays behind.
TEST(Character, ADestroyedCharacterLeavesItsPlayersList) {
    CommandoFolder folder;
    WorldHarness world(2);
    cssBodyModel model = CommandoModel();
    cssCharacter* c = pMake(&model, 0);
    Players_Units().vAddBodyTransform(c);
    const cssPlayer& owner = world.players[0];
    ASSERT_EQ(owner.prBodyTransforms.size(), 1u);
    c->bDestroy(false);
    world.vTick();
    EXPECT_TRUE(owner.prBodyTransforms.empty());
}

// A world loaded over fresh characters: the next character made takes a
// number no loaded one holds (the count restarted with the world).
TEST(Character, ACharacterMadeAfterALoadTakesANewNumber) {
    for (bool compact : {false, true}) {
        CommandoFolder folder;
        WorldHarness world(2);
        cssBodyModel model = CommandoModel();
        std::vector<cssCharacter*> made;
        for (int i = 0; i < 3; ++i) made.push_back(pMake(&model, 0));
        cssStream out(256);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        made.back()->vDump(out);
        const std::string written = sStreamWritten(out);
        const int32_t savedId = made.back()->iCharacterId;
        cssCharacter::iCharacterCounter = 0;
        auto* loaded = pMake(&model, 0);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, written.data(), written.size(), STREAM_SEPARATORS);
        loaded->vLoad(in);
        ASSERT_FALSE(in.bFailed()) << compact;
        EXPECT_EQ(loaded->iCharacterId, savedId);
        auto* next = pMake(&model, 0);
        EXPECT_GT(next->iCharacterId, savedId) << compact;
        made.push_back(loaded);
        made.push_back(next);
        for (cssCharacter* x : made) x->bDestroy(false);
    }
}
