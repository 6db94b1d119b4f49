/*
 * Checks the fog factor table's stored factors, distances and offsets against values worked out by
 * hand. Each test uses a table and view of its own, not the shared FogFactors(), so no state
 * passes between them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/bodies/fogfactors.h"

TEST(FogFactors, SetFactorRefusesIndicesOutsideTheTableAndValuesBelowOne) {
    FogFactorTable t;
    // Covers both ends: 31 is the last index and 1.0 the lowest value accepted, with 32, -1, 0.5
    // and NAN just refused.
    struct Case {
        int index;
        float value;
        int result;
    } cases[] = {{32, 2.0f, 0}, {-1, 2.0f, 0}, {3, 0.5f, 0}, {3, NAN, 0}, {31, 1.0f, 1}, {0, 4.5f, 1}};
    for (const Case& c : cases) {
        FogFactorTable before = t;
        EXPECT_EQ(t.bSetFactor(c.index, c.value), c.result) << c.index << " " << c.value;
        if (!c.result) {
            // A refused call must leave all 32 factors alone, not only the one named.
            for (int i = 0; i < FogFactorTable::kFactors; ++i) EXPECT_EQ(t.afFactor[i], before.afFactor[i]);
        }
    }
    EXPECT_EQ(t.afFactor[0], 4.5f);
    t.vReset();
    EXPECT_EQ(t.afFactor[0], 1.0f);
}

TEST(FogFactors, DistanceFromTheViewTheDensityAndTheFactor) {
    FogFactorTable t;
    t.bSetFactor(3, 3.5f);
    FogView v;
    // With these values the depth part is 1000 / 2 * 17 = 8500, the vertical 750 and the
    // horizontal 1000.
    v.fFrontClip = 1000.0f, v.fDepthScale = 2.0f, v.fSlopeX = 1.0f, v.fSlopeY = 0.75f;
    // D = sqrt(8500^2 + 750^2 + 1000^2).
    const float d = std::sqrt(8500.0f * 8500.0f + 750.0f * 750.0f + 1000.0f * 1000.0f);
    // The base is about 8591; halved by the ratio and multiplied by 3.5 it gives about 15035.
    EXPECT_NEAR(t.fGetFogDistance(3, 2.0f, v), 3.5f * d / 2.0f, 0.5f);
    EXPECT_NEAR(t.fLastBase, d, 0.01f);
    // A density above 1 counts as 1; the view's own value is left alone.
    v.fFogDensity = 2.0f;
    EXPECT_NEAR(t.fGetFogDistance(3, 2.0f, v), 3.5f * d / 2.0f, 0.5f);
    EXPECT_EQ(v.fFogDensity, 2.0f);
    v.fFogDensity = 0.5f;
    // Half the density doubles the distance, which cancels the ratio of 2.
    EXPECT_NEAR(t.fGetFogDistance(3, 2.0f, v), 3.5f * d, 1.0f);
    // Capped at the farthest, then times the factor.
    EXPECT_EQ(t.fGetFogDistance(3, 1e-6f, v), 3.5f * FogFactorTable::kFarthest);
    // No fog, or a ratio or depth scale that gives no distance: the farthest times the factor.
    for (float density : {0.0f, -1.0f}) {
        v.fFogDensity = density;
        EXPECT_EQ(t.fGetFogDistance(3, 2.0f, v), 3.5f * FogFactorTable::kFarthest);
    }
    // The density is restored so that the ratio of 0 alone causes the result.
    v.fFogDensity = 1.0f;
    EXPECT_EQ(t.fGetFogDistance(3, 0.0f, v), 3.5f * FogFactorTable::kFarthest);
    v.fDepthScale = 0.0f;
    EXPECT_EQ(t.fGetFogDistance(3, 2.0f, v), 3.5f * FogFactorTable::kFarthest);
}

TEST(FogFactors, TheFogVectorPointsToTheCentreFullBeyondTheWorldAndLessWithin) {
    FogFactorTable t;
    FogView v;
    v.fFrontClip = 1000.0f, v.fDepthScale = 1.0f, v.fWorldSizeFactor = 2.3f;
    // Front clip 1000 over depth scale 1, times 16.
    const float f = 16000.0f;
    v.rCamera = D3DVECTOR(10000000.0f, 0.0f, 0.0f);
    D3DVECTOR o = t.vGetFogVector(v);
    EXPECT_NEAR(o.x, -0.999f * f, 0.01f);
    EXPECT_EQ(o.y, 0.0f);
    // Half of the world size 2.3 * 2500000 = 5750000, so half the offset is expected.
    v.rCamera = D3DVECTOR(0.0f, 0.0f, 2875000.0f);
    o = t.vGetFogVector(v);
    EXPECT_NEAR(o.z, -0.5f * 0.999f * f, 0.01f);
    // At the centre there is no direction to point in, so the offset is zero even with fog.
    v.rCamera = D3DVECTOR(0.0f, 0.0f, 0.0f);
    o = t.vGetFogVector(v);
    EXPECT_EQ(o.z, 0.0f);
    v.rCamera = D3DVECTOR(10000000.0f, 0.0f, 0.0f);
    // The camera is far out again, where the offset was full, so the zero comes from the missing
    // fog.
    v.fFogDensity = 0.0f;
    o = t.vGetFogVector(v);
    EXPECT_EQ(o.x, 0.0f);
}
