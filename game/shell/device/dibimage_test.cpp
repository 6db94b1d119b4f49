/*
 * Tests the picture code from stride arithmetic up to the search for files on disk. The in-memory
 * tests build a ".bmp" or ".tga" with makeBmp or makeTga, load it through loadBmp or loadTga, and
 * compare rows, colours or the last-error code. The header refusal tests start from a file that
 * loads and apply one corruption per case, so a wrong result points at a single rule. The DibFiles
 * fixture adds a temporary folder for each test and resets the global switch and folder prefix
 * afterwards.
 */
#include "game/shell/device/dibimage.h"

#include "game/foundation/big_file.h"
#include "game/shell/config/settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using Bytes = std::vector<BYTE>;

// Like put32, overwrites bytes that must already exist; neither helper grows the vector.
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = BYTE(v >> (8 * i));
}
// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not run
// into the sign of an int.
uint32_t get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// A ".bmp" file built field by field: header, `tableEntries` colours, then the
// given pixel bytes.
Bytes makeBmp(int width, int height, int bits, const Bytes& pixels, uint32_t compression = BI_RGB,
              uint32_t tableEntries = 0, int32_t sizeImage = -1) {
    const uint32_t offset = 54 + 4 * tableEntries;
    Bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(offset + pixels.size()));
    put32(b, 10, offset);
    put32(b, 14, 40);
    put32(b, 18, uint32_t(width));
    put32(b, 22, uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, uint32_t(bits));
    put32(b, 30, compression);
    // A negative argument stands for the real pixel byte count. Run-length files pass 0 instead,
    // because the loader compares any other value with the unpacked size.
    put32(b, 34, sizeImage < 0 ? uint32_t(pixels.size()) : uint32_t(sizeImage));
    put32(b, 46, tableEntries);
    // The three channels get different multiples, so a swapped channel shows: entry 3 is blue 3,
    // green 6, red 9.
    for (uint32_t i = 0; i < tableEntries; ++i) {
        b[54 + 4 * i] = BYTE(i);          // blue
        b[54 + 4 * i + 1] = BYTE(i * 2);  // green
        b[54 + 4 * i + 2] = BYTE(i * 3);  // red
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// A ".tga" file: 18-byte header, identification, colour map, pixels.
Bytes makeTga(int type, int width, int height, int bits, int descriptor, const Bytes& pixels, size_t idLength = 0,
              int mapEntries = 0, int mapBits = 24) {
    Bytes b(18, 0);
    b[0] = BYTE(idLength);
    // Without map entries both the map type and the entry size stay 0.
    b[1] = mapEntries ? 1 : 0;
    b[2] = BYTE(type);
    put16(b, 5, uint32_t(mapEntries));
    b[7] = BYTE(mapEntries ? mapBits : 0);
    put16(b, 12, uint32_t(width));
    put16(b, 14, uint32_t(height));
    b[16] = BYTE(bits);
    b[17] = BYTE(descriptor);
    for (size_t i = 0; i < idLength; ++i) b.push_back(BYTE(0xEE));
    // Map bytes count up from 0, so with 3-byte entries, entry 1 holds 3, 4, 5.
    for (int i = 0; i < mapEntries * (mapBits / 8); ++i) b.push_back(BYTE(i));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

bool loadBmp(DibImage& image, const Bytes& file) { return Dib_bLoadBMPFromMemory(&image, file.data(), file.size()); }
bool loadTga(DibImage& image, const Bytes& file) { return Dib_bLoadTGAFromMemory(&image, file.data(), file.size()); }

Bytes rowOf(const DibImage& image, int y, size_t n) { return Bytes(image.row(y), image.row(y) + n); }

TEST(DibImage, StrideIsRoundedToFourBytes) {
    struct Case {
        int width, bits, stride;
    };
    // The cases sit on both sides of the rounding: 5 pixels at 4 bits are 20 bits and fit in 4
    // bytes, while 9 pixels are 36 bits and need 8.
    const Case cases[] = {{3, 24, 12}, {33, 1, 8}, {10, 24, 32}, {1, 32, 4}, {5, 4, 4}, {9, 4, 8}, {3, 8, 4}, {3, 16, 8}};
    for (const Case& c : cases) EXPECT_EQ(Dib_iGetStride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
    DibImage image;
    ASSERT_TRUE(Dib_bCreate(&image, 33, 2, 1));
    EXPECT_EQ(Dib_iGetStride(&image), 8);
    EXPECT_EQ(image.header.biHeight, -2);
    EXPECT_EQ(image.header.biSizeImage, 16u);
    EXPECT_EQ(image.colours.size(), 2u);
    EXPECT_TRUE(Dib_bDestroy(&image));
    // The first call cleared bValid, so there is nothing left to destroy.
    EXPECT_FALSE(Dib_bDestroy(&image));
}

// The drawing side: GDI draws into the image's own pixels whatever their
// depth, and the image stretches onto another context.
TEST(DibImage, DrawingContextDrawsIntoThePixelsAndStretchesOut) {
    // Counted before any context is made; the comparison after the loop shows that every context
    // made in it was deleted again.
    const int live = qel::gdi::liveObjects();
    // Dib_bCreate reads 2^bits triples, so the 1-bit image takes just black and white, and the
    // 4-bit one the first sixteen.
    BYTE palette[256 * 3] = {0, 0, 0, 255, 255, 255, 0, 0, 255};  // black, white, red (blue, green, red), black...
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        DibImage img;
        ASSERT_TRUE(Dib_bCreate(&img, 6, 4, bits, bits <= 8 ? palette : nullptr)) << bits;
        HDC dc = Dib_hGetDC(&img);
        ASSERT_NE(dc, nullptr) << bits;
        EXPECT_EQ(Dib_hGetDC(&img), dc);  // one context per image
        SetPixel(dc, 5, 0, RGB(255, 255, 255));
        SetPixel(dc, 0, 3, RGB(250, 250, 250));  // the nearest entry for indexed images
        EXPECT_EQ(GetPixel(dc, 5, 0), RGB(255, 255, 255)) << bits;
        EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0)) << bits;
        // Row 0 of the pixels is the top row.
        if (bits == 8) { EXPECT_EQ(img.row(0)[5], 1); }
        // Pixel 5 of a 24-bit row starts at byte 5 * 3 = 15.
        if (bits == 24) { EXPECT_EQ(img.row(0)[15], 255); }
        // The left pixel of a pair sits in the high half of the byte. The grey drawn at (0, 3) is
        // not in the palette, and white, entry 1, is the nearest to it.
        if (bits == 4) { EXPECT_EQ(img.row(3)[0] >> 4, 1); }
        // Stretched twice as large onto a 32-bit canvas.
        std::vector<uint32_t> canvas(size_t(12) * 8, 0x00808080u);
        qel::gdi::Pixels px;
        px.data = canvas.data();
        px.width = 12;
        px.height = 8;
        px.pitch = 48;
        HDC to = qel::gdi::createDC(px);
        RECT src{0, 0, 6, 4}, dst{0, 0, 12, 8};
        Dib_vStretchRectToDC(&img, &src, to, &dst);
        // At twice the size, image pixel (5, 0) covers columns 10 and 11 of canvas rows 0 and 1,
        // pixel (4, 0) covers columns 8 and 9, and pixel (0, 3) reaches down to (0, 7).
        EXPECT_EQ(GetPixel(to, 11, 1), RGB(255, 255, 255)) << bits;
        EXPECT_EQ(GetPixel(to, 9, 1), RGB(0, 0, 0)) << bits;
        // The grey is stored differently at different depths, so the test asks only that it is not
        // black.
        EXPECT_NE(GetPixel(to, 0, 7), RGB(0, 0, 0)) << bits;
        EXPECT_TRUE(Dib_iStretchToDC(&img, to, 6, 4));  // at its own size
        // Drawn at (6, 4), image pixel (5, 0) lands on (11, 4).
        EXPECT_EQ(GetPixel(to, 11, 4), RGB(255, 255, 255)) << bits;
        qel::gdi::deleteDC(to);
        // A bottom-up image still draws by picture rows.
        ASSERT_TRUE(Dib_bFlipRows(&img));
        dc = Dib_hGetDC(&img);
        // The flip moved this pixel to the last memory row. Fetching the context again aims it
        // there with a negative pitch, so the coordinates still mean the same picture pixel.
        EXPECT_EQ(GetPixel(dc, 5, 0), RGB(255, 255, 255)) << bits;
        ASSERT_TRUE(Dib_bFlipRows(&img));
        // DibDC's copy constructor ignores its source, so the copy starts with a null handle and
        // makes its own context on first use.
        DibImage copy = img;  // a copy does not share the context
        EXPECT_NE(Dib_hGetDC(&copy), dc);
        EXPECT_TRUE(Dib_bDestroy(&img));  // the context goes with the image
        // The destroy has already deleted this context, hence -1. The copy still has its own, so
        // releasing that one returns 0.
        EXPECT_EQ(Dib_iReleaseDC(&img), -1);
        EXPECT_EQ(Dib_iReleaseDC(&copy), 0);
    }
    EXPECT_EQ(qel::gdi::liveObjects(), live);
    DibImage empty;
    EXPECT_EQ(Dib_hGetDC(&empty), nullptr);
}

