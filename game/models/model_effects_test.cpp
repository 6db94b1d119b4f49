// The effect list of a model and how an instance runs it: parents before
// their parts, parts that must not be optimised composed next to the origin,
// the turning rate of animated parts, the billboard size types in the radius
// and the effect search by name.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/foundation/quaternion.h"
#include "game/models/effects.h"
#include "game/models/model.h"
#include "game/models/models_test_support.h"
#include "game/models/object.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/statesset.h"
#include "game/scene/testing/statedevice_fake_test.h"

namespace {

using namespace modeltest;

struct Body final : cssMeshOwner {
    cssTransformAI t;
    bool bMeshOwnerCloaked() const override { return false; }
    cssWorldTransform* pMeshOwnerTransform() override { return &t; }
};

class ModelEffects : public ::testing::Test {
protected:
    FakeStateDevice dev;
    void SetUp() override { States_vBuildCatalogue(); }
    void TearDown() override { StateCache_vReset(); }
};

// Gives an instance one model built from the set.
void Hold(cssObject& o, cssObjMesh& set) {
    o.models.clear();
    o.models.push_back(std::make_unique<cssModel>(&set, D3DVECTOR{1, 1, 1}, nullptr, false));
    o.models.emplace_back();
    o.iModelCount = 1;
}

cssMeshAliasTransform* Transform(const cssModel& m, const char* prefix) {
    return static_cast<cssMeshAliasTransform*>(m.pFindAliasByName(MESHALIAS_TRANSFORM, prefix, 0));
}

// A gun stored before the turret it sits on: the list puts the turret first,
// so each update turns the gun with the turret's matrix of that same update
// (the saved form follows the same order).
TEST_F(ModelEffects, PartsFollowTheirParentsMatrixOfTheSameUpdate) {
    auto set = Set("MOUNT");
    Add(*set, "HULL01_S01");
    Add(*set, "GUNS01!S01", "HULL.BMP", 3, 2);
    Add(*set, "TURR01!S01", "HULL.BMP", 3, 0);
    Add(*set, "GLAS01#S01", "HULL.BMP", 3, -2);  // no parent given: sorts first
    cssModel m(set.get(), {1, 1, 1}, nullptr, false);
    ASSERT_EQ(m.effects.size(), 3u);
    EXPECT_STREQ(m.effects[0]->pMesh->acName, "GLAS01#S01");
    EXPECT_STREQ(m.effects[1]->pMesh->acName, "TURR01!S01");
    EXPECT_STREQ(m.effects[2]->pMesh->acName, "GUNS01!S01");
    cssMeshAliasTransform* turret = Transform(m, "TURR01");
    cssMeshAliasTransform* gun = Transform(m, "GUNS01");
    ASSERT_TRUE(turret && gun);
    ASSERT_EQ(turret->bParseLine("D3DTRANSFORMSTATE_WORLD AUTO ROT INC 0 10 0 MIN 0 0 0 MAX 0 359 0"), 1);
    Body body;
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, &body);
    for (int update = 0; update < 3; ++update) {
        m.bUpdAliases(&r, 1.0f);
        const D3DMATRIX& a = turret->pGetMeshBody()->WorldMatrix;
        const D3DMATRIX& b = gun->pGetMeshBody()->WorldMatrix;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(b.m[i][j], a.m[i][j], 1e-6f) << update << " " << i << j;
    }
    // A copy keeps the order, so its effects pair with the source's.
    cssModel copy(m, nullptr);
    ASSERT_EQ(copy.effects.size(), 3u);
    EXPECT_STREQ(copy.effects[1]->pMesh->acName, "TURR01!S01");
}

