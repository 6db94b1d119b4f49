// The follow paths drawn over the 3D view while the trajectory switch
// ("flag_show_trajectory", section "Bodies") is on: for every follow command
// in a body's queue, a line from the body through the markers it still has
// to pass, a small square on each marker and a larger one on the marker it
// heads for. Only what is seen: nothing here touches the simulation.
#pragma once

#include "platform/base/win32types.h"
#include "platform/math/d3dtypes.h"

class cssCommandFollow;
class cssScene;
class cssTransformAI;

// A path is drawn with at most this many markers, however long it is.
constexpr int kMaxDrawnPathMarkers = 256;

// The world positions of the markers the command still has to pass, in
// walking order from its current marker. A longer path is thinned evenly
// to `max` markers, its current and last markers kept. Returns the count
// written (0 without markers or room).
int Follow_iPathPoints(const cssCommandFollow& command, D3DVECTOR* out, int max);

// Draws the follow paths of the body's queue through the scene's camera
// (2D lines over the frame). Returns the number of markers drawn.
int Follow_iDrawPaths(cssScene& scene, const cssTransformAI& body);
