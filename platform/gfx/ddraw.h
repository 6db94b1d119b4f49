// DirectDraw 4 / Direct3D 3 shaped interfaces of the game's graphics layer.
//
// The objects are COM-like: reference counted with AddRef/Release, queried
// with QueryInterface and answering HRESULT codes. The numeric result codes,
// caps and flag values are the ones the game's code and data depend on; the
// records carry the fields the game reads. Everything else is our own.
#pragma once

#include "platform/base/win32types.h"
#include "platform/math/d3dtypes.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------
constexpr HRESULT qelMakeDDHResult(unsigned code) { return static_cast<HRESULT>(0x88760000u + code); }

// Both success codes are 0, while codes built by qelMakeDDHResult have the top bit set and so are
// negative as an HRESULT. That is what lets the usual sign test tell failure from success.
constexpr HRESULT DD_OK = 0;
constexpr HRESULT D3D_OK = 0;
// These four are aliases of the general COM codes and do not carry the 0x8876 prefix, so a test on
// that prefix would miss them.
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
// The argument is the decimal code that lands in the low 16 bits: 5 gives 0x88760005, and 540
// (0x21C) gives 0x8876021C.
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
// By DirectDraw convention a lost surface keeps its object but not its pixel memory. The caller
// restores it and then has to draw its contents again, since Restore does not bring the pixels
// back.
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

// The Direct3D codes share the DirectDraw base and stay apart by number alone: they run from 705
// to 775, above the highest DirectDraw code here, 589. 705 (0x2C1) gives 0x887602C1.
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
// Caps are separate bits meant to be combined. A flippable primary chain, for example, is
// PRIMARYSURFACE, FLIP and COMPLEX: 0x200 + 0x10 + 0x8 = 0x218.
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
// These bits tell the reader of a DDSURFACEDESC2 which fields hold meaningful values, so a field
// filled in without its bit counts as absent. Caps, height and width together make 0x7.
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
// DDSURFACEDESC2 has no depth-buffer field of its own here; the one called dwZBufferBitDepth sits
// in its nested pixel format.
constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
// MIPMAPCOUNT and REFRESHRATE describe the same four bytes, a union in DDSURFACEDESC2, so one
// description cannot carry both values.
constexpr DWORD DDSD_MIPMAPCOUNT = 0x00020000;
constexpr DWORD DDSD_REFRESHRATE = 0x00040000;
constexpr DWORD DDSD_TEXTURESTAGE = 0x00100000;

// Surface caps 2 (DDSCAPS2::dwCaps2).
constexpr DWORD DDSCAPS2_TEXTUREMANAGE = 0x00000010;

// Pixel format flags (DDPIXELFORMAT::dwFlags).
constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
// DDPF_ALPHA marks a format that holds nothing but alpha, whereas DDPF_ALPHAPIXELS says that a
// colour format has alpha as well. RGB with alpha is therefore 0x40 + 0x1 = 0x41.
constexpr DWORD DDPF_ALPHA = 0x00000002;
constexpr DWORD DDPF_FOURCC = 0x00000004;
// The pixel bytes are indexes, so their colours depend on the palette attached to the surface and
// the channel masks do not describe them.
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;
// The flags decide which member of the DDPIXELFORMAT unions to read: with ZBUFFER set, the bit
// count is a depth size and the green slot is the depth mask, not a colour mask.
constexpr DWORD DDPF_ZBUFFER = 0x00000400;
constexpr DWORD DDPF_STENCILBUFFER = 0x00004000;
constexpr DWORD DDPF_LUMINANCE = 0x00020000;
constexpr DWORD DDPF_BUMPLUMINANCE = 0x00040000;
constexpr DWORD DDPF_BUMPDUDV = 0x00080000;

// Colour keys (SetColorKey / GetColorKey).
constexpr DWORD DDCKEY_COLORSPACE = 0x00000001;
// DESTBLT and SRCBLT choose which of a surface's keys is meant. COLORSPACE is a modifier that
// makes the key a range from low to high instead of a single colour.
constexpr DWORD DDCKEY_DESTBLT = 0x00000002;
constexpr DWORD DDCKEY_SRCBLT = 0x00000008;

// Palettes.
constexpr DWORD DDPCAPS_4BIT = 0x00000001;
// A 4-bit palette has 16 entries and an 8-bit one 256. ALLOW256 asks that the whole 256 be
// definable, and ALPHA gives peFlags the role of an alpha value.
constexpr DWORD DDPCAPS_8BIT = 0x00000004;
constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;
constexpr DWORD DDPCAPS_ALPHA = 0x00000400;

// BltFast flags.
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x00000000;
// NOCOLORKEY is zero, so it cannot be tested with a bitwise AND; it simply means that neither key
// bit is set.
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x00000001;
constexpr DWORD DDBLTFAST_DESTCOLORKEY = 0x00000002;
constexpr DWORD DDBLTFAST_WAIT = 0x00000010;

