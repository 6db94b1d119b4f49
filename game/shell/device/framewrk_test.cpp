/*
 * Exercises the DirectDraw and Direct3D framework end to end on a headless desktop: window
 * creation, device selection and fallback, buffers, presenting, loss of the display and error
 * reporting. A test sets fields of g_Settings or swaps the machine inventory, then start()
 * constructs the framework, which copies the settings, and initialises it. Results are read from
 * four places: the framework's own members, the fake window, the logged text lines and the
 * recorded graphics calls. Settings, the global framework pointer, the inventory and injected
 * failures are global state, so they must be in place before start() and are put back around each
 * fixture test. One test at the end replaces the recording backend with EGL and reads real pixels.
 */
#include "game/foundation/installed.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/testing/device_test_support.h"
#include "game/shell/testing/shell_test_support.h"
#include "platform/base/strings.h"
#include "platform/gfx/gfx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using qel::gfx::BackendKind;

// Metrics of the headless desktop: caption 23, frame 4, menu 20, work area
// 1280 x 1000 (see shelltest::resetDesktop).
constexpr int kCaption = 23;
constexpr int kFrame = 4;
constexpr int kMenu = 20;

// Holds one framework at a time and keeps fw_ and the global g_pDXFramework in step. Tests that
// start more than once must call destroy() between starts, and free the enumeration results as
// well if the next start should enumerate afresh.
class FrameworkTest : public ::testing::Test {
protected:
    // The recording backend is chosen before any framework exists, so the calls made during
    // start() can be counted too. Restoring the defaults gives an unframed 640 x 480 window, which
    // is why several tests call start() without touching a setting.
    void SetUp() override {
        shelltest::resetDesktop();
        qel::gfx::resetInjections();
        qel::Installed<qel::gfx::InventorySource>::install(nullptr);
        qel::gfx::setBackend(BackendKind::Recording);
        qel::gfx::setRecording(true);
        FrameworkConfig_vRestoreDefaults();
        // iShowFrame() depends on this value: in full screen, mode 2 flips and mode 1 blits.
        AppMode = 2;
    }
    // The order matters: the framework goes first, then the enumeration results, and only then is
    // the object count taken. Counting earlier would report objects that still have an owner.
    void TearDown() override {
        destroy();
        D3DEnum_FreeResources();
        // Acts as a leak check for every fixture test. A reference kept by the framework, the
        // enumeration or the test itself leaves the count above zero.
        EXPECT_EQ(qel::gfx::liveObjects(), 0);
        qel::gfx::resetInjections();
        qel::Installed<qel::gfx::InventorySource>::install(nullptr);
        qel::gfx::setBackend(BackendKind::Automatic);
        FrameworkConfig_vRestoreDefaults();
        AppMode = 2;
    }
    // Returns the result of the initialisation unchanged, so tests can check failure codes. The
    // global pointer is set between construction and initialisation, so code reached from
    // Initialize3DEnvironment() finds the new object. make_unique builds the new framework before
    // the assignment deletes the old one, so without a prior destroy() two would exist for a
    // moment.
    HRESULT start() {
        fw_ = std::make_unique<cssDXFramework>(instance());
        g_pDXFramework = fw_.get();
        return fw_->Initialize3DEnvironment(instance());
    }
    // Can be called with nothing started, since resetting an empty pointer does nothing. The
    // global is cleared after the destructor has run, so it still points at the object during
    // destruction.
    void destroy() {
        fw_.reset();
        g_pDXFramework = nullptr;
    }
    // A fixed non-null value, so tests can recognise the handle wherever the framework stored it.
    static HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000)); }
    // Looks the window up by the framework's current handle on each call, so fw_ must not be
    // empty.
    const shelltest::FakeWindow& win() { return shelltest::window(fw_->m_hWnd); }

    // Gathers the logged lines over the whole test, so counts taken from it add up across several
    // starts. Declared before fw_, it is also destroyed after it.
    shelltest::StuffScope stuff_;
    std::unique_ptr<cssDXFramework> fw_;
};

