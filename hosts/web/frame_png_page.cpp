// The page has no libpng: a frame becomes a PNG file through the browser's own encoder, the canvas's
// PNG of the frame's exact pixels, written into the page's file system.
#include <emscripten.h>

#include "hosts/common/frame_png.h"
#include "hosts/web/page_picture.h"

namespace brenix::hosts {
namespace {

// 1 when written; the error otherwise goes to the console.
// clang-format off
EM_ASYNC_JS(int, JsWritePng, (const char* path, const uint32_t* pixels, int width, int height), {
    try {
        const canvas = new OffscreenCanvas(width, height);
        const picture = new ImageData(
            new Uint8ClampedArray(HEAPU8.slice(pixels, pixels + width * height * 4).buffer), width, height);
        canvas.getContext('2d').putImageData(picture, 0, 0);
        const blob = await canvas.convertToBlob({ type: 'image/png' });
        FS.writeFile(UTF8ToString(path), new Uint8Array(await blob.arrayBuffer()));
        return 1;
    } catch (error) {
        console.warn('brenix: no PNG', error);
        return 0;
    }
});
// clang-format on

} // namespace

Status WriteFramePng(const std::string& path, const Frame& frame) {
    if (frame.size() != static_cast<size_t>(machine::Display::kWidth) * machine::Display::kHeight) {
        return Error{"cannot write " + path + ": a frame must be 640 x 480 pixels"};
    }
    const std::vector<uint32_t> pixels = web::CanvasPixels(frame);
    if (JsWritePng(path.c_str(), pixels.data(), machine::Display::kWidth, machine::Display::kHeight) == 0) {
        return Error{"cannot write " + path + ": the browser made no PNG of it"};
    }
    return Ok();
}

} // namespace brenix::hosts
