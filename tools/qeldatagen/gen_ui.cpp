// The interface archive and the logo archive of the sample data (see gen_ui.h).
#include "tools/qeldatagen/gen_ui.h"

#include "game/foundation/big_file.h"
#include "game/shell/device/dibimage.h"
#include "platform/fs/fs.h"
#include "platform/base/byteorder.h"
#include "platform/gdi/glyphs5x7.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {


constexpr int kSide = 256;
// Whole cells only: 21 cells take 252 of the 256 pixels, and the last 4 columns stay empty.
constexpr int kPerRow = kSide / kGenFontCellWidth;  // 21

// Valid for codes from 32 up. 'A' is 65, so i is 33, which gives column 12 of row 1 and the corner
// (144, 16). The table and the bitmap both take their cells from here, which keeps them in step.
void cellOf(int code, int& x, int& y) {
    const int i = code - 32;
    x = (i % kPerRow) * kGenFontCellWidth;
    y = (i / kPerRow) * kGenFontCellHeight;
}

void put32(std::vector<unsigned char>& v, size_t at, int32_t value) {
    qel::writeLE32(&v[at], uint32_t(value));
}

// A ".bmp" file of a top-down image, through the image module's packed copy.
std::vector<unsigned char> bmpFile(const DibImage& image) {
    // The first call has no buffer and only asks for the size; the second fills the space after
    // the 14-byte file header.
    size_t packed = 0;
    if (!Dib_bCopyPacked(&image, nullptr, &packed)) return {};
    std::vector<unsigned char> file(14 + packed, 0);
    if (!Dib_bCopyPacked(&image, file.data() + 14, &packed)) return {};
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<int32_t>(file.size()));
    // Offset of the pixels: file header, 40-byte info header and 4 bytes per palette entry. A
    // 24-bit image has no palette, so this is 54.
    put32(file, 10, static_cast<int32_t>(14 + 40 + 4 * image.colours.size()));
    return file;
}

void setPixel(DibImage& img, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Pixels are stored blue first, three bytes each. There is no range check, so the image must
    // be 24 bits deep and the callers keep x and y inside it.
    BYTE* p = img.row(y) + x * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

}  // namespace

// Builds 256 entries of 16 bytes, each holding left, top, right and bottom as little-endian 32-bit
// values, indexed directly by character code.
std::vector<unsigned char> GenFontTable() {
    std::vector<unsigned char> table(4096, 0);
    for (int code = 0; code < 256; ++code) {
        const size_t at = static_cast<size_t>(code) * 16;
        if (code < 32 || code > 126) {
            // A bottom of -1 with the other three left at zero marks a code without a glyph; the
            // font parser turns it into a width of -1.
            put32(table, at + 12, -1);
            continue;
        }
        int x, y;
        cellOf(code, x, y);
        put32(table, at, x);
        put32(table, at + 4, y);
        put32(table, at + 8, x + kGenFontCellWidth);
        put32(table, at + 12, y + kGenFontCellHeight);
    }
    return table;
}

// Works in three passes: glyph pixels into a coverage map, a soft edge around them, then the map
// into the image. The 95 glyphs fill five rows of cells, so everything below pixel row 80 stays
// black.
std::vector<unsigned char> GenFontBitmap() {
    DibImage img;
    if (!Dib_bCreate(&img, kSide, kSide, 24)) return {};
    // Coverage in the blue byte (the others follow it, so the picture reads
    // as grey text): full on the glyph's pixels, a quarter next to them.
    std::vector<uint8_t> cover(static_cast<size_t>(kSide) * kSide, 0);
    for (int code = 32; code <= 126; ++code) {
        int cx, cy;
        cellOf(code, cx, cy);
        const uint8_t* rows = qel::gdi::kGlyphs5x7[code - 32];
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx) {
                // Bit 4 of a row byte is the leftmost of the five columns. Doubled, a glyph covers
                // columns 2 to 11 and rows 1 to 14 of its 12 x 16 cell.
                if (!(rows[gy] & (0x10 >> gx))) continue;
                // A blank column on the left, the glyph doubled, one blank row on top.
                const int px = cx + 2 + gx * 2, py = cy + 1 + gy * 2;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) cover[static_cast<size_t>(py + dy) * kSide + px + dx] = 255;
            }
    }
    // The edge is written to a copy while the neighbours are read from the original; done in
    // place, softened pixels would count as glyph and the edge would keep spreading.
    std::vector<uint8_t> soft = cover;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            if (cover[static_cast<size_t>(y) * kSide + x]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < kSide && ny < kSide && cover[static_cast<size_t>(ny) * kSide + nx])
                        near = true;
                }
            if (near) soft[static_cast<size_t>(y) * kSide + x] = 64;
        }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t c = soft[static_cast<size_t>(y) * kSide + x];
            setPixel(img, x, y, c, c, c);
        }
    return bmpFile(img);
}

