// A small user32 with the Win32 call shapes the game is written against:
// window classes and windows, the message queue and its loop functions,
// timers, the cursor, system metrics, icons and menus by name, message
// boxes. The queue lives here; a backend turns native events into messages:
// SDL2 (a real window) or headless (no video; tests inject the events).
//
// Everything runs on the thread that creates the windows; only PostMessageA
// and PostQuitMessage may be called from other threads.
#pragma once

#include "platform/base/installed.h"
#include "platform/base/win32types.h"
#include "platform/window/keys.h"

#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

QEL_DECLARE_HANDLE(HRGN);
typedef intptr_t LONG_PTR;
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// Integer resource names (MAKEINTRESOURCE): values below 0x10000 passed as a
// name pointer.
inline LPCSTR MAKEINTRESOURCEA(uintptr_t id) { return reinterpret_cast<LPCSTR>(id & 0xFFFF); }
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }
inline WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return static_cast<WPARAM>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}
inline SHORT GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<SHORT>(HIWORD(w)); }

// ---- Messages --------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_MENUCHAR = 0x0120;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020A;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_ACTIVATE wParam.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
// WM_SIZE wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND wParam (the low four bits are the system's own: mask them).
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_MOUSEMENU = 0xF090;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// ---- ShowWindow commands -----------------------------------------------------
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// ---- Window and class styles -----------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- SetWindowPos, RedrawWindow --------------------------------------------
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// ---- System metrics and parameters -----------------------------------------
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CMOUSEBUTTONS = 43;
constexpr int SM_MOUSEWHEELPRESENT = 75;

constexpr UINT SPI_GETKEYBOARDSPEED = 0x000A;
constexpr UINT SPI_GETKEYBOARDDELAY = 0x0016;
constexpr UINT SPI_GETWORKAREA = 0x0030;

// ---- Message boxes -----------------------------------------------------------
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = 0x00000010;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// ---- Stock objects, standard icons --------------------------------------------
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)

// ---- Errors set through SetLastError -------------------------------------------
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// ---- Records -------------------------------------------------------------------
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
typedef unsigned short ATOM;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// ---- Classes and windows -----------------------------------------------------------
ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* out);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL UpdateWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount);
int GetWindowTextLengthA(HWND hwnd);
int GetClassNameA(HWND hwnd, LPSTR buffer, int maxCount);
HWND GetParent(HWND hwnd);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND GetFocus();
HWND SetFocus(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* updateRect, HRGN updateRegion, UINT flags);

// ---- Messages ----------------------------------------------------------------------
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL WaitMessage();

// ---- Timers ----------------------------------------------------------------------------
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- Keyboard state, cursor ----------------------------------------------------------
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
int ShowCursor(BOOL show);
// Cursor shapes: the standard ones (IDC_*) become the system's own; other
// names are opaque handles shown as the arrow. SetCursor(nullptr) shows none.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// ---- System -----------------------------------------------------------------------------
int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);
UINT GetDoubleClickTime();

// ---- Resources by name: icons and menus --------------------------------------------
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
BOOL DestroyMenu(HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);
HGDIOBJ GetStockObject(int object);