// Cooperative levels.
constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
// Exclusive mode goes together with full screen in DirectDraw, so the usual full-screen request is
// 0x10 + 0x1 = 0x11, while a windowed program asks for NORMAL.
constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
constexpr DWORD DDSCL_FPUSETUP = 0x00000800;

// SetDisplayMode flags.
constexpr DWORD DDSDM_STANDARDVGAMODE = 0x00000001;

// Blt, Flip, Lock and GetBltStatus flags.
constexpr DWORD DDBLT_COLORFILL = 0x00000400;
// The WAIT bit has a different value in several calls: 0x01000000 for Blt, 0x10 for BltFast, and
// 0x1 for Flip and Lock. Passing one call's flag to another changes its meaning; DDBLTFAST_WAIT
// given to Lock, for instance, would read as DDLOCK_READONLY.
constexpr DWORD DDBLT_KEYSRC = 0x00008000;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDFLIP_WAIT = 0x00000001;
// Zero, so it documents the default and adds no bit; testing for it with AND would fail even when
// it was passed.
constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
constexpr DWORD DDLOCK_WAIT = 0x00000001;
constexpr DWORD DDLOCK_READONLY = 0x00000010;
constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
// The two flags ask different questions: whether a blit can be started now, and whether the
// earlier ones have finished.
constexpr DWORD DDGBS_CANBLT = 0x00000001;
constexpr DWORD DDGBS_ISBLTDONE = 0x00000002;

// Driver enumeration flags.
constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;
constexpr DWORD DDENUM_DETACHEDSECONDARYDEVICES = 0x00000002;
constexpr DWORD DDENUM_NONDISPLAYDEVICES = 0x00000004;
// Enumeration callbacks answer the other way round from result codes: 0 stops the listing and 1
// continues it. A callback that returns DD_OK by habit therefore ends the enumeration after its
// first item, even where its return type is HRESULT.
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
// The bits run backwards, with deeper formats having smaller values, so test them with AND and do
// not compare them by size. A device that renders at 16 and 32 bits reports 0x400 + 0x100 = 0x500.
constexpr DWORD DDBD_16 = 0x00000400;
constexpr DWORD DDBD_24 = 0x00000200;
constexpr DWORD DDBD_32 = 0x00000100;

// D3DDEVICEDESC::dwFlags.
constexpr DWORD D3DDD_COLORMODEL = 0x00000001;
// Like the DDSD_ bits, these say which D3DDEVICEDESC fields are valid; a depth list, for instance,
// should be read when its own bit is set.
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
// POW2 limits texture sides to powers of two, and SQUAREONLY also requires equal sides, so a 256
// by 128 texture meets the first limit but not the second.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;

// FindDevice search flags.
constexpr DWORD D3DFDS_COLORMODEL = 0x00000001;
// These select which D3DFINDDEVICESEARCH fields take part in the match. Without HARDWARE,
// bHardware = 0 means "don't care"; with it, the same 0 asks for a non-hardware device.
constexpr DWORD D3DFDS_GUID = 0x00000002;
constexpr DWORD D3DFDS_HARDWARE = 0x00000004;

// Clear2 flags.
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
// The flags pick which of Clear2's colour, z and stencil arguments are used, so the values for
// unselected buffers have no effect. Colour and depth together are 0x3.
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

constexpr BOOL D3DENUMRET_CANCEL = 0;
constexpr BOOL D3DENUMRET_OK = 1;

// Packed as 0xAARRGGBB, so opaque red is 0xFFFF0000.
typedef DWORD D3DCOLOR;
typedef float D3DVALUE;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
struct DDSCAPS2 {
    // Bits are specific to their word: DDSCAPS_ values belong in dwCaps and DDSCAPS2_ values in
    // dwCaps2. The same number means something else in the other word, as 0x10 is FLIP in the
    // first and TEXTUREMANAGE in the second.
    DWORD dwCaps = 0;
    DWORD dwCaps2 = 0;
    DWORD dwCaps3 = 0;
    DWORD dwCaps4 = 0;
};

// The byte order is red, green, blue, flags. A D3DCOLOR stored on a little-endian machine runs
// blue, green, red, alpha, so casting between the two swaps red and blue.
struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};

// Both values are raw pixels in the surface's own format, not D3DCOLOR. For a key of one colour
// the low and high values are equal; in a 5-6-5 format, magenta is 0xF81F in both.
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue = 0;
    DWORD dwColorSpaceHighValue = 0;
};