TEST(DibImage, BottomUpBmpLoadsTopDown) {
    // 3 x 2 at 24 bits: 12-byte rows. The file's first row is the picture's bottom.
    Bytes pixels(24, 0);
    // The two rows use separate ranges, 10 to 18 and 50 to 58, so swapped rows cannot compare
    // equal. The last 3 bytes of each 12-byte row are padding and stay 0.
    for (int i = 0; i < 9; ++i) pixels[size_t(i)] = BYTE(10 + i);       // bottom row
    for (int i = 0; i < 9; ++i) pixels[size_t(12 + i)] = BYTE(50 + i);  // top row
    DibImage image;
    ASSERT_TRUE(loadBmp(image, makeBmp(3, 2, 24, pixels)));
    EXPECT_EQ(image.header.biHeight, -2);
    EXPECT_EQ(rowOf(image, 0, 9), Bytes(pixels.begin() + 12, pixels.begin() + 21));
    EXPECT_EQ(rowOf(image, 1, 9), Bytes(pixels.begin(), pixels.begin() + 9));

    // A top-down file keeps its order.
    ASSERT_TRUE(loadBmp(image, makeBmp(3, -2, 24, pixels)));
    EXPECT_EQ(rowOf(image, 0, 9), Bytes(pixels.begin(), pixels.begin() + 9));
}

