// Render check of every dialog template through the ImGui view, on an
// off-screen GL context (EGL without a display, Mesa's software renderer).
// Skips where no such context can be made.
#include "platform/ui/test_support.h"
#include "platform/ui/internal.h"
#include "platform/ui/resource.h"
#include "platform/ui/view.h"
#include "platform/ui/ui.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The GL driver keeps allocations of its own for the life of the process.
struct DriverAllocations {
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
};
#else
struct DriverAllocations {
    DriverAllocations() {}  // user-provided: a scope guard, never "unused"
};
#endif

namespace {

typedef void (*GenFramebuffers)(GLsizei, GLuint*);
typedef void (*BindFramebuffer)(GLenum, GLuint);
typedef void (*FramebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
typedef void (*GenRenderbuffers)(GLsizei, GLuint*);
typedef void (*BindRenderbuffer)(GLenum, GLuint);
typedef void (*RenderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei);

constexpr int kW = 1024, kH = 768;

class OffscreenGL {
public:
    bool open() {
        DriverAllocations driver;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return false;
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return false;
        if (!eglBindAPI(EGL_OPENGL_API)) return false;
        const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = EGL_NO_CONFIG_KHR;  // surfaceless: a context without a configuration will do
        EGLint n = 0;
        if (!eglChooseConfig(display_, attrs, &config, 1, &n) || n < 1) config = EGL_NO_CONFIG_KHR;
        const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, ctxAttrs);
        if (context_ == EGL_NO_CONTEXT) return false;
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return false;
        auto genFb = reinterpret_cast<GenFramebuffers>(eglGetProcAddress("glGenFramebuffers"));
        auto bindFb = reinterpret_cast<BindFramebuffer>(eglGetProcAddress("glBindFramebuffer"));
        auto fbRb = reinterpret_cast<FramebufferRenderbuffer>(eglGetProcAddress("glFramebufferRenderbuffer"));
        auto genRb = reinterpret_cast<GenRenderbuffers>(eglGetProcAddress("glGenRenderbuffers"));
        auto bindRb = reinterpret_cast<BindRenderbuffer>(eglGetProcAddress("glBindRenderbuffer"));
        auto rbStorage = reinterpret_cast<RenderbufferStorage>(eglGetProcAddress("glRenderbufferStorage"));
        if (!genFb || !bindFb || !fbRb || !genRb || !bindRb || !rbStorage) return false;
        GLuint fb = 0, rb = 0;
        genRb(1, &rb);
        bindRb(0x8D41 /* GL_RENDERBUFFER */, rb);
        rbStorage(0x8D41, 0x8058 /* GL_RGBA8 */, kW, kH);
        genFb(1, &fb);
        bindFb(0x8D40 /* GL_FRAMEBUFFER */, fb);
        fbRb(0x8D40, 0x8CE0 /* GL_COLOR_ATTACHMENT0 */, 0x8D41, rb);
        glViewport(0, 0, kW, kH);
        return glGetError() == GL_NO_ERROR;
    }
    ~OffscreenGL() {
        DriverAllocations driver;
        if (display_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
            eglTerminate(display_);
        }
    }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

LRESULT GameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// An off-screen GL context with the view started on it, and a fresh window
// system; everything is stopped again after the test.
class DialogView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl_.open()) GTEST_SKIP() << "no off-screen GL context here";
        ASSERT_TRUE(qel::ui::view::initOffscreen(kW, kH));
        qel::window::shutdown();
    }
    void TearDown() override {
        qel::ui::view::setOffscreenMouse(-1, -1, false);
        qel::ui::view::setMenuWindow(nullptr);
        qel::ui::view::shutdown();
        qel::window::shutdown();
        qel::window::setMenuLoader(nullptr);
    }
    // The game window the dialogs belong to, the size of the view.
    static HWND makeGame(WNDPROC proc = GameProc, LPCSTR menu = nullptr) {
        return qel::ui::testsupport::makeGameWindow(kW, kH, proc, menu);
    }

private:
    // Mesa keeps allocations made while it compiles shaders and draws; leak
    // checks are off while the context lives (the sanitizer still checks
    // every access).
    DriverAllocations driver_;
    OffscreenGL gl_;
};

