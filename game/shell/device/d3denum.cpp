// Device enumeration and selection.
#include "game/shell/device/d3denum.h"

#include "game/foundation/qelerror.h"
#include "platform/base/strings.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The enumeration's state: the driver list and its selection, the pass in
// progress and the preferred display mode.
struct DeviceEnumeration {
    // Head of the list that owns every record. Drivers own their devices and devices own their
    // modes, so freeing from here releases everything the enumeration keeps.
    D3DEnum_DriverInfo* pFirstDriver = nullptr;
    D3DEnum_DriverInfo* pSelectedDriver = nullptr;
    D3DEnum_ConfirmFn pfnConfirm = nullptr;
    bool bDeviceEnumerated = false;
    bool bRefRastEnumerated = false;
    // Set just while EnumDriversCallback runs EnumDevices. Enum3DDevicesCallback borrows it to ask
    // for display modes and takes no reference of its own.
    IDirectDraw4* pDDEnumerating = nullptr;
    int iPreferredWidth = 640;
    int iPreferredHeight = 480;
    int iPreferredBits = 16;
};
DeviceEnumeration s_Enum;

template <class T>
T* allocZeroed() {
    // Zero-filled heap records, as the lists are walked by plain pointers.
    void* p = std::calloc(1, sizeof(T));
    if (!p) return nullptr;
    // Placement new builds the record inside the calloc block, so the memory has to go back
    // through freeRecord, which calls the destructor by hand and then free. A plain delete would
    // not match the allocation.
    return new (p) T();
}

template <class T>
void freeRecord(T* p) {
    if (!p) return;
    p->~T();
    std::free(p);
}

void freeDevice(D3DEnum_DeviceInfo* dev) {
    D3DEnum_ModeInfo* m = dev->pFirstMode;
    while (m) {
        // The link is read before the record is freed, since it lives inside that record.
        D3DEnum_ModeInfo* next = m->pNext;
        freeRecord(m);
        m = next;
    }
    freeRecord(dev);
}

void freeDriver(D3DEnum_DriverInfo* drv) {
    D3DEnum_DeviceInfo* d = drv->pFirstDevice;
    while (d) {
        D3DEnum_DeviceInfo* next = d->pNext;
        freeDevice(d);
        d = next;
    }
    freeRecord(drv);
}

DWORD bitsOf(const DDSURFACEDESC2& d) { return d.ddpfPixelFormat.dwRGBBitCount; }

// Passed to Enum3DDevicesCallback for one driver. The result of EnumDevices is not looked at, so
// stopped is how a failed allocation reaches EnumDriversCallback, which then ends the driver
// enumeration too.
struct DeviceContext {
    D3DEnum_DriverInfo* driver;
    D3DEnum_DeviceInfo* device;
    bool stopped;
};

