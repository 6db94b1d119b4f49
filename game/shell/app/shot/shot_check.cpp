// Screenshot checker for the Xvfb end-to-end runs: reads an X window dump
// (xwd -root, ZPixmap of 24 or 32 bits per pixel), writes it as a PNG for
// eyes, and counts the pixels of given colours inside an optional rectangle.
//   qel-shot-check in.xwd out.png [--rect x0 y0 x1 y1] [--count RRGGBB[/tolerance]]...
// Prints one line "RRGGBB <count>" per colour; exit 0, or 1 when the dump
// cannot be read.
#include "platform/base/usage.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Filled by readXwd only after every check has passed, so rgb.size() is width * height * 3, and
// main can index it and hand it to the PNG writer with a stride of width * 3.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top-down
};

// Reads the four bytes most significant first, whatever the host's own order. The index is not
// checked, so the caller must have tested the size of d.
uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}

// Counts the zero bits below the mask: 0x00FF0000 gives 16. A zero mask gives 0, and without the
// test on mask itself the loop would never end for it.
int shiftOf(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

// On failure, sets error through the comma operator, returns false and leaves out as it was.
bool readXwd(const char* path, Image& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields no bytes and ends here too. The header fields below are
    // read without further size tests, the last of them ending at byte 80.
    if (d.size() < 100) return error = "too short for a dump header", false;
    const uint32_t headerSize = be32(d, 0), version = be32(d, 4), format = be32(d, 8);
    const uint32_t width = be32(d, 16), height = be32(d, 20), byteOrder = be32(d, 28);
    const uint32_t bpp = be32(d, 44), bytesPerLine = be32(d, 48);
    const uint32_t rmask = be32(d, 56), gmask = be32(d, 60), bmask = be32(d, 64), ncolors = be32(d, 76);
    if (version != 7 || format != 2) return error = "not a ZPixmap window dump", false;
    if (bpp != 32 && bpp != 24) return error = "only 24 and 32 bits per pixel are read", false;
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return error = "bad size", false;
    // A line may be longer than its pixels, because dumps pad their rows: three pixels of 24 bits
    // take 9 bytes but may fill 12. Rows are therefore stepped by bytesPerLine and never by width.
    if (bytesPerLine < width * (bpp / 8)) return error = "bad line length", false;
    // The colour map, 12 bytes an entry, lies between header and pixels. The sums are done in 64
    // bits because 32-bit header values could wrap and slip past the length test.
    const uint64_t start = uint64_t{headerSize} + uint64_t{ncolors} * 12;
    if (start + uint64_t{bytesPerLine} * height > d.size()) return error = "image data cut short", false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgb.resize(size_t{width} * height * 3);
    const int rs = shiftOf(rmask), gs = shiftOf(gmask), bs = shiftOf(bmask);
    const uint32_t bytes = bpp / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = d.data() + start + uint64_t{bytesPerLine} * y;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + x * bytes;
            uint32_t v = 0;
            // Byte order 0 means the lowest byte comes first. Bytes 10 20 30 00 (hex) then make v
            // 0x00302010, and with the other order 0x10203000.
            for (uint32_t i = 0; i < bytes; ++i)
                v |= uint32_t{p[byteOrder == 0 ? i : bytes - 1 - i]} << (8 * i);
            uint8_t* o = &out.rgb[(size_t{y} * width + x) * 3];
            // The masks say where each channel sits, so the order of red, green and blue in the
            // dump does not matter here.
            o[0] = static_cast<uint8_t>((v & rmask) >> rs);
            o[1] = static_cast<uint8_t>((v & gmask) >> gs);
            o[2] = static_cast<uint8_t>((v & bmask) >> bs);
        }
    }
    return true;
}

}  // namespace

namespace {

const char kUsage[] =
    "usage: qel-shot-check IN.xwd OUT.png [--rect X0 Y0 X1 Y1] [--count RRGGBB[/TOLERANCE]]...\n"
    "Reads an X window dump (xwd -root), writes it as OUT.png and prints \"RRGGBB COUNT\" for each\n"
    "colour counted inside the rectangle (the whole picture without --rect). TOLERANCE is the\n"
    "largest difference allowed in each channel.\n";

int wrong(const std::string& what) { return qel::usage::wrongArgument("qel-shot-check", what); }

// Takes the whole text or nothing: "12x" leaves *end at the x and is refused. Numbers too big for
// a long come back from strtol as its limits and so fail the range test.
bool readInt(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == 0 || *end != 0 || v < -100000 || v > 100000) return false;
    out = static_cast<int>(v);
    return true;
}

