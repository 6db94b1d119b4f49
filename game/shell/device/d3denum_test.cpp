/*
 * Runs the device enumeration and selection against made-up graphics inventories and checks the
 * resulting lists, the chosen device, the result codes and the log. A test describes drivers,
 * devices and modes, installs them with a desktop depth through the fixture, enumerates, and then
 * reads the selection back. The enumeration keeps its state in the program between tests, so the
 * fixture sets the preferred mode before each one and frees the lists afterwards. Enumeration has
 * to follow the installation of the inventory, since the lists are built from it.
 */
#include "game/shell/device/d3denum.h"
#include "game/shell/testing/device_test_support.h"
#include "game/shell/testing/shell_test_support.h"
#include "platform/gfx/gfx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::gfx::DeviceSpec;
using qel::gfx::DriverSpec;
using qel::gfx::Inventory;
using qel::gfx::ModeSpec;

// Changes the description that the enumeration will use: the hardware one when its flags are
// non-zero, otherwise the software one. The device is taken by value, so the caller's copy is
// untouched.
DeviceSpec withDepths(DeviceSpec d, DWORD depths) {
    (d.hardware.dwFlags ? d.hardware : d.software).dwDeviceRenderBitDepth = depths;
    return d;
}

// Secondary adapters in the tests also start from this, then clear primary and set a GUID of their
// own.
DriverSpec primaryDriver(std::vector<DeviceSpec> devices, std::vector<ModeSpec> modes, bool windowed = true) {
    DriverSpec d;
    d.description = "Primary Display";
    d.name = "display";
    d.caps.dwCaps2 = windowed ? DDCAPS2_CANRENDERWINDOWED : 0;
    d.devices = std::move(devices);
    d.modes = std::move(modes);
    return d;
}

// Mixes depths on purpose: one 8-bit mode that must vanish, 16 and 32-bit modes at two sizes, and
// 24 bits at a single size, so that each depth filter has something to act on.
const std::vector<ModeSpec> kModes = {{640, 480, 8, 60},  {640, 480, 16, 60}, {640, 480, 32, 60},
                                      {800, 600, 16, 60}, {800, 600, 32, 60}, {1024, 768, 24, 60}};

class D3DEnumTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::gfx::resetInjections();
        qel::gfx::setBackend(qel::gfx::BackendKind::Recording);
        // The preferred mode outlives a test, so one that changes it would otherwise affect the
        // next.
        D3DEnum_SetPreferredMode(640, 480, 16);
    }
    void TearDown() override {
        D3DEnum_FreeResources();
        qel::Installed<qel::gfx::InventorySource>::install(nullptr);
        qel::gfx::setBackend(qel::gfx::BackendKind::Automatic);
        // Checked after the lists are freed and the inventory is removed; a graphics object left
        // unreleased by the enumeration shows up here.
        EXPECT_EQ(qel::gfx::liveObjects(), 0);
    }
    // Just the desktop's depth varies between tests, because desktop compatibility compares depth
    // and not size.
    void use(std::vector<DriverSpec> drivers, DWORD desktopBits) {
        inv_ = Inventory();
        inv_.drivers = std::move(drivers);
        inv_.desktop = ModeSpec{1024, 768, desktopBits, 60};
        inv_.zFormats = {qel::gfx::zBufferFormat(16)};
        devtest::useInventory(inv_);
    }
    static D3DEnum_DeviceInfo* selected() {
        D3DEnum_DriverInfo* drv = nullptr;
        D3DEnum_DeviceInfo* dev = nullptr;
        if (FAILED(D3DEnum_GetSelectedDriver(&drv, &dev))) return nullptr;
        return dev;
    }
    static std::string mode(const D3DEnum_DeviceInfo* d) { return d && d->pCurrentMode ? d->pCurrentMode->strDesc : ""; }
    Inventory inv_;
    shelltest::StuffScope stuff_;
};

