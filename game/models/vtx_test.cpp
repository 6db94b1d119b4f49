// Vertex buffers, their bounds and the texture-sheet stepping; the angle
// limits and the mesh pool.
#include <gtest/gtest.h>

#include <cmath>

#include "game/foundation/CMemPool.h"
#include "game/foundation/qelstream.h"
#include "game/models/mesh.h"
#include "game/models/pools.h"
#include "game/models/vtx.h"

namespace {

// Builds four corners with the y0 edge at z 0 and the y1 edge at z 2. The texture coordinates
// follow the index and not the position: tu alternates 0, 1, 0, 1 and tv goes 0, 0, 1, 1, so
// corner 2 has tu 0 and corner 3 has tu 1 and tv 1, which later tests count on.
std::vector<cssVertex> Quad(float y0, float y1) {
    std::vector<cssVertex> v(4);
    const float p[4][3] = {{-1, y0, 0}, {1, y0, 0}, {1, y1, 2}, {-1, y1, 2}};
    for (int i = 0; i < 4; ++i) {
        v[size_t(i)].x = p[i][0];
        v[size_t(i)].y = p[i][1];
        v[size_t(i)].z = p[i][2];
        v[size_t(i)].tu = float(i & 1);
        v[size_t(i)].tv = float(i / 2);
    }
    return v;
}
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 0, 2, 3};

// The corner array dies on return, so whatever the tests read afterwards must live in the buffer
// itself.
std::shared_ptr<cssVTX> Buffer(float y0, float y1, D3DVECTOR scale = {1, 1, 1}) {
    auto v = Quad(y0, y1);
    return std::make_shared<cssVTX>(VTX_TRIANGLELIST, v.data(), 4, kQuadIndices.data(), 6, scale);
}

TEST(VertexBuffer, ScalesPositionsAndComputesBoundsAndRadius) {
    auto b = Buffer(-1, 1, {2, 3, 0.5f});
    // Corner 2 starts as (1, 1, 2), and the scale (2, 3, 0.5) turns it into (2, 3, 1).
    EXPECT_EQ(b->vertices[2].x, 2.0f);
    EXPECT_EQ(b->vertices[2].y, 3.0f);
    EXPECT_EQ(b->vertices[2].z, 1.0f);
    EXPECT_EQ(b->vertices[2].tu, 0.0f);  // texture coordinates stay
    EXPECT_EQ(b->rCentre().z, 0.5f);
    EXPECT_EQ(b->rMax().y, 3.0f);
    // Ellipsoid of the box's proportions: ry = sqrt(3) * 3.
    EXPECT_NEAR(b->rEllipsoid().y, std::sqrt(27.0f), 1e-5f);
    // The half sides are 2, 3 and 0.5, so x gets two thirds of the y radius, about 3.46.
    EXPECT_NEAR(b->rEllipsoid().x, 2.0f / 3.0f * std::sqrt(27.0f), 1e-5f);
    // Half the box diagonal, measured from the centre: z adds 0.5 squared, not 1 squared, and the
    // radius is about 3.64.
    EXPECT_NEAR(b->fRadius, std::sqrt(4.0f + 9.0f + 0.25f), 1e-5f);
    EXPECT_EQ(b->rSizeVector().x, b->fRadius);
    EXPECT_EQ(b->uVertexFormat, VTX_FVF);
}

TEST(VertexBuffer, FlatInYHasNoEllipsoidAndBoundsNeverShrink) {
    auto flat = Buffer(0, 0);
    // The box still has width and depth here, yet without height the ellipsoid has to be zero on
    // the other axes too.
    EXPECT_EQ(flat->rEllipsoid().x, 0.0f);
    EXPECT_EQ(flat->rEllipsoid().z, 0.0f);
    auto b = Buffer(-1, 1);
    // The corners now reach only to 0.5, so a maximum of 1 after the new computation shows that
    // the old bounds are widened and not replaced.
    for (cssVertex& v : b->vertices) v.x *= 0.5f;
    b->vComputeBounds();
    EXPECT_EQ(b->rMax().x, 1.0f);
}

TEST(VertexBuffer, RefusesCountsBeyondItsLimitsAndChecksSetData) {
    cssVertex v{};
    uint16_t i = 0;
    // Only one vertex stands behind the pointer, so the count has to be refused before anything is
    // read through it.
    cssVTX big(VTX_TRIANGLELIST, &v, kVtxMaxVertices + 1, &i, 1, {1, 1, 1});
    EXPECT_EQ(big.iVertexCount(), 0);
    // The index count of 1 would be valid by itself; a bad vertex count must empty both.
    cssVTX negative(VTX_TRIANGLELIST, &v, -4, &i, 1, {1, 1, 1});
    EXPECT_EQ(negative.iIndexCount(), 0);
    auto b = Buffer(0, 1);
    auto more = Quad(5, 6);
    more.push_back(more[0]);
    // The buffer was made for four vertices, so five are refused, while the same number replaces
    // the data in place.
    EXPECT_FALSE(b->bSetData(more.data(), 5, kQuadIndices.data(), 6));
    EXPECT_TRUE(b->bSetData(more.data(), 4, kQuadIndices.data(), 6));
    EXPECT_EQ(b->vertices[0].y, 5.0f);
}

