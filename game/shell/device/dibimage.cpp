/*
 * Builds, loads, draws and saves pictures held in memory. A load by name goes through findPicture,
 * which yields the bytes of a loose file or an archive member, and then through a decoder that
 * checks the header fields against the byte count before Dib_bCreate allocates. Saving and packing
 * share putBottomUp, which writes the rows in reverse. Drawing uses one cached context per image,
 * aimed at the current pixels again on each Dib_hGetDC call. Besides the image itself, the code
 * shares CurrentTextureFolder, g_Settings, OpenArchives and the last-error code.
 */
#include "game/shell/device/dibimage.h"

#include "game/foundation/big_file.h"
#include "game/shell/config/settings.h"
#include "platform/base/byteorder.h"
#include "platform/fs/fs.h"

#include <climits>
#include <cstring>
#include <new>


// Joined directly in front of a name, so it must end with its own separator.
std::string CurrentTextureFolder;

namespace {


// Common exit for bad data. Destroying the image first matters when run-length decoding fails
// halfway: the caller gets an invalid image, not a partial picture. The error is set last so that
// the cleanup cannot replace it.
bool refuse(DibImage* image) {
    if (image && image->bValid) Dib_bDestroy(image);
    SetLastError(ERROR_INVALID_DATA);
    return false;
}

bool validBits(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Written field by field in little-endian order, so the 40 bytes do not depend on the struct's
// layout or the host's byte order.
void putHeader(std::vector<BYTE>& out, const BITMAPINFOHEADER& h) {
    qel::appendLE32(out, h.biSize);
    qel::appendLE32(out, uint32_t(h.biWidth));
    qel::appendLE32(out, uint32_t(h.biHeight));
    qel::appendLE16(out, h.biPlanes);
    qel::appendLE16(out, h.biBitCount);
    qel::appendLE32(out, h.biCompression);
    qel::appendLE32(out, h.biSizeImage);
    qel::appendLE32(out, uint32_t(h.biXPelsPerMeter));
    qel::appendLE32(out, uint32_t(h.biYPelsPerMeter));
    qel::appendLE32(out, h.biClrUsed);
    qel::appendLE32(out, h.biClrImportant);
}

// Rows bottom-up with a positive height: the form files and the clipboard use.
void putBottomUp(std::vector<BYTE>& out, const DibImage& image, BITMAPINFOHEADER header) {
    // The header is a by-value copy, so the image's own height keeps its sign.
    header.biHeight = image.height();
    putHeader(out, header);
    for (const RGBQUAD& c : image.colours) {
        out.push_back(c.rgbBlue);
        out.push_back(c.rgbGreen);
        out.push_back(c.rgbRed);
        out.push_back(c.rgbReserved);
    }
    const size_t stride = size_t(image.stride());
    for (int y = image.height() - 1; y >= 0; --y) out.insert(out.end(), image.row(y), image.row(y) + stride);
}

// Decodes 8-bit run-length data into a cleared top-down image, starting at the
// left of the bottom row.
bool decodeRle8(DibImage* image, const BYTE* p, size_t size) {
    const int w = image->width();
    int x = 0;
    int y = image->height() - 1;  // row in memory; -1 after an end of line on the top row
    size_t pos = 0;
    // For a 4 x 2 image the bytes 3 7 0 0 2 9 0 1 put 7 7 7 in memory row 1, end the line, put 9 9
    // in row 0 and stop. Pixels the data does not mention keep the zeros of the cleared image.
    for (;;) {
        // Every advance of pos follows a check of the bytes left, so pos never passes size and the
        // unsigned subtraction cannot wrap.
        if (size - pos < 2) return false;
        const int a = p[pos], b = p[pos + 1];
        pos += 2;
        if (a > 0) {
            // A run may end exactly at the right edge but does not continue on the next row. Once
            // y is negative, only end-of-line and end-of-bitmap codes are still accepted.
            if (y < 0 || x + a > w) return false;
            std::memset(image->row(y) + x, b, size_t(a));
            x += a;
            continue;
        }
        if (b == 0) {  // end of line
            x = 0;
            --y;
        } else if (b == 1) {  // end of bitmap
            return true;
        } else if (b == 2) {  // move right and up
            if (size - pos < 2) return false;
            const int dx = p[pos], dy = p[pos + 1];
            pos += 2;
            if (y < 0 || x + dx > w || y - dy < 0) return false;
            x += dx;
            y -= dy;
        } else {  // literal run, padded to an even length
            // Literal counts start at 3, as 0, 1 and 2 are the codes above. A count of 3 copies
            // three bytes and consumes four.
            const size_t padded = size_t(b) + (b & 1);
            if (y < 0 || x + b > w || size - pos < padded) return false;
            std::memcpy(image->row(y) + x, p + pos, size_t(b));
            x += b;
            pos += padded;
        }
    }
}

// Looks for a picture file: with flag_seekharddrive the loose file (then the
// texture folder prefix); otherwise, or when that found nothing, an archive
// member of the same base name, the loose file, the prefix. `member` is set when
// the bytes belong to an archive member (to be freed with BigFile_FreeMemberData).
bool findPicture(const char* name, std::vector<BYTE>& file, const BYTE*& data, size_t& size, const unsigned char*& member) {
    // For a loose file `data` points into `file`, so the caller must keep that vector alive and
    // unchanged while it decodes.
    member = nullptr;
    // Cleared first so that a loose file found below is not reported with the archive of an
    // earlier lookup.
    OpenArchives.pcLastFoundArchive.clear();
    if (!name || !*name) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    const auto loose = [&](const std::string& path) {
        if (!Dib_bReadFile(path.c_str(), file)) return false;
        data = file.data();
        size = file.size();
        return true;
    };
    if (g_Settings.Object.flag_seekharddrive) {
        if (loose(name)) return true;
        if (!CurrentTextureFolder.empty() && loose(CurrentTextureFolder + name)) return true;
    }
    unsigned char* found = nullptr;
    int foundSize = 0;
    if (BigFile_FindMember(pBaseName(name), &found, &foundSize) && found) {
        member = found;
        data = found;
        size = size_t(foundSize);
        return true;
    }
    OpenArchives.pcLastFoundArchive.clear();
    if (loose(name)) return true;
    if (!CurrentTextureFolder.empty() && loose(CurrentTextureFolder + name)) return true;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

using Loader = bool (*)(DibImage*, const BYTE*, size_t);

// Shared body of the two by-name loaders. The old picture is dropped before the search, so after
// any failure the image is empty, with ERROR_FILE_NOT_FOUND for a missing file and the loader's
// own code for refused contents.
bool loadPicture(DibImage* image, const char* name, Loader loader) {
    if (!image) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (image->bValid) Dib_bDestroy(image);
    *image = DibImage{};
    std::vector<BYTE> file;
    const BYTE* data = nullptr;
    size_t size = 0;
    const unsigned char* member = nullptr;
    if (!findPicture(name, file, data, size, member)) return false;
    const bool ok = loader(image, data, size);
    // Saved because freeing the member data may change the code the loader has just set.
    const DWORD error = GetLastError();
    if (member) BigFile_FreeMemberData(member);
    SetLastError(error);
    return ok;
}

}  // namespace

int DibImage::stride() const { return Dib_iGetStride(header.biWidth, header.biBitCount); }

// Rounds a row up to whole 32-bit units: 33 pixels at 1 bit give (33 + 31) / 32 = 2 units, or 8
// bytes. The 64-bit product keeps a large width from overflowing before the division.
int Dib_iGetStride(int width, int bits) { return int(((int64_t(width) * bits + 31) / 32) * 4); }

int Dib_iGetStride(const DibImage* image) { return image ? image->stride() : 0; }

// The image is emptied before the arguments are checked, so a refused call also loses the old
// picture. A height of -20 makes the same top-down image as 20. The side limit keeps the largest
// image, 20000 x 20000 at 32 bits, at 1,600,000,000 bytes, which fits the 32-bit size field.
bool Dib_bCreate(DibImage* image, int width, int height, int bits, const BYTE* palette) {
    if (!image) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *image = DibImage{};
    if (height < 0) height = -height;
    if (width < 1 || height < 1 || width > kDibMaxSide || height > kDibMaxSide || !validBits(bits)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const size_t stride = size_t(Dib_iGetStride(width, bits));
    // Gives 2, 16 or 256 entries for 1, 4 and 8 bits. Deeper images get none, which also turns the
    // palette loop below into a no-op.
    const size_t colours = bits <= 8 ? size_t(1) << bits : 0;
    // Running out of memory becomes an error code, and emptying the image also frees pixels
    // allocated before the colour table failed.
    try {
        image->pixels.assign(stride * size_t(height), 0);
        image->colours.assign(colours, RGBQUAD{0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        *image = DibImage{};
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    BITMAPINFOHEADER& h = image->header;
    h.biSize = 40;
    h.biWidth = width;
    // The sign records the row order in memory: height() drops it, while Dib_hGetDC reads it to
    // find the picture's top row.
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(stride * size_t(height));
    if (palette) {
        for (size_t i = 0; i < colours; ++i)
            image->colours[i] = RGBQUAD{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 0};
    }
    image->bValid = true;
    return true;
}

// Assigning an empty image frees the pixels and, through DibDC's assignment, deletes the drawing
// context, so handles taken from Dib_hGetDC end here. False means there was no valid image to
// destroy.
bool Dib_bDestroy(DibImage* image) {
    if (!image || !image->bValid) return false;
    *image = DibImage{};
    return true;
}

// Describes the pixel memory afresh on every call and aims the existing context at it; a new one
// is made when there is none or the old one cannot be aimed again. The handle can therefore change
// between calls, so fetch it again after the image has changed.
HDC Dib_hGetDC(DibImage* image) {
    if (!image || !image->bValid || image->pixels.empty()) return nullptr;
    const int bits = image->header.biBitCount;
    qel::gdi::Pixels px;
    const int h = image->height();
    const bool bottomUp = image->header.biHeight > 0;
    // With a positive height the picture's top row is the last one in memory, so drawing starts
    // there and walks back. For 6 x 4 at 24 bits the stride is 20: data begins at byte 60 and the
    // pitch is -20.
    px.data = bottomUp ? image->row(h - 1) : image->row(0);
    px.pitch = bottomUp ? -image->stride() : image->stride();
    px.width = image->width();
    px.height = h;
    px.bits = static_cast<DWORD>(bits);
    if (bits == 16) {  // BI_RGB 16-bit rows are 5-5-5
        px.rMask = 0x7C00;
        px.gMask = 0x03E0;
        px.bMask = 0x001F;
    }
    if (bits <= 8) {
        px.palette = reinterpret_cast<const uint8_t*>(image->colours.data());
        px.paletteSize = static_cast<int>(image->colours.size());
    }
    // The image's rows may have moved (flipped or reloaded) since last time.
    if (image->dc.hDC && !qel::gdi::retargetDC(image->dc.hDC, px)) image->dc.vDelete();
    if (!image->dc.hDC) image->dc.hDC = qel::gdi::createDC(px);
    return image->dc.hDC;
}

// The pixels stay as they are, and the next Dib_hGetDC makes a new context.
int Dib_iReleaseDC(DibImage* image) {
    if (!image || !image->dc.hDC) return -1;
    image->dc.vDelete();
    return 0;
}

// The destination has the image's own size, so nothing is scaled. The stretch mode set on `dc` is
// not put back.
int Dib_iStretchToDC(DibImage* image, HDC dc, int x, int y) {
    if (!image || !image->bValid) return 0;
    const RECT all{0, 0, image->width(), image->height()};
    const RECT dest{x, y, x + image->width(), y + image->height()};
    HDC source = Dib_hGetDC(image);
    if (!source) return 0;
    SetStretchBltMode(dc, COLORONCOLOR);
    return StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source, all.left,
                      all.top, all.right - all.left, all.bottom - all.top, SRCCOPY);
}

// An invalid image is caught by the null context. Right and bottom edges are exclusive, and the
// result of the blit is not reported.
void Dib_vStretchRectToDC(DibImage* image, const RECT* source, HDC dc, const RECT* dest) {
    if (!image || !source || !dest) return;
    HDC from = Dib_hGetDC(image);
    if (!from) return;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top, from, source->left,
               source->top, source->right - source->left, source->bottom - source->top, SRCCOPY);
}

// Reads the 14-byte file header and 40-byte info header, checks the fields against each other and
// against `size`, and only then allocates. Run-length data can still fail during decoding, which
// destroys the new image. A null image returns false without setting an error.
bool Dib_bLoadBMPFromMemory(DibImage* image, const BYTE* p, size_t size) {
    if (!image) return false;
    *image = DibImage{};
    if (!p || size < 54 || p[0] != 'B' || p[1] != 'M') return refuse(image);
    // The stored file size is compared with the pixel offset only; the bounds checks further down
    // use the real `size`.
    const uint32_t fileSize = qel::readLE32(p + 2);
    const uint32_t pixelOffset = qel::readLE32(p + 10);
    if (pixelOffset >= fileSize) return refuse(image);
    if (qel::readLE32(p + 14) != 40) return refuse(image);
    const int32_t width = int32_t(qel::readLE32(p + 18));
    const int32_t height = int32_t(qel::readLE32(p + 22));
    const int bits = qel::readLE16(p + 28);
    const uint32_t compression = qel::readLE32(p + 30);
    const uint32_t sizeImage = qel::readLE32(p + 34);
    const uint32_t clrUsed = qel::readLE32(p + 46);
    if (width < 1 || width > kDibMaxSide) return refuse(image);
    // INT32_MIN is refused before the negation below, because its positive counterpart does not
    // fit in 32 bits.
    if (height == 0 || height == INT32_MIN || height > kDibMaxSide || height < -kDibMaxSide) return refuse(image);
    if (!validBits(bits)) return refuse(image);
    const int rows = height < 0 ? -height : height;
    const uint64_t imageBytes = uint64_t(Dib_iGetStride(width, bits)) * uint64_t(rows);
    // Zero means the size is not stated; any other value must equal the unpacked size with row
    // padding, 16 for 2 x 2 at 24 bits.
    if (sizeImage != 0 && uint64_t(sizeImage) != imageBytes) return refuse(image);
    if (!(compression == BI_RGB || (compression == BI_RLE8 && bits == 8))) return refuse(image);
    // A count of zero means the full table for the depth. The 64-bit type matters: 0x40000000
    // entries of 4 bytes would wrap to 0 in 32 bits and pass the size check.
    const uint64_t tableEntries = clrUsed ? clrUsed : (bits <= 8 ? (uint64_t(1) << bits) : 0);
    if (54 + 4 * tableEntries > size) return refuse(image);
    if (compression == BI_RGB && uint64_t(pixelOffset) + imageBytes > size) return refuse(image);
    if (compression == BI_RLE8) {
        // The claimed height against what the data can reach: every two
        // bytes end at most one line and every four skip at most 255, so a
        // few bytes claiming a vast image are refused before it is made.
        if (pixelOffset >= size) return refuse(image);
        const uint64_t stream = size - pixelOffset;
        // A stream of 8 bytes, for example, reaches at most 1 + 255 * 2 + 4 = 515 rows.
        if (uint64_t(rows) > 1 + 255 * (stream / 4) + stream / 2) return refuse(image);
    }

    if (!Dib_bCreate(image, width, rows, bits)) return false;
    // Stops at the shorter table: surplus file entries are ignored, and entries the file lacks
    // stay black.
    for (size_t i = 0; i < image->colours.size() && i < tableEntries; ++i) {
        const BYTE* c = p + 54 + 4 * i;
        image->colours[i] = RGBQUAD{c[0], c[1], c[2], 0};
    }
    if (compression == BI_RGB) {
        std::memcpy(image->pixels.data(), p + pixelOffset, size_t(imageBytes));
        if (height > 0) {  // bottom-up in the file
            Dib_bFlipRows(image);
            // The flip has just turned the height positive, but the rows now run top-down, so the
            // negative sign is put back.
            image->header.biHeight = -rows;
        }
        return true;
    }
    if (pixelOffset >= size || !decodeRle8(image, p + pixelOffset, size - pixelOffset)) return refuse(image);
    return true;
}

bool Dib_bLoadTGAFromMemory(DibImage* image, const BYTE* p, size_t size) {
    if (!image) return false;
    *image = DibImage{};
    if (!p || size < 18) return refuse(image);
    const size_t idLength = p[0];  // unsigned: 0 to 255 bytes
    const int mapType = p[1];
    const int type = p[2];
    const size_t mapLength = qel::readLE16(p + 5);
    const int mapEntryBits = p[7];
    const int width = qel::readLE16(p + 12);
    const int height = qel::readLE16(p + 14);
    const int bits = p[16];
    const int descriptor = p[17];
    if (mapType != 0 && mapType != 1) return refuse(image);
    if (type != 1 && type != 2) return refuse(image);  // run-length types are refused
    if (mapType == 1 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32) return refuse(image);
    if (width < 1 || width > kDibMaxSide || height < 1 || height > kDibMaxSide) return refuse(image);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return refuse(image);
    // The whole descriptor byte must match one value per depth. None of these values has an origin
    // bit set, so accepted files store the bottom row first, as the copy loop at the end expects.
    const int wantDescriptor = (bits == 32 || bits == 8) ? 8 : bits == 24 ? 0 : 1;
    if (descriptor != wantDescriptor) return refuse(image);

    const size_t mapStart = 18 + idLength;
    const size_t entryBytes = size_t(mapEntryBits / 8);
    // A map is stepped over even when true-colour pixels make no use of it.
    const size_t mapBytes = mapType == 1 ? mapLength * entryBytes : 0;
    const size_t pixelStart = mapStart + mapBytes;
    const size_t pixelBytes = size_t(bits / 8);
    const uint64_t rowBytes = uint64_t(width) * pixelBytes;
    // Testing pixelStart first keeps the subtraction from wrapping. Rows in the file carry no
    // padding.
    if (pixelStart > size || uint64_t(size - pixelStart) < rowBytes * uint64_t(height)) return refuse(image);

    BYTE palette[256 * 3] = {};
    if (type == 1 && mapType == 1) {
        // Map entries of 24 and 32 bits are blue, green, red (and alpha);
        // 16-bit entries are 5-5-5.
        const BYTE* map = p + mapStart;
        for (size_t i = 0; i < mapLength && i < 256; ++i) {
            const BYTE* e = map + i * entryBytes;
            if (entryBytes == 2) {
                const unsigned v = qel::readLE16(e);
                const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
                // Repeating the top bits below the five widens 0..31 to the full 0..255: 31
                // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
                palette[3 * i] = BYTE((b << 3) | (b >> 2));
                palette[3 * i + 1] = BYTE((g << 3) | (g >> 2));
                palette[3 * i + 2] = BYTE((r << 3) | (r >> 2));
            } else {
                palette[3 * i] = e[0];
                palette[3 * i + 1] = e[1];
                palette[3 * i + 2] = e[2];
            }
        }
    }
    if (!Dib_bCreate(image, width, height, bits, bits == 8 ? palette : nullptr)) return false;
    // File rows are bottom row first: the file's last row is the image's top row.
    const BYTE* src = p + pixelStart;
    for (int y = 0; y < height; ++y)
        std::memcpy(image->row(y), src + size_t(height - 1 - y) * size_t(rowBytes), size_t(rowBytes));
    return true;
}

bool Dib_bLoadBMP(DibImage* image, const char* name) { return loadPicture(image, name, Dib_bLoadBMPFromMemory); }

bool Dib_bLoadTGA(DibImage* image, const char* name) { return loadPicture(image, name, Dib_bLoadTGAFromMemory); }

bool Dib_bSaveBMP(const DibImage* image, const char* name) {
    if (!image || !image->bValid || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const uint32_t table = uint32_t(4 * image->colours.size());
    std::vector<BYTE> out;
    out.reserve(54 + table + image->pixels.size());
    out.push_back('B');
    out.push_back('M');
    qel::appendLE32(out, uint32_t(image->pixels.size()) + table + 54);
    qel::appendLE16(out, 0);
    qel::appendLE16(out, 0);
    qel::appendLE32(out, table + 54);
    BITMAPINFOHEADER header = image->header;
    header.biXPelsPerMeter = kDibPixelsPerMetre;
    header.biYPelsPerMeter = kDibPixelsPerMetre;
    header.biSizeImage = DWORD(image->pixels.size());
    putBottomUp(out, *image, header);
    // Written to a temporary name and renamed: a failed save leaves any older
    // file as it was.
    if (!qel::fs::writeFileAtomic(name, out.data(), out.size())) {
        // Makes sure a failed save reports some error even when the write left no code.
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Meant to be called twice: once without dest to learn the size, then with a buffer of that size.
// The result is laid out like a ".bmp" without its 14-byte file header. A buffer that is too small
// leaves *size unchanged.
bool Dib_bCopyPacked(const DibImage* image, BYTE* dest, size_t* size) {
    if (!image || !image->bValid || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const size_t needed = 40 + 4 * image->colours.size() + image->pixels.size();
    if (!dest) {
        *size = needed;
        return true;
    }
    if (*size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::vector<BYTE> out;
    out.reserve(needed);
    BITMAPINFOHEADER header = image->header;
    header.biSizeImage = DWORD(image->pixels.size());
    putBottomUp(out, *image, header);
    std::memcpy(dest, out.data(), out.size());
    *size = needed;
    return true;
}

// Swaps rows from the outside inwards, so a middle row stays put. Rows and sign change together,
// which keeps the picture the same for Dib_hGetDC, but a handle fetched earlier still follows the
// old row order until that function is called again.
bool Dib_bFlipRows(DibImage* image) {
    if (!image || !image->bValid) return false;
    const size_t stride = size_t(image->stride());
    std::vector<BYTE> tmp(stride);
    for (int top = 0, bottom = image->height() - 1; top < bottom; ++top, --bottom) {
        std::memcpy(tmp.data(), image->row(top), stride);
        std::memcpy(image->row(top), image->row(bottom), stride);
        std::memcpy(image->row(bottom), tmp.data(), stride);
    }
    image->header.biHeight = -image->header.biHeight;
    return true;
}

// On failure the vector is empty, even if the read had already put something in it.
bool Dib_bReadFile(const char* name, std::vector<BYTE>& data) {
    data.clear();
    if (!name || !qel::fs::readFile(name, data, size_t(INT32_MAX))) {
        data.clear();
        return false;
    }
    return true;
}
