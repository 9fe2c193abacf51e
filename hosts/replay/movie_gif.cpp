#include "hosts/replay/movie_gif.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <span>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "hosts/replay/gif_lzw.h"

namespace brenix::replay {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;
// A frame's delay is a 16-bit count of hundredths of a second.
constexpr int64_t kLongestDelayCs = 65535;
constexpr int kNoTransparency = -1;

// Times are kept in milliseconds and rounded to hundredths only where a frame is written, so that
// steps that are no whole hundredth add up without drift.
int64_t Hundredths(int64_t ms) {
    return (ms + 5) / 10;
}

void PutWord(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// A graphic control block: how long the image after it stays up, that it is left in place for the
// next, and which colour of it, if any, leaves a pixel as it was.
void PutControl(std::string& out, int64_t delayCs, int transparent) {
    constexpr int kDoNotDispose = 1;
    const bool marked = transparent != kNoTransparency;
    out.append("\x21\xF9\x04", 3);
    out.push_back(static_cast<char>((kDoNotDispose << 2) | (marked ? 1 : 0)));
    PutWord(out, static_cast<int>(delayCs));
    out.push_back(static_cast<char>(marked ? transparent : 0));
    out.push_back('\0');
}

// An image descriptor: where the image lies, with no colour table of its own, not interlaced.
void PutDescriptor(std::string& out, int left, int top, int width, int height) {
    out.push_back('\x2C');
    PutWord(out, left);
    PutWord(out, top);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back('\0');
}

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// A row of colour numbers, and the same packed two to a byte (the left pixel in the low half): the
// frame before is kept so, which halves what each frame is compared with.
using Row = std::span<const uint8_t, kWidth>;
constexpr int kPackedWidth = kWidth / 2;
using PackedRow = std::span<const uint8_t, kPackedWidth>;
using PackedRowOut = std::span<uint8_t, kPackedWidth>;

struct Columns {
    int first = kWidth, last = -1;
};

template <size_t N> uint64_t Eight(std::span<const uint8_t, N> row, int x) {
    uint64_t eight = 0;
    std::memcpy(&eight, &row[static_cast<size_t>(x)], sizeof eight);
    return eight;
}

// Packs `now` into `into` and tells whether it differs from `was`, one pair of pixels at a time.
bool PackPlain(Row now, PackedRowOut into, PackedRow was) {
    uint8_t any = 0;
    for (size_t i = 0; i < into.size(); ++i) {
        into[i] = static_cast<uint8_t>((now[2 * i] & 15) | (now[2 * i + 1] & 15) << 4);
        any |= static_cast<uint8_t>(into[i] ^ was[i]);
    }
    return any != 0;
}

#if defined(__x86_64__) || defined(__i386__)
// The same 64 pixels a step, where the machine has the instructions (most x86-64 machines since 2013).
__attribute__((target("avx2"))) bool PackAvx2(Row now, PackedRowOut into, PackedRow was) {
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i weights = _mm256_set1_epi16(0x1001); // the left pixel of a pair times 1, the right 16
    __m256i any = _mm256_setzero_si256();
    for (size_t x = 0; x < now.size(); x += 64) {
        const __m256i a =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&now[x])), low);
        const __m256i b =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&now[x + 32])), low);
        // Pairs to bytes within each half, then the quarters put back in order.
        const __m256i pairs =
            _mm256_packus_epi16(_mm256_maddubs_epi16(a, weights), _mm256_maddubs_epi16(b, weights));
        const __m256i packed = _mm256_permute4x64_epi64(pairs, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&into[x / 2]), packed);
        any = _mm256_or_si256(
            any, _mm256_xor_si256(packed, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&was[x / 2]))));
    }
    return _mm256_testz_si256(any, any) == 0;
}
#endif

using PackFunction = bool (*)(Row, PackedRowOut, PackedRow);

PackFunction PickPack() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) return PackAvx2;
#endif
    return PackPlain;
}