// Full screen overrides the frame setting: the last row asks for both and expects no frame. The
// configured depth of 32 is taken over only there, while windowed rows expect 0 although the same
// 32 was set.
TEST_F(FrameworkTest, ConstructorTakesTheSettings) {
    struct Case {
        int fullscreen, frame;
        int windowed, framed, depth;
    };
    const Case cases[] = {{0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {1, 1, 0, 0, 32}};
    for (const Case& c : cases) {
        g_Settings.Video.screen_width = 1024;
        g_Settings.Video.screen_height = 768;
        g_Settings.Video.bit_depth = 32;
        g_Settings.Video.flag_fullscreen = c.fullscreen;
        g_Settings.Video.bWindowFrame = c.frame;
        // Constructed but not initialised, so the checks below see what the constructor alone
        // sets: no DirectDraw object yet and both state flags at 0.
        cssDXFramework fw(instance());
        EXPECT_EQ(fw.m_bWindowed, c.windowed);
        EXPECT_EQ(fw.m_bFramed, c.framed);
        EXPECT_EQ(fw.m_iBitDepth, c.depth);
        EXPECT_EQ(fw.m_iScreenWidth, 1024);
        EXPECT_EQ(fw.m_iScreenHeight, 768);
        EXPECT_EQ(fw.m_bUseZBuffer, 1);
        EXPECT_EQ(fw.m_bUseBackBuffer, 1);
        EXPECT_EQ(fw.m_bActive, 0);
        EXPECT_EQ(fw.m_bReady, 0);
        EXPECT_EQ(fw.m_pDD, nullptr);
        EXPECT_EQ(fw.m_hInstance, instance());
    }
}

// Each row lists the settings, then the position and size asked of the window system, then the
// client size the framework must end up with. The two sizes differ when there is a frame, and
// again for the editor, whose window is maximised after creation.
TEST_F(FrameworkTest, WindowGeometry) {
    struct Case {
        const char* name;
        int w, h, fullscreen, frame, centre, editor, devEditor;
        DWORD style;
        const char* title;
        int x, y, cw, ch;  // as asked of CreateWindowExA
        const char* menu;
        int screenW, screenH;
        int showCmd;
    };
    // The outer size is the client size plus decoration: 800 + 8 = 808 wide and 600 + 8 + 20 + 23
    // = 651 high. Centring uses this outer size, so the framed centred row expects x = 640 - 404 =
    // 236 and y = 500 - 325 = 175.
    const int framedW = 800 + 2 * kFrame;
    const int framedH = 600 + 2 * kFrame + kMenu + kCaption;
    // A maximised window's frame lies outside the work area.
    const int editorClientW = 1280;
    // 1000 - 23 - 20 = 957. The editor rows ask for 800 x 600 but must report 1280 x 957, because
    // the framework takes its size from the maximised window.
    const int editorClientH = 1000 - kCaption - kMenu;
    const Case cases[] = {
        {"full screen", 640, 480, 1, 1, 1, 0, 0, WS_POPUP, "Qel", 0, 0, 640, 480, "", 640, 480, SW_SHOWNORMAL},
        {"windowed", 640, 480, 0, 0, 0, 0, 0, WS_POPUP, "Qel", 0, 0, 640, 480, "", 640, 480, SW_SHOWNORMAL},
        {"windowed centred", 640, 480, 0, 0, 1, 0, 0, WS_POPUP, "Qel", 640 - 320, 500 - 240, 640, 480, "", 640, 480,
         SW_SHOWNORMAL},
        {"framed", 800, 600, 0, 1, 0, 0, 0, WS_OVERLAPPED, "Qel", 0, 0, framedW, framedH, "#102", 800, 600,
         SW_SHOWNORMAL},
        {"framed centred", 800, 600, 0, 1, 1, 0, 0, WS_OVERLAPPED, "Qel", 640 - framedW / 2, 500 - framedH / 2, framedW,
         framedH, "#102", 800, 600, SW_SHOWNORMAL},
        {"editor", 800, 600, 0, 1, 0, 1, 1, 0x1CB0000, "Qel Scenario Editor", 0, 0, framedW - 10, framedH - 10,
         "SCENARIOEDITMENU", editorClientW, editorClientH, SW_SHOWMAXIMIZED},
        {"external editor", 800, 600, 0, 0, 0, 1, 0, 0x1CB0000, "Qel Scenario Editor", 0, 0, 800 - 10, 600 - 10,
         "EXTERNAL_SCENARIOEDITMENU", editorClientW, editorClientH, SW_SHOWMAXIMIZED},
        {"editor full screen", 640, 480, 1, 0, 0, 1, 1, WS_POPUP, "Qel", 0, 0, 640, 480, "", 640, 480, SW_SHOWNORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old framework must go before the desktop holding its window is reset, and the
        // enumeration results are dropped so that this row's start does not reuse them.
        destroy();
        D3DEnum_FreeResources();
        shelltest::resetDesktop();
        FrameworkConfig_vRestoreDefaults();
        g_Settings.Video.screen_width = c.w;
        g_Settings.Video.screen_height = c.h;
        g_Settings.Video.bit_depth = 16;
        g_Settings.Video.flag_fullscreen = c.fullscreen;
        g_Settings.Video.bWindowFrame = c.frame;
        g_Settings.Video.center_window = c.centre;
        g_Settings.Scenario.flag_scenario_edit_mode = c.editor;
        g_Settings.Scenario.dev_scenario_edit_mode = c.devEditor;
        ASSERT_EQ(start(), S_OK);
        const auto& d = shelltest::desktop();
        EXPECT_EQ(d.lastClass.style, 0x3003u);
        EXPECT_STREQ(d.lastClass.lpszClassName, "Render Window");
        {
            // The class's procedure hands every message to the program's.
            struct Program : FrameworkApp {
                UINT last = 0;
                LRESULT lWndProc(HWND, UINT msg, WPARAM, LPARAM) override {
                    last = msg;
                    return 7;
                }
            } program;
            qel::Installed<FrameworkApp>::Scope scope(&program);
            ASSERT_NE(d.lastClass.lpfnWndProc, nullptr);
            // The message number must arrive in the program and its return value 7 must come back,
            // so both directions are covered.
            EXPECT_EQ(d.lastClass.lpfnWndProc(nullptr, WM_USER + 5, 0, 0), 7);
            EXPECT_EQ(program.last, static_cast<UINT>(WM_USER + 5));
        }
        // An empty string stands for a window class without a menu, as expected of the unframed
        // and full-screen rows.
        EXPECT_EQ(d.lastClassMenu, c.menu);
        EXPECT_EQ(win().title, c.title);
        EXPECT_EQ(win().className, "Render Window");
        EXPECT_EQ(win().style, c.style);
        EXPECT_EQ(win().reqX, c.x);
        EXPECT_EQ(win().reqY, c.y);
        EXPECT_EQ(win().reqW, c.cw);
        EXPECT_EQ(win().reqH, c.ch);
        EXPECT_EQ(win().showCmd, c.showCmd);
        EXPECT_EQ(fw_->m_iScreenWidth, c.screenW);
        EXPECT_EQ(fw_->m_iScreenHeight, c.screenH);
        // The editor setting alone is not enough. The last row sets it together with full screen
        // and must get a plain popup with the ordinary title and 0 here.
        EXPECT_EQ(g_FrameworkWindow.editor_window, c.editor && !c.fullscreen ? 1 : 0);
        EXPECT_EQ(g_FrameworkWindow.main_window, fw_->m_hWnd);
        EXPECT_EQ(g_FrameworkWindow.main_instance, instance());
        EXPECT_EQ(fw_->m_bReady, 1);
        EXPECT_EQ(fw_->m_bIsFullscreen, c.fullscreen);
        // The render target has the client size (windowed) or the mode size.
        DDSURFACEDESC2 rt;
        // DirectDraw expects the caller to fill in dwSize before the structure is passed in.
        rt.dwSize = sizeof rt;
        ASSERT_NE(fw_->m_pddsRenderTarget, nullptr);
        fw_->m_pddsRenderTarget->GetSurfaceDesc(&rt);
        EXPECT_EQ(static_cast<int>(rt.dwWidth), c.fullscreen ? c.w : c.screenW);
        EXPECT_EQ(static_cast<int>(rt.dwHeight), c.fullscreen ? c.h : c.screenH);
    }
}

// Pins the order of the start-up steps through the log: enumeration and confirmation of the device
// first, then DirectDraw, Direct3D, buffers, Z buffer, device, viewport and finally the program's
// device objects. Changing a log text or moving a step breaks this test.
TEST_F(FrameworkTest, CreationSequenceOfAWindowedStart) {
    ASSERT_EQ(start(), S_OK);
    std::string missing;
    // The expected rectangle texts use two number orders: 0,0,640,480 early on and 0,640,0,480
    // once the buffers are made. Both describe the same 640 x 480 area at the origin.
    EXPECT_TRUE(shelltest::inOrder(
        stuff_.lines(),
        {"Construct Framework() IN", "Construct Framework() OUT", "SCRRECT 0,0,640,480",
         "[D3DEnum_EnumerateDevices()]\tCall DLL DDraw enumeration fnc", "App_ConfirmDevice() IN",
         "App_ConfirmDevice() OUT", "Initialize3DEnvironment() IN", "Initialize3DEnvironment() OUT",
         "[AppInitialize()]\tIN", "[CreateDirectDraw()]\tDirectDraw Interface Created",
         "[CreateDirectDraw()]\tQueried IID_IDirectDraw4 Interface", "[CreateDirectDraw()]\tSet DDraw Cooperative level",
         "[CreateEnvironment()]\tCreateDirectDraw Successful", "[CreateDirect3D()]\tQueried DirectDraw for access to Direct3D",
         "[CreateDirect3D()]\tFound 3D Device(s)", "[CreateDirect3D()]\tFound Hardware device",
         "[EnumZBufferFormatsCallback()]\tFound 16bit Zbuffer", "[CreateEnvironment()]\tCreateDirect3D Successful",
         "SCRRECT 0,640,0,480", "VIEWPORT RECT 0,640,0,480", "[CreateEnvironment()]\tCreateBuffers Successful",
         "[CreateEnvironment()]\tCreateZBuffer Successful", "[CreateEnvironment()]\tCreate3DDevice Successful",
         "[CreateEnvironment()]\tCreateViewport Successful", "QEL DX pointer RESET", "App_InitDeviceObjects() IN",
         "Materials Initialized", "App_InitDeviceObjects() OUT", "[AppInitialize()]\t\tOUT"},
        &missing))
        << missing;
    EXPECT_EQ(qel::gfx::countCalls("SetCooperativeLevel 00000808"), 1);
    // The hardware device goes with video memory; the software fallback further down must report
    // system memory instead.
    EXPECT_EQ(fw_->m_dwDeviceMemType, DDSCAPS_VIDEOMEMORY);
    EXPECT_EQ(fw_->m_ddpfZBuffer.dwZBufferBitDepth, 16u);
    ASSERT_NE(fw_->m_pddsZBuffer, nullptr);
    ASSERT_NE(fw_->m_pvViewport, nullptr);
    D3DVIEWPORT2 vp;
    vp.dwSize = sizeof vp;
    ASSERT_EQ(fw_->m_pvViewport->GetViewport2(&vp), D3D_OK);
    EXPECT_EQ(vp.dwWidth, 640u);
    EXPECT_EQ(vp.dwHeight, 480u);
    EXPECT_FLOAT_EQ(vp.dvClipX, -1.0f);
    // The clip volume follows the aspect ratio: 480 / 640 = 0.75 for the top edge, and twice that,
    // 1.5, for the height. The width stays fixed at -1 to 1.
    EXPECT_FLOAT_EQ(vp.dvClipY, 0.75f);
    EXPECT_FLOAT_EQ(vp.dvClipWidth, 2.0f);
    EXPECT_FLOAT_EQ(vp.dvClipHeight, 1.5f);
    EXPECT_FLOAT_EQ(vp.dvMaxZ, 1.0f);
    // The clean-up leaves the environment alone.
    fw_->m_bActive = 1;
    fw_->Cleanup3DEnvironment();
    // The flag was set to 1 by hand just before, so a 0 here must come from the clean-up.
    EXPECT_EQ(fw_->m_bActive, 0);
    EXPECT_EQ(fw_->m_bReady, 0);
    EXPECT_NE(fw_->m_pDD, nullptr);
    EXPECT_TRUE(shelltest::inOrder(stuff_.lines(), {"Cleanup 3DEnvironment() IN", "Cleanup 3DEnvironment() OUT"}, &missing));
}

TEST_F(FrameworkTest, FullScreenStartBuildsAFlippingChain) {
    g_Settings.Video.flag_fullscreen = 1;
    g_Settings.Video.screen_width = 640;
    g_Settings.Video.screen_height = 480;
    g_Settings.Video.bit_depth = 16;
    ASSERT_EQ(start(), S_OK);
    EXPECT_EQ(qel::gfx::countCalls("SetCooperativeLevel 00000813"), 1);
    EXPECT_EQ(qel::gfx::countCalls("SetDisplayMode 640x480x16"), 1);
    EXPECT_EQ(qel::gfx::countCalls("CreateSurface caps=0000a238 640x480x16"), 1);  // + front buffer, visible
    // In full screen the scene is drawn straight into the back buffer of the chain, which is what
    // lets a flip present it.
    EXPECT_EQ(fw_->m_pddsRenderTarget, fw_->m_pddsBackBuffer);
    EXPECT_EQ(fw_->m_rcScreenRect.right, 640);
    EXPECT_EQ(fw_->m_rcViewportRect.bottom, 480);
    std::string missing;
    EXPECT_TRUE(shelltest::inOrder(stuff_.lines(),
                                   {"[CreateBuffers()]\t\tCreate Fullscreen Buffers",
                                    "[CreateBuffers()]\t\tFullscreen size 640x480",
                                    "[CreateBuffers()]\t\tSetDisplayMode to 640x480x16",
                                    "[CreateBuffers()]\t\tPrimary Front Buffer created",
                                    "[CreateBuffers()]\t\tSecondary Back Buffer created"},
                                   &missing))
        << missing;
    // Frames are flipped; the menu system and the editor dialog blit.
    qel::gfx::clearRecordedCalls();
    EXPECT_EQ(fw_->iShowFrame(), DD_OK);
    EXPECT_EQ(qel::gfx::countCalls("Flip"), 1);
    AppMode = 1;
    EXPECT_EQ(fw_->iShowFrame(), DD_OK);
    AppMode = 2;
    g_Settings.Scenario.flag_always_scenario_edit_dialog = 1;
    EXPECT_EQ(fw_->iShowFrame(), DD_OK);
    // Three frames were shown since the calls were cleared: one flipped, and one blitted for each
    // of the two exceptions.
    EXPECT_EQ(qel::gfx::countCalls("Blt (0,0,640,480) <- (0,0,640,480)"), 2);
    EXPECT_EQ(qel::gfx::countCalls("Flip"), 1);
    // The GDI flip happens only in full-screen mode.
    fw_->iFlipToGDISurface(1);
    EXPECT_EQ(qel::gfx::countCalls("FlipToGDISurface"), 1);
}

TEST_F(FrameworkTest, HardwareFailureRetriesWithTheSoftwareDeviceOnce) {
    // The failure is armed before start(), so the first device creation meets it. The framework
    // then has to tear down its half-built environment and go through the creation again with the
    // software device.
    qel::gfx::injectFailure(qel::gfx::DeviceFailure::Hardware);
    ASSERT_EQ(start(), S_OK);
    EXPECT_EQ(stuff_.count("[AppInitialize()]\t\tTrying Software Device Instead"), 1);
    EXPECT_EQ(stuff_.count("Unable to initialize Framework"), 1);
    EXPECT_EQ(stuff_.count("[CreateDirect3D()]\tFound Software device"), 1);
    EXPECT_EQ(qel::gfx::countCalls("CreateDevice hardware -> failed"), 1);
    EXPECT_EQ(qel::gfx::countCalls("CreateDevice software"), 1);
    EXPECT_EQ(fw_->m_dwDeviceMemType, DDSCAPS_SYSTEMMEMORY);
    EXPECT_NE(fw_->m_pd3dDevice, nullptr);
    // The first attempt logs that the framework could not be initialised, but the final error
    // report must not appear, because the second attempt succeeded.
    EXPECT_EQ(stuff_.text().find("Initialize 3D Environment Error"), std::string::npos);
}

TEST_F(FrameworkTest, SoftwareFailureIsFinal) {
    struct Case {
        qel::gfx::DeviceFailure failure;
        int retries;
    };
    // Both fail: one retry. The software device chosen first (a 16-bit-only
    // hardware device on a 32-bit desktop) gets none.
    const Case cases[] = {{qel::gfx::DeviceFailure::All, 1}};
    for (const Case& c : cases) {
        qel::gfx::injectFailure(c.failure);
        HRESULT hr = start();
        EXPECT_EQ(hr, D3DFWERR_NO3DDEVICE);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(stuff_.count("[AppInitialize()]\t\tTrying Software Device Instead"), c.retries);
        // One attempt with the hardware device and one with the software device. The short text
        // counts both, although their full records go on with the kind of device.
        EXPECT_EQ(qel::gfx::countCalls("CreateDevice"), 2);
        EXPECT_NE(stuff_.text().find("Initialize 3D Environment Error"), std::string::npos);
        EXPECT_NE(stuff_.text().find("[framewrk]"), std::string::npos);
        // Everything was released before the report.
        EXPECT_EQ(fw_->m_pDD, nullptr);
        EXPECT_EQ(fw_->m_pddsFrontBuffer, nullptr);
        // fw_ still exists at this point, so the failed start itself must have released
        // everything, without help from the destructor.
        EXPECT_EQ(qel::gfx::liveObjects(), 0);
    }
}

TEST_F(FrameworkTest, SoftwareDeviceSelectedFirstIsNotRetried) {
    qel::gfx::Inventory inv = qel::gfx::machineInventory();
    inv.desktop.bpp = 32;
    // The device can render only at 16 bits while the desktop runs at 32, so a windowed start
    // cannot use it and picks the software device at once. When that fails there is nothing left
    // to fall back to.
    inv.drivers[0].devices[0].hardware.dwDeviceRenderBitDepth = DDBD_16;
    devtest::useInventory(inv);
    qel::gfx::injectFailure(qel::gfx::DeviceFailure::Software);
    EXPECT_EQ(start(), D3DFWERR_NO3DDEVICE);
    EXPECT_EQ(stuff_.count("[AppInitialize()]\t\tTrying Software Device Instead"), 0);
    EXPECT_EQ(qel::gfx::countCalls("CreateDevice"), 1);
    EXPECT_NE(stuff_.text().find("Initialize 3D Environment Error"), std::string::npos);
}

// Each step turns a general failure into its own code, so E_FAIL from CreateSurface becomes
// D3DFWERR_NOPRIMARY. Running out of video memory in the same call is the exception and comes back
// unchanged.
TEST_F(FrameworkTest, EnvironmentFailureCodes) {
    struct Case {
        const char* name;
        qel::gfx::Call call;
        HRESULT injected;
        HRESULT expected;
    };
    const Case cases[] = {
        {"cooperative level", qel::gfx::Call::SetCooperativeLevel, E_FAIL, D3DFWERR_COULDNTSETCOOPLEVEL},
        {"find device", qel::gfx::Call::FindDevice, DDERR_NOTFOUND, D3DFWERR_NODIRECT3D},
        {"primary", qel::gfx::Call::CreateSurface, E_FAIL, D3DFWERR_NOPRIMARY},
        {"video memory", qel::gfx::Call::CreateSurface, DDERR_OUTOFVIDEOMEMORY, DDERR_OUTOFVIDEOMEMORY},
        {"viewport", qel::gfx::Call::CreateViewport, E_FAIL, D3DFWERR_NOVIEWPORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroy();
        D3DEnum_FreeResources();
        // Enough for the hardware attempt, the software retry and the
        // clean-ups between them.
        qel::gfx::injectResult(c.call, c.injected, 10);
        EXPECT_EQ(start(), c.expected);
        EXPECT_EQ(qel::gfx::liveObjects(), 0);
        // A case need not use up all ten injected results, and leftovers would spoil the next
        // start.
        qel::gfx::resetInjections();
    }
}

TEST_F(FrameworkTest, EightBitDesktopStopsWithSetDeviceError) {
    qel::gfx::Inventory inv = qel::gfx::machineInventory();
    inv.desktop.bpp = 8;
    devtest::useInventory(inv);
    HRESULT hr = start();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(stuff_.text().find("Set D3D Device Error"), std::string::npos);
    // The start ends while the device is being chosen, before the 3D environment is entered, so no
    // DirectDraw object is created either.
    EXPECT_EQ(stuff_.count("Initialize3DEnvironment() IN"), 0);
    EXPECT_EQ(fw_->m_pDD, nullptr);
}

TEST_F(FrameworkTest, EnumerationFailureStopsWithEnumDevicesError) {
    // The inventory is given a desktop mode but no drivers, so enumeration finds nothing to offer.
    qel::gfx::Inventory inv;
    inv.desktop = {1024, 768, 32, 60};
    devtest::useInventory(inv);
    EXPECT_EQ(start(), D3DENUMERR_NODIRECTDRAW);
    EXPECT_NE(stuff_.text().find("Enum Devices Error"), std::string::npos);
}

TEST_F(FrameworkTest, WindowedPresentBlitsTheViewportToTheScreenAndFollowsMoves) {
    g_Settings.Video.screen_width = 800;
    g_Settings.Video.screen_height = 600;
    g_Settings.Video.bWindowFrame = 1;
    ASSERT_EQ(start(), S_OK);
    // The client area starts inside the decoration, at x = 4 and y = 4 + 23 + 20 = 47. The first
    // blit therefore goes to (4,47,804,647).
    const int left = kFrame, top = kFrame + kCaption + kMenu;
    EXPECT_EQ(fw_->m_dwRenderWidth, 800u);
    EXPECT_EQ(fw_->m_dwRenderHeight, 600u);
    qel::gfx::clearRecordedCalls();
    ASSERT_EQ(fw_->iShowFrame(), DD_OK);
    EXPECT_EQ(qel::gfx::countCalls(qel::format("Blt (%d,%d,%d,%d) <- (0,0,800,600)", left, top, left + 800, top + 600)), 1);
    // vMove() takes the position of the client area, not of the outer window: 100,50 becomes the
    // corner of the target with no frame or caption added.
    fw_->vMove(100, 50);
    ASSERT_EQ(fw_->iShowFrame(), DD_OK);
    EXPECT_EQ(qel::gfx::countCalls("Blt (100,50,900,650) <- (0,0,800,600)"), 1);
    EXPECT_EQ(qel::gfx::countCalls("Flip"), 0);
    // Not in full-screen mode: no GDI flip.
    fw_->iFlipToGDISurface(1);
    EXPECT_EQ(qel::gfx::countCalls("FlipToGDISurface"), 0);
}

TEST_F(FrameworkTest, ShowFrameWithoutBuffers) {
    cssDXFramework fw(instance());
    // Without buffers there is nothing to present, and the call must return an error instead of
    // reaching for surfaces that do not exist. The null target below is refused in the same way
    // before initialisation as after it.
    EXPECT_EQ(fw.iShowFrame(), D3DFWERR_NOTINITIALIZED);
    EXPECT_EQ(fw.iSetRenderTarget(nullptr), E_INVALIDARG);
}

TEST_F(FrameworkTest, BeginFrameWaitsWhileAnotherProgramHoldsTheDisplay) {
    ASSERT_EQ(start(), S_OK);
    qel::gfx::clearRecordedCalls();
    // Two refusals are injected, so iBeginFrame() has to ask a third time before it may go on. It
    // must keep this to itself: the caller sees S_OK and a single BeginScene.
    qel::gfx::injectResult(qel::gfx::Call::TestCooperativeLevel, DDERR_NOEXCLUSIVEMODE, 2);
    ASSERT_EQ(fw_->iBeginFrame(), S_OK);
    EXPECT_EQ(qel::gfx::countCalls("TestCooperativeLevel -> 887600e1"), 2);
    EXPECT_EQ(qel::gfx::countCalls("BeginScene"), 1);
    EXPECT_EQ(fw_->m_bInScene, 1);
    ASSERT_EQ(fw_->iEndFrame(), S_OK);
    EXPECT_EQ(fw_->m_bInScene, 0);
}

// Covers two ways of finding out that the display is gone: the cooperative level test before the
// scene, and BeginScene itself. In both, iBeginFrame() calls the program's reload and reports
// success to the caller.
TEST_F(FrameworkTest, BeginAndEndFrameReloadTheDisplay) {
    struct Case {
        const char* name;
        qel::gfx::Call call;
        HRESULT injected;
        bool beginScene;  // BeginScene reached the device
    };
    const Case cases[] = {
        {"wrong mode", qel::gfx::Call::TestCooperativeLevel, DDERR_WRONGMODE, false},
        {"surface lost in BeginScene", qel::gfx::Call::BeginScene, DDERR_SURFACELOST, true},
    };
    // The program's reload rebuilds the display (its other steps reload what
    // lives on the device).
    struct Reloading : FrameworkApp {
        // The framework asks the installed program to reload, and the program calls back into the
        // framework to rebuild. It reports failure if there is no mode, no framework or the
        // rebuild did not succeed.
        bool bReloadVideo(DDSURFACEDESC2* mode) override {
            return mode && g_pDXFramework && g_pDXFramework->iChangeDisplayMode() == S_OK;
        }
    } reloading;
    // Stays installed to the end of the test, since the lost surface in iEndFrame() further down
    // needs the same reload.
    qel::Installed<FrameworkApp>::Scope scope(&reloading);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroy();
        D3DEnum_FreeResources();
        ASSERT_EQ(start(), S_OK);
        IDirect3DDevice3* before = fw_->m_pd3dDevice;
        // Cleared after the start, so the DirectDrawCreate counted below belongs to the reload.
        qel::gfx::clearRecordedCalls();
        qel::gfx::injectResult(c.call, c.injected);
        EXPECT_EQ(fw_->iBeginFrame(), S_OK);
        EXPECT_EQ(fw_->m_bInScene, 1);
        // The reload rebuilt the environment.
        EXPECT_EQ(qel::gfx::countCalls("DirectDrawCreate"), 1);
        EXPECT_NE(fw_->m_pd3dDevice, nullptr);
        (void)before;
        // With the wrong mode the reload happens before BeginScene, so none is recorded. With the
        // lost surface the one record is the failed call. In neither case is BeginScene called
        // again after the reload, though m_bInScene is 1.
        EXPECT_EQ(qel::gfx::countCalls("BeginScene -> 887601c2"), c.beginScene ? 1 : 0);
        EXPECT_EQ(qel::gfx::countCalls("BeginScene"), c.beginScene ? 1 : 0);
    }
    // A lost surface at the end of the frame reloads and ends the frame.
    ASSERT_EQ(fw_->iBeginFrame(), S_OK);
    qel::gfx::clearRecordedCalls();
    qel::gfx::injectResult(qel::gfx::Call::EndScene, DDERR_SURFACELOST);
    EXPECT_EQ(fw_->iEndFrame(), S_OK);
    EXPECT_EQ(fw_->m_bInScene, 0);
    EXPECT_EQ(qel::gfx::countCalls("DirectDrawCreate"), 1);
    // Other errors go back unchanged.
    ASSERT_EQ(fw_->iBeginFrame(), S_OK);
    qel::gfx::injectResult(qel::gfx::Call::EndScene, D3DERR_SCENE_END_FAILED);
    EXPECT_EQ(fw_->iEndFrame(), D3DERR_SCENE_END_FAILED);
    qel::gfx::injectResult(qel::gfx::Call::BeginScene, D3DERR_SCENE_BEGIN_FAILED);
    EXPECT_EQ(fw_->iBeginFrame(), D3DERR_SCENE_BEGIN_FAILED);
    // A BeginScene that fails without a reload must leave the framework outside a scene.
    EXPECT_EQ(fw_->m_bInScene, 0);
}

TEST_F(FrameworkTest, SetRenderTargetMovesTheZBuffer) {
    ASSERT_EQ(start(), S_OK);
    EXPECT_EQ(fw_->iSetRenderTarget(nullptr), E_INVALIDARG);
    // The refused call must leave the current target and its size as they were.
    EXPECT_EQ(fw_->m_dwRenderWidth, 640u);

    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // Direct3D accepts a surface as a render target only if it was created with the 3D device
    // capability.
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    d.dwWidth = 256;
    d.dwHeight = 128;
    IDirectDrawSurface4* target = nullptr;
    ASSERT_EQ(fw_->m_pDD->CreateSurface(&d, &target, nullptr), DD_OK);
    ASSERT_EQ(fw_->iSetRenderTarget(target), S_OK);
    // The test gives up its own reference at once, so the checks below hold only if the framework
    // took one for itself.
    target->Release();
    EXPECT_EQ(fw_->m_pddsRenderTarget, target);
    EXPECT_EQ(fw_->m_dwRenderWidth, 256u);
    EXPECT_EQ(fw_->m_dwRenderHeight, 128u);
    ASSERT_NE(fw_->m_pddsZBuffer, nullptr);
    DDSURFACEDESC2 z;
    z.dwSize = sizeof z;
    fw_->m_pddsZBuffer->GetSurfaceDesc(&z);
    // Direct3D needs a Z buffer that fits its target, so the 640 x 480 one has to be replaced by
    // one of 256 x 128, again in video memory.
    EXPECT_EQ(z.dwWidth, 256u);
    EXPECT_EQ(z.dwHeight, 128u);
    EXPECT_TRUE(z.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    IDirectDrawSurface4* deviceTarget = nullptr;
    ASSERT_EQ(fw_->m_pd3dDevice->GetRenderTarget(&deviceTarget), D3D_OK);
    EXPECT_EQ(deviceTarget, target);
    // GetRenderTarget() adds a reference for the caller. Keeping it would show up in the object
    // count at teardown.
    deviceTarget->Release();
    // A clear reaches the new target and its Z buffer.
    D3DRECT r{0, 0, 256, 128};
    EXPECT_EQ(fw_->m_pvViewport->Clear2(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
}

// The first 16-bit format wins wherever it stands, so 24, 16, 32 gives 16. With no 16-bit format
// the last one listed is taken, so 24, 32 gives 32.
TEST_F(FrameworkTest, ZBufferFormatChoice) {
    struct Case {
        const char* name;
        std::vector<DWORD> depths;
        DWORD rasterCaps;
        DWORD chosen;  // 0: no Z buffer
        HRESULT result;
    };
    const Case cases[] = {
        {"first 16-bit", {24, 16, 32}, 0, 16, S_OK},
        {"else the last", {24, 32}, 0, 32, S_OK},
        {"hidden-surface removal needs none", {16}, D3DPRASTERCAPS_ZBUFFERLESSHSR, 0, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroy();
        D3DEnum_FreeResources();
        qel::gfx::Inventory inv = qel::gfx::machineInventory();
        inv.zFormats.clear();
        for (DWORD bits : c.depths) inv.zFormats.push_back(qel::gfx::zBufferFormat(bits));
        inv.zFormats.push_back(qel::gfx::zBufferFormat(16, 8));  // never matches the plain Z flags
        inv.drivers[0].devices[0].hardware.dpcTriCaps.dwRasterCaps |= c.rasterCaps;
        // Must come after the old enumeration results are freed and before start(), which
        // enumerates from this inventory.
        devtest::useInventory(inv);
        ASSERT_EQ(start(), c.result);
        if (c.chosen) {
            // In the second case the list really ends with the extra 16-bit format added above.
            // Getting 32 shows that it was passed over both as a 16-bit match and as the last
            // entry.
            EXPECT_EQ(fw_->m_ddpfZBuffer.dwZBufferBitDepth, c.chosen);
            ASSERT_NE(fw_->m_pddsZBuffer, nullptr);
        } else {
            EXPECT_EQ(fw_->m_pddsZBuffer, nullptr);
        }
    }
    // Without any format the environment cannot be built.
    destroy();
    D3DEnum_FreeResources();
    qel::gfx::Inventory inv = qel::gfx::machineInventory();
    // The format that the loop added as a decoy is now the only one, so the search comes up empty
    // and the start must fail.
    inv.zFormats = {qel::gfx::zBufferFormat(16, 8)};
    devtest::useInventory(inv);
    EXPECT_EQ(start(), D3DFWERR_NOZBUFFER);
}

TEST_F(FrameworkTest, ChangeDisplayModeRebuildsTheEnvironment) {
    g_Settings.Video.bWindowFrame = 1;
    ASSERT_EQ(start(), S_OK);
    // A copy of the rectangle from before the rebuild. The window must survive the change and keep
    // its place and width, although the DirectDraw object is created anew.
    RECT wr = fw_->m_rcWindowRect;
    qel::gfx::clearRecordedCalls();
    ASSERT_EQ(fw_->iChangeDisplayMode(), S_OK);
    EXPECT_EQ(qel::gfx::countCalls("DirectDrawCreate"), 1);
    EXPECT_EQ(win().x, wr.left);
    EXPECT_EQ(win().w, wr.right - wr.left);
    EXPECT_FALSE(win().destroyed);
    // A rebuild that fails destroys the window and returns the code.
    qel::gfx::injectFailure(qel::gfx::DeviceFailure::All);
    EXPECT_EQ(fw_->iChangeDisplayMode(), D3DFWERR_NO3DDEVICE);
    // win() finds the record through m_hWnd, so the handle must still name the destroyed window
    // here.
    EXPECT_TRUE(win().destroyed);
}

// Codes from different families can share one text, as the two out-of-memory codes do. An unknown
// code is printed as eight lower-case hex digits with leading zeros, so 0x42 gives 00000042. The
// last row, 0x887605BD, lies between known Direct3D codes and must still count as unknown.
TEST_F(FrameworkTest, ErrorTexts) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0x887601C2u,
         "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface object "
         "representing this surface should have Restore called on it."},
        {0x887600E1u,
         "Operation requires the application to have exclusive mode but the application does not have exclusive mode."},
        {0x8876024Bu, "This surface can not be restored because it was created in a different mode."},
        {0x8876017Cu, "DirectDraw does not have enough memory to perform the operation."},
        {0x8007000Eu, "DirectDraw does not have enough memory to perform the operation."},
        {0x887600AAu, "There is no 3D present."},
        {0x887602BCu, "D3DERR_BADMAJORVERSION"},
        {0x887602D5u, "D3DERR_TEXTURE_LOAD_FAILED"},
        {0x887602E4u, "D3DERR_MATERIAL_CREATE_FAILED"},
        {0x8876080Eu, "D3DERR_VERTEXBUFFERLOCKED"},
        {0x00000000u, "No error."},
        {0x80004001u, "Action not supported."},
        {0x80004005u, "Generic failure."},
        {0x80070057u, "One or more of the parameters passed to the function are incorrect."},
        {0x00000042u, "Unknown error value:00000042"},
        {0x82000004u, "Unknown error value:82000004"},
        {0x887602BDu + 0x300u, "Unknown error value:887605bd"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(cssDXFramework::pGetErrorText(static_cast<HRESULT>(c.code)), c.text) << std::hex << c.code;
    // Unknown codes share one buffer.
    const char* a = cssDXFramework::pGetErrorText(0x42);
    const char* b = cssDXFramework::pGetErrorText(0x43);
    // The second call overwrites the text of the first, so a caller that wants to keep the text of
    // an unknown code has to copy it before asking again.
    EXPECT_EQ(a, b);
    EXPECT_STREQ(b, "Unknown error value:00000043");
}

TEST(FrameworkHelpers, DescriptionRecords) {
    D3DVIEWPORT2 vp;
    // A stray value set beforehand, to show that the helper clears the whole record and not just
    // the fields it fills in.
    vp.dwX = 9;
    DXUtil_vInitViewport(&vp, 800, 600);
    // Eleven fields of four bytes each.
    EXPECT_EQ(vp.dwSize, 44u);
    EXPECT_EQ(vp.dwX, 0u);
    EXPECT_EQ(vp.dwWidth, 800u);
    EXPECT_EQ(vp.dwHeight, 600u);
    EXPECT_FLOAT_EQ(vp.dvClipX, -1.0f);
    EXPECT_FLOAT_EQ(vp.dvClipY, 0.75f);
    EXPECT_FLOAT_EQ(vp.dvClipWidth, 2.0f);
    EXPECT_FLOAT_EQ(vp.dvClipHeight, 1.5f);
    EXPECT_FLOAT_EQ(vp.dvMaxZ, 1.0f);
    DXUtil_vInitViewport(&vp, 0, 0);  // no division by zero
    // With no width to divide by, the aspect ratio falls back to 1.
    EXPECT_FLOAT_EQ(vp.dvClipY, 1.0f);
    DDSURFACEDESC2 d;
    d.dwWidth = 5;
    DXUtil_vInitSurfaceDesc(&d, DDSD_CAPS | DDSD_WIDTH, DDSCAPS_OFFSCREENPLAIN);
    EXPECT_EQ(d.dwSize, 124u);
    EXPECT_EQ(d.dwFlags, DDSD_CAPS | DDSD_WIDTH);
    EXPECT_EQ(d.ddsCaps.dwCaps, DDSCAPS_OFFSCREENPLAIN);
    // The nested pixel format carries a size field of its own, which must be filled in along with
    // the outer one.
    EXPECT_EQ(d.ddpfPixelFormat.dwSize, 32u);
    EXPECT_EQ(d.dwWidth, 0u);  // cleared
}

// Real pixels: a cleared frame, presented into the window's place on screen.
TEST_F(FrameworkTest, ClearedFrameReachesTheScreenOnEgl) {
    if (!qel::gfx::eglAvailable()) GTEST_SKIP() << "EGL surfaceless not available";
    // SetUp() chose the recording backend, so the change has to come before start() creates the
    // devices.
    qel::gfx::setBackend(BackendKind::Egl);
    g_Settings.Video.screen_width = 320;
    g_Settings.Video.screen_height = 240;
    g_Settings.Video.center_window = 1;
    ASSERT_EQ(start(), S_OK);
    ASSERT_EQ(fw_->iBeginFrame(), S_OK);
    D3DRECT r{0, 0, 320, 240};
    ASSERT_EQ(fw_->m_pvViewport->Clear2(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF2080C0u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(fw_->iEndFrame(), S_OK);
    ASSERT_EQ(fw_->iShowFrame(), DD_OK);

    const RECT& s = fw_->m_rcScreenRect;
    // A 320 x 240 window centred in the work area starts at 480,380 and ends before 800,620.
    EXPECT_EQ(s.left, 640 - 160);
    EXPECT_EQ(s.top, 500 - 120);
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    ASSERT_EQ(fw_->m_pddsFrontBuffer->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    // Reads one 32-bit screen pixel and drops the top byte, so the 0xFF alpha of the clear colour
    // does not matter. Rows are lPitch bytes apart, which may be more than the width times four.
    auto at = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
        return v & 0xFFFFFFu;
    };
    // Right and bottom are exclusive, so the last pixel inside is 799,619. The columns at 479 and
    // 800 must stay black, which shows that the blit neither falls short nor spills over the
    // sides.
    EXPECT_EQ(at(s.left, s.top), 0x2080C0u);
    EXPECT_EQ(at(s.right - 1, s.bottom - 1), 0x2080C0u);
    EXPECT_EQ(at(s.left - 1, s.top), 0u);
    EXPECT_EQ(at(s.right, s.bottom - 1), 0u);
    fw_->m_pddsFrontBuffer->Unlock(nullptr);
}

}  // namespace
