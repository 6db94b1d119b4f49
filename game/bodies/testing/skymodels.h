// The sky made in code: the star field's model with its star part and two
// lightning parts, the scene's star types set for a test while a
// SkyStarTypes lives (all big, 16 frames in 4 rows, type 6 flashing), and a
// view to see the sky and the fog from.
#pragma once

#include "game/bodies/bodymodel.h"
#include "game/bodies/starfield.h"
#include "game/scene/viewport.h"

cssBodyModel StarFieldModel();

class SkyStarTypes {
public:
    SkyStarTypes();
    ~SkyStarTypes();
    SkyStarTypes(const SkyStarTypes&) = delete;
    SkyStarTypes& operator=(const SkyStarTypes&) = delete;

private:
    StarType m_Saved[kSceneStarTypes];
};

// A camera at the world's centre looking along z, drawn into a 320 x 240
// scene whose view cone has the slopes 1 (across) and 0.75 (up).
struct CentreView {
    cssCamera camera;
    cssScene view{0, 0, 320, 240};
    CentreView();
};
