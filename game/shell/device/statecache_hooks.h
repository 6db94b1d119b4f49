// The device layer and the device state cache. The state cache (the scene's
// render states) installs itself when it is built; until then a single state
// goes straight to the device through the framework's state wrappers and a
// cache reset does nothing.
//
// Kinds: 0 render state, 1 light state, 2 texture-stage state, 3 transform.
// Texture-stage pseudo-states: 24 texture by file name (value: const char*),
// 25 texture by texture-table handle, 26 texture by interface (value:
// IDirect3DTexture2*).
#pragma once

#include "game/foundation/installed.h"
#include "platform/gfx/ddraw.h"

constexpr int STATEKIND_RENDER = 0;
constexpr int STATEKIND_LIGHT = 1;
constexpr int STATEKIND_TEXTURESTAGE = 2;
constexpr int STATEKIND_TRANSFORM = 3;

constexpr DWORD QEL_TSS_TEXTURENAME = 24;
constexpr DWORD QEL_TSS_TEXTUREID = 25;
constexpr DWORD QEL_TSS_TEXTUREHANDLE = 26;

// The state cache's one-state road and its reset (qel::Installed).
class DeviceStateCache {
public:
    virtual ~DeviceStateCache() = default;
    // True when the cache took the state; false sends it to the device.
    virtual bool bSetStatic(int kind, DWORD state, D3DSTATEVALUE value, DWORD stage) { return false; }
    virtual void vReset() {}
};

// One state through the cache (or straight to the device without one).
void DeviceState_vSetStatic(int kind, DWORD state, D3DSTATEVALUE value, DWORD stage = 0);
// Empties the cache so that every state is sent again (display reload).
void DeviceState_vResetCache();
