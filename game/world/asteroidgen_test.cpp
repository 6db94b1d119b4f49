// The asteroid-field generator: the draws of the game stream in their order,
// the kinds with quotas and percentages, the smooth strides, the debris
// fields with their counts, and the same field from the same block.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/asteroidcluster.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/orbitparams.h"
#include "game/effects/particles.h"
#include "game/foundation/random.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/world/asteroidgen.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldbodylist.h"

namespace {

// The effects' members, and a dust cloud model of the test's own.
class TestMembers final : public ClusterMembers {
public:
    cssObject* pDust = nullptr;
    cssBody* pMakeMember(const cssBodyModel* model, cssUnitType* type) override {
        return Effects_rClusterMembers().pMakeMember(model, type);
    }
    void vReleaseMember(cssBody* member) override { Effects_rClusterMembers().vReleaseMember(member); }
    void vSetMaterial(cssBody* member, float material) override {
        Effects_rClusterMembers().vSetMaterial(member, material);
    }
    void vKeepPersistent(cssBody* member) override { Effects_rClusterMembers().vKeepPersistent(member); }
    cssObject* pDustCloudObject() override { return pDust; }
};

class AsteroidGeneration : public ::testing::Test {
protected:
    WorldHarness world{1};
    std::vector<cssBodyModel> rows = std::vector<cssBodyModel>(size_t(kAsteroidModelRows));
    std::vector<const cssBodyModel*> savedRows = AsteroidModelRows();
    std::vector<DebrisModelSet> savedDebris = World_DebrisModelTable();
    cssBodyModel debrisModel;
    cssObject dustObject{static_cast<const cssObject*>(nullptr)};
    TestMembers members;
    qel::Installed<ClusterMembers>::Scope membersScope{&members};
    cssBody* centre = nullptr;
    int32_t savedRandom = iGetRandomSeed();

    AsteroidGeneration() {
        for (int k = 0; k < kAsteroidModelRows; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "AST%02d", k);
            rows[size_t(k)].name = name;
            rows[size_t(k)].fRadius = 100.0f;
        }
        vUseRows(true);
        debrisModel.name = "DEBRIS01";
        debrisModel.fRadius = 10.0f;
        std::snprintf(dustObject.acName, sizeof dustObject.acName, "DUSTCLOUD");
        dustObject.models.push_back(std::make_unique<cssModel>(nullptr, D3DVECTOR(1, 1, 1), nullptr, false));
        dustObject.models.back()->fRadius = 0.5f;
        dustObject.iModelCount = 1;
        members.pDust = &dustObject;
        centre = world.pAddMarker(TRANSFORMTYPE_SUN, 500.0f, D3DVECTOR(0, 0, 0));
    }
    ~AsteroidGeneration() override {
        while (!OrbitGroup::List().empty()) {
            OrbitGroup* group = OrbitGroup::List().front();
            group->vClear();
            delete group;
        }
        world.vClear();
        AsteroidModelRows() = savedRows;
        World_DebrisModelTable() = savedDebris;
        vSetRandomSeed(savedRandom);
    }
    // With the rows off, the generator makes no asteroid: only its own draws
    // are counted.
    void vUseRows(bool on) {
        std::vector<const cssBodyModel*> table;
        if (on)
            for (const cssBodyModel& m : rows) table.push_back(&m);
        AsteroidModelRows() = table;
    }
    // A field circling the marker, of N asteroids without quotas.
    OrbitGroup* pField(int n, int smooth, float share = 0.0f) {
        auto* group = new OrbitGroup();
        group->Params = std::make_unique<OrbitParams>();
        OrbitParams& p = *group->Params;
        p.num_asteroid = n;
        p.iSmoothRandom = smooth;
        p.ast_pecentage_with_resources = share;
        p.ast_rand_seed = 31337;
        p.ast_min_distance = 20000.0f;
        p.ast_track_dist = 400.0f;
        p.ast_per_track_min = 5;
        p.ast_per_track_max = 10;
        p.ast_size_range_min = 1.0f;
        p.ast_size_range_max = 1.0f;
        group->prCentre.vSet(centre);
        group->iIsOrbiting = 1;
        return group;
    }
    // The model row of every asteroid of the field, by asteroid index.
    static std::vector<int> Rows(const OrbitGroup& group) {
        std::vector<int> out(group.asteroids.size(), -1);
        for (const cssBodyTransform* b : group.asteroids) {
            const auto* a = dynamic_cast<const cssAsteroid*>(b);
            if (a && a->iClassSerial >= 0 && size_t(a->iClassSerial) < out.size())
                out[size_t(a->iClassSerial)] = iAsteroidModelRow(&a->model);
        }
        return out;
    }
    static std::vector<int> IndicesOf(const std::vector<int>& rowsByIndex, int lo, int hi) {
        std::vector<int> out;
        for (size_t i = 0; i < rowsByIndex.size(); ++i)
            if (rowsByIndex[i] >= lo && rowsByIndex[i] <= hi) out.push_back(int(i));
        return out;
    }
    // The draws the generator takes from the seed on.
    static int iDrawsOf(OrbitGroup* group) {
        vRandomNewFrame();
        vGenerateAsteroidGroup(true, group->Params.get(), group);
        return iGetRandomCallCount();
    }
};