// Appends one display mode to the device given as context if the device can render at that depth.
// Skipped modes return DDENUMRET_OK so that the enumeration goes on; a failed allocation cancels
// it and leaves the modes gathered so far in place.
HRESULT EnumDisplayModesCallback(DDSURFACEDESC2* ddsd, void* context) {
    auto* dev = static_cast<D3DEnum_DeviceInfo*>(context);
    if (!ddsd || !dev) return DDENUMRET_CANCEL;
    DWORD bits = bitsOf(*ddsd);
    DWORD depths = dev->ddDesc.dwDeviceRenderBitDepth;
    // 8-bit modes are dropped whatever the device's depth flags say, so an 8-bit desktop never
    // matches a listed mode.
    if (bits == 8) return DDENUMRET_OK;
    if (bits == 32 && !(depths & DDBD_32)) return DDENUMRET_OK;
    if (bits == 24 && !(depths & DDBD_24)) return DDENUMRET_OK;
    if (bits == 16 && !(depths & DDBD_16)) return DDENUMRET_OK;
    auto* mode = allocZeroed<D3DEnum_ModeInfo>();
    if (!mode) return DDENUMRET_CANCEL;
    mode->ddsd = *ddsd;
    qel::formatText(mode->strDesc, sizeof mode->strDesc, "%ld x %ld x %ld", static_cast<long>(ddsd->dwWidth),
                    static_cast<long>(ddsd->dwHeight), static_cast<long>(bits));
    // Walking the address of the link, not the node, lets an empty list and a longer one take the
    // same path, and keeps the modes in the order they were reported.
    D3DEnum_ModeInfo** tail = &dev->pFirstMode;
    while (*tail) tail = &(*tail)->pNext;
    *tail = mode;
    // The first kept mode becomes current as a fallback and an exact match replaces it. With 800 x
    // 600 x 32 preferred and 640 x 480 x 16 reported first, the current mode starts as 640 x 480 x
    // 16 and changes when 800 x 600 x 32 arrives. A device with at least one mode therefore has a
    // current mode.
    if (static_cast<int>(ddsd->dwWidth) == s_Enum.iPreferredWidth && static_cast<int>(ddsd->dwHeight) == s_Enum.iPreferredHeight &&
        static_cast<int>(bits) == s_Enum.iPreferredBits) {
        dev->pCurrentMode = mode;
    } else if (!dev->pCurrentMode) {
        dev->pCurrentMode = mode;
    }
    return DDENUMRET_OK;
}

// Builds the record of one Direct3D device, fills its modes through a nested enumeration and links
// it to the driver only if a mode was kept. Rejected devices return D3DENUMRET_OK, so the
// remaining ones are still offered.
HRESULT Enum3DDevicesCallback(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hw, D3DDEVICEDESC* sw,
                              void* context) {
    auto* ctx = static_cast<DeviceContext*>(context);
    if (!guid || !description || !name || !hw || !sw || !ctx) return D3DENUMRET_CANCEL;
    StuffOut("[Enum3DDevicesCallback()]\t%s, %s", description, name);
    if (*guid == IID_IDirect3DNullDevice) return D3DENUMRET_OK;
    // Set before the filters below, so that a later failure can tell "devices existed but none was
    // accepted" from "no device was reported at all".
    s_Enum.bDeviceEnumerated = true;

    D3DEnum_DriverInfo* drv = ctx->driver;
    bool hardware = hw->dwFlags != 0;
    D3DDEVICEDESC* desc = hardware ? hw : sw;
    // A driver with a GUID is not the primary display, and its software devices are left out.
    if (drv->pGUID && !hardware) return D3DENUMRET_OK;
    if (s_Enum.pfnConfirm && s_Enum.pfnConfirm(&drv->ddDriverCaps, desc) < 0) return D3DENUMRET_OK;

    auto* dev = allocZeroed<D3DEnum_DeviceInfo>();
    if (!dev) {
        ctx->stopped = true;
        return D3DENUMRET_CANCEL;
    }
    dev->guid = *guid;
    // Points into the same record, so a copied record would still refer to the original's guid.
    dev->pGUID = &dev->guid;
    qel::copyText(dev->strName, sizeof dev->strName, name);
    dev->ddDesc = *desc;
    dev->bIsHardware = hardware ? 1 : 0;

    // Kept so that the choice can be undone below if the new device turns out to have no usable
    // mode and is freed.
    D3DEnum_DeviceInfo* previousCurrent = drv->pCurrentDevice;
    // A later hardware device replaces an earlier current one, while a software device is taken
    // only when there is none yet and it supports the RGB colour model.
    if (hardware) {
        drv->pCurrentDevice = dev;
        StuffOut("[Enum3DDevicesCallback()]\t\tDevice is in hardware");
    } else if (!drv->pCurrentDevice && (sw->dcmColorModel & D3DCOLOR_RGB)) {
        drv->pCurrentDevice = dev;
        StuffOut("[Enum3DDevicesCallback()]\t\tDevice is in RGB software");
    }

    // Must come after ddDesc is filled, because EnumDisplayModesCallback reads the render depths
    // from it.
    s_Enum.pDDEnumerating->EnumDisplayModes(0, nullptr, dev, EnumDisplayModesCallback);

    DDSURFACEDESC2 desktop;
    desktop.dwSize = sizeof desktop;
    // A window shares the desktop's depth, so the device needs a mode of that depth and the driver
    // must be able to render windowed. Width and height play no part: a 640 x 480 x 16 mode
    // matches a 1024 x 768 desktop at 16 bits.
    if (SUCCEEDED(s_Enum.pDDEnumerating->GetDisplayMode(&desktop)) &&
        (drv->ddDriverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED)) {
        for (D3DEnum_ModeInfo* m = dev->pFirstMode; m; m = m->pNext) {
            if (bitsOf(m->ddsd) == bitsOf(desktop)) {
                dev->bCompatbileWithDesktop = 1;
                if (!drv->pGUID) dev->bWindowed = 1;
            }
        }
    }

    if (dev->pFirstMode) {
        D3DEnum_DeviceInfo** tail = &drv->pFirstDevice;
        while (*tail) tail = &(*tail)->pNext;
        *tail = dev;
    } else {
        if (drv->pCurrentDevice == dev) drv->pCurrentDevice = previousCurrent;
        freeDevice(dev);
    }
    // Tests the callback's own guid, as dev may have been freed just above. The flag is also set
    // for a reference device dropped for lack of modes.
    if (*guid == IID_IDirect3DRefDevice) s_Enum.bRefRastEnumerated = true;
    return D3DENUMRET_OK;
}

