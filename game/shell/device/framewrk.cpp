// The Direct3D application framework object.
#include "game/shell/device/framewrk.h"

#include "game/foundation/installed.h"
#include "platform/window/window.h"

// Opens the game window, builds the DirectDraw and Direct3D objects behind it, and begins, ends
// and presents frames. Control starts in Initialize3DEnvironment, which makes the window,
// enumerates devices and hands over to AppInitialize; that calls CreateEnvironment and, if a
// hardware device fails, tries again in software. The objects depend on one another, so they are
// built in a fixed order and iDestroyObjects takes them down, while materials and texture surfaces
// have to be freed before that. Frames run as iBeginFrame, drawing, iEndFrame, iShowFrame, and
// lost surfaces lead to a video reload through the installed FrameworkApp. A table at the end
// turns DirectX result codes into readable text.
LRESULT FrameworkApp::lWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

namespace {
// Looks the application object up at each call, so it has to be installed before the first window
// message or material call arrives here.
FrameworkApp& app() { return qel::Installed<FrameworkApp>::get(); }
// Windows needs a plain function pointer, so this forwards to the virtual-style handler of the
// installed object. CreateWindowExA already sends messages through it before it returns, at a time
// when m_hWnd is not yet set.
LRESULT frameworkWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return app().lWndProc(hWnd, msg, wParam, lParam);
}
}  // namespace

#include "game/foundation/qelerror.h"
#include "platform/base/strings.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "platform/time/time.h"

#include <cstring>

// App_InitDeviceObjects reads the framework through this pointer, not through a parameter, so it
// must point at the object whose AppInitialize is running. While it is null, that step returns
// E_INVALIDARG.
cssDXFramework* g_pDXFramework = nullptr;
// Filled in two steps: iCreateRenderWindow sets the editor mark, and Initialize3DEnvironment adds
// the instance and window handles at its end.
FrameworkWindowRecord g_FrameworkWindow;

// Takes the defaults from freshly constructed settings objects, so the values live in one place,
// the types themselves. The copy goes field by field: settings of the two groups that are not
// listed here keep what the user has. The window record is reset as a whole, which also forgets
// the handles of a window that is already open.
void FrameworkConfig_vRestoreDefaults() {
    const VideoSettings video;
    const ScenarioSettings scenario;
    VideoSettings& v = g_Settings.Video;
    v.screen_width = video.screen_width;
    v.screen_height = video.screen_height;
    v.bit_depth = video.bit_depth;
    v.flag_fullscreen = video.flag_fullscreen;
    v.bWindowFrame = video.bWindowFrame;
    v.center_window = video.center_window;
    ScenarioSettings& s = g_Settings.Scenario;
    s.flag_scenario_edit_mode = scenario.flag_scenario_edit_mode;
    s.dev_scenario_edit_mode = scenario.dev_scenario_edit_mode;
    s.flag_always_scenario_edit_dialog = scenario.flag_always_scenario_edit_dialog;
    g_FrameworkWindow = FrameworkWindowRecord{};
}

