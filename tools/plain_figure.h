#pragma once

// The figure evaluated plainly, apart from the program's geometry: the
// formulas in the order written, with the angle constants that the figure
// must take (expected.h), every cosine and sine taken afresh where
// a formula uses it, every product and sum rounded on its own whatever the
// compiler's flags. The program's stream must equal this one bit for bit.

#include "vertex_recorder.h"

#include <vector>

// `fused` evaluates each product followed by a sum as one fused
// multiply-add instead, as a compiler that contracts expressions would.
std::vector<Vertex> drawPlainly(const Node& node = kRootNode, bool fused = false);
