/*
 * Samples the screen's pixels and posts a close request over one Xlib connection, opened in the
 * constructor and closed in the destructor. A failed open leaves the pointer null, and both calls
 * then return false without touching Xlib.
 */
#include "x11_screen.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace hosttest {

XScreen::XScreen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XScreen::~XScreen() {
    if (display_ != nullptr) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

bool XScreen::middleIsBlue() const {
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    // An image of the root window includes the visible contents of the windows on top of it, so
    // the show's window need not be looked up.
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    unsigned blue = 0;
    unsigned samples = 0;
    // The window sits in the middle of the screen; sample the middle third of it.
    for (int y = attributes.height / 3; y < attributes.height * 2 / 3; y += 16) {
        for (int x = attributes.width / 3; x < attributes.width * 2 / 3; x += 16) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned r = (pixel >> 16) & 0xFF;
            const unsigned g = (pixel >> 8) & 0xFF;
            const unsigned b = pixel & 0xFF;
            ++samples;
            // Pure 0000AA passes; 5555FF passes too, as 255 exceeds 2 * 85; white fails because
            // blue must exceed twice red and green.
            if (b >= 0x60 && b > 2 * r && b > 2 * g) {
                ++blue;
            }
        }
    }
    XDestroyImage(image);
    // On a 1024x768 screen the grid has 22 x 16 = 352 points, so at least 177 must be blue;
    // exactly half is not enough.
    return samples > 0 && blue * 2 > samples;
}

bool XScreen::askToClose(unsigned long window) const {
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    // Xlib queues requests on the client side; without the flush the message could stay there
    // while the caller waits for the window to close.
    XFlush(display);
    return sent != 0;
}

}  // namespace hosttest
