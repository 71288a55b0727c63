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

// A redraw that waitForPicture counts as whole is one drawn after the last
// resize or exposure.
void resize(PrivateXServer& server, WindowId window, int width, int height);
void hideAndShow(PrivateXServer& server, WindowId window);      // makes the server ask for a redraw
void sendDeleteWindow(PrivateXServer& server, WindowId window); // as a close button does
