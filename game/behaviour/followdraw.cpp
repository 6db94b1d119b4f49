/*
 * Overlays a body's remaining follow paths on the 3D view as 2D lines and squares.
 * Follow_iDrawPaths walks the body's missions, orders and commands, and for each follow command
 * has Follow_iPathPoints fill one stack buffer with world positions. Those points pass through the
 * camera's view matrix, are cut or dropped at the near plane, and are then projected to pixels.
 */
#include "game/behaviour/followdraw.h"

#include <algorithm>
#include <cstdint>

#include "game/behaviour/follow.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/viewport.h"
#include "game/shell/device/draw2d.h"

int Follow_iPathPoints(const cssCommandFollow& c, D3DVECTOR* out, int max) {
    if (!c.pMarkers || c.iMarkersNbr <= 0 || !out || max <= 0) return 0;
    // A current marker outside the list is pulled to its nearest end, so each index below stays
    // valid. With 10 markers and current 3, 7 are left going up (3 to 9) and 4 going down (3 to
    // 0).
    const int first = std::clamp(c.iCurrentMarker, 0, c.iMarkersNbr - 1);
    const int64_t left = c.bMarkersDir ? c.iMarkersNbr - first : first + 1;
    const int64_t n = std::min<int64_t>(left, max);
    // With 10 left and room for 5, the steps are 0, 2, 4, 6 and 9; when all fit, step equals k.
    // The 64-bit product cannot overflow on long paths.
    for (int64_t k = 0; k < n; ++k) {
        // Evenly spread over what is left; the first and the last kept.
        const int64_t step = n > 1 ? k * (left - 1) / (n - 1) : 0;
        const int index = static_cast<int>(c.bMarkersDir ? first + step : first - step);
        out[k] = c.rGetMarkerPosition(index);
    }
    return static_cast<int>(n);
}

namespace {
constexpr DWORD kPathLineColour = 0xC040FF40u;     // green
constexpr DWORD kPathMarkerColour = 0xFF40C0FFu;   // light blue
constexpr DWORD kPathCurrentColour = 0xFFFFFF40u;  // yellow: the marker headed for

// A point in the camera's frame (z along the line of sight).
D3DVECTOR rInView(const cssScene& scene, const D3DVECTOR& p) { return p * scene.Camera.mView; }

bool bOnScreen(const cssScene& scene, const D3DVECTOR& v, float& x, float& y) {
    // Rejecting points at or before the near plane also keeps the divisions by v.z meaningful; x
    // and y stay unset on false.
    if (v.z <= scene.fGetNearPlane() || scene.fFocalLength <= 0.0f) return false;
    x = scene.fHalfWidth + v.x * scene.fFocalLength / v.z;
    y = scene.fHalfHeight - v.y * scene.fFocalLength / v.z;
    return true;
}

// The segment from a to b (camera frame), cut at the near plane.
void vDrawPathSegment(const cssScene& scene, D3DVECTOR a, D3DVECTOR b) {
    const float nearZ = scene.fGetNearPlane();
    if (a.z <= nearZ && b.z <= nearZ) return;
    if (a.z <= nearZ || b.z <= nearZ) {
        // Exactly one end is behind here, so the divisor is not zero. The cut lands slightly past
        // the near plane because bOnScreen refuses a point lying exactly on it.
        const float t = (nearZ * 1.0001f - a.z) / (b.z - a.z);
        const D3DVECTOR cut = a + (b - a) * t;
        (a.z <= nearZ ? a : b) = cut;
    }
    float x1, y1, x2, y2;
    if (bOnScreen(scene, a, x1, y1) && bOnScreen(scene, b, x2, y2))
        vDrawLine2Df(x1, y1, x2, y2, kPathLineColour, 0.0f, 1.0f);
}

void vDrawPathMarker(const cssScene& scene, const D3DVECTOR& v, float half, DWORD colour) {
    float x, y;
    if (bOnScreen(scene, v, x, y)) vDrawRect2Df(x - half, y - half, x + half, y + half, colour, 0.0f, 1.0f);
}
}  // namespace

int Follow_iDrawPaths(cssScene& scene, const cssTransformAI& body) {
    int drawn = 0;
    bool statesSet = false;
    D3DVECTOR points[kMaxDrawnPathMarkers];
    for (const cssMission& m : body.Missions())
        for (const cssOrder& o : m.orders)
            for (const cssCommand& c : o.commands) {
                if (c.iType != COMMAND_FOLLOW) continue;
                const auto* follow = dynamic_cast<const cssCommandFollow*>(&c);
                if (!follow) continue;
                const int n = Follow_iPathPoints(*follow, points, kMaxDrawnPathMarkers);
                if (n == 0) continue;
                // The 2D states are set once, and not at all when no path has markers.
                if (!statesSet) {
                    vSet2DRenderStates();
                    statesSet = true;
                }
                D3DVECTOR from = rInView(scene, body.TranslationVector);
                for (int i = 0; i < n; ++i) {
                    const D3DVECTOR to = rInView(scene, points[i]);
                    vDrawPathSegment(scene, from, to);
                    from = to;
                }
                // Backwards, so the current marker is painted last, over any it overlaps.
                for (int i = n - 1; i >= 0; --i)
                    vDrawPathMarker(scene, rInView(scene, points[i]), i == 0 ? 4.0f : 2.0f,
                                    i == 0 ? kPathCurrentColour : kPathMarkerColour);
                // Counts markers off screen too.
                drawn += n;
            }
    return drawn;
}