// Every union member is one DWORD, so the record is 3 plain fields and 5 unions, 8 x 4 = 32 bytes.
// A 5-6-5 format has a bit count of 16 and the masks 0xF800, 0x07E0 and 0x001F.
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
    // Naming one member of each union is enough to clear the record, because the alternatives
    // occupy the same four bytes. The plain fields get their zeros from their own initialisers, so
    // dwSize is still 0 until someone sets it.
    DDPIXELFORMAT() : dwRGBBitCount(0), dwRBitMask(0), dwGBitMask(0), dwBBitMask(0), dwRGBAlphaBitMask(0) {}
};
// The size a filled-in pixel format announces in dwSize (eight DWORDs).
constexpr DWORD QEL_DDPIXELFORMAT_SIZE = 32;

// This record travels both ways: the caller describes a wanted surface to CreateSurface, and
// GetSurfaceDesc, Lock and mode enumeration hand one back. dwFlags governs which fields count.
// lpSurface is a real pointer, so the record's size changes with the pointer width and must not be
// written down as a fixed number.
struct DDSURFACEDESC2 {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwHeight = 0;
    DWORD dwWidth = 0;
    // The distance in bytes between the starts of two rows, which may exceed the bytes a row of
    // pixels needs. Row y starts at lpSurface + y * lPitch: with a pitch of 1536 for a 640-pixel,
    // 16-bit surface (1280 bytes of pixels), row 3 starts at byte 4608, not 3840.
    LONG lPitch = 0;
    DWORD dwBackBufferCount = 0;
    // A surface description uses this slot for its mipmap levels and a display mode for its
    // refresh rate; check the matching DDSD_ bit before reading it.
    union {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth = 0;
    DWORD dwReserved = 0;
    // By DirectDraw's rules this address comes from Lock and is good until the matching Unlock; do
    // not keep it beyond that.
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

// The record takes 12 DWORDs and a 16-byte DDSCAPS2, 64 bytes in total. QEL_DDCAPS_SIZE is 380, a
// value to put in dwSize and not a length for clearing or copying this struct, which it would
// overrun.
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

// dwFillColor goes with DDBLT_COLORFILL and is a raw pixel in the destination's format: red on a
// 5-6-5 surface is 0xF800, not 0xFFFF0000.
struct DDBLTFX {
    DWORD dwSize = 0;
    DWORD dwDDFX = 0;
    DWORD dwFillColor = 0;
    DDCOLORKEY ddckSrcColorkey;
    DDCOLORKEY ddckDestColorkey;
};

// One layout serves three places: the line caps and triangle caps of a device, and the wanted caps
// in a device search. The D3DPRASTERCAPS_ bits go in dwRasterCaps and the D3DPTEXTURECAPS_ bits in
// dwTextureCaps.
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

// A freshly built record is all zeros including dwFlags, so it claims nothing about a device.
// Whoever fills a capability field that has a D3DDD_ bit must set that bit too, or a careful
// reader will ignore the field.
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
    // Blend stages and simultaneous textures are separate limits, because a stage can combine
    // colours without a texture. The second number is the one that bounds how many textures a
    // single pass may bind.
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

// A found device is described twice, once for hardware and once for software; the dwFlags of each
// description show whether it holds anything.
struct D3DFINDDEVICERESULT {
    DWORD dwSize = 0;
    GUID guid{};
    D3DDEVICEDESC ddHwDesc;
    D3DDEVICEDESC ddSwDesc;
};

// The first four fields place the viewport in target pixels, and the dvClip fields say which
// clip-space area fills it. By Direct3D's mapping sx = dwX + (x - dvClipX) * dwWidth /
// dvClipWidth, so with dvClipX = -1, dvClipWidth = 2 and a 640-pixel width, x = 0 lands on 320.
// The zero defaults would divide by zero, so the clip size has to be filled in.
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

// Holds two corners, not a corner and a size: a 100 by 50 area at (20, 30) is 20, 30, 120, 80.
struct D3DRECT {
    LONG x1 = 0;
    LONG y1 = 0;
    LONG x2 = 0;
    LONG y2 = 0;
};


// ---------------------------------------------------------------------------
// Device states, lights, materials and drawing
// ---------------------------------------------------------------------------
// A state value as the device takes it. Pointer-sized: the game's state
// tables keep material, transform and texture pointers in the same slots.
typedef DWORD_PTR D3DSTATEVALUE;
// Handles stay 32 bits wide even where D3DSTATEVALUE is 64, so a pointer cannot be turned into a
// handle by a cast without losing its upper half there.
typedef DWORD D3DMATERIALHANDLE;
typedef DWORD D3DTEXTUREHANDLE;

// The numbers are part of the contract, as the game's data depends on them, so new names must not
// renumber old ones. There are gaps at 0, 42, 61 to 63 and 96 to 127. The fixed DWORD base type
// allows unnamed ids to be cast to the enum.
enum D3DRENDERSTATETYPE : DWORD {
    D3DRENDERSTATE_TEXTUREHANDLE = 1,
    D3DRENDERSTATE_ANTIALIAS = 2,
    // Sets the addressing of both directions together; TEXTUREADDRESSU and TEXTUREADDRESSV further
    // down set one direction each.
    D3DRENDERSTATE_TEXTUREADDRESS = 3,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_WRAPU = 5,
    D3DRENDERSTATE_WRAPV = 6,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_FILLMODE = 8,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_LINEPATTERN = 10,
    D3DRENDERSTATE_MONOENABLE = 11,
    D3DRENDERSTATE_ROP2 = 12,
    D3DRENDERSTATE_PLANEMASK = 13,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_ALPHATESTENABLE = 15,
    D3DRENDERSTATE_LASTPIXEL = 16,
    D3DRENDERSTATE_TEXTUREMAG = 17,
    D3DRENDERSTATE_TEXTUREMIN = 18,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_TEXTUREMAPBLEND = 21,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    // The reference works with ALPHAFUNC: the pixel's alpha is the left side of the comparison.
    // With D3DCMP_GREATER and a reference of 128, alpha 129 is drawn and 128 is dropped.
    D3DRENDERSTATE_ALPHAREF = 24,
    D3DRENDERSTATE_ALPHAFUNC = 25,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_ZVISIBLE = 30,
    D3DRENDERSTATE_SUBPIXEL = 31,
    D3DRENDERSTATE_SUBPIXELX = 32,
    D3DRENDERSTATE_STIPPLEDALPHA = 33,
    D3DRENDERSTATE_FOGCOLOR = 34,
    D3DRENDERSTATE_FOGTABLEMODE = 35,
    D3DRENDERSTATE_FOGTABLESTART = 36,
    D3DRENDERSTATE_FOGTABLEEND = 37,
    D3DRENDERSTATE_FOGTABLEDENSITY = 38,
    D3DRENDERSTATE_STIPPLEENABLE = 39,
    D3DRENDERSTATE_EDGEANTIALIAS = 40,
    D3DRENDERSTATE_COLORKEYENABLE = 41,
    D3DRENDERSTATE_BORDERCOLOR = 43,
    D3DRENDERSTATE_TEXTUREADDRESSU = 44,
    D3DRENDERSTATE_TEXTUREADDRESSV = 45,
    D3DRENDERSTATE_MIPMAPLODBIAS = 46,
    D3DRENDERSTATE_ZBIAS = 47,
    D3DRENDERSTATE_RANGEFOGENABLE = 48,
    D3DRENDERSTATE_ANISOTROPY = 49,
    D3DRENDERSTATE_FLUSHBATCH = 50,
    D3DRENDERSTATE_TRANSLUCENTSORTINDEPENDENT = 51,
    D3DRENDERSTATE_STENCILENABLE = 52,
    D3DRENDERSTATE_STENCILFAIL = 53,
    // Applies when the stencil test passes but the depth test fails; STENCILFAIL covers a failed
    // stencil test and STENCILPASS covers both tests passing.
    D3DRENDERSTATE_STENCILZFAIL = 54,
    D3DRENDERSTATE_STENCILPASS = 55,
    D3DRENDERSTATE_STENCILFUNC = 56,
    D3DRENDERSTATE_STENCILREF = 57,
    D3DRENDERSTATE_STENCILMASK = 58,
    D3DRENDERSTATE_STENCILWRITEMASK = 59,
    // A D3DCOLOR shared by the texture stages, read through D3DTA_TFACTOR and, for its alpha, by
    // D3DTOP_BLENDFACTORALPHA.
    D3DRENDERSTATE_TEXTUREFACTOR = 60,
    // The other patterns have no names and are reached by adding to this id: row 5 is 69 and the
    // last one, 31, is 95.
    D3DRENDERSTATE_STIPPLEPATTERN00 = 64,  // .. 95 for patterns 00 to 31
    // One state per texture coordinate set, holding a combination of the D3DWRAP_ bits. The older
    // WRAPU and WRAPV states are instead two separate switches.
    D3DRENDERSTATE_WRAP0 = 128,
    D3DRENDERSTATE_WRAP1 = 129,
    D3DRENDERSTATE_WRAP2 = 130,
    D3DRENDERSTATE_WRAP3 = 131,
    D3DRENDERSTATE_WRAP4 = 132,
    D3DRENDERSTATE_WRAP5 = 133,
    D3DRENDERSTATE_WRAP6 = 134,
    D3DRENDERSTATE_WRAP7 = 135,
};
// One more than the highest id, so an array of this size can be indexed directly by state. Slots
// for the gaps exist but have no named state.
constexpr DWORD QEL_RENDERSTATE_COUNT = 136;  // ids 0 .. 135

enum D3DLIGHTSTATETYPE : DWORD {
    D3DLIGHTSTATE_MATERIAL = 1,  // a material handle (GetHandle)
    D3DLIGHTSTATE_AMBIENT = 2,   // D3DCOLOR
    D3DLIGHTSTATE_COLORMODEL = 3,
    D3DLIGHTSTATE_FOGMODE = 4,   // D3DFOGMODE
    // The value is the float's bit pattern, not a converted integer: 100.0f is passed as
    // 0x42C80000. Passing the plain number 100 would be read as a float very close to zero.
    D3DLIGHTSTATE_FOGSTART = 5,  // float bits
    D3DLIGHTSTATE_FOGEND = 6,    // float bits
    D3DLIGHTSTATE_FOGDENSITY = 7,
    D3DLIGHTSTATE_COLORVERTEX = 8,
};
constexpr DWORD QEL_LIGHTSTATE_COUNT = 9;  // ids 0 .. 8

// Ids start at 1, so slot 0 of a table sized by QEL_TEXTURESTAGESTATE_COUNT has no named state.
enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    // Chooses which of the vertex's coordinate sets the stage samples with. This lets several
    // stages share one set, which matters as the drawing calls take no more than one coordinate
    // pair.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESS = 12,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    // A float passed as its bits, as are the bump matrix, scale and offset states; the
    // neighbouring filter and level states are plain integers.
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
};
constexpr DWORD QEL_TEXTURESTAGESTATE_COUNT = 24;  // device states 0 .. 23
// Valid stage numbers are 0 to 7. A full table of stage states is 8 x 24 = 192 values.
constexpr DWORD QEL_TEXTURE_STAGES = 8;

// By Direct3D's convention vertices are row vectors multiplied by world, then view, then
// projection, which is the order of these ids. Vertices in XYZRHW format skip all three.
enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTRANSFORMSTATE_WORLD = 1,
    D3DTRANSFORMSTATE_VIEW = 2,
    D3DTRANSFORMSTATE_PROJECTION = 3,
};
constexpr DWORD QEL_TRANSFORMSTATE_COUNT = 4;  // ids 0 .. 3

