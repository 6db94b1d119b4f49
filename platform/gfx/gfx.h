// Control side of the graphics layer: which backend draws, what drivers,
// devices and display modes the enumeration reports, failure injection for
// tests and for the "force the device to fail" check, and the call log of the
// recording backend.
#pragma once

#include "platform/base/installed.h"
#include "platform/gfx/ddraw.h"

#include <string>
#include <vector>

namespace qel::gfx {

// ---------------------------------------------------------------------------
// Backends
// ---------------------------------------------------------------------------
enum class BackendKind {
    Automatic,  // headless: Recording (or Egl with QEL_GFX=egl); else Sdl
    Recording,  // CPU pixels, logs the calls; no GL
    Egl,        // OpenGL 3.3 core on EGL surfaceless (no display)
    Sdl,        // OpenGL 3.3 core in the SDL window of the HWND
};
// The backend every DirectDraw object created from now on uses.
void setBackend(BackendKind kind);
BackendKind backend();          // the setting (may be Automatic)
BackendKind resolvedBackend();  // what Automatic stands for now
// True when an EGL surfaceless OpenGL 3.3 context can be made here (probed once).
bool eglAvailable();
// True once this process made its EGL context. Mesa's GLX cannot make a
// window context current in such a process: SDL checks run in their own.
bool eglContextMade();

// ---------------------------------------------------------------------------
// Inventory: drivers, devices and display modes
// ---------------------------------------------------------------------------
struct ModeSpec {
    DWORD width = 0;
    DWORD height = 0;
    DWORD bpp = 0;
    DWORD refresh = 0;
};

struct DeviceSpec {
    GUID guid{};
    std::string description;
    std::string name;
    D3DDEVICEDESC hardware;  // dwFlags 0 for a software device
    D3DDEVICEDESC software;
};

struct DriverSpec {
    bool primary = true;  // the primary display driver has no GUID
    GUID guid{};
    std::string description;
    std::string name;
    DDCAPS caps;
    DDCAPS emulationCaps;
    bool failCreate = false;  // DirectDrawCreate fails for this driver
    std::vector<DeviceSpec> devices;
    std::vector<ModeSpec> modes;
};

struct Inventory {
    std::vector<DriverSpec> drivers;
    ModeSpec desktop;                     // the desktop's current display mode
    std::vector<DDPIXELFORMAT> zFormats;  // in enumeration order
};

// Builders of the two devices every machine offers: a hardware device and a
// software (RGB) device, both drawing through the same renderer.
DeviceSpec hardwareDevice();
DeviceSpec softwareDevice();
DDPIXELFORMAT zBufferFormat(DWORD bits, DWORD stencilBits = 0);
// The pixel formats surfaces are made in, one place for all of them: the
// display's RGB format of a depth (16 bits R5G6B5, any other X8R8G8B8 masks
// with that bit count), and the two texture formats with alpha.
DDPIXELFORMAT rgbFormat(DWORD bpp);
DDPIXELFORMAT formatA4R4G4B4();
DDPIXELFORMAT formatA8R8G8B8();

// The machine's inventory: one primary driver with the two devices; the
// display modes of SDL (the recording backend: a fixed list) each in a 16-
// and a 32-bit variant.
Inventory machineInventory();
// Where the layer's inventory comes from: the machine's (built at the first
// question) unless another source is installed
// (qel::Installed<qel::gfx::InventorySource>; tests install a FixedInventory).
class InventorySource {
public:
    virtual ~InventorySource() = default;
    virtual const Inventory& inventory();
};
// An inventory held by value.
class FixedInventory final : public InventorySource {
public:
    Inventory held;
    const Inventory& inventory() override { return held; }
};
// The installed source's inventory.
const Inventory& inventory();

// ---------------------------------------------------------------------------
// Failure injection
// ---------------------------------------------------------------------------
enum class DeviceFailure { None = 0, Hardware = 1, Software = 2, All = 3 };
// Makes IDirect3D3::CreateDevice fail (E_FAIL) for the hardware device, the
// software device or both. QEL_GFX_FAIL=hardware|software|all sets it once at
// the first use of the layer.
void injectFailure(DeviceFailure which);
DeviceFailure injectedFailure();
// Reads QEL_GFX_FAIL again (done once by itself at the first use).
void readEnvironment();

// The calls whose next result can be forced.
enum class Call {
    TestCooperativeLevel,
    BeginScene,
    EndScene,
    Blt,
    Flip,
    CreateSurface,
    SetDisplayMode,
    SetCooperativeLevel,
    DirectDrawCreate,
    FindDevice,
    CreateViewport,
    Count
};
// The next `times` calls of `call` return `result` without doing anything.
void injectResult(Call call, HRESULT result, int times = 1);
// Marks every existing surface lost (their calls answer DDERR_SURFACELOST
// until Restore or RestoreAllSurfaces).
void loseAllSurfaces();
// Forgets every injection (and the failure from QEL_GFX_FAIL) and the log.
void resetInjections();

// ---------------------------------------------------------------------------
// Call log (kept while recording is on; on by default for the recording
// backend)
// ---------------------------------------------------------------------------
void setRecording(bool on);
const std::vector<std::string>& recordedCalls();
void clearRecordedCalls();
// Number of log lines that start with `prefix`.
int countCalls(const std::string& prefix);

// The draw calls of the log with their vertices, kept while recording (and
// emptied with the log): what tests check positions, colours and textures on.
struct RecordedDraw {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    DWORD fvf = 0;
    DWORD vertexCount = 0;
    std::vector<uint8_t> vertices;  // vertexCount records of the format
    std::vector<WORD> indices;      // empty when not indexed
    unsigned textures[2] = {};      // surface numbers of stages 0 and 1 ("tex<n>" in the log), 0 for none
    // The pre-transformed vertex i (format D3DFVF_TLVERTEX only).
    D3DTLVERTEX tl(DWORD i) const;
};
const std::vector<RecordedDraw>& recordedDraws();
// The surface number of a texture as the log writes it ("tex<n>"), 0 for null.
unsigned textureId(IDirect3DTexture2* texture);

// Live object count (surfaces, devices, viewports, clippers, DirectDraw);
// tests check that everything was released.
int liveObjects();

}  // namespace qel::gfx
