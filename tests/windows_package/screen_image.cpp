#include "windows_package/screen_image.hpp"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "support/temp_dir.hpp"

namespace kivotos::test {

namespace {

std::uint32_t big_endian_at(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

int shift_of(std::uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
}

void put_big_endian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_big_endian(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put_big_endian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                         static_cast<uInt>(body.size()))));
}

}  // namespace

std::size_t ScreenImage::distinct_colours() const {
    // One bit per 24-bit colour: fast enough to watch the screen while a window comes up.
    std::vector<bool> seen(std::size_t(1) << 24);
    std::size_t count = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const std::size_t colour = (std::size_t(rgb[i]) << 16) | (std::size_t(rgb[i + 1]) << 8) | rgb[i + 2];
        if (!seen[colour]) {
            seen[colour] = true;
            ++count;
        }
    }
    return count;
}

std::optional<PixelBox> differing_box(const ScreenImage& a, const ScreenImage& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return std::nullopt;
    std::optional<PixelBox> box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::size_t at = (std::size_t(y) * a.width + x) * 3;
            if (std::equal(&a.rgb[at], &a.rgb[at] + 3, &b.rgb[at])) continue;
            if (!box) box = PixelBox{x, y, x + 1, y + 1};
            box->left = std::min(box->left, x);
            box->top = std::min(box->top, y);
            box->right = std::max(box->right, x + 1);
            box->bottom = std::max(box->bottom, y + 1);
        }
    return box;
}

std::optional<ScreenImage> read_xwd(const std::filesystem::path& file) {
    const std::string bytes = read_text_file(file);
    if (bytes.size() < 100) return std::nullopt;
    auto field = [&](int index) { return big_endian_at(bytes, static_cast<std::size_t>(index) * 4); };
    const std::uint32_t header_size = field(0), format = field(2), width = field(4), height = field(5);
    const std::uint32_t byte_order = field(7), bits_per_pixel = field(11), bytes_per_line = field(12);
    const std::uint32_t red_mask = field(14), green_mask = field(15), blue_mask = field(16),
                        colours = field(19);
    if (field(1) != 7 || format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24)) return std::nullopt;
    const std::size_t data = std::size_t(header_size) + std::size_t(colours) * 12;
    if (bytes.size() < data + std::size_t(bytes_per_line) * height) return std::nullopt;
    ScreenImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.resize(std::size_t(width) * height * 3);
    const int step = static_cast<int>(bits_per_pixel / 8);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = data + std::size_t(y) * bytes_per_line + std::size_t(x) * step;
            std::uint32_t pixel = 0;
            for (int b = 0; b < step; ++b) {
                const std::uint32_t byte = std::uint8_t(bytes[at + b]);
                pixel |= byte_order == 0 ? byte << (8 * b) : byte << (8 * (step - 1 - b));
            }
            std::uint8_t* out = &image.rgb[(std::size_t(y) * width + x) * 3];
            out[0] = static_cast<std::uint8_t>((pixel & red_mask) >> shift_of(red_mask));
            out[1] = static_cast<std::uint8_t>((pixel & green_mask) >> shift_of(green_mask));
            out[2] = static_cast<std::uint8_t>((pixel & blue_mask) >> shift_of(blue_mask));
        }
    return image;
}

bool write_png(const ScreenImage& image, const std::filesystem::path& file) {
    std::string raw;
    raw.reserve(image.rgb.size() + std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back('\0');  // no filter
        raw.append(reinterpret_cast<const char*>(&image.rgb[std::size_t(y) * image.width * 3]),
                   std::size_t(image.width) * 3);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packed_size);
    std::string header;
    put_big_endian(header, static_cast<std::uint32_t>(image.width));
    put_big_endian(header, static_cast<std::uint32_t>(image.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", "");
    write_text_file(file, png);
    return std::filesystem::file_size(file) == png.size();
}

}  // namespace kivotos::test
