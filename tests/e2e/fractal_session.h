#pragma once

#include "x_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Key {
    KeySym sym;
    const char* name;
};

// Keys other than Escape. Character keys reach the program's handler and are
// ignored; arrow, function, Home and page keys have no handler at all.
extern const Key kIgnoredKeys[24];

// The real program running in a private X server, with its window found.
// Each test starts its own.
class FractalSession : public testing::Test {
protected:
    void start(const std::vector<std::string>& args = {});

    const PrivateXServer& server() const { return *server_; }
    WindowId window() const { return window_; }
    ChildProcess& program() { return *program_; }

    // The committed reference picture for a window of this size.
    const Image& reference(int width, int height);
    // The window's picture once it equals the reference, or the last one seen.
    Image waitForReference(int width, int height);
    // Whether the window comes to show the reference: exactly on the renderer
    // the reference was made with, within the picture tolerance on any other.
    bool showsReference(int width, int height);
    void expectReferencePicture(int width, int height)
    {
        EXPECT_TRUE(showsReference(width, height)) << "the window differs from the reference picture";
    }

private:
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<ChildProcess> program_;
    WindowId window_ = 0;
    std::optional<bool> referenceRenderer_; // whether this server renders as the references were made
    std::map<std::pair<int, int>, Image> references_;
};
