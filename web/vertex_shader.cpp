// The transform goes into the vertex shader as constants rather than
// uniforms: a renderer that runs shaders on the CPU (Chromium's SwiftShader,
// 3.9 million vertices a redisplay) folds them into the code it makes.
// The text is written here by hand into a fixed array: printf's
// floating-point code would add 12 KB to the page's WebAssembly of 25 KB,
// and std::string's 5 KB (Emscripten 3.1.6, Debian 12).

#include "vertex_shader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

constexpr char kScale[] = "const vec2 scale = vec2(";
constexpr char kOffset[] = ");\nconst vec3 offset = vec3(";
constexpr char kComma[] = ", ";
constexpr char kMain[] = R"();
attribute vec2 position;
void main() { gl_Position = vec4((position * scale) + offset.xy, offset.z, 1.0); }
)";

// The longest literal: a sign, ten digits and a point, "e" and -45.
constexpr std::size_t kLiteralLength = 1 + 11 + 1 + 3;
static_assert(sizeof kScale + sizeof kOffset + (3 * sizeof kComma) + sizeof kMain + (5 * kLiteralLength) <=
                  sizeof(VertexSource),
              "room for the whole source");

char* write(char* out, const char* text)
{
    while (*text != '\0') {
        *out++ = *text++;
    }
    return out;
}

// The decimal digits of `number` (>= 0), at least `width` of them.
char* writeDigits(char* out, std::int64_t number, int width)
{
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + (number % 10));
        number /= 10;
    } while (number > 0 || count < width);
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

// `value`, finite, as a GLSL float literal d.ddddddddde-x. Ten significant
// digits are more than the nine that bring any float back unchanged, which
// leaves room for the rounding of the double divisions that find the
// exponent.
char* writeLiteral(char* out, GLfloat value)
{
    double magnitude = std::fabs(static_cast<double>(value));
    int exponent = 0;
    if (magnitude != 0) {
        for (; magnitude >= 10; magnitude /= 10) {
            ++exponent;
        }
        for (; magnitude < 1; magnitude *= 10) {
            --exponent;
        }
    }
    auto digits = static_cast<std::int64_t>(std::llround(magnitude * 1e9));
    if (digits == 10'000'000'000) { // 9.9999999995 and above round up to 10
        digits /= 10;
        ++exponent;
    }
    if (std::signbit(value)) {
        *out++ = '-';
    }
    out = writeDigits(out, digits / 1'000'000'000, 1);
    *out++ = '.';
    out = writeDigits(out, digits % 1'000'000'000, 9);
    *out++ = 'e';
    if (exponent < 0) {
        *out++ = '-';
    }
    return writeDigits(out, std::abs(exponent), 1);
}

} // namespace

std::optional<VertexSource> vertexShader(const GLfloat* transform)
{
    const GLfloat scale[] = {transform[0], transform[5]};
    const GLfloat offset[] = {transform[12], transform[13], transform[14]};
    for (const GLfloat value : {scale[0], scale[1], offset[0], offset[1], offset[2]}) {
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
    }
    VertexSource source{};
    char* out = write(source.data(), kScale);
    out = write(writeLiteral(out, scale[0]), kComma);
    out = write(writeLiteral(out, scale[1]), kOffset);
    out = write(writeLiteral(out, offset[0]), kComma);
    out = write(writeLiteral(out, offset[1]), kComma);
    write(writeLiteral(out, offset[2]), kMain);
    return source;
}
