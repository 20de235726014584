/*
 * Talks to an X server through Xlib to send Space and read back what the screen shows. The
 * constructor opens the connection and looks up the root window, the X test extension and the
 * Space key code, which the other calls then use. Those calls do not test the connection, so ok()
 * must be checked first, and canSendKeys() before pressSpace().
 */
#include "XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace golat {

namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// A window that dies between listing and asking must not end the program.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XProbe::XProbe(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return;
    display_ = d;
    // Xlib's default handler exits the process. The handler is process-wide, not per connection.
    XSetErrorHandler(ignoreErrors);
    root_ = DefaultRootWindow(d);
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(d, &event, &error, &major, &minor);
    spaceCode_ = XKeysymToKeycode(d, XK_space);
}

XProbe::~XProbe() {
    if (display_) XCloseDisplay(dpy(display_));
}

uint32_t XProbe::pixel(int x, int y) {
    XImage* img = XGetImage(dpy(display_), root_, x, y, 1, 1, AllPlanes, ZPixmap);
    // The top byte is set here but masked off below, so a failed read differs from every real
    // pixel value.
    if (!img) return 0xFFFFFFFFu;
    const uint32_t p = uint32_t(XGetPixel(img, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(img);
    return p;
}

void XProbe::focus(unsigned long window) {
    XSetInputFocus(dpy(display_), window, RevertToPointerRoot, CurrentTime);
    XSync(dpy(display_), False);
}

unsigned long XProbe::focused() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(dpy(display_), &w, &revert);
    return w;
}

void XProbe::pressSpace() {
    XTestFakeKeyEvent(dpy(display_), spaceCode_, True, CurrentTime);
    XTestFakeKeyEvent(dpy(display_), spaceCode_, False, CurrentTime);
    // Flushes without waiting for a reply, so the caller can start polling at once.
    XFlush(dpy(display_));
}

Rect XProbe::geometry(unsigned long window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy(display_), window, &a)) return {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, hence the translation to root
    // coordinates.
    XTranslateCoordinates(dpy(display_), window, root_, 0, 0, &x, &y, &child);
    return Rect{x, y, a.width, a.height};
}

std::vector<XWindowRect> XProbe::viewableDescendants(unsigned long window) {
    std::vector<XWindowRect> out;
    collect(window, out, 0);
    return out;
}

void XProbe::collect(unsigned long window, std::vector<XWindowRect>& out, int depth) {
    if (depth > 16) return;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy(display_), window, &rootReturn, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        // Skipping a child skips its whole subtree too.
        if (!XGetWindowAttributes(dpy(display_), children[i], &a) || a.map_state != IsViewable) continue;
        out.push_back(XWindowRect{children[i], geometry(children[i])});
        collect(children[i], out, depth + 1);
    }
    if (children) XFree(children);
}

}  // namespace golat
