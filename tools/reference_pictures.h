#pragma once

// The committed reference pictures (tests/fixtures/<driver>-mesa-<version>/):
// which of them a renderer drew, and how far a picture is from one. The
// end-to-end tests and the screenshot tool (for the web page's tests) find
// and compare them here, the one way.

#include "image.h"

#include <optional>
#include <string>

// The folder's name for a renderer, as rendererIdentity() (renderer.h)
// names it: "llvmpipe Mesa 22.3.6" draws the pictures of llvmpipe-mesa-22.3.6/.
std::string referenceFolderName(const std::string& rendererIdentity);

// The path of the reference picture `name` ("fractal-500x500.png",
// "page-500x500.png") for the renderer, whether or not it exists.
std::string referencePath(const std::string& rendererIdentity, const std::string& name);

// The same path, or nothing where no such picture was committed.
std::optional<std::string> referencePicture(const std::string& rendererIdentity, const std::string& name);

// How many pixels of two pictures differ in colour; all of the first's if
// their sizes differ.
long differingPixels(const Image& picture, const Image& reference);
