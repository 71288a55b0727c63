// The page's vertex shader (web/vertex_shader.cpp), under Node: the
// transform's scale and offset are written in as GLSL float literals that
// read back as exactly the floats given, whatever their size; a transform
// with an infinity or a NaN in it gives no shader.

#include "vertex_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

using Limits = std::numeric_limits<GLfloat>;

// A transform of glOrtho's form with the given scale and offset.
std::vector<GLfloat> transform(GLfloat scaleX, GLfloat scaleY, GLfloat offsetX, GLfloat offsetY, GLfloat offsetZ)
{
    return {scaleX, 0, 0, 0, 0, scaleY, 0, 0, 0, 0, 1, 0, offsetX, offsetY, offsetZ, 1};
}

bool sameBits(GLfloat a, GLfloat b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(VertexShader, WritesTheTransformAsLiteralsThatReadBackExactly)
{
    const GLfloat cases[][5] = {
        {0.004F, 0.004F, -1, -1, -0.0F}, // the figure's: glOrtho(0, 500, 0, 500, -100, 100)
        {0.1F, 1.0F / 3, 16777215, 1e10F, 0},
        {std::nextafter(1.0F, 0.0F), std::nextafter(10.0F, 0.0F), 9.99999975e-5F, -123456.789F, 1},
        {Limits::max(), -Limits::max(), Limits::min(), Limits::denorm_min(), -Limits::denorm_min()},
    };
    // A GLSL float literal, optionally negated: digits, a point, digits and
    // an exponent.
    const std::regex literal(R"(-?\d\.\d+e-?\d+)");
    const std::regex declarations(R"(const vec2 scale = vec2\((\S+), (\S+)\);\s*)"
                                  R"(const vec3 offset = vec3\((\S+), (\S+), (\S+)\);)");
    for (const auto& values : cases) {
        const auto source = vertexShader(transform(values[0], values[1], values[2], values[3], values[4]).data());
        ASSERT_TRUE(source.has_value());
        const std::string text(source->data());
        std::smatch written;
        ASSERT_TRUE(std::regex_search(text, written, declarations)) << text;
        for (std::size_t i = 0; i < 5; ++i) {
            const std::string value = written[i + 1];
            EXPECT_TRUE(std::regex_match(value, literal)) << value << " is not a GLSL float literal";
            const GLfloat read = std::strtof(value.c_str(), nullptr);
            EXPECT_TRUE(sameBits(read, values[i])) << value << " reads back as " << read << ", not " << values[i];
        }
    }
}

TEST(VertexShader, GivesNoneForATransformThatIsNotFinite)
{
    for (const GLfloat bad : {Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN()}) {
        for (int slot = 0; slot < 5; ++slot) {
            GLfloat values[5] = {0.004F, 0.004F, -1, -1, 0};
            values[slot] = bad;
            EXPECT_FALSE(vertexShader(transform(values[0], values[1], values[2], values[3], values[4]).data()))
                << bad << " in place " << slot;
        }
    }
}

} // namespace
