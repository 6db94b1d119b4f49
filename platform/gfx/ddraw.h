// DirectDraw 4 / Direct3D 3 shaped interfaces of the game's graphics layer.
//
// The objects are COM-like: reference counted with AddRef/Release, queried
// with QueryInterface and answering HRESULT codes. The numeric result codes,
// caps and flag values are the ones the game's code and data depend on; the
// records carry the fields the game reads. Everything else is our own.
#pragma once

#include "platform/base/win32types.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------
constexpr HRESULT qelMakeDDHResult(unsigned code) { return static_cast<HRESULT>(0x88760000u + code); }

constexpr HRESULT DD_OK = 0;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_ALREADYINITIALIZED = qelMakeDDHResult(5);
constexpr HRESULT DDERR_CANNOTATTACHSURFACE = qelMakeDDHResult(10);
constexpr HRESULT DDERR_CANNOTDETACHSURFACE = qelMakeDDHResult(20);
constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = qelMakeDDHResult(40);
constexpr HRESULT DDERR_INVALIDCAPS = qelMakeDDHResult(100);
constexpr HRESULT DDERR_INVALIDMODE = qelMakeDDHResult(120);
constexpr HRESULT DDERR_INVALIDOBJECT = qelMakeDDHResult(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = qelMakeDDHResult(145);
constexpr HRESULT DDERR_INVALIDRECT = qelMakeDDHResult(150);
constexpr HRESULT DDERR_NO3D = qelMakeDDHResult(170);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = qelMakeDDHResult(212);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = qelMakeDDHResult(225);      // 0x887600E1
constexpr HRESULT DDERR_NOTFOUND = qelMakeDDHResult(255);             // 0x887600FF
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = qelMakeDDHResult(380);     // 0x8876017C
constexpr HRESULT DDERR_SURFACEALREADYATTACHED = qelMakeDDHResult(410);
constexpr HRESULT DDERR_SURFACEBUSY = qelMakeDDHResult(430);
constexpr HRESULT DDERR_SURFACELOST = qelMakeDDHResult(450);          // 0x887601C2
constexpr HRESULT DDERR_SURFACENOTATTACHED = qelMakeDDHResult(460);
constexpr HRESULT DDERR_WASSTILLDRAWING = qelMakeDDHResult(540);
constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = qelMakeDDHResult(561);
constexpr HRESULT DDERR_NODIRECTDRAWHW = qelMakeDDHResult(563);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = qelMakeDDHResult(564);
constexpr HRESULT DDERR_NOHWND = qelMakeDDHResult(569);
constexpr HRESULT DDERR_NOTFLIPPABLE = qelMakeDDHResult(582);
constexpr HRESULT DDERR_NOTLOCKED = qelMakeDDHResult(584);
constexpr HRESULT DDERR_WRONGMODE = qelMakeDDHResult(587);            // 0x8876024B
constexpr HRESULT DDERR_NOTPALETTIZED = qelMakeDDHResult(589);

constexpr HRESULT D3DERR_INVALID_DEVICE = qelMakeDDHResult(705);
constexpr HRESULT D3DERR_INITFAILED = qelMakeDDHResult(706);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = qelMakeDDHResult(760);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = qelMakeDDHResult(761);
constexpr HRESULT D3DERR_SCENE_BEGIN_FAILED = qelMakeDDHResult(762);
constexpr HRESULT D3DERR_SCENE_END_FAILED = qelMakeDDHResult(763);
constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = qelMakeDDHResult(774);
constexpr HRESULT D3DERR_NOCURRENTVIEWPORT = qelMakeDDHResult(775);

// ---------------------------------------------------------------------------
// Flags and caps
// ---------------------------------------------------------------------------
// Surface caps (DDSCAPS2::dwCaps).
constexpr DWORD DDSCAPS_ALPHA = 0x00000002;
constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
constexpr DWORD DDSCAPS_FLIP = 0x00000010;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PALETTE = 0x00000100;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_VISIBLE = 0x00008000;
constexpr DWORD DDSCAPS_WRITEONLY = 0x00010000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
constexpr DWORD DDSCAPS_OWNDC = 0x00040000;
constexpr DWORD DDSCAPS_MIPMAP = 0x00400000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;

// Surface description fields (DDSURFACEDESC2::dwFlags).
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_MIPMAPCOUNT = 0x00020000;
constexpr DWORD DDSD_REFRESHRATE = 0x00040000;

// Pixel format flags (DDPIXELFORMAT::dwFlags).
constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
constexpr DWORD DDPF_ALPHA = 0x00000002;
constexpr DWORD DDPF_FOURCC = 0x00000004;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;
constexpr DWORD DDPF_ZBUFFER = 0x00000400;
constexpr DWORD DDPF_STENCILBUFFER = 0x00004000;

// Cooperative levels.
constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
constexpr DWORD DDSCL_FPUSETUP = 0x00000800;

// SetDisplayMode flags.
constexpr DWORD DDSDM_STANDARDVGAMODE = 0x00000001;

// Blt, Flip, Lock and GetBltStatus flags.
constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_KEYSRC = 0x00008000;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDFLIP_WAIT = 0x00000001;
constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
constexpr DWORD DDLOCK_WAIT = 0x00000001;
constexpr DWORD DDLOCK_READONLY = 0x00000010;
constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
constexpr DWORD DDGBS_CANBLT = 0x00000001;
constexpr DWORD DDGBS_ISBLTDONE = 0x00000002;

// Driver enumeration flags.
constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;
constexpr DWORD DDENUM_DETACHEDSECONDARYDEVICES = 0x00000002;
constexpr DWORD DDENUM_NONDISPLAYDEVICES = 0x00000004;
constexpr BOOL DDENUMRET_CANCEL = 0;
constexpr BOOL DDENUMRET_OK = 1;

// Driver caps (DDCAPS::dwCaps2).
constexpr DWORD DDCAPS2_CANRENDERWINDOWED = 0x00080000;
// Driver caps (DDCAPS::dwCaps).
constexpr DWORD DDCAPS_3D = 0x00000001;
constexpr DWORD DDCAPS_BLT = 0x00000040;
constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;

// Render depths of a device (D3DDEVICEDESC::dwDeviceRenderBitDepth).
constexpr DWORD DDBD_8 = 0x00000800;
constexpr DWORD DDBD_16 = 0x00000400;
constexpr DWORD DDBD_24 = 0x00000200;
constexpr DWORD DDBD_32 = 0x00000100;

// D3DDEVICEDESC::dwFlags.
constexpr DWORD D3DDD_COLORMODEL = 0x00000001;
constexpr DWORD D3DDD_DEVCAPS = 0x00000002;
constexpr DWORD D3DDD_TRICAPS = 0x00000010;
constexpr DWORD D3DDD_DEVICERENDERBITDEPTH = 0x00000080;
constexpr DWORD D3DDD_DEVICEZBUFFERBITDEPTH = 0x00000100;

// Colour models.
constexpr DWORD D3DCOLOR_MONO = 1;
constexpr DWORD D3DCOLOR_RGB = 2;

// Raster caps.
constexpr DWORD D3DPRASTERCAPS_DITHER = 0x00000001;
constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x00000010;
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
constexpr DWORD D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x00008000;
// Texture caps.
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;

// FindDevice search flags.
constexpr DWORD D3DFDS_COLORMODEL = 0x00000001;
constexpr DWORD D3DFDS_GUID = 0x00000002;
constexpr DWORD D3DFDS_HARDWARE = 0x00000004;

// Clear2 flags.
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

constexpr BOOL D3DENUMRET_CANCEL = 0;
constexpr BOOL D3DENUMRET_OK = 1;

typedef DWORD D3DCOLOR;
typedef float D3DVALUE;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
struct DDSCAPS2 {
    DWORD dwCaps = 0;
    DWORD dwCaps2 = 0;
    DWORD dwCaps3 = 0;
    DWORD dwCaps4 = 0;
};

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue = 0;
    DWORD dwColorSpaceHighValue = 0;
};

