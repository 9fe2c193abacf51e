// mkicon: cuts a rectangle out of a PNG picture, centres it on a transparent square and scales that
// down to an icon of N x N pixels. Each icon pixel is the area-weighted mean of the picture pixels it
// covers (colours weighted by their opacity), so thin lines fade instead of vanishing or aliasing.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/command_line.h"
#include "base/process_setup.h"
#include "base/result.h"
#include "base/version.h"

namespace {

constexpr const char* kUsage = "usage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n"
                               "       mkicon --help\n";

constexpr const char* kHelp =
    "\n"
    "Makes a square icon from a PNG picture: the rectangle of --crop (inclusive corners; default the\n"
    "whole picture) is centred on a transparent square as wide as its longer side, which is scaled\n"
    "to N x N pixels. Each icon pixel is the mean of the picture pixels it covers.\n"
    "\n"
    "Options:\n"
    "  --crop X1,Y1,X2,Y2  the rectangle to keep, from the top-left to the bottom-right pixel\n"
    "  --size N            the width and height of the icon (1-1024)\n"
    "  -o, --output FILE   the icon to write (default icon.png); it is written whole under a\n"
    "                      temporary name beside it and then renamed\n"
    "  -h, --help          show this help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, 2 for bad arguments.\n";

// Four floats a pixel (red, green, blue, alpha), rows from the top without padding, so pixel (x,
// y) starts at (y * width + x) * 4. Code that fills `rgba` has to keep its size at width * height
// * 4.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> rgba; // premultiplied by alpha, 0..1
};

// Both corners belong to the rectangle, so it is x2 - x1 + 1 pixels wide; the defaults make it
// empty.
struct Rect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
};

// Takes the whole text or fails: from_chars stops at the first character it cannot use, so "12x"
// leaves `end` short of the text's end. A number too large for an int comes back as an error code.
bool ParseInt(std::string_view text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Cuts one number after another off the front. The first three must end at a comma and the fourth
// takes all that is left, so "1,2,3,4,5" fails on "4,5". On failure `rect` may already hold some
// of the numbers. Whether the corners lie inside the picture is left to main, which knows its size
// only after reading it.
bool ParseRect(std::string_view text, Rect& rect) {
    int* parts[4] = {&rect.x1, &rect.y1, &rect.x2, &rect.y2};
    for (int i = 0; i < 4; ++i) {
        const size_t comma = i < 3 ? text.find(',') : text.size();
        if (comma == std::string_view::npos || !ParseInt(text.substr(0, comma), *parts[i])) return false;
        text.remove_prefix(i < 3 ? comma + 1 : comma);
    }
    return rect.x1 >= 0 && rect.y1 >= 0 && rect.x2 >= rect.x1 && rect.y2 >= rect.y1;
}

brenix::Result<Picture> ReadPicture(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return brenix::Error{"cannot read " + path + ": " + image.message, 0};
    }
    // Set after the header is read and before the pixels are: libpng then converts whatever the
    // file holds to 8-bit RGBA, and PNG_IMAGE_SIZE counts four bytes a pixel, as the loop below
    // expects.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        // The message lives inside `image`, so it is copied before the image is released.
        std::string problem = image.message;
        png_image_free(&image);
        return brenix::Error{"cannot read " + path + ": " + problem, 0};
    }
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); i += 4) {
        // A red of 255 with an alpha of 51 is stored as 1.0 * 0.2 = 0.2, so a nearly clear pixel
        // adds little colour to a mean.
        const float alpha = static_cast<float>(bytes[i + 3]) / 255.0f;
        for (size_t k = 0; k < 3; ++k)
            picture.rgba[i + k] = static_cast<float>(bytes[i + k]) / 255.0f * alpha;
        picture.rgba[i + 3] = alpha;
    }
    return picture;
}

