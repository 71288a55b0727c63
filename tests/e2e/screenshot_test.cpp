// The screenshot tool: it shows a window of any size it accepts, and the X
// server and the program that it starts end with it, however it ends.

#include "fractal_session.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const std::vector<std::string> kTool{FRACTAL_SCREENSHOT_PATH};

// A temporary file name, removed at the end of the test.
class ScratchPicture {
public:
    ScratchPicture()
    {
        char name[] = "/tmp/fractal-screenshot-XXXXXX.png";
        const int fd = mkstemps(name, 4);
        if (fd < 0) {
            throw std::runtime_error("cannot create a scratch file");
        }
        close(fd);
        path_ = name;
    }
    ~ScratchPicture() { unlink(path_.c_str()); }
    ScratchPicture(const ScratchPicture&) = delete;
    ScratchPicture& operator=(const ScratchPicture&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(Screenshot, ShowsAWindowLargerThanTheUsualScreen)
{
    const ScratchPicture picture;
    ChildProcess tool({kTool[0], "save", picture.path(), "1400x1150"}, "");
    const std::optional<int> ended = tool.waitForExit(kWindowTimeout + kPictureTimeout + kExitTimeout);
    ASSERT_TRUE(exitedWith(ended, 0)) << "the tool " << describeEnd(ended) << " and said:\n" << tool.output();
    const Image saved = readPng(picture.path());
    ASSERT_EQ(saved.width, 1400);
    ASSERT_EQ(saved.height, 1150);
    const RasterFit fit = fitToRaster(saved, expectedFigure(1400, 1150));
    EXPECT_TRUE(fit.withinAllowance()) << fit.describe();
}

// --check holds a picture to the allowance and, given a reference, to that
// exactly: the page's picture and the window's, both within the allowance,
// differ in two pixels.
TEST(Screenshot, CheckHoldsAPictureToItsReferenceExactly)
{
    const std::string folder = std::string(FIXTURES_DIR) + "/llvmpipe-mesa-22.3.6/";
    const struct {
        std::vector<std::string> pictures;
        int status;
    } cases[] = {
        {{folder + "page-500x500.png"}, 0},
        {{folder + "page-500x500.png", folder + "page-500x500.png"}, 0},
        {{folder + "page-500x500.png", folder + "fractal-500x500.png"}, 1},
        {{folder + "fractal-500x500.png", folder + "fractal-800x500.png"}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command{kTool[0], "check"};
        command.insert(command.end(), c.pictures.begin(), c.pictures.end());
        ChildProcess tool(command, "");
        const std::optional<int> ended = tool.waitForExit(kExitTimeout);
        EXPECT_TRUE(exitedWith(ended, c.status))
            << c.pictures.back() << ": the tool " << describeEnd(ended) << " and said:\n"
            << tool.output();
    }
}

TEST(Screenshot, ItsXServerAndProgramEndWithItWhenItIsKilled)
{
    const ScratchPicture picture;
    ChildProcess tool({kTool[0], "save", picture.path()}, "");
    // Its children: the X server, then the program. No event announces
    // another process's children, so this one wait reads /proc until both
    // are there.
    std::vector<ProcessEntry> children;
    const auto deadline = std::chrono::steady_clock::now() + kWindowTimeout;
    while ((children = childrenOf(tool.pid())).size() < 2 && tool.running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(Milliseconds(10));
    }
    ASSERT_EQ(children.size(), 2U) << "the tool started " << children.size() << " processes; it said:\n"
                                   << tool.output();
    ASSERT_EQ(kill(tool.pid(), SIGKILL), 0);
    ASSERT_FALSE(tool.waitForExit(kExitTimeout) == std::nullopt);

    for (const ProcessEntry& child : children) {
        EXPECT_TRUE(endsWithin(child.pid, kExitTimeout))
            << child.name << " (pid " << child.pid << ") outlived the tool";
    }
}

} // namespace
