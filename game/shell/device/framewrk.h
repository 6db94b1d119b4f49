// The Direct3D application framework: the one object that owns the render
// window, DirectDraw and Direct3D, the front, back and Z buffers, the device
// and the viewport; builds them from the enumeration's selection, brackets and
// presents every frame, and rebuilds the display when it is lost or changed.
#pragma once

#include "game/shell/config/runstate.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/d3denum.h"
#include "platform/gfx/ddraw.h"

// Framework result codes (besides DirectX's own).
constexpr HRESULT D3DFWERR_INITIALIZATIONFAILED = static_cast<HRESULT>(0x82000000u);
constexpr HRESULT D3DFWERR_NODIRECTDRAW = static_cast<HRESULT>(0x82000001u);
constexpr HRESULT D3DFWERR_COULDNTSETCOOPLEVEL = static_cast<HRESULT>(0x82000002u);
constexpr HRESULT D3DFWERR_NODIRECT3D = static_cast<HRESULT>(0x82000003u);
constexpr HRESULT D3DFWERR_NO3DDEVICE = static_cast<HRESULT>(0x82000004u);
constexpr HRESULT D3DFWERR_NOZBUFFER = static_cast<HRESULT>(0x82000005u);
constexpr HRESULT D3DFWERR_NOVIEWPORT = static_cast<HRESULT>(0x82000006u);
constexpr HRESULT D3DFWERR_NOPRIMARY = static_cast<HRESULT>(0x82000007u);
constexpr HRESULT D3DFWERR_NOCLIPPER = static_cast<HRESULT>(0x82000008u);
constexpr HRESULT D3DFWERR_BADDISPLAYMODE = static_cast<HRESULT>(0x82000009u);
constexpr HRESULT D3DFWERR_NOBACKBUFFER = static_cast<HRESULT>(0x8200000Au);
constexpr HRESULT D3DFWERR_NONZEROREFCOUNT = static_cast<HRESULT>(0x8200000Bu);
constexpr HRESULT D3DFWERR_NORENDERTARGET = static_cast<HRESULT>(0x8200000Cu);
constexpr HRESULT D3DFWERR_INVALIDMODE = static_cast<HRESULT>(0x8200000Du);
constexpr HRESULT D3DFWERR_NOTINITIALIZED = static_cast<HRESULT>(0x8200000Eu);

// Environment flags (the last argument of CreateEnvironment).
constexpr DWORD D3DFW_FULLSCREEN = 0x00000001;
constexpr DWORD D3DFW_BACKBUFFER = 0x00000002;
constexpr DWORD D3DFW_ZBUFFER = 0x00000004;
constexpr DWORD D3DFW_STENCILBUFFER = 0x00000008;
constexpr DWORD D3DFW_NO_FPUSETUP = 0x00000010;

// A plain off-screen picture for the back buffer (cursor, front-end
// animations): the surface and its size. Owned by the caller.
struct SurfaceBitmap {
    LPDIRECTDRAWSURFACE4 pSurface = nullptr;
    int iWidth = 0;
    int iHeight = 0;
};

// Colour-key choice of LoadSurfBitmap4 that makes black transparent.
constexpr int SURFBITMAP_KEY_BLACK = 8;

// The pixel callbacks of LoadSurfBitmap4: a pixel is a blue, green, red byte
// triple; apply may change the pixels that test accepts.
using SurfacePixelTest = bool (*)(BYTE* bgr);
using SurfacePixelApply = void (*)(BYTE* bgr);

// Menu resource of the framed window.
constexpr int IDR_MAINMENU = 102;

// The settings the framework reads: a read-only view of the settings
// record's "Video" and scenario-editor values (the program checks the display
// size and depth before the framework is made). Tests and tools change a
// value by writing the record itself.
struct FrameworkConfig {
    // "Video"
    const int& screen_width = g_Settings.Video.screen_width;
    const int& screen_height = g_Settings.Video.screen_height;
    const int& bit_depth = g_Settings.Video.bit_depth;
    const int& flag_fullscreen = g_Settings.Video.flag_fullscreen;
    const int& bWindowFrame = g_Settings.Video.bWindowFrame;
    const int& center_window = g_Settings.Video.center_window;
    // Scenario editor
    const int& flag_scenario_edit_mode = g_Settings.Scenario.flag_scenario_edit_mode;
    const int& dev_scenario_edit_mode = g_Settings.Scenario.dev_scenario_edit_mode;
    const int& flag_always_scenario_edit_dialog = g_Settings.Scenario.flag_always_scenario_edit_dialog;
};
inline constexpr FrameworkConfig g_FrameworkConfig{};