TEST(DibImage, EightBitBmpTakesItsColourTable) {
    Bytes pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    DibImage image;
    ASSERT_TRUE(loadBmp(image, makeBmp(4, 2, 8, pixels, BI_RGB, 4)));
    // The file brings 4 colours, but an 8-bit image has a table of 256; the rest stay black.
    ASSERT_EQ(image.colours.size(), 256u);
    EXPECT_EQ(image.colours[3].rgbRed, 9);
    EXPECT_EQ(image.colours[3].rgbGreen, 6);
    EXPECT_EQ(image.colours[3].rgbBlue, 3);
    EXPECT_EQ(image.colours[4].rgbRed, 0);  // beyond the file's four colours
    // The second row in the file is the picture's top row.
    EXPECT_EQ(rowOf(image, 0, 4), (Bytes{3, 2, 1, 0}));
}

TEST(DibImage, Rle8DecodesFromTheBottomRow) {
    const Bytes rle = {3, 7, 0, 0, 2, 9, 0, 1};
    DibImage image;
    ASSERT_TRUE(loadBmp(image, makeBmp(4, 2, 8, rle, BI_RLE8, 256, 0)));
    EXPECT_EQ(rowOf(image, 1, 4), (Bytes{7, 7, 7, 0}));  // bottom
    EXPECT_EQ(rowOf(image, 0, 4), (Bytes{9, 9, 0, 0}));  // top

    // The compressed size in the image-size field is refused (the data padded
    // so that it differs from the 8 bytes of the unpacked rows).
    Bytes padded = rle;
    // The padded file is first loaded with an image size of 0. That shows the two bytes after the
    // end-of-bitmap code do no harm, so the refusal that follows comes from the size field, 10
    // against 8.
    padded.insert(padded.end(), {0, 0});
    ASSERT_TRUE(loadBmp(image, makeBmp(4, 2, 8, padded, BI_RLE8, 256, 0)));
    SetLastError(0);
    EXPECT_FALSE(loadBmp(image, makeBmp(4, 2, 8, padded, BI_RLE8, 256, int32_t(padded.size()))));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_FALSE(image.bValid);

    // Delta and literal runs (odd literal padded to even).
    const Bytes escapes = {0, 2, 1, 1, 0, 3, 4, 5, 6, 0, 0, 1};
    // The skip moves from the start of the bottom row to x = 1 on the top row. The literal then
    // puts 4, 5, 6 in columns 1 to 3 and drops its padding byte.
    ASSERT_TRUE(loadBmp(image, makeBmp(4, 2, 8, escapes, BI_RLE8, 256, 0)));
    EXPECT_EQ(rowOf(image, 1, 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(rowOf(image, 0, 4), (Bytes{0, 4, 5, 6}));
}

TEST(DibImage, Rle8RefusesEveryBrokenRule) {
    // All streams are read as a 4 x 2 image. In the second case x is 3 after the first run, and 3
    // + 2 passes the width of 4. In "delta above the top" decoding starts on row 1, and 1 - 2 is
    // negative. Two ends of line take the row from 1 to -1, where no pixel may follow.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"run past the row", {5, 1, 0, 1}},
        {"runs adding up past the row", {3, 1, 2, 1, 0, 1}},
        {"literal past the row", {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}},
        {"delta past the right edge", {0, 2, 5, 0, 0, 1}},
        {"delta above the top", {0, 2, 0, 2, 0, 1}},
        {"pixels after the end of line on the top row", {0, 0, 0, 0, 1, 1, 0, 1}},
        {"no end-of-bitmap code", {2, 1, 0, 0}},
        {"cut inside a pair", {2, 1, 0}},
        {"cut inside a delta", {0, 2, 1}},
        {"literal longer than the data", {0, 4, 1, 2}},
    };
    for (const auto& [what, rle] : cases) {
        DibImage image;
        // Cleared for each case, so the code left by the previous refusal cannot pass for this
        // one.
        SetLastError(0);
        EXPECT_FALSE(loadBmp(image, makeBmp(4, 2, 8, rle, BI_RLE8, 256, 0))) << what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << what;
        // These files pass the header checks and fail while decoding, after the image was created,
        // so this shows that the half-filled image was thrown away.
        EXPECT_FALSE(image.bValid) << what;
    }
}

// A handful of bytes claiming a vast image is refused before the image is
// made; the same stream with a height its bytes can reach loads.
TEST(DibImage, Rle8ClaimedSizeIsCheckedAgainstTheData) {
    const Bytes rle = {0, 2, 0, 255, 0, 2, 0, 255, 1, 7, 0, 1};  // two skips of 255 rows, one pixel
    DibImage image;
    SetLastError(0);
    // The 12 bytes can reach at most 1 + 255 * 3 + 6 = 772 rows: 9987 is above that, 600 below.
    EXPECT_FALSE(loadBmp(image, makeBmp(16384, 9987, 8, rle, BI_RLE8, 256, 0)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_FALSE(image.bValid);
    ASSERT_TRUE(loadBmp(image, makeBmp(4, 600, 8, rle, BI_RLE8, 256, 0)));
    // Decoding starts on row 599, and two skips of 255 rows end on row 89.
    EXPECT_EQ(rowOf(image, 599 - 510, 4), (Bytes{7, 0, 0, 0}));
}

TEST(DibImage, BmpHeaderChecksRefuseBadFiles) {
    // Rows of 2 pixels at 24 bits are 6 bytes padded to 8, so the file has 16 pixel bytes and
    // stores 16 as its image size.
    const Bytes good = makeBmp(2, 2, 24, Bytes(16, 0x55));
    DibImage image;
    ASSERT_TRUE(loadBmp(image, good));
    // Limits are tested one step outside: 20001 and -20001 against a side limit of 20000, a stored
    // size of 54 equal to the pixel offset, an image size of 15 against 16, and 53 bytes where the
    // headers need 54.
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
        {"shorter than the headers", [](Bytes& b) { b.resize(53); }},
        {"not BM", [](Bytes& b) { b[1] = 'A'; }},
        {"pixel offset not below the stored size", [](Bytes& b) { put32(b, 2, 54); }},
        {"header size 12", [](Bytes& b) { put32(b, 14, 12); }},
        {"width 0", [](Bytes& b) { put32(b, 18, 0); }},
        {"width negative", [](Bytes& b) { put32(b, 18, uint32_t(-2)); }},
        {"width 20001", [](Bytes& b) { put32(b, 18, 20001); }},
        {"height 0", [](Bytes& b) { put32(b, 22, 0); }},
        {"height -2^31", [](Bytes& b) { put32(b, 22, 0x80000000u); }},
        {"height 20001", [](Bytes& b) { put32(b, 22, 20001); }},
        {"height -20001", [](Bytes& b) { put32(b, 22, uint32_t(-20001)); }},
        {"2 bits per pixel", [](Bytes& b) { put16(b, 28, 2); }},
        {"run-length 4 bits", [](Bytes& b) { put32(b, 30, 2); }},
        {"run-length 8 with 24 bits", [](Bytes& b) { put32(b, 30, BI_RLE8); }},
        {"bit fields", [](Bytes& b) { put32(b, 30, 3); }},
        {"wrong image size", [](Bytes& b) { put32(b, 34, 15); }},
        {"pixels missing", [](Bytes& b) { b.pop_back(); }},
        {"colour table claimed but absent", [](Bytes& b) { put32(b, 46, 0x40000000u); }},
    };
    for (const auto& [what, corrupt] : cases) {
        // Each case corrupts a fresh copy, so the changes do not add up.
        Bytes file = good;
        corrupt(file);
        SetLastError(0);
        EXPECT_FALSE(loadBmp(image, file)) << what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << what;
    }
    EXPECT_TRUE(loadBmp(image, makeBmp(2, 2, 24, Bytes(16, 0x55), BI_RGB, 0, 0)));  // image size 0 is allowed
}

TEST(DibImage, TgaRowsAreCopiedLastRowFirst) {
    // 24 bits, width 10: 30-byte source rows, 32-byte image rows.
    const int w = 10, h = 3;
    // ".tga" rows have no padding, so the 90 bytes 0 to 89 are all different and any misplaced row
    // shows.
    Bytes pixels(size_t(w * 3 * h));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = BYTE(i);
    DibImage image;
    ASSERT_TRUE(loadTga(image, makeTga(2, w, h, 24, 0, pixels)));
    EXPECT_EQ(image.stride(), 32);
    for (int y = 0; y < h; ++y) {
        // Image row 0 comes from file row 2, which starts at byte 60.
        const auto src = pixels.begin() + (h - 1 - y) * 30;
        EXPECT_EQ(rowOf(image, y, 30), Bytes(src, src + 30)) << y;
        EXPECT_EQ(image.row(y) - image.row(0), 32 * y);
        EXPECT_EQ(image.row(y)[30], 0);  // padding stays clear
    }
}

TEST(DibImage, TgaIdentificationLengthIsUnsigned) {
    // An identification of 200 bytes (a negative number as a signed byte) is skipped whole.
    Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};  // 2 x 1 at 32 bits
    DibImage image;
    ASSERT_TRUE(loadTga(image, makeTga(2, 2, 1, 32, 8, pixels, 200)));
    EXPECT_EQ(rowOf(image, 0, 8), pixels);
    // An identification running past the end of the file is refused.
    Bytes cut = makeTga(2, 2, 1, 32, 8, pixels, 255);
    // The header still claims 255 identification bytes, which puts the pixels at byte 273, while
    // the file now ends at 118.
    cut.resize(18 + 100);
    EXPECT_FALSE(loadTga(image, cut));
}

TEST(DibImage, TgaColourMapsBecomeThePalette) {
    const Bytes pixels = {0, 1, 2, 1};  // 2 x 2 indices
    DibImage image;
    // The map follows a 3-byte identification, so its start has to be found from the header and
    // not taken as byte 18.
    ASSERT_TRUE(loadTga(image, makeTga(1, 2, 2, 8, 8, pixels, 3, 256, 24)));
    ASSERT_EQ(image.colours.size(), 256u);
    EXPECT_EQ(image.colours[1].rgbBlue, 3);  // map bytes count up from 0
    EXPECT_EQ(image.colours[1].rgbGreen, 4);
    EXPECT_EQ(image.colours[1].rgbRed, 5);
    // The indices 0, 1 come first in the file and form the bottom row; 2, 1 form the top row.
    EXPECT_EQ(rowOf(image, 0, 2), (Bytes{2, 1}));

    // 16-bit entries are expanded from 5-5-5.
    Bytes file = makeTga(1, 1, 1, 8, 8, {0}, 0, 1, 16);
    // Together the two bytes make the little-endian value 0x7C1F: red 31, green 0, blue 31. Each
    // 31 must widen to 255, not 248.
    file[18] = 0x1F;  // blue 31
    file[19] = 0x7C;  // red 31
    ASSERT_TRUE(loadTga(image, file));
    EXPECT_EQ(image.colours[0].rgbBlue, 255);
    EXPECT_EQ(image.colours[0].rgbGreen, 0);
    EXPECT_EQ(image.colours[0].rgbRed, 255);
}

TEST(DibImage, TgaHeaderChecksRefuseBadFiles) {
    const Bytes good = makeTga(2, 2, 2, 24, 0, Bytes(12, 7));
    DibImage image;
    ASSERT_TRUE(loadTga(image, good));
    // The good file is 30 bytes long: 18 of header and 12 of unpadded pixels. In the last case
    // 1000 map entries of 3 bytes would put the pixels at byte 3018, far beyond the end.
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
        {"shorter than the header", [](Bytes& b) { b.resize(17); }},
        {"run-length true colour (type 10)", [](Bytes& b) { b[2] = 10; }},
        {"grey scale (type 3)", [](Bytes& b) { b[2] = 3; }},
        {"colour map type 2", [](Bytes& b) { b[1] = 2; }},
        {"map entries of 15 bits", [](Bytes& b) { b[1] = 1; b[7] = 15; }},
        {"width 0", [](Bytes& b) { put16(b, 12, 0); }},
        {"height 20001", [](Bytes& b) { put16(b, 14, 20001); }},
        {"12 bits per pixel", [](Bytes& b) { b[16] = 12; }},
        {"descriptor 8 at 24 bits", [](Bytes& b) { b[17] = 8; }},
        {"descriptor with the top-left origin bit", [](Bytes& b) { b[17] = 0x20; }},
        {"pixels missing", [](Bytes& b) { b.pop_back(); }},
        {"a colour map the file does not hold", [](Bytes& b) { b[1] = 1; b[7] = 24; put16(b, 5, 1000); }},
    };
    for (const auto& [what, corrupt] : cases) {
        Bytes file = good;
        corrupt(file);
        SetLastError(0);
        EXPECT_FALSE(loadTga(image, file)) << what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << what;
    }
    // The accepted descriptor depends on the depth: 8 is wrong at 24 bits above but required here,
    // and the next line needs 1 at 16 bits.
    EXPECT_FALSE(loadTga(image, makeTga(2, 1, 1, 32, 0, Bytes(4))));  // 32 bits needs descriptor 8
    EXPECT_TRUE(loadTga(image, makeTga(2, 1, 1, 16, 1, Bytes(2))));
}