// The rectangle centred on a transparent square as wide as its longer side.
Picture CropToSquare(const Picture& picture, const Rect& rect) {
    const int width = rect.x2 - rect.x1 + 1;
    const int height = rect.y2 - rect.y1 + 1;
    Picture square;
    square.width = square.height = std::max(width, height);
    // Zero in all four channels is full transparency, so the margins need no more work.
    square.rgba.assign(static_cast<size_t>(square.width) * square.height * 4, 0.0f);
    // An odd difference puts the spare pixel at the right or the bottom: a 5 x 2 rectangle gets
    // top = 3 / 2 = 1, one clear row above it and two below.
    const int left = (square.width - width) / 2;
    const int top = (square.height - height) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t from = (static_cast<size_t>(rect.y1 + y) * picture.width + rect.x1 + x) * 4;
            const size_t to = (static_cast<size_t>(top + y) * square.width + left + x) * 4;
            for (size_t k = 0; k < 4; ++k)
                square.rgba[to + k] = picture.rgba[from + k];
        }
    }
    return square;
}

// How much of source pixel `from` (of `source` pixels) falls into target pixel `to` (of `target`),
// as a share of the target pixel: each row sums to 1.
std::vector<std::vector<float>> Weights(int source, int target) {
    std::vector<std::vector<float>> weights(static_cast<size_t>(target),
                                            std::vector<float>(static_cast<size_t>(source), 0.0f));
    // The width of a target pixel, measured in source pixels. For 3 source pixels and 2 targets it
    // is 1.5: target 0 covers 0 to 1.5 and gets the weights 0.667, 0.333, 0; target 1 covers 1.5
    // to 3 and gets 0, 0.333, 0.667. When enlarging, it is below 1 and a target may lie within a
    // single source pixel, whose weight is then 1.
    const double step = static_cast<double>(source) / target;
    for (int to = 0; to < target; ++to) {
        const double begin = to * step;
        const double end = begin + step;
        // Truncating `begin` finds the first source pixel touched. The test against `source` keeps
        // the index in range should rounding carry `end` slightly past the last pixel.
        for (int from = static_cast<int>(begin); from < source && from < end; ++from) {
            const double overlap = std::min<double>(from + 1, end) - std::max<double>(from, begin);
            weights[static_cast<size_t>(to)][static_cast<size_t>(from)] = static_cast<float>(overlap / step);
        }
    }
    return weights;
}

// The square scaled to size x size: rows first, then columns.
Picture Scale(const Picture& square, int size) {
    // One table serves both passes because the picture is as high as it is wide; a picture that is
    // not square would need a second one. A source pixel's share in an icon pixel is the product
    // of its column weight and its row weight, so two passes give the same mean as one sum over
    // the whole area, with far fewer additions.
    const auto weights = Weights(square.width, size);
    // The halfway picture: already `size` pixels wide, still as high as the square.
    std::vector<float> rows(static_cast<size_t>(size) * square.height * 4, 0.0f);
    for (int y = 0; y < square.height; ++y) {
        for (int to = 0; to < size; ++to) {
            for (int from = 0; from < square.width; ++from) {
                const float w = weights[static_cast<size_t>(to)][static_cast<size_t>(from)];
                if (w == 0.0f) continue;
                for (size_t k = 0; k < 4; ++k) {
                    rows[(static_cast<size_t>(y) * size + to) * 4 + k] +=
                        w * square.rgba[(static_cast<size_t>(y) * square.width + from) * 4 + k];
                }
            }
        }
    }
    Picture icon;
    icon.width = icon.height = size;
    icon.rgba.assign(static_cast<size_t>(size) * size * 4, 0.0f);
    for (int to = 0; to < size; ++to) {
        for (int from = 0; from < square.height; ++from) {
            const float w = weights[static_cast<size_t>(to)][static_cast<size_t>(from)];
            if (w == 0.0f) continue;
            // Adds a whole halfway row, times its weight, to the icon row `to`.
            for (int x = 0; x < size; ++x) {
                for (size_t k = 0; k < 4; ++k) {
                    icon.rgba[(static_cast<size_t>(to) * size + x) * 4 + k] +=
                        w * rows[(static_cast<size_t>(from) * size + x) * 4 + k];
                }
            }
        }
    }
    return icon;
}