// Texture-stage operations (COLOROP, ALPHAOP).
enum D3DTEXTUREOP : DWORD {
    // Ends the chain: when a stage's colour operation is DISABLE, the later stages do not run
    // either, whatever their own states say.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    // The product is doubled and then clamped to 1: 0.5 x 0.5 gives 0.5 here but 0.25 with
    // MODULATE, and 0.8 x 0.8 saturates.
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // Adds the arguments and subtracts 0.5, so an argument of 0.5 is neutral and smaller ones
    // darken: 0.7 and 0.3 give 0.5.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    // Computes a + b - a x b, which approaches 1 without hard clipping: 0.5 and 0.5 give 0.75.
    D3DTOP_ADDSMOOTH = 11,
    // The BLEND operations compute arg1 x alpha + arg2 x (1 - alpha) and differ in where the alpha
    // comes from. With alpha 0.25 the result is a quarter of arg1 and three quarters of arg2.
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    // For textures whose colour is already multiplied by alpha: arg1 is added as it is, and just
    // arg2 is scaled by (1 - alpha). Using the plain version on such a texture would apply alpha
    // twice.
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    D3DTOP_DOTPRODUCT3 = 24,
};

// Texture-stage arguments (COLORARG1/2, ALPHAARG1/2).
constexpr DWORD D3DTA_SELECTMASK = 0x0000000F;
// An argument is a source in the low four bits plus modifiers above them: inverted texture colour
// is 0x2 + 0x10 = 0x12, and masking with D3DTA_SELECTMASK gives back 0x2. DIFFUSE is 0, so compare
// the masked value and do not test it as a bit.
constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
constexpr DWORD D3DTA_CURRENT = 0x00000001;
constexpr DWORD D3DTA_TEXTURE = 0x00000002;
constexpr DWORD D3DTA_TFACTOR = 0x00000003;
constexpr DWORD D3DTA_SPECULAR = 0x00000004;
constexpr DWORD D3DTA_COMPLEMENT = 0x00000010;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

