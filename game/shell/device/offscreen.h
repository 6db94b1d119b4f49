// Program bitmaps for off-screen surfaces: the front end registers the
// pictures the program carries (cursor bitmaps) under their resource names;
// LoadSurfBitmap4 takes a registered picture before a bitmap file.
#pragma once

struct DibImage;

typedef const DibImage* (*PfnFindBitmapResource)(const char* name);
// Null while the program carries no bitmaps.
extern PfnFindBitmapResource g_pfnFindBitmapResource;