namespace {

// The source tag that FatalError gets together with the line number.
const char kSource[] = "framewrk";

// Sets the pointer to null after the release, which is what lets iDestroyObjects run twice or on a
// half-built environment. It gives back one reference only; the object lives on if somebody else
// still holds one.
template <class T>
void releaseInto(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Tells which surface failure is passed on unchanged. A shortage of video memory keeps its
// DirectDraw code, so callers can tell it from the framework code that replaces the other failures
// at each creation step.
bool isFrameworkCodeAfterSurfaceFailure(HRESULT hr) { return hr == DDERR_OUTOFVIDEOMEMORY; }

// Picks the depth format during enumeration. The context is both the request (its dwFlags) and the
// result: each match overwrites it, and a 16-bit match ends the search. With 24, 32 and 16 bits
// offered in that order the result is 16; with only 24 and 32 it is 32, the last match.
HRESULT EnumZBufferFormatsCallback(DDPIXELFORMAT* pddpf, void* context) {
    auto* want = static_cast<DDPIXELFORMAT*>(context);
    if (!pddpf || !want) return D3DENUMRET_CANCEL;
    // The flags must be equal, not merely contained: a request for plain depth skips formats that
    // also carry stencil bits. Copying a match leaves the flags as they were, so later formats are
    // compared with the same request.
    if (pddpf->dwFlags != want->dwFlags) return D3DENUMRET_OK;
    *want = *pddpf;
    if (pddpf->dwZBufferBitDepth == 16) {
        StuffOut("[EnumZBufferFormatsCallback()]\tFound 16bit Zbuffer");
        return D3DENUMRET_CANCEL;
    }
    return D3DENUMRET_OK;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------
cssDXFramework::cssDXFramework(HINSTANCE hInstance)
    : m_hWnd(nullptr),
      m_bIsFullscreen(0),
      m_dwRenderWidth(0),
      m_dwRenderHeight(0),
      m_rcScreenRect{},
      m_rcViewportRect{},
      m_pddsFrontBuffer(nullptr),
      m_pddsBackBuffer(nullptr),
      m_pddsRenderTarget(nullptr),
      m_pddsZBuffer(nullptr),
      m_pd3dDevice(nullptr),
      m_pvViewport(nullptr),
      m_pDD(nullptr),
      m_pD3D(nullptr),
      m_ddDeviceDesc(),
      m_dwDeviceMemType(0),
      m_ddpfZBuffer(),
      m_hInstance(nullptr),
      m_bActive(0),
      m_bReady(0),
      m_bWindowed(1),
      m_bFramed(0),
      m_rcWindowRect{},
      m_rcClientRect{},
      m_bUseZBuffer(1),
      m_bUseBackBuffer(1),
      m_iScreenWidth(0),
      m_iScreenHeight(0),
      m_iBitDepth(0),
      m_Reserved{},
      m_bInScene(0) {
    // Sets the handles and interface pointers to null before the configuration is read; nothing
    // here touches DirectX yet. The window and the device come later, from
    // Initialize3DEnvironment.
    vConstructFramework();
    const FrameworkConfig& cfg = g_FrameworkConfig;
    m_hInstance = hInstance;
    std::memset(m_Reserved, 0, sizeof m_Reserved);
    m_bInScene = 0;
    m_iScreenWidth = cfg.screen_width;
    m_iScreenHeight = cfg.screen_height;
    // In a window the desktop decides the colour depth, so the field keeps the 0 from the
    // initialiser list.
    if (cfg.flag_fullscreen) m_iBitDepth = cfg.bit_depth;
    m_bActive = 0;
    m_bReady = 0;
    m_bWindowed = cfg.flag_fullscreen ? 0 : 1;
    // A frame needs both windowed mode and the setting: full screen with bWindowFrame set still
    // gives 0.
    m_bFramed = (m_bWindowed && cfg.bWindowFrame) ? 1 : 0;
    m_bUseZBuffer = 1;
    m_bUseBackBuffer = 1;
    // The error reports append our DirectX texts.
}

cssDXFramework::~cssDXFramework() {
    // Device materials belong to this Direct3D: they go with it.
    if (m_pD3D) app().vFreeMaterials();
    // Skipped when nothing is left, for example after iDestroyFramework. Testing each pointer also
    // catches an environment that was only partly built.
    if (m_pDD || m_pD3D || m_pd3dDevice || m_pddsFrontBuffer || m_pddsBackBuffer || m_pddsRenderTarget ||
        m_pddsZBuffer || m_pvViewport)
        iDestroyObjects();
}

// Overwrites the interface pointers without releasing them, so it may only run while the object
// holds none; otherwise their references are lost.
void cssDXFramework::vConstructFramework() {
    StuffOut("Construct Framework() IN");
    m_hWnd = nullptr;
    m_bIsFullscreen = 0;
    m_dwRenderWidth = 0;
    m_dwRenderHeight = 0;
    m_pddsFrontBuffer = nullptr;
    m_pddsBackBuffer = nullptr;
    m_pddsRenderTarget = nullptr;
    m_pddsZBuffer = nullptr;
    m_pd3dDevice = nullptr;
    m_pvViewport = nullptr;
    m_pDD = nullptr;
    m_pD3D = nullptr;
    m_dwDeviceMemType = 0;
    StuffOut("Construct Framework() OUT");
}

// ---------------------------------------------------------------------------
// Window and start-up
// ---------------------------------------------------------------------------
HRESULT cssDXFramework::iCreateRenderWindow(HINSTANCE hInstance) {
    const FrameworkConfig& cfg = g_FrameworkConfig;
    const int cyCaption = GetSystemMetrics(SM_CYCAPTION);
    const int cxFrame = GetSystemMetrics(SM_CXFRAME);
    const int cyFrame = GetSystemMetrics(SM_CYFRAME);
    const int cyMenu = GetSystemMetrics(SM_CYMENU);

    // The outer size adds the frame on both sides plus menu and caption. With a frame of 4 and 19
    // each for menu and caption, a 640 x 480 picture needs 648 x 526. Without a frame the window
    // is exactly the picture, and the menu goes too, since it would take height from the client
    // area.
    int width = m_iScreenWidth + 2 * cxFrame;
    int height = m_iScreenHeight + 2 * cyFrame + cyMenu + cyCaption;
    LPCSTR menu = MAKEINTRESOURCEA(IDR_MAINMENU);
    if (!m_bWindowed || !cfg.bWindowFrame) {
        width = m_iScreenWidth;
        height = m_iScreenHeight;
        menu = nullptr;
    }
    int x = 0;
    int y = 0;
    if (m_bWindowed && cfg.center_window) {
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // Centres in the work area, which leaves out the taskbar and need not start at 0. For a
        // work area from 0 to 1024 and a width of 648, x is 512 - 324 = 188. A window wider than
        // the work area gets a negative x: width 1280 gives -128.
        x = work.left + (work.right - work.left) / 2 - width / 2;
        y = work.top + (work.bottom - work.top) / 2 - height / 2;
    }
    // The editor window exists only in windowed mode; in full screen the edit setting has no
    // effect on the menu or the window style.
    const bool editor = cfg.flag_scenario_edit_mode && m_bWindowed;
    if (editor) menu = cfg.dev_scenario_edit_mode ? "SCENARIOEDITMENU" : "EXTERNAL_SCENARIOEDITMENU";

    WNDCLASSA wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;
    wc.lpfnWndProc = frameworkWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, "qelicon");
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The menu travels with the window class: both CreateWindowExA calls pass a null menu, and
    // Windows then takes the one named here.
    wc.lpszMenuName = menu;
    wc.lpszClassName = "Render Window";
    RegisterClassA(&wc);

    // The SDL backend draws with OpenGL into the window.
    qel::window::setWantOpenGL(qel::gfx::resolvedBackend() == qel::gfx::BackendKind::Sdl);
    HWND hWnd;
    // Both branches use the same class and procedure and differ in style, size and title. The mark
    // in g_FrameworkWindow lets other code tell which kind was opened.
    if (editor) {
        hWnd = CreateWindowExA(0, "Render Window", "Qel Scenario Editor",
                               WS_MAXIMIZE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, x, y, width - 10,
                               height - 10, nullptr, nullptr, hInstance, nullptr);
        g_FrameworkWindow.editor_window = 1;
    } else {
        // WS_OVERLAPPED brings the title bar and border that the outer size was computed for.
        // WS_POPUP has neither, which fits the unframed size.
        DWORD style = (m_bWindowed && m_bFramed) ? WS_OVERLAPPED : WS_POPUP;
        hWnd = CreateWindowExA(0, "Render Window", "Qel", style, x, y, width, height, nullptr, nullptr, hInstance,
                               nullptr);
        g_FrameworkWindow.editor_window = 0;
    }
    if (!hWnd) {
        FatalError(kSource, __LINE__, ERR_MESSAGE, E_FAIL, "Create Window Error");
        return E_FAIL;
    }
    m_hWnd = hWnd;

    GetClientRect(hWnd, &m_rcClientRect);
    // The maximised editor window does not have the configured size, so the screen size is taken
    // from its client area instead. The render size below is then set from these values.
    if (editor) {
        m_iScreenWidth = m_rcClientRect.right - m_rcClientRect.left;
        m_iScreenHeight = m_rcClientRect.bottom - m_rcClientRect.top;
        ShowWindow(hWnd, SW_SHOWMAXIMIZED);
    } else {
        ShowWindow(hWnd, SW_SHOWNORMAL);
    }
    StuffOut("SCRRECT %d,%d,%d,%d", m_rcClientRect.left, m_rcClientRect.top, m_rcClientRect.right,
             m_rcClientRect.bottom);
    UpdateWindow(hWnd);
    // This outer rectangle is kept: iChangeDisplayMode puts the window back to it.
    GetWindowRect(hWnd, &m_rcWindowRect);
    m_dwRenderWidth = static_cast<DWORD>(m_iScreenWidth);
    m_dwRenderHeight = static_cast<DWORD>(m_iScreenHeight);
    m_rcScreenRect = m_rcWindowRect;
    m_rcViewportRect = m_rcWindowRect;
    return S_OK;
}

// The window comes first because the cooperative level and the clipper need its handle. The
// preferred mode has to be set before the enumeration. AppInitialize then works with whatever
// device the enumeration has left selected.
HRESULT cssDXFramework::Initialize3DEnvironment(HINSTANCE hInstance) {
    const FrameworkConfig& cfg = g_FrameworkConfig;
    HRESULT hr = iCreateRenderWindow(hInstance);
    // iCreateRenderWindow has already reported its failure, so there is no second report here.
    if (FAILED(hr)) return hr;

    D3DEnum_SetPreferredMode(cfg.screen_width, cfg.screen_height, cfg.bit_depth);
    hr = D3DEnum_EnumerateDevices(App_ConfirmDevice);
    if (FAILED(hr)) {
        FatalError(kSource, __LINE__, ERR_MESSAGE, hr, "Enum Devices Error");
        return hr;
    }

    D3DEnum_DriverInfo* pDriver = nullptr;
    D3DEnum_DeviceInfo* pDevice = nullptr;
    hr = D3DEnum_GetSelectedDriver(&pDriver, &pDevice);
    // The order of the test matters: pDevice is read only when the lookup succeeded. A device that
    // cannot run in a window is refused even when the game is set to full screen.
    if (FAILED(hr) || !pDevice->bWindowed) {
        Cleanup3DEnvironment();
        // The lookup itself may have succeeded; without this the caller would receive a success
        // code for a refused device.
        if (SUCCEEDED(hr)) hr = E_FAIL;
        FatalError(kSource, __LINE__, ERR_MESSAGE, hr, "Set D3D Device Error");
        return hr;
    }

    StuffOut("Initialize3DEnvironment() IN");
    // Zero means success here, while iCreateMaterials in App_InitDeviceObjects reports success
    // with a non-zero value.
    if (app().iOnetimeSceneInit() != 0) {
        hr = E_FAIL;
    } else {
        StuffOut("Initialize3DEnvironment() OUT");
        hr = AppInitialize();
    }
    if (FAILED(hr)) {
        Cleanup3DEnvironment();
        FatalError(kSource, __LINE__, ERR_MESSAGE, hr, "Initialize 3D Environment Error");
    }
    m_bReady = 1;
    g_FrameworkWindow.main_instance = hInstance;
    g_FrameworkWindow.main_window = m_hWnd;
    return hr;
}

// Builds the environment for the selected device and fetches that selection anew on each pass, so
// a change made at the bottom of the loop takes effect. The loop ends with success, with the
// failure of a software device, or when no software device can be selected.
HRESULT cssDXFramework::AppInitialize() {
    for (;;) {
        StuffOut("[AppInitialize()]\tIN");
        D3DEnum_DriverInfo* pDriver = nullptr;
        D3DEnum_DeviceInfo* pDevice = nullptr;
        HRESULT hr = D3DEnum_GetSelectedDriver(&pDriver, &pDevice);
        if (FAILED(hr)) return hr;

        // A window runs in the desktop's mode and can do without one of its own. In full screen a
        // mode is needed, because CreateBuffers switches the display to it.
        if (m_hWnd && (m_bWindowed || pDevice->pCurrentMode)) {
            DWORD flags = 0;
            if (m_bUseBackBuffer) flags |= D3DFW_BACKBUFFER;
            if (m_bUseZBuffer) flags |= D3DFW_ZBUFFER;
            if (!m_bWindowed) flags |= D3DFW_FULLSCREEN;
            // Keeps the flag bit itself, so test it for non-zero, not for 1.
            m_bIsFullscreen = static_cast<int>(flags & D3DFW_FULLSCREEN);
            GUID driverGuid{};
            if (pDriver->pGUID) driverGuid = *pDriver->pGUID;
            hr = CreateEnvironment(&driverGuid, pDevice->pGUID, pDevice->pCurrentMode ? &pDevice->pCurrentMode->ddsd : nullptr,
                                   flags);
            if (FAILED(hr)) {
                // CreateEnvironment returns at its first failure and leaves what it has built so
                // far. Clearing that away here lets the next pass start from null pointers.
                iDestroyObjects();
                // A bare E_FAIL says nothing about the place, so it becomes the framework's own
                // code; more specific codes pass through.
                if (hr == E_FAIL) hr = D3DFWERR_INITIALIZATIONFAILED;
                StuffOut("Unable to initialize Framework");
            } else {
                hr = App_InitDeviceObjects();
                if (SUCCEEDED(hr)) return S_OK;
                StuffOut("Weird Error");
                // Materials and texture surfaces belong to the device and the DirectDraw object,
                // so they are released while both still exist.
                app().vFreeMaterials();
                Textr_vReleaseAllSurfaces();
                iDestroyObjects();
            }
        } else {
            hr = E_INVALIDARG;
            StuffOut("Unable to initialize Framework");
        }

        // A software device's failure is final; a hardware device is replaced
        // by the software device once.
        if (!pDevice->bIsHardware) return hr;
        // If no software device can be selected, the caller gets the error of the hardware
        // attempt, which is the one that explains the problem.
        if (FAILED(D3DEnum_SelectDefaultDriver(D3DENUM_SOFTWAREONLY))) return hr;
        StuffOut("[AppInitialize()]\t\tTrying Software Device Instead");
    }
}

// Frees what the game has put on the device and clears the state flags. The window, the device and
// the surfaces stay; iDestroyObjects is the one that releases the DirectX objects.
void cssDXFramework::Cleanup3DEnvironment() {
    StuffOut("Cleanup 3DEnvironment() IN");
    app().vFreeMaterials();
    Textr_vReleaseAllSurfaces();
    m_bActive = 0;
    m_bReady = 0;
    StuffOut("Cleanup 3DEnvironment() OUT");
}

// The callback for the device enumeration. It looks at neither description and answers S_OK for
// each device, so the choice is left to the enumeration code and the later checks.
HRESULT App_ConfirmDevice(DDCAPS*, D3DDEVICEDESC*) {
    StuffOut("App_ConfirmDevice() IN");
    StuffOut("App_ConfirmDevice() OUT");
    return S_OK;
}

HRESULT App_InitDeviceObjects() {
    StuffOut("App_InitDeviceObjects() IN");
    cssDXFramework* fw = g_pDXFramework;
    if (!fw || !fw->m_pd3dDevice || !fw->m_pvViewport) return E_INVALIDARG;
    IDirect3D3* pD3D = nullptr;
    if (FAILED(fw->m_pd3dDevice->GetDirect3D(&pD3D))) return E_FAIL;
    // GetDirect3D hands out a counted reference. The pointer is not used further: the call only
    // shows that the device answers, and the reference goes back at once so that no count is left
    // over at shutdown.
    pD3D->Release();
    if (app().iCreateMaterials()) {
        StuffOut("Materials Initialized");
    } else {
        FatalError(kSource, __LINE__, ERR_MESSAGE, E_FAIL, "Unable to Init materials");
        // A device without its materials cannot draw the game: fail the start.
        return E_FAIL;
    }
    StuffOut("App_InitDeviceObjects() OUT");
    StuffOut("[AppInitialize()]\t\tOUT");
    return S_OK;
}

// ---------------------------------------------------------------------------
// Environment
// ---------------------------------------------------------------------------
HRESULT cssDXFramework::CreateEnvironment(GUID* pDriverGUID, GUID* pDeviceGUID, DDSURFACEDESC2* pMode,
                                          DWORD dwFlags) {
    HRESULT hr = CreateDirectDraw(pDriverGUID, dwFlags);
    if (FAILED(hr)) return hr;
    StuffOut("[CreateEnvironment()]\tCreateDirectDraw Successful");

    if (pDeviceGUID) {
        hr = CreateDirect3D(pDeviceGUID, dwFlags);
        if (FAILED(hr)) return hr;
        StuffOut("[CreateEnvironment()]\tCreateDirect3D Successful");
    }

    hr = CreateBuffers(pMode, dwFlags);
    if (FAILED(hr)) return hr;
    StuffOut("[CreateEnvironment()]\tCreateBuffers Successful");

    // Without a device GUID there are surfaces but no Direct3D, device, depth buffer or viewport.
    if (!pDeviceGUID) {
        StuffOut("[CreateEnvironment()]\tNO 3D HERE, 2D only!");
        return S_OK;
    }

    // Has to happen before CreateDevice: the device takes over the depth buffer that is attached
    // to its render target at that moment.
    if (dwFlags & D3DFW_ZBUFFER) {
        hr = CreateZBuffer();
        if (FAILED(hr)) return hr;
        StuffOut("[CreateEnvironment()]\tCreateZBuffer Successful");
    }

    DDSURFACEDESC2 ddsd;
    ddsd.dwSize = sizeof ddsd;
    m_pDD->GetDisplayMode(&ddsd);
    // Asked after CreateBuffers, so in full screen this is the new mode and in a window the
    // desktop's. Palette modes of 8 bits or fewer are refused in both cases.
    if (ddsd.ddpfPixelFormat.dwRGBBitCount <= 8) return D3DFWERR_INVALIDMODE;
    if (FAILED(m_pD3D->CreateDevice(*pDeviceGUID, m_pddsRenderTarget, &m_pd3dDevice, nullptr)))
        return D3DFWERR_NO3DDEVICE;
    StuffOut("[CreateEnvironment()]\tCreate3DDevice Successful");

    // The viewport covers the render target; the clip volume keeps the
    // projection's aspect of 1 (its height is 2 * h / w).
    D3DVIEWPORT2 vp;
    DXUtil_vInitViewport(&vp, m_dwRenderWidth, m_dwRenderHeight);
    if (FAILED(m_pD3D->CreateViewport(&m_pvViewport, nullptr))) return D3DFWERR_NOVIEWPORT;
    // The viewport must belong to a device before its values can be set, and it must be set before
    // it is made current.
    if (FAILED(m_pd3dDevice->AddViewport(m_pvViewport))) return D3DFWERR_NOVIEWPORT;
    if (FAILED(m_pvViewport->SetViewport2(&vp))) return D3DFWERR_NOVIEWPORT;
    if (FAILED(m_pd3dDevice->SetCurrentViewport(m_pvViewport))) return D3DFWERR_NOVIEWPORT;
    StuffOut("[CreateEnvironment()]\tCreateViewport Successful");
    StuffOut("QEL DX pointer RESET");
    return S_OK;
}

// Starts from an empty record, so anything the caller set before is lost: call this first and add
// sizes or formats afterwards. The flags tell DirectDraw which fields count, so a field filled in
// later needs its DDSD flag as well.
void DXUtil_vInitSurfaceDesc(DDSURFACEDESC2* desc, DWORD flags, DWORD caps) {
    if (!desc) return;
    *desc = DDSURFACEDESC2();
    desc->dwSize = kSurfaceDescSize;
    desc->dwFlags = flags;
    desc->ddsCaps.dwCaps = caps;
    desc->ddpfPixelFormat.dwSize = QEL_DDPIXELFORMAT_SIZE;
}

// Makes the clip volume 2 wide and centred on 0, with a height that follows the picture. For 640 x
// 480 the aspect is 0.75: the top edge lies at 0.75, the height is 1.5, and the volume reaches
// down to -0.75. Depth runs from 0 to 1.
void DXUtil_vInitViewport(D3DVIEWPORT2* vp, DWORD width, DWORD height) {
    if (!vp) return;
    *vp = D3DVIEWPORT2();
    vp->dwSize = kViewportRecordSize;
    vp->dwWidth = width;
    vp->dwHeight = height;
    // A zero width would divide by zero: such a viewport keeps the aspect 1.
    const float aspect = width ? static_cast<float>(height) / static_cast<float>(width) : 1.0f;
    vp->dvClipX = -1.0f;
    vp->dvClipY = aspect;
    vp->dvClipWidth = 2.0f;
    vp->dvClipHeight = 2.0f * aspect;
    vp->dvMinZ = 0.0f;
    vp->dvMaxZ = 1.0f;
}

HRESULT cssDXFramework::CreateDirectDraw(GUID* pDriverGUID, DWORD dwFlags) {
    IDirectDraw* pDD = nullptr;
    if (FAILED(DirectDrawCreate(pDriverGUID, &pDD, nullptr))) return D3DFWERR_NODIRECTDRAW;
    StuffOut("[CreateDirectDraw()]\tDirectDraw Interface Created");
    // DirectDrawCreate only gives the first version of the interface. Version 4 is a second
    // reference to the same object, so the first can be released right away, whether or not the
    // query worked.
    HRESULT hr = pDD->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&m_pDD));
    pDD->Release();
    if (FAILED(hr)) return D3DFWERR_NODIRECTDRAW;
    StuffOut("[CreateDirectDraw()]\tQueried IID_IDirectDraw4 Interface");
    // Exclusive mode is what allows the mode switch and the flipping surfaces in CreateBuffers. A
    // window shares the display and takes the normal level.
    DWORD coop = (dwFlags & D3DFW_FULLSCREEN) ? (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT) : DDSCL_NORMAL;
    // Tells DirectDraw that the application keeps the floating-point unit in the state Direct3D
    // wants. AppInitialize does not pass the flag that turns this off.
    if (!(dwFlags & D3DFW_NO_FPUSETUP)) coop |= DDSCL_FPUSETUP;
    if (FAILED(m_pDD->SetCooperativeLevel(m_hWnd, coop))) return D3DFWERR_COULDNTSETCOOPLEVEL;
    StuffOut("[CreateDirectDraw()]\tSet DDraw Cooperative level");
    return S_OK;
}