// No asteroid: the stream is still seeded and the first index of every kind
// with a quota is drawn; nothing else.
TEST_F(AsteroidGeneration, NoAsteroidsStillSeedsAndDrawsTheFirstIndices) {
    struct Case {
        const char* name;
        void (*set)(OrbitParams&);
        int draws;
    };
    const Case cases[] = {
        {"no quota", [](OrbitParams&) {}, 0},
        {"three quotas", [](OrbitParams& p) {
             p.ast_number_with_mine = 2;
             p.ast_number_base1 = 1;
             p.aiNumberExtra[5] = 3;
         }, 3},
        {"debris and ruins", [](OrbitParams& p) {
             p.aiNumberDebris[4] = 1;
             p.ast_number_destroyedbase = 1;
             p.ast_percentage_alternate1 = 1.0f;
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitGroup* group = pField(0, 1, 0.5f);
        c.set(*group->Params);
        vSetRandomSeed(7);
        EXPECT_EQ(iDrawsOf(group), c.draws);
        vSetRandomSeed(31337);
        for (int k = 0; k < c.draws; ++k) iGetRandomInt(0, 0);
        const int32_t expected = iGetRandomSeed();
        vSetRandomSeed(7);
        vGenerateAsteroidGroup(true, group->Params.get(), group);
        EXPECT_EQ(iGetRandomSeed(), expected);
        EXPECT_TRUE(group->asteroids.empty());
        group->vClear();
        delete group;
    }
}

// The draws of each asteroid index in their order: one for its variant;
// each of the 21 kinds of the table without a quota (extras, ruin, bases,
// mines, artifacts) one for its percentage, a kind with a quota none unless
// it is due (then its next index); then, without smooth random, one before
// each alternate and its percentage and one for the plain rock, with smooth
// random only the alternates' percentages.
TEST_F(AsteroidGeneration, EveryAsteroidIndexDrawsInItsOrder) {
    vUseRows(false);
    struct Case {
        const char* name;
        int n, smooth;
        void (*set)(OrbitParams&);
        int draws;
    };
    const Case cases[] = {
        // The first index, then per index: variant, extras 8 to 2, extra 1's
        // next index (a quota above the field keeps it due at every index).
        {"an extra kind everywhere", 5, 0, [](OrbitParams& p) { p.ast_number_extra1 = 6; }, 1 + 5 * (1 + 7 + 1)},
        {"plain rocks without smooth", 4, 0, [](OrbitParams&) {}, 4 * (1 + 21 + 3 * 2 + 1)},
        {"plain rocks with smooth", 4, 1, [](OrbitParams&) {}, 4 * (1 + 21 + 3)},
        // Three first indices; each alternate placed once, with its next
        // index; its percentage (set) never drawn.
        {"a quota's percentage is never drawn", 8, 1, [](OrbitParams& p) {
             p.ast_number_alternate3 = 1;
             p.ast_percentage_alternate3 = 1.0f;
             p.ast_number_alternate2 = 1;
             p.ast_number_alternate1 = 1;
         }, 3 + 8 * (1 + 21) + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitGroup* group = pField(c.n, c.smooth);
        c.set(*group->Params);
        EXPECT_EQ(iDrawsOf(group), c.draws);
        group->vClear();
        delete group;
    }
}

// A kind with quota 3 in a field of 40 without smooth random: its first
// index within [0, 10], the next within [i + 1, max(i + 1, 20)], the last
// within [j + 1, max(j + 1, 40)]; never more than its quota, never by its
// percentage. With resource share 0 the rest are plain rows 0 to 3.
TEST_F(AsteroidGeneration, AQuotaOfThreeIsSpreadOverTheField) {
    for (float percentage : {0.0f, 1.0f}) {
        SCOPED_TRACE(percentage);
        OrbitGroup* group = pField(40, 0);
        group->Params->ast_number_with_mine = 3;
        group->Params->ast_percentage_with_mine = percentage;
        vGenerateAsteroidGroup(true, group->Params.get(), group);
        const std::vector<int> byIndex = Rows(*group);
        ASSERT_EQ(byIndex.size(), 40u);
        const std::vector<int> mines = IndicesOf(byIndex, 12, 15);
        ASSERT_GE(mines.size(), 1u);
        ASSERT_LE(mines.size(), 3u);
        EXPECT_LE(mines[0], 10);
        if (mines.size() >= 2) {
            EXPECT_GE(mines[1], mines[0] + 1);
            EXPECT_LE(mines[1], std::max(mines[0] + 1, 20));
        }
        if (mines.size() == 3) {
            EXPECT_GE(mines[2], mines[1] + 1);
        }
        for (int row : byIndex) EXPECT_TRUE((row >= 0 && row <= 3) || (row >= 12 && row <= 15)) << row;
        group->vClear();
        delete group;
    }
}

// With smooth random a kind strides over the field: each next index lies in
// the stride after the one placed, and the kind ends once the stride reached
// is its quota's last. A quota larger than the field strides by 1.
TEST_F(AsteroidGeneration, SmoothRandomStridesOverTheField) {
    OrbitGroup* group = pField(40, 1);
    group->Params->ast_number_base2 = 4;  // stride 10
    vGenerateAsteroidGroup(true, group->Params.get(), group);
    const std::vector<int> bases = IndicesOf(Rows(*group), 24, 27);
    ASSERT_GE(bases.size(), 1u);
    EXPECT_LE(bases[0], 8) << "first within [0, 40 / 5]";
    for (size_t k = 1; k < bases.size(); ++k) {
        const int lo = 10 * ((bases[k - 1] - 1) / 10 + 1);
        const int hi = lo + 10 >= 40 ? 39 : lo + 10;
        EXPECT_GE(bases[k], lo) << k;
        EXPECT_LE(bases[k], hi) << k;
    }
    for (size_t k = 0; k + 1 < bases.size(); ++k) EXPECT_LT(bases[k] / 10, 3) << "placed after its last stride";
    group->vClear();
    delete group;

    OrbitGroup* crowded = pField(10, 1);
    crowded->Params->ast_number_base1 = 50;
    vGenerateAsteroidGroup(true, crowded->Params.get(), crowded);
    EXPECT_EQ(crowded->asteroids.size(), 10u);
}

// The same block with the kept seed makes the same field; a new seed comes
// from the clock and resets the check value.
TEST_F(AsteroidGeneration, TheSameBlockMakesTheSameField) {
    auto make = [this]() {
        OrbitGroup* group = pField(30, 0, 0.3f);
        group->Params->ast_number_with_mine = 2;
        group->Params->ast_percentage_alternate2 = 0.5f;
        vGenerateAsteroidGroup(true, group->Params.get(), group);
        std::vector<std::pair<int, D3DVECTOR>> field;
        for (const cssBodyTransform* b : group->asteroids)
            field.emplace_back(iAsteroidModelRow(&static_cast<const cssAsteroid*>(b)->model), b->TranslationVector);
        return field;
    };
    const auto first = make();
    const auto second = make();
    ASSERT_EQ(first.size(), 30u);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].first, second[i].first) << i;
        EXPECT_EQ(first[i].second.x, second[i].second.x) << i;
        EXPECT_EQ(first[i].second.z, second[i].second.z) << i;
    }

    class Clock final : public RandomClock {
    public:
        int64_t iSeconds() override { return 777; }
    } clock;
    qel::Installed<RandomClock>::Scope clockScope(&clock);
    OrbitGroup* group = pField(0, 1);
    group->Params->ast_rand_check = 5;
    vGenerateAsteroidGroup(false, group->Params.get(), group);
    EXPECT_EQ(group->Params->ast_rand_seed, 777);
    EXPECT_EQ(group->Params->ast_rand_check, 0);
}