// The range check also guards the colour table, which has entries for (n - 1) / 5 from 0 to 3
// only. A bad number gives an empty vector.
std::vector<unsigned char> GenLogoBitmap(int n) {
    DibImage img;
    if (n < 1 || n > 20 || !Dib_bCreate(&img, 64, 64, 24)) return {};
    // Five shapes in four colours on a dark ground with a rim.
    static const uint8_t colours[4][3] = {{220, 40, 40}, {40, 200, 60}, {50, 90, 230}, {230, 200, 40}};
    // Logo 7 gives shape 1 and colour 1, a green square; logo 20 gives shape 4 and colour 3, a
    // yellow cross.
    const int shape = (n - 1) % 5, colour = (n - 1) / 5;
    const uint8_t* c = colours[colour];
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The centre lies between pixels 31 and 32, hence 31.5, which keeps the shapes
            // symmetric. A distance of 24 pixels becomes 1.0.
            const float fx = (static_cast<float>(x) - 31.5f) / 24.0f, fy = (static_cast<float>(y) - 31.5f) / 24.0f;
            bool in = false;
            switch (shape) {
                case 0: in = fx * fx + fy * fy <= 1.0f; break;
                case 1: in = std::fabs(fx) <= 0.8f && std::fabs(fy) <= 0.8f; break;
                case 2: in = std::fabs(fx) + std::fabs(fy) <= 1.0f; break;
                // A triangle with its tip at the top, since y grows downwards: the half width is 0
                // at fy = -1 and 0.9 at the base, fy = 0.8.
                case 3: in = fy <= 0.8f && std::fabs(fx) <= (fy + 1.0f) * 0.5f; break;
                // The two bars have no ends of their own; the clip to the range -1 to 1 after the
                // switch cuts them off.
                default: in = std::fabs(fx) <= 0.25f || std::fabs(fy) <= 0.25f; break;
            }
            in = in && std::fabs(fx) <= 1.0f && std::fabs(fy) <= 1.0f;
            const bool rim = x < 2 || y < 2 || x > 61 || y > 61;
            if (rim)
                setPixel(img, x, y, c[0], c[1], c[2]);
            else if (in)
                setPixel(img, x, y, c[0], c[1], c[2]);
            else
                setPixel(img, x, y, 16, 16, 24);
        }
    return bmpFile(img);
}

namespace {

std::vector<unsigned char> panelBitmap(int w, int h, bool frame) {
    DibImage img;
    if (!Dib_bCreate(&img, w, h, 24)) return {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool edge = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            // Runs from 40 in the top row to 120 in the bottom one, so it fits a byte. The lower
            // limit of 1 avoids a division by zero for a panel one row high.
            const uint8_t shade = static_cast<uint8_t>(40 + (80 * y) / std::max(h - 1, 1));
            if (frame)
                setPixel(img, x, y, edge ? 200 : 0, edge ? 220 : 0, edge ? 255 : 0);
            else
                setPixel(img, x, y, shade / 3, shade / 2, shade);
        }
    return bmpFile(img);
}

bool writeArchive(const std::string& path, const std::vector<BigFileSource>& members) {
    std::vector<unsigned char> image;
    if (!BigFile_bBuildImage(members, image)) return false;
    // The folder is what stands before the last backslash, so the path has to contain one.
    const std::string folder = path.substr(0, path.find_last_of('\\'));
    if (!qel::fs::makeDirectories(folder)) return false;
    return qel::fs::writeFileAtomic(path, image.data(), image.size());
}

}  // namespace

bool GenUiAssets(const std::string& dataRoot) {
    std::vector<BigFileSource> ui;
    ui.push_back({"fontx.dat", GenFontTable()});
    ui.push_back({"fontx.bmp", GenFontBitmap()});
    ui.push_back({"uipanel.bmp", panelBitmap(64, 64, false)});
    ui.push_back({"uiframe.bmp", panelBitmap(100, 60, true)});
    // The generators report failure as an empty vector, so this check comes before anything is
    // written.
    for (const BigFileSource& m : ui)
        if (m.data.empty()) return false;
    if (!writeArchive(qel::fs::join(dataRoot, "textures\\ui\\Ingame_ui.res"), ui)) return false;

    std::vector<BigFileSource> logos;
    for (int n = 1; n <= 20; ++n) {
        BigFileSource m{std::to_string(n) + ".bmp", GenLogoBitmap(n)};
        // 54 bytes of headers plus 64 * 64 * 3 bytes of pixels; rows of 192 bytes need no padding.
        if (m.data.size() != 12342) return false;
        logos.push_back(std::move(m));
    }
    // The interface archive is already on disk by now and stays there if this one fails.
    return writeArchive(qel::fs::join(dataRoot, "textures\\logos\\logos.res"), logos);
}