// Gives each test an empty folder of its own. The name contains the test's name and the process
// id, so tests running in several processes at once do not share files.
class DibFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = stdfs::temp_directory_path() /
              ("qel_dib_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        // A process id can come round again, so anything left under the same name is removed
        // first.
        stdfs::remove_all(dir);
        stdfs::create_directories(dir);
    }
    void TearDown() override {
        BigFile_Close(nullptr);
        // Both are globals that later tests in the same process would otherwise inherit, changing
        // where they look for files.
        g_Settings.Object.flag_seekharddrive = 0;
        CurrentTextureFolder.clear();
        stdfs::remove_all(dir);
    }
    // A file that cannot be opened yields an empty vector, which the size checks in the tests then
    // catch.
    static Bytes readAll(const stdfs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void writeAll(const stdfs::path& p, const Bytes& b) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    stdfs::path dir;
};

TEST_F(DibFiles, SavedBmpHasTheExpectedSizeAndLoadsBack) {
    DibImage image;
    ASSERT_TRUE(Dib_bCreate(&image, 64, 64, 24));
    // Bytes vary along the row and from one row to the next, so shifted or swapped rows would be
    // noticed.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 3; ++x) image.row(y)[x] = BYTE(x * 7 + y);
    const stdfs::path path = dir / "logo.bmp";
    ASSERT_TRUE(Dib_bSaveBMP(&image, path.c_str()));
    const Bytes file = readAll(path);
    // 64 pixels of 3 bytes make 192-byte rows without padding: 64 * 192 = 12288, plus 54 for the
    // headers.
    ASSERT_EQ(file.size(), 12342u);
    EXPECT_EQ(get32(file, 2), 12342u);
    EXPECT_EQ(get32(file, 10), 54u);
    EXPECT_EQ(int32_t(get32(file, 22)), 64);  // bottom-up in the file
    EXPECT_EQ(get32(file, 38), 4724u);
    EXPECT_EQ(get32(file, 42), 4724u);
    EXPECT_EQ(image.header.biHeight, -64);  // the image itself stays top-down

    DibImage back;
    ASSERT_TRUE(Dib_bLoadBMP(&back, path.c_str()));
    // Rows are reversed once on saving and once on loading, so the pixel blocks must match byte
    // for byte.
    EXPECT_EQ(back.pixels, image.pixels);

    // 8 bits with a palette: the colour table goes along.
    BYTE palette[256 * 3];
    for (int i = 0; i < 256 * 3; ++i) palette[i] = BYTE(255 - i % 256);
    DibImage indexed;
    ASSERT_TRUE(Dib_bCreate(&indexed, 5, 3, 8, palette));
    indexed.row(2)[4] = 77;
    ASSERT_TRUE(Dib_bSaveBMP(&indexed, (dir / "indexed.bmp").c_str()));
    // 5 pixels at 8 bits are padded to 8-byte rows, and 256 colours take 1024 bytes.
    EXPECT_EQ(readAll(dir / "indexed.bmp").size(), 54u + 1024u + 8u * 3u);
    ASSERT_TRUE(Dib_bLoadBMP(&back, (dir / "indexed.bmp").c_str()));
    EXPECT_EQ(back.pixels, indexed.pixels);
    EXPECT_EQ(back.colours[10].rgbRed, indexed.colours[10].rgbRed);

    // The parent folder does not exist, so the save has to fail and say so.
    EXPECT_FALSE(Dib_bSaveBMP(&image, (dir / "no folder" / "x.bmp").c_str()));
}

