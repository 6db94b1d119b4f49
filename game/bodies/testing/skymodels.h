// The sky made in code: the star field's model with its star part and two
// lightning parts, and the scene's star types set for a test while a
// SkyStarTypes lives (all big, 16 frames in 4 rows, type 6 flashing).
#pragma once

#include "game/bodies/bodymodel.h"
#include "game/bodies/starfield.h"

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
