#include "hosts/common/frame_png.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/atomic_file.h"

namespace brenix::hosts {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;

// The frame as the bytes of a PNG file. Made in memory and then put in place whole: the library's own
// file writer would remove the target on a failure, and write into whatever stands at the path.
Result<std::string> EncodePng(const std::string& path, const Frame& frame) {
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight) {
        return Error{"cannot write " + path + ": a frame must be 640 x 480 pixels"};
    }
    png_color colormap[16];
    for (size_t i = 0; i < machine::kPalette.size(); ++i) {
        colormap[i] = {machine::kPalette[i].r, machine::kPalette[i].g, machine::kPalette[i].b};
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    png_alloc_size_t size = 0;
    std::string bytes;
    bool made = png_image_write_get_memory_size(image, size, 0, frame.data(), kWidth, colormap) != 0;
    if (made) {
        bytes.resize(size);
        made = png_image_write_to_memory(&image, bytes.data(), &size, 0, frame.data(), kWidth, colormap) != 0;
    }
    if (!made) {
        Error error{"cannot write " + path + ": " + image.message};
        png_image_free(&image);
        return error;
    }
    bytes.resize(size);
    return bytes;
}

} // namespace

Status WriteFramePng(const std::string& path, const Frame& frame) {
    const Result<std::string> bytes = EncodePng(path, frame);
    if (!bytes) return bytes.error();
    return ReplaceOutputFile(path, *bytes);
}

Status WriteNewFramePng(const std::string& path, const Frame& frame) {
    const Result<std::string> bytes = EncodePng(path, frame);
    if (!bytes) return bytes.error();
    ReplaceOptions options;
    options.mustBeNew = true;
    return ReplaceOutputFile(path, *bytes, options);
}

} // namespace brenix::hosts
