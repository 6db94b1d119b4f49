// qel-x-close WINDOW-ID
// A test tool: asks an X window to close the way a window manager does when
// its close button is pressed (the WM_DELETE_WINDOW message of the
// WM_PROTOCOLS client message). Exit 0 when the request was sent, 1 when the
// display or the window cannot be reached, 2 on a wrong command line.
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: qel-x-close WINDOW-ID\nSends the window manager's close request to the X window.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: qel-x-close WINDOW-ID\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (*argv[1] == 0 || *end != 0 || errno != 0 || id == 0) {
        std::fprintf(stderr, "qel-x-close: %s is not a window id\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "qel-x-close: no X display\n");
        return 1;
    }
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(id);
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, static_cast<Window>(id), False, NoEventMask, &e);
    XSync(display, False);
    XCloseDisplay(display);
    if (!sent) {
        std::fprintf(stderr, "qel-x-close: the close request did not reach window %lu\n", id);
        return 1;
    }
    return 0;
}