// Opens one driver, records its capabilities and devices, and links it only if a device survived.
// A driver that cannot supply the needed interfaces is passed over without ending the enumeration.
BOOL EnumDriversCallback(GUID* guid, LPSTR description, LPSTR name, void* context, HANDLE monitor) {
    auto* stop = static_cast<bool*>(context);
    IDirectDraw* dd = nullptr;
    if (FAILED(DirectDrawCreate(guid, &dd, nullptr))) return DDENUMRET_OK;
    IDirectDraw4* dd4 = nullptr;
    HRESULT hr = dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd4));
    // dd4 holds its own reference after a successful query, so the first interface can go at once
    // on either outcome.
    dd->Release();
    if (FAILED(hr)) return DDENUMRET_OK;
    IDirect3D3* d3d = nullptr;
    if (FAILED(dd4->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d)))) {
        dd4->Release();
        return DDENUMRET_OK;
    }

    auto* drv = allocZeroed<D3DEnum_DriverInfo>();
    if (!drv) {
        d3d->Release();
        dd4->Release();
        *stop = true;
        return DDENUMRET_CANCEL;
    }
    // The primary display arrives without a GUID; pGUID then stays null, which is how the other
    // functions recognise it.
    if (guid) {
        drv->guid = *guid;
        drv->pGUID = &drv->guid;
    }
    qel::copyText(drv->strDesc, sizeof drv->strDesc, description ? description : "");
    qel::copyText(drv->strName, sizeof drv->strName, name ? name : "");
    drv->hMonitor = monitor;
    // DirectDraw structures carry their size, which must be set before GetCaps is called.
    drv->ddDriverCaps.dwSize = QEL_DDCAPS_SIZE;
    drv->ddHELCaps.dwSize = QEL_DDCAPS_SIZE;
    dd4->GetCaps(&drv->ddDriverCaps, &drv->ddHELCaps);

    s_Enum.pDDEnumerating = dd4;
    DeviceContext ctx{drv, nullptr, false};
    d3d->EnumDevices(Enum3DDevicesCallback, &ctx);
    s_Enum.pDDEnumerating = nullptr;

    if (drv->pFirstDevice) {
        D3DEnum_DriverInfo** tail = &s_Enum.pFirstDriver;
        while (*tail) tail = &(*tail)->pNext;
        *tail = drv;
        // A provisional choice: a successful D3DEnum_SelectDefaultDriver replaces it.
        if (!drv->pGUID) s_Enum.pSelectedDriver = drv;
    } else {
        freeDriver(drv);
    }
    d3d->Release();
    dd4->Release();
    if (ctx.stopped) {
        *stop = true;
        return DDENUMRET_CANCEL;
    }
    return DDENUMRET_OK;
}

