// Manual check: opens the game window with a GL context, draws a stand-in
// 3D frame, opens the profiler's dialog over it and writes a screenshot.
// Run under a display or with shot/profile_shot.sh (Xvfb).
//   qel-profile-shot [out.png [TEMPLATE]]   (TEMPLATE: another dialog to show beside it)
// Without a display it says so and exits with 1.
#include "game/shell/devtools/dialogs_host.h"
#include "game/shell/devtools/profiler_dialog.h"
#include "game/foundation/profiler.h"
#include "platform/base/usage.h"
#include "platform/sdl/sdl.h"
#include "platform/ui/view.h"

#include <GL/gl.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <string>
#include <cstdio>
#include <vector>

namespace {
// The window needs no behaviour of its own, so each message gets the default handling.
LRESULT GameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Fills the controls of the other dialog with a little content.
INT_PTR OtherProc(HWND d, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    // Walks the controls that can be reached with Tab. The walk wraps round at the end, so meeting
    // the first control again is what stops it; a dialog with no such control skips the loop.
    for (HWND c = GetNextDlgTabItem(d, nullptr, FALSE), first = c; c;) {
        char cls[32] = {};
        GetClassNameA(c, cls, sizeof cls);
        std::string k = cls;
        if (k == "LISTBOX" || k == "COMBOBOX") {
            UINT add = k == "LISTBOX" ? LB_ADDSTRING : CB_ADDSTRING;
            for (const char* t : {"Alpha", "Beta", "Gamma"}) SendMessageA(c, add, 0, reinterpret_cast<LPARAM>(t));
            // Index 1 selects the second entry, "Beta".
            SendMessageA(c, k == "LISTBOX" ? LB_SETCURSEL : CB_SETCURSEL, 1, 0);
        }
        c = GetNextDlgTabItem(d, c, FALSE);
        if (c == first) break;
    }
    // The tree, tab and rich edit blocks are each skipped when the template has no control with
    // that number, so one procedure serves different templates.
    HWND tree = GetDlgItem(d, 109);
    if (tree) {
        TVINSERTSTRUCTA is{};
        is.hParent = TVI_ROOT;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT;
        is.item.pszText = const_cast<char*>("Triggers");
        // The returned handle makes this item the parent of "Start". The expansion comes last
        // because an item without children has nothing to expand.
        HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
        is.hParent = root;
        is.item.pszText = const_cast<char*>("Start");
        SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is));
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    }
    if (HWND tab = GetDlgItem(d, 110)) {
        TCITEMA ti{};
        ti.mask = TCIF_TEXT;
        for (const char* t : {"Players", "Conditions", "Actions"}) {
            ti.pszText = const_cast<char*>(t);
            SendMessageA(tab, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&ti));
        }
    }
    if (HWND re = GetDlgItem(d, 111)) {
        SetWindowTextA(re, "");
        SendMessageA(re, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("If Zone 2 holds\r\nmore than 3 ships"));
        // The end of the range is exclusive: 3 to 9 in "If Zone 2 holds" covers "Zone 2", which is
        // then marked as a link.
        CHARRANGE r{3, 9};
        SendMessageA(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
        CHARFORMATA cf{};
        cf.cbSize = sizeof cf;
        cf.dwMask = CFM_LINK;
        cf.dwEffects = CFE_LINK;
        SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    }
    SetDlgItemInt(d, 100, 42, TRUE);
    CheckDlgButton(d, 102, BST_CHECKED);
    CheckRadioButton(d, 103, 105, 104);
    return TRUE;
}

