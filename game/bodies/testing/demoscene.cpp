/*
 * Supplies textures and quad bodies that tests can draw. The device takes the place of the
 * installed state device as long as it lives, makes checkered DirectDraw textures and resolves its
 * own handles when a stage is set. A quad carries just a texture id, which has its meaning only
 * while the device that issued it is installed. Bodies hang in a node list of the caller, who ends
 * them with vFreeDemoBodies.
 */
#include "game/bodies/testing/demoscene.h"

#include "game/bodies/body.h"
#include "game/foundation/list.h"
#include "game/models/mesh.h"
#include "game/scene/statesset.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/framewrk.h"

DemoTextureDevice::DemoTextureDevice() { StateDevice_vInstall(this); }

DemoTextureDevice::~DemoTextureDevice() {
    // Uninstalled before the releases, so nothing drawn later reaches a freed texture through this
    // device.
    StateDevice_vInstall(nullptr);
    // QueryInterface gave the texture a reference of its own, so texture and surface are each
    // released once.
    for (auto* t : textures_)
        if (t) t->Release();
    for (auto* s : surfaces_)
        if (s) s->Release();
}

int DemoTextureDevice::iMakeTexture(uint32_t colorA, uint32_t colorB) {
    IDirectDrawSurface4* surface = nullptr;
    IDirect3DTexture2* texture = nullptr;
    if (g_pDXFramework && g_pDXFramework->m_pDD) {
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        d.dwWidth = d.dwHeight = 64;
        d.ddpfPixelFormat = Textr_FormatA8R8G8B8();
        if (g_pDXFramework->m_pDD->CreateSurface(&d, &surface, nullptr) == DD_OK) {
            DDSURFACEDESC2 l;
            l.dwSize = sizeof l;
            if (surface->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) == DD_OK) {
                for (int y = 0; y < 64; ++y) {
                    // lPitch counts bytes and may be more than 64 * 4 = 256, so the row is found
                    // with a byte pointer.
                    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch);
                    // Squares of 16 pixels: (0, 0) gives 0 and colorA, (16, 0) gives 1 and colorB,
                    // (16, 16) gives 2 and colorA again.
                    for (int x = 0; x < 64; ++x) row[x] = (((x / 16) + (y / 16)) & 1) ? colorB : colorA;
                }
                surface->Unlock(nullptr);
            }
            surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture));
        }
    }
    // Null entries are stored too, so both lists stay in step and handles keep counting; without a
    // framework the first call still returns 1, and pGetTexture(1) gives null.
    surfaces_.push_back(surface);
    textures_.push_back(texture);
    return static_cast<int>(textures_.size());
}

void* DemoTextureDevice::pGetTexture(int handle) {
    // Handles start at 1: handle 1 is entry 0, while 0 and -1 select no texture.
    if (handle < 1 || handle > static_cast<int>(textures_.size())) return nullptr;
    return textures_[static_cast<size_t>(handle - 1)];
}

HRESULT DemoTextureDevice::iSetTexture(DWORD stage, int handle) {
    return iSetTextureInterface(stage, pGetTexture(handle));
}

cssBody* pMakeQuadBody(cssNode*& list, int kind, cssStates* base, float x, float y, float z, float size,
                       uint32_t color, int textureId, uint32_t meshFlags) {
    auto* body = new cssBody(kind, base);
    vSetWorldPosition(*body, D3DVECTOR(x, y, z));
    body->vUpdMatrix();
    // The corners lie about 0.71 * size from the centre, so this radius encloses the quad.
    body->fRadiusMax = size;
    cssMesh* mesh = body->pAddMesh(meshFlags, textureId);
    float h = size * 0.5f;
    const float corners[4][4] = {{-h, h, 0, 0}, {h, h, 1, 0}, {h, -h, 1, 1}, {-h, -h, 0, 1}};
    for (const auto& c : corners) {
        D3DLVERTEX v;
        v.x = c[0];
        v.y = c[1];
        v.z = 0.0f;
        v.color = color;
        v.specular = 0;
        v.tu = c[2];
        v.tv = c[3];
        mesh->vertices.push_back(v);
    }
    mesh->indices = {0, 1, 2, 0, 2, 3};
    pAddNodeData(body, list);
    return body;
}

void vFreeDemoBodies(cssNode*& list) {
    // The cast is unchecked, so the list may hold nothing but cssBody objects. Nodes are freed
    // afterwards because the loop still follows their links.
    for (cssNode* n = list; n; n = n->pNext) delete static_cast<cssBody*>(n->pData);
    iDeleteNodeList(list);
}