void selectDevice(D3DEnum_DriverInfo* drv, D3DEnum_DeviceInfo* dev) {
    drv->pCurrentDevice = dev;
    s_Enum.pSelectedDriver = drv;
}

}  // namespace

// Read while modes are being enumerated, so a change has no effect on lists already built.
void D3DEnum_SetPreferredMode(int width, int height, int bitDepth) {
    s_Enum.iPreferredWidth = width;
    s_Enum.iPreferredHeight = height;
    s_Enum.iPreferredBits = bitDepth;
}

HRESULT D3DEnum_EnumerateDevices(D3DEnum_ConfirmFn confirm) {
    // Frees the old lists first, so driver, device and mode pointers obtained earlier are invalid
    // after this call.
    D3DEnum_FreeResources();
    s_Enum.pfnConfirm = confirm;
    s_Enum.bRefRastEnumerated = false;
    s_Enum.bDeviceEnumerated = false;
    // The DirectDraw library is part of the program here, with the extended
    // enumeration.
    StuffOut("[D3DEnum_EnumerateDevices()]\tCall DLL DDraw enumeration fnc");
    bool stop = false;
    DirectDrawEnumerateExA(EnumDriversCallback, &stop,
                           DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
    StuffOut("[D3DEnum_EnumerateDevices()]\tCall D3DEnum_SelectDefaultDriver(NULL)");
    return D3DEnum_SelectDefaultDriver(0);
}

// Marks each device again against the desktop's present depth. If the depth cannot be read, the
// earlier marks stay. Windowed capability is not tested here; the selection passes check it
// separately.
void D3DEnum_UpdateDesktopCompatibility() {
    IDirectDraw* dd = nullptr;
    if (FAILED(DirectDrawCreate(nullptr, &dd, nullptr))) return;
    IDirectDraw4* dd4 = nullptr;
    HRESULT hr = dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd4));
    dd->Release();
    if (FAILED(hr)) return;
    DDSURFACEDESC2 desktop;
    desktop.dwSize = sizeof desktop;
    hr = dd4->GetDisplayMode(&desktop);
    dd4->Release();
    if (FAILED(hr)) return;
    DWORD bits = bitsOf(desktop);
    for (D3DEnum_DriverInfo* drv = s_Enum.pFirstDriver; drv; drv = drv->pNext) {
        for (D3DEnum_DeviceInfo* dev = drv->pFirstDevice; dev; dev = dev->pNext) {
            dev->bCompatbileWithDesktop = 0;
            for (D3DEnum_ModeInfo* m = dev->pFirstMode; m; m = m->pNext)
                if (bitsOf(m->ddsd) == bits) dev->bCompatbileWithDesktop = 1;
        }
    }
}

