#pragma once

// Counts the math library's cos, sin and sincos calls made anywhere in a
// binary that links this (Linux): its definitions stand in for the
// library's, the geometry's calls included, and pass each call on to it.
// It can also record the calls that a piece of work makes, so that they
// can be made again alone: the math library's share of that work.

#include <cstdint>
#include <functional>
#include <vector>

// Angles whose cosine, sine or both have been taken since the start.
long mathEvaluations();

struct MathCall {
    enum class Kind : std::uint8_t { Sincos, Cos, Sin };
    Kind kind;
    double angle;
};

// The calls that `work` makes, in the order made.
std::vector<MathCall> mathCallsOf(const std::function<void()>& work);

// Makes the same calls again, through the library alone (and this counter).
void makeMathCalls(const std::vector<MathCall>& calls);
