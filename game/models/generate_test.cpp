// Generated models: the effect cards of types 0 to 7 and the star field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/foundation/random.h"
#include "game/models/effects.h"
#include "game/models/generate.h"
#include "game/models/object.h"
#include "game/models/pod_test_support.h"
#include "game/scene/testing/statedevice_fake_test.h"
#include "game/shell/config/settings.h"

namespace {

using namespace podtest;

class Generated : public PodFixture {
protected:
    FakeStateDevice dev;
    int32_t savedState = GameRandomState;
    void SetUp() override {
        PodFixture::SetUp();
        States_vBuildCatalogue();
    }
    void TearDown() override {
        GameRandomState = savedState;
        PodFixture::TearDown();
    }
    static float MaxU(const PodSubmesh& s) {
        float m = 0;
        for (const PodVertex& v : s.vertices) m = std::max(m, v.tu);
        return m;
    }
    static float MaxV(const PodSubmesh& s) {
        float m = 0;
        for (const PodVertex& v : s.vertices) m = std::max(m, v.tv);
        return m;
    }
};

TEST_F(Generated, CardsAreNamedFromTheirSourceWithTheTokenOfTheirMask) {
    struct Case {
        int type;
        const char* source;
        uint32_t flags;
        int F, R;
        const char* first;
        int submeshes;
        float maxU, maxV;
    } cases[] = {
        {0, "RING5", 0x408000, 0, 0, "RING5#", 1, 1.0f, 1.0f},
        {0, "IMPACT2", SUBMASK_SPRITE, 16, 4, "IMPA01@", 1, 0.25f, 0.25f},
        {1, "FLASH", SUBMASK_GLOW, 4, 2, "FLASH01*", 1, 0.5f, 0.5f},
        {2, "EXPL3", 0, 8, 2, "EXPL01_", 1, 0.25f, 0.5f},
        {4, "SHOCK1", SUBMASK_SPRITE, 16, 4, "SHOCK01@S01", 32, 0.25f, 0.25f},
        {7, "SHOCK1", 0, 4, 1, "SHOCK01_S01", 32, 0.25f, 0.25f},
        {5, "STREAK", 0, 0, 0, "STREAK_", 1, 0.25f, 1.0f},
        {6, "THIN", 0, 0, 0, "THIN_", 1, 0.02f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.source);
        cssObjMesh set;
        ASSERT_TRUE(bGenerateMeshSet(set, c.source, "CARD.BMP", c.type, c.flags, c.F, c.R));
        ASSERT_EQ(set.iSubmeshCount(), c.submeshes);
        EXPECT_STREQ(set.submeshes[0]->acName, c.first);
        EXPECT_EQ(set.submeshes[0]->uMask, c.flags);
        EXPECT_EQ(set.iReduction, 1);
        EXPECT_FLOAT_EQ(MaxU(*set.submeshes[0]), c.maxU);
        EXPECT_FLOAT_EQ(MaxV(*set.submeshes[0]), c.maxV);
        if (c.submeshes == 32) {
            EXPECT_STREQ(set.submeshes[31]->acName, (std::string(c.first).substr(0, 5) + "32" + std::string(c.first).substr(7)).c_str());
        }
    }
    cssObjMesh ring;
    bGenerateMeshSet(ring, "RING5", "RING.BMP", 0, 0x408000, 0, 0);
    EXPECT_NEAR(ring.submeshes[0]->vertices[0].x, 0.70710677f, 1e-6f);
    EXPECT_EQ(ring.submeshes[0]->indices, (std::vector<uint16_t>{0, 1, 3, 3, 2, 0}));
    cssObjMesh bad;
    EXPECT_FALSE(bGenerateMeshSet(bad, "X", "X.BMP", 8, 0, 1, 1));
}

TEST_F(Generated, FourQuadsOfTwoSheetsAndStreaksAttachedAtTheOrigin) {
    GeneratedSheets sheets;
    sheets.iFrames[0] = 4;
    sheets.iRows[0] = 2;
    sheets.iFrames[1] = 8;
    sheets.iRows[1] = 1;
    std::snprintf(sheets.acTexture2, sizeof sheets.acTexture2, "%s", "SECOND.BMP");
    cssObjMesh set;
    ASSERT_TRUE(bGenerateMeshSet(set, "BLAST1", "FIRST.BMP", 3, 0, 0, 0, &sheets));
    ASSERT_EQ(set.iSubmeshCount(), 4);
    EXPECT_EQ(Names(set), (std::vector<std::string>{"BLAST01_", "BLAST02_", "BLAST03_", "BLAST04_"}));
    EXPECT_EQ(set.iTotalVertices, 16);
    EXPECT_EQ(set.iTotalIndices, 24);
    EXPECT_EQ(set.submeshes[0]->vertices[0].ny, 1.0f);
    EXPECT_EQ(set.submeshes[1]->vertices[0].nz, 1.0f);
    EXPECT_STREQ(set.submeshes[2]->acTexture, "SECOND.BMP");
    EXPECT_FLOAT_EQ(MaxU(*set.submeshes[1]), 0.125f);
    cssObjMesh streak;
    bGenerateMeshSet(streak, "TRAIL", "T.BMP", 6, 0, 0, 0);
    EXPECT_EQ(streak.submeshes[0]->rAttach, (D3DVECTOR{0, 0, 0}));
    EXPECT_NE(streak.submeshes[0]->rCentre, (D3DVECTOR{0, 0, 0}));
    cssObjMesh card;
    bGenerateMeshSet(card, "TRAIL", "T.BMP", 5, 0, 0, 0);
    EXPECT_EQ(card.submeshes[0]->rAttach, card.submeshes[0]->rCentre);
    // A sheet of no rows is read as one row, not divided by.
    cssObjMesh zero;
    bGenerateMeshSet(zero, "ZERO1", "Z.BMP", 1, 0, 0, 0);
    EXPECT_TRUE(std::isfinite(MaxU(*zero.submeshes[0])));
}

TEST_F(Generated, TextureLoadFlagsByTypeMaskAndDisplay) {
    struct Case {
        int type;
        uint32_t flags;
        const char* texture;
        int depth, voodoo, want;
    } cases[] = {
        {0, SUBMASK_SPRITE, "RINGA.BMP", 16, 0, 2}, {0, 0, "RINGA.BMP", 16, 0, 4}, {0, 0, "RINGA.BMP", 16, 1, 0},
        {0, 0, "CARD.BMP", 32, 0, 4},            {1, 0, "RINGA.BMP", 16, 0, 0}, {5, SUBMASK_SPRITE, "S.BMP", 32, 0, 10},
        {5, 0, "S.BMP", 32, 0, 12},              {6, 0, "S.BMP", 16, 0, 8},
    };
    for (const Case& c : cases) {
        textures.calls.clear();
        g_Settings.Video.bit_depth = c.depth;
        g_Settings.Video.voodoo_card = c.voodoo;
        cssObjMesh set;
        bGenerateMeshSet(set, "FX1", c.texture, c.type, c.flags, 1, 1);
        ASSERT_EQ(textures.calls.size(), 1u);
        EXPECT_EQ(textures.calls[0].second, c.want) << c.type << " " << c.texture;
    }
}

void Small(StarType (&types)[kStarTypeCount]) {
    for (int t = 0; t < 4; ++t) {
        std::snprintf(types[t].acTexture, sizeof types[t].acTexture, "STAR%d.BMP", t);
        types[t].fSize = 10.0f + float(t);
        types[t].fWeight = 0.3f;
    }
}

TEST_F(Generated, SmallStarsLieOnTheUnitSphereInTheirSectors) {
    StarType types[kStarTypeCount];
    Small(types);
    GameRandomState = 1234;
    cssObjMesh set;
    vGenerateStarField(set, "STARFIELD", types, 650, 0);
    ASSERT_EQ(set.iSubmeshCount(), 650);
    EXPECT_EQ(set.iTotalVertices, 650 * 3);
    auto band = [](float c) { return c >= 0.5f ? 0 : c >= 0.0f ? 1 : c >= -0.5f ? 2 : 3; };
    for (const PodSubmesh* s : set.submeshes) {
        ASSERT_EQ(s->iVertexCount(), 3);
        const PodVertex& p = s->vertices[0];
        char name[8];
        std::snprintf(name, sizeof name, "S%d%d%d`", p.z >= 0 ? 0 : 1, band(p.y), band(p.x));
        ASSERT_STREQ(s->acName, name);
        EXPECT_EQ(std::string(s->acTypeName) + "`", name);
        EXPECT_EQ(s->uMask, 0x1800020u);
        float cx = 0, cy = 0, cz = 0;
        for (const PodVertex& v : s->vertices) cx += v.x / 3, cy += v.y / 3, cz += v.z / 3;
        EXPECT_NEAR(std::sqrt(cx * cx + cy * cy + cz * cz), 1.0f, 0.01f);
    }
    // The same stream state builds the same stars.
    GameRandomState = 1234;
    StarType again[kStarTypeCount];
    Small(again);
    cssObjMesh second;
    vGenerateStarField(second, "STARFIELD", again, 650, 0);
    for (int i = 0; i < 650; ++i) ASSERT_EQ(second.submeshes[size_t(i)]->vertices, set.submeshes[size_t(i)]->vertices);
}

TEST_F(Generated, BigStarsComeFirstAndTheLastOneKeepsItsDirection) {
    StarType types[kStarTypeCount];
    Small(types);
    types[4].fWeight = 3;
    types[4].iFrames = 8;
    types[4].iRows = 2;
    std::snprintf(types[4].acTexture, 32, "%s", "BIG.BMP");
    types[5].fWeight = 1;
    types[5].fAzimuth = 0.0f;
    types[5].fElevation = 0.0f;
    types[6].fWeight = 1;
    types[6].bLightning = 1;
    types[6].fLightningElevationMin = 0.1f;
    types[6].fLightningElevationMax = 0.2f;
    cssObjMesh set;
    vGenerateStarField(set, "SKY", types, 6, SUBMASK_DEFAULT);
    ASSERT_EQ(set.iSubmeshCount(), 6);
    EXPECT_STREQ(set.submeshes[0]->acName, "STAR03#S01");
    EXPECT_STREQ(set.submeshes[2]->acName, "STAR01#S01");
    EXPECT_STREQ(set.submeshes[3]->acName, "STAR11#S01");
    EXPECT_STREQ(set.submeshes[4]->acName, "LTNG01#S01");
    EXPECT_EQ(set.submeshes[5]->acName[0], 'S');
    EXPECT_EQ(set.submeshes[0]->uMask, SUBMASK_DEFAULT | SUBMASK_TRANSLUSCENT | SUBMASK_UVANIM);
    EXPECT_FLOAT_EQ(MaxU(*set.submeshes[0]), 0.25f);
    EXPECT_FLOAT_EQ(MaxV(*set.submeshes[0]), 0.5f);
    // The last star of type 4 wrote its drawn direction back; type 5's fixed
    // direction (0, 0) puts its star at (0, 0, 1).
    EXPECT_NE(types[4].fAzimuth, -1.0f);
    float cz = 0;
    for (const PodVertex& v : set.submeshes[3]->vertices) cz += v.z / 4;
    EXPECT_NEAR(cz, 1.0f, 1e-5f);
    // A fixed star alone draws nothing from the game stream.
    StarType fixed[kStarTypeCount];
    fixed[4].fWeight = 1;
    fixed[4].fAzimuth = 1.0f;
    fixed[4].fElevation = 0.5f;
    const int32_t before = GameRandomState;
    cssObjMesh one;
    vGenerateStarField(one, "ONE", fixed, 1, 0);
    EXPECT_EQ(GameRandomState, before);
}

// Every peer builds the same sky from the same seed: the digest of a star
// field of small, big and lightning types is fixed, and so is the stream
// state after it (the number and order of the draws).
TEST_F(Generated, SeededStarFieldHasAFixedDigest) {
    auto sky = [](StarType (&types)[kStarTypeCount]) {
        Small(types);
        types[4].fWeight = 2;
        types[4].iFrames = 16;
        types[4].iRows = 4;
        std::snprintf(types[4].acTexture, 32, "%s", "NEBULA.BMP");
        types[5].fWeight = 1;
        types[5].bLightning = 1;
        types[5].fLightningElevationMin = 0.2f;
        types[5].fLightningElevationMax = 0.6f;
        types[5].fLightningAzimuth = 1.2f;
    };
    struct Case {
        int32_t seed;
        int stars;
        const char* digest;
        int32_t after;
    } cases[] = {
        {12345, 650, "29d16a101ada18b967de158a1f89274c", -1379366170},
        {1, 40, "8c37ed00c28b3cf32e3cfa4616956fca", -669667840},
    };
    for (const Case& c : cases) {
        StarType types[kStarTypeCount];
        sky(types);
        vSetRandomSeed(c.seed);
        cssObjMesh set;
        vGenerateStarField(set, "STARFIELD", types, c.stars, 0);
        char digest[33];
        vMeshSetDigest(set, digest);
        EXPECT_STREQ(digest, c.digest) << c.seed;
        EXPECT_EQ(GameRandomState, c.after) << c.seed;
        // The last star of each big type wrote its direction back: the next
        // build places it again without drawing for it.
        EXPECT_NE(types[4].fAzimuth, -1.0f);
        EXPECT_NE(types[5].fElevation, -1.0f);
    }
    // One draw more or less before the build moves every star.
    StarType types[kStarTypeCount];
    sky(types);
    vSetRandomSeed(12345);
    iRandom();
    cssObjMesh shifted;
    vGenerateStarField(shifted, "STARFIELD", types, 650, 0);
    char digest[33];
    vMeshSetDigest(shifted, digest);
    EXPECT_STRNE(digest, cases[0].digest);
}

TEST_F(Generated, InstancesOfCardsAndOfTheStarField) {
    cssObject card(0, "RING5", "RING.BMP", 0x408000, 0, 0, D3DVECTOR{2, 2, 2}, nullptr);
    ASSERT_NE(card.pGetModel(0), nullptr);
    EXPECT_STREQ(card.acName, "RING5");
    EXPECT_EQ(card.pGetMesh(0, 0, 0)->iVertexCount(), 4);
    EXPECT_NEAR(card.pGetModel(0)->fRadius, 2.0f, 1e-5f);
    cssObject none(9, "NOPE", "N.BMP", 0, 0, 0, D3DVECTOR{1, 1, 1}, nullptr);
    EXPECT_EQ(none.pGetModel(0), nullptr);
    StarFieldDescription sky;
    Small(sky.types);
    sky.iStars = 200;
    GameRandomState = 99;
    cssObject stars(sky);
    cssModel* m = stars.pGetModel(0);
    ASSERT_NE(m, nullptr);
    EXPECT_GT(m->iLevelCount(), 1);  // sectors grouped by their type names
    EXPECT_NEAR(m->rCentre().x, 0.0f, 1e-5f);
    EXPECT_NEAR(m->rCentre().y, 0.0f, 1e-5f);
    int total = 0;
    for (const cssModelLevel* l : m->levels) total += l->iTotalVertices;
    EXPECT_EQ(total, 600);
    EXPECT_GT(m->fRadius, 0.9f);
}

// The big stars' texture frames start from their star types: the sheet, a
// random first frame when the type asks for one, its rate; a bolt of
// lightning is shown or hidden by a draw, takes its rate from the range of
// that draw and loops, stars play back and forth for ever. The draws come
// from the game stream after the stars' own, in the order of the effects.
TEST_F(Generated, StarFieldFramesStartFromTheirTypesWithTheGameStreamsDraws) {
    StarFieldDescription sky;
    Small(sky.types);
    sky.iStars = 60;
    auto big = [&sky](int t, int count, int frames, int rows, float rate, int randomStart, const char* texture) {
        StarType& st = sky.types[t];
        st.fWeight = float(count);
        st.iFrames = frames;
        st.iRows = rows;
        st.fFrameRate = rate;
        st.bRandomStart = randomStart;
        std::snprintf(st.acTexture, sizeof st.acTexture, "%s", texture);
    };
    big(4, 2, 16, 4, 0.25f, 1, "NEBULA.BMP");
    big(5, 0, 2, 1, 9.0f, 1, "NONE.BMP");  // no stars: takes no number in the names
    big(6, 1, 8, 2, 0.5f, 0, "GLINT.BMP");
    big(7, 1, 4, 2, 3.0f, 0, "LTNG.BMP");
    StarType& bolt = sky.types[7];
    bolt.bLightning = 1;
    bolt.fLightningElevationMin = 0.2f, bolt.fLightningElevationMax = 0.6f, bolt.fLightningAzimuth = 1.2f;
    bolt.fRateRange[0][0] = 0.5f, bolt.fRateRange[0][1] = 1.0f;
    bolt.fRateRange[1][0] = 0.1f, bolt.fRateRange[1][1] = 0.25f;

    // The draws replayed: the same stars from the same seed, then, in effect
    // order (levels by name: LTNG01, the sectors, STAR01, STAR02, STAR11), the
    // bolt's two and one for each star of the randomly started type.
    StarType replay[kStarTypeCount];
    for (int t = 0; t < kStarTypeCount; ++t) replay[t] = sky.types[t];
    vSetRandomSeed(7);
    cssObjMesh set;
    vGenerateStarField(set, sky.acName, replay, sky.iStars, 0);
    const int shown = iGetRandomInt(0, 1);
    const float boltRate = shown ? fGetRandomFloat(0.5f, 1.0f) : fGetRandomFloat(0.1f, 0.25f);
    const float start1 = fGetRandomFloat(0.0f, 16.0f), start2 = fGetRandomFloat(0.0f, 16.0f);
    const int32_t after = GameRandomState;

    vSetRandomSeed(7);
    cssObject stars(sky);
    EXPECT_EQ(GameRandomState, after);
    cssModel* m = stars.pGetModel(0);
    ASSERT_NE(m, nullptr);
    auto frames = [m](const char* name) {
        auto* a = static_cast<cssMeshAliasUV*>(m->pFindAliasByName(MESHALIAS_UV, name, 0));
        EXPECT_TRUE(a && a->pHandler) << name;
        return a;
    };
    cssMeshAliasUV *lightning = frames("LTNG01"), *s1 = frames("STAR01"), *s2 = frames("STAR02"), *glint = frames("STAR11");
    ASSERT_TRUE(lightning && s1 && s2 && glint);
    for (cssMeshAliasUV* s : {s1, s2}) {
        EXPECT_EQ(s->pHandler->total_frames, 16);
        EXPECT_EQ(s->pHandler->end_frame, 16);
        EXPECT_EQ(s->pHandler->total_rows, 4);
        EXPECT_EQ(s->pHandler->frames_per_row, 4);
        EXPECT_EQ(s->pHandler->frame_rate, 0.25f);
        EXPECT_EQ(s->iMode, ALIASMODE_UV_FOREVER);
    }
    EXPECT_EQ(s1->pHandler->current_frame, start1);
    EXPECT_EQ(s2->pHandler->current_frame, start2);
    EXPECT_EQ(glint->pHandler->total_frames, 8);  // type 6, not the starless type 5
    EXPECT_EQ(glint->pHandler->frames_per_row, 4);
    EXPECT_EQ(glint->pHandler->current_frame, 0.0f);
    EXPECT_EQ(glint->pHandler->frame_rate, 0.5f);
    EXPECT_EQ(lightning->pHandler->total_frames, 4);
    EXPECT_EQ(lightning->pHandler->frames_per_row, 2);
    EXPECT_EQ(lightning->pHandler->frame_rate, boltRate);
    EXPECT_EQ(lightning->iMode, ALIASMODE_UV_LOOP);
    EXPECT_EQ(lightning->pMesh->bDrawEnabled, shown);

    // The frames play: eight updates at half a frame each show frame 4 of the
    // glint's sheet, the first cell of its second row, on a copy of the
    // instance (what the star field body draws: its texture-frame meshes have
    // buffers of their own over the shared ones).
    cssObject body(&stars);
    auto* copied = static_cast<cssMeshAliasUV*>(body.pGetModel(0)->pFindAliasByName(MESHALIAS_UV, "STAR11", 0));
    ASSERT_TRUE(copied && copied->pHandler && copied->pHandler->pSource);
    EXPECT_EQ(copied->pHandler->frame_rate, 0.5f);
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, nullptr);
    for (int update = 0; update < 8; ++update) {
        stars.bUpdAliases(&r, 1.0f);
        body.bUpdAliases(&r, 1.0f);
    }
    EXPECT_EQ(copied->pHandler->current_frame, 4.0f);
    const cssVTX& vtx = *copied->pMesh->pVTX;
    const cssVTX& source = *copied->pHandler->pSource;
    EXPECT_FLOAT_EQ(vtx.vertices[0].tv, source.vertices[0].tv + 0.5f);
    EXPECT_FLOAT_EQ(vtx.vertices[0].tu, source.vertices[0].tu);
    EXPECT_NE(s1->pHandler->current_frame, start1);
}