// Puts the values the framework reads back to their built-in ones (a tool or
// test that starts a framework of its own).
void FrameworkConfig_vRestoreDefaults();

// The program values Initialize3DEnvironment writes back: the editor-window
// flag and the program's window record.
struct FrameworkWindowRecord {
    int editor_window = 0;
    HINSTANCE main_instance = nullptr;
    HWND main_window = nullptr;
};
extern FrameworkWindowRecord g_FrameworkWindow;

class cssDXFramework {
public:
    // ---- Environment part ----
    HWND m_hWnd;
    int m_bIsFullscreen;
    DWORD m_dwRenderWidth;
    DWORD m_dwRenderHeight;
    RECT m_rcScreenRect;    // the window's client area on the screen: present destination
    RECT m_rcViewportRect;  // the part of the back buffer that is presented
    LPDIRECTDRAWSURFACE4 m_pddsFrontBuffer;
    LPDIRECTDRAWSURFACE4 m_pddsBackBuffer;
    LPDIRECTDRAWSURFACE4 m_pddsRenderTarget;
    LPDIRECTDRAWSURFACE4 m_pddsZBuffer;
    LPDIRECT3DDEVICE3 m_pd3dDevice;
    LPDIRECT3DVIEWPORT3 m_pvViewport;
    LPDIRECTDRAW4 m_pDD;
    LPDIRECT3D3 m_pD3D;
    D3DDEVICEDESC m_ddDeviceDesc;
    DWORD m_dwDeviceMemType;
    DDPIXELFORMAT m_ddpfZBuffer;

    // ---- Application part ----
    HINSTANCE m_hInstance;
    int m_bActive;
    int m_bReady;
    int m_bWindowed;
    int m_bFramed;
    RECT m_rcWindowRect;
    RECT m_rcClientRect;
    int m_bUseZBuffer;
    int m_bUseBackBuffer;
    int m_iScreenWidth;
    int m_iScreenHeight;
    int m_iBitDepth;
    BYTE m_Reserved[32];
    BYTE m_bInScene;

    explicit cssDXFramework(HINSTANCE hInstance);
    // Releases whatever the environment still holds.
    ~cssDXFramework();
    cssDXFramework(const cssDXFramework&) = delete;
    cssDXFramework& operator=(const cssDXFramework&) = delete;

    // Creates the window, enumerates the devices and builds the environment;
    // 0 or the failure code (already reported as a fatal error).
    HRESULT Initialize3DEnvironment(HINSTANCE hInstance);
    // Builds the environment from the selected driver and device, falling back
    // to the software device once.
    HRESULT AppInitialize();
    // Frees materials and texture surfaces and clears the active and ready flags.
    void Cleanup3DEnvironment();

    HRESULT CreateEnvironment(GUID* pDriverGUID, GUID* pDeviceGUID, DDSURFACEDESC2* pMode, DWORD dwFlags);
    HRESULT CreateDirectDraw(GUID* pDriverGUID, DWORD dwFlags);
    HRESULT CreateDirect3D(GUID* pDeviceGUID, DWORD dwFlags);
    HRESULT CreateBuffers(DDSURFACEDESC2* pMode, DWORD dwFlags);
    HRESULT CreateZBuffer();

    HRESULT iDestroyObjects();
    HRESULT iDestroyFramework();
    HRESULT iChangeDisplayMode();

    HRESULT iBeginFrame();
    HRESULT iEndFrame();
    HRESULT iShowFrame();
    HRESULT iFlipToGDISurface(int bDrawFrame);
    void vMove(int x, int y);
    HRESULT iSetRenderTarget(LPDIRECTDRAWSURFACE4 pddsRenderTarget);
    HRESULT iRestoreSurfaces();
    HRESULT iRestoreAppSurfaces();
    // The selected device's current display mode, or `fallback` filled with
    // the render size when the device has none.
    DDSURFACEDESC2* pCurrentDisplayMode(DDSURFACEDESC2& fallback);

