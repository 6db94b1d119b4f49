// The sample models of the data set and the textures they name: a fighter, a
// heavy fighter, a destroyer and a space port for races 0 and 1, four
// asteroids, a planet, a sun, the effect models of beams, shield flashes,
// explosions and impacts, and the empty placeholder "dummy.pod".
#pragma once

#include "tools/qel-pod/podwrite.h"

#include <string>
#include <vector>

namespace podw {

struct SampleModel {
    std::string file;         // "lfgt01.pod"
    std::string description;  // in the text form of bParseDescription
};
const std::vector<SampleModel>& SampleModels();
// The POD bytes of the first `count` sample models (seeds of the fuzz targets).
std::vector<std::vector<uint8_t>> SampleModelFiles(size_t count);

struct SampleTexture {
    std::string file;  // "LFGT01.BMP"
    std::vector<unsigned char> bmp;
};
// Every texture the sample models name (glow maps and the damage decals
// included), as 24-bit ".BMP" files.
std::vector<SampleTexture> SampleTextures();

// 0xRRGGBB of three channels 0 to 1 (clamped).
uint32_t rgb(float r, float g, float b);

// A 24-bit BMP file of a top-down picture; pixel(x, y) gives 0xRRGGBB.
template <class F>
std::vector<unsigned char> Bmp24(int width, int height, F pixel);
std::vector<unsigned char> Bmp24Pixels(int width, int height, const std::vector<uint32_t>& rgbTopDown);

template <class F>
std::vector<unsigned char> Bmp24(int width, int height, F pixel) {
    std::vector<uint32_t> rgb(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rgb[size_t(y) * size_t(width) + size_t(x)] = pixel(x, y);
    return Bmp24Pixels(width, height, rgb);
}

}  // namespace podw