// ---- Menus ---------------------------------------------------------------------------------
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Items are named by command id (pop-ups searched too) or, with
// MF_BYPOSITION, by position; a position past the end appends.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // a pop-up survives
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // a pop-up is destroyed
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);               // -1 for a pop-up or none
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);     // the previous state, or -1
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);    // the previous state, or -1
UINT GetMenuState(HMENU menu, UINT id, UINT flags);         // -1 for none
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int max, UINT flags);
// The window's system menu ("&Close" to start with); revert drops it.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// ---- Message box -----------------------------------------------------------------------
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Our own functions -------------------------------------------------------------------
namespace qel::window {

// Backend choice (made once, at the first use or by init()): headless when
// QEL_HEADLESS=1 or when neither DISPLAY nor WAYLAND_DISPLAY is set; else SDL.
bool isHeadless();
// Ctrl+C (SIGINT) and SIGTERM close the program's own window the normal way
// (WM_CLOSE at the next message pump), with both backends; a second signal
// ends the program at once.
void closeOnSignals();
// A close signal waits for the next message pump.
bool closeSignalPending();
// Boot step: starts the chosen backend. False when the SDL video driver
// cannot start (then windows cannot be created).
bool init();
// Destroys every window (their procedures hear WM_DESTROY) and timer,
// empties the queue, forgets the classes,
// menus, icons, message boxes and the cursor counter, and stops the backend;
// the next use chooses the backend again. For tests and orderly exits.
void shutdown();

// The SDL window of a top-level window (null headless or for child windows).
SDL_Window* sdlWindow(HWND hwnd);
// The window of an SDL window (null for none of ours).
HWND windowFromSdl(SDL_Window* window);
// Asks that the next created top-level windows can carry an OpenGL context.
void setWantOpenGL(bool want);

// What the layer records of a window (both backends).
struct WindowInfo {
    std::string title;
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT windowRect{};  // screen coordinates
    RECT clientRect{};  // screen coordinates of the client area
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    int lastShowCommand = -1;  // -1 before the first ShowWindow
    HMENU menu = nullptr;
    HICON icon = nullptr;
    int redraws = 0;          // RedrawWindow calls
    int menuBarDraws = 0;     // DrawMenuBar calls
    RECT createRect{};        // as CreateWindowExA was asked (x, y, x + width, y + height)
    DWORD createStyle = 0;    // the style CreateWindowExA was given
};
bool windowInfo(HWND hwnd, WindowInfo* info);

// Menu resources: the loader fills a new menu made under a resource name
// (LoadMenuA, a window class's menu); false when there is no such resource,
// which leaves the menu empty.
using MenuLoader = bool (*)(const std::string& name, HMENU menu);
void setMenuLoader(MenuLoader loader);
// A menu's items as the view draws them.
struct MenuItemInfo {
    std::string text;
    UINT id = 0;
    UINT flags = 0;  // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
    HMENU popup = nullptr;
};
std::vector<MenuItemInfo> menuItems(HMENU menu);
// The system menu a window asked for with GetSystemMenu, or null.
HMENU systemMenuOf(HWND hwnd);
// Chooses an item of the window's menu as a user would: WM_INITMENU, then
// WM_INITMENUPOPUP for its pop-up, WM_MENUSELECT, then WM_COMMAND (posted).
// False, and nothing sent after the preparation, when the item is missing
// or disabled.
bool chooseMenuItem(HWND hwnd, UINT id);
// The same for the system menu: WM_SYSCOMMAND with the item's id.
bool chooseSystemMenuItem(HWND hwnd, UINT id);
// The last step of a choice, once the menu was prepared: WM_MENUSELECT with
// the item's flags, then WM_COMMAND (WM_SYSCOMMAND for the system menu)
// posted.
void commitMenuChoice(HWND hwnd, HMENU menu, UINT id, UINT flags, bool system);
// Height of the menu strip above the client area of a top-level window
// with a menu (0 without).
int menuStripHeight(HWND hwnd);

// Names of the resources handed out by LoadMenuA/LoadIconA ("#102" for an
// integer resource), empty for an unknown handle.
std::string menuName(HMENU menu);
std::string iconName(HICON icon);
std::string cursorName(HCURSOR cursor);

// Called by RedrawWindow (with its flags) and UpdateWindow (with
// RDW_UPDATENOW) for every window, so the dialog runtime can draw the
// windows it keeps pixels for (qel::Installed<qel::window::RepaintHook>).
// Nothing installed: none.
class RepaintHook {
public:
    virtual ~RepaintHook() = default;
    virtual void vRepaint(HWND hwnd, UINT flags) {}
};

// Headless screen size (default 1920x1080); the work area leaves a 40-pixel
// task bar at the bottom.
void setHeadlessScreen(int width, int height);

// Native events for the headless backend (also how the SDL backend's events
// are translated). hwnd null means the active window. Coordinates are client
// coordinates.
void injectKey(HWND hwnd, int vk, bool down, bool repeat = false, bool extended = false);
void injectText(HWND hwnd, const char* utf8);  // typed text: WM_CHAR per character (CP1252)
void injectChar(HWND hwnd, unsigned char ch);
void injectMouseMove(HWND hwnd, int x, int y);
// button: 0 left, 1 right, 2 middle. clicks 2 on the second press of a double click.
void injectMouseButton(HWND hwnd, int button, bool down, int x, int y, int clicks = 1);
void injectMouseWheel(HWND hwnd, int notches);
void injectActivate(HWND hwnd, bool active);
void injectMove(HWND hwnd, int clientX, int clientY);
void injectSize(HWND hwnd, int clientWidth, int clientHeight);
void injectClose(HWND hwnd);

// Headless: a key event held until GetMessageA or WaitMessage would block,
// then given as if it arrived then (one held event per wait with nothing
// else to do), so a test shows input reaching a loop that waits. GetMessageA
// returns -1 when the queue is still empty afterwards and no timer runs
// (rather than hanging). heldIdleInput: the events still held.
void injectKeyWhenIdle(HWND hwnd, int vk, bool down);
size_t heldIdleInput();

// Message boxes shown so far (headless: every box; SDL: also recorded).
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type = 0;
};
const std::vector<MessageBoxRecord>& messageBoxes();
void clearMessageBoxes();
// The answer the next headless boxes give: 0 (the default) means the box's
// default button (IDOK for MB_OK, IDYES for MB_YESNO, ...).
void setMessageBoxAnswer(int answer);

// The ShowCursor display counter (the cursor shows while it is >= 0).
int cursorDisplayCount();

// Single instance: takes the lock file "<name>.lock" in `folder` (null: the
// current folder), the folder the game writes its settings and data into,
// with flock, held until the process ends (the kernel drops it when the
// process dies). The environment plays no part, so any two copies that would
// write the same files exclude each other. The file is the running user's; one
// that another user left behind and no one holds is replaced. False when
// another live process holds it (GetLastError() == ERROR_ALREADY_EXISTS) or
// when the lock cannot be taken for another reason (another error code; the
// reason is in instanceLockFailure() and on stderr). The name must be a plain
// file name.
bool acquireInstanceLock(const char* name, const char* folder = nullptr);
// Why the last acquireInstanceLock failed ("" after a success).
const std::string& instanceLockFailure();

}  // namespace qel::window