TEST(VertexBuffer, ADeepCopyOwnsItsArraysAndOutlivesItsSource) {
    auto source = Buffer(-1, 1);
    // Gives the source a handler first, so that the null handler of the copy proves it is not
    // taken over.
    source->pCreateUVHandler();
    std::shared_ptr<cssVTX> copy = cssVTX::pDeepCopy(source);
    EXPECT_EQ(copy->pSourceVTX, source);
    EXPECT_EQ(copy->pUVHandler, nullptr);
    EXPECT_TRUE(copy->bOwnsSize);
    EXPECT_NE(copy->pSize, source->pSize);
    EXPECT_EQ(copy->rMax().y, 1.0f);
    copy->vertices[0].x = 42.0f;
    EXPECT_EQ(source->vertices[0].x, -1.0f);
    cssUVHandler* h = copy->pCreateUVAnimation(4, 2, 2, 1, 0, 3, 1.0f);
    source.reset();  // the copy keeps the base coordinates alive
    h->bUpd();
    h->bUpd();
    // The first step shows frame 0 and the second frame 1, which is column 1 of 2: an offset of
    // 0.5 on the base coordinate 1.
    EXPECT_EQ(copy->vertices[1].tu, 1.0f + 0.5f);
}

// Frames shown by successive steps and their results.
std::vector<std::pair<int, int>> Steps(cssUVHandler& h, int n) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; ++i) {
        int r = h.bUpd();
        out.emplace_back(int(h.current_frame), r);
    }
    return out;
}

TEST(UVHandler, StepsForwardAndBackwardThroughTheSheet) {
    cssVTX b;
    cssUVHandler* h = b.pCreateUVAnimation(4, 1, 4, 1, 0, 3, 1.0f);
    // The first step shows the start frame without advancing. Going forward, the result turns 1
    // one step after frame 3 was first shown, and the frame then stays.
    EXPECT_EQ(Steps(*h, 6), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 1}}));
    h->iPlay(0);
    // Going backward, the result is already 1 on the step that arrives at frame 0.
    EXPECT_EQ(Steps(*h, 5), (std::vector<std::pair<int, int>>{{3, 0}, {2, 0}, {1, 0}, {0, 1}, {0, 1}}));
    h->play = 0;
    h->current_frame = 2.0f;
    EXPECT_EQ(h->bUpd(), 1);
    EXPECT_EQ(h->current_frame, 2.0f);
}

// A saved or damaged record may hold any float as the frame and any end
// frame: the cell stays a cell of the sheet's own range of ints, and a frame
// that is no number ends the run at its end frame instead of running on.
TEST(UVHandler, FramesThatAreNoNumberOrOutOfRangeStayDefined) {
    cssVTX b;
    cssUVHandler* h = b.pCreateUVAnimation(4, 1, 4, 1, 0, 3, 1.0f);
    struct Case {
        float frame;
        int row, col;
    };
    // Frames beyond the int range are held at its ends: 2147483647 with 4 frames a row is row
    // 536870911, column 3, and the lowest int is row -536870912, column 0.
    const Case cases[] = {{__builtin_nanf(""), 0, 0}, {3.0e9f, 2147483647 / 4, 3}, {-3.0e9f, -2147483647 / 4 - 1, 0},
                          {__builtin_inff(), 2147483647 / 4, 3}};
    for (const Case& c : cases) {
        h->current_frame = c.frame;
        h->vUpdUV();
        EXPECT_EQ(h->iRow, c.row) << c.frame;
        EXPECT_EQ(h->iCol, c.col) << c.frame;
    }
    // Every ordered comparison with a NaN is false, so a plain end test would never stop it. The
    // largest int is tried as well because a float cannot hold it exactly.
    for (int end : {3, 2147483647}) {
        h->end_frame = end;
        for (int direction : {1, 0}) {
            h->vSetPlay(direction);
            h->current_frame = __builtin_nanf("");
            h->bUpd();
            EXPECT_FALSE(std::isnan(h->current_frame)) << direction << " " << end;
        }
    }
}

