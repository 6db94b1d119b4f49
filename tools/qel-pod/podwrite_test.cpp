/*
 * Checks the generator, parser and writer through their public functions. Models are parsed from
 * text or filled in by hand, and the results are examined as raw bytes or as vertices and indices.
 * The layout test spells out its offsets as numbers instead of taking them from the format
 * constants, so a change to a field's size shows up as a failure.
 */
#include "tools/qel-pod/podwrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using Bytes = std::vector<unsigned char>;

// Puts the value together byte by byte, so it works at odd offsets and on hosts of either byte
// order.
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
float lef(const Bytes& b, size_t at) {
    uint32_t v = le32(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Uses a quad (4 vertices, 6 indices) and a box (24 and 36), so that the totals differ from each
// submesh's own counts and the second submesh starts behind real data.
TEST(PodWrite, LayoutIsExactToTheByte) {
    podw::Model m;
    std::string error;
    ASSERT_TRUE(podw::bParseDescription("submesh HULL01_S01 parent=-1 texture=HULL.BMP attach=1,2,3\nshape quad\n"
                                        "submesh FIN01*S01 parent=0 texture=FIN.BMP\nshape box\n",
                                        m, error))
        << error;
    Bytes b;
    ASSERT_TRUE(podw::bWrite(m, b, error));
    // Four bytes are compared, so the zero after the tag counts too.
    EXPECT_EQ(std::memcmp(b.data(), "PD3", 4), 0);
    EXPECT_EQ(le32(b, 36), 4u + 24u);  // totals summed
    EXPECT_EQ(le32(b, 40), 6u + 36u);
    EXPECT_EQ(le32(b, 44), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[60]), "HULL01_S01");
    EXPECT_EQ(le32(b, 60 + 32), 0xFFFFFFFFu);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[60 + 36]), "HULL.BMP");
    // 49 is name 32 + parent 4 + texture 13.
    EXPECT_EQ(le32(b, 60 + 49), 4u);  // unaligned counts
    EXPECT_EQ(le32(b, 60 + 53), 6u);
    // The attach point follows the two counts and 16 zero bytes: 49 + 8 + 16 = 73, with z 8 bytes
    // further on.
    EXPECT_EQ(lef(b, 60 + 73), 1.0f);
    EXPECT_EQ(lef(b, 60 + 81), 3.0f);
    // 60 + 97 + 128 + 12 = 297 is the start of the second submesh; the whole file comes to 1234
    // bytes.
    const size_t second = 60 + 97 + 4 * 32 + 6 * 2;
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[second]), "FIN01*S01");
    EXPECT_EQ(b.size(), second + 97 + 24 * 32 + 36 * 2);
}

TEST(PodWrite, BadDescriptionsAndModelsAreRefused) {
    const char* texts[] = {
        "shape box\n",                               // before any submesh
        "submesh A_B\nshape blob\n",                 // unknown shape
        "submesh A_B\nshape box size=1,2\n",         // two components
        "submesh A_B\nshape sphere segments=2\n",    // too few
        "submesh A_B\nshape box axis=w\n",
        "submesh A_B colour=red\n",
        "mesh A_B\n",
    };
    for (const char* t : texts) {
        podw::Model m;
        std::string error;
        EXPECT_FALSE(podw::bParseDescription(t, m, error)) << t;
        // The parser's messages begin with the line number, including those passed on from
        // bGenerate.
        EXPECT_NE(error.find("line"), std::string::npos) << t;
    }
    podw::Model m;
    std::string error;
    Bytes b;
    // Hand-made submeshes reach bWrite's own checks without the parser. Each just exceeds a limit:
    // 32 characters where 31 fit, 13 where 12 fit, and index 1 with a single vertex.
    m.submeshes.push_back({std::string(32, 'A'), -1, "", {0, 0, 0}, {}, {}});
    EXPECT_FALSE(podw::bWrite(m, b, error));
    m.submeshes[0] = {"A_B", -1, "LONGNAME1.BMP", {0, 0, 0}, {}, {}};
    EXPECT_FALSE(podw::bWrite(m, b, error));
    m.submeshes[0] = {"A_B", -1, "A.BMP", {0, 0, 0}, {PodVertex{}}, {1}};
    EXPECT_FALSE(podw::bWrite(m, b, error));
}

// Every shape: indices in range, unit normals, and clockwise front faces seen
// from outside (the cross product of each triangle along its normals).
TEST(PodWrite, ShapesFaceOutwardsWithClockwiseFronts) {
    for (const char* kind : {"box", "sphere", "lumpy", "quad", "cone", "cylinder", "torus", "wedge"})
        for (char axis : {'x', 'y', 'z'}) {
            SCOPED_TRACE(std::string(kind) + " " + axis);
            podw::Shape s;
            s.kind = kind;
            s.axis = axis;
            s.at = {1, 2, 3};
            // The negative z turns each shape inside out, so this passes only if bGenerate
            // reorders the corners and flips the normals to match.
            s.size = {0.5f, 2, -1.5f};  // a mirroring scale too
            podw::Submesh sub;
            std::string error;
            ASSERT_TRUE(podw::bGenerate(s, sub, error)) << error;
            ASSERT_FALSE(sub.indices.empty());
            for (uint16_t i : sub.indices) ASSERT_LT(i, sub.vertices.size());
            for (const PodVertex& v : sub.vertices)
                EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-4f);
            int wrong = 0;
            for (size_t t = 0; t + 2 < sub.indices.size(); t += 3) {
                const PodVertex &a = sub.vertices[sub.indices[t]], &b = sub.vertices[sub.indices[t + 1]],
                                &c = sub.vertices[sub.indices[t + 2]];
                const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
                const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
                const float along = cx * (a.nx + b.nx + c.nx) + cy * (a.ny + b.ny + c.ny) + cz * (a.nz + b.nz + c.nz);
                // Adds 1 when the comparison holds. Triangles without area, as at the tip of a
                // cone, give about 0 and are not meant to count.
                wrong += along < 0;
            }
            EXPECT_EQ(wrong, 0);
            // Closed convex shapes: normals point away from the middle.
            if (std::string(kind) == "box" || std::string(kind) == "sphere" || std::string(kind) == "cylinder") {
                int inward = 0;
                // The middle is (1, 2, 3), the value of at, so each position is taken relative to
                // it before the dot product with its normal.
                for (const PodVertex& v : sub.vertices)
                    inward += (v.x - 1) * v.nx + (v.y - 2) * v.ny + (v.z - 3) * v.nz < 0;
                EXPECT_EQ(inward, 0);
            }
        }
}

TEST(PodWrite, LumpyShapesFollowTheirSeed) {
    auto rock = [](uint32_t seed) {
        podw::Shape s;
        s.kind = "lumpy";
        s.seed = seed;
        podw::Submesh sub;
        std::string error;
        podw::bGenerate(s, sub, error);
        return sub.vertices;
    };
    EXPECT_EQ(rock(7), rock(7));
    // This also guards the line above: two empty results would be equal there but fail here.
    EXPECT_NE(rock(7), rock(8));
}

}  // namespace
