#pragma once

// Angle steps as the figure takes them. They are deliberately not the exact
// fractions of a turn: the small excess is part of the picture's identity
// (ten steps overshoot a full turn by about 0.0000067 radian).
inline constexpr double ANGLE_STEP = 0.6283192; // a tenth of a turn
inline constexpr double HALF_TURN = 3.141596;   // half a turn, 5 * ANGLE_STEP

// Draws one node of the pentagon figure and, while depth > 0, its five
// children. Must be called inside glBegin(GL_LINES) ... glEnd(): every two
// consecutive glVertex2f calls it makes form one segment.
void drawFractal(double angle, int depth, double centerX, double centerY, double size);
