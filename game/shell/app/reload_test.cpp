// The display reload on the recording device: what comes back and what is
// reset, from a direct call, a lost device and the window/full-screen toggle.
#include "game/shell/app/qel.h"
#include "game/shell/device/d3dlight.h"
#include "game/shell/testing/device_test_support.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/statecache_hooks.h"
#include "game/world/world.h"
#include "platform/base/strings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qel::gfx::BackendKind;

// Shared by all the tests of this file, so start() sets it back to zero; a test that runs a second
// reload has to zero it again itself.
int s_cacheResets = 0;
// Counts the cache resets; single states go where they went before.
struct CountingCache : DeviceStateCache {
    // The cache in force before start() installed this one; null until then, in which case
    // bSetStatic returns false.
    DeviceStateCache* previous = nullptr;
    bool bSetStatic(int kind, DWORD state, D3DSTATEVALUE value, DWORD stage) override {
        return previous && previous->bSetStatic(kind, state, value, stage);
    }
    // The reset is counted and not passed on, so the cache behind keeps the states it holds.
    void vReset() override { ++s_cacheResets; }
} s_countingCache;

// Each test calls start() itself instead of using SetUp, because the window's size and frame
// differ between tests. It returns void, as the ASSERT macros need.
struct ReloadTest : ::testing::Test {
    devtest::TempFolder folder;
    std::unique_ptr<devtest::Device> dev;
    int loose = 0, packed = 0;
    cssDeviceLight light;
    cssDeviceMaterial material;

    void start(int w = 640, int h = 480, bool framed = false) {
        App_vInstallFramework();
        dev = std::make_unique<devtest::Device>(BackendKind::Recording, w, h, framed);
        ASSERT_TRUE(dev->ok());
        // Data: a loose texture, an archive texture, the interface archive
        // with the font where the reload looks for it.
        qel::copyText(g_Settings.data_directory, sizeof g_Settings.data_directory, "data");
        qel::copyText(g_Settings.ui_art, sizeof g_Settings.ui_art, "ui");
        std::filesystem::create_directories("data/ui");
        ASSERT_TRUE(devtest::writeBmp("loose.bmp", 8, 8, [](int, int) { return 0x00FF00u; }));
        ASSERT_TRUE(devtest::writeBmp("m.bmp", 8, 8, [](int, int) { return 0xFF0000u; }));
        // The picture lies on disk as m.bmp only, so the name packed.bmp is found nowhere but
        // inside art.res.
        ASSERT_TRUE(devtest::writeArchive("art.res", {{"packed.bmp", devtest::readFile("m.bmp")}}));
        int widths[256] = {};
        widths[32] = 4;
        widths['A'] = 9;
        ASSERT_TRUE(devtest::writeBmp("fontx.bmp", 256, 256, [](int, int) { return 0xFFFFFFu; }));
        ASSERT_TRUE(devtest::writeArchive("data/ui/Ingame_ui.res", {{"fontx.dat", devtest::glyphTable(12, widths)},
                                                                     {"fontx.bmp", devtest::readFile("fontx.bmp")}}));
        ASSERT_NE(BigFile_Open("art.res"), nullptr);
        loose = Textr_iAddTexture("loose.bmp", 0);
        packed = Textr_iAddTexture("packed.bmp", 0);
        // From here on art.res is not held open for the reload, yet the surface of packed.bmp must
        // still come back.
        BigFile_Close(nullptr);
        ASSERT_NE(BigFile_Open("data\\ui\\Ingame_ui.res"), nullptr);
        ASSERT_EQ(Font_iLoadFonts(), 1);
        BigFile_Close(nullptr);
        light.pInitPointLight(dev->fw()->m_pD3D, D3DCOLORVALUE{1, 1, 1, 1}, D3DVECTOR(1, 2, 3));
        material.pInit(dev->fw()->m_pD3D, dev->fw()->m_pd3dDevice);
        s_cacheResets = 0;
        // The old cache has to be fetched before the new one is installed; the other way round,
        // previous would point at the counting cache itself and bSetStatic would call itself
        // without end.
        s_countingCache.previous = &qel::Installed<DeviceStateCache>::get();
        qel::Installed<DeviceStateCache>::install(&s_countingCache);
    }
    void TearDown() override {
        // The former cache goes back first, so the releases below no longer reach the counting
        // one. Light and material were made from the device's interfaces and are released before
        // it goes.
        qel::Installed<DeviceStateCache>::install(s_countingCache.previous);
        light.vRelease();
        material.vRelease();
        dev.reset();
        // These settings are globals and would otherwise carry the test's folders into the next
        // test.
        g_Settings.data_directory[0] = '\0';
        g_Settings.ui_art[0] = '\0';
        CurrentTextureFolder.clear();
        vDestroyWorldScene();
    }
    // Holds after exactly one reload since start(). `oldHandle` is the material's handle from
    // before it.
    void expectEverythingBack(D3DMATERIALHANDLE oldHandle) {
        // The same numbers as in start() show that texture handles held elsewhere stay valid
        // across a reload.
        EXPECT_EQ(Textr_iFindTexture("loose.bmp"), loose);
        EXPECT_EQ(Textr_iFindTexture("packed.bmp"), packed);
        EXPECT_NE(Textr_pGetSurface(loose), nullptr);
        EXPECT_NE(Textr_pGetSurface(packed), nullptr);
        ASSERT_NE(Font_pGetCurrentFont(), nullptr);
        EXPECT_NE(Font_pGetCurrentFont()->pTexture, nullptr);
        EXPECT_EQ(Font_pGetCurrentFont()->iHeight, 12);
        EXPECT_NE(light.pLight, nullptr);
        EXPECT_EQ(light.iChanged, 1);
        // The y of the position (1, 2, 3) given in start(): the description outlives the light's
        // interface.
        EXPECT_FLOAT_EQ(light.dlLight.dvPosition.y, 2.0f);
        EXPECT_NE(material.pMaterial, nullptr);
        EXPECT_NE(material.hMaterial, 0u);
        EXPECT_NE(material.hMaterial, oldHandle);
        EXPECT_EQ(s_cacheResets, 1);
        EXPECT_EQ(OpenArchives.iNormalCount, 0);
    }
};