// A part that must not be optimised, moving under a parent, is composed with
// the body's matrix less its translation and placed by it afterwards, once,
// as are the parts that hang from it; other parts see the body as it is.
TEST_F(ModelEffects, PartsThatMustNotBeOptimisedAreComposedNextToTheOrigin) {
    struct Pose final : cssAliasPoseSource {
        Body* body = nullptr;
        D3DVECTOR seen{-1, -1, -1};
        void vGetPartPose(int32_t, cssQuaternion& q, D3DVECTOR& p) override {
            const D3DMATRIX& w = body->t.WorldMatrix;
            seen = D3DVECTOR{w._41, w._42, w._43};
            q = cssQuaternion(1, 0, 0, 0);
            p = D3DVECTOR{1, 0, 0};
        }
    };
    auto set = Set("SHIP");
    Add(*set, "HULL01_S01");
    Add(*set, "MAST01?S01", "HULL.BMP", 3, 0, 0, SUBMASK_DONTOPTIMIZE | SUBMASK_ANIM);
    Add(*set, "TIPS01?S01", "HULL.BMP", 3, 1, 0, SUBMASK_DONTOPTIMIZE | SUBMASK_ANIM);
    Add(*set, "ARMS01!S01", "HULL.BMP", 3, 0);
    cssObject ship(nullptr);
    Hold(ship, *set);
    cssModel& m = *ship.pGetModel(0);
    Body body;
    body.t.WorldMatrix._41 = 1000.0f, body.t.WorldMatrix._42 = 2000.0f, body.t.WorldMatrix._43 = -3000.0f;
    auto mast = std::make_shared<Pose>(), arms = std::make_shared<Pose>();
    mast->body = arms->body = &body;
    Transform(m, "MAST01")->vSetPose(mast, 1);
    Transform(m, "ARMS01")->vSetPose(arms, 2);
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, &body);
    EXPECT_EQ(ship.bUpdAliases(&r, 1.0f), 1);
    EXPECT_EQ(mast->seen.x, 0.0f);
    EXPECT_EQ(mast->seen.z, 0.0f);
    EXPECT_EQ(arms->seen.x, 1000.0f);  // not a part that must not be optimised
    EXPECT_EQ(body.t.WorldMatrix._42, 2000.0f);  // given back
    for (const char* part : {"MAST01", "TIPS01"}) {
        const D3DMATRIX& w = Transform(m, part)->pGetMeshBody()->WorldMatrix;
        EXPECT_FLOAT_EQ(w._41, 1001.0f) << part;  // its pose, then the body's place, once
        EXPECT_FLOAT_EQ(w._42, 2000.0f) << part;
        EXPECT_FLOAT_EQ(w._43, -3000.0f) << part;
    }
    EXPECT_FLOAT_EQ(Transform(m, "ARMS01")->pGetMeshBody()->WorldMatrix._41, 1001.0f);
}

// Passes that run one family of modes (the paused world, the billboards
// before drawing) leave a part that must not be optimised where the last
// pass that composed it placed it: its body's place is in it once, however
// many passes run, and it goes with the body when the body has moved.
TEST_F(ModelEffects, PassesThatSkipAPartThatMustNotBeOptimisedDoNotMoveIt) {
    auto set = Set("SHIP");
    Add(*set, "HULL01_S01");
    Add(*set, "MAST01?S01", "HULL.BMP", 3, 0, 0, SUBMASK_DONTOPTIMIZE | SUBMASK_ANIM);
    cssObject ship(nullptr);
    Hold(ship, *set);
    cssModel& m = *ship.pGetModel(0);
    cssMeshAliasTransform* mast = Transform(m, "MAST01");
    ASSERT_TRUE(mast);
    ASSERT_EQ(mast->bParseLine("D3DTRANSFORMSTATE_WORLD NONE"), 1);
    const D3DVECTOR rest{mast->pGetMeshBody()->TranslationVector};
    Body body;
    struct Pass {
        int mode;   // the record's mode (-1: every effect its own)
        float x;    // the body's place along x for this pass
    } const passes[] = {
        {-1, 1000.0f}, {34, 1000.0f}, {32, 1000.0f}, {40, 1000.0f}, {38, 1000.0f}, {36, 1000.0f}, {42, 1000.0f},
        {9, 1000.0f},  {1, 1000.0f},  {28, 1000.0f}, {32, 1500.0f}, {-1, 1500.0f}, {18, 1500.0f}, {3, 0.0f},
    };
    int n = 0;
    for (const Pass& p : passes) {
        body.t.WorldMatrix._41 = p.x;
        stcAliasUpdate r;
        cssMeshAlias::vInitCursor(r, &body);
        r.iMode = p.mode;
        ship.bUpdAliases(&r, 1.0f);
        const D3DMATRIX& w = mast->pGetMeshBody()->WorldMatrix;
        EXPECT_FLOAT_EQ(w._41, rest.x + p.x) << "pass " << n << " mode " << p.mode;
        EXPECT_FLOAT_EQ(w._42, rest.y) << "pass " << n;
        EXPECT_FLOAT_EQ(w._43, rest.z) << "pass " << n;
        ++n;
    }
}

