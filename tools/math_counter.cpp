/*
 * Defines cos, sin and sincos itself, so that calls bound to those names arrive here, are noted by
 * counted and go on to the library through pointers from dlsym. One running total covers all three
 * functions. While mathCallsOf runs its work, each call also joins a list that makeMathCalls can
 * replay; the replay takes the same route and so raises the total again.
 */
#include "math_counter.h"

#include <dlfcn.h>

namespace {
using Sincos = void (*)(double, double*, double*);
using Unary = double (*)(double);
// RTLD_NEXT searches after the object that holds this code; calling sincos by name would only come
// back to the definition below, without end.
const auto librarySincos = reinterpret_cast<Sincos>(dlsym(RTLD_NEXT, "sincos"));
const auto libraryCos = reinterpret_cast<Unary>(dlsym(RTLD_NEXT, "cos"));
const auto librarySin = reinterpret_cast<Unary>(dlsym(RTLD_NEXT, "sin"));
long evaluations = 0;
std::vector<MathCall>* recording = nullptr; // while mathCallsOf runs

void counted(MathCall::Kind kind, double angle)
{
    ++evaluations;
    if (recording != nullptr) {
        recording->push_back({kind, angle});
    }
}
} // namespace

long mathEvaluations() { return evaluations; }

std::vector<MathCall> mathCallsOf(const std::function<void()>& work)
{
    std::vector<MathCall> calls;
    recording = &calls;
    work();
    // Cleared before the list is handed over: later calls are still counted, but no longer
    // recorded.
    recording = nullptr;
    return calls;
}

extern "C" {
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name): the library's own names
void sincos(double angle, double* sine, double* cosine)
{
    counted(MathCall::Kind::Sincos, angle);
    librarySincos(angle, sine, cosine);
}
double cos(double angle)
{
    counted(MathCall::Kind::Cos, angle);
    return libraryCos(angle);
}
double sin(double angle)
{
    counted(MathCall::Kind::Sin, angle);
    return librarySin(angle);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
}

// After the stand-ins above, so that these calls go through them too.
void makeMathCalls(const std::vector<MathCall>& calls)
{
    volatile double kept = 0.0; // each result is used, so no call can be left out
    for (const MathCall& call : calls) {
        switch (call.kind) {
        case MathCall::Kind::Sincos: {
            double s = 0.0;
            double c = 0.0;
            sincos(call.angle, &s, &c);
            kept = s + c;
            break;
        }
        case MathCall::Kind::Cos:
            kept = cos(call.angle);
            break;
        case MathCall::Kind::Sin:
            kept = sin(call.angle);
            break;
        }
    }
    static_cast<void>(kept);
}
