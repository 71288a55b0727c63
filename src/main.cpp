// Fractal: opens one window and draws a static figure of regular pentagons,
// eight generations deep, until Escape is pressed.

#include "fractal.h"

#include <GL/glut.h>

#include <cstdlib>

// Redraws the whole figure; called on first showing, exposure and resize.
void display()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1.0F, 0.2F, 0.5F);
    glBegin(GL_LINES);
    drawFractal(0.0, 7, 55.0, 50.0, 20.0);
    glEnd();
    glFlush(); // single-buffered: flushing is what shows the picture
}

// Ends the program on Escape, wherever the pointer is; ignores every other key.
void keyboard(unsigned char key, int /*x*/, int /*y*/)
{
    if (key == 27 /* Escape */) {
        std::exit(0);
    }
}

// Opens the program's window and fixes the OpenGL state that every redisplay
// relies on. The toolkit takes its own options (-display, -geometry, ...)
// from the command line first; the size and position set here override them.
void openWindow(int* argc, char** argv)
{
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_SINGLE);
    glutInitWindowSize(500, 500);
    glutInitWindowPosition(100, 100);
    glutCreateWindow("Fractal");

    // World square 0..100 on both axes, y up. No reshape handler: on resize
    // the viewport follows the window and the square stretches with it.
    glClearColor(0.0F, 0.0F, 0.0F, 0.0F);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 100.0, 0.0, 100.0, -100.0, 100.0);
}

int main(int argc, char** argv)
{
    openWindow(&argc, argv);
    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard); // no special-key handler: arrows and F-keys do nothing
    glutMainLoop();
    return 0; // reached only if the toolkit lets its main loop return
}
