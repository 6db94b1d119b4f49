// The render list: every frame the bodies in view append their meshes; the
// list is grouped in the draw order 5, 6, 0, 1, 2, 3, 4 (draw-first meshes,
// draw-first translucent meshes, plain meshes, damage decals, sprites, text
// strings, translucent meshes), sorted by texture id inside each group, and
// drawn through the state cache.
#pragma once

#include "game/foundation/array.h"

class cssStates;

constexpr int RENDERLIST_SORT_FRAME = -20;
constexpr int RENDERLIST_SORT_GROUP = -5;
constexpr int kRenderListCapacity = 0x4000;

class cssRenderList : public cssArray {
public:
    explicit cssRenderList(int capacity);
    ~cssRenderList() override = default;

    // -20: the frame sort (grouping, then texture order inside each group,
    // stable); -5: the grouping alone; other modes and lists of fewer than two
    // items: nothing.
    void vSort(int mode);
    // Draws every item in list order through the cache.
    void vDraw(cssStates* cache);
};

// The global render list (created with the world's bodies).
extern cssRenderList* pRenderList;
void RenderList_vCreate();
void RenderList_vDestroy();
