// Fuzz target: the ".tga" loader.
#include "game/shell/device/dibimage.h"

#include <cstdint>
#include <vector>

// Feeds arbitrary bytes to the in-memory TGA loader and, on success, reads the last pixel byte
// through a volatile so the read is kept. That read relies on a successful load leaving pixels
// non-empty, since back() on an empty vector is undefined.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DibImage image;
    if (Dib_bLoadTGAFromMemory(&image, data, size)) {
        volatile BYTE sink = image.pixels.back();
        (void)sink;
    }
    return 0;
}

namespace {
std::vector<uint8_t> tga(int type, int width, int height, int bits, int descriptor, size_t idLength, int mapEntries,
                         int mapBits) {
    std::vector<uint8_t> b(18, 0);
    b[0] = uint8_t(idLength);
    b[1] = mapEntries ? 1 : 0;
    b[2] = uint8_t(type);
    b[5] = uint8_t(mapEntries);
    // The entry count is split low byte first: 256 entries give 0 here below and 1 in this byte.
    b[6] = uint8_t(mapEntries >> 8);
    b[7] = uint8_t(mapEntries ? mapBits : 0);
    b[12] = uint8_t(width);
    b[14] = uint8_t(height);
    b[16] = uint8_t(bits);
    b[17] = uint8_t(descriptor);
    // The ID field and the colour map share one filler run: 3 ID bytes and 256 entries of 24 bits
    // give 771 bytes.
    b.insert(b.end(), idLength + size_t(mapEntries * mapBits / 8), 0x5A);
    b.insert(b.end(), size_t(width * height * bits / 8), 0xC3);
    return b;
}
}  // namespace

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tga(2, 10, 3, 24, 0, 0, 0, 0));
    seeds.push_back(tga(2, 4, 4, 32, 8, 200, 0, 0));
    seeds.push_back(tga(1, 4, 2, 8, 8, 3, 256, 24));
    seeds.push_back(tga(1, 2, 2, 8, 8, 0, 16, 16));
    seeds.push_back(tga(2, 3, 3, 16, 1, 0, 0, 0));
}