struct DDPIXELFORMAT {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwFourCC = 0;
    union {
        DWORD dwRGBBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwStencilBitDepth;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwZBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwStencilBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwRGBZBitMask;
    };
    DDPIXELFORMAT() : dwRGBBitCount(0), dwRBitMask(0), dwGBitMask(0), dwBBitMask(0), dwRGBAlphaBitMask(0) {}
};
// The size a filled-in pixel format announces in dwSize (eight DWORDs).
constexpr DWORD QEL_DDPIXELFORMAT_SIZE = 32;

struct DDSURFACEDESC2 {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwHeight = 0;
    DWORD dwWidth = 0;
    LONG lPitch = 0;
    DWORD dwBackBufferCount = 0;
    union {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth = 0;
    DWORD dwReserved = 0;
    void* lpSurface = nullptr;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage = 0;
    DDSURFACEDESC2() : dwMipMapCount(0) {}
};

struct DDCAPS {
    DWORD dwSize = 0;
    DWORD dwCaps = 0;
    DWORD dwCaps2 = 0;
    DWORD dwCKeyCaps = 0;
    DWORD dwFXCaps = 0;
    DWORD dwFXAlphaCaps = 0;
    DWORD dwPalCaps = 0;
    DWORD dwSVCaps = 0;
    DWORD dwVidMemTotal = 0;
    DWORD dwVidMemFree = 0;
    DWORD dwMaxVisibleOverlays = 0;
    DWORD dwCurrVisibleOverlays = 0;
    DDSCAPS2 ddsCaps;
};
// The size the device enumeration announces before reading driver caps.
constexpr DWORD QEL_DDCAPS_SIZE = 380;

struct DDBLTFX {
    DWORD dwSize = 0;
    DWORD dwDDFX = 0;
    DWORD dwFillColor = 0;
    DDCOLORKEY ddckSrcColorkey;
    DDCOLORKEY ddckDestColorkey;
};

struct D3DPRIMCAPS {
    DWORD dwSize = 0;
    DWORD dwMiscCaps = 0;
    DWORD dwRasterCaps = 0;
    DWORD dwZCmpCaps = 0;
    DWORD dwSrcBlendCaps = 0;
    DWORD dwDestBlendCaps = 0;
    DWORD dwAlphaCmpCaps = 0;
    DWORD dwShadeCaps = 0;
    DWORD dwTextureCaps = 0;
    DWORD dwTextureFilterCaps = 0;
    DWORD dwTextureBlendCaps = 0;
    DWORD dwTextureAddressCaps = 0;
    DWORD dwStippleWidth = 0;
    DWORD dwStippleHeight = 0;
};

struct D3DDEVICEDESC {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dcmColorModel = 0;
    DWORD dwDevCaps = 0;
    BOOL bClipping = 0;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth = 0;
    DWORD dwDeviceZBufferBitDepth = 0;
    DWORD dwMaxBufferSize = 0;
    DWORD dwMaxVertexCount = 0;
    DWORD dwMinTextureWidth = 0;
    DWORD dwMinTextureHeight = 0;
    DWORD dwMaxTextureWidth = 0;
    DWORD dwMaxTextureHeight = 0;
    DWORD dwMaxTextureRepeat = 0;
    DWORD dwMaxTextureAspectRatio = 0;
    DWORD dwMaxAnisotropy = 0;
    DWORD dwStencilCaps = 0;
    DWORD dwFVFCaps = 0;
    DWORD dwTextureOpCaps = 0;
    WORD wMaxTextureBlendStages = 0;
    WORD wMaxSimultaneousTextures = 0;
};

struct D3DFINDDEVICESEARCH {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    BOOL bHardware = 0;
    DWORD dcmColorModel = 0;
    GUID guid{};
    DWORD dwCaps = 0;
    D3DPRIMCAPS dpcPrimCaps;
};

struct D3DFINDDEVICERESULT {
    DWORD dwSize = 0;
    GUID guid{};
    D3DDEVICEDESC ddHwDesc;
    D3DDEVICEDESC ddSwDesc;
};

struct D3DVIEWPORT2 {
    DWORD dwSize = 0;
    DWORD dwX = 0;
    DWORD dwY = 0;
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
    D3DVALUE dvClipX = 0;
    D3DVALUE dvClipY = 0;
    D3DVALUE dvClipWidth = 0;
    D3DVALUE dvClipHeight = 0;
    D3DVALUE dvMinZ = 0;
    D3DVALUE dvMaxZ = 0;
};

struct D3DRECT {
    LONG x1 = 0;
    LONG y1 = 0;
    LONG x2 = 0;
    LONG y2 = 0;
};

// ---------------------------------------------------------------------------
// Interface and device identifiers
// ---------------------------------------------------------------------------
// Ours, except the three device GUIDs that the game knows by value.
extern const GUID IID_IUnknown;
extern const GUID IID_IDirectDraw;
extern const GUID IID_IDirectDraw4;
extern const GUID IID_IDirectDrawSurface4;
extern const GUID IID_IDirectDrawClipper;
extern const GUID IID_IDirect3D3;
extern const GUID IID_IDirect3DDevice3;
extern const GUID IID_IDirect3DViewport3;
extern const GUID IID_IDirect3DNullDevice;   // {8767DF22-BACC-11D1-8969-00A0C90629A8}
extern const GUID IID_IDirect3DRefDevice;    // {50936643-13E9-11D1-89AA-00A0C9054129}
extern const GUID IID_IDirect3DRGBDevice;    // {A4665C60-2673-11CF-A31A-00AA00B93356}
extern const GUID IID_IDirect3DHALDevice;    // our GL device
extern const GUID IID_IDirect3DQelSoftDevice;  // our software-flagged GL device

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------
struct IDirectDrawSurface4;
struct IDirectDrawClipper;
struct IDirect3D3;
struct IDirect3DDevice3;
struct IDirect3DViewport3;

struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

typedef HRESULT (*LPDDENUMMODESCALLBACK2)(DDSURFACEDESC2* desc, void* context);
typedef HRESULT (*LPDDENUMSURFACESCALLBACK2)(IDirectDrawSurface4* surface, DDSURFACEDESC2* desc, void* context);
typedef BOOL (*LPDDENUMCALLBACKEXA)(GUID* guid, LPSTR description, LPSTR name, void* context, HANDLE monitor);
typedef BOOL (*LPDDENUMCALLBACKA)(GUID* guid, LPSTR description, LPSTR name, void* context);
typedef HRESULT (*LPD3DENUMDEVICESCALLBACK)(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hw,
                                            D3DDEVICEDESC* sw, void* context);
typedef HRESULT (*LPD3DENUMPIXELFORMATSCALLBACK)(DDPIXELFORMAT* format, void* context);

struct IDirectDraw : IUnknown {};

struct IDirectDraw4 : IUnknown {
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate, DWORD flags) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                                     LPDDENUMMODESCALLBACK2 callback) = 0;
    virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, IUnknown* outer) = 0;
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT FlipToGDISurface() = 0;
    virtual HRESULT RestoreAllSurfaces() = 0;
};