const PackFunction kPack = PickPack();

// The colour of pixel `x` of a packed row.
uint8_t Unpacked(PackedRow row, int x) {
    return static_cast<uint8_t>(row[static_cast<size_t>(x) / 2] >> (4 * (x & 1)) & 15);
}

// Where two packed rows that differ do: the first and the last column, sixteen columns a step.
Columns ChangedEnds(PackedRow now, PackedRow was) {
    Columns ends;
    if constexpr (std::endian::native == std::endian::little) {
        for (int i = 0;; i += 8) {
            if (const uint64_t d = Eight(now, i) ^ Eight(was, i); d != 0) {
                ends.first = 2 * i + std::countr_zero(d) / 4;
                break;
            }
        }
        for (int i = kPackedWidth - 8;; i -= 8) {
            if (const uint64_t d = Eight(now, i) ^ Eight(was, i); d != 0) {
                ends.last = 2 * i + 15 - std::countl_zero(d) / 4;
                break;
            }
        }
    } else {
        ends.first = 0;
        while (Unpacked(now, ends.first) == Unpacked(was, ends.first))
            ++ends.first;
        ends.last = kWidth - 1;
        while (Unpacked(now, ends.last) == Unpacked(was, ends.last))
            --ends.last;
    }
    return ends;
}

// Marks the pixels of a row where `now` differs from `was` in `touched`, within the columns that
// differ, and returns a bit for each colour they have now: sixteen columns a step, and only the pixels
// that changed one at a time.
uint32_t Touch(PackedRow now, PackedRow was, Columns changed, std::span<uint8_t, kWidth> touched) {
    uint32_t colours = 0;
    auto touch = [&](int x) {
        const uint8_t colour = Unpacked(now, x);
        touched[static_cast<size_t>(x)] = 1;
        colours |= 1U << colour;
    };
    int x = changed.first & ~15;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x <= changed.last; x += 16) {
            for (uint64_t d = Eight(now, x / 2) ^ Eight(was, x / 2); d != 0;) {
                const int nibble = std::countr_zero(d) / 4;
                d &= ~(uint64_t{0xF} << (4 * nibble));
                touch(x + nibble);
            }
        }
    } else {
        for (; x <= changed.last; ++x) {
            if (Unpacked(now, x) != Unpacked(was, x)) touch(x);
        }
    }
    return colours;
}

} // namespace

struct Movie::Encoder {
    std::string bytes;
    GifLzw lzw;
    std::string image;                          // the pending frame's image descriptor and data
    int transparent = kNoTransparency;          // its colour that leaves a pixel as it was, if any
    std::array<uint8_t, kPackedWidth> packed{}; // the row being compared, packed
};

Movie::Movie() : encoder_(std::make_unique<Encoder>()), touched_(static_cast<size_t>(kWidth) * kHeight, 0) {
    changedFrom_.fill(kWidth);
    changedTo_.fill(-1);
    std::string& out = encoder_->bytes;
    out = "GIF89a";
    PutWord(out, kWidth);
    PutWord(out, kHeight);
    // A global table of 16 colours (2 to the power 3 + 1), 4 bits of each primary, no background.
    out.push_back(static_cast<char>(0x80 | (3 << 4) | 3));
    out.push_back('\0');
    out.push_back('\0');
    for (const machine::Rgb& colour : machine::kPalette) {
        out.push_back(static_cast<char>(colour.r));
        out.push_back(static_cast<char>(colour.g));
        out.push_back(static_cast<char>(colour.b));
    }
    // Played over and over, as pictures of a program at work are shown.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
}

Movie::~Movie() = default;

void Movie::Offer(const hosts::Frame& picture, int64_t atMs) {
    Take(picture, atMs, nullptr);
}

void Movie::OfferChanged(const hosts::Frame& picture, int64_t atMs, const RowsThatMayDiffer& mayDiffer) {
    Take(picture, atMs, &mayDiffer);
}

