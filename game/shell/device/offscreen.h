// Program bitmaps for off-screen surfaces: the front end registers the
// pictures the program carries (cursor bitmaps) under their resource names;
// LoadSurfBitmap4 takes a registered picture before a bitmap file.
#pragma once

#include "game/foundation/installed.h"

struct DibImage;

// The program's own bitmaps, found by name before a file of that name
// (qel::Installed). Nothing installed: the program carries no bitmaps.
class BitmapResources {
public:
    virtual ~BitmapResources() = default;
    virtual const DibImage* pFind(const char* name) { return nullptr; }
};
