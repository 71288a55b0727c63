// Fractal: opens one window and draws a static figure of regular pentagons,
// eight generations deep, until Escape is pressed.

#include "figure.h"
#include "fractal.h"

#include <GL/glut.h>

#include <cstdlib>

// Redraws the whole figure; called on first showing, exposure and resize.
void display()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(FIGURE_RED, FIGURE_GREEN, FIGURE_BLUE);
    glBegin(GL_LINES);
    drawFractal(ROOT_ANGLE, ROOT_DEPTH, ROOT_CENTER_X, ROOT_CENTER_Y, ROOT_SIZE);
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
    glutInitWindowSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    glutInitWindowPosition(WINDOW_X, WINDOW_Y);
    glutCreateWindow(WINDOW_TITLE);

    // The world square fills the window, y up; the figure lies at depth 0.
    // No reshape handler: on resize the viewport follows the window and the
    // square stretches with it.
    glClearColor(0.0F, 0.0F, 0.0F, 0.0F);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, WORLD_SIZE, 0.0, WORLD_SIZE, -100.0, 100.0);
}

int main(int argc, char** argv)
{
    openWindow(&argc, argv);
    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard); // no special-key handler: arrows and F-keys do nothing
    glutMainLoop();
    return 0; // reached only if the toolkit lets its main loop return
}
