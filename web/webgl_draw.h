#pragma once

// The WebGL objects that the page draws with (webgl_draw.cpp): a buffer and
// a shader program, made on the first pair that is drawn.

// Forgets them without deleting them, as after the context that held them
// was lost: the next pair makes them anew.
void forgetWebGLObjects();
