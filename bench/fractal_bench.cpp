// How much of a redisplay is the program's own work.
//
//   DrawFractal      drawFractal for the root node, its vertices counted by
//                    the test recorder and dropped: the routine's own cost.
//   MathFloor        cos and sin alone, at the angles the routine evaluates
//                    (routine:1) and at those a plain evaluation of the
//                    formulas would (routine:0). Both lists come from the
//                    plain evaluation, whose stream plain_evaluation_test
//                    holds to the routine's bit for bit.
//   then, in a real window in a private Xvfb: the program's own display()
//   against a replay of its recorded vertex stream through the same OpenGL
//   calls (the OpenGL floor), interleaved, with the median ratio of the pairs.
//
// The recorder stands in for libGL's glVertex2f and passes vertices on to it
// while not recording, so display() and the replay both reach OpenGL the
// same way.

#include "plain_figure.h"
#include "x_session.h"

#include <GL/freeglut.h> // glutMainLoopEvent
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <vector>

void openWindow(int* argc, char** argv); // src/main.cpp
void display();                          // src/main.cpp

namespace {

// The angles whose cosine and sine the routine takes: for each distinct node
// angle, the node's five child directions and the five corners of each pass.
std::vector<double> routineAngles(const PlainFigure& plain)
{
    std::vector<double> out;
    std::set<double> seen;
    for (std::size_t node = 0; node < plain.nodeAngles.size(); ++node) {
        if (!seen.insert(plain.nodeAngles[node]).second) {
            continue;
        }
        // Per pass: the direction, then the vertex angles of corners 0-1,
        // 1-2, 2-3 and 3-4.
        const double* pass = &plain.angles[node * PlainFigure::kAnglesPerNode];
        constexpr int kTaken[] = {0, 1, 2, 4, 6, 8};
        for (int f = 0; f < 5; ++f, pass += 9) {
            std::transform(std::begin(kTaken), std::end(kTaken), std::back_inserter(out),
                           [pass](int at) { return pass[at]; });
        }
    }
    return out;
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
    const PlainFigure plain = drawPlainly();
    const std::vector<double> angles = state.range(0) == 0 ? plain.angles : routineAngles(plain);
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        for (const double a : angles) {
            double c = std::cos(a); // the compiler may pair these into one sincos,
            double s = std::sin(a); // as it may in the routine
            benchmark::DoNotOptimize(c);
            benchmark::DoNotOptimize(s);
        }
    }
    state.counters["evaluations"] = static_cast<double>(angles.size());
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
    glColor3f(1.0F, 0.2F, 0.5F);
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
    std::printf("\nIn a 500x500 window (%s), %d interleaved pairs:\n", server.renderer().c_str(), pairs);
    std::printf("  display() + glFinish          median %8.2f ms  (%.2f ns per vertex)\n", median(displayMs),
                perVertex(median(displayMs)));
    std::printf("  OpenGL floor (replay)         median %8.2f ms  (%.2f ns per vertex)\n", median(floorMs),
                perVertex(median(floorMs)));
    std::printf("  display / OpenGL floor        median ratio %.3f\n", median(ratios));
    std::printf("  stack used by drawFractal     %zu bytes\n", stackBytes());
    glutExit(); // let go of the X server before it stops
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareWithOpenGlFloor(15);
    return 0;
}