// The factors multiply the new and the stored colour before they are added. With SRCALPHA and
// INVSRCALPHA at alpha 0.25, the result is 0.25 of the new colour plus 0.75 of the stored one.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    // This and BOTHINVSRCALPHA are given as the source factor and set both sides at once,
    // overriding the destination factor chosen through DESTBLEND.
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};

// The name says which winding is thrown away, not which is kept: CCW drops triangles whose
// vertices run counter-clockwise on screen.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

// Shared by the depth, alpha and stencil tests. The incoming value stands on the left, so LESS for
// depth keeps a pixel nearer than the stored one. There is no function numbered 0, so a zeroed
// state table is not a valid setting.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
// Three values, not a boolean: a check for equality with D3DZB_TRUE would treat a w-buffer as
// depth testing switched off.
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DANTIALIASMODE : DWORD { D3DANTIALIAS_NONE = 0, D3DANTIALIAS_SORTDEPENDENT = 1, D3DANTIALIAS_SORTINDEPENDENT = 2 };
// The linear mode keeps (end - d) / (end - start) of the object's colour: with start 10, end 50
// and distance 20 that is 30 / 40 = 0.75. The exponential modes use the density and ignore start
// and end.
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };

// For a coordinate of 1.25, WRAP samples at 0.25, MIRROR at 0.75 and CLAMP at the edge, while
// BORDER returns the border colour.
enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};

