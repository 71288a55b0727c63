// The state that the program's window setup leaves for every redisplay, read
// back from the toolkit and the OpenGL driver: src/main.cpp's openWindow,
// run in this process on a private X server. What it sets but no picture
// shows (the clear colour's alpha, the depth range) is held here too.

#include "x_server.h"

#include <GL/glut.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

void openWindow(int* argc, char** argv); // src/main.cpp

namespace {

using Matrix = std::array<GLdouble, 16>; // column by column, as OpenGL keeps it

// glOrtho's matrix, as OpenGL defines it.
Matrix orthographic(double left, double right, double bottom, double top, double nearPlane, double farPlane)
{
    const double width = right - left;
    const double height = top - bottom;
    const double depth = farPlane - nearPlane;
    return {2.0 / width,
            0.0,
            0.0,
            0.0,
            0.0,
            2.0 / height,
            0.0,
            0.0,
            0.0,
            0.0,
            -2.0 / depth,
            0.0,
            -(right + left) / width,
            -(top + bottom) / height,
            -(farPlane + nearPlane) / depth,
            1.0};
}

Matrix matrixOf(GLenum which)
{
    Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

// Matrices as the driver keeps them: in single precision.
void expectSameMatrix(const Matrix& actual, const Matrix& wanted, const char* what)
{
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_FLOAT_EQ(static_cast<float>(actual[i]), static_cast<float>(wanted[i])) << what << ", element " << i;
    }
}

TEST(WindowSetup, LeavesTheStateThatEveryRedisplayReliesOn)
{
    // Kept until this process ends, after the toolkit's own exit-time code,
    // which may still speak to it.
    static const PrivateXServer server;
    std::string program = "fractal";
    std::string option = "-display";
    std::string display = server.name();
    char* argv[] = {program.data(), option.data(), display.data(), nullptr};
    int argc = 3;
    openWindow(&argc, argv);
    EXPECT_EQ(argc, 1) << "the toolkit takes its own options from the command line";

    // The display mode asked for, and the buffers that the window got.
    const int mode = expected::window::displayMode;
    EXPECT_EQ(glutGet(GLUT_INIT_DISPLAY_MODE), mode);
    GLboolean doubleBuffered = GL_TRUE;
    GLboolean rgba = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    glGetBooleanv(GL_RGBA_MODE, &rgba);
    EXPECT_EQ(doubleBuffered != GL_FALSE, (mode & GLUT_DOUBLE) != 0) << "double-buffered";
    EXPECT_EQ(rgba != GL_FALSE, (mode & GLUT_INDEX) == 0) << "RGBA";

    std::array<GLfloat, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    for (std::size_t i = 0; i < clear.size(); ++i) {
        EXPECT_EQ(clear[i], static_cast<GLfloat>(expected::clearColour[i])) << "the clear colour's component " << i;
    }

    // The projection alone takes the world square to the window: drawing
    // goes through it, and the model-view matrix is never touched.
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_PROJECTION);
    namespace world = expected::worldSquare;
    expectSameMatrix(matrixOf(GL_PROJECTION_MATRIX),
                     orthographic(world::left, world::right, world::bottom, world::top, expected::depthRange[0],
                                  expected::depthRange[1]),
                     "the projection");
    const Matrix identity{1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    expectSameMatrix(matrixOf(GL_MODELVIEW_MATRIX), identity, "the model-view");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
