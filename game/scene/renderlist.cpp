/*
 * Sorts the meshes collected for a frame and draws them through the state cache. vSort distributes
 * the entries into one bucket per group, orders each bucket by texture if asked, and writes them
 * back to the same array; vDraw then walks that array from front to back. Drawing follows the
 * order vSort left, so the sort has to come first. The buckets are shared by all lists, so two
 * sorts must not run at the same time. Work for planets, asteroids and occluded bodies goes to the
 * installed hooks.
 */
#include "game/scene/renderlist.h"

#include <algorithm>
#include <vector>

#include "game/foundation/qelerror.h"
#include "game/foundation/installed.h"
#include "game/scene/motion/worldtransform.h"
#include "game/scene/renderitem.h"
#include "game/scene/states.h"
#include "game/shell/config/settings.h"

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
std::vector<RenderItem*> s_groups[7];
std::vector<RenderItem*> s_scratch;
}  // namespace

cssRenderList::cssRenderList(int capacity) : cssArray(capacity, true) {}

void cssRenderList::vSort(int mode) {
    // iLast is the index of the last item, so a value below 1 means an empty list or a single
    // item.
    if ((mode != RENDERLIST_SORT_FRAME && mode != RENDERLIST_SORT_GROUP) || iLast < 1) return;
    const int n = iLast + 1;
    auto** items = reinterpret_cast<RenderItem**>(ppData);
    // Grouping: distribute in list order (stable), write back in draw order.
    for (auto& g : s_groups) g.clear();
    for (int i = 0; i < n; ++i) {
        RenderItem* m = items[i];
        if (!m || m == CSS_ARRAY_HOLE) {
            s_groups[0].push_back(m);  // reported when drawn
            continue;
        }
        m->vSetGroup();
        // iSortKey is used as an index without a check, so vSetGroup must leave a value from 0 to
        // 6.
        s_groups[m->iSortKey].push_back(m);
    }
    if (mode == RENDERLIST_SORT_FRAME) {
        // Texture order inside each group; equal textures keep their order.
        for (auto& g : s_groups) {
            // The group number is not needed once the item sits in its bucket, so iSortKey is free
            // to hold the texture id.
            for (RenderItem* m : g)
                if (m && m != CSS_ARRAY_HOLE) m->iSortKey = m->iGetTextureId();
            // Missing entries get key -1 and so come before textured meshes at the front of group
            // 0.
            std::stable_sort(g.begin(), g.end(), [](const RenderItem* a, const RenderItem* b) {
                int ka = (a && a != CSS_ARRAY_HOLE) ? a->iSortKey : -1;
                int kb = (b && b != CSS_ARRAY_HOLE) ? b->iSortKey : -1;
                return ka < kb;
            });
        }
    }
    int k = 0;
    for (int g : kGroupOrder)
        for (RenderItem* m : s_groups[g]) items[k++] = m;
}

void cssRenderList::vDraw(cssStates* cache) {
    RenderListDrawHooks& hooks = qel::Installed<RenderListDrawHooks>::get();
    DWORD mip = g_Settings.States.flag_mipmap ? D3DTFP_LINEAR : D3DTFP_NONE;
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_MIPFILTER, mip, 0);
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_MIPFILTER, mip, 1);
    hooks.vDrawScreenFade();
    bool planetsDrawn = false;
    bool asteroidsDrawn = false;
    auto** items = reinterpret_cast<RenderItem**>(ppData);
    for (int i = 0; i <= iLast; ++i) {
        RenderItem* m = items[i];
        if (!m || m == CSS_ARRAY_HOLE) {
            FatalError("scene", 2254, ERR_MESSAGE, 0, "%s", "Missing mesh in render list");
            continue;
        }
        cssWorldTransform* owner = m->pGetOwnerTransform();
        int kind = owner ? owner->iTransformType : 0;
        if (g_Settings.Bodies.fast_planets) {
            // The planets go out just before the first translucent item, so that translucent
            // meshes can blend over them.
            if (!planetsDrawn && m->bTranslucentAfterFirst()) {
                hooks.vDrawPlanets();
                planetsDrawn = true;
            }
            if (kind == TRANSFORMTYPE_PLANET && owner && hooks.bDrawsOwnSphere(owner)) continue;
        }
        if (g_Settings.Bodies.fast_asteroids_draw && kind == TRANSFORMTYPE_ASTEROID) {
            if (!asteroidsDrawn) {
                hooks.vDrawFastAsteroids();
                asteroidsDrawn = true;
            }
            if (owner && hooks.bDrawnInAsteroidBatch(owner)) continue;
        }
        // A true result means the hook has already drawn the item, so the plain draw must be
        // skipped.
        if (g_Settings.unlight && owner && hooks.bDrawSunOccluded(m, owner, cache)) continue;
        m->vDraw(cache);
    }
}