// An animated part turns up to its top speed at one degree per update per
// update (for mass 1): a turret reaches 15 degrees per update in 15 updates.
TEST_F(ModelEffects, TurretsReachTheirTurningSpeedInFifteenUpdates) {
    auto set = Set("MOUNT");
    Add(*set, "HULL01_S01");
    Add(*set, "TURR01!S01", "HULL.BMP", 3, 0);
    cssModel m(set.get(), {1, 1, 1}, nullptr, false);
    cssTransformAI* o = Transform(m, "TURR01")->pGetMeshBody();
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->fRotationAccelMax, 0.017453292f);
    EXPECT_EQ(o->bKeepLevel, 0);
    o->bIsAccelerated = 1;
    int updates = 0;
    while (o->rRotationSpeed.y < o->fRotationSpeedMax - 1e-6f && updates < 100) {
        o->rRotationAccel.y = o->fRotInc * o->fRotationAccelMax;  // full command, as the turning missions give it
        o->vUpdRotation();
        ++updates;
    }
    EXPECT_EQ(updates, 15);
    // A heavier part turns up more slowly.
    cssMesh mesh;
    cssTransformAI own;
    own.fMass = 2.0f;
    mesh.uFlags = SUBMASK_ANIM;
    mesh.pOwnTransform = &own;
    {
        cssMeshAliasTransform heavy(&mesh, 0, 0);
        EXPECT_FLOAT_EQ(own.fRotationAccelMax, 0.017453292f / 2.0f);
    }
    mesh.pOwnTransform = nullptr;
}

// The radius leaves out a billboard of size type SIZENOT and measures one of
// SIZEBORDER across x and y only.
TEST_F(ModelEffects, BillboardSizeTypesDecideHowTheyCountInTheRadius) {
    auto set = Set("SHIP");
    Add(*set, "HULL01_S01", "HULL.BMP", 4);
    PodSubmesh* flare = Add(*set, "FLAR01&S01", "FLARE.BMP", 3);
    flare->vertices[0].x = 0, flare->vertices[0].y = 0, flare->vertices[0].z = 30;
    flare->vertices[1].x = 5, flare->vertices[1].y = 0, flare->vertices[1].z = 30;
    flare->vertices[2].x = 0, flare->vertices[2].y = 6, flare->vertices[2].z = -30;
    cssModel m(set.get(), {1, 1, 1}, nullptr, false);
    auto* board = static_cast<cssMeshAliasBillboard*>(m.pFindAliasByName(MESHALIAS_BILLBOARD, "FLAR", 0));
    ASSERT_NE(board, nullptr);
    const D3DVECTOR c = m.rCentre();
    auto farthest = [&](bool withFlare, bool border) {
        float r = 0;
        for (const cssModelLevel* l : m.levels)
            for (const cssMesh* mesh : l->meshes) {
                const bool isFlare = mesh == board->pMesh;
                if (isFlare && !withFlare) continue;
                for (const cssVertex& v : mesh->pVTX->vertices) {
                    const float dx = v.x - c.x, dy = v.y - c.y, dz = v.z - c.z;
                    r = std::max(r, isFlare && border ? std::max(std::fabs(dx), std::fabs(dy))
                                                      : std::sqrt(dx * dx + dy * dy + dz * dz));
                }
            }
        return r;
    };
    EXPECT_NEAR(m.fRadius, farthest(true, false), 1e-4f);
    ASSERT_EQ(board->bParseLine("D3DTS_BILLBOARD AUTO SIZENOT"), 1);
    m.vComputeRadius();
    EXPECT_NEAR(m.fRadius, farthest(false, false), 1e-4f);
    ASSERT_EQ(board->bParseLine("D3DTS_BILLBOARD AUTO SIZEBORDER"), 1);
    m.vComputeRadius();
    EXPECT_NEAR(m.fRadius, farthest(true, true), 1e-4f);
    EXPECT_LT(m.fRadius, 20.0f);  // the flare's depth does not count
}

