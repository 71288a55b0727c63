#pragma once

// The figure evaluated plainly, apart from the program's geometry: the
// formulas in the order written, every cosine and sine taken afresh where
// a formula uses it, every product and sum rounded on its own whatever the
// compiler's flags. The program's stream must equal this one bit for bit.

#include "vertex_recorder.h"

#include <vector>

struct PlainFigure {
    std::vector<Vertex> stream;
    // Node by node, each once its subtree is done: the node's angle, and the
    // 45 angles whose cosine and sine it takes (per pass, the child's
    // direction, then the pass's eight vertex angles).
    std::vector<double> nodeAngles;
    std::vector<double> angles;
    static constexpr std::size_t kAnglesPerNode = 45; // five passes of nine
};

// `fused` evaluates each product followed by a sum as one fused
// multiply-add instead, as a compiler that contracts expressions would.
PlainFigure drawPlainly(const Node& node = kRootNode, bool fused = false);
