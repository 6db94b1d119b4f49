// The POD writer and its shape generators: the library that the qel-pod tool,
// the model tests and the sample-data generator share (the game itself only
// reads PODs).
//
// Geometry follows the Direct3D conventions the device layer emulates:
// left-handed space, row vectors, clockwise front faces seen from outside
// (for a triangle a, b, c the cross product (b - a) x (c - a) points along the
// outward normal), texture origin at the top-left (tv grows downwards).
#pragma once

#include "game/models/pod.h"  // format constants and PodVertex only

#include <cstdint>
#include <string>
#include <vector>

namespace podw {

struct Submesh {
    std::string name;      // at most 31 characters, with its token
    int parent = -1;
    std::string texture;   // 8.3 name, at most 12 characters
    D3DVECTOR attach{0, 0, 0};
    std::vector<PodVertex> vertices;
    std::vector<uint16_t> indices;
};

struct Model {
    std::vector<Submesh> submeshes;
};

// Serialises a model as a version-3 POD (field by field, totals summed).
// False, with a message, for names or textures too long for their fields or a
// submesh beyond 65536 vertices.
bool bWrite(const Model& model, std::vector<unsigned char>& out, std::string& error);
bool bWriteFile(const std::string& path, const Model& model, std::string& error);

// One generated shape. Every shape is made at unit size around the origin
// with its long axis along +z, then scaled by `size`, turned so that +z lies
// along `axis` ('x', 'y' or 'z') and moved to `at`.
//   box       cube of edge 1
//   sphere    UV sphere of radius 1 (segments around, rings pole to pole)
//   lumpy     sphere whose radius varies by `amount` with a seeded noise
//   quad      square of edge 1 facing +z
//   cone      base of radius 1 at z = -0.5, apex at z = +0.5
//   cylinder  radius 1 from z = -0.5 to +0.5, with caps
//   torus     ring of radius 1 around z, tube radius `tube`
//   wedge     box whose +z end narrows to a horizontal edge (hulls, wings)
struct Shape {
    std::string kind;
    D3DVECTOR at{0, 0, 0};
    D3DVECTOR size{1, 1, 1};
    char axis = 'z';
    int segments = 16;
    int rings = 8;
    uint32_t seed = 1;
    float amount = 0.3f;
    float tube = 0.25f;
    float uvScale = 1.0f;  // texture repeats
    float sweep = 0.0f;    // points move back (-z) by sweep x their distance from the middle along x
};

// Appends the shape's geometry to the submesh (indices offset past what it
// holds). False with a message for an unknown kind or bad parameters.
bool bGenerate(const Shape& shape, Submesh& into, std::string& error);

// Reads the text description of a model:
//   # comment
//   submesh NAME [parent=N] [texture=FILE.BMP] [attach=x,y,z]
//   shape KIND [at=x,y,z] [size=x,y,z] [axis=x|y|z] [segments=N] [rings=N]
//         [seed=N] [amount=F] [tube=F] [uv=F] [sweep=F]
// Every "shape" line adds to the submesh above it.
bool bParseDescription(const std::string& text, Model& model, std::string& error);

// The seeded noise of the lumpy shapes and textures, in [-1, 1].
float fNoise3(float x, float y, float z, uint32_t seed);

}  // namespace podw