// Effect cards read the ".sfx" [Meshes Effects] lines of their set as a
// loaded model does.
TEST_F(Generated, CardsTakeTheMaskBitsOfTheirCompanionFile) {
    const std::string saved = g_Settings.modelsfx_directory;
    std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s", dir.c_str());
    const std::string sfx = "[Meshes Effects]\nRING5#=SUBMASK_GLOW\n";
    WriteFile("RING5.sfx", Bytes(sfx.begin(), sfx.end()));
    cssObjMesh set;
    ASSERT_TRUE(bGenerateMeshSet(set, "RING5", "RING.BMP", 0, 0x408000, 0, 0));
    ASSERT_EQ(set.iSubmeshCount(), 1);
    EXPECT_EQ(set.submeshes[0]->uMask, 0x408000u | SUBMASK_GLOW);
    g_Settings.Object.flag_read_pod_file = 0;
    cssObjMesh plain;
    ASSERT_TRUE(bGenerateMeshSet(plain, "RING5", "RING.BMP", 0, 0x408000, 0, 0));
    EXPECT_EQ(plain.submeshes[0]->uMask, 0x408000u);
    std::snprintf(g_Settings.modelsfx_directory, sizeof g_Settings.modelsfx_directory, "%s", saved.c_str());
}

}  // namespace
