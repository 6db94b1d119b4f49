// The pixel operations that prepare bitmaps for colour keying before they
// fill an off-screen surface.
#pragma once

#include "game/shell/device/framewrk.h"

struct DibImage;

// Reads the bitmap's pixels row by row from the top, calls test on every
// pixel as a blue, green, red triple and, when it answers true, apply (which
// may change the triple), then writes the pixels back. 16-bit pixels are
// unpacked as 5-5-5 (each channel shifted left by 3) and packed back with the
// lowest bit of each 5-bit channel cleared; 24-bit pixels are used directly;
// other depths are left unchanged.
void Anim2D_vProcessBitmapPixels(DibImage* bitmap, SurfacePixelTest test, SurfacePixelApply apply);

// Makes the pass above the one LoadSurfBitmap4 runs.
void FE_vInstallPixelPass();
