// The generated models of the sample data set: one effect card of each
// generator type 0 to 7 and the sample star field, with the textures they
// name (effect sheets and star textures), so that viewers and the game find
// every texture a generated model asks for.
#pragma once

#include "game/models/generate.h"
#include "tools/qel-pod/samples.h"

#include <cstdint>
#include <vector>

namespace podw {

struct SampleGenerated {
    int type;             // 0 to 7
    const char* source;   // the source name the submesh names are built from
    const char* texture;
    uint32_t flags;       // submesh mask
    int frames, rows;     // the texture sheet (type 3: `sheets`)
    GeneratedSheets sheets;
};
// One sample per generator type, in type order.
const std::vector<SampleGenerated>& SampleGeneratedModels();

// The 13 star types of the sample star field: four small types, a big
// nebula sheet and a lightning type.
void vSampleStarTypes(StarType (&types)[kStarTypeCount]);

// The effect sheets and star textures the two above name.
std::vector<SampleTexture> SampleGeneratedTextures();

}  // namespace podw