struct IDirectDrawClipper : IUnknown {
    virtual HRESULT SetHWnd(DWORD flags, HWND hwnd) = 0;
    virtual HRESULT GetHWnd(HWND* hwnd) = 0;
};

struct IDirectDrawSurface4 : IUnknown {
    virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) = 0;
    virtual HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) = 0;
    virtual HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface4* surface) = 0;
    virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) = 0;
    virtual HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) = 0;
    virtual HRESULT GetBltStatus(DWORD flags) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;
};

struct IDirect3D3 : IUnknown {
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) = 0;
    virtual HRESULT FindDevice(D3DFINDDEVICESEARCH* search, D3DFINDDEVICERESULT* result) = 0;
    virtual HRESULT EnumZBufferFormats(const GUID& device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;
    virtual HRESULT CreateDevice(const GUID& device, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                                 IUnknown* outer) = 0;
    virtual HRESULT CreateViewport(IDirect3DViewport3** out, IUnknown* outer) = 0;
};

struct IDirect3DDevice3 : IUnknown {
    virtual HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* software) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT GetDirect3D(IDirect3D3** out) = 0;
    virtual HRESULT AddViewport(IDirect3DViewport3* viewport) = 0;
    virtual HRESULT DeleteViewport(IDirect3DViewport3* viewport) = 0;
    virtual HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) = 0;
    virtual HRESULT GetCurrentViewport(IDirect3DViewport3** viewport) = 0;
    virtual HRESULT SetRenderTarget(IDirectDrawSurface4* target, DWORD flags) = 0;
    virtual HRESULT GetRenderTarget(IDirectDrawSurface4** target) = 0;
    // Render, light, texture-stage and transform states and the draw calls
    // join here.
};

struct IDirect3DViewport3 : IUnknown {
    virtual HRESULT SetViewport2(D3DVIEWPORT2* data) = 0;
    virtual HRESULT GetViewport2(D3DVIEWPORT2* data) = 0;
    virtual HRESULT Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) = 0;
};

typedef IDirectDraw* LPDIRECTDRAW;
typedef IDirectDraw4* LPDIRECTDRAW4;
typedef IDirectDrawSurface4* LPDIRECTDRAWSURFACE4;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;
typedef IDirect3D3* LPDIRECT3D3;
typedef IDirect3DDevice3* LPDIRECT3DDEVICE3;
typedef IDirect3DViewport3* LPDIRECT3DVIEWPORT3;

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------
// Lists the DirectDraw drivers: the callback receives each driver's GUID (null
// for the primary display driver), description, name and monitor.
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context);
// Creates DirectDraw for a driver; null or the all-zero GUID is the primary
// display driver.
HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** out, IUnknown* outer);
