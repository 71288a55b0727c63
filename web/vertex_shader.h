#pragma once

// The page's vertex shader, with the transform written into it.

#include <GL/gl.h>

#include <array>
#include <optional>

// A vertex shader's source, ended by a zero.
using VertexSource = std::array<char, 320>;

// The vertex shader's source for `transform` (projection x model-view, 4x4,
// column by column, a product of glOrtho's and the identity): its scale and
// offset as constants, each read back by the shader compiler as exactly the
// float given. None for a transform with an infinity or a NaN in it, which
// puts every vertex nowhere.
std::optional<VertexSource> vertexShader(const GLfloat* transform);