// Texture filters of the stages.
enum D3DTEXTUREMAGFILTER : DWORD {
    D3DTFG_POINT = 1,
    D3DTFG_LINEAR = 2,
    D3DTFG_FLATCUBIC = 3,
    D3DTFG_GAUSSIANCUBIC = 4,
    D3DTFG_ANISOTROPIC = 5,
};
enum D3DTEXTUREMINFILTER : DWORD { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2, D3DTFN_ANISOTROPIC = 3 };
// The numbering differs from the other two filter enums because NONE takes 1: the value 2 means
// linear for magnification and minification but point for mipmaps. Values must not be carried from
// one enum to another.
enum D3DTEXTUREMIPFILTER : DWORD { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };

// Legacy texture filter and blend render states (TEXTUREMAG/MIN, TEXTUREMAPBLEND).
enum D3DTEXTUREFILTER : DWORD {
    D3DFILTER_NEAREST = 1,
    D3DFILTER_LINEAR = 2,
    D3DFILTER_MIPNEAREST = 3,
    D3DFILTER_MIPLINEAR = 4,
    D3DFILTER_LINEARMIPNEAREST = 5,
    D3DFILTER_LINEARMIPLINEAR = 6,
};
enum D3DTEXTUREBLEND : DWORD {
    D3DTBLEND_DECAL = 1,
    D3DTBLEND_MODULATE = 2,
    D3DTBLEND_DECALALPHA = 3,
    D3DTBLEND_MODULATEALPHA = 4,
    D3DTBLEND_DECALMASK = 5,
    D3DTBLEND_MODULATEMASK = 6,
    D3DTBLEND_COPY = 7,
    D3DTBLEND_ADD = 8,
};

// WRAPn render-state bits.
constexpr DWORD D3DWRAP_U = 0x00000001;
constexpr DWORD D3DWRAP_V = 0x00000002;

enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// DrawPrimitive flags.
constexpr DWORD D3DDP_WAIT = 0x00000001;
constexpr DWORD D3DDP_OUTOFORDER = 0x00000002;
constexpr DWORD D3DDP_DONOTCLIP = 0x00000004;
constexpr DWORD D3DDP_DONOTUPDATEEXTENTS = 0x00000008;
constexpr DWORD D3DDP_DONOTLIGHT = 0x00000010;

// Flexible vertex format bits.
constexpr DWORD D3DFVF_RESERVED0 = 0x001;
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_RESERVED1 = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
// The three classic vertex records (32 bytes each) and their formats.
constexpr DWORD D3DFVF_VERTEX = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;                                        // 0x112
constexpr DWORD D3DFVF_LVERTEX = D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;  // 0x1E2
constexpr DWORD D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;                // 0x1C4

// Untransformed, unlit vertex (lit by the device).
struct D3DVERTEX {
    D3DVALUE x = 0, y = 0, z = 0;
    D3DVALUE nx = 0, ny = 0, nz = 0;
    D3DVALUE tu = 0, tv = 0;
};
// Untransformed, pre-lit vertex.
struct D3DLVERTEX {
    D3DVALUE x = 0, y = 0, z = 0;
    DWORD dwReserved = 0;
    D3DCOLOR color = 0;
    D3DCOLOR specular = 0;
    D3DVALUE tu = 0, tv = 0;
};
// Pre-transformed, pre-lit vertex: screen pixels, depth 0..1, 1/w.
struct D3DTLVERTEX {
    D3DVALUE sx = 0, sy = 0, sz = 0;
    D3DVALUE rhw = 0;
    D3DCOLOR color = 0;
    D3DCOLOR specular = 0;
    D3DVALUE tu = 0, tv = 0;
};
static_assert(sizeof(D3DVERTEX) == 32 && sizeof(D3DLVERTEX) == 32 && sizeof(D3DTLVERTEX) == 32,
              "vertex records are drawn without conversion");

// A pre-transformed vertex without specular colour.
inline D3DTLVERTEX MakeTLVertex(D3DVALUE sx, D3DVALUE sy, D3DVALUE sz, D3DVALUE rhw, D3DCOLOR color, D3DVALUE tu,
                                D3DVALUE tv) {
    D3DTLVERTEX t;
    t.sx = sx;
    t.sy = sy;
    t.sz = sz;
    t.rhw = rhw;
    t.color = color;
    t.tu = tu;
    t.tv = tv;
    return t;
}

