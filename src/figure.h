#pragma once

// The figure's fixed facts, each stated once: the window that shows it, the
// world square that the window shows, its colour and its root node. The
// program draws with them and the benchmarks measure with them; the tests
// hold the program to figures of their own (tests/expected.json), so that a
// slip here fails them.

// The window: its title, its size in pixels and its position on the screen.
inline constexpr const char* WINDOW_TITLE = "Fractal";
inline constexpr int WINDOW_WIDTH = 500;
inline constexpr int WINDOW_HEIGHT = 500;
inline constexpr int WINDOW_X = 100;
inline constexpr int WINDOW_Y = 100;

// The world square that fills the window: 0 to WORLD_SIZE on both axes, y up.
inline constexpr double WORLD_SIZE = 100.0;

// The figure's colour, drawn on black.
inline constexpr float FIGURE_RED = 1.0F;
inline constexpr float FIGURE_GREEN = 0.2F;
inline constexpr float FIGURE_BLUE = 0.5F;

// The root node: drawFractal's arguments on every redisplay.
inline constexpr double ROOT_ANGLE = 0.0;
inline constexpr int ROOT_DEPTH = 7;
inline constexpr double ROOT_CENTER_X = 55.0;
inline constexpr double ROOT_CENTER_Y = 50.0;
inline constexpr double ROOT_SIZE = 20.0;
