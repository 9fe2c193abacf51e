#include "hosts/window/pixel_convert.h"

#include <cstddef>
#include <cstring>
#include <span>

#include "machine/display.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace brenix::window {
namespace {

constexpr int kWidth = machine::Display::kWidth;

// One row of each: the frame's colour numbers and the picture's pixels.
using FrameRow = std::span<const uint8_t, kWidth>;
using PictureRow = std::span<uint32_t, kWidth>;

// Two neighbouring pixels at a time: a table of every pair of colour numbers as two pixels, the first
// in the low half, so that one look-up and one store convert two pixels.
const std::array<uint64_t, 256>& PixelPairs() {
    static const std::array<uint64_t, 256> pairs = [] {
        std::array<uint64_t, 256> table{};
        const auto& colours = WindowPalette();
        for (size_t i = 0; i < table.size(); ++i) {
            table[i] = static_cast<uint64_t>(colours[i >> 4]) << 32 | colours[i & 15];
        }
        return table;
    }();
    return pairs;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time: each colour channel looked up for all sixteen at once, then interleaved
// into pixels. Every x86-64 machine of the last fifteen years has these instructions.
__attribute__((target("ssse3"))) void ConvertRowSsse3(FrameRow from, PictureRow to) {
    const auto& colours = WindowPalette();
    alignas(16) uint8_t blue[16], green[16], red[16];
    for (int i = 0; i < 16; ++i) {
        blue[i] = static_cast<uint8_t>(colours[i]);
        green[i] = static_cast<uint8_t>(colours[i] >> 8);
        red[i] = static_cast<uint8_t>(colours[i] >> 16);
    }
    const __m128i blues = _mm_load_si128(reinterpret_cast<const __m128i*>(blue));
    const __m128i greens = _mm_load_si128(reinterpret_cast<const __m128i*>(green));
    const __m128i reds = _mm_load_si128(reinterpret_cast<const __m128i*>(red));
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i low = _mm_set1_epi8(0x0F);
    for (int x = 0; x < kWidth; x += 16) {
        const __m128i index = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&from[x])), low);
        const __m128i b = _mm_shuffle_epi8(blues, index);
        const __m128i g = _mm_shuffle_epi8(greens, index);
        const __m128i r = _mm_shuffle_epi8(reds, index);
        const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
        const __m128i raLow = _mm_unpacklo_epi8(r, opaque), raHigh = _mm_unpackhi_epi8(r, opaque);
        // Four pixels a store.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&to[x]), _mm_unpacklo_epi16(bgLow, raLow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&to[x + 4]), _mm_unpackhi_epi16(bgLow, raLow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&to[x + 8]), _mm_unpacklo_epi16(bgHigh, raHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&to[x + 12]), _mm_unpackhi_epi16(bgHigh, raHigh));
    }
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Two pixels at a time through the table of pairs, where the sixteen-at-a-time way is not there.
void ConvertRowPairs(FrameRow from, PictureRow to) {
    const auto& pairs = PixelPairs();
    for (int x = 0; x < kWidth; x += 2) {
        const uint64_t two = pairs[(from[x] & 15u) | (from[x + 1] & 15u) << 4];
        std::memcpy(&to[x], &two, sizeof two);
    }
}

} // namespace

const std::array<uint32_t, 16>& WindowPalette() {
    static const std::array<uint32_t, 16> colours = [] {
        std::array<uint32_t, 16> table{};
        for (size_t i = 0; i < table.size(); ++i) {
            const machine::Rgb c = machine::kPalette[i];
            table[i] = 0xFF000000u | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
        }
        return table;
    }();
    return colours;
}

void ConvertRows(const uint8_t* frame, uint32_t* picture, int stride, int first, int last) {
    // As far as the rows are read and written.
    const std::span<const uint8_t> frameRows(frame, static_cast<size_t>(last + 1) * kWidth);
    const std::span<uint32_t> pictureRows(picture, static_cast<size_t>(last - first) * stride + kWidth);
    for (int y = first; y <= last; ++y) {
        const FrameRow from = frameRows.subspan(static_cast<size_t>(y) * kWidth).first<kWidth>();
        const PictureRow to = pictureRows.subspan(static_cast<size_t>(y - first) * stride).first<kWidth>();
#if defined(__x86_64__) || defined(__i386__)
        if (HasSsse3()) {
            ConvertRowSsse3(from, to);
            continue;
        }
#endif
        ConvertRowPairs(from, to);
    }
}

void ScaleRow(const uint32_t* from, int count, uint32_t* to, int scale) {
    if (count <= 0) return;
    const std::span<const uint32_t> source(from, static_cast<size_t>(count));
    const std::span<uint32_t> target(to, static_cast<size_t>(count) * scale);
    if (scale == 1) {
        std::memcpy(target.data(), source.data(), source.size_bytes());
        return;
    }
    if (scale == 2) {
        size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
        // Four pixels a load, eight a pair of stores (SSE2, which every x86-64 processor has).
        for (; i + 4 <= source.size(); i += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&source[i]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&target[2 * i]), _mm_unpacklo_epi32(four, four));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&target[2 * i + 4]), _mm_unpackhi_epi32(four, four));
        }
#endif
        // Two pixels a store.
        for (; i < source.size(); ++i) {
            const uint64_t two = static_cast<uint64_t>(source[i]) * 0x1'0000'0001u;
            std::memcpy(&target[2 * i], &two, sizeof two);
        }
        return;
    }
    for (size_t i = 0; i < source.size(); ++i) {
        for (size_t k = 0; k < static_cast<size_t>(scale); ++k)
            target[i * scale + k] = source[i];
    }
}

} // namespace brenix::window