INT_PTR CALLBACK_Quiet(HWND, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_GETDISPINFOA) {
        NMLVDISPINFOA* di = reinterpret_cast<NMLVDISPINFOA*>(lp);
        std::snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "row %d", di->item.iItem);
        return TRUE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(DialogView, EveryTemplateDrawsOffscreen) {
    HWND game = makeGame();
    for (const std::string& name : qel::ui::templateNames()) {
        // A property page is drawn inside a dialog that hosts it.
        bool page = (qel::ui::findTemplate(name)->style & WS_CHILD) != 0;
        HWND host = page ? CreateDialogParamA(nullptr, "QELTEST_CONTROLS", game, CALLBACK_Quiet, 0) : nullptr;
        if (host) ShowWindow(host, SW_SHOW);
        HWND d = CreateDialogParamA(nullptr, name.c_str(), page ? host : game, CALLBACK_Quiet, 0);
        ASSERT_NE(d, nullptr) << name;
        ShowWindow(d, SW_SHOW);
        if (HWND lv = GetDlgItem(d, 200)) {  // owner data rows are asked for while drawing
            LVCOLUMNA col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.pszText = const_cast<char*>("Name");
            col.cx = 80;
            SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
            SendMessageA(lv, LVM_SETITEMCOUNT, 1000, 0);
        }
        for (int frame = 0; frame < 2; ++frame) {
            glClearColor(0.f, 0.f, 0.f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            qel::ui::view::drawFrame();
        }
        EXPECT_GT(qel::ui::view::lastFrameVertices(), 0) << name;
        // The dialog's middle is no longer the cleared black.
        RECT r{};
        GetWindowRect(d, &r);
        POINT o{0, 0};
        ClientToScreen(game, &o);
        int cx = (r.left + r.right) / 2 - o.x, cy = (r.top + r.bottom) / 2 - o.y;
        unsigned char px[4] = {};
        glReadPixels(cx, kH - 1 - cy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_TRUE(px[0] || px[1] || px[2]) << name;
        DestroyWindow(host ? host : d);
    }
}

}  // namespace

namespace {

int g_clicked = 0;
std::string g_typedText;
INT_PTR CALLBACK_Clicks(HWND d, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_COMMAND && LOWORD(wp) == 302 && HIWORD(wp) == BN_CLICKED) ++g_clicked;
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// A click drawn on the screen reaches the dialog procedure as the user's.
TEST_F(DialogView, AClickOnTheDrawnControlNotifiesTheDialog) {
    HWND game = makeGame();
    HWND d = CreateDialogParamA(nullptr, "QELTEST_FORM", game, CALLBACK_Clicks, 0);
    ShowWindow(d, SW_SHOW);
    HWND box = GetDlgItem(d, 302);  // "Enabled" check box
    RECT r{};
    GetWindowRect(box, &r);
    POINT o{0, 0};
    ClientToScreen(game, &o);
    float x = static_cast<float>(r.left - o.x + 6), y = static_cast<float>((r.top + r.bottom) / 2 - o.y);
    g_clicked = 0;
    const bool presses[] = {false, false, true, false, false};
    for (bool down : presses) {
        qel::ui::view::setOffscreenMouse(x, y, down);
        qel::ui::view::drawFrame();
    }
    EXPECT_EQ(g_clicked, 1);
    EXPECT_EQ(IsDlgButtonChecked(d, 302), BST_CHECKED);
}

int g_buttonDraws = 0;
INT_PTR CALLBACK_RedPicture(HWND, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_CTLCOLORDLG) {
        static HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));  // kept for the program's life
        return reinterpret_cast<INT_PTR>(red);
    }
    if (msg == WM_DRAWITEM) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (di->CtlID == 101) ++g_buttonDraws;
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(di->hDC, &di->rcItem, red);
        DeleteObject(red);
        return TRUE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Owner-drawn buttons show their owner's pixels through ImGui, drawn once
