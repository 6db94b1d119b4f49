// Pictures of what a surface shows, as PNG files: the frames the developer
// tools and the model viewer save.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/ddraw.h"

// An RGB PNG of w x h pixels (rows of 3 bytes per pixel), written to a
// temporary name and renamed; false when it could not be written.
bool Png_bWrite(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb);
// Reads the rectangle of a 16- or 32-bit surface into rows of 3 bytes per
// pixel (red, green, blue); false (and rgb empty) when it cannot be locked.
bool Surface_bReadRgb(IDirectDrawSurface4* surface, RECT rect, std::vector<unsigned char>& rgb);
// Saves the rectangle of a 16- or 32-bit surface (what the frame presents).
bool Surface_bSavePng(IDirectDrawSurface4* surface, RECT rect, const std::string& path);
