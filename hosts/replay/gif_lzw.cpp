#include "hosts/replay/gif_lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace brenix::replay {
namespace {

constexpr int kMinimumCodeSize = 4;
constexpr int kWidestCode = 12;
constexpr size_t kLongestBlock = 255;

} // namespace

GifLzw::GifLzw()
    : child_(static_cast<size_t>(kCodes) * kColours, 0),
      runCode_(static_cast<size_t>(kColours) * (kCodes + 1), 0), packed_(4096) {}

void GifLzw::Reset() {
    // Only the codes handed out since the last reset can have children.
    std::fill_n(child_.begin(), static_cast<size_t>(next_) * kColours, uint16_t{0});
    next_ = kEnd + 1;
    width_ = kMinimumCodeSize + 1;
    for (int c = 0; c < kColours; ++c) {
        runColour_[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
        runLength_[static_cast<size_t>(c)] = 1;
        runCode_[static_cast<size_t>(c) * (kCodes + 1) + 1] = static_cast<uint16_t>(c);
        longestRun_[static_cast<size_t>(c)] = 1;
    }
    runColour_[kClear] = kNoRun;
    runColour_[kEnd] = kNoRun;
}

void GifLzw::Begin() {
    Reset();
    cur_ = -1;
    bits_ = 0;
    bitCount_ = 0;
    packedSize_ = 0;
    Emit(kClear);
}

[[gnu::always_inline]] inline void GifLzw::Emit(uint16_t code) {
    bits_ |= static_cast<uint64_t>(code) << bitCount_;
    bitCount_ += width_;
    if (bitCount_ < 32) return;
    if (packedSize_ + 8 > packed_.size()) packed_.resize(packed_.size() * 2);
    const uint32_t word = static_cast<uint32_t>(bits_);
    // Little-endian byte order whatever the machine's.
    for (int i = 0; i < 4; ++i) {
        packed_[packedSize_++] = static_cast<uint8_t>(word >> (8 * i));
    }
    bits_ >>= 32;
    bitCount_ -= 32;
}

[[gnu::always_inline]] inline int GifLzw::Extend(int from, uint8_t colour) {
    const auto cur = static_cast<size_t>(from);
    Emit(static_cast<uint16_t>(from));
    if (next_ == kCodes) {
        // The table is full: start a new one, which the reader does at the clear code.
        Emit(kClear);
        Reset();
    } else {
        child_[cur * kColours + colour] = next_;
        if (runColour_[cur] == colour) {
            const uint16_t length = runLength_[cur] + 1;
            runColour_[next_] = colour;
            runLength_[next_] = length;
            runCode_[static_cast<size_t>(colour) * (kCodes + 1) + length] = next_;
            longestRun_[colour] = length;
        } else {
            runColour_[next_] = kNoRun;
        }
        // The reader adds each string a code later than the writer, so a code one bit wider may come
        // once the code just handed out no longer fits.
        if (next_ == (1 << width_) && width_ < kWidestCode) ++width_;
        ++next_;
    }
    return colour;
}

[[gnu::always_inline]] inline int GifLzw::RunFrom(int from, uint8_t colour, int count) {
    int cur = from;
    if (cur < 0) {
        cur = colour;
        --count;
    }
    while (count > 0) {
        const auto at = static_cast<size_t>(cur);
        if (runColour_[at] == colour) {
            // The string is this colour repeated: every longer repetition up to the longest known is in
            // the table, so the run goes that far at once.
            const int room = longestRun_[colour] - runLength_[at];
            if (room > 0) {
                const int take = std::min(room, count);
                cur = runCode_[static_cast<size_t>(colour) * (kCodes + 1) + runLength_[at] +
                               static_cast<size_t>(take)];
                count -= take;
                continue;
            }
            if (next_ + 1 < kCodes) {
                // At the longest repetition known: each next code is that and one more, and takes as
                // many pixels as it is long, with nothing to look up.
                int longest = longestRun_[colour];
                const std::span<uint16_t> codes =
                    std::span(runCode_).subspan(static_cast<size_t>(colour) * (kCodes + 1), kCodes + 1);
                while (count > 0 && next_ + 1 < kCodes) {
                    Emit(static_cast<uint16_t>(cur));
                    child_[static_cast<size_t>(cur) * kColours + colour] = next_;
                    ++longest;
                    runColour_[next_] = colour;
                    runLength_[next_] = static_cast<uint16_t>(longest);
                    codes[static_cast<size_t>(longest)] = next_;
                    if (next_ == (1 << width_) && width_ < kWidestCode) ++width_;
                    ++next_;
                    // Again from the pixel that did not fit, as far as the run goes.
                    const int take = std::min(longest, count);
                    cur = codes[static_cast<size_t>(take)];
                    count -= take;
                }
                longestRun_[colour] = static_cast<uint16_t>(longest);
                continue;
            }
        } else if (const uint16_t longer = child_[at * kColours + colour]; longer != 0) {
            cur = longer;
            --count;
            continue;
        }
        cur = Extend(cur, colour);
        --count;
    }
    return cur;
}

void GifLzw::Run(uint8_t colour, int count) {
    if (count > 0) cur_ = RunFrom(cur_, colour & (kColours - 1), count);
}

void GifLzw::Pixels(std::span<const uint8_t> pixels) {
    int cur = cur_;
    size_t i = 0;
    while (i < pixels.size()) {
        size_t j = i + 1;
        if constexpr (std::endian::native == std::endian::little) {
            // Eight pixels a step to the end of the run.
            const uint64_t same = 0x0101010101010101ULL * pixels[i];
            for (; j + 8 <= pixels.size(); j += 8) {
                uint64_t eight = 0;
                std::memcpy(&eight, &pixels[j], sizeof eight);
                if (eight != same) break;
            }
        }
        while (j < pixels.size() && pixels[j] == pixels[i])
            ++j;
        cur = RunFrom(cur, pixels[i] & (kColours - 1), static_cast<int>(j - i));
        i = j;
    }
    cur_ = cur;
}

void GifLzw::End(std::string& out) {
    if (cur_ >= 0) {
        Emit(static_cast<uint16_t>(cur_));
        // The reader adds a string at this code too, and may widen its codes for the end code.
        if (next_ == (1 << width_) && width_ < kWidestCode) ++width_;
    }
    Emit(kEnd);
    if (packedSize_ + 8 > packed_.size()) packed_.resize(packed_.size() * 2);
    for (; bitCount_ > 0; bitCount_ -= 8) {
        packed_[packedSize_++] = static_cast<uint8_t>(bits_);
        bits_ >>= 8;
    }
    bitCount_ = 0;
    bits_ = 0;

    out.push_back(static_cast<char>(kMinimumCodeSize));
    for (size_t at = 0; at < packedSize_; at += kLongestBlock) {
        const size_t length = std::min(kLongestBlock, packedSize_ - at);
        out.push_back(static_cast<char>(length));
        out.append(reinterpret_cast<const char*>(&packed_[at]), length);
    }
    out.push_back('\0');
}

} // namespace brenix::replay
