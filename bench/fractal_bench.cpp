// How much of a redisplay is the program's own work.
//
//   DrawFractal      drawFractal for the root node, its vertices counted by
//                    the test recorder and dropped: the routine's own cost.
//   MathFloor        the math library's calls of one redisplay made again
//                    alone, as recorded: drawFractal's (routine:1) and
//                    those of a plain evaluation of the formulas (routine:0).
//   then the number of cos and sin evaluations that one redisplay really
//   makes, counted, and, in a real window in a private Xvfb, the program's
//   own display() against a replay of its recorded vertex stream through the
//   same OpenGL calls (the OpenGL floor), interleaved, with the median ratio
//   of the pairs.
//
// The recorder stands in for libGL's glVertex2f and passes vertices on to it
// while not recording, so display() and the replay both reach OpenGL the
// same way.

#include "figure.h"
#include "fractal.h"
#include "math_counter.h"
#include "plain_figure.h"
#include "renderer.h"
#include "vertex_recorder.h"
#include "x_server.h"

#include <GL/freeglut.h> // glutMainLoopEvent
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

void openWindow(int* argc, char** argv); // src/main.cpp
void display();                          // src/main.cpp

namespace {

// The math library's calls of one redisplay: drawFractal's own, or those of
// a plain evaluation of the formulas.
std::vector<MathCall> callsOfOneRedisplay(bool plain)
{
    if (plain) {
        return mathCallsOf([] { drawPlainly(); });
    }
    return mathCallsOf([] { countVertices(); });
}

void setVertexCounter(benchmark::State& state)
{
    state.counters["vertices"] =
        benchmark::Counter(static_cast<double>(kRootVertexCount), benchmark::Counter::kIsIterationInvariantRate);
}

void DrawFractal(benchmark::State& state)
{
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        benchmark::DoNotOptimize(countVertices());
    }
    setVertexCounter(state);
}
BENCHMARK(DrawFractal)->Unit(benchmark::kMillisecond);

void MathFloor(benchmark::State& state)
{
    const std::vector<MathCall> calls = callsOfOneRedisplay(state.range(0) == 0);
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        makeMathCalls(calls);
    }
    state.counters["calls"] = static_cast<double>(calls.size());
    setVertexCounter(state);
}
// Arg 0: as many as a plain evaluation makes; 1: as many as drawFractal makes.
BENCHMARK(MathFloor)->ArgName("routine")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

template <typename Draw> double millisecondsOf(Draw draw)
{
    const auto begin = std::chrono::steady_clock::now();
    draw();
    glFinish(); // wait until OpenGL has really drawn
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// The OpenGL floor: display()'s calls with the vertices already computed.
void replay(const std::vector<Vertex>& stream)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(FIGURE_RED, FIGURE_GREEN, FIGURE_BLUE);
    glBegin(GL_LINES);
    for (const Vertex& v : stream) {
        glVertex2f(v.x, v.y);
    }
    glEnd();
    glFlush();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// display() against the OpenGL floor in the program's own window.
void compareWithOpenGlFloor(int pairs)
{
    // Asked before the window's context is current: a thread can have one
    // current context only, GLX's or EGL's.
    const std::string renderer = rendererName();
    const PrivateXServer server;
    setenv("DISPLAY", server.name().c_str(), 1);
    int argc = 1;
    char name[] = "fractal_bench";
    char* argv[] = {name, nullptr};
    openWindow(&argc, argv);
    glutDisplayFunc(display);
    glutMainLoopEvent(); // map the window

    const std::vector<Vertex> stream = recordStream();
    const auto floor = [&stream] { replay(stream); };

    millisecondsOf(display); // warm up both paths
    millisecondsOf(floor);
    std::vector<double> displayMs;
    std::vector<double> floorMs;
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        // Alternate which goes first so that neither always follows the other.
        const bool displayFirst = i % 2 == 0;
        const double first = displayFirst ? millisecondsOf(display) : millisecondsOf(floor);
        const double second = displayFirst ? millisecondsOf(floor) : millisecondsOf(display);
        displayMs.push_back(displayFirst ? first : second);
        floorMs.push_back(displayFirst ? second : first);
        ratios.push_back(displayMs.back() / floorMs.back());
    }
    const auto perVertex = [](double ms) { return ms * 1e6 / static_cast<double>(kRootVertexCount); };
    std::printf("\nIn a 500x500 window (%s), %d interleaved pairs:\n", renderer.c_str(), pairs);
    std::printf("  display() + glFinish          median %8.2f ms  (%.2f ns per vertex)\n", median(displayMs),
                perVertex(median(displayMs)));
    std::printf("  OpenGL floor (replay)         median %8.2f ms  (%.2f ns per vertex)\n", median(floorMs),
                perVertex(median(floorMs)));
    std::printf("  display / OpenGL floor        median ratio %.3f\n", median(ratios));
    std::printf("  stack used by drawFractal     %zu bytes\n", stackBytes());
    glutExit(); // let go of the X server before it stops
}

} // namespace

// The cos and sin evaluations of one redisplay, counted as they are made.
void countEvaluations()
{
    const long before = mathEvaluations();
    countVertices();
    const long routine = mathEvaluations() - before;
    std::printf("\ncos/sin evaluations in one redisplay: %ld counted (a plain evaluation: %zu)\n", routine,
                callsOfOneRedisplay(true).size());
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    countEvaluations();
    compareWithOpenGlFloor(15);
    return 0;
}
