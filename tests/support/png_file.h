// PNG files read back for tests that look at written pictures: snaps, screenshots and icons as their
// pixels, and frames as the colour numbers of the palette.
#pragma once

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/display.h"
#include "support/files.h"

namespace brenix::testing {

struct Picture {
    int width = 0;
    int height = 0;
    int colourType = -1;       // as the file's header gives it (PNG_COLOR_TYPE_PALETTE, ...)
    std::vector<uint8_t> rgba; // 4 bytes a pixel, row after row from the top

    std::array<uint8_t, 4> Rgba(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
    machine::Rgb At(int x, int y) const {
        const std::array<uint8_t, 4> pixel = Rgba(x, y);
        return {pixel[0], pixel[1], pixel[2]};
    }
};

// The picture in a PNG file; nothing when the file is missing or no whole PNG.
inline std::optional<Picture> ReadPng(const std::filesystem::path& path) {
    const std::string bytes = ReadFile(path);
    // The signature and the header chunk, whose colour type follows the width, height and depth.
    constexpr size_t kHeaderEnd = 33;
    constexpr size_t kColourType = 25;
    if (bytes.size() < kHeaderEnd) return std::nullopt;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.colourType = static_cast<uint8_t>(bytes[kColourType]);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

// A 640 x 480 PNG as the colour numbers of the 16-colour palette; nothing when the file is missing, is
// no such picture or holds a colour the palette lacks (or one that is not opaque).
inline std::optional<std::vector<uint8_t>> ReadFramePng(const std::filesystem::path& path) {
    const std::optional<Picture> picture = ReadPng(path);
    if (!picture || picture->width != machine::Display::kWidth ||
        picture->height != machine::Display::kHeight)
        return std::nullopt;
    std::vector<uint8_t> frame(static_cast<size_t>(picture->width) * picture->height);
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            if (picture->Rgba(x, y)[3] != 255) return std::nullopt;
            const machine::Rgb rgb = picture->At(x, y);
            const auto colour =
                std::find_if(machine::kPalette.begin(), machine::kPalette.end(),
                             [&](machine::Rgb c) { return c.r == rgb.r && c.g == rgb.g && c.b == rgb.b; });
            if (colour == machine::kPalette.end()) return std::nullopt;
            frame[static_cast<size_t>(y) * picture->width + x] =
                static_cast<uint8_t>(colour - machine::kPalette.begin());
        }
    }
    return frame;
}

} // namespace brenix::testing
