// A small software renderer for qel-pod: a shaded, textured picture of a
// loaded mesh set, drawn with the Direct3D conventions (left-handed, clockwise
// front faces, back faces culled), so that a wrong winding shows at once.
#pragma once

#include "game/models/pod.h"

#include <functional>
#include <vector>

namespace podw {

// texture(name, bmp) fills the bytes of a 24-bit ".BMP" or returns false.
using TextureSource = std::function<bool(const char*, std::vector<unsigned char>&)>;
// The picture as a 24-bit BMP file; yaw and pitch in degrees.
std::vector<unsigned char> RenderPicture(const cssObjMesh& mesh, int width, int height, float yaw, float pitch,
                                         const TextureSource& texture);

}  // namespace podw
