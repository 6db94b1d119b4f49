#include "game/bodies/asteroidcluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/bodies/bodyworld.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {

// Pieces made as plain bodies of the debris kind (the effects' debris is
// above the bodies); their record is the body's.
class PlainPieces final : public ClusterMembers {
public:
    int iMade = 0;
    std::vector<const cssBodyModel*> readers;  // the model each piece was made with
    cssBody* pMakeMember(const cssBodyModel* model, cssUnitType* unitType) override {
        ++iMade;
        readers.push_back(model);
        auto* piece = new cssBody(model, unitType, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        piece->iTransformType = TRANSFORMTYPE_PARTICLE_DEBRIS;
        return piece;
    }
};

// Models found by name among the test's own.
class NamedModels final : public BodyModelNames {
public:
    std::vector<const cssBodyModel*> models;
    const cssBodyModel* pFindModelByName(const char* name) override {
        for (const cssBodyModel* m : models)
            if (m->name == name) return m;
        return nullptr;
    }
};

// The pairs handed to the collision manager, with whether the first one's
// contacts were emptied before.
class RecordingPairs final : public BodyPairTests {
public:
    struct Pair {
        cssWorldTransform* pFirst;
        cssWorldTransform* pSecond;
        bool bReset;
    };
    std::vector<Pair> pairs;
    bool bTestPair(cssWorldTransform* first, cssWorldTransform* second) override {
        pairs.push_back({first, second, first->pContacts == nullptr && first->iContactCount == -1});
        return false;
    }
};

class Clusters : public ::testing::Test {
protected:
    int32_t iGroupCounter = OrbitGroup::s_iCounter;
    std::vector<OrbitGroup*> before = OrbitGroup::List();
    AsteroidModelTable table;  // rocks of radius 40, 50, 60, 70
    cssBodyModel sphere;
    PlainPieces pieces;
    NamedModels names;
    RecordingPairs pairs;
    qel::Installed<ClusterMembers>::Scope piecesScope{&pieces};
    qel::Installed<BodyModelNames>::Scope namesScope{&names};
    qel::Installed<BodyPairTests>::Scope pairsScope{&pairs};
    WorldHarness world{1, 5};

    Clusters() {
        sphere.name = "SPHERE";
        sphere.fRadius = 500.0f;
        names.models = table.Models();
    }
    ~Clusters() override {
        world.vClear();
        vClearGroupsSince(before);
        OrbitGroup::s_iCounter = iGroupCounter;
    }

    cssAsteroidCluster* pCluster(const D3DVECTOR& at, OrbitGroup* group = nullptr) {
        return new cssAsteroidCluster(&sphere, nullptr, at, group);
    }
    // A piece of the row's rock at the offset.
    cssBody* pPiece(cssAsteroidCluster* c, int row, const D3DVECTOR& offset) {
        cssBody* piece = pieces.pMakeMember(table.pRow(row), nullptr);
        c->vAddMember(piece, offset);
        return piece;
    }
};

// A turning, drifting cluster carries its pieces at their offsets, each
// moving with the point of the frame it stands on: (w x o) R + v.
TEST_F(Clusters, PiecesRideAtTheirOffsetsWithTheFramesSpeed) {
    cssAsteroidCluster* c = pCluster(D3DVECTOR(1000, 0, 0));
    c->bIsAccelerated = 0;
    c->bIsBreaked = 0;
    c->RotationVector = D3DVECTOR(0.0f, 1.5707964f, 0.0f);  // a quarter turn about y
    c->vUpdRotationMatrix();
    c->vUpdWorldMatrix();
    c->rRotationSpeed = D3DVECTOR(0.0f, 0.01f, 0.0f);
    c->rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 2.0f);
    cssBody* piece = pPiece(c, 1, D3DVECTOR(100, 0, 0));
    // (0, 0.01, 0) x (100, 0, 0) = (0, 0, -1), turned by the cluster's
    // quarter turn (as it stands when the pieces follow), plus the drift.
    D3DVECTOR spun, place;
    vRotateVector(*c, spun, D3DVECTOR(0.0f, 0.0f, -1.0f));
    vRotateVector(*c, place, D3DVECTOR(100.0f, 0.0f, 0.0f));
    place = place + D3DVECTOR(1000, 0, 0);
    c->vUpd(1.0f, nullptr);