HRESULT D3DEnum_SelectDefaultDriver(DWORD flags) {
    D3DEnum_UpdateDesktopCompatibility();

    // With a kind flag set, the first matching device in list order wins and the software-only and
    // fullscreen-only flags are ignored. If none matches, the earlier selection is left as it was.
    DWORD byKind = flags & (D3DENUM_RGBEMULATION | D3DENUM_REFERENCERAST | D3DENUM_PRIMARYHAL | D3DENUM_SECONDARYHAL);
    if (byKind) {
        if (flags & D3DENUM_RGBEMULATION) StuffOut("[D3DEnum_SelectDefaultDriver()] RGBEMUL");
        if (flags & D3DENUM_REFERENCERAST) StuffOut("[D3DEnum_SelectDefaultDriver()] REFRAST");
        if (flags & D3DENUM_PRIMARYHAL) StuffOut("[D3DEnum_SelectDefaultDriver()] PRIMARYHAL");
        if (flags & D3DENUM_SECONDARYHAL) StuffOut("[D3DEnum_SelectDefaultDriver()] SECONDARYHAL");
        int index = 0;
        for (D3DEnum_DriverInfo* drv = s_Enum.pFirstDriver; drv; drv = drv->pNext, ++index) {
            for (D3DEnum_DeviceInfo* dev = drv->pFirstDevice; dev; dev = dev->pNext) {
                bool match = ((flags & D3DENUM_RGBEMULATION) && dev->guid == IID_IDirect3DRGBDevice) ||
                             ((flags & D3DENUM_REFERENCERAST) && dev->guid == IID_IDirect3DRefDevice) ||
                             ((flags & D3DENUM_PRIMARYHAL) && index == 0) ||
                             ((flags & D3DENUM_SECONDARYHAL) && index > 0);
                if (match) {
                    selectDevice(drv, dev);
                    StuffOut("[D3DEnum_SelectDefaultDriver()] Found Selected Driver!");
                    return S_OK;
                }
            }
        }
        return D3DENUMERR_NOTFOUND;
    }

    struct Pass {
        bool hardware;
        bool windowed;
    };
    // Windowed comes before hardware: a software device that fits the desktop beats a hardware
    // device that could only run full screen. The software-only flag leaves the second and fourth
    // passes, the fullscreen-only flag the third and fourth, and both together just the fourth.
    const Pass passes[4] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Pass& pass : passes) {
        if ((flags & D3DENUM_SOFTWAREONLY) && pass.hardware) continue;
        if ((flags & D3DENUM_FULLSCREENONLY) && pass.windowed) continue;
        for (D3DEnum_DriverInfo* drv = s_Enum.pFirstDriver; drv; drv = drv->pNext) {
            if (pass.windowed && !(drv->ddDriverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED)) continue;
            for (D3DEnum_DeviceInfo* dev = drv->pFirstDevice; dev; dev = dev->pNext) {
                if (pass.windowed && !dev->bCompatbileWithDesktop) continue;
                if ((dev->bIsHardware != 0) != pass.hardware) continue;
                dev->bWindowed = pass.windowed ? 1 : 0;
                selectDevice(drv, dev);
                StuffOut("[D3DEnum_SelectDefaultDriver()] Found Default Driver Device Desc:%s, Name:%s", drv->strDesc,
                         dev->strName);
                return S_OK;
            }
        }
    }
    if (!s_Enum.bDeviceEnumerated) {
        StuffOut("[D3DEnum_SelectDefaultDriver()] Enum Failed!");
        return D3DENUMERR_NODIRECTDRAW;
    }
    if (s_Enum.bRefRastEnumerated) {
        StuffOut("[D3DEnum_SelectDefaultDriver()] No Compatible Devices found!");
        return D3DENUMERR_SUGGESTREFRAST;
    }
    StuffOut("[D3DEnum_SelectDefaultDriver()] Try RefRast");
    return D3DENUMERR_NOCOMPATIBLEDEVICES;
}

// Either output may be null when the caller does not need it. On failure neither is written. The
// records still belong to the lists and must not be freed by the caller.
HRESULT D3DEnum_GetSelectedDriver(D3DEnum_DriverInfo** driver, D3DEnum_DeviceInfo** device) {
    if (!s_Enum.pSelectedDriver || !s_Enum.pSelectedDriver->pCurrentDevice) return D3DENUMERR_NODIRECTDRAW;
    if (driver) *driver = s_Enum.pSelectedDriver;
    if (device) *device = s_Enum.pSelectedDriver->pCurrentDevice;
    return S_OK;
}

D3DEnum_DriverInfo* D3DEnum_GetFirstDriver() { return s_Enum.pFirstDriver; }

void D3DEnum_FreeResources() {
    D3DEnum_DriverInfo* drv = s_Enum.pFirstDriver;
    while (drv) {
        D3DEnum_DriverInfo* next = drv->pNext;
        freeDriver(drv);
        drv = next;
    }
    // Both pointers are cleared because the selection points into the freed lists; this also makes
    // a repeated call harmless.
    s_Enum.pFirstDriver = nullptr;
    s_Enum.pSelectedDriver = nullptr;
}