uint8_t ToByte(float value) {
    // Sums of rounded weights can end slightly above 1; without the clamp 1.002 would round to 256
    // and wrap to 0 in a byte.
    const float clamped = std::min(1.0f, std::max(0.0f, value));
    return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

brenix::Status WriteIcon(const std::string& path, const Picture& icon) {
    std::vector<png_byte> pixels(icon.rgba.size());
    for (size_t i = 0; i < icon.rgba.size(); i += 4) {
        // PNG keeps colours that are not multiplied by alpha, so the division undoes what
        // ReadPicture did: 0.2 / 0.2 = 1.0 becomes 255 again. A fully clear pixel has no colour to
        // recover and would divide by zero, so it is written as black.
        const float alpha = icon.rgba[i + 3];
        for (size_t k = 0; k < 3; ++k)
            pixels[i + k] = alpha > 0.0f ? ToByte(icon.rgba[i + k] / alpha) : 0;
        pixels[i + 3] = ToByte(alpha);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.width);
    image.height = static_cast<png_uint_32>(icon.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer libpng only works out how many bytes the encoded picture needs and puts
    // that in `size`; the second call does the writing.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        return brenix::Error{std::string("cannot encode the icon: ") + image.message, 0};
    }
    std::string encoded(size, '\0');
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), 0, nullptr)) {
        return brenix::Error{std::string("cannot encode the icon: ") + image.message, 0};
    }
    // The second call sets `size` to the bytes it wrote, so anything spare is cut off before the
    // file is written.
    encoded.resize(size);
    return brenix::ReplaceOutputFile(path, encoded);
}

// Hands back the exit status, so that main can report and return in one statement. BadArguments
// does the same with status 2 and adds the usage text.
int Fail(const std::string& message) {
    std::fprintf(stderr, "mkicon: %s\n", message.c_str());
    return 1;
}

int BadArguments(const std::string& message) {
    std::fprintf(stderr, "mkicon: %s\n%s", message.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    brenix::IgnoreFileSizeSignal();
    std::string output = "icon.png";
    std::string source;
    Rect crop;
    bool cropped = false;
    int size = 0;
    enum OptionId { kCrop, kSize, kOutput };
    constexpr brenix::OptionSpec kOptions[] = {
        {"--crop", true, kCrop}, {"--size", true, kSize}, {"-o", true, kOutput, "--output"}};
    const brenix::CommandLineRules rules{.options = kOptions, .shortHelp = true, .valueAfterEquals = false};
    for (const brenix::Argument& argument : brenix::ReadCommandLine(brenix::ArgumentsOf(argc, argv), rules)) {
        const std::string name(argument.name);
        using Kind = brenix::Argument::Kind;
        switch (argument.kind) {
        case Kind::Help: std::printf("%s%s", kUsage, kHelp); return 0;
        case Kind::Version: std::printf("%s", brenix::VersionLine("mkicon").c_str()); return 0;
        case Kind::Operand:
            if (!source.empty()) return BadArguments("only one picture, please");
            source = argument.text;
            continue;
        case Kind::Option:
        case Kind::NeedsValue: break;
        default: return BadArguments("unknown option " + std::string(argument.text));
        }
        const bool hasValue = argument.kind == Kind::Option;
        if (argument.id == kCrop) {
            if (!hasValue || !ParseRect(argument.value, crop))
                return BadArguments("--crop needs X1,Y1,X2,Y2");
            cropped = true;
        } else if (argument.id == kSize) {
            if (!hasValue || !ParseInt(argument.value, size) || size < 1 || size > 1024) {
                return BadArguments("--size needs a number from 1 to 1024");
            }
        } else {
            if (!hasValue) return BadArguments(name + " needs a file name");
            output = argument.value;
        }
    }
    if (source.empty()) return BadArguments("which picture?");
    if (size == 0) return BadArguments("--size is needed");

    brenix::Result<Picture> picture = ReadPicture(source);
    if (!picture) return Fail(picture.error().message);
    if (!cropped) crop = {0, 0, picture->width - 1, picture->height - 1};
    if (crop.x2 >= picture->width || crop.y2 >= picture->height) {
        return Fail("the rectangle reaches beyond the " + std::to_string(picture->width) + " x " +
                    std::to_string(picture->height) + " picture");
    }
    const brenix::Status written = WriteIcon(output, Scale(CropToSquare(*picture, crop), size));
    if (!written) return Fail(written.error().message);
    return 0;
}
