// The program's in-memory picture: a top-down device-independent bitmap (a
// header, a colour table for 1, 4 and 8 bits, and rows of stride bytes). It is
// created empty, loaded from ".bmp" files (uncompressed or 8-bit run-length
// encoded) and ".tga" files (uncompressed true colour or colour-mapped), and
// written as ".bmp". Failures set the system last-error code: 8 out of memory,
// 13 a refused file, 2 a file found nowhere.
#pragma once

#include "platform/base/win32types.h"
#include "platform/gdi/gdi.h"

#include <cstddef>
#include <string>
#include <vector>

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: top-down rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr int kDibMaxSide = 20000;
constexpr LONG kDibPixelsPerMetre = 4724;

// The drawing context of an image: made on first use, deleted with the
// image and whenever the image is replaced (a copied image starts without).
class DibDC {
public:
    DibDC() = default;
    DibDC(const DibDC&) {}
    DibDC& operator=(const DibDC&) {
        vDelete();
        return *this;
    }
    ~DibDC() { vDelete(); }
    void vDelete() {
        if (hDC) qel::gdi::deleteDC(hDC);
        hDC = nullptr;
    }
    HDC hDC = nullptr;
};

struct DibImage {
    bool bValid = false;
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> colours;  // 2^bits entries for 1, 4 and 8 bits; none above
    std::vector<BYTE> pixels;      // stride x |height| bytes; row 0 is the top row
    DibDC dc;                      // see Dib_hGetDC

    int width() const { return header.biWidth; }
    int height() const { return header.biHeight < 0 ? -header.biHeight : header.biHeight; }
    BYTE* row(int y) { return pixels.data() + size_t(y) * size_t(stride()); }
    const BYTE* row(int y) const { return pixels.data() + size_t(y) * size_t(stride()); }
    int stride() const;
};

int Dib_iGetStride(int width, int bits);
int Dib_iGetStride(const DibImage* image);

// A top-down image of the given size and bits (1, 4, 8, 16, 24 or 32), pixels
// zeroed; the optional palette holds 2^bits blue, green, red triples.
bool Dib_bCreate(DibImage* image, int width, int height, int bits, const BYTE* palette = nullptr);
bool Dib_bDestroy(DibImage* image);

// The image's drawing context: GDI drawing lands in its pixels, and it is
// the source the stretches below copy from. Made on first use; null for an
// image that is not valid. Dib_iReleaseDC deletes it (0; -1 without one).
HDC Dib_hGetDC(DibImage* image);
int Dib_iReleaseDC(DibImage* image);
// Draws the whole image at its own size at (x, y) of the context (stretch
// mode COLORONCOLOR, SRCCOPY); the result of StretchBlt, 0 on failure.
int Dib_iStretchToDC(DibImage* image, HDC dc, int x, int y);
// Draws the source rectangle of the image stretched onto the destination
// rectangle of the context.
void Dib_vStretchRectToDC(DibImage* image, const RECT* source, HDC dc, const RECT* dest);

// Find the file and load it. With the settings' [Object] "flag_seekharddrive"
// the loose file comes first (then the texture folder prefix); otherwise, or
// when that found nothing: an archive member of the name's base name, the
// loose file, the prefix.
bool Dib_bLoadBMP(DibImage* image, const char* name);
bool Dib_bLoadTGA(DibImage* image, const char* name);
// Load from bytes already in memory.
bool Dib_bLoadBMPFromMemory(DibImage* image, const BYTE* data, size_t size);
bool Dib_bLoadTGAFromMemory(DibImage* image, const BYTE* data, size_t size);

bool Dib_bSaveBMP(const DibImage* image, const char* name);
// Without dest: *size receives the packed size (40 + 4 x colours + stride x
// |height|). With dest (of *size bytes): the header, colour table and rows
// bottom-up are copied into it.
bool Dib_bCopyPacked(const DibImage* image, BYTE* dest, size_t* size);
// Reverses the rows and negates the header's height.
bool Dib_bFlipRows(DibImage* image);
bool Dib_bReadFile(const char* name, std::vector<BYTE>& data);

// The folder prefix ("%s\\%s\\" of the data folder and an art folder) that
// the scene's start sets while textures and bitmaps load; Dib_bLoadBMP and
// Dib_bLoadTGA also look a loose file up under it. Empty while no prefix
// applies.
extern std::string CurrentTextureFolder;