HRESULT cssDXFramework::CreateDirect3D(GUID* pDeviceGUID, DWORD dwFlags) {
    if (FAILED(m_pDD->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&m_pD3D)))) return D3DFWERR_NODIRECT3D;
    StuffOut("[CreateDirect3D()]\tQueried DirectDraw for access to Direct3D");

    D3DFINDDEVICESEARCH search;
    search.dwSize = sizeof search;
    search.dwFlags = D3DFDS_GUID;
    search.guid = *pDeviceGUID;
    D3DFINDDEVICERESULT result;
    result.dwSize = sizeof result;
    if (FAILED(m_pD3D->FindDevice(&search, &result))) return D3DFWERR_NODIRECT3D;
    StuffOut("[CreateDirect3D()]\tFound 3D Device(s)");

    // The hardware description has flags only when the device is a hardware one; an empty one
    // means software. The branch also fixes the memory type that CreateZBuffer uses, so the depth
    // buffer lies where the device can reach it.
    if (result.ddHwDesc.dwFlags) {
        StuffOut("[CreateDirect3D()]\tFound Hardware device");
        m_dwDeviceMemType = DDSCAPS_VIDEOMEMORY;
        m_ddDeviceDesc = result.ddHwDesc;
    } else {
        StuffOut("[CreateDirect3D()]\tFound Software device");
        m_dwDeviceMemType = DDSCAPS_SYSTEMMEMORY;
        m_ddDeviceDesc = result.ddSwDesc;
    }

    m_ddpfZBuffer = DDPIXELFORMAT();
    // The wanted kind of format goes in through this record, and the callback replaces it with the
    // format it chose.
    m_ddpfZBuffer.dwFlags = (dwFlags & D3DFW_STENCILBUFFER) ? (DDPF_ZBUFFER | DDPF_STENCILBUFFER) : DDPF_ZBUFFER;
    m_pD3D->EnumZBufferFormats(*pDeviceGUID, EnumZBufferFormatsCallback, &m_ddpfZBuffer);
    if (m_ddpfZBuffer.dwSize != QEL_DDPIXELFORMAT_SIZE) return D3DFWERR_NOZBUFFER;
    return S_OK;
}