// One --count request; tolerance stays 0, an exact match, unless the argument carries a
// /TOLERANCE.
struct Count {
    std::string spec;
    unsigned long colour = 0;
    int tolerance = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && qel::usage::isHelp(argv[1])) return qel::usage::printUsage(kUsage);
    // Runs before the test for missing paths, so an option typed in place of a path is named as
    // the mistake.
    for (int i = 1; i < argc && i < 3; ++i)
        if (argv[i][0] == '-') return qel::usage::unknownArgument("qel-shot-check", argv[i]);
    if (argc < 3) return wrong("give the X dump IN.xwd and the picture OUT.png");
    // Every option is checked before the dump is read.
    bool rect = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<Count> counts;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rect") == 0) {
            // The bound on i is tested first, which keeps the four reads inside argv.
            if (i + 4 >= argc || !readInt(argv[i + 1], x0) || !readInt(argv[i + 2], y0) || !readInt(argv[i + 3], x1) ||
                !readInt(argv[i + 4], y1))
                return wrong("--rect needs four whole numbers X0 Y0 X1 Y1");
            rect = true;
            i += 4;
        } else if (std::strcmp(argv[i], "--count") == 0) {
            if (i + 1 >= argc) return wrong("--count needs a colour RRGGBB[/TOLERANCE]");
            Count c;
            c.spec = argv[++i];
            char* end = nullptr;
            c.colour = std::strtoul(c.spec.c_str(), &end, 16);
            // Parsing must stop exactly six characters in. FF0000/8 stops at the slash and reads 8
            // into tolerance; FF0000/300 fails the range in the next test and is refused by the
            // branch after it.
            const bool sixDigits = end == c.spec.c_str() + 6;
            if (sixDigits && *end == '/' && readInt(end + 1, c.tolerance) && c.tolerance >= 0 && c.tolerance <= 255) {
            } else if (!sixDigits || *end != 0) {
                return wrong("--count " + c.spec + ": give six hex digits RRGGBB, optionally /TOLERANCE (0 to 255)");
            }
            counts.push_back(c);
        } else {
            return wrong(std::string("unknown argument ") + argv[i]);
        }
    }
    Image img;
    std::string error;
    if (!readXwd(argv[1], img, error)) {
        std::fprintf(stderr, "qel-shot-check: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // The default rectangle has to wait until here, since the picture's size is known only after
    // the dump is read.
    if (!rect) x0 = 0, y0 = 0, x1 = img.width, y1 = img.height;
    for (const Count& c : counts) {
        const int want[3] = {static_cast<int>((c.colour >> 16) & 0xFF), static_cast<int>((c.colour >> 8) & 0xFF),
                             static_cast<int>(c.colour & 0xFF)};
        long count = 0;
        // The rectangle is half open and cut to the picture: --rect -5 0 10 1 counts x from 0 to 9
        // in row 0. A reversed or empty rectangle counts 0.
        for (int y = y0 < 0 ? 0 : y0; y < y1 && y < img.height; ++y)
            for (int x = x0 < 0 ? 0 : x0; x < x1 && x < img.width; ++x) {
                const uint8_t* p = &img.rgb[(size_t(y) * size_t(img.width) + size_t(x)) * 3];
                bool match = true;
                // Each channel is compared on its own. For FF0000/8 a pixel F80300 differs by 7, 3
                // and 0 and matches.
                for (int k = 0; k < 3; ++k) match = match && std::abs(p[k] - want[k]) <= c.tolerance;
                count += match;
            }
        std::printf("%06lX %ld\n", c.colour & 0xFFFFFF, count);
    }
    // The counts are already printed by now, so a PNG that cannot be written changes the exit code
    // but not the lines on stdout.
    if (!stbi_write_png(argv[2], img.width, img.height, 3, img.rgb.data(), img.width * 3)) {
        std::fprintf(stderr, "qel-shot-check: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