    // ---- Device state wrappers ----
    // All forward to the device; the getters and plain setters return 0
    // whatever the device answered. The texture-stage setter and the texture
    // setters return the device's result and report a failure.
    int iGetRenderState(D3DRENDERSTATETYPE state, D3DSTATEVALUE* value);
    int iSetRenderState(D3DRENDERSTATETYPE state, D3DSTATEVALUE value);
    int iGetLightState(D3DLIGHTSTATETYPE state, D3DSTATEVALUE* value);
    int iSetLightState(D3DLIGHTSTATETYPE state, D3DSTATEVALUE value);
    int iGetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, D3DSTATEVALUE* value);
    HRESULT iSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, D3DSTATEVALUE value);
    int iGetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix);
    int iSetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix);
    int iSetTextureInterface(DWORD stage, LPDIRECT3DTEXTURE2 texture);
    // A handle of 0 or below clears the stage.
    HRESULT iSetTexture(DWORD stage, int handle);
    // A null name clears the stage; a name not in the texture table sets none.
    HRESULT iSetTextureByName(DWORD stage, const char* name);
    LPDIRECT3DTEXTURE2 pGetTexture(int handle);
    LPDIRECT3DTEXTURE2 pGetTextureByName(const char* name);
    int iSetCurrentViewport(LPDIRECT3DVIEWPORT3 viewport);
    int iCreateViewport(LPDIRECT3DVIEWPORT3* viewport);
    int iAddViewport(LPDIRECT3DVIEWPORT3 viewport);
    int iDeleteViewport(LPDIRECT3DVIEWPORT3 viewport);
    // An empty hook called before a scene or a saved game is loaded.
    void vNoOp();

    // ---- Text ----
    // Debug text in the bitmap font at (x, y), colour 0x00BBGGRR, in its own
    // begin and end of scene.
    int iDrawTextf(int x, int y, DWORD colorref, const char* format, ...) __attribute__((format(printf, 5, 6)));

    // ---- Off-screen surfaces ----
    LPDIRECTDRAWSURFACE4 pCreateOffscreenSurface(int width, int height, DWORD caps);
    // Loads a program bitmap or a bitmap file onto a new off-screen surface;
    // 1 on success, 0 when the surface cannot be created. With both pixel
    // callbacks the front end's pixel pass runs over the bitmap first.
    int LoadSurfBitmap4(SurfaceBitmap* bitmap, const char* name, int colorKey, DWORD caps,
                        SurfacePixelTest test = nullptr, SurfacePixelApply apply = nullptr);
    void vBltFast(SurfaceBitmap* bitmap, int x, int y, DWORD flags);

    // Text of a DirectX result code ("Unknown error value:%08x" for others;
    // that text lives in one shared buffer that the next unknown code reuses).
    static const char* pGetErrorText(HRESULT hr);

private:
    void vConstructFramework();
    HRESULT iCreateRenderWindow(HINSTANCE hInstance);
};

extern cssDXFramework* g_pDXFramework;

// Description records: a cleared surface description of size 124 with the
// flags and caps and a pixel format of size 32; and a viewport record of
// size 44 covering w x h whose clip volume keeps the projection's aspect
// (clip X -1, clip Y h / w, clip width 2, clip height 2 h / w, Z 0 to 1).
constexpr DWORD kSurfaceDescSize = 124;
constexpr DWORD kViewportRecordSize = 44;
void DXUtil_vInitSurfaceDesc(DDSURFACEDESC2* desc, DWORD flags, DWORD caps);
void DXUtil_vInitViewport(D3DVIEWPORT2* viewport, DWORD width, DWORD height);

// The application hooks of the framework.
HRESULT App_ConfirmDevice(DDCAPS* pddDriverCaps, D3DDEVICEDESC* pd3dDeviceDesc);
HRESULT App_InitDeviceObjects();

// What the framework asks of the program above it: the one-time scene set-up,
// the reload after a display change, the window procedure of the render
// window, and the device materials of the scene. The program installs it
// (qel::Installed<FrameworkApp>); nothing installed: no scene set-up, no
// materials to make, and the default window procedure.
class FrameworkApp {
public:
    virtual ~FrameworkApp() = default;
    virtual int iOnetimeSceneInit() { return 0; }
    virtual bool bReloadVideo(DDSURFACEDESC2* pMode) { return false; }
    virtual LRESULT lWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Nonzero on success.
    virtual int iCreateMaterials() { return 1; }
    virtual void vFreeMaterials() {}
};
void Textr_vReleaseAllSurfaces();
