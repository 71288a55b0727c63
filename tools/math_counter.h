#pragma once

// Counts the math library's cos, sin and sincos calls made anywhere in a
// binary that links this (Linux): its definitions stand in for the
// library's, the geometry's calls included, and pass each call on to it.

// Angles whose cosine, sine or both have been taken since the start.
long mathEvaluations();