// The filter's sign decides: S_OK is not negative and keeps the device, E_FAIL is negative and
// rejects it.
HRESULT acceptAll(DDCAPS*, D3DDEVICEDESC*) { return S_OK; }
HRESULT rejectAll(DDCAPS*, D3DDEVICEDESC*) { return E_FAIL; }

TEST_F(D3DEnumTest, HardwareDeviceOfAWindowedDriverIsSelectedInTheFirstPass) {
    use({primaryDriver({qel::gfx::hardwareDevice(), qel::gfx::softwareDevice()}, kModes)}, 16);
    D3DEnum_SetPreferredMode(800, 600, 32);
    ASSERT_EQ(D3DEnum_EnumerateDevices(acceptAll), S_OK);
    D3DEnum_DeviceInfo* dev = selected();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->bIsHardware, 1);
    EXPECT_EQ(dev->bWindowed, 1);
    EXPECT_EQ(dev->bCompatbileWithDesktop, 1);
    // The desktop is 16-bit, yet the current mode is the preferred 32-bit one. Compatibility needs
    // just one mode of the desktop's depth and does not alter the current mode.
    EXPECT_EQ(mode(dev), "800 x 600 x 32");
    EXPECT_STREQ(D3DEnum_GetFirstDriver()->strDesc, "Primary Display");
    EXPECT_EQ(D3DEnum_GetFirstDriver()->pGUID, nullptr);
    EXPECT_EQ(D3DEnum_GetFirstDriver()->ddDriverCaps.dwSize, QEL_DDCAPS_SIZE);
    std::string missing;
    EXPECT_TRUE(shelltest::inOrder(stuff_.lines(),
                                   {"[D3DEnum_EnumerateDevices()]\tCall DLL DDraw enumeration fnc",
                                    "[Enum3DDevicesCallback()]\tQel OpenGL device, Direct3D HAL",
                                    "[Enum3DDevicesCallback()]\t\tDevice is in hardware",
                                    "[Enum3DDevicesCallback()]\tQel software device, RGB Emulation",
                                    "[D3DEnum_EnumerateDevices()]\tCall D3DEnum_SelectDefaultDriver(NULL)",
                                    "[D3DEnum_SelectDefaultDriver()] Found Default Driver Device Desc:Primary "
                                    "Display, Name:Direct3D HAL"},
                                   &missing))
        << missing;
}

TEST_F(D3DEnumTest, ModesKeepTheDeviceDepthsAndFallBackToTheFirstKeptMode) {
    use({primaryDriver({withDepths(qel::gfx::hardwareDevice(), DDBD_16)}, kModes)}, 16);
    // A size absent from the list, so no mode matches exactly and the first kept one must remain
    // current.
    D3DEnum_SetPreferredMode(1280, 1024, 16);
    ASSERT_EQ(D3DEnum_EnumerateDevices(acceptAll), S_OK);
    D3DEnum_DeviceInfo* dev = selected();
    ASSERT_NE(dev, nullptr);
    std::vector<std::string> kept;
    for (D3DEnum_ModeInfo* m = dev->pFirstMode; m; m = m->pNext) kept.push_back(m->strDesc);
    // 8-bit never; 32 needs DDBD_32; 24 needs DDBD_24.
    EXPECT_EQ(kept, (std::vector<std::string>{"640 x 480 x 16", "800 x 600 x 16"}));
    EXPECT_EQ(mode(dev), "640 x 480 x 16");
}

TEST_F(D3DEnumTest, SoftwareDeviceWithTheDesktopDepthWinsTheSecondPass) {
    // The hardware device keeps only its two 32-bit modes, so it does not match the 16-bit desktop
    // and the first pass skips it. The second pass takes the software device before full-screen
    // hardware is considered.
    use({primaryDriver({withDepths(qel::gfx::hardwareDevice(), DDBD_32), qel::gfx::softwareDevice()}, kModes)}, 16);
    ASSERT_EQ(D3DEnum_EnumerateDevices(acceptAll), S_OK);
    D3DEnum_DeviceInfo* dev = selected();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->bIsHardware, 0);
    EXPECT_EQ(dev->bWindowed, 1);
}

