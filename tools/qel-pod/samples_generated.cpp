#include "tools/qel-pod/samples_generated.h"

#include "game/models/submask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace podw {

namespace {

// A sheet of `cells` x `cells` frames, each a radial glow that grows frame by
// frame (frame 0 top left, rows left to right).
std::vector<unsigned char> vSheet(int size, int cells, float r, float g, float b) {
    const int cell = size / cells;
    return Bmp24(size, size, [=](int x, int y) {
        const int frame = (y / cell) * cells + x / cell;
        const float grow = 0.35f + 0.65f * float(frame + 1) / float(cells * cells);
        const float dx = (float(x % cell) + 0.5f) / float(cell) - 0.5f, dy = (float(y % cell) + 0.5f) / float(cell) - 0.5f;
        const float k = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy) / grow);
        return rgb(r * k, g * k, b * k);
    });
}

// A star: a soft point, a bright core in a faint halo. Small stars are
// triangles whose corners take the texture's top middle and bottom corners,
// so the point sits at the centre of that triangle's inscribed circle
// (0.5, 0.711) and stays inside it (radius 0.289): round, never cut by an edge.
std::vector<unsigned char> vStar(int size, float r, float g, float b, float halo) {
    return Bmp24(size, size, [=](int x, int y) {
        const float dx = (float(x) + 0.5f) / float(size) - 0.5f, dy = (float(y) + 0.5f) / float(size) - 0.7113249f;
        const float d = std::sqrt(dx * dx + dy * dy) / 0.28f;
        const float core = std::max(0.0f, 1.0f - 2.5f * d), glow = std::max(0.0f, 1.0f - d);
        const float k = std::min(1.0f, core * 1.4f + halo * glow * glow);
        return rgb(r * k, g * k, b * k);
    });
}

// A lightning sheet: a jagged bright line per frame, 4 frames in 2 rows.
std::vector<unsigned char> vLightning(int size) {
    const int cell = size / 2;
    return Bmp24(size, size, [=](int x, int y) {
        const int frame = (y / cell) * 2 + x / cell, cx = x % cell, cy = y % cell;
        const float wave = float(cell) * 0.5f + float(cell) * 0.18f * std::sin(float(cy) * 0.4f + float(frame) * 1.7f);
        const float d = std::fabs(float(cx) - wave);
        const float k = std::max(0.0f, 1.0f - d / 3.0f);
        return rgb(0.7f * k, 0.8f * k, 1.0f * k);
    });
}

GeneratedSheets BeamSheets() {
    GeneratedSheets s;
    s.iFrames[0] = 4, s.iRows[0] = 2;
    s.iFrames[1] = 4, s.iRows[1] = 2;
    s.iFrames[2] = 4, s.iRows[2] = 2;
    std::snprintf(s.acTexture2, sizeof s.acTexture2, "%s", "BEAMTIP.BMP");
    return s;
}

}  // namespace

const std::vector<SampleGenerated>& SampleGeneratedModels() {
    static const std::vector<SampleGenerated> models = {
        {0, "RING1", "RING1.BMP", SUBMASK_SPRITE, 0, 0, {}},
        {1, "FLASH", "EXPL.BMP", SUBMASK_SPRITE, 16, 4, {}},
        {2, "EXPL1", "EXPL.BMP", SUBMASK_SPRITE, 16, 4, {}},
        {3, "BEAM1", "BEAM.BMP", SUBMASK_SPRITE, 0, 0, BeamSheets()},
        {4, "SHOCK1", "IMPACT.BMP", SUBMASK_SPRITE, 16, 4, {}},
        {5, "BLAST1", "FX_BURS3.BMP", SUBMASK_SPRITE, 0, 0, {}},
        {6, "TRAIL1", "FX_BURS3.BMP", SUBMASK_SPRITE, 0, 0, {}},
        {7, "SHOCK2", "IMPACT.BMP", SUBMASK_SPRITE, 16, 4, {}},
    };
    return models;
}