void Movie::Take(const hosts::Frame& picture, int64_t atMs, const RowsThatMayDiffer* mayDiffer) {
    if (finished_) return;
    Encoder& encoder = *encoder_;
    if (!pending_) {
        // The first frame is the whole screen.
        for (int y = 0; y < kHeight; ++y) {
            const size_t line = static_cast<size_t>(y) * kWidth;
            kPack(std::span(picture).subspan(line).first<kWidth>(),
                  std::span(shownPacked_).subspan(line / 2).first<kPackedWidth>(),
                  std::span(shownPacked_).subspan(line / 2).first<kPackedWidth>());
        }
        pending_ = true;
        pendingAtMs_ = atMs;
        Encode(picture);
        return;
    }
    // Row by row against the frame before: equal rows stay as they are, the others are kept in and
    // their changed columns and pixels kept for the frame's image.
    bool differs = false;
    for (int y = 0; y < kHeight; ++y) {
        const size_t line = static_cast<size_t>(y) * kWidth;
        const Row now = std::span(picture).subspan(line).first<kWidth>();
        const PackedRowOut was = std::span(shownPacked_).subspan(line / 2).first<kPackedWidth>();
        if (mayDiffer != nullptr && !mayDiffer->test(static_cast<size_t>(y))) {
            // The caller vouches that this row is as in the picture before, which the film shows: packing
            // it would find it equal.
            assert(!kPack(now, encoder.packed, was) && "a row taken as unchanged differs");
            continue;
        }
        if (!kPack(now, encoder.packed, was)) continue;
        if (!differs) {
            differs = true;
            // The frame before is done: it lasts until now. One that would be up for no time at all
            // is replaced by this one at once, the changes of both together.
            if (atMs > pendingAtMs_) Write(pendingAtMs_, atMs);
            pendingAtMs_ = atMs;
        }
        const Columns changed = ChangedEnds(encoder.packed, was);
        changedFrom_[y] = static_cast<int16_t>(std::min<int>(changedFrom_[y], changed.first));
        changedTo_[y] = static_cast<int16_t>(std::max<int>(changedTo_[y], changed.last));
        if (!pendingIsFirst_) {
            touchedColours_ |=
                Touch(encoder.packed, was, changed, std::span(touched_).subspan(line).first<kWidth>());
        }
        std::ranges::copy(encoder.packed, was.begin());
    }
    if (differs) Encode(picture);
}