TEST_F(ReloadTest, ReloadWithTheCurrentModeBringsEverythingBack) {
    start();
    const D3DMATERIALHANDLE oldHandle = material.hMaterial;
    IDirect3DDevice3* oldDevice = dev->fw()->m_pd3dDevice;
    (void)oldDevice;
    // Drops the calls made by start(), so the count of DirectDrawCreate below belongs to the
    // reload alone.
    qel::gfx::clearRecordedCalls();
    DDSURFACEDESC2 mode;
    mode.dwWidth = 800;
    mode.dwHeight = 600;
    // The reload records the display mode only when a world scene exists, so it is created first.
    vCreateWorldScene();
    // False is the normal result here: outside a frame there is no scene to reopen, and the reload
    // returns false even when all went well.
    EXPECT_FALSE(App_bReloadVideo(&mode));
    expectEverythingBack(oldHandle);
    EXPECT_EQ(qel::gfx::countCalls("DirectDrawCreate"), 1);
    EXPECT_EQ(dev->fw()->m_iScreenWidth, 800);
    EXPECT_EQ(g_FrameworkConfig.screen_height, 600);
    EXPECT_EQ(g_Settings.Video.screen_width, 800);
    EXPECT_EQ(dev->fw()->m_dwRenderWidth, 800u);
    EXPECT_EQ(dev->fw()->m_dwRenderHeight, 600u);
    ASSERT_NE(g_pWorldScene, nullptr);
    EXPECT_EQ(g_pWorldScene->CurrentDisplayMode.dwWidth, 800u);  // recorded as the current display mode
    EXPECT_EQ(g_pWorldScene->CurrentDisplayMode.dwHeight, 600u);
}

