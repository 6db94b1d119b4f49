// The bitmaps the program carries, found by name before a bitmap file of
// that name when an off-screen surface is loaded: the pointer cursor of the
// front end's surface cursors.
#include "game/shell/app/qel.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/device/offscreen.h"

#include <strings.h>

#include <cstring>

namespace {

// 'X' the dark outline, 'o' the white fill, anything else black (the colour
// that the black colour key makes transparent).
const char* const kPointBitmap[] = {
    "X",
    "XX",
    "XoX",
    "XooX",
    "XoooX",
    "XooooX",
    "XoooooX",
    "XooooooX",
    "XoooooooX",
    "XooooooooX",
    "XoooooooooX",
    "XooooooXXXXX",
    "XoooXooX",
    "XooX XooX",
    "XoX  XooX",
    "XX    XooX",
    "X     XooX",
    "       XooX",
    "       XooX",
    "        XX",
};

DibImage MakePicture(const char* const* rows, int rowCount, int size) {
    DibImage image;
    if (!Dib_bCreate(&image, size, size, 24)) return image;
    for (int y = 0; y < rowCount && y < size; ++y) {
        const char* row = rows[y];
        for (int x = 0; row[x] && x < size; ++x) {
            BYTE value = row[x] == 'X' ? 0x20 : row[x] == 'o' ? 0xFF : 0x00;
            BYTE* p = image.row(y) + 3 * x;
            p[0] = p[1] = p[2] = value;
        }
    }
    return image;
}

class ProgramBitmaps final : public BitmapResources {
public:
    const DibImage* pFind(const char* name) override {
        if (!name) return nullptr;
        if (strcasecmp(name, "PointBitmap") == 0) {
            if (!m_point.bValid)
                m_point = MakePicture(kPointBitmap, static_cast<int>(sizeof kPointBitmap / sizeof kPointBitmap[0]), 32);
            return m_point.bValid ? &m_point : nullptr;
        }
        return nullptr;
    }

private:
    DibImage m_point;
};

}  // namespace

void App_vInstallBitmapResources() {
    static ProgramBitmaps bitmaps;
    qel::Installed<BitmapResources>::install(&bitmaps);
}