    EXPECT_NEAR(piece->rTranslationSpeed.x, spun.x, 1e-4f);
    EXPECT_NEAR(piece->rTranslationSpeed.y, spun.y, 1e-4f);
    EXPECT_NEAR(piece->rTranslationSpeed.z, spun.z + 2.0f, 1e-4f);
    EXPECT_GT(std::fabs(spun.x), 0.99f);  // the quarter turn moved it off z
    // Placed at its turned offset from where the cluster stood (a piece at
    // rest does not move in its own step).
    EXPECT_LT(Magnitude(piece->TranslationVector - place), 1e-3f);
    EXPECT_GT(std::fabs(place.z), 99.0f);
    EXPECT_EQ(c->iDisplayFlag, 0);
    EXPECT_EQ(c->bIsClickable, 0);
}

// Every live body the cluster touches is tested against its live pieces,
// each with its contacts emptied first; pieces below the size class 1 only
// against a beam.
TEST_F(Clusters, TouchingBodiesAreTestedAgainstThePiecesBigEnough) {
    // Of a small piece (radius 40), a large one (70) and a dead one: a ship
    // meets the large one, a beam both living ones, in their order.
    struct Case {
        int32_t kind;
        bool bSmallTested;
    };
    for (const Case& k : {Case{TRANSFORMTYPE_SHIP, false}, Case{TRANSFORMTYPE_BEAM, true}}) {
        SCOPED_TRACE(k.kind);
        pairs.pairs.clear();
        cssAsteroidCluster* c = pCluster(D3DVECTOR(0, 0, 0));
        cssBody* small = pPiece(c, 0, D3DVECTOR(100, 0, 0));
        cssBody* large = pPiece(c, 3, D3DVECTOR(-100, 0, 0));
        cssBody* dead = pPiece(c, 3, D3DVECTOR(0, 0, 100));
        dead->bDestroy(false);
        cssBody* other = world.pAddMarker(k.kind, 50.0f, D3DVECTOR(200, 0, 0));
        stcContact contact;
        contact.prOther = other;
        c->pContacts = &contact;
        stcContact old;
        large->pContacts = &old;
        large->iContactCount = 3;
        small->pContacts = &old;
        c->vUpd(1.0f, nullptr);
        std::vector<cssWorldTransform*> tested;
        for (const RecordingPairs::Pair& p : pairs.pairs) {
            EXPECT_EQ(p.pSecond, other);
            EXPECT_TRUE(p.bReset);
            tested.push_back(p.pFirst);
        }
        const std::vector<cssWorldTransform*> expected =
            k.bSmallTested ? std::vector<cssWorldTransform*>{small, large} : std::vector<cssWorldTransform*>{large};
        EXPECT_EQ(tested, expected);
        c->pContacts = nullptr;
        world.vClear();
    }
}

// A cluster whose pieces are all dead ends at its next update; the last
// cluster of a field without asteroids takes the field with it.
TEST_F(Clusters, EndsWithItsLastPieceAndItsFieldWithIt) {
    auto* g = new OrbitGroup();
    g->Params = std::make_unique<OrbitParams>();
    const int32_t id = g->iId;
    cssAsteroidCluster* c = pCluster(D3DVECTOR(0, 0, 0), g);
    ASSERT_EQ(g->clusters.size(), 1u);
    EXPECT_EQ(c->iOrbitGroupId, id);
    cssBody* a = pPiece(c, 1, D3DVECTOR(100, 0, 0));
    cssBody* b = pPiece(c, 2, D3DVECTOR(-100, 0, 0));
    a->bDestroy(false);
    c->vUpd(1.0f, nullptr);
    EXPECT_FALSE(c->bDestroyed);
    b->bDestroy(false);
    c->vUpd(1.0f, nullptr);
    EXPECT_TRUE(c->bDestroyed);
    world.vTick();  // the deletion pass
    EXPECT_EQ(pFindOrbitGroup(id), nullptr);
    EXPECT_TRUE(cssAsteroidCluster::ClusterList().empty());
}

// Old member model names: the last digit d becomes d - 3 after "CARG1",
// else (d - 1) / 2; no digit or a negative number gives no second name.
TEST(ClusterModelNames, OldNumbersAreRenamed) {
    const struct {
        const char* name;
        const char* renamed;
    } kCases[] = {{"CARG1X5", "CARG1X2"}, {"carg1b4", "carg1b1"}, {"ROCK7", "ROCK3"}, {"ROCK0", "ROCK0"},
                  {"CARG1X0", "CARG1X0"}, {"CARG1X2", ""},       {"ROCK", ""},       {"", ""}};
    for (const auto& c : kCases) EXPECT_EQ(cssAsteroidCluster::RenamedModel(c.name), c.renamed) << c.name;
}

