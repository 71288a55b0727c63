// How much of a redisplay is the program's own work.
//
//   DrawFractal      drawFractal for the root node into a sink that only keeps
//                    the values alive: the routine's own cost.
//   MathFloor        cos and sin alone, at the angles the routine evaluates
//                    (routine:1) and at those a plain evaluation of the
//                    formulas would (routine:0).
//   then, in a real window in a private Xvfb: the real display() against a
//   replay of its recorded vertex stream through the same OpenGL calls (the
//   OpenGL floor), interleaved, with the median ratio of the pairs.

#include "fractal.h"
#include "x_session.h"

#include <GL/freeglut.h> // glutMainLoopEvent
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

// This binary's own build of the geometry, with drawFractal and glVertex2f
// renamed so that it can sit beside the real ones (see CMakeLists.txt).
void benchDrawFractal(double angle, int depth, double centerX, double centerY, double size);
void openWindow(int* argc, char** argv); // src/main.cpp
void display();                          // src/main.cpp

namespace {

struct Vertex {
    float x;
    float y;
};

std::vector<Vertex>* recording = nullptr; // set while recording a stream

constexpr double kRootAngle = 0.0;
constexpr int kRootDepth = 7;
constexpr double kVertices = 3'906'240.0;

// The pass starts of a node: start(f) = (i * ANGLE_STEP) + base, i = 2f + 1.
void starts(double angle, double (&out)[5])
{
    const double base = angle + HALF_TURN;
    for (int f = 0; f < 5; ++f) {
        out[f] = ((2 * f + 1) * ANGLE_STEP) + base;
    }
}

// The angles whose cosine and sine a plain evaluation takes: at every node
// its five child directions and each of its forty vertices.
void plainAngles(double angle, int depth, std::vector<double>& out)
{
    double start[5];
    starts(angle, start);
    for (int f = 0; f < 5; ++f) {
        out.push_back(((f * ANGLE_STEP) * 2.0) + angle);
        for (int j = 0; j < 4; ++j) {
            out.push_back(((j * ANGLE_STEP) * 2.0) + start[f]);
            out.push_back((((j + 1) * ANGLE_STEP) * 2.0) + start[f]);
        }
    }
    for (int f = 0; f < 5 && depth > 0; ++f) {
        plainAngles(start[f], depth - 1, out);
    }
}

// The node angles of the figure, by depth, each distinct value once.
void nodeAngles(double angle, int depth, std::map<int, std::set<double>>& out)
{
    out[depth].insert(angle);
    double start[5];
    starts(angle, start);
    for (int f = 0; f < 5 && depth > 0; ++f) {
        nodeAngles(start[f], depth - 1, out);
    }
}

// The angles whose cosine and sine drawFractal takes: the root's five child
// directions, then the 25 corners of each distinct node angle at each depth.
std::vector<double> routineAngles(double angle, int depth)
{
    std::map<int, std::set<double>> byDepth;
    nodeAngles(angle, depth, byDepth);
    std::size_t nodes = 0;
    for (const auto& [nodeDepth, angles] : byDepth) {
        nodes += angles.size();
    }
    std::vector<double> out;
    out.reserve(5 + (25 * nodes));
    for (int f = 0; f < 5; ++f) {
        out.push_back(((f * ANGLE_STEP) * 2.0) + angle);
    }
    for (const auto& [nodeDepth, angles] : byDepth) {
        for (const double a : angles) {
            double start[5];
            starts(a, start);
            for (const double s : start) {
                for (int j = 0; j < 5; ++j) {
                    out.push_back(((j * ANGLE_STEP) * 2.0) + s);
                }
            }
        }
    }
    return out;
}

void DrawFractal(benchmark::State& state)
{
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        benchDrawFractal(kRootAngle, kRootDepth, 55.0, 50.0, 20.0);
    }
    state.counters["ns_per_vertex"] =
        benchmark::Counter(kVertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(DrawFractal)->Unit(benchmark::kMillisecond);

void MathFloor(benchmark::State& state)
{
    std::vector<double> angles;
    if (state.range(0) == 0) {
        plainAngles(kRootAngle, kRootDepth, angles);
    } else {
        angles = routineAngles(kRootAngle, kRootDepth);
    }
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        for (const double a : angles) {
            const double c = std::cos(a); // the compiler may pair these into one sincos,
            const double s = std::sin(a); // as it may in the routine
            benchmark::DoNotOptimize(c);
            benchmark::DoNotOptimize(s);
        }
    }
    state.counters["evaluations"] = static_cast<double>(angles.size());
    state.counters["ns_per_vertex"] =
        benchmark::Counter(kVertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

    std::vector<Vertex> stream;
    recording = &stream;
    benchDrawFractal(kRootAngle, kRootDepth, 55.0, 50.0, 20.0);
    recording = nullptr;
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
    std::printf("\nIn a 500x500 window (%s), %d interleaved pairs:\n", server.renderer().c_str(), pairs);
    std::printf("  display() + glFinish          median %8.2f ms  (%.2f ns per vertex)\n", median(displayMs),
                median(displayMs) * 1e6 / kVertices);
    std::printf("  OpenGL floor (replay)         median %8.2f ms  (%.2f ns per vertex)\n", median(floorMs),
                median(floorMs) * 1e6 / kVertices);
    std::printf("  display / OpenGL floor        median ratio %.3f\n", median(ratios));
    glutExit(); // let go of the X server before it stops
}

} // namespace

extern "C" void benchVertex2f(GLfloat x, GLfloat y)
{
    if (recording != nullptr) {
        recording->push_back({x, y});
    } else {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}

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
