// The frames of the screen as the hosts show them: the display's picture, and the pointer over it.
#include "hosts/common/frame_png.h"
#include "hosts/common/pointer_arrow.h"
#include "machine/charset.h"

namespace brenix::hosts {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;
constexpr uint8_t kTextColour = 7;

} // namespace

Frame GraphicsPixels(const machine::Display& display) {
    return Frame(display.pixels.begin(), display.pixels.end());
}

Frame CaptureFrame(const machine::Display& display) {
    if (display.mode == machine::DisplayMode::Graphics) return GraphicsPixels(display);
    // Every pixel starts as 0, so the loops below write only the lit ones.
    Frame frame(static_cast<size_t>(kWidth) * kHeight, 0);
    for (int row = 0; row < machine::Display::kTextRows; ++row) {
        for (int column = 0; column < machine::Display::kTextColumns; ++column) {
            const auto& glyph = machine::kCharset[display.TextAt(row, column)];
            for (int y = 0; y < 16; ++y) {
                // A character cell is 8 x 16 pixels: row 2, column 3, y 5 gives (32 + 5) * 640 +
                // 24 = 23704, the cell's left pixel on that line.
                const size_t line =
                    (static_cast<size_t>(row) * 16 + y) * kWidth + static_cast<size_t>(column) * 8;
                for (int x = 0; x < 8; ++x) {
                    // Bit 7 of a glyph byte is its leftmost pixel: 0x81 lights x 0 and x 7.
                    if (glyph[y] & (0x80 >> x)) frame[line + x] = kTextColour;
                }
            }
        }
    }
    return frame;
}

Frame ShownPicture(const machine::Display& display, const machine::MouseDriver& mouse) {
    Frame picture = CaptureFrame(display);
    // The picture is a copy, so the arrow never reaches the display's own pixels.
    if (mouse.PointerVisible()) DrawArrow(picture.data(), kWidth, mouse.X(), mouse.Y(), 0, 15);
    return picture;
}

} // namespace brenix::hosts