TEST_F(ReloadTest, FramedWindowGrowsByItsFrame) {
    start(640, 480, true);
    DDSURFACEDESC2 mode;
    mode.dwWidth = 800;
    mode.dwHeight = 600;
    App_bReloadVideo(&mode);
    RECT outer{}, client{};
    GetWindowRect(dev->fw()->m_hWnd, &outer);
    GetClientRect(dev->fw()->m_hWnd, &client);
    const RECT& r = dev->fw()->m_rcWindowRect;
    // The window is the client size plus its frame. Were the frame 8 wide and 27 high in all, 800
    // x 600 would give 808 x 627.
    EXPECT_EQ(r.right - r.left - 800, (outer.right - outer.left) - (client.right - client.left));
    EXPECT_EQ(r.bottom - r.top - 600, (outer.bottom - outer.top) - (client.bottom - client.top));
    // A window without a frame would pass both comparisons above with zero on each side; this one
    // rules that out.
    EXPECT_GT(r.bottom - r.top, 600);
}

TEST_F(ReloadTest, ReloadInsideAFrameReopensTheScene) {
    start();
    ASSERT_EQ(dev->fw()->iBeginFrame(), S_OK);
    qel::gfx::clearRecordedCalls();
    DDSURFACEDESC2 fallback;
    // Inside a frame the result is that of the new iBeginFrame, so true means the scene is open
    // again.
    EXPECT_TRUE(App_bReloadVideo(dev->fw()->pCurrentDisplayMode(fallback)));
    EXPECT_EQ(qel::gfx::countCalls("BeginScene"), 1);
    EXPECT_EQ(dev->fw()->iEndFrame(), S_OK);
}

TEST_F(ReloadTest, LostDeviceRunsTheReload) {
    start();
    const D3DMATERIALHANDLE oldHandle = material.hMaterial;
    qel::gfx::loseAllSurfaces();
    // The test never calls the reload itself: iBeginFrame meets the lost surfaces and reaches it
    // through the answers App_vInstallFramework installed.
    EXPECT_EQ(dev->fw()->iBeginFrame(), S_OK);
    expectEverythingBack(oldHandle);
    EXPECT_FALSE(dev->fw()->m_pddsBackBuffer->IsLost() == DDERR_SURFACELOST);
}

TEST_F(ReloadTest, WindowFullScreenToggleRunsTheReload) {
    start();
    const D3DMATERIALHANDLE oldHandle = material.hMaterial;
    cssDXFramework* fw = dev->fw();
    fw->m_bActive = 1;
    ASSERT_EQ(fw->m_bReady, 1);
    ASSERT_EQ(fw->m_bWindowed, 1);
    qel::gfx::clearRecordedCalls();
    App_WndProc(fw->m_hWnd, WM_COMMAND, 40011, 0);
    EXPECT_EQ(fw->m_bWindowed, 0);
    EXPECT_EQ(fw->m_bIsFullscreen, 1);
    // The reload derives this flag from m_bWindowed, so the setting follows the window: 0 gives 1,
    // and 1 gives 0 on the way back.
    EXPECT_EQ(g_Settings.Video.flag_fullscreen, 1);
    EXPECT_EQ(qel::gfx::countCalls("SetDisplayMode"), 1);
    expectEverythingBack(oldHandle);
    // And back into the window.
    s_cacheResets = 0;
    App_WndProc(fw->m_hWnd, WM_COMMAND, 40011, 0);
    EXPECT_EQ(fw->m_bWindowed, 1);
    EXPECT_EQ(g_Settings.Video.flag_fullscreen, 0);
    EXPECT_EQ(s_cacheResets, 1);
    // Checked again because this is the second reload in a row, still with art.res closed.
    EXPECT_NE(Textr_pGetSurface(packed), nullptr);
}

}  // namespace
