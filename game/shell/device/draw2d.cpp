// 2D overlay primitives (see draw2d.h).
#include "game/shell/device/draw2d.h"

#include "game/shell/device/framewrk.h"
#include "game/shell/device/statecache_hooks.h"

#include <algorithm>

namespace {


// Cohen-Sutherland clipping of a line to [0, w] x [0, h].
bool clipLine(float& x1, float& y1, float& x2, float& y2, float w, float h) {
    // Builds a bit set of the sides a point lies beyond. The comparisons are strict, so a point
    // exactly on an edge counts as inside, which lets an endpoint moved onto an edge lose that
    // bit.
    auto code = [&](float x, float y) {
        int c = 0;
        if (x < 0) c |= 1;
        else if (x > w) c |= 2;
        if (y < 0) c |= 4;
        else if (y > h) c |= 8;
        return c;
    };
    int c1 = code(x1, y1), c2 = code(x2, y2);
    // Each pass moves one endpoint onto one edge. The bound keeps rounding from looping forever; a
    // line still unresolved after it is dropped.
    for (int guard = 0; guard < 8; ++guard) {
        if (!(c1 | c2)) return true;
        // A shared bit puts both ends beyond the same side: (-10, -10) and (-5, -20) both give 5,
        // so nothing can be visible.
        if (c1 & c2) return false;
        int c = c1 ? c1 : c2;
        float x = 0, y = 0;
        if (c & 8) {
            // The divisor cannot be zero: shared bits were rejected above, so the two ends lie on
            // different sides of this edge. The same holds for the other three cases.
            x = x1 + (x2 - x1) * (h - y1) / (y2 - y1);
            y = h;
        } else if (c & 4) {
            x = x1 + (x2 - x1) * (0 - y1) / (y2 - y1);
            y = 0;
        } else if (c & 2) {
            y = y1 + (y2 - y1) * (w - x1) / (x2 - x1);
            x = w;
        } else {
            y = y1 + (y2 - y1) * (0 - x1) / (x2 - x1);
            x = 0;
        }
        // c equals c1 exactly when the first endpoint was chosen, because c2 is taken only when c1
        // is zero.
        if (c == c1) {
            x1 = x;
            y1 = y;
            c1 = code(x1, y1);
        } else {
            x2 = x;
            y2 = y;
            c2 = code(x2, y2);
        }
    }
    return false;
}

}  // namespace

void vDrawRect2Df(float left, float top, float right, float bottom, DWORD color, float z, float w) {
    cssDXFramework* fw = g_pDXFramework;
    if (!fw || !fw->m_pd3dDevice) return;
    const float inset = 1.0f / 512.0f;
    // Strip order is bottom left, top left, bottom right, top right, so the two triangles share
    // the diagonal from top left to bottom right.
    D3DTLVERTEX v[4] = {
        MakeTLVertex(left, bottom, z, w, color, inset, 1.0f - inset),
        MakeTLVertex(left, top, z, w, color, inset, inset),
        MakeTLVertex(right, bottom, z, w, color, 1.0f - inset, 1.0f - inset),
        MakeTLVertex(right, top, z, w, color, 1.0f - inset, inset),
    };
    fw->m_pd3dDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, D3DDP_WAIT);
}

void vDrawLine2Df(float x1, float y1, float x2, float y2, DWORD color, float z, float w) {
    cssDXFramework* fw = g_pDXFramework;
    if (!fw || !fw->m_pd3dDevice) return;
    // The last valid coordinate is size minus one, so a width of 320 clips to 319. A zero size is
    // treated as 1, which gives a limit of 0.
    const float sw = static_cast<float>(fw->m_dwRenderWidth ? fw->m_dwRenderWidth : 1) - 1.0f;
    const float sh = static_cast<float>(fw->m_dwRenderHeight ? fw->m_dwRenderHeight : 1) - 1.0f;
    if (!clipLine(x1, y1, x2, y2, std::max(sw, 0.0f), std::max(sh, 0.0f))) return;
    D3DTLVERTEX v[2] = {MakeTLVertex(x1, y1, z, w, color, 0, 0), MakeTLVertex(x2, y2, z, w, color, 0, 0)};
    fw->m_pd3dDevice->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, v, 2, D3DDP_WAIT);
}

// The two draw functions set no states themselves, so this has to run before them unless the
// caller has set up its own.
void vSet2DRenderStates() {
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, QEL_TSS_TEXTUREID, 0, 0);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_ZENABLE, FALSE);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_COLORKEYENABLE, FALSE);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_SPECULARENABLE, FALSE);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_FOGENABLE, FALSE);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    DeviceState_vSetStatic(STATEKIND_RENDER, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Plain primitives show their vertex colour and alpha.
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_COLOROP, D3DTOP_SELECTARG1, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_COLORARG1, D3DTA_DIFFUSE, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, 0);
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE, 0);
    // Disabling stage 1 ends the texture cascade, so the diffuse colour selected by stage 0 is the
    // final one.
    DeviceState_vSetStatic(STATEKIND_TEXTURESTAGE, D3DTSS_COLOROP, D3DTOP_DISABLE, 1);
}
