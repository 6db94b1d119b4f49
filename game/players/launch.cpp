#include "game/players/launch.h"

#include "game/bodies/body.h"

void Players_vPlaceLaunchedUnit(cssBodyTransform& unit, const cssBodyTransform& builder) {
    const D3DVECTOR right(builder.RotationMatrix.m[0][0], builder.RotationMatrix.m[0][1],
                          builder.RotationMatrix.m[0][2]);
    const D3DVECTOR at = builder.TranslationVector + right * (builder.fRadiusMax + unit.fRadiusMax + 10.0f);
    vSetWorldPosition(unit, at);
    unit.rPositionOld = at;
    unit.vUpdWorldMatrix();
}
