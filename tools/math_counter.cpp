#include "math_counter.h"

#include <dlfcn.h>

namespace {
using Sincos = void (*)(double, double*, double*);
using Unary = double (*)(double);
const auto librarySincos = reinterpret_cast<Sincos>(dlsym(RTLD_NEXT, "sincos"));
const auto libraryCos = reinterpret_cast<Unary>(dlsym(RTLD_NEXT, "cos"));
const auto librarySin = reinterpret_cast<Unary>(dlsym(RTLD_NEXT, "sin"));
long evaluations = 0;
} // namespace

long mathEvaluations() { return evaluations; }

extern "C" {
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name): the library's own names
void sincos(double angle, double* sine, double* cosine)
{
    ++evaluations;
    librarySincos(angle, sine, cosine);
}
double cos(double angle)
{
    ++evaluations;
    return libraryCos(angle);
}
double sin(double angle)
{
    ++evaluations;
    return librarySin(angle);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
}
