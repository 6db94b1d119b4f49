// The frame render sequence of the 3D view (cssCamera::vRenderWorld) and its
// per-frame statistics.
#pragma once

#include <cstdint>

// Six counters the passes and tools increment and show; zeroed at the start
// of every vRenderWorld. And the frame's render time in milliseconds.
extern int RenderStats[6];
extern uint32_t RenderTimeMs;
// The nodes of the bodies that stay visible while the eye is inside a carrier
// (only during one frame).
struct cssNode;
extern cssNode* InteriorList;
