// The fog factor table: turns the fog density and the camera's view into
// the distance and offset at which the view-attached fog and the star fields
// are drawn. Factor 0 is the view-attached fog's, factor k + 1 the star
// field's of serial k. Drawing only: the world never reads it.
#pragma once

#include <cstdint>

#include "platform/math/d3dtypes.h"

// What of the world and the camera's view the table reads: the fog density
// (0 or less: no fog; above 1 counts as 1), the world size factor, the
// camera's front clip distance and position, and the view's horizontal and
// vertical cone slopes and depth scale.
struct FogView {
    float fFogDensity = 1.0f;
    float fWorldSizeFactor = 2.3f;
    float fFrontClip = 1000.0f;
    float fSlopeX = 1.0f;
    float fSlopeY = 0.75f;
    float fDepthScale = 1.0f;
    D3DVECTOR rCamera{0.0f, 0.0f, 0.0f};
};

class FogFactorTable {
public:
    static constexpr int kFactors = 32;
    // The farthest anything is drawn.
    static constexpr float kFarthest = 2500000.0f;

    float afFactor[kFactors];
    float fLastBase = 0.0f;  // the last base distance computed

    FogFactorTable() { vReset(); }
    // Every factor 1.0 (a world is destroyed).
    void vReset();
    // Refuses (0) an index outside 0..31 or a value below 1.0; else stores it (1).
    int bSetFactor(int index, float value);
    // The distance of factor `index` for the depth ratio of a model: the
    // base distance of the view over the ratio and the density, at most the
    // farthest, times the factor. Without fog (or with a ratio or depth
    // scale that gives no distance) the farthest times the factor.
    float fGetFogDistance(int index, float ratio, const FogView& view);
    // The offset from the camera towards the world's centre at which the fog
    // and the star fields sit: zero without fog.
    D3DVECTOR vGetFogVector(const FogView& view) const;
};

// The one table of the game.
FogFactorTable& FogFactors();

class cssCamera;
class cssScene;
// The view the table reads for a camera drawn into a scene: the world's fog
// density and world size factor, the camera's front clip distance and
// position, the scene's cone slopes (a view without a scene has the default
// field of view). Our views have no depth scale of their own: 1.
FogView FogViewOf(const cssCamera* camera, const cssScene* view);
// The view's slopes: x / z and y / z at the edges of its field of view.
void vGetViewSlopes(const cssScene* view, float* sx, float* sy);
// The view test of one box in the camera's frame (centre and half extents)
// against a view cone of slopes sx and sy: 0 outside, 1 wholly inside, 2
// partly inside. The fog and the star fields test their meshes with it.
int iViewConeTest(const D3DVECTOR& centre, const D3DVECTOR& half, float sx, float sy);
class cssBody;
// The same for a box of a body's model: its centre turned, scaled and placed
// by the body and brought into the camera's frame, its half extents scaled.
int iBodyBoxInViewCone(const cssBody& body, const D3DVECTOR& lo, const D3DVECTOR& hi, const cssCamera& camera,
                       float sx, float sy);