// A debris field: n = trunc(trunc(r / 50) / divider) pieces and total =
// trunc(n x density share) + n with the dust clouds; every piece within the
// rock, none overlapping a cluster; the rock itself goes. The material stays
// with the material flag and is 0 without it.
TEST_F(AsteroidGeneration, ADebrisFieldReplacesItsRock) {
    World_DebrisModelTable() = {DebrisModelSet{{&debrisModel}}};
    struct Case {
        const char* name;
        float radius;
        int kind, divider, density, material;
        int pieces, clouds;
    };
    const Case cases[] = {
        {"own list, dense", 500.0f, 2, 1, 0, 1, 10, 10},
        {"any model, divided", 500.0f, 0, 2, 1, 0, 5, 3},
        {"light", 500.0f, 0, 1, 3, 1, 10, 2},
        {"no gas", 500.0f, 0, 1, 4, 1, 10, 0},
        {"too small for a piece", 40.0f, 0, 1, 0, 1, 0, 0},
        {"its entries without any", 500.0f, 1, 1, 4, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitGroup* group = pField(0, 1);
        cssBodyModel rock;
        rock.name = "AST52";
        rock.fRadius = c.radius;
        auto* asteroid = new cssAsteroid(&rock, nullptr, D3DVECTOR(30000, 0, 0), D3DVECTOR(0, 0, 0), nullptr, group);
        DebrisTypeEntry record;
        record.iFirst = c.kind;
        if (c.kind == 2) {
            DebrisModelItem item;
            item.pModel = &debrisModel;
            item.iValue = 40;
            item.fValue = 1.0f;
            record.items.push_back(item);
        }
        record.aiValues[0] = c.divider;
        record.aiValues[1] = c.density;
        record.aiValues[2] = c.material;
        const float r = asteroid->fRadiusMax;
        vGenerateDebrisField(asteroid, group->Params.get(), group, record);
        EXPECT_TRUE(asteroid->bDestroyed);
        ASSERT_EQ(group->clusters.size(), 1u);
        const auto* cluster = static_cast<const cssAsteroidCluster*>(group->clusters.front());
        EXPECT_FLOAT_EQ(cluster->ScaleVector.x, 1.5f * r);
        int pieces = 0, clouds = 0;
        for (const cssAsteroidCluster::Member& m : cluster->aMembers) {
            const auto* piece = dynamic_cast<const cssParticleDebris*>(m.prBody.get());
            ASSERT_NE(piece, nullptr);
            EXPECT_LE(Magnitude(piece->TranslationVector - D3DVECTOR(30000, 0, 0)), r);
            EXPECT_LE(piece->fRadiusMax, r);
            EXPECT_EQ(piece->IsCollidable, 0);
            EXPECT_EQ(piece->iInPersistentList, 1);
            if (piece->iTransformType == TRANSFORMTYPE_DEBRIS_CLOUD) {
                ++clouds;
                EXPECT_EQ(piece->fMaterial, c.material ? 10.0f : 0.0f);
            } else {
                ++pieces;
                EXPECT_EQ(piece->fMaterial, 0.0f);
            }
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(clouds, c.clouds);
        while (!OrbitGroup::List().empty()) {
            OrbitGroup* g = OrbitGroup::List().front();
            g->vClear();
            delete g;
        }
        vFlushDestroyedObjects();
    }
}

// A debris kind of the field: its rock is replaced by a cluster.
TEST_F(AsteroidGeneration, ADebrisKindOfTheFieldBecomesACluster) {
    World_DebrisModelTable() = {DebrisModelSet{{&debrisModel}}};
    rows[52].fRadius = 300.0f;
    OrbitGroup* group = pField(6, 0);
    group->Params->aiNumberDebris[0] = 1;
    DebrisTypeEntry record;
    record.iType = 0;
    group->debrisTypes.push_back(record);
    vGenerateAsteroidGroup(true, group->Params.get(), group);
    ASSERT_EQ(group->clusters.size(), 1u);
    int live = 0;
    for (const cssBodyTransform* b : group->asteroids) live += !b->bDestroyed;
    EXPECT_EQ(live, 5) << "the debris kind's rock went";
    EXPECT_FALSE(static_cast<const cssAsteroidCluster*>(group->clusters.front())->aMembers.empty());
}

}  // namespace