struct D3DCOLORVALUE {
    D3DVALUE r = 0, g = 0, b = 0, a = 0;
};

enum D3DLIGHTTYPE : DWORD {
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
    D3DLIGHT_PARALLELPOINT = 4,
};
constexpr DWORD D3DLIGHT_ACTIVE = 0x00000001;
constexpr DWORD D3DLIGHT_NO_SPECULAR = 0x00000002;

struct D3DLIGHT2 {
    DWORD dwSize = 0;
    DWORD dltType = 0;  // D3DLIGHTTYPE
    D3DCOLORVALUE dcvColor;
    D3DVECTOR dvPosition{0, 0, 0};
    D3DVECTOR dvDirection{0, 0, 0};
    D3DVALUE dvRange = 0;
    D3DVALUE dvFalloff = 0;
    D3DVALUE dvAttenuation0 = 0;
    D3DVALUE dvAttenuation1 = 0;
    D3DVALUE dvAttenuation2 = 0;
    D3DVALUE dvTheta = 0;  // inner cone, radians
    D3DVALUE dvPhi = 0;    // outer cone, radians
    DWORD dwFlags = 0;
};
constexpr DWORD QEL_D3DLIGHT2_SIZE = 80;

struct D3DMATERIAL {
    DWORD dwSize = 0;
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    D3DVALUE power = 0;
    D3DTEXTUREHANDLE hTexture = 0;
    DWORD dwRampSize = 0;
};
constexpr DWORD QEL_D3DMATERIAL_SIZE = 80;

// Capability bits of the texture-stage operations (D3DDEVICEDESC::dwTextureOpCaps).
constexpr DWORD D3DTEXOPCAPS_DISABLE = 0x00000001;
constexpr DWORD D3DTEXOPCAPS_SELECTARG1 = 0x00000002;
constexpr DWORD D3DTEXOPCAPS_SELECTARG2 = 0x00000004;
constexpr DWORD D3DTEXOPCAPS_MODULATE = 0x00000008;
constexpr DWORD D3DTEXOPCAPS_MODULATE2X = 0x00000010;
constexpr DWORD D3DTEXOPCAPS_MODULATE4X = 0x00000020;
constexpr DWORD D3DTEXOPCAPS_ADD = 0x00000040;
constexpr DWORD D3DTEXOPCAPS_ADDSIGNED = 0x00000080;
constexpr DWORD D3DTEXOPCAPS_ADDSIGNED2X = 0x00000100;
constexpr DWORD D3DTEXOPCAPS_SUBTRACT = 0x00000200;
constexpr DWORD D3DTEXOPCAPS_ADDSMOOTH = 0x00000400;
constexpr DWORD D3DTEXOPCAPS_BLENDDIFFUSEALPHA = 0x00000800;
constexpr DWORD D3DTEXOPCAPS_BLENDTEXTUREALPHA = 0x00001000;
constexpr DWORD D3DTEXOPCAPS_BLENDFACTORALPHA = 0x00002000;
constexpr DWORD D3DTEXOPCAPS_BLENDTEXTUREALPHAPM = 0x00004000;
constexpr DWORD D3DTEXOPCAPS_BLENDCURRENTALPHA = 0x00008000;
constexpr DWORD D3DTEXOPCAPS_PREMODULATE = 0x00010000;
constexpr DWORD D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR = 0x00020000;
constexpr DWORD D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA = 0x00040000;
constexpr DWORD D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR = 0x00080000;
constexpr DWORD D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA = 0x00100000;
constexpr DWORD D3DTEXOPCAPS_BUMPENVMAP = 0x00200000;
constexpr DWORD D3DTEXOPCAPS_BUMPENVMAPLUMINANCE = 0x00400000;
constexpr DWORD D3DTEXOPCAPS_DOTPRODUCT3 = 0x00800000;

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
extern const GUID IID_IDirect3DTexture2;
extern const GUID IID_IDirect3DLight;
extern const GUID IID_IDirect3DMaterial3;
extern const GUID IID_IDirectDrawPalette;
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
struct IDirect3DTexture2;
struct IDirect3DLight;
struct IDirect3DMaterial3;
struct IDirectDrawPalette;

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
    // entries: up to 256 PALETTEENTRY-shaped 4-byte records (red, green, blue, flags).
    virtual HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries, IDirectDrawPalette** out,
                                  IUnknown* outer) = 0;
};