// A stand-in for the 3D view: bands of colour drawn with scissored clears.
void drawFrame(int w, int h, int frame) {
    // glClear obeys the scissor box, so the background is cleared with the test off and each patch
    // with it on. Width and height must not be 0, because the positions are taken modulo both.
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.02f, 0.03f, 0.10f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < 40; ++i) {
        // For i = 1 in frame 0 this gives x = 97, y = 61 and a size of 3. Each frame moves the
        // patches 3 pixels to the right, and the modulo brings them back in at the left.
        int x = (i * 97 + frame * 3) % w, y = (i * 61) % h, s = 2 + i % 4;
        glScissor(x, y, s, s);
        glClearColor(0.9f, 0.9f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glScissor(w / 2 - 120, h / 2 - 120, 240, 240);
    glClearColor(0.6f, 0.25f, 0.1f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
}  // namespace

namespace {
const char kProfileShotUsage[] =
    "usage: qel-profile-shot [OUT.png [TEMPLATE]]\n"
    "Opens a game window, draws a stand-in frame with the section profiler's window over it and\n"
    "writes it to OUT.png (default profile_dialog.png); TEMPLATE names another dialog to show beside\n"
    "it. Needs a display (profile_shot.sh runs it under Xvfb).\n";
}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (qel::usage::isHelp(argv[i])) return qel::usage::printUsage(kProfileShotUsage);
        // At most two arguments are accepted, and anything starting with a dash that is not a help
        // request is refused, so it can't end up as a file name.
        if (argv[i][0] == '-' || i > 2) return qel::usage::unknownArgument("qel-profile-shot", argv[i]);
    }
    const char* out = argc > 1 ? argv[1] : "profile_dialog.png";
    if (qel::window::isHeadless()) {
        std::fprintf(stderr, "qel-profile-shot needs a display (try profile_shot.sh under Xvfb)\n");
        return 1;
    }
    // Must precede the window's creation, because SDL can only make a GL context for a window
    // created with OpenGL support.
    qel::window::setWantOpenGL(true);
    WNDCLASSA wc{};
    wc.lpfnWndProc = GameProc;
    wc.lpszClassName = "QelShotGame";
    RegisterClassA(&wc);
    HWND game = CreateWindowExA(0, "QelShotGame", "QEL", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                                nullptr, nullptr, nullptr);
    SDL_Window* sdl = qel::window::sdlWindow(game);
    if (!sdl) {
        std::fprintf(stderr, "no SDL window\n");
        return 1;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(sdl);
    if (!gl || !qel::ui::view::init(sdl, gl)) {
        std::fprintf(stderr, "no GL context or view: %s\n", SDL_GetError());
        return 1;
    }
    struct ShotDialogHost final : DialogHost {
        HWND window = nullptr;
        HWND hWindow() override { return window; }
        HINSTANCE hInstance() override { return nullptr; }
        bool bWindowed() override { return true; }
    };
    // Static, because the installed pointer has to stay valid for as long as the dialogs may ask
    // for their host. It gets its window before it is installed and before the profiler's dialog
    // opens.
    static ShotDialogHost host;
    host.window = game;
    qel::Installed<DialogHost>::install(&host);
    // Invented but repeatable figures, so each run shows the same table. Section 2, for example,
    // gets a count of 1, a time of 62 and a percentage of 6.
    for (int i = 0; i < kProfilerSectionCount; ++i) {
        ProfilerSection& s = *Profiler_pGetSection(i);
        s.iCount = (i * 7) % 13;
        s.iTime = (i * 31) % 97;
        s.iPercent = (i * 3) % 17;
    }
    Profiler_ShowDialog();
    if (argc > 2) {
        HWND other = CreateDialogParamA(nullptr, argv[2], game, OtherProc, 0);
        if (other) {
            RECT r{};
            GetWindowRect(other, &r);
            MoveWindow(other, 10, 30, r.right - r.left, r.bottom - r.top, FALSE);
            ShowWindow(other, SW_SHOW);
        }
    }
    int w = 0, h = 0;
    // The drawable size is in pixels and can differ from the window size on dense displays. The
    // buffer, the drawing and the picture all use it.
    SDL_GL_GetDrawableSize(sdl, &w, &h);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Several frames give the dialogs time to handle their messages and paint before the last one
    // is captured.
    for (int frame = 0; frame < 30; ++frame) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            HWND dlg = Profiler_hDialog();
            // The dialog is offered each message first, so that its keyboard handling works; what
            // it takes must not be dispatched a second time.
            if (!dlg || !IsDialogMessageA(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        Profiler_vRefreshDialog();
        drawFrame(w, h, frame);
        qel::ui::view::drawFrame();  // the one call the game's present makes
        // Read after the dialogs are drawn over the frame and before the swap, since the back
        // buffer's contents are undefined afterwards.
        if (frame == 29) glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        SDL_GL_SwapWindow(sdl);
    }
    // OpenGL delivers the bottom row first while PNG starts at the top, so without the flip the
    // picture would be upside down.
    stbi_flip_vertically_on_write(1);
    int ok = stbi_write_png(out, w, h, 4, pixels.data(), w * 4);
    std::printf("%s %s (%dx%d), dialog %s\n", ok ? "wrote" : "could not write", out, w, h,
                Profiler_hDialog() ? "open" : "closed");
    // Released in reverse order of creation: the view depends on the context, and the context on
    // the window.
    qel::ui::view::shutdown();
    SDL_GL_DeleteContext(gl);
    qel::window::shutdown();
    return ok ? 0 : 1;
}
