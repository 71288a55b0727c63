// The canvas's drawing buffer, GLUT's window here, sized to the device
// pixels that the canvas covers (a high-density screen, zoom), which the
// page measures (index.html) and hands over.

#include <GL/gl.h>
#include <GL/glut.h>
#include <emscripten.h>
#include <emscripten/html5.h>

// The buffer takes that size, and the viewport follows the buffer that the
// browser really gave, as a desktop GLUT's follows the window when the
// program has no reshape handler; the figure is drawn again.
extern "C" EMSCRIPTEN_KEEPALIVE void resizeDrawingBuffer(int width, int height)
{
    glutReshapeWindow(width, height); // also asks for a redisplay
    int drawnWidth = 0;
    int drawnHeight = 0;
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &drawnWidth, &drawnHeight);
    glViewport(0, 0, drawnWidth, drawnHeight);
}
