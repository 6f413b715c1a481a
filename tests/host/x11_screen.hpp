// A look at an X server's screen for the window test (kept apart: Xlib's macros clash with
// GoogleTest's names).
#pragma once

#include <string>

namespace hosttest {

class XScreen {
  public:
    // Connects to `display` (":71"); connected() tells whether it worked.
    explicit XScreen(const std::string& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;
    bool connected() const { return display_ != nullptr; }

    // Whether most of the middle of the screen is a strong blue (blue well above red and green).
    bool middleIsBlue() const;
    // Sends `window` the WM_DELETE_WINDOW message a window manager sends on a close.
    bool askToClose(unsigned long window) const;

  private:
    void* display_ = nullptr;
};

}  // namespace hosttest
