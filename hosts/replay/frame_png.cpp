/*
 * Turns the display into a frame of colour numbers and writes such a frame as a palette PNG.
 * CaptureFrame copies the graphics pixels or draws the text screen glyph by glyph; WriteFramePng
 * encodes in memory first and touches the target only once the encoding has succeeded.
 */
#include "hosts/replay/frame_png.h"

#include <png.h>

#include <cstring>

#include "platform/atomic_file.h"
#include "platform/charset.h"

namespace brenix::replay {
namespace {

constexpr int kWidth = platform::Display::kWidth;
constexpr int kHeight = platform::Display::kHeight;
constexpr uint8_t kTextColour = 7;

} // namespace

Frame GraphicsPixels(const platform::Display& display) {
    return Frame(display.pixels.begin(), display.pixels.end());
}

Frame CaptureFrame(const platform::Display& display) {
    if (display.mode == platform::DisplayMode::Graphics) return GraphicsPixels(display);
    Frame frame(static_cast<size_t>(kWidth) * kHeight, 0);
    for (int row = 0; row < platform::Display::kTextRows; ++row) {
        for (int column = 0; column < platform::Display::kTextColumns; ++column) {
            const auto& glyph = platform::kCharset[display.TextAt(row, column)];
            for (int y = 0; y < 16; ++y) {
                // Points at the cell's left edge on glyph line y; column 79 starts at pixel 632,
                // so its 8 pixels end exactly at the row's end.
                uint8_t* line =
                    &frame[(static_cast<size_t>(row) * 16 + y) * kWidth + static_cast<size_t>(column) * 8];
                for (int x = 0; x < 8; ++x) {
                    if (glyph[y] & (0x80 >> x)) line[x] = kTextColour;
                }
            }
        }
    }
    return frame;
}

Status WriteFramePng(const std::string& path, const Frame& frame) {
    // libpng gets a bare pointer with no length and reads 640 * 480 = 307200 bytes from it, so a
    // shorter frame must be stopped here.
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight) {
        return Error{"cannot write " + path + ": a frame must be 640 x 480 pixels"};
    }
    png_color colormap[16];
    // The colour map has room for 16 entries and colormap_entries promises libpng all of them, so
    // kPalette must have exactly that many.
    for (size_t i = 0; i < platform::kPalette.size(); ++i) {
        colormap[i] = {platform::kPalette[i].r, platform::kPalette[i].g, platform::kPalette[i].b};
    }
    png_image image;
    // libpng expects the structure zeroed before its version is set; leftover stack bytes would be
    // taken for its internal pointer.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    // Made in memory and then put in place whole: the library's own file writer would remove the
    // target on a failure, and write into whatever stands at the path.
    png_alloc_size_t size = 0;
    // A first pass that only measures: size receives the number of bytes the PNG needs, so the
    // buffer can be allocated before the real write.
    if (!png_image_write_get_memory_size(image, size, 0, frame.data(), kWidth, colormap)) {
        Error error{"cannot write " + path + ": " + image.message};
        png_image_free(&image);
        return error;
    }
    std::string bytes(size, '\0');
    // On entry size is the buffer's capacity, on return the bytes written; the resize below trims
    // the string to that.
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, frame.data(), kWidth, colormap)) {
        Error error{"cannot write " + path + ": " + image.message};
        png_image_free(&image);
        return error;
    }
    bytes.resize(size);
    return ReplaceOutputFile(path, bytes);
}

} // namespace brenix::replay
