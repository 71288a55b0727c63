// A lost WebGL context given back. The browser may take the context away
// (its GPU process failing, say) and restore it later; the page says so
// meanwhile (index.html) and calls this once it is back.

#include "webgl_draw.h"

#include <GL/glut.h>
#include <emscripten.h>

// The objects made in the lost context are gone with it: the next pair
// makes them anew, and the figure is drawn again.
extern "C" EMSCRIPTEN_KEEPALIVE void webglRestored()
{
    forgetWebGLObjects();
    glutPostRedisplay();
}
