#include "game/scene/renderlist.h"

#include <algorithm>
#include <vector>

#include "game/bodies/body_standin.h"
#include "game/effects/effects_standin.h"
#include "game/foundation/qelerror.h"
#include "game/models/mesh_standin.h"
#include "game/scene/states.h"
#include "game/shell/settings.h"
#include "game/world/world_standin.h"

cssRenderList* pRenderList = nullptr;

void RenderList_vCreate() {
    if (!pRenderList) pRenderList = new cssRenderList(kRenderListCapacity);
}

void RenderList_vDestroy() {
    delete pRenderList;
    pRenderList = nullptr;
}

namespace {
constexpr int kGroupOrder[7] = {5, 6, 0, 1, 2, 3, 4};

// Scratch arrays kept between frames: the sort allocates only when a frame
// holds more meshes than any before.
std::vector<cssMesh*> s_groups[7];
std::vector<cssMesh*> s_scratch;
}  // namespace

cssRenderList::cssRenderList(int capacity) : cssArray(capacity, true) {}

void cssRenderList::vSort(int mode) {
    if ((mode != RENDERLIST_SORT_FRAME && mode != RENDERLIST_SORT_GROUP) || iLast < 1) return;
    const int n = iLast + 1;
    auto** items = reinterpret_cast<cssMesh**>(ppData);
    // Grouping: distribute in list order (stable), write back in draw order.
    for (auto& g : s_groups) g.clear();
    for (int i = 0; i < n; ++i) {
        cssMesh* m = items[i];
        if (!m || m == CSS_ARRAY_HOLE) {
            s_groups[0].push_back(m);  // reported when drawn
            continue;
        }
        m->vSetGroup();
        s_groups[m->iSortKey].push_back(m);
    }
    if (mode == RENDERLIST_SORT_FRAME) {
        // Texture order inside each group; equal textures keep their order.
        for (auto& g : s_groups) {
            for (cssMesh* m : g)
                if (m && m != CSS_ARRAY_HOLE) m->iSortKey = m->iGetTextureId();
            std::stable_sort(g.begin(), g.end(), [](const cssMesh* a, const cssMesh* b) {
                int ka = (a && a != CSS_ARRAY_HOLE) ? a->iSortKey : -1;
                int kb = (b && b != CSS_ARRAY_HOLE) ? b->iSortKey : -1;
                return ka < kb;
            });
        }
    }
    int k = 0;
    for (int g : kGroupOrder)
        for (cssMesh* m : s_groups[g]) items[k++] = m;
}

void cssRenderList::vDraw(cssStates* cache) {
    DWORD mip = g_Settings.States.flag_mipmap ? D3DTFP_LINEAR : D3DTFP_NONE;
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_MIPFILTER, mip, 0);
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_MIPFILTER, mip, 1);
    DrawScreenFade();
    bool planetsDrawn = false;
    bool asteroidsDrawn = false;
    auto** items = reinterpret_cast<cssMesh**>(ppData);
    for (int i = 0; i <= iLast; ++i) {
        cssMesh* m = items[i];
        if (!m || m == CSS_ARRAY_HOLE) {
            FatalError("scene", 2254, ERR_MESSAGE, 0, "%s", "Missing mesh in render list");
            continue;
        }
        cssBody* owner = m->pOwner;
        int kind = owner ? owner->iTransformType : 0;
        if (g_Settings.Bodies.fast_planets) {
            if (!planetsDrawn && (m->uFlags & SUBMASK_TRANSLUSCENT) && !(m->uFlags & SUBMASK_SORTFIRST)) {
                DrawPlanets();
                planetsDrawn = true;
            }
            if (kind == TRANSFORMTYPE_PLANET && owner && bBodyDrawsOwnSphere(owner)) continue;
        }
        if (g_Settings.Bodies.fast_asteroids_draw && kind == TRANSFORMTYPE_ASTEROID) {
            if (!asteroidsDrawn) {
                DrawFastAsteroids();
                asteroidsDrawn = true;
            }
            if (owner && bAsteroidDrawnInBatch(owner)) continue;
        }
        float factor = 0.0f;
        cssBody* sun = nullptr;
        if (g_Settings.unlight && owner && (sun = prGetFirstLiveSun(pWorldBodyList)) != nullptr &&
            bGetSunOcclusion(owner, &factor)) {
            vSetSunLightColor(sun, factor, factor, factor, /*save*/ true);
            m->vDraw(cache);
            vRestoreSunLightColor(sun);
            continue;
        }
        m->vDraw(cache);
    }
}
