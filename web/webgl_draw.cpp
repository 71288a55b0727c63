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
// The transform is written into the vertex shader as constants
// (vertex_shader.cpp), which such a renderer folds into its code: the
// program is made for the transform in use, and made again if that
// changes. The figure's is set once, before the first pair; a program that
// changed its transform every frame would compile a shader every frame.

#define GL_GLEXT_PROTOTYPES // OpenGL 2's shader and buffer calls, which are WebGL's
#include "webgl_draw.h"

#include "immediate_mode.h"
#include "vertex_shader.h"

#include <GL/glext.h>

#include <array>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform vec3 colour;
void main() { gl_FragColor = vec4(colour, 1.0); }
)";

constexpr GLuint kPosition = 0; // the position attribute's location

void attach(GLuint program, GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader); // goes with the program
}

GLuint link(const VertexSource& vertexSource)
{
    const GLuint program = glCreateProgram();
    attach(program, GL_VERTEX_SHADER, vertexSource.data());
    attach(program, GL_FRAGMENT_SHADER, kFragmentShader);
    glBindAttribLocation(program, kPosition, "position");
    glLinkProgram(program);
    return program;
}

// What every pair is drawn with, made on the first pair (the program has
// its context by then) and again after forgetWebGLObjects.
struct Pipeline {
    std::array<GLfloat, 16> transform{}; // what the program was made for
    GLuint program = 0;
    GLint colour = -1;
    GLuint buffer = 0;

    Pipeline() { glGenBuffers(1, &buffer); }

    // Uses the program for `next`, made anew if the transform has changed;
    // false where no program can draw with it.
    bool use(const GLfloat* next)
    {
        if (program == 0 || std::memcmp(next, transform.data(), sizeof transform) != 0) {
            const std::optional<VertexSource> source = vertexShader(next);
            if (!source) {
                return false;
            }
            glDeleteProgram(program); // ignores 0
            std::memcpy(transform.data(), next, sizeof transform);
            program = link(*source);
            colour = glGetUniformLocation(program, "colour");
        }
        glUseProgram(program);
        return true;
    }
};

std::optional<Pipeline> pipeline;

} // namespace

void drawBatch(const Batch& batch)
{
    if (!pipeline) {
        pipeline.emplace();
    }
    if (!pipeline->use(batch.transform)) {
        return; // a transform that puts every vertex nowhere draws nothing
    }
    glBindBuffer(GL_ARRAY_BUFFER, pipeline->buffer);
    const auto bytes = static_cast<GLsizeiptr>(batch.count) * 2 * static_cast<GLsizeiptr>(sizeof(GLfloat));
    glBufferData(GL_ARRAY_BUFFER, bytes, batch.xy, GL_STREAM_DRAW);
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glUniform3fv(pipeline->colour, 1, batch.colour);
    glDrawArrays(batch.mode, 0, batch.count);
    // The browser may hold WebGL's calls until the frame's callback returns;
    // flushed, this piece is drawn while the program computes the next.
    glFlush();
}

void forgetWebGLObjects() { pipeline.reset(); }
