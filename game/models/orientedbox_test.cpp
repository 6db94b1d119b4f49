// Oriented boxes: the fit from a mesh's first triangle and its bounds, the
// one-axis sweep, and the swept box-box and sphere-box tests over one tick.
#include "game/models/orientedbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/models/mesh.h"
#include "game/models/vtx.h"

namespace {

std::unique_ptr<cssMesh> BoxMesh(const std::vector<D3DVECTOR>& points, const std::vector<uint16_t>& indices) {
    auto mesh = std::make_unique<cssMesh>();
    mesh->pVTX = std::make_shared<cssVTX>();
    for (const D3DVECTOR& p : points) {
        cssVertex v;
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        mesh->pVTX->vertices.push_back(v);
    }
    mesh->pVTX->indices = indices;
    return mesh;
}

// An axis-aligned box of half size h around the origin.
stcOrientedBox CubeBox(float h) {
    stcOrientedBox b;
    b.rMin = D3DVECTOR(-h, -h, -h);
    b.rMax = D3DVECTOR(h, h, h);
    return b;
}

D3DMATRIX Placed(const D3DVECTOR& at) {
    D3DMATRIX m = D3DMatrixIdentity();
    m._41 = at.x;
    m._42 = at.y;
    m._43 = at.z;
    return m;
}

}  // namespace

