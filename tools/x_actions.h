#pragma once

// What a user and a window manager do to a window on a private X server:
// the pointer and keys through the XTEST extension, as from a real pointer
// and keyboard, and a resize, an exposure or a close request.

#include "x_server.h"

using KeySym = unsigned long; // XK_ values from <X11/keysym.h>

// With no window manager to give a window the keyboard focus, keys go to
// the window under the pointer: pressKey moves the pointer into `window`
// first (to its centre) unless it is already there. Once a window has been
// given the focus, as a window manager gives it on a click, keys pressed
// with pressFocusedKey reach it wherever the pointer is.
void movePointer(PrivateXServer& server, WindowId window, int x, int y);
void pressKey(PrivateXServer& server, WindowId window, KeySym key);
void giveFocus(PrivateXServer& server, WindowId window);
void pressFocusedKey(PrivateXServer& server, KeySym key);

// Presses and lets go a pointer button with the pointer at (x, y) in the
// window: buttons 1 to 3 are the mouse's, 4 and 5 its wheel turned up and
// down, 6 and 7 turned left and right. A drag holds the button down from
// one place to the other, the pointer moving between them in steps.
void clickButton(PrivateXServer& server, WindowId window, unsigned button, int x, int y);
void drag(PrivateXServer& server, WindowId window, unsigned button, int fromX, int fromY, int toX, int toY);

// A redraw that waitForPicture counts as whole is one drawn after the last
// resize or exposure.
void resize(PrivateXServer& server, WindowId window, int width, int height);
void hideAndShow(PrivateXServer& server, WindowId window);      // makes the server ask for a redraw
void sendDeleteWindow(PrivateXServer& server, WindowId window); // as a close button does