// however many frames pass; GetDC drawing on a plain control shows over it.
TEST_F(DialogView, OwnerDrawnPixelsReachTheScreen) {
    HWND game = makeGame();
    HWND d = CreateDialogParamA(nullptr, "QELTEST_OWNERBUTTONS", game, CALLBACK_RedPicture, 0);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);
    HWND ok = GetDlgItem(d, IDOK);
    HDC dc = GetDC(ok);
    RECT all{0, 0, 200, 200};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    ReleaseDC(ok, dc);
    g_buttonDraws = 0;
    auto centre = [&](int id, unsigned char* px) {
        RECT r{};
        GetWindowRect(GetDlgItem(d, id), &r);
        POINT o{0, 0};
        ClientToScreen(game, &o);
        int cx = (r.left + r.right) / 2 - o.x, cy = (r.top + r.bottom) / 2 - o.y;
        glReadPixels(cx, kH - 1 - cy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    };
    for (int frame = 0; frame < 3; ++frame) {
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        qel::ui::view::drawFrame();
    }
    EXPECT_EQ(g_buttonDraws, 1);
    unsigned char px[4] = {};
    centre(101, px);
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 40);
    EXPECT_LT(px[2], 40);
    centre(IDOK, px);
    EXPECT_LT(px[0], 40);
    EXPECT_GT(px[2], 200);
    // Invalidated: drawn again, once.
    InvalidateRect(GetDlgItem(d, 101), nullptr, TRUE);
    qel::ui::view::drawFrame();
    qel::ui::view::drawFrame();
    EXPECT_EQ(g_buttonDraws, 2);
    DestroyWindow(d);
    qel::ui::view::drawFrame();  // its textures go

    // An owner-drawn list shows its items, with a row window made inside it.
    HWND lists = CreateDialogParamA(nullptr, "QELTEST_OWNERLISTS", game, CALLBACK_RedPicture, 0);
    ASSERT_NE(lists, nullptr);
    ShowWindow(lists, SW_SHOW);
    HWND list = GetDlgItem(lists, 401);
    for (int i = 0; i < 4; ++i) SendMessageA(list, LB_ADDSTRING, 0, i);
    LoadLibraryA("Riched20.dll");
    HWND row = CreateWindowExA(0, "RichEdit20A", "row text", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 60, 13, list,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(2001)), nullptr, nullptr);
    ASSERT_NE(row, nullptr);
    for (int frame = 0; frame < 2; ++frame) qel::ui::view::drawFrame();
    RECT lr{};
    GetWindowRect(list, &lr);
    POINT o{0, 0};
    ClientToScreen(game, &o);
    int x = lr.right - 20 - o.x, y = lr.top + 20 - o.y;  // item 1, right of the row window
    glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 40);
    // A row given the highlight colour as its background shows it.
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BACKCOLOR;
    cf.crBackColor = RGB(0, 0, 200);
    SendMessageA(row, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
    for (int frame = 0; frame < 2; ++frame) qel::ui::view::drawFrame();
    glReadPixels(lr.left + 56 - o.x, kH - 1 - (lr.top + 7 - o.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_LT(px[0], 40);
    EXPECT_GT(px[2], 150);
    // Below the items the window colour, as no brush was given.
    glReadPixels(x, kH - 1 - (lr.bottom - 10 - o.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_GT(px[1], 200);
    DestroyWindow(lists);

    // A dialog's WM_CTLCOLORDLG brush fills its client area.
    HWND tips = CreateDialogParamA(nullptr, "QELTEST_TIPS", game, CALLBACK_RedPicture, 0);
    ASSERT_NE(tips, nullptr);
    ShowWindow(tips, SW_SHOW);
    for (int frame = 0; frame < 2; ++frame) qel::ui::view::drawFrame();
    POINT empty{qel::ui::detail::duToPixelsX(20), qel::ui::detail::duToPixelsY(80)};  // no control there
    ClientToScreen(tips, &empty);
    glReadPixels(empty.x - o.x, kH - 1 - (empty.y - o.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 40);
    DestroyWindow(tips);
    qel::ui::view::drawFrame();
}

}  // namespace

namespace {

std::vector<UINT> g_menuMessages;
LRESULT MenuGameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_INITMENU || m == WM_INITMENUPOPUP || m == WM_MENUSELECT) g_menuMessages.push_back(m);
    return DefWindowProcA(h, m, w, l);
}

// The game window's menu strip: drawn above the client area, opened and
// chosen with the mouse, it sends what a menu choice sends.
TEST_F(DialogView, TheMenuStripOpensAndChoosesLikeAMenu) {
    qel::ui::installMenuResources();
    HWND game = makeGame(MenuGameProc, MAKEINTRESOURCEA(102));
    qel::ui::view::setMenuWindow(game);
    const int strip = qel::window::menuStripHeight(game);
    ASSERT_GT(strip, 0);
    g_menuMessages.clear();
    auto frame = [](float x, float y, bool down) {
        qel::ui::view::setOffscreenMouse(x, y, down);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        qel::ui::view::drawFrame();
    };
    frame(-1, -1, false);
    unsigned char px[4] = {};
    glReadPixels(kW - 5, kH - 1 - strip / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_TRUE(px[0] || px[1] || px[2]) << "the strip is drawn across the top";
    glReadPixels(kW - 5, kH - 1 - (strip + 4), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_FALSE(px[0] || px[1] || px[2]) << "and only the strip";

    // Open "File" with a click, then click its first item.
    const float fileX = 14, fileY = static_cast<float>(strip) / 2;
    for (bool down : {false, true, false, false}) frame(fileX, fileY, down);
    EXPECT_EQ(g_menuMessages, (std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP}));
    const float exitX = 24, exitY = static_cast<float>(strip) + 14;
    for (bool down : {false, true, false, false}) frame(exitX, exitY, down);
    EXPECT_EQ(g_menuMessages.back(), static_cast<UINT>(WM_MENUSELECT));
    std::vector<UINT> commands;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_COMMAND) commands.push_back(LOWORD(m.wParam));
    EXPECT_EQ(commands, std::vector<UINT>{40001});

}

}  // namespace

namespace {

std::vector<WPARAM> g_sysCommands;
INT_PTR CALLBACK_SysMenu(HWND, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_SYSCOMMAND) g_sysCommands.push_back(wp);
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// An item added to a dialog's system menu is reached by a right click on
// its title bar and arrives as WM_SYSCOMMAND.
TEST_F(DialogView, ADialogsSystemMenuItemArrivesAsSysCommand) {
    HWND game = makeGame();
    HWND d = CreateDialogParamA(nullptr, "QELTEST_FORM", game, CALLBACK_SysMenu, 0);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);
    HMENU sys = GetSystemMenu(d, FALSE);
    AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(sys, MF_STRING, 4000, "Scripter");
    RECT r{};
    GetWindowRect(d, &r);
    POINT o{0, 0};
    ClientToScreen(game, &o);
    POINT c{0, 0};
    ClientToScreen(d, &c);
    // The title bar sits just above the dialog's client area.
    const float tx = static_cast<float>(c.x - o.x + 30), ty = static_cast<float>(c.y - o.y - 8);
    g_sysCommands.clear();
    auto frame = [](float x, float y, bool left, bool right) {
        qel::ui::view::setOffscreenMouse(x, y, left, right);
        qel::ui::view::drawFrame();
    };
    frame(tx, ty, false, false);
    frame(tx, ty, false, true);
    frame(tx, ty, false, false);
    // The pop-up's first row is at the pointer: "&Close", a separator, "Scripter".
    const float ix = tx + 20, iy = ty + 17 + 4 + 8;
    for (bool down : {false, true, false, false}) frame(ix, iy, down, false);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(d, &m)) DispatchMessageA(&m);
    }
    EXPECT_EQ(g_sysCommands, std::vector<WPARAM>{4000});
}

}  // namespace

