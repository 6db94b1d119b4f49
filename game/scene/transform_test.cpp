/*
 * Checks the transform parts and the projection on small cases with known results. Angles are
 * turned into matrices and back, points go through a translation and its inverse, and the
 * projection's setters are tried inside and outside their limits. Tests that write to g_Settings
 * hold a SceneConfigGuard, because constructors and the default field of view read those shared
 * settings. A tolerance of 0 marks values that must match exactly.
 */
#include "game/scene/motion/transform.h"

#include "game/foundation/vecmath.h"
#include "game/scene/projection.h"
#include "game/scene/motion/rotation.h"
#include "game/scene/testing/testsupport_test.h"
#include "game/scene/motion/translation.h"
#include "game/scene/motion/worldtransform.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

TEST(TransformBase, DefaultsAndSettingsAtConstruction) {
    SceneConfigGuard guard;
    cssTranslation lone;
    EXPECT_EQ(lone.fMass, 1.0f);
    EXPECT_EQ(lone.fRadiusMax, 1.0f);
    // Each component is 1/sqrt(3), so the vector has length 1, equal to fRadiusMax.
    EXPECT_VEC_NEAR(lone.rRadius, 0.5773503f, 0.5773503f, 0.5773503f, 0.0f);
    EXPECT_EQ(lone.iListLevel, -1);
    EXPECT_EQ(lone.bIsAccelerated, 1);
    cssWorldTransform w;
    EXPECT_VEC_NEAR(w.rRadius, 1.0f, 1.0f, 1.0f, 0.0f);  // the scaling part sets it
    // The setting is read when a part is constructed: the rotation built next sees 0, while the
    // earlier translation keeps 1.
    g_Settings.Bodies.body_acceleration = 0;
    cssRotation later;
    EXPECT_EQ(later.bIsAccelerated, 0);
    EXPECT_EQ(lone.bIsAccelerated, 1);  // built earlier: keeps its value
}

TEST(TransformBase, MatrixRotateYOnIdentity) {
    D3DMATRIX m = D3DMatrixIdentity();
    MatrixRotateY(&m, kHalfPi);
    // With points as row vectors, the third row sends +z to +x and the first row sends +x to -z.
    const float want[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], want[r][c], 1e-7f) << r << "," << c;
}

TEST(TransformBase, EulerFromMatrixRoundTripsTheRotationBuilders) {
    D3DVECTOR out{};
    const D3DMATRIX id = D3DMatrixIdentity();
    EulerFromMatrix(&out, &id, EULER_XYZ_R);
    EXPECT_VEC_NEAR(out, 0, 0, 0, 0.0f);
    // Angles -> matrix (X, Y, Z order) -> angles with code 21, and the Y X Z
    // order with code 17; negative angles come back wrapped.
    const D3DVECTOR cases[] = {D3DVECTOR(0.3f, 0.0f, 0.0f), D3DVECTOR(0.0f, 0.7f, 0.0f), D3DVECTOR(0.0f, 0.0f, 1.1f),
                               D3DVECTOR(0.4f, 1.0f, 0.2f), D3DVECTOR(6.0f, 5.5f, 0.1f)};
    // In the last case 6.0 and 5.5 are the wrapped forms of about -0.283 and -0.783, so it passes
    // only if negative results are brought into 0 to 2 pi.
    for (const D3DVECTOR& a : cases) {
        cssRotation r(a);
        r.vGetEulerAngles(&out, EULER_XYZ_R);
        EXPECT_VEC_NEAR(out, a.x, a.y, a.z, 2e-5f);
        // The angles are set again and the matrix rebuilt in the other order, since the
        // constructor's matrix only suits the first check.
        r.RotationVector = a;
        r.vUpdRotationMatrixYXZ();
        r.vGetEulerAngles(&out, EULER_YXZ_R);
        EXPECT_VEC_NEAR(out, a.x, a.y, a.z, 2e-5f);
    }
}

TEST(TransformBase, PointTransformsThroughTheMatrix) {
    cssTranslation t;
    t.TranslationVector = D3DVECTOR(1, 2, 3);
    t.vUpdTranslationMatrix();
    D3DVECTOR p(1, 1, 1), out{};
    t.vTransformPoint(&out, &p);
    EXPECT_VEC_NEAR(out, 2, 3, 4, 0.0f);
    t.vInverseTransformPoint(&p, &out);
    EXPECT_VEC_NEAR(p, 1, 1, 1, 1e-6f);
    D3DMATRIX m = D3DMatrixIdentity();
    // Starting from identity, the product is the translation itself, so _42 holds its y value, 2.
    t.vPostMultiply(&m);
    EXPECT_EQ(m._42, 2.0f);
}

TEST(Projection, DefaultsSettersAndFieldOfViewClamp) {
    SceneConfigGuard guard;
    cssProjection p;
    EXPECT_EQ(p.fGetNearPlane(), 1.0f);
    EXPECT_EQ(p.fGetFarPlane(), 100000.0f);
    EXPECT_EQ(p.fGetFOV(), 0.92677f);
    EXPECT_EQ(p.fAspect, 1.0f);
    EXPECT_NEAR(p.ProjectionMatrix._34, 1.0f, 0.0f);
    const D3DMATRIX before = p.ProjectionMatrix;
    // 0.5 lies below the near plane of 1.0 and is ignored; 1.5 lies beyond it and is accepted.
    p.vSetFarPlane(0.5f);
    EXPECT_EQ(p.fGetFarPlane(), 100000.0f);
    p.vSetFarPlane(1.5f);
    EXPECT_EQ(p.fGetFarPlane(), 1.5f);
    p.vSetNearPlane(0.5f);
    EXPECT_EQ(p.ProjectionMatrix, before);  // not rebuilt until asked
    p.vUpdMatrix();
    EXPECT_NE(p.ProjectionMatrix, before);

    g_Settings.Scene.field_of_vision = 1.2f;
    // Returns 0 when the value does not change. With -1 the value comes from the settings, here
    // 1.2, and the change is reported as 1.
    EXPECT_EQ(p.iSetFOV(p.fGetFOV()), 0);
    EXPECT_EQ(p.iSetFOV(-1.0f), 1);
    EXPECT_EQ(p.fGetFOV(), 1.2f);
    p.iSetFOV(0.01f);
    EXPECT_EQ(p.fGetFOV(), kFOVMin);
    p.iSetFOV(3.2f);
    EXPECT_EQ(p.fGetFOV(), kFOVMax);
    p.iSetFOV(kFOVMin);
    EXPECT_EQ(p.fGetFOV(), kFOVMin);
}

}  // namespace