TEST(OrientedBoxFit, FirstTriangleOrientsTheBoxAndEveryVertexBoundsIt) {
    struct Case {
        const char* name;
        std::vector<D3DVECTOR> points;
        std::vector<uint16_t> indices;
        D3DVECTOR axis0, axis1, axis2;
        D3DVECTOR min, max;
    };
    const D3DVECTOR X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    const Case cases[] = {
        // First edge along +x, third vertex on the +y side: the identity, and
        // a vertex no index names still counts.
        {"x-y triangle", {{1, 1, 1}, {3, 1, 1}, {1, 4, 1}, {-2, 0, 5}}, {0, 1, 2}, X, Y, Z, {-2, 0, 1}, {3, 4, 5}},
        // The first edge along +z, the third vertex on +x: axes z, x, y.
        {"z-x triangle", {{0, 0, 0}, {0, 0, 2}, {1, 0, 0}}, {0, 1, 2}, Z, X, Y, {0, 0, 0}, {2, 1, 0}},
        // Fewer than three indices, or an index past the vertices: identity.
        {"two indices", {{0, 0, 0}, {0, 0, 2}, {1, 5, 0}}, {0, 1}, X, Y, Z, {0, 0, 0}, {1, 5, 2}},
        {"index past the vertices", {{0, 0, 0}, {0, 0, 2}}, {0, 1, 7}, X, Y, Z, {0, 0, 0}, {0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = BoxMesh(c.points, c.indices);
        stcOrientedBox box;
        vFitOrientedBox(box, *mesh);
        const D3DVECTOR axes[3] = {c.axis0, c.axis1, c.axis2};
        for (int r = 0; r < 3; ++r) {
            EXPECT_FLOAT_EQ(box.frame.m[r][0], axes[r].x);
            EXPECT_FLOAT_EQ(box.frame.m[r][1], axes[r].y);
            EXPECT_FLOAT_EQ(box.frame.m[r][2], axes[r].z);
            EXPECT_EQ(box.frame.m[r][3], 0.0f);
        }
        EXPECT_EQ(box.frame.m[3][3], 1.0f);
        EXPECT_FLOAT_EQ(box.rMin.x, c.min.x);
        EXPECT_FLOAT_EQ(box.rMin.y, c.min.y);
        EXPECT_FLOAT_EQ(box.rMin.z, c.min.z);
        EXPECT_FLOAT_EQ(box.rMax.x, c.max.x);
        EXPECT_FLOAT_EQ(box.rMax.y, c.max.y);
        EXPECT_FLOAT_EQ(box.rMax.z, c.max.z);
    }
}

TEST(OrientedBoxFit, EmptyAndDegenerateMeshesGiveNoNaN) {
    // No vertices: the start values stay.
    cssMesh bare;
    stcOrientedBox box;
    vFitOrientedBox(box, bare);
    EXPECT_EQ(box.rMin.x, 9999999.0f);
    EXPECT_EQ(box.rMin.z, 9999999.0f);
    EXPECT_EQ(box.rMax.y, -9999999.0f);
    // Three coincident vertices: the axes stay unnormalised (zero), the box
    // flat, and nothing is NaN.
    auto flat = BoxMesh({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0, 1, 2});
    vFitOrientedBox(box, *flat);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FALSE(std::isnan(box.frame.m[r][c]));
    EXPECT_EQ(box.rMin.x, 0.0f);
    EXPECT_EQ(box.rMax.x, 0.0f);
}

TEST(OrientedBoxSweep, BoxPairsOverOneTick) {
    struct Case {
        const char* name;
        D3DVECTOR atB, moveA, moveB;
        bool hit;
        float time;
    };
    const Case cases[] = {
        {"overlapping at rest", {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, true, 0.0f},
        {"apart at rest", {5, 0, 0}, {0, 0, 0}, {0, 0, 0}, false, 1.0f},
        // 3 apart, closing by 2 in the tick: they touch only after it.
        {"closing too slowly", {5, 0, 0}, {1, 0, 0}, {-1, 0, 0}, false, 1.0f},
        // 3 apart, closing by 6: they meet half way through the tick.
        {"closing", {5, 0, 0}, {3, 0, 0}, {-3, 0, 0}, true, 0.5f},
        {"passing beside", {5, 5, 0}, {3, 0, 0}, {-3, 0, 0}, false, 1.0f},
    };
    const stcOrientedBox box = CubeBox(1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float time = 1.0f;
        EXPECT_EQ(bSweptOrientedBoxes(box, Placed({0, 0, 0}), box, Placed(c.atB), c.moveA, c.moveB, time), c.hit);
        EXPECT_FLOAT_EQ(time, c.time);
    }
    // A later hit does not raise an earlier time.
    float time = 0.25f;
    EXPECT_TRUE(bSweptOrientedBoxes(box, Placed({0, 0, 0}), box, Placed({5, 0, 0}), {3, 0, 0}, {-3, 0, 0}, time));
    EXPECT_EQ(time, 0.25f);
}

TEST(OrientedBoxSweep, OneAxisKeepsTheRunningInterval) {
    D3DVECTOR a[8], b[8];
    vBoxCorners({-1, -1, -1}, {1, 1, 1}, a);
    vBoxCorners({3, -1, -1}, {5, 1, 1}, b);
    // B moves through A and out the other side: in at 0.25, out at 0.75.
    float entry = 0.0f, exit = 1.0f;
    EXPECT_TRUE(bSweepAxisOBB({1, 0, 0}, {0, 0, 0}, {-8, 0, 0}, a, b, entry, exit));
    EXPECT_FLOAT_EQ(entry, 0.25f);
    EXPECT_FLOAT_EQ(exit, 0.75f);
    // Overlapping and parting: the exit is lowered to the parting time.
    vBoxCorners({1, -1, -1}, {3, 1, 1}, b);
    entry = 0.0f;
    exit = 1.0f;
    EXPECT_TRUE(bSweepAxisOBB({1, 0, 0}, {0, 0, 0}, {4, 0, 0}, a, b, entry, exit));
    EXPECT_EQ(entry, 0.0f);
    EXPECT_FLOAT_EQ(exit, 0.0f);
    // Apart by 1e-12 and closing by 1e-9: a closing speed below 1e-8 counts
    // as none.
    vBoxCorners({-1, -1, -1}, {0, 1, 1}, a);
    vBoxCorners({1e-12f, -1, -1}, {1, 1, 1}, b);
    entry = 0.0f;
    exit = 1.0f;
    EXPECT_FALSE(bSweepAxisOBB({1, 0, 0}, {0, 0, 0}, {-1e-9f, 0, 0}, a, b, entry, exit));
}

TEST(OrientedBoxSweep, SpheresAgainstABox) {
    struct Case {
        const char* name;
        D3DVECTOR centre, move;
        float radius;
        bool hit;
        float time;
    };
    const Case cases[] = {
        {"resting inside", {0.5f, 0, 0}, {0, 0, 0}, 0.1f, true, 0.0f},
        {"moving away from outside", {3, 0, 0}, {2, 0, 0}, 0.5f, false, 1.0f},
        {"coming in", {4, 0, 0}, {-4, 0, 0}, 1.0f, true, 0.5f},
        {"falling short", {4, 0, 0}, {-1, 0, 0}, 1.0f, false, 1.0f},
        {"passing above", {4, 3, 0}, {-8, 0, 0}, 1.0f, false, 1.0f},
    };
    const stcOrientedBox box = CubeBox(1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float time = 1.0f;
        EXPECT_EQ(bSweptSphereVsOrientedBox(box, D3DMatrixIdentity(), c.centre, c.radius, c.move, time), c.hit);
        EXPECT_FLOAT_EQ(time, c.time);
    }
}
