// Draws what the immediate mode hands over (a pair, or a piece of one) with
// WebGL: one upload of its vertices into a buffer that is kept from pair to
// pair, one draw call, and a shader pair that applies the transform and the
// current colour. Each upload gives the buffer new storage (bufferData
// rather than bufferSubData), as streamed vertices usually are: the browser
// need not wait for, or copy around, a draw that may still read the old
// storage.
//
// The layer's transforms are products of glOrtho's and the identity: a
// scale and an offset on each axis, which is all that the vertex shader
// applies. A whole 4x4 product per vertex costs a renderer that runs
// shaders on the CPU (Chromium's SwiftShader) about a tenth of a redisplay.

#define GL_GLEXT_PROTOTYPES // OpenGL 2's shader and buffer calls, which are WebGL's
#include "immediate_mode.h"

#include <GL/glext.h>
#include <GL/glut.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <optional>

namespace {

constexpr const char* kVertexShader = R"(
attribute vec2 position;
uniform vec2 scale;  // the transform's x and y scale
uniform vec3 offset; // and its offset, z too (the figure lies at depth 0)
void main() { gl_Position = vec4((position * scale) + offset.xy, offset.z, 1.0); }
)";

constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform vec3 colour;
void main() { gl_FragColor = vec4(colour, 1.0); }
)";

constexpr GLuint kPosition = 0; // the position attribute's location

GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// What every pair is drawn with, made on the first pair (the program has
// its context by then) and again after the context was lost.
struct Pipeline {
    GLuint program = 0;
    GLint scale = -1;
    GLint offset = -1;
    GLint colour = -1;
    GLuint buffer = 0;

    Pipeline()
    {
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, kVertexShader));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragmentShader));
        glBindAttribLocation(program, kPosition, "position");
        glLinkProgram(program);
        scale = glGetUniformLocation(program, "scale");
        offset = glGetUniformLocation(program, "offset");
        colour = glGetUniformLocation(program, "colour");
        glGenBuffers(1, &buffer);
    }
};

std::optional<Pipeline> pipeline;

} // namespace

void drawBatch(const Batch& batch)
{
    if (!pipeline) {
        pipeline.emplace();
    }
    glUseProgram(pipeline->program);
    glBindBuffer(GL_ARRAY_BUFFER, pipeline->buffer);
    const auto bytes = static_cast<GLsizeiptr>(batch.count) * 2 * static_cast<GLsizeiptr>(sizeof(GLfloat));
    glBufferData(GL_ARRAY_BUFFER, bytes, batch.xy, GL_STREAM_DRAW);
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    const GLfloat* m = batch.transform; // column by column
    glUniform2f(pipeline->scale, m[0], m[5]);
    glUniform3f(pipeline->offset, m[12], m[13], m[14]);
    glUniform3fv(pipeline->colour, 1, batch.colour);
    glDrawArrays(batch.mode, 0, batch.count);
    // The browser may hold WebGL's calls until the frame's callback returns;
    // flushed, this piece is drawn while the program computes the next.
    glFlush();
}

// Called by the page once the browser has restored a lost WebGL context. The
// objects made in the lost one are gone: the next pair makes them anew, and
// the figure is drawn again.
extern "C" EMSCRIPTEN_KEEPALIVE void webglRestored()
{
    pipeline.reset();
    glutPostRedisplay();
}

// Called by the page when the canvas covers another number of device pixels
// (a high-density screen, zoom): the canvas's drawing buffer, GLUT's window
// here, takes that size, and the viewport follows the buffer that the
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