// By name: exact over the prefix's length, the first match for a negative
// count, the children of a holder by the holder's mesh.
TEST_F(ModelEffects, EffectsByNameCompareExactlyAndANegativeCountGivesTheFirst) {
    auto set = Set("SHIP");
    Add(*set, "HULL01_S01");
    Add(*set, "TURR01!S01", "HULL.BMP", 3, 0);
    Add(*set, "turr02!S01", "HULL.BMP", 3, 0);
    Add(*set, "TURR03!S01", "HULL.BMP", 3, 0);
    Add(*set, "SIGN01|S01", "HULL.BMP", 3, -1, 0, SUBMASK_UVANIM | SUBMASK_TRANSLUSCENT);
    cssModel m(set.get(), {1, 1, 1}, nullptr, false);
    const cssMeshAlias* first = m.pFindAliasByName(MESHALIAS_TRANSFORM, "TURR", -1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->pMesh->acName, "TURR01!S01");
    EXPECT_EQ(m.pFindAliasByName(MESHALIAS_TRANSFORM, "TURR", -5), first);
    const cssMeshAlias* second = m.pFindAliasByName(MESHALIAS_TRANSFORM, "TURR", 1);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->pMesh->acName, "TURR03!S01");  // not the lower-case part
    EXPECT_EQ(m.pFindAliasByName(MESHALIAS_TRANSFORM, "TURR", 2), nullptr);
    EXPECT_STREQ(m.pFindAliasByName(MESHALIAS_TRANSFORM, "turr", -1)->pMesh->acName, "turr02!S01");
    const cssMeshAlias* frames = m.pFindAliasByName(MESHALIAS_UV, "SIGN", 0);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->iGetType(), MESHALIAS_UV);  // the holder's child
}

// The effect keys of the ".sfx" sections: each effect's mesh name takes
// the token of the highest bit of its flag word at its token's place; a name
// without a token has its first character replaced.
TEST_F(ModelEffects, RetokenedNamesCarryTheTokenOfTheHighestBit) {
    auto set = Set("SHIP");
    Add(*set, "HULL01_S01");
    Add(*set, "BOOS01*S01", "HULL.BMP", 3, -1, 0, SUBMASK_GLOW | SUBMASK_TRANSLUSCENT);
    Add(*set, "PLAIN", "HULL.BMP", 3, -1, 0, SUBMASK_DEFAULT | SUBMASK_TRANSLUSCENT);
    Add(*set, "TURR01!S01", "HULL.BMP", 3, 0);
    cssObject ship(nullptr);
    Hold(ship, *set);
    ship.vRetokenMeshNames();
    const cssModel& m = *ship.pGetModel(0);
    EXPECT_STREQ(m.pGetMeshAt(0, 0)->acName, "HULL01_S01");  // no effect: not retokened
    EXPECT_STREQ(m.pGetMeshAt(0, 1)->acName, "BOOS01#S01");
    EXPECT_STREQ(m.pGetMeshAt(0, 2)->acName, "#LAIN");
    EXPECT_STREQ(m.pGetMeshAt(0, 3)->acName, "TURR01!S01");
}

}  // namespace