void vSampleStarTypes(StarType (&types)[kStarTypeCount]) {
    for (StarType& t : types) t = StarType{};
    const float weights[4] = {1.0f, 0.45f, 0.2f, 0.08f};
    for (int t = 0; t < kFirstBigStarType; ++t) {
        std::snprintf(types[t].acTexture, sizeof types[t].acTexture, "STAR%d.BMP", t);
        types[t].fSize = 0.6f + 0.35f * float(t);
        types[t].fWeight = weights[t];
    }
    StarType& nebula = types[4];
    std::snprintf(nebula.acTexture, sizeof nebula.acTexture, "%s", "NEBULA.BMP");
    nebula.fSize = 18.0f;
    nebula.fWeight = 2;
    nebula.iFrames = 16;
    nebula.iRows = 4;
    nebula.fFrameRate = 0.25f;  // a frame every four updates
    nebula.bRandomStart = 1;
    StarType& lightning = types[5];
    std::snprintf(lightning.acTexture, sizeof lightning.acTexture, "%s", "LTNG.BMP");
    lightning.fSize = 9.0f;
    lightning.fWeight = 1;
    lightning.bLightning = 1;
    lightning.fLightningElevationMin = 0.2f;
    lightning.fLightningElevationMax = 0.6f;
    lightning.fLightningAzimuth = 1.2f;
    lightning.iFrames = 4;
    lightning.iRows = 2;
    lightning.fFrameRate = 12.0f;
    // A bolt that starts shown flickers through its frames quickly; one that
    // starts hidden steps slowly.
    lightning.fRateRange[0][0] = 0.5f, lightning.fRateRange[0][1] = 1.0f;
    lightning.fRateRange[1][0] = 0.1f, lightning.fRateRange[1][1] = 0.25f;
}

std::vector<SampleTexture> SampleGeneratedTextures() {
    std::vector<SampleTexture> t;
    t.push_back({"RING1.BMP", Bmp24(64, 64, [](int x, int y) {
                     const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
                     const float d = std::fabs(std::sqrt(dx * dx + dy * dy) - 24.0f);
                     const float k = std::max(0.0f, 1.0f - d / 6.0f);
                     return rgb(0.5f * k, 0.7f * k, 1.0f * k);
                 })});
    t.push_back({"EXPL.BMP", vSheet(128, 4, 1.0f, 0.6f, 0.2f)});
    t.push_back({"IMPACT.BMP", vSheet(128, 4, 0.6f, 0.8f, 1.0f)});
    t.push_back({"BEAM.BMP", vSheet(64, 2, 0.3f, 1.0f, 0.5f)});
    t.push_back({"BEAMTIP.BMP", vSheet(64, 2, 0.8f, 1.0f, 0.8f)});
    // Blaster streaks read only the left strip of their texture (u up to a
    // quarter): hot at the head, fading along the bolt.
    t.push_back({"FX_BURS3.BMP", Bmp24(32, 32, [](int x, int y) {
                     const float across = std::max(0.0f, 1.0f - float(x) / 12.0f), along = 1.0f - float(y) / 40.0f;
                     const float k = std::max(0.25f, across) * along;
                     return rgb(1.0f * k, 0.9f * k, 0.4f * k);
                 })});
    const float tint[4][3] = {{1.0f, 1.0f, 1.0f}, {1.0f, 0.9f, 0.7f}, {0.7f, 0.8f, 1.0f}, {1.0f, 0.6f, 0.5f}};
    const float halo[4] = {0.25f, 0.4f, 0.55f, 0.7f};  // larger stars shine wider
    for (int s = 0; s < kFirstBigStarType; ++s)
        t.push_back({"STAR" + std::to_string(s) + ".BMP", vStar(32, tint[s][0], tint[s][1], tint[s][2], halo[s])});
    t.push_back({"NEBULA.BMP", vSheet(128, 4, 0.6f, 0.3f, 0.8f)});
    t.push_back({"LTNG.BMP", vLightning(64)});
    return t;
}

}  // namespace podw
