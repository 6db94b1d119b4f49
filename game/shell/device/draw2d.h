// Plain 2D primitives of the overlays: filled screen rectangles and lines of
// pre-transformed vertices, and the states they are drawn with.
#pragma once

#include "platform/base/win32types.h"

// A filled quad from (left, top) to (right, bottom) in screen pixels, colour
// 0xAARRGGBB, depth z and reciprocal w: four pre-transformed vertices drawn
// as a triangle strip (texture coordinates inset by 1/512).
void vDrawRect2Df(float left, float top, float right, float bottom, DWORD color, float z, float w);
// A line between two screen points, clipped to the screen.
void vDrawLine2Df(float x1, float y1, float x2, float y2, DWORD color, float z, float w);
// The render and texture-stage states of 2D overlay drawing, through the
// state cache: no texture, vertex colour and alpha, alpha blending, no depth
// test, no culling.
void vSet2DRenderStates();