void Movie::Encode(const hosts::Frame& frame) {
    Rect rect{0, 0, kWidth, kHeight};
    if (!pendingIsFirst_) {
        int top = kHeight, bottom = -1, left = kWidth, right = -1;
        for (int y = 0; y < kHeight; ++y) {
            if (changedFrom_[y] > changedTo_[y]) continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min<int>(left, changedFrom_[y]);
            right = std::max<int>(right, changedTo_[y]);
        }
        // A frame that changes nothing still has to stand for its time: one pixel, the same again.
        rect = bottom < 0 ? Rect{0, 0, 1, 1} : Rect{left, top, right - left + 1, bottom - top + 1};
    }
    firstPixel_ = frame.front();
    auto row = [](const hosts::Frame& pixels, int y) {
        return std::span(pixels).subspan(static_cast<size_t>(y) * kWidth).first<kWidth>();
    };

    // Within the rectangle, each pixel that is as the film shows it already is left so, in a colour that
    // the changed pixels do not use, marked transparent: the long runs of it cost the encoder next to
    // nothing. Where the changed pixels use all 16 colours, the rectangle is written whole.
    int transparent = kNoTransparency;
    if (!pendingIsFirst_ && rect.width * rect.height > 1) {
        transparent = std::countr_one(touchedColours_);
        if (transparent >= 16) transparent = kNoTransparency;
    }

    Encoder& encoder = *encoder_;
    encoder.image.clear();
    encoder.transparent = transparent;
    PutDescriptor(encoder.image, rect.left, rect.top, rect.width, rect.height);
    GifLzw& lzw = encoder.lzw;
    lzw.Begin();
    if (transparent == kNoTransparency) {
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            lzw.Pixels(
                row(frame, y).subspan(static_cast<size_t>(rect.left), static_cast<size_t>(rect.width)));
        }
    } else {
        const int right = rect.left + rect.width - 1;
        const auto mark = static_cast<uint8_t>(transparent);
        int unchanged = 0;
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            if (changedFrom_[y] > changedTo_[y]) {
                unchanged += rect.width;
                continue;
            }
            unchanged += changedFrom_[y] - rect.left;
            // Untouched pixels eight a step, each run of touched pixels of one colour in one call.
            const Row colours = row(frame, y);
            const Row touched = row(touched_, y);
            const int last = changedTo_[y];
            for (int x = changedFrom_[y]; x <= last;) {
                const auto at = static_cast<size_t>(x);
                if (x + 8 <= last + 1 && Eight(touched, x) == 0) {
                    unchanged += 8;
                    x += 8;
                } else if (touched[at] == 0) {
                    ++unchanged;
                    ++x;
                } else {
                    lzw.Run(mark, unchanged);
                    unchanged = 0;
                    const uint8_t colour = colours[at];
                    auto end = at + 1;
                    while (end <= static_cast<size_t>(last) && touched[end] != 0 && colours[end] == colour)
                        ++end;
                    lzw.Run(colour, static_cast<int>(end - at));
                    x = static_cast<int>(end);
                }
            }
            unchanged = right - changedTo_[y];
        }
        lzw.Run(mark, unchanged);
    }
    lzw.End(encoder.image);
}

void Movie::Write(int64_t fromMs, int64_t toMs) {
    Encoder& encoder = *encoder_;
    std::string& out = encoder.bytes;
    int64_t delayCs = std::max<int64_t>(Hundredths(toMs) - Hundredths(fromMs), 1);
    PutControl(out, std::min(delayCs, kLongestDelayCs), encoder.transparent);
    out.append(encoder.image);
    // Longer than one delay can say: the rest in frames of one unchanged pixel.
    for (delayCs -= kLongestDelayCs; delayCs > 0; delayCs -= kLongestDelayCs) {
        PutControl(out, std::min(delayCs, kLongestDelayCs), kNoTransparency);
        PutDescriptor(out, 0, 0, 1, 1);
        encoder.lzw.Begin();
        encoder.lzw.Pixels(std::span(&firstPixel_, 1));
        encoder.lzw.End(out);
    }
    // What the film shows now is the pending frame: nothing of it is changed yet.
    for (int y = 0; y < kHeight; ++y) {
        if (changedFrom_[y] > changedTo_[y]) continue;
        const auto from = static_cast<size_t>(changedFrom_[y]), to = static_cast<size_t>(changedTo_[y]);
        std::ranges::fill(std::span(touched_).subspan(static_cast<size_t>(y) * kWidth + from, to - from + 1),
                          uint8_t{0});
    }
    changedFrom_.fill(kWidth);
    changedTo_.fill(-1);
    touchedColours_ = 0;
    pendingIsFirst_ = false;
}

Result<std::string> Movie::Finish(int64_t endMs) {
    if (finished_) return Error{"the movie was finished already"};
    finished_ = true;
    if (!pending_) {
        // Nothing was ever offered: the movie is one black frame.
        pending_ = true;
        pendingAtMs_ = endMs;
        Encode(hosts::Frame(static_cast<size_t>(kWidth) * kHeight, 0));
    }
    Write(pendingAtMs_, std::max(endMs, pendingAtMs_) + kMovieHoldMs);
    encoder_->bytes.push_back('\x3B'); // the trailer
    return std::move(encoder_->bytes);
}

} // namespace brenix::replay
