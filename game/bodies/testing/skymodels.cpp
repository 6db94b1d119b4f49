/*
 * Provides a star field model, temporary star types and a fixed view for sky tests. SkyStarTypes
 * changes a table shared by the whole program and puts the saved copy back when it ends, so
 * overlapping objects must end in reverse order.
 */
#include "game/bodies/testing/skymodels.h"

#include <algorithm>
#include <iterator>

#include "game/bodies/testing/effectmodels.h"

cssBodyModel StarFieldModel() {
    cssBodyModel m;
    m.name = "STAR";
    m.fRadius = 1.0f;
    m.nodes = {MakeHolderNode("STAR01", {MESHALIAS_NONE}, {-1, -1, -1}, {1, 1, 1}),
               MakeHolderNode("LTNG01", {MESHALIAS_UV}, {0, 0, 0}, {0, 0, 0}),
               MakeHolderNode("LTNG02", {MESHALIAS_UV}, {0, 0, 0}, {0, 0, 0})};
    // The indices follow the node order above: 1 and 2 are the lightning parts.
    m.nodes[1].partName = "LTNG01|S01";
    m.nodes[2].partName = "LTNG32|S01";
    return m;
}

SkyStarTypes::SkyStarTypes() {
    std::copy(std::begin(cssStarField3D::StarTypes()), std::end(cssStarField3D::StarTypes()), m_Saved);
    for (StarType& t : cssStarField3D::StarTypes()) {
        t.bLightning = 0;
        t.fSize = 50.0f;
        t.iFrames = 16;
        t.iRows = 4;
        t.fLightningElevationMin = -0.5f;
        t.fLightningElevationMax = 0.5f;
        t.fLightningAzimuth = 6.0f;
        t.fRateRange[0][0] = 0.5f;
        t.fRateRange[0][1] = 2.0f;
    }
    // Must come after the loop, which clears the flag for every type.
    cssStarField3D::StarTypes()[6].bLightning = 1;
}

SkyStarTypes::~SkyStarTypes() {
    std::copy(std::begin(m_Saved), std::end(m_Saved), cssStarField3D::StarTypes());
}

CentreView::CentreView() {
    camera.TranslationVector = D3DVECTOR(0.0f, 0.0f, 0.0f);
    camera.mView = D3DMatrixIdentity();
    view.fTanHalfFov = 1.0f;
    // 240 / 320 = 0.75, so the slopes match the scene's shape and pixels are square.
    view.fTanHalfFovY = 0.75f;
}