TEST(UVHandler, CellOffsetsComeFromTheSourceCoordinates) {
    auto source = Buffer(0, 1);
    auto copy = cssVTX::pDeepCopy(source);
    cssUVHandler* h = copy->pCreateUVHandler();
    h->frames_per_row = 4;
    h->total_rows = 2;
    // Frame 5 with four frames a row is row 1, column 1, hence offsets of 1/4 and 1/2 on the base
    // coordinates (1, 1) of corner 3.
    h->current_frame = 5.0f;
    h->vUpdUV();
    EXPECT_EQ(h->iRow, 1);
    EXPECT_EQ(h->iCol, 1);
    EXPECT_FLOAT_EQ(h->fUOff, 0.25f);
    EXPECT_FLOAT_EQ(h->fVOff, 0.5f);
    EXPECT_FLOAT_EQ(copy->vertices[3].tu, 1.25f);
    EXPECT_FLOAT_EQ(copy->vertices[3].tv, 1.5f);
    // Without a source the coordinates stay.
    auto alone = Buffer(0, 1);
    cssUVHandler* own = alone->pCreateUVHandler();
    own->current_frame = 1.0f;
    own->frames_per_row = 2;
    own->vUpdUV();
    // Frame 1 of two in a row would have moved this coordinate to 1.5.
    EXPECT_EQ(alone->vertices[3].tu, 1.0f);
}

TEST(UVHandler, SavedRecordReadsBackInBothFormsAndKeepsTheEndFrame) {
    for (int flags : {int(STREAM_SAVE), STREAM_SAVE | STREAM_COMPACT}) {
        cssVTX b;
        cssUVHandler* h = b.pCreateUVAnimation(8, 2, 4, 1, 2, 7, 0.5f);
        h->bUpd();
        cssStream out;
        ASSERT_TRUE(out.bOpen(flags, nullptr, STREAM_SEPARATORS));
        h->vSave(out);
        if (!(flags & STREAM_COMPACT)) {
            std::string text(out.pcGetData(), size_t(out.iGetLength()));
            EXPECT_NE(text.find(" frames_per_row: 4"), std::string::npos) << text;
            EXPECT_EQ(text.find("end"), std::string::npos);
        }
        cssStream in;
        ASSERT_TRUE(in.bOpenBuffer(flags & STREAM_COMPACT ? STREAM_LOAD | STREAM_COMPACT : STREAM_LOAD,
                                   out.pcGetData(), size_t(out.iGetLength()), STREAM_SEPARATORS));
        cssVTX other;
        // Starts from values that differ from the saved ones, so a field that was not read shows
        // up; the end frame 99 must survive because the record does not carry it.
        cssUVHandler* g = other.pCreateUVAnimation(1, 1, 1, 0, 0, 99, 1.0f);
        ASSERT_TRUE(g->bLoad(in));
        EXPECT_EQ(g->total_frames, 8);
        EXPECT_EQ(g->frames_per_row, 4);
        EXPECT_EQ(g->start_frame, 2);
        EXPECT_FLOAT_EQ(g->current_frame, h->current_frame);
        EXPECT_FLOAT_EQ(g->frame_rate, 0.5f);
        EXPECT_EQ(g->end_frame, 99);
    }
}

TEST(AngleLimits, WrapAndClampToTheNearerEndAcrossTheGap) {
    // Leaving one end lands exactly on the other, without carrying the excess over: -0.1 gives
    // 6.28, not 6.18.
    EXPECT_FLOAT_EQ(fWrapToLimits(-0.1f, 0.0f, 6.28f), 6.28f);
    EXPECT_FLOAT_EQ(fWrapToLimits(6.3f, 0.0f, 6.28f), 0.0f);
    EXPECT_FLOAT_EQ(fWrapToLimits(3.0f, 0.0f, 6.28f), 3.0f);
    struct Case {
        // The arc runs from b up to c and passes through zero when b is larger. For 6.0 and the
        // arc 0.5 to 2.0, the way through zero to 0.5 is about 0.78, shorter than the 4.0 to 2.0.
        // At 3.0, midway between 1.0 and 5.0, the tie goes to c.
        float a, b, c, want;
    } cases[] = {{1.0f, 0.5f, 2.0f, 1.0f}, {2.5f, 0.5f, 2.0f, 2.0f}, {6.0f, 0.5f, 2.0f, 0.5f},
                 {0.2f, 0.5f, 2.0f, 0.5f}, {3.0f, 5.0f, 1.0f, 1.0f}, {4.5f, 5.0f, 1.0f, 5.0f},
                 {0.5f, 5.0f, 1.0f, 0.5f}, {5.5f, 5.0f, 1.0f, 5.5f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(fClampAngleToArc(c.a, c.b, c.c), c.want) << c.a << " " << c.b << " " << c.c;
}

TEST(MeshPool, MeshesComeFromThePoolAndGoBack) {
    // Compared against the count at the start, since other meshes may already be in use.
    const int used = MeshPool().iUsed;
    auto* m = new cssMesh;
    EXPECT_TRUE(MeshPool().bOwns(m));
    EXPECT_EQ(MeshPool().iUsed, used + 1);
    delete m;
    EXPECT_EQ(MeshPool().iUsed, used);
    EXPECT_EQ(MeshPool().iBlockCount, kMeshPoolBlocks);
}

}  // namespace