// The record in both forms: the group id, the offsets and the pieces with
// their models; a piece whose model is gone under both names is read and
// dropped, and the pieces after it load.
TEST_F(Clusters, RecordRoundTripsAndDropsPiecesWithoutModels) {
    cssBodyModel gone;
    gone.name = "LOST9";  // looked for again as "LOST4": neither exists
    gone.fRadius = 30.0f;
    cssBodyModel old;
    old.name = "CARG1X5";  // gone; found again as "CARG1X2"
    old.fRadius = 70.0f;
    cssBodyModel renamed;
    renamed.name = "CARG1X2";
    renamed.fRadius = 70.0f;
    names.models.push_back(&renamed);
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        auto* g = new OrbitGroup();
        g->Params = std::make_unique<OrbitParams>();
        cssAsteroidCluster* c = pCluster(D3DVECTOR(10, 20, 30), g);
        pPiece(c, 1, D3DVECTOR(100, 0, 0));
        c->vAddMember(pieces.pMakeMember(&gone, nullptr), D3DVECTOR(0, 50, 0));
        c->vAddMember(pieces.pMakeMember(&old, nullptr), D3DVECTOR(0, 0, 75));
        pPiece(c, 2, D3DVECTOR(-100, 5, 0));
        const std::string saved = sBodyRecord(c, compact);
        if (!compact) {
            EXPECT_NE(saved.find("Bodies 4"), std::string::npos);
            EXPECT_NE(saved.find("\"AST01\""), std::string::npos);
            EXPECT_NE(saved.find("\"NONE\""), std::string::npos);
        }

        pieces.readers.clear();
        cssAsteroidCluster* back = pCluster(D3DVECTOR(0, 0, 0));
        ASSERT_TRUE(bLoadBodyRecord(back, saved, compact));
        EXPECT_EQ(back->iOrbitGroupId, g->iId);
        EXPECT_EQ(back->iOwner, -1);
        ASSERT_EQ(back->aMembers.size(), 3u);
        EXPECT_EQ(back->aMembers[0].prBody.get()->model.name, "AST01");
        EXPECT_EQ(back->aMembers[1].prBody.get()->model.name, "CARG1X2");
        EXPECT_EQ(back->aMembers[1].rOffset.z, 75.0f);
        EXPECT_EQ(back->aMembers[2].prBody.get()->model.name, "AST02");
        EXPECT_EQ(back->aMembers[2].rOffset.y, 5.0f);
        // The lost piece was read by a piece of its own that went at once.
        ASSERT_EQ(pieces.readers.size(), 4u);
        EXPECT_EQ(pieces.readers[1], nullptr);
        EXPECT_NE(std::find(g->clusters.begin(), g->clusters.end(), back), g->clusters.end());
        world.vClear();
    }
}

// A record cut short, a count out of range or a missing maker of pieces
// refuses the load and leaves the cluster as it was.
TEST_F(Clusters, BadRecordsAreRefusedWithoutChange) {
    cssAsteroidCluster* c = pCluster(D3DVECTOR(0, 0, 0));
    pPiece(c, 1, D3DVECTOR(100, 0, 0));
    const std::string saved = sBodyRecord(c, false);
    std::string huge = saved;
    huge.replace(huge.find("Bodies 1"), 8, "Bodies 99999999");
    std::string cut = saved.substr(0, saved.find("Offset") + 12);
    for (const std::string& bad : {huge, cut}) {
        cssAsteroidCluster* back = pCluster(D3DVECTOR(0, 0, 0));
        pPiece(back, 0, D3DVECTOR(7, 0, 0));
        EXPECT_FALSE(bLoadBodyRecord(back, bad, false));
        ASSERT_EQ(back->aMembers.size(), 1u);
        EXPECT_EQ(back->aMembers[0].rOffset.x, 7.0f);
    }
    qel::Installed<ClusterMembers>::Scope noMaker{nullptr};
    cssAsteroidCluster* back = pCluster(D3DVECTOR(0, 0, 0));
    EXPECT_FALSE(bLoadBodyRecord(back, saved, false));
    EXPECT_TRUE(back->aMembers.empty());
}

}  // namespace
