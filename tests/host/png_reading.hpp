// Reading the PNG files the captures write, as RGB pixels.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace hosttest {

// The picture in a PNG file as 0xRRGGBB pixels, empty when it is not a 320 x 400 image.
inline std::vector<std::uint32_t> readPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const bool ok = image.width == 320 && image.height == 400 &&
                    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    png_image_free(&image);
    if (!ok) {
        return {};
    }
    std::vector<std::uint32_t> pixels(320 * 400);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    }
    return pixels;
}

}  // namespace hosttest
