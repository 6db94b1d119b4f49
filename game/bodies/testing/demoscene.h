// A small scene of coloured and textured quads for tests, the benchmark and
// the screenshot check: a state device that hands out texture handles of its
// own (until the texture table exists) and quad bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "game/scene/statedevice_framework.h"

class cssBody;
class cssStates;
struct cssNode;

class DemoTextureDevice : public cssFrameworkStateDevice {
public:
    DemoTextureDevice();  // installs itself
    ~DemoTextureDevice() override;
    // A 64 x 64 texture: a checker of the two colours (A8R8G8B8); its handle.
    int iMakeTexture(uint32_t colorA, uint32_t colorB);
    void* pGetTexture(int handle) override;
    // Handles of this device select its own textures.
    HRESULT iSetTexture(DWORD stage, int handle) override;

private:
    std::vector<IDirect3DTexture2*> textures_;
    std::vector<IDirectDrawSurface4*> surfaces_;
};

// A body of `kind` with one quad mesh facing -z, centred at `position`,
// `size` wide, coloured `color` (vertex colour), with stage-0 texture id
// `textureId` (-1: none) and the mesh flags. The body is linked into `list`.
cssBody* pMakeQuadBody(cssNode*& list, int kind, cssStates* base, float x, float y, float z, float size,
                       uint32_t color, int textureId, uint32_t meshFlags);
// Destroys every body of the list and frees the nodes.
void vFreeDemoBodies(cssNode*& list);
