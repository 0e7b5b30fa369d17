#pragma once
// The virtual display's screen (an XWD image that Xvfb keeps in a file) read into RGB
// pixels, and written out as PNG for a person to look at.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kivotos::test {

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3

    // How many different colours the image holds (a bare screen has one or two).
    std::size_t distinct_colours() const;
};

// The smallest rectangle that holds every pixel in which two images of one size differ
// (right and bottom exclusive); nothing when they are equal or of different sizes.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};
std::optional<PixelBox> differing_box(const ScreenImage& a, const ScreenImage& b);

// Nothing when the file is not a 24/32-bit ZPixmap XWD image.
std::optional<ScreenImage> read_xwd(const std::filesystem::path& file);
bool write_png(const ScreenImage& image, const std::filesystem::path& file);

}  // namespace kivotos::test