TEST_F(DibFiles, PackedCopyIsBottomUp) {
    DibImage image;
    ASSERT_TRUE(Dib_bCreate(&image, 1, 2, 32));
    image.row(0)[0] = 1;  // top
    image.row(1)[0] = 2;  // bottom
    size_t size = 0;
    ASSERT_TRUE(Dib_bCopyPacked(&image, nullptr, &size));
    // 40 bytes of header, no colour table at 32 bits, and two rows of 4 bytes.
    EXPECT_EQ(size, 48u);
    Bytes packed(size);
    // One byte short must be refused. A separate variable keeps `size` correct for the call that
    // should succeed.
    size_t small = size - 1;
    EXPECT_FALSE(Dib_bCopyPacked(&image, packed.data(), &small));
    ASSERT_TRUE(Dib_bCopyPacked(&image, packed.data(), &size));
    // The height field lies at byte 8 of the packed header and is positive, so the bottom row with
    // its 2 comes first, at byte 40, and the top row follows at 44.
    EXPECT_EQ(int32_t(get32(packed, 8)), 2);
    EXPECT_EQ(packed[40], 2);
    EXPECT_EQ(packed[44], 1);

    ASSERT_TRUE(Dib_bFlipRows(&image));
    EXPECT_EQ(image.header.biHeight, 2);
    // Unlike packing, the flip reorders the image's own memory: row 0 now holds the former bottom
    // row, and the positive height says so.
    EXPECT_EQ(image.row(0)[0], 2);
}

