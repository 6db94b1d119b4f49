// Device enumeration: every DirectDraw driver, every Direct3D device of each
// driver and every display mode each device can render into, and the
// selection of one driver, device and mode. The lists live until
// D3DEnum_FreeResources (program end) or the next enumeration.
#pragma once

#include "platform/gfx/ddraw.h"

// Result codes.
constexpr HRESULT D3DENUMERR_NODIRECTDRAW = static_cast<HRESULT>(0x81000001u);     // nothing enumerated or selected
constexpr HRESULT D3DENUMERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT>(0x81000002u);  // none fits, no RefRast
constexpr HRESULT D3DENUMERR_SUGGESTREFRAST = static_cast<HRESULT>(0x81000003u);   // none fits, RefRast present
constexpr HRESULT D3DENUMERR_ENUMERATIONFAILED = static_cast<HRESULT>(0x81000004u);  // the DirectDraw library is missing
constexpr HRESULT D3DENUMERR_NOTFOUND = static_cast<HRESULT>(0x81000005u);         // no device of the requested kind

// Selection flags.
constexpr DWORD D3DENUM_SOFTWAREONLY = 0x00000001;
constexpr DWORD D3DENUM_FULLSCREENONLY = 0x00000002;
constexpr DWORD D3DENUM_RGBEMULATION = 0x00000004;
constexpr DWORD D3DENUM_REFERENCERAST = 0x00000008;
constexpr DWORD D3DENUM_PRIMARYHAL = 0x00000010;
constexpr DWORD D3DENUM_SECONDARYHAL = 0x00000020;

constexpr int D3DENUM_TEXT = 40;  // characters of a name field (39 and the zero)

struct D3DEnum_ModeInfo {
    DDSURFACEDESC2 ddsd;
    CHAR strDesc[D3DENUM_TEXT];
    D3DEnum_ModeInfo* pNext;
};

struct D3DEnum_DeviceInfo {
    GUID guid;
    GUID* pGUID;
    CHAR strName[D3DENUM_TEXT];
    D3DDEVICEDESC ddDesc;
    int bIsHardware;
    int bCompatbileWithDesktop;
    int bWindowed;
    D3DEnum_ModeInfo* pCurrentMode;
    D3DEnum_ModeInfo* pFirstMode;
    D3DEnum_DeviceInfo* pNext;
};

struct D3DEnum_DriverInfo {
    GUID guid;
    GUID* pGUID;  // null for the primary display driver
    CHAR strDesc[D3DENUM_TEXT];
    CHAR strName[D3DENUM_TEXT];
    DDCAPS ddDriverCaps;
    DDCAPS ddHELCaps;
    HANDLE hMonitor;
    D3DEnum_DeviceInfo* pCurrentDevice;
    D3DEnum_DeviceInfo* pFirstDevice;
    D3DEnum_DriverInfo* pNext;
};

// The confirmation filter: a negative result rejects the device.
typedef HRESULT (*D3DEnum_ConfirmFn)(DDCAPS* driverCaps, D3DDEVICEDESC* deviceDesc);

// The display mode the enumeration prefers as each device's current mode
// ("screen_width", "screen_height", "bit_depth" of the Video settings).
void D3DEnum_SetPreferredMode(int width, int height, int bitDepth);

HRESULT D3DEnum_EnumerateDevices(D3DEnum_ConfirmFn confirm);
HRESULT D3DEnum_SelectDefaultDriver(DWORD flags);
HRESULT D3DEnum_GetSelectedDriver(D3DEnum_DriverInfo** driver, D3DEnum_DeviceInfo** device);
void D3DEnum_UpdateDesktopCompatibility();
D3DEnum_DriverInfo* D3DEnum_GetFirstDriver();
// Frees the lists and forgets the selection.
void D3DEnum_FreeResources();