struct IDirectDrawPalette : IUnknown {
    virtual HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* entries) = 0;
    virtual HRESULT SetEntries(DWORD flags, DWORD base, DWORD count, const PALETTEENTRY* entries) = 0;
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
    // Copies a rectangle of `source` to (x, y) without stretching; with
    // DDBLTFAST_SRCCOLORKEY the source's colour key pixels are skipped.
    virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags) = 0;
    virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    virtual HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
    virtual HRESULT GetPalette(IDirectDrawPalette** palette) = 0;
    virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
    // The DirectDraw object that made the surface (an IDirectDraw4, AddRef'ed).
    virtual HRESULT GetDDInterface(void** out) = 0;
    // A GDI-shaped drawing context on the surface's pixels (platform/gdi);
    // drawing lands when ReleaseDC is called. On a surface whose pixels live
    // on the GPU the context draws into a layer and only what was drawn goes
    // over the surface; the pixels come back to the CPU only when a call of
    // the context reads them.
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
};

// The texture interface of a texture surface (QueryInterface with
// IID_IDirect3DTexture2); handed to IDirect3DDevice3::SetTexture.
struct IDirect3DTexture2 : IUnknown {
    // The surface this texture belongs to (not AddRef'ed).
    virtual IDirectDrawSurface4* Surface() = 0;
};

struct IDirect3DLight : IUnknown {
    virtual HRESULT SetLight(D3DLIGHT2* light) = 0;
    virtual HRESULT GetLight(D3DLIGHT2* light) = 0;
};

struct IDirect3DMaterial3 : IUnknown {
    virtual HRESULT SetMaterial(D3DMATERIAL* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL* material) = 0;
    // The handle of this material for `device`, the value of
    // D3DLIGHTSTATE_MATERIAL. Never 0 for a live material.
    virtual HRESULT GetHandle(IDirect3DDevice3* device, D3DMATERIALHANDLE* handle) = 0;
};

struct IDirect3D3 : IUnknown {
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) = 0;
    virtual HRESULT FindDevice(D3DFINDDEVICESEARCH* search, D3DFINDDEVICERESULT* result) = 0;
    virtual HRESULT EnumZBufferFormats(const GUID& device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;
    virtual HRESULT CreateDevice(const GUID& device, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                                 IUnknown* outer) = 0;
    virtual HRESULT CreateViewport(IDirect3DViewport3** out, IUnknown* outer) = 0;
    virtual HRESULT CreateLight(IDirect3DLight** out, IUnknown* outer) = 0;
    virtual HRESULT CreateMaterial(IDirect3DMaterial3** out, IUnknown* outer) = 0;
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
    virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;

    // States. Render states 0..135, light states 0..8, texture-stage states
    // 0..23 on stages 0..7, transforms 1..3. Values of float states
    // (FOGSTART, FOGEND, FOGTABLESTART...) carry the float's bits.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, D3DSTATEVALUE value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, D3DSTATEVALUE* value) = 0;
    virtual HRESULT SetLightState(D3DLIGHTSTATETYPE state, D3DSTATEVALUE value) = 0;
    virtual HRESULT GetLightState(D3DLIGHTSTATETYPE state, D3DSTATEVALUE* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, D3DSTATEVALUE value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, D3DSTATEVALUE* value) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    // Null clears the stage.
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DTexture2** texture) = 0;

    // Drawing (between BeginScene and EndScene). vertexFormat is one of the
    // D3DFVF_ combinations of XYZ or XYZRHW with NORMAL, RESERVED1, DIFFUSE,
    // SPECULAR and up to one texture coordinate pair; indices are 16 bits.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices, DWORD vertexCount,
                                  DWORD flags) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                                         DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) = 0;
};

struct IDirect3DViewport3 : IUnknown {
    virtual HRESULT SetViewport2(D3DVIEWPORT2* data) = 0;
    virtual HRESULT GetViewport2(D3DVIEWPORT2* data) = 0;
    virtual HRESULT Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) = 0;
    // Lights of the viewport: the device lights vertices of D3DFVF_VERTEX
    // with the active lights of its current viewport.
    virtual HRESULT AddLight(IDirect3DLight* light) = 0;
    virtual HRESULT DeleteLight(IDirect3DLight* light) = 0;
};

typedef IDirectDraw* LPDIRECTDRAW;
typedef IDirectDraw4* LPDIRECTDRAW4;
typedef IDirectDrawSurface4* LPDIRECTDRAWSURFACE4;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;
typedef IDirect3D3* LPDIRECT3D3;
typedef IDirect3DDevice3* LPDIRECT3DDEVICE3;
typedef IDirect3DViewport3* LPDIRECT3DVIEWPORT3;
typedef IDirect3DTexture2* LPDIRECT3DTEXTURE2;
typedef IDirect3DLight* LPDIRECT3DLIGHT;
typedef IDirect3DMaterial3* LPDIRECT3DMATERIAL3;
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;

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
