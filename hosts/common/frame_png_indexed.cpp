// The page has no libpng: a frame becomes the same 16-colour indexed picture the native writer makes,
// with the hosts' own compressor, written as a new file renamed into place.
#include "base/atomic_file.h"
#include "hosts/common/frame_png.h"
#include "hosts/common/indexed_png.h"

namespace brenix::hosts {

Status WriteFramePng(const std::string& path, const Frame& frame) {
    if (frame.size() != static_cast<size_t>(machine::Display::kWidth) * machine::Display::kHeight) {
        return Error{"cannot write " + path + ": a frame must be 640 x 480 pixels"};
    }
    return ReplaceOutputFile(path, IndexedPng(frame));
}

} // namespace brenix::hosts