TEST_F(DibFiles, SearchOrderFollowsTheSeekHardDriveSwitch) {
    DibImage looseImage, memberImage;
    ASSERT_TRUE(Dib_bCreate(&looseImage, 2, 2, 24));
    // The first pixel byte marks the source: 1 for the loose file, 2 for the archive member. Both
    // are saved as pic.bmp, because the archive search goes by base name.
    looseImage.row(0)[0] = 1;
    ASSERT_TRUE(Dib_bCreate(&memberImage, 2, 2, 24));
    memberImage.row(0)[0] = 2;
    stdfs::create_directories(dir / "packed");
    ASSERT_TRUE(Dib_bSaveBMP(&looseImage, (dir / "pic.bmp").c_str()));
    ASSERT_TRUE(Dib_bSaveBMP(&memberImage, (dir / "packed" / "pic.bmp").c_str()));
    const std::string archive = (dir / "textures.res").string();
    ASSERT_TRUE(BigFile_bPackFile((dir / "packed" / "pic.bmp").c_str(), archive.c_str()));
    ASSERT_NE(BigFile_Open(archive.c_str()), nullptr);

    const std::string loosePath = (dir / "pic.bmp").string();
    DibImage image;
    ASSERT_TRUE(Dib_bLoadBMP(&image, loosePath.c_str()));  // the archive member wins
    EXPECT_EQ(image.row(0)[0], 2);
    EXPECT_EQ(OpenArchives.pcLastFoundArchive, archive);
    EXPECT_EQ(OpenArchives.apNormal[0]->members[0].pData, nullptr);  // freed after loading

    // Only the switch changes; both pictures are still available under the same name, so the
    // result shows the order of the search.
    g_Settings.Object.flag_seekharddrive = 1;
    ASSERT_TRUE(Dib_bLoadBMP(&image, loosePath.c_str()));  // the loose file wins
    EXPECT_EQ(image.row(0)[0], 1);
    // The name is cleared as the search begins, and the loose file is found before the archives
    // are asked.
    EXPECT_EQ(OpenArchives.pcLastFoundArchive, "");

    // Neither an archive member nor the plain name: the texture folder prefix.
    g_Settings.Object.flag_seekharddrive = 0;
    stdfs::create_directories(dir / "art");
    ASSERT_TRUE(Dib_bSaveBMP(&looseImage, (dir / "art" / "only.bmp").c_str()));
    // The prefix is put in front of the name as it stands, so the separator has to be part of it.
    CurrentTextureFolder = (dir / "art").string() + "\\";
    ASSERT_TRUE(Dib_bLoadBMP(&image, "only.bmp"));
    EXPECT_EQ(image.row(0)[0], 1);

    SetLastError(0);
    EXPECT_FALSE(Dib_bLoadBMP(&image, "nowhere.bmp"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The image still held the previous picture when this load began. It is emptied before the
    // search, so a missing file does not leave the old picture behind.
    EXPECT_FALSE(image.bValid);
}

}  // namespace
