#pragma once
// The X server seen directly, with no toolkit in between: Space sent through
// the X test extension, as a keyboard would, and single pixels read from the
// root window, where every window's last swap shows.

#include <cstdint>
#include <string>
#include <vector>

namespace golat {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct XWindowRect {
    unsigned long id = 0;
    Rect rect;  // on the root window
};

class XProbe {
public:
    // `display`: ":N".
    explicit XProbe(const std::string& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool ok() const { return display_ != nullptr; }
    // Whether the server has the X test extension.
    bool canSendKeys() const { return xtest_; }
    // 0xRRGGBB of one pixel of the screen.
    uint32_t pixel(int x, int y);
    // Gives `window` the keyboard focus and waits for the server to do it.
    void focus(unsigned long window);
    unsigned long focused();
    // Space pressed and let go, sent to whatever has the focus.
    void pressSpace();
    // Where `window` is on the root window (empty when it is gone).
    Rect geometry(unsigned long window);
    // Every mapped window inside `window`, at any depth, with its place.
    std::vector<XWindowRect> viewableDescendants(unsigned long window);

private:
    void collect(unsigned long window, std::vector<XWindowRect>& out, int depth);

    void* display_ = nullptr;
    unsigned long root_ = 0;
    unsigned spaceCode_ = 0;
    bool xtest_ = false;
};

}  // namespace golat
