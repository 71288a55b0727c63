/*
 * Turns a user's or window manager's actions into requests on the private server's connection:
 * pointer, buttons and keys as XTEST device events, the rest as ordinary Xlib calls. Pointer
 * positions are given relative to the window, and movePointer adds the window's origin. Each
 * action ends with XSync, so on return the server has processed the requests, but the program may
 * not have reacted yet.
 */
#include "x_actions.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <string>

void movePointer(PrivateXServer& server, WindowId window, int x, int y)
{
    Display* display = server.connection();
    const WindowGeometry g = server.geometry(window);
    // The geometry is relative to the window's parent, so this sum is a screen position for a
    // window directly under the root.
    XTestFakeMotionEvent(display, DefaultScreen(display), g.x + x, g.y + y, CurrentTime);
    XSync(display, False);
}

void pressKey(PrivateXServer& server, WindowId window, KeySym key)
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int buttons = 0;
    const WindowGeometry g = server.geometry(window);
    // XQueryPointer gives x and y relative to the window, so in one 500 wide 499 is inside and 500
    // is not.
    const bool inside =
        XQueryPointer(server.connection(), window, &root, &child, &rootX, &rootY, &x, &y, &buttons) != 0 && x >= 0 &&
        y >= 0 && x < g.width && y < g.height;
    if (!inside) {
        movePointer(server, window, g.width / 2, g.height / 2);
    }
    pressFocusedKey(server, key);
}

void pressFocusedKey(PrivateXServer& server, KeySym key)
{
    Display* display = server.connection();
    const KeyCode code = XKeysymToKeycode(display, key);
    if (code == 0) {
        throw std::runtime_error("no key for keysym " + std::to_string(key));
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

void clickButton(PrivateXServer& server, WindowId window, unsigned button, int x, int y)
{
    // The pointer goes first, because a fake button event carries no position of its own.
    movePointer(server, window, x, y);
    Display* display = server.connection();
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void drag(PrivateXServer& server, WindowId window, unsigned button, int fromX, int fromY, int toX, int toY)
{
    movePointer(server, window, fromX, fromY);
    Display* display = server.connection();
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the target: over a
        // distance of 25, step 1 moves 2 and step 10 moves 25.
        movePointer(server, window, fromX + ((toX - fromX) * i / kSteps), fromY + ((toY - fromY) * i / kSteps));
    }
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

void giveFocus(PrivateXServer& server, WindowId window)
{
    XSetInputFocus(server.connection(), window, RevertToPointerRoot, CurrentTime);
    XSync(server.connection(), False);
}

void resize(PrivateXServer& server, WindowId window, int width, int height)
{
    // This notes the number of the next request, so nothing may be sent between it and
    // XResizeWindow.
    server.expectRedrawAfterNextRequest();
    XResizeWindow(server.connection(), window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(server.connection(), False);
}

void hideAndShow(PrivateXServer& server, WindowId window)
{
    XUnmapWindow(server.connection(), window);
    XSync(server.connection(), False);
    // What the server paints where the window was hidden is not a redraw.
    server.expectRedrawAfterNextRequest();
    XMapWindow(server.connection(), window);
    XSync(server.connection(), False);
}

void sendDeleteWindow(PrivateXServer& server, WindowId window)
{
    Display* display = server.connection();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // With format 32 the data are longs: the protocol's atom, then a timestamp. The window is only
    // asked to close, and its program decides what follows.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}
