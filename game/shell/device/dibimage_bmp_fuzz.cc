// Fuzz target: the ".bmp" loader (uncompressed and 8-bit run-length).
#include "game/shell/device/dibimage.h"

#include <cstdint>
#include <vector>

// An image that loads is also packed, first asking for the size and then copying, so the rows and
// colour table the loader built are read back as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DibImage image;
    if (Dib_bLoadBMPFromMemory(&image, data, size)) {
        size_t packed = 0;
        Dib_bCopyPacked(&image, nullptr, &packed);
        std::vector<BYTE> out(packed);
        Dib_bCopyPacked(&image, out.data(), &packed);
    }
    return 0;
}

namespace {
// Leaves the image-size field at 0, which the loader takes as not stated, and all colour entries
// black.
std::vector<uint8_t> bmp(int width, int height, int bits, uint32_t compression, uint32_t colours,
                         const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> b(54 + 4 * colours, 0);
    // Stores the low n bytes of v, lowest first.
    auto put = [&b](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, uint32_t(b.size() + pixels.size()), 4);
    put(10, uint32_t(b.size()), 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, uint32_t(bits), 2);
    put(30, compression, 4);
    put(46, colours, 4);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}
}  // namespace

// Uncompressed seeds need pixel bytes for whole padded rows: 3 pixels at 24 bits make 12-byte
// rows, so two rows take 24 bytes, and 33 pixels at 1 bit make 8-byte rows, so two take 16.
void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(bmp(4, 2, 8, BI_RLE8, 4, {3, 7, 0, 0, 2, 9, 0, 1}));
    seeds.push_back(bmp(4, 3, 8, BI_RLE8, 2, {0, 2, 1, 1, 0, 3, 4, 5, 6, 0, 0, 2, 1, 0, 0, 0, 1}));
    seeds.push_back(bmp(3, 2, 24, BI_RGB, 0, std::vector<uint8_t>(24, 0x33)));
    seeds.push_back(bmp(33, -2, 1, BI_RGB, 2, std::vector<uint8_t>(16, 0xA5)));
    seeds.push_back(bmp(3, 2, 4, BI_RGB, 0, std::vector<uint8_t>(8, 0x12)));
    // A few run-length bytes claiming 16384 x 9987 pixels (once allocated in
    // full before decoding), and a stream of long skips that does load.
    seeds.push_back(bmp(16384, 9987, 8, BI_RLE8, 0, {0, 2, 0, 255, 0, 2, 0, 255, 1, 7, 0, 1}));
    seeds.push_back(bmp(4, 600, 8, BI_RLE8, 2, {0, 2, 0, 255, 0, 2, 0, 255, 1, 7, 0, 1}));
}