// Makes the front and back surfaces in one of two ways. Full screen switches the mode and gets a
// flipping pair; a window gets the shared primary surface plus a separate off-screen surface. Both
// leave the screen rectangle as the target and the viewport rectangle as the source of the copy in
// iShowFrame.
HRESULT cssDXFramework::CreateBuffers(DDSURFACEDESC2* pMode, DWORD dwFlags) {
    HRESULT hr;
    DDSURFACEDESC2 ddsd;
    if (dwFlags & D3DFW_FULLSCREEN) {
        StuffOut("[CreateBuffers()]\t\tCreate Fullscreen Buffers");
        if (!pMode) return E_INVALIDARG;
        const DWORD w = pMode->dwWidth;
        const DWORD h = pMode->dwHeight;
        const DWORD bits = pMode->ddpfPixelFormat.dwRGBBitCount;
        m_rcScreenRect = RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
        m_rcViewportRect = m_rcScreenRect;
        m_dwRenderWidth = w;
        m_dwRenderHeight = h;
        StuffOut("[CreateBuffers()]\t\tFullscreen size %dx%d", static_cast<int>(w), static_cast<int>(h));
        // For 320 x 200 with 8 bits DirectDraw can set either the standard VGA mode or Mode X; the
        // flag asks for the standard one.
        DWORD modeFlags = (w == 320 && h == 200 && bits == 8) ? DDSDM_STANDARDVGAMODE : 0;
        if (FAILED(m_pDD->SetDisplayMode(w, h, bits, pMode->dwRefreshRate, modeFlags))) return D3DFWERR_BADDISPLAYMODE;
        StuffOut("[CreateBuffers()]\t\tSetDisplayMode to %dx%dx%d", static_cast<int>(w), static_cast<int>(h),
                 static_cast<int>(bits));

        ddsd = DDSURFACEDESC2();
        ddsd.dwSize = sizeof ddsd;
        ddsd.dwFlags = DDSD_CAPS;
        ddsd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
        if (dwFlags & D3DFW_BACKBUFFER) {
            ddsd.dwFlags |= DDSD_BACKBUFFERCOUNT;
            // One call creates both surfaces: the primary and one attached back buffer. The back
            // buffer is fetched below, not created.
            ddsd.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
            ddsd.dwBackBufferCount = 1;
        }
        hr = m_pDD->CreateSurface(&ddsd, &m_pddsFrontBuffer, nullptr);
        if (FAILED(hr)) return isFrameworkCodeAfterSurfaceFailure(hr) ? hr : D3DFWERR_NOPRIMARY;
        StuffOut("[CreateBuffers()]\t\tPrimary Front Buffer created");

        if (dwFlags & D3DFW_BACKBUFFER) {
            DDSCAPS2 caps;
            caps.dwCaps = DDSCAPS_BACKBUFFER;
            if (FAILED(m_pddsFrontBuffer->GetAttachedSurface(&caps, &m_pddsBackBuffer))) return D3DFWERR_NOBACKBUFFER;
            StuffOut("[CreateBuffers()]\t\tSecondary Back Buffer created");
        } else {
            StuffOut("[CreateBuffers()]\t\tNo backbuffer selected");
        }

        LPDIRECTDRAWCLIPPER pClipper = nullptr;
        if (FAILED(m_pDD->CreateClipper(0, &pClipper, nullptr))) return D3DFWERR_NOCLIPPER;
        pClipper->SetHWnd(0, m_hWnd);
        m_pddsFrontBuffer->SetClipper(pClipper);
        // The surface holds its own reference to the clipper, so this one can go. The clipper
        // follows the window and stays as long as the surface does.
        pClipper->Release();
    } else {
        GetClientRect(m_hWnd, &m_rcViewportRect);
        GetClientRect(m_hWnd, &m_rcScreenRect);
        // Turns the client rectangle into screen coordinates, since the primary surface covers the
        // whole desktop. A 640 x 480 client area whose corner lies at (104, 123) becomes 104, 123,
        // 744, 603. The viewport rectangle stays at 0, 0, because it addresses the back buffer.
        POINT tl{m_rcScreenRect.left, m_rcScreenRect.top};
        POINT br{m_rcScreenRect.right, m_rcScreenRect.bottom};
        ClientToScreen(m_hWnd, &tl);
        ClientToScreen(m_hWnd, &br);
        m_rcScreenRect = RECT{tl.x, tl.y, br.x, br.y};
        m_dwRenderWidth = static_cast<DWORD>(m_rcViewportRect.right - m_rcViewportRect.left);
        m_dwRenderHeight = static_cast<DWORD>(m_rcViewportRect.bottom - m_rcViewportRect.top);
        StuffOut("SCRRECT %d,%d,%d,%d", m_rcScreenRect.left, m_rcScreenRect.right, m_rcScreenRect.top,
                 m_rcScreenRect.bottom);
        StuffOut("VIEWPORT RECT %d,%d,%d,%d", m_rcViewportRect.left, m_rcViewportRect.right, m_rcViewportRect.top,
                 m_rcViewportRect.bottom);

        ddsd = DDSURFACEDESC2();
        ddsd.dwSize = sizeof ddsd;
        ddsd.dwFlags = DDSD_CAPS;
        // The surface that is drawn on needs the 3D capability: the primary only when there is no
        // back buffer, otherwise the off-screen surface below.
        ddsd.ddsCaps.dwCaps =
            (dwFlags & D3DFW_BACKBUFFER) ? DDSCAPS_PRIMARYSURFACE : (DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE);
        hr = m_pDD->CreateSurface(&ddsd, &m_pddsFrontBuffer, nullptr);
        if (FAILED(hr)) return isFrameworkCodeAfterSurfaceFailure(hr) ? hr : D3DFWERR_NOPRIMARY;

        LPDIRECTDRAWCLIPPER pClipper = nullptr;
        if (FAILED(m_pDD->CreateClipper(0, &pClipper, nullptr))) return D3DFWERR_NOCLIPPER;
        pClipper->SetHWnd(0, m_hWnd);
        m_pddsFrontBuffer->SetClipper(pClipper);
        pClipper->Release();

        if (dwFlags & D3DFW_BACKBUFFER) {
            ddsd = DDSURFACEDESC2();
            ddsd.dwSize = sizeof ddsd;
            ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
            ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
            ddsd.dwWidth = m_dwRenderWidth;
            ddsd.dwHeight = m_dwRenderHeight;
            hr = m_pDD->CreateSurface(&ddsd, &m_pddsBackBuffer, nullptr);
            if (FAILED(hr)) return isFrameworkCodeAfterSurfaceFailure(hr) ? hr : D3DFWERR_NOBACKBUFFER;
        } else {
            // Without a back buffer the drawing goes straight to the primary surface, so the
            // viewport rectangle has to be in screen coordinates as well.
            POINT vtl{m_rcViewportRect.left, m_rcViewportRect.top};
            POINT vbr{m_rcViewportRect.right, m_rcViewportRect.bottom};
            ClientToScreen(m_hWnd, &vtl);
            ClientToScreen(m_hWnd, &vbr);
            m_rcViewportRect = RECT{vtl.x, vtl.y, vbr.x, vbr.y};
        }
    }

    m_pddsRenderTarget = (dwFlags & D3DFW_BACKBUFFER) ? m_pddsBackBuffer : m_pddsFrontBuffer;
    // The render target is a second pointer to the back or front surface with a reference of its
    // own. iDestroyObjects releases both pointers, and iSetRenderTarget can exchange this one
    // without touching the other.
    m_pddsRenderTarget->AddRef();
    return S_OK;
}

