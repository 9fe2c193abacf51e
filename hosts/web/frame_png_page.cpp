// The page has no libpng: a frame becomes a PNG file through the browser's own encoder, the canvas's
// PNG of the frame's exact pixels, written into the page's file system.
#include <page_bridge.h>

#include "hosts/common/frame_png.h"
#include "hosts/web/page_picture.h"

namespace brenix::hosts {

Status WriteFramePng(const std::string& path, const Frame& frame) {
    if (frame.size() != static_cast<size_t>(machine::Display::kWidth) * machine::Display::kHeight) {
        return Error{"cannot write " + path + ": a frame must be 640 x 480 pixels"};
    }
    const std::vector<uint32_t> pixels = web::CanvasPixels(frame);
    if (!page::WritePng(path.c_str(), pixels.data(), machine::Display::kWidth, machine::Display::kHeight)) {
        return Error{"cannot write " + path + ": the browser made no PNG of it"};
    }
    return Ok();
}

} // namespace brenix::hosts
