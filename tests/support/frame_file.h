// PNG pictures of the frame read back into colour numbers, for tests that look at written frames.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/display.h"
#include "support/files.h"

namespace brenix::testing {

// A 640 x 480 PNG as the colour numbers of the 16-colour palette; nothing when the file is missing, is
// no such picture or holds a colour the palette lacks.
inline std::optional<std::vector<uint8_t>> ReadFramePng(const std::filesystem::path& path) {
    constexpr int kWidth = machine::Display::kWidth;
    constexpr int kHeight = machine::Display::kHeight;
    const std::string bytes = ReadFile(path);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (image.width != kWidth || image.height != kHeight ||
        !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < frame.size(); ++i) {
        const auto colour =
            std::find_if(machine::kPalette.begin(), machine::kPalette.end(), [&](machine::Rgb c) {
                return c.r == rgb[3 * i] && c.g == rgb[3 * i + 1] && c.b == rgb[3 * i + 2];
            });
        if (colour == machine::kPalette.end()) return std::nullopt;
        frame[i] = static_cast<uint8_t>(colour - machine::kPalette.begin());
    }
    return frame;
}

} // namespace brenix::testing
