/*
 * Turns the display into a frame of one palette index per pixel and writes frames as PNG files.
 * CaptureFrame copies the graphics pixels or paints the text screen, and ShownPicture adds the
 * pointer to that copy. Both file writers go through WritePng, which checks the size, sets up the
 * image and palette, and leaves the output call to the function it is given.
 */
#include "platform/frame_png.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "platform/pointer_arrow.h"

namespace brenix::platform {
namespace {

constexpr int kWidth = Display::kWidth;
constexpr int kHeight = Display::kHeight;
constexpr uint8_t kTextColour = 7;

} // namespace

Frame GraphicsPixels(const Display& display) {
    return Frame(display.pixels.begin(), display.pixels.end());
}

Frame CaptureFrame(const Display& display) {
    if (display.mode == DisplayMode::Graphics) return GraphicsPixels(display);
    // Text fills only 25 x 16 = 400 pixel rows; the 80 below keep this 0.
    Frame frame(static_cast<size_t>(kWidth) * kHeight, 0);
    for (int row = 0; row < Display::kTextRows; ++row) {
        for (int column = 0; column < Display::kTextColumns; ++column) {
            const auto& glyph = kCharset[display.TextAt(row, column)];
            for (int y = 0; y < 16; ++y) {
                // The first pixel of the cell on pixel row y: row 1, column 2, y = 3 gives (16 +
                // 3) * 640 + 16 = 12176.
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

Frame ShownPicture(const Display& display, const MouseDriver& mouse) {
    Frame picture = CaptureFrame(display);
    if (mouse.PointerVisible()) DrawArrow(picture.data(), kWidth, mouse.X(), mouse.Y(), 0, 15);
    return picture;
}

namespace {

// Writes the frame through `write`, which libpng's simplified writer is given with the image set up.
template <typename Write> Status WritePng(const std::string& path, const Frame& frame, Write write) {
    // libpng gets only a pointer and a row length, so a shorter frame would be read past its end.
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight) {
        return Error{"cannot write " + path + ": a frame must be 640 x 480 pixels"};
    }
    png_color colormap[16];
    for (size_t i = 0; i < kPalette.size(); ++i) {
        colormap[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
    }
    png_image image;
    // libpng's simplified interface expects a zeroed structure with its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    if (!write(image, colormap)) {
        Error error{"cannot write " + path + ": " + image.message};
        png_image_free(&image);
        return error;
    }
    return Ok();
}

} // namespace

Status WriteFramePng(const std::string& path, const Frame& frame) {
    return WritePng(path, frame, [&](png_image& image, const png_color* colormap) {
        return png_image_write_to_file(&image, path.c_str(), 0, frame.data(), kWidth, colormap) != 0;
    });
}

Status WriteNewFramePng(const std::string& path, const Frame& frame) {
    // O_EXCL makes the open fail when the path already exists, so an earlier picture is never
    // overwritten; WriteFramePng replaces it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return SystemError("cannot write " + path, errno);
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // Saved at once, since close and unlink may change errno.
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return SystemError("cannot write " + path, error);
    }
    Status written = WritePng(path, frame, [&](png_image& image, const png_color* colormap) {
        return png_image_write_to_stdio(&image, file, 0, frame.data(), kWidth, colormap) != 0;
    });
    // fflush hands the buffered bytes to the system before fsync asks for them to reach the disk;
    // the other order would miss them.
    const bool flushed = std::fflush(file) == 0 && ::fsync(fd) == 0;
    const int error = errno;
    // fclose stands first in the condition so that it runs even after a failure; it also closes
    // fd. The earliest error is the one reported: writing, then flushing, then closing.
    if (std::fclose(file) != 0 && written && flushed) written = SystemError("cannot write " + path, errno);
    if (written && !flushed) written = SystemError("cannot write " + path, error);
    // A half-written picture is no picture: the number stays free for the next try.
    if (!written) ::unlink(path.c_str());
    return written;
}

} // namespace brenix::platform