HRESULT cssDXFramework::CreateZBuffer() {
    // Such a device removes hidden surfaces without a depth buffer. This counts as success, and
    // m_pddsZBuffer stays null, so other code must not take it for granted.
    if (m_ddDeviceDesc.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR) return S_OK;
    DDSURFACEDESC2 ddsd;
    ddsd.dwSize = sizeof ddsd;
    ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    ddsd.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | m_dwDeviceMemType;
    // The depth buffer has to match the render target in size, so the render size must be up to
    // date before this is called.
    ddsd.dwWidth = m_dwRenderWidth;
    ddsd.dwHeight = m_dwRenderHeight;
    ddsd.ddpfPixelFormat = m_ddpfZBuffer;
    HRESULT hr = m_pDD->CreateSurface(&ddsd, &m_pddsZBuffer, nullptr);
    if (FAILED(hr)) return isFrameworkCodeAfterSurfaceFailure(hr) ? hr : D3DFWERR_NOZBUFFER;
    if (FAILED(m_pddsRenderTarget->AddAttachedSurface(m_pddsZBuffer))) return D3DFWERR_NOZBUFFER;
    return S_OK;
}

// Releases what uses something before what is used: viewport, device, surfaces, Direct3D,
// DirectDraw. Pointers that are null are passed over, so it can follow a failed start or an
// earlier call. Materials and textures are not freed here; the caller does that first.
HRESULT cssDXFramework::iDestroyObjects() {
    releaseInto(m_pvViewport);
    if (m_pd3dDevice) {
        // A count above zero means that something else still holds the device. It is only logged,
        // and the pointer is dropped all the same.
        if (m_pd3dDevice->Release() > 0) StuffOut("D3D devices still refed");
        m_pd3dDevice = nullptr;
    }
    // GetAttachedSurface handed out a reference in full-screen mode too.
    releaseInto(m_pddsBackBuffer);
    releaseInto(m_pddsRenderTarget);
    releaseInto(m_pddsZBuffer);
    releaseInto(m_pddsFrontBuffer);
    releaseInto(m_pD3D);
    if (m_pDD) {
        // Gives up exclusive mode while the object still exists, so that the desktop gets its
        // display back.
        m_pDD->SetCooperativeLevel(m_hWnd, DDSCL_NORMAL);
        if (m_pDD->Release() > 0) StuffOut("DDraw devices still refed");
        m_pDD = nullptr;
    }
    return S_OK;
}