TEST_F(D3DEnumTest, EightBitDesktopSelectsTheHardwareDeviceFullScreen) {
    // No 8-bit mode is ever kept, so neither device matches this desktop. Both windowed passes
    // fail and the third, hardware at full screen, succeeds.
    use({primaryDriver({qel::gfx::hardwareDevice(), qel::gfx::softwareDevice()}, kModes)}, 8);
    ASSERT_EQ(D3DEnum_EnumerateDevices(acceptAll), S_OK);
    D3DEnum_DeviceInfo* dev = selected();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->bIsHardware, 1);
    EXPECT_EQ(dev->bWindowed, 0);
    EXPECT_EQ(dev->bCompatbileWithDesktop, 0);
}

TEST_F(D3DEnumTest, SecondaryAdaptersKeepHardwareDevicesOnly) {
    // The software device is listed first, so the hardware device is kept for its kind and not for
    // its position.
    DriverSpec second = primaryDriver({qel::gfx::softwareDevice(), qel::gfx::hardwareDevice()}, kModes);
    second.primary = false;
    second.guid = GUID{0xABCDEF01, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    second.description = "Second card";
    DriverSpec onlySoftware = second;
    onlySoftware.guid.Data1 = 0x12345678;
    onlySoftware.devices = {qel::gfx::softwareDevice()};
    use({primaryDriver({qel::gfx::hardwareDevice()}, kModes), second, onlySoftware}, 32);
    ASSERT_EQ(D3DEnum_EnumerateDevices(acceptAll), S_OK);
    D3DEnum_DriverInfo* first = D3DEnum_GetFirstDriver();
    ASSERT_NE(first, nullptr);
    D3DEnum_DriverInfo* drv2 = first->pNext;
    ASSERT_NE(drv2, nullptr);
    EXPECT_EQ(drv2->pNext, nullptr);  // the software-only adapter has no devices and is dropped
    ASSERT_NE(drv2->pGUID, nullptr);
    EXPECT_TRUE(*drv2->pGUID == second.guid);
    ASSERT_NE(drv2->pFirstDevice, nullptr);
    EXPECT_EQ(drv2->pFirstDevice->bIsHardware, 1);
    EXPECT_EQ(drv2->pFirstDevice->pNext, nullptr);
    // Windowed only on the primary driver.
    EXPECT_EQ(drv2->pFirstDevice->bWindowed, 0);
    // The primary display driver is the one selected.
    D3DEnum_DriverInfo* sel = nullptr;
    // Both remaining drivers have hardware that fits the 32-bit desktop. The passes walk the list
    // in order, so the first driver wins. The null argument also shows that an output can be left
    // out.
    ASSERT_EQ(D3DEnum_GetSelectedDriver(&sel, nullptr), S_OK);
    EXPECT_EQ(sel, first);
}

TEST_F(D3DEnumTest, SoftwareOnlySelection) {
    use({primaryDriver({qel::gfx::hardwareDevice(), qel::gfx::softwareDevice()}, kModes)}, 32);
    ASSERT_EQ(D3DEnum_EnumerateDevices(acceptAll), S_OK);
    EXPECT_EQ(selected()->bIsHardware, 1);
    // Selects again from the same lists without a new enumeration. Flags apply to one call only,
    // so the fullscreen request below is free to return to hardware.
    ASSERT_EQ(D3DEnum_SelectDefaultDriver(D3DENUM_SOFTWAREONLY), S_OK);
    EXPECT_EQ(selected()->bIsHardware, 0);
    EXPECT_EQ(selected()->bWindowed, 1);
    ASSERT_EQ(D3DEnum_SelectDefaultDriver(D3DENUM_FULLSCREENONLY), S_OK);
    EXPECT_EQ(selected()->bIsHardware, 1);
    EXPECT_EQ(selected()->bWindowed, 0);
}

// Separates three failures: nothing enumerated, devices present but rejected, and a reference
// device seen but dropped.
TEST_F(D3DEnumTest, ResultCodesWhenNothingFits) {
    struct Case {
        const char* name;
        std::vector<DeviceSpec> devices;
        D3DEnum_ConfirmFn filter;
        HRESULT expected;
        const char* log;
    };
    DeviceSpec nullDevice = qel::gfx::hardwareDevice();
    // The null device is skipped before the enumeration notes that it saw a device, so this case
    // ends like an empty list.
    nullDevice.guid = IID_IDirect3DNullDevice;
    DeviceSpec refRast = withDepths(qel::gfx::softwareDevice(), 0);  // no mode fits: dropped
    refRast.guid = IID_IDirect3DRefDevice;
    // The cases offer 16 and 32-bit modes only, so a device limited to 8 bits keeps none and is
    // dropped, though its presence is still remembered.
    refRast.software.dwDeviceRenderBitDepth = DDBD_8;
    const Case cases[] = {
        {"no devices", {}, acceptAll, D3DENUMERR_NODIRECTDRAW, "[D3DEnum_SelectDefaultDriver()] Enum Failed!"},
        {"only the null device", {nullDevice}, acceptAll, D3DENUMERR_NODIRECTDRAW,
         "[D3DEnum_SelectDefaultDriver()] Enum Failed!"},
        {"filter rejects all", {qel::gfx::hardwareDevice()}, rejectAll, D3DENUMERR_NOCOMPATIBLEDEVICES,
         "[D3DEnum_SelectDefaultDriver()] Try RefRast"},
        {"reference rasteriser without modes", {refRast}, acceptAll, D3DENUMERR_SUGGESTREFRAST,
         "[D3DEnum_SelectDefaultDriver()] No Compatible Devices found!"},
    };
    for (const Case& c : cases) {
        use({primaryDriver(c.devices, {{640, 480, 16, 60}, {640, 480, 32, 60}})}, 32);
        EXPECT_EQ(D3DEnum_EnumerateDevices(c.filter), c.expected) << c.name;
        // At least one, not exactly one, because the log runs across the cases and the first two
        // write the same line.
        EXPECT_GE(stuff_.count(c.log), 1) << c.name;
        // Each enumeration frees the previous lists and selection, so a failed case cannot return
        // a device from an earlier one.
        EXPECT_EQ(D3DEnum_GetSelectedDriver(nullptr, nullptr), D3DENUMERR_NODIRECTDRAW) << c.name;
    }
}

TEST_F(D3DEnumTest, SelectionByKind) {
    DriverSpec second = primaryDriver({qel::gfx::hardwareDevice()}, kModes);
    second.primary = false;
    second.guid = GUID{0xABCDEF01, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    use({primaryDriver({qel::gfx::hardwareDevice()}, kModes), second}, 32);
    ASSERT_EQ(D3DEnum_EnumerateDevices(acceptAll), S_OK);
    D3DEnum_DriverInfo* drv = nullptr;
    // The secondary flag matches drivers after the first in the list, the primary flag the first
    // one.
    ASSERT_EQ(D3DEnum_SelectDefaultDriver(D3DENUM_SECONDARYHAL), S_OK);
    D3DEnum_GetSelectedDriver(&drv, nullptr);
    EXPECT_EQ(drv, D3DEnum_GetFirstDriver()->pNext);
    ASSERT_EQ(D3DEnum_SelectDefaultDriver(D3DENUM_PRIMARYHAL), S_OK);
    D3DEnum_GetSelectedDriver(&drv, nullptr);
    EXPECT_EQ(drv, D3DEnum_GetFirstDriver());
    EXPECT_EQ(D3DEnum_SelectDefaultDriver(D3DENUM_REFERENCERAST), D3DENUMERR_NOTFOUND);
    // Two, for the secondary and primary requests; the reference request finds no matching GUID
    // and returns without logging a selection.
    EXPECT_EQ(stuff_.count("[D3DEnum_SelectDefaultDriver()] Found Selected Driver!"), 2);
}

}  // namespace
