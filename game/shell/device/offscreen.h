// What LoadSurfBitmap4 asks of the layers above it: the bitmaps the program
// carries (the program installs them; LoadSurfBitmap4 takes one before a
// bitmap file of the same name), and the front end's pixel pass.
#pragma once

#include "game/foundation/installed.h"
#include "game/shell/device/framewrk.h"

struct DibImage;

// The program's own bitmaps, found by name before a file of that name
// (qel::Installed). Nothing installed: the program carries no bitmaps.
class BitmapResources {
public:
    virtual ~BitmapResources() = default;
    virtual const DibImage* pFind(const char* name) { return nullptr; }
};

// The front end's pass over a bitmap's pixels, run before the bitmap fills a
// surface when LoadSurfBitmap4 is given both pixel callbacks
// (qel::Installed). Nothing installed: the pixels stay as they are.
class SurfacePixelPass {
public:
    virtual ~SurfacePixelPass() = default;
    virtual void vProcess(DibImage* bitmap, SurfacePixelTest test, SurfacePixelApply apply) {}
};