HRESULT cssDXFramework::iDestroyFramework() {
    StuffOut("Destroy Framework()");
    return iDestroyObjects();
}

// Tears everything down and builds it again for the device and mode selected at that time, so the
// new choice must be made before the call. Pointers to the old device or surfaces are invalid
// afterwards. On failure the window is destroyed as well.
HRESULT cssDXFramework::iChangeDisplayMode() {
    app().vFreeMaterials();
    Textr_vReleaseAllSurfaces();
    iDestroyObjects();
    if (m_bWindowed) {
        // A mode change can move or resize the window, and a full-screen one may be left on top;
        // this restores the position saved at creation and the normal stacking.
        SetWindowPos(m_hWnd, HWND_NOTOPMOST, m_rcWindowRect.left, m_rcWindowRect.top,
                     m_rcWindowRect.right - m_rcWindowRect.left, m_rcWindowRect.bottom - m_rcWindowRect.top,
                     SWP_SHOWWINDOW);
    }
    HRESULT hr = AppInitialize();
    if (FAILED(hr)) {
        DestroyWindow(m_hWnd);
        return hr;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------
namespace {
// The selected device's current display mode, or one of the render size when
// the device has none (a windowed device without modes).
DDSURFACEDESC2* currentModeFor(const cssDXFramework& fw, DDSURFACEDESC2& fallback) {
    // The result points either into the device list or at the caller's record, so that record has
    // to live as long as the pointer is used. The fallback fills in only width and height, and its
    // flags say so.
    D3DEnum_DriverInfo* drv = nullptr;
    D3DEnum_DeviceInfo* dev = nullptr;
    if (SUCCEEDED(D3DEnum_GetSelectedDriver(&drv, &dev)) && dev->pCurrentMode) return &dev->pCurrentMode->ddsd;
    fallback = DDSURFACEDESC2();
    fallback.dwSize = sizeof fallback;
    fallback.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    fallback.dwWidth = fw.m_dwRenderWidth;
    fallback.dwHeight = fw.m_dwRenderHeight;
    return &fallback;
}
}  // namespace

DDSURFACEDESC2* cssDXFramework::pCurrentDisplayMode(DDSURFACEDESC2& fallback) {
    return currentModeFor(*this, fallback);
}

// Checks the display before it starts the scene. A changed mode or lost surfaces are answered with
// a video reload and S_OK; other BeginScene errors go back to the caller. Without DirectDraw or a
// device it returns D3DFWERR_NOTINITIALIZED and touches nothing.
HRESULT cssDXFramework::iBeginFrame() {
    if (!m_pDD || !m_pd3dDevice) return D3DFWERR_NOTINITIALIZED;
    HRESULT hr = m_pDD->TestCooperativeLevel();
    // Another program holds exclusive mode. The call stays here and asks again ten times a second
    // until that ends, so it can block for as long as the game is in the background.
    while (hr == DDERR_NOEXCLUSIVEMODE) {
        Sleep(100);
        hr = m_pDD->TestCooperativeLevel();
    }
    DDSURFACEDESC2 fallback;
    if (hr == DDERR_WRONGMODE) {
        app().bReloadVideo(currentModeFor(*this, fallback));
        m_bInScene = 1;
        return S_OK;
    }
    if (!m_pd3dDevice) return D3DFWERR_NOTINITIALIZED;
    hr = m_pd3dDevice->BeginScene();
    if (hr == DDERR_SURFACELOST) {
        app().bReloadVideo(currentModeFor(*this, fallback));
    } else if (FAILED(hr)) {
        return hr;
    }
    m_bInScene = 1;
    return S_OK;
}

HRESULT cssDXFramework::iEndFrame() {
    if (!m_pd3dDevice) return D3DFWERR_NOTINITIALIZED;
    HRESULT hr = m_pd3dDevice->EndScene();
    // Cleared whatever EndScene returned, so a failed frame does not leave the object marked as
    // inside a scene.
    m_bInScene = 0;
    // Losing the surfaces costs this frame but is no error for the caller: the video is reloaded
    // and the next frame can start.
    if (hr == DDERR_SURFACELOST) {
        DDSURFACEDESC2 fallback;
        app().bReloadVideo(currentModeFor(*this, fallback));
        return S_OK;
    }
    return hr;
}

HRESULT cssDXFramework::iShowFrame() {
    if (!m_pddsFrontBuffer) return D3DFWERR_NOTINITIALIZED;
    // With no back buffer the picture is already on the screen, and the only thing left to report
    // is whether the surface is still there.
    if (!m_pddsBackBuffer) return m_pddsFrontBuffer->IsLost();
    // Copies in a window, where the primary belongs to the whole desktop and cannot flip. Two
    // other conditions choose the copy in full screen too, where both rectangles are 0, 0 to the
    // mode's size and nothing is scaled. Otherwise the two surfaces change places.
    if (g_FrameworkConfig.flag_always_scenario_edit_dialog || m_bWindowed || AppMode == 1)
        return m_pddsFrontBuffer->Blt(&m_rcScreenRect, m_pddsBackBuffer, &m_rcViewportRect, DDBLT_WAIT, nullptr);
    return m_pddsFrontBuffer->Flip(nullptr, DDFLIP_WAIT);
}

HRESULT cssDXFramework::iFlipToGDISurface(int bDrawFrame) {
    if (m_bIsFullscreen && m_pDD) {
        // GDI draws on one surface of the flipping chain only. After an odd number of flips the
        // other one is showing, and menus or dialogs would be invisible without this. In a window
        // there is nothing to do, and the result is S_OK.
        m_pDD->FlipToGDISurface();
        if (bDrawFrame) {
            DrawMenuBar(m_hWnd);
            RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME);
        }
    }
    return S_OK;
}

// Takes the new screen position of the client area's corner, not of the window frame. Moving to
// (200, 150) with a 640 x 480 picture gives 200, 150, 840, 630, the target of the next copy.
void cssDXFramework::vMove(int x, int y) {
    if (!m_bWindowed) return;
    m_rcScreenRect = RECT{x, y, x + static_cast<LONG>(m_dwRenderWidth), y + static_cast<LONG>(m_dwRenderHeight)};
    // Follows the same rule as CreateBuffers: drawing directly on the primary needs screen
    // coordinates, while a back buffer keeps its own.
    if (!m_pddsBackBuffer) m_rcViewportRect = m_rcScreenRect;
}

// Redirects drawing to another surface and keeps a reference to it. The render size is changed
// first, since CreateZBuffer reads it. The back buffer pointer stays the same, so iShowFrame still
// presents the back buffer and not the new target.
HRESULT cssDXFramework::iSetRenderTarget(LPDIRECTDRAWSURFACE4 pddsRenderTarget) {
    if (!pddsRenderTarget) return E_INVALIDARG;
    if (!m_pd3dDevice || !m_pddsRenderTarget) return D3DFWERR_NOTINITIALIZED;
    DDSURFACEDESC2 ddsd;
    ddsd.dwSize = sizeof ddsd;
    pddsRenderTarget->GetSurfaceDesc(&ddsd);
    m_dwRenderWidth = ddsd.dwWidth;
    m_dwRenderHeight = ddsd.dwHeight;
    if (m_pddsZBuffer) {
        // The old depth buffer is bound to the old target and has its size. It is detached and
        // released, and a new one is made for and attached to the new target before the device
        // switches over.
        m_pddsRenderTarget->DeleteAttachedSurface(0, m_pddsZBuffer);
        releaseInto(m_pddsZBuffer);
        m_pddsRenderTarget->Release();
        m_pddsRenderTarget = pddsRenderTarget;
        m_pddsRenderTarget->AddRef();
        if (FAILED(CreateZBuffer())) return D3DFWERR_NOZBUFFER;
    } else {
        m_pddsRenderTarget->Release();
        m_pddsRenderTarget = pddsRenderTarget;
        m_pddsRenderTarget->AddRef();
    }
    if (FAILED(m_pd3dDevice->SetRenderTarget(pddsRenderTarget, 0))) return D3DFWERR_NORENDERTARGET;
    return S_OK;
}

HRESULT cssDXFramework::iRestoreSurfaces() { return S_OK; }
HRESULT cssDXFramework::iRestoreAppSurfaces() { return S_OK; }

// ---------------------------------------------------------------------------
// DirectX result texts
// ---------------------------------------------------------------------------
namespace {

struct ErrorText {
    uint32_t code;
    const char* text;
};

// Builds the 32-bit failure code from the number DirectX counts with: dd(450) is 0x887601C2, the
// code for a lost surface, since 450 is 0x1C2.
constexpr uint32_t dd(unsigned c) { return 0x88760000u + c; }

// 5 generic codes, 86 DirectDraw codes with a sentence each, 28 Direct3D
// codes by name; sorted by code within each group.
const ErrorText kErrorTexts[] = {
    {0x00000000u, "No error."},
    {0x80004001u, "Action not supported."},
    {0x80004005u, "Generic failure."},
    {0x8007000Eu, "DirectDraw does not have enough memory to perform the operation."},
    {0x80070057u, "One or more of the parameters passed to the function are incorrect."},

    {dd(5), "This object is already initialized."},
    {dd(10), "This surface can not be attached to the requested surface."},
    {dd(20), "This surface can not be detached from the requested surface."},
    {dd(40), "Support is currently not available."},
    {dd(55), "An exception was encountered while performing the requested operation."},
    {dd(90), "The height of the provided rectangle is not a multiple of the required alignment."},
    {dd(100), "One or more of the capability bits passed to the callback are incorrect."},
    {dd(110), "The provided clip list is invalid."},
    {dd(120), "DirectDraw does not support the requested mode."},
    {dd(130), "The object passed in is not a valid DirectDraw object."},
    {dd(145), "The pixel format passed in was invalid."},
    {dd(150), "The rectangle provided was invalid."},
    {dd(160), "The operation cannot be carried out because one or more surfaces are locked."},
    {dd(170), "There is no 3D present."},
    {dd(180), "The operation needs alpha hardware support, which is not present."},
    {dd(205), "No clip list is available."},
    {dd(210), "The operation needs colour conversion hardware, which is not present."},
    {dd(212), "The cooperative level has not been set yet."},
    {dd(215), "The surface does not have a colour key."},
    {dd(220), "The operation needs colour key hardware, which is not present."},
    {dd(225),
     "Operation requires the application to have exclusive mode but the application does not have exclusive mode."},
    {dd(230), "Flipping visible surfaces is not supported by the hardware."},
    {dd(240), "There is no GDI present."},
    {dd(250), "The operation needs mirroring hardware, which is not present."},
    {dd(255), "The requested item was not found."},
    {dd(260), "The operation needs overlay hardware, which is not present."},
    {dd(270), "The operation could not be carried out because the rectangles overlap."},
    {dd(280), "The operation needs raster operation hardware, which is not present."},
    {dd(290), "The operation needs rotation hardware, which is not present."},
    {dd(310), "The operation needs stretching hardware, which is not present."},
    {dd(316), "The surface is not a 4-bit palette-indexed surface."},
    {dd(317), "The surface is not a 4-bit colour-index palette surface."},
    {dd(320), "The operation needs an 8-bit palette surface."},
    {dd(330), "The operation needs texture mapping hardware, which is not present."},
    {dd(335), "The operation needs vertical blank synchronisation, which the hardware does not offer."},
    {dd(340), "The operation needs a Z buffer in display memory, which the hardware cannot give."},
    {dd(350), "The overlay surfaces cannot be Z-layered by the hardware."},
    {dd(360), "The hardware needed for this operation is already in use."},
    {dd(380), "DirectDraw does not have enough memory to perform the operation."},
    {dd(382), "The hardware cannot clip an overlay."},
    {dd(384), "Only one colour key can be active on an overlay at a time."},
    {dd(387), "Access to this palette is refused because it is locked by another thread."},
    {dd(400), "No source colour key was given and no colour key is set on the surface."},
    {dd(410), "This surface is already attached to the surface it is being attached to."},
    {dd(420), "This surface is already a dependency of the surface it is being made dependent on."},
    {dd(430), "Access to this surface is refused because the surface is locked by another thread."},
    {dd(435), "Access to this surface is refused because no driver can lock it."},
    {dd(440), "Access to the surface is refused because the surface is obscured."},
    {dd(450),
     "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface object "
     "representing this surface should have Restore called on it."},
    {dd(460), "The requested surface is not attached."},
    {dd(470), "The requested height is larger than the hardware can handle."},
    {dd(480), "The requested size is larger than the hardware can handle."},
    {dd(490), "The requested width is larger than the hardware can handle."},
    {dd(510), "The pixel format or surface format is not supported."},
    {dd(520), "The bit mask of the pixel format is not supported."},
    {dd(537), "The operation cannot be done while the vertical blank is in progress."},
    {dd(540), "The previous blit operation that is transferring information to or from this surface is incomplete."},
    {dd(560), "The rectangle is not aligned as the hardware requires."},
    {dd(561), "The GUID passed to DirectDrawCreate is not a valid DirectDraw driver identifier."},
    {dd(562), "A DirectDraw object representing this driver has already been created for this process."},
    {dd(563), "There is no DirectDraw hardware for this operation."},
    {dd(564), "This process has already created a primary surface."},
    {dd(565), "Software emulation is not available."},
    {dd(567), "A window clip list cannot be changed while the clipper follows a window."},
    {dd(568), "No clipper is attached to the surface."},
    {dd(569), "The cooperative level needs a window handle, and none was given."},
    {dd(570), "The window of this DirectDraw object has been subclassed by another program."},
    {dd(571), "The window of the cooperative level has already been set and cannot be changed."},
    {dd(572), "No palette is attached to the surface."},
    {dd(573), "There is no hardware support for 16 or 256 colour palettes."},
    {dd(574), "A fast blit cannot be clipped."},
    {dd(575), "There is no blitter hardware for this operation."},
    {dd(576), "There is no raster operation hardware for this operation."},
    {dd(577), "The overlay is not visible, so its position cannot be read."},
    {dd(578), "The overlay has no destination yet, so its position cannot be read."},
    {dd(579), "The overlay position given is not allowed."},
    {dd(580), "The surface is not an overlay surface."},
    {dd(581), "Another program already holds exclusive mode."},
    {dd(582), "The surface being flipped is not part of a flipping chain."},
    {dd(583), "Primary surfaces and surfaces created implicitly cannot be duplicated."},
    {dd(584), "The surface is not locked, so it cannot be unlocked."},
    {dd(585), "A device context cannot be made for this surface."},
    {dd(586), "No device context was ever created for this surface."},
    {dd(587), "This surface can not be restored because it was created in a different mode."},
    {dd(588), "This surface was created implicitly and cannot be restored on its own."},
    {dd(589), "The surface is not palette-indexed."},

    {dd(700), "D3DERR_BADMAJORVERSION"},
    {dd(701), "D3DERR_BADMINORVERSION"},
    {dd(705), "D3DERR_INVALID_DEVICE"},
    {dd(706), "D3DERR_INITFAILED"},
    {dd(707), "D3DERR_DEVICEAGGREGATED"},
    {dd(720), "D3DERR_TEXTURE_NO_SUPPORT"},
    {dd(721), "D3DERR_TEXTURE_CREATE_FAILED"},
    {dd(722), "D3DERR_TEXTURE_DESTROY_FAILED"},
    {dd(723), "D3DERR_TEXTURE_LOCK_FAILED"},
    {dd(724), "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {dd(725), "D3DERR_TEXTURE_LOAD_FAILED"},
    {dd(726), "D3DERR_TEXTURE_SWAP_FAILED"},
    {dd(727), "D3DERR_TEXTURE_LOCKED"},
    {dd(728), "D3DERR_TEXTURE_NOT_LOCKED"},
    {dd(729), "D3DERR_TEXTURE_GETSURF_FAILED"},
    {dd(740), "D3DERR_MATERIAL_CREATE_FAILED"},
    {dd(741), "D3DERR_MATERIAL_DESTROY_FAILED"},
    {dd(742), "D3DERR_MATERIAL_SETDATA_FAILED"},
    {dd(743), "D3DERR_MATERIAL_GETDATA_FAILED"},
    {dd(750), "D3DERR_LIGHT_SET_FAILED"},
    {dd(760), "D3DERR_SCENE_IN_SCENE"},
    {dd(761), "D3DERR_SCENE_NOT_IN_SCENE"},
    {dd(762), "D3DERR_SCENE_BEGIN_FAILED"},
    {dd(763), "D3DERR_SCENE_END_FAILED"},
    {dd(2048), "D3DERR_INVALIDVERTEXFORMAT"},
    {dd(2060), "D3DERR_VERTEXBUFFEROPTIMIZED"},
    {dd(2061), "D3DERR_VBUF_CREATE_FAILED"},
    {dd(2062), "D3DERR_VERTEXBUFFERLOCKED"},
};

// 5 + 86 + 28 entries. Adding or removing a text stops the build until this number is changed too.
static_assert(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]) == 119, "the table holds 119 result texts");

// One buffer for all unknown codes: the next unknown code overwrites the text of the one before.
char g_szUnknownError[90];

}  // namespace

// Searches from the start, so the order of the table does not affect the result. Known codes
// return a constant text. For an unknown code the text is valid only until the next such call, so
// copy it if it must last; neither kind may be freed.
const char* cssDXFramework::pGetErrorText(HRESULT hr) {
    const uint32_t code = static_cast<uint32_t>(hr);
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return e.text;
    // The code is written as eight hex digits, so 0x88760FFF reads "Unknown error value:88760fff".
    // That is 28 characters and fits the buffer.
    qel::formatText(g_szUnknownError, sizeof g_szUnknownError, "Unknown error value:%08x", code);
    return g_szUnknownError;
}