namespace {

// While a modal dialog waits, the game's last frame stays under it.
TEST_F(DialogView, TheLastGameFrameStaysUnderAModalDialog) {
    auto pixel = [](int x, int y) {
        unsigned char px[4] = {};
        glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return (static_cast<unsigned>(px[0]) << 16) | (static_cast<unsigned>(px[1]) << 8) | px[2];
    };
    glClearColor(0.8f, 0.1f, 0.1f, 1.f);  // the game's frame
    glClear(GL_COLOR_BUFFER_BIT);
    qel::ui::view::drawFrame();  // the present hook keeps it
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    qel::ui::view::presentIdle();
    unsigned shown = pixel(5, kH / 2);
    EXPECT_GT((shown >> 16) & 0xFF, 0xC0u) << std::hex << shown;
    EXPECT_LT(shown & 0xFF, 0x40u) << std::hex << shown;
}

}  // namespace

namespace {

// The controls keep CP1252 texts; what the user types and sees goes through
// UTF-8 on the way.
TEST_F(DialogView, TypedAccentsReachTheControlAsCp1252) {
    HWND game = makeGame();
    HWND d = CreateDialogParamA(nullptr, "QELTEST_FORM", game, CALLBACK_Quiet, 0);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);
    SetDlgItemTextA(d, 300, "Caf\xE9 ");  // shown as UTF-8, kept as CP1252
    HWND edit = GetDlgItem(d, 300);
    RECT r{};
    GetWindowRect(edit, &r);
    POINT o{0, 0};
    ClientToScreen(game, &o);
    const float x = static_cast<float>(r.right - o.x - 4), y = static_cast<float>((r.top + r.bottom) / 2 - o.y);
    for (bool down : {false, true, false}) {
        qel::ui::view::setOffscreenMouse(x, y, down);
        qel::ui::view::drawFrame();
    }
    qel::ui::view::typeOffscreen("\xE2\x82\xAC\xC3\xBC");  // the euro sign and u-umlaut
    qel::ui::view::drawFrame();
    qel::ui::view::drawFrame();
    char text[32] = {};
    GetDlgItemTextA(d, 300, text, sizeof text);
    EXPECT_STREQ(text, "Caf\xE9 \x80\xFC");
}

}  // namespace
