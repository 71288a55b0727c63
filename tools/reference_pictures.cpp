/*
 * Maps a renderer's identity to a folder under FIXTURES_DIR, finds a picture there by trying to
 * open it, and counts the unequal pixels of two images.
 */
#include "reference_pictures.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <numeric>

std::string referenceFolderName(const std::string& rendererIdentity)
{
    std::string name(rendererIdentity.size(), ' ');
    std::transform(rendererIdentity.begin(), rendererIdentity.end(), name.begin(),
                   [](unsigned char c) { return c == ' ' ? '-' : static_cast<char>(std::tolower(c)); });
    return name;
}

std::string referencePath(const std::string& rendererIdentity, const std::string& name)
{
    return std::string(FIXTURES_DIR) + "/" + referenceFolderName(rendererIdentity) + "/" + name;
}

std::optional<std::string> referencePicture(const std::string& rendererIdentity, const std::string& name)
{
    std::string path = referencePath(rendererIdentity, name);
    // An empty identity gives an empty folder name, so the path would point into FIXTURES_DIR
    // itself; it counts as no picture.
    if (rendererIdentity.empty() || !std::ifstream(path).good()) {
        return std::nullopt;
    }
    return path;
}

long differingPixels(const Image& picture, const Image& reference)
{
    if (picture.width != reference.width || picture.height != reference.height) {
        return static_cast<long>(picture.pixels.size());
    }
    // Adds 1 for each unequal pair: 0 + 1 + 0 = 1 when the second of three pixels differs. The
    // walk goes by the first picture's length alone, hence the size check before it.
    return std::inner_product(picture.pixels.begin(), picture.pixels.end(), reference.pixels.begin(), 0L, std::plus<>(),
                              std::not_equal_to<>());
}
