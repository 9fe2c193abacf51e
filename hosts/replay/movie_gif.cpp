#include "hosts/replay/movie_gif.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Where two rows of colour numbers differ: the first and the last column, first > last where they do
// not. Most rows of a film's frame are the same as before, so that is found first, as wide as the
// machine compares, and the ends are looked for eight columns a step only in a row that changed.
using Row = std::span<const uint8_t, kWidth>;

struct Columns {
    int first = kWidth, last = -1;
};

uint64_t Eight(Row row, int x) {
    uint64_t eight = 0;
    std::memcpy(&eight, &row[static_cast<size_t>(x)], sizeof eight);
    return eight;
}

Columns ChangedEnds(Row now, Row was) {
    Columns ends;
    if constexpr (std::endian::native == std::endian::little) {
        for (int x = 0;; x += 8) {
            if (const uint64_t d = Eight(now, x) ^ Eight(was, x); d != 0) {
                ends.first = x + std::countr_zero(d) / 8;
                break;
            }
        }
        for (int x = kWidth - 8;; x -= 8) {
            if (const uint64_t d = Eight(now, x) ^ Eight(was, x); d != 0) {
                ends.last = x + 7 - std::countl_zero(d) / 8;
                break;
            }
        }
    } else {
        ends.first = 0;
        while (now[static_cast<size_t>(ends.first)] == was[static_cast<size_t>(ends.first)])
            ++ends.first;
        ends.last = kWidth - 1;
        while (now[static_cast<size_t>(ends.last)] == was[static_cast<size_t>(ends.last)])
            --ends.last;
    }
    return ends;
}

// Eight columns a step with no early way out, which the compiler makes as wide as the machine it is
// built for allows.
Columns ChangedColumnsPlain(Row now, Row was) {
    uint64_t any = 0;
    for (int x = 0; x < kWidth; x += 8)
        any |= Eight(now, x) ^ Eight(was, x);
    return any == 0 ? Columns{} : ChangedEnds(now, was);
}

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two columns a step, where the machine has the instructions (most x86-64 machines since 2013).
__attribute__((target("avx2"))) Columns ChangedColumnsAvx2(Row now, Row was) {
    __m256i any = _mm256_setzero_si256();
    for (int x = 0; x < kWidth; x += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&now[static_cast<size_t>(x)]));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&was[static_cast<size_t>(x)]));
        any = _mm256_or_si256(any, _mm256_xor_si256(a, b));
    }
    return _mm256_testz_si256(any, any) != 0 ? Columns{} : ChangedEnds(now, was);
}
#endif

// Marks the pixels of a row where `now` differs from `was` in `touched`, within the columns that
// differ, and returns a bit for each colour they have now: eight columns a step, and only the pixels
// that changed one at a time.
uint32_t Touch(Row now, Row was, Columns changed, std::span<uint8_t, kWidth> touched) {
    uint32_t colours = 0;
    int x = changed.first;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 8 <= changed.last + 1; x += 8) {
            for (uint64_t d = Eight(now, x) ^ Eight(was, x); d != 0;) {
                const int byte = std::countr_zero(d) / 8;
                d &= ~(uint64_t{0xFF} << (8 * byte));
                const size_t at = static_cast<size_t>(x) + static_cast<size_t>(byte);
                touched[at] = 1;
                colours |= 1U << (now[at] & 15);
            }
        }
    }
    for (; x <= changed.last; ++x) {
        if (now[static_cast<size_t>(x)] == was[static_cast<size_t>(x)]) continue;
        touched[static_cast<size_t>(x)] = 1;
        colours |= 1U << (now[static_cast<size_t>(x)] & 15);
    }
    return colours;
}

using ChangedColumnsFunction = Columns (*)(Row, Row);

ChangedColumnsFunction PickChangedColumns() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) return ChangedColumnsAvx2;
#endif
    return ChangedColumnsPlain;
}

const ChangedColumnsFunction kChangedColumns = PickChangedColumns();

} // namespace

struct Movie::Encoder {
    std::string bytes;
    GifLzw lzw;
    std::string image;                 // the pending frame's image descriptor and data
    int transparent = kNoTransparency; // its colour that leaves a pixel as it was, if any
    std::array<uint8_t, kWidth> row{}; // one row of it as written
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

void Movie::Offer(const machine::Frame& picture, int64_t atMs) {
    if (finished_) return;
    if (pending_.empty()) {
        // The first frame is the whole screen.
        pending_ = picture;
        pendingAtMs_ = atMs;
        Encode();
        return;
    }
    // Row by row against the frame before: equal rows stay as they are, the others are copied in and
    // their changed columns and pixels kept for the frame's image.
    bool differs = false;
    for (int y = 0; y < kHeight; ++y) {
        const size_t line = static_cast<size_t>(y) * kWidth;
        const Row now = std::span(picture).subspan(line).first<kWidth>();
        const std::span<uint8_t, kWidth> was = std::span(pending_).subspan(line).first<kWidth>();
        const Columns changed = kChangedColumns(now, was);
        if (changed.first > changed.last) continue;
        if (!differs) {
            differs = true;
            // The frame before is done: it lasts until now. One that would be up for no time at all
            // is replaced by this one at once, the changes of both together.
            if (atMs > pendingAtMs_) Write(pendingAtMs_, atMs);
            pendingAtMs_ = atMs;
        }
        changedFrom_[y] = static_cast<int16_t>(std::min<int>(changedFrom_[y], changed.first));
        changedTo_[y] = static_cast<int16_t>(std::max<int>(changedTo_[y], changed.last));
        if (!pendingIsFirst_)
            touchedColours_ |= Touch(now, was, changed, std::span(touched_).subspan(line).first<kWidth>());
        std::copy(now.begin(), now.end(), was.begin());
    }
    if (differs) Encode();
}

void Movie::Encode() {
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
    const machine::Frame& frame = pending_;
    auto row = [](const machine::Frame& pixels, int y) {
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
        encoder.lzw.Pixels(std::span(pending_).first(1));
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
    if (pending_.empty()) {
        // Nothing was ever offered: the movie is one black frame.
        pending_ = machine::Frame(static_cast<size_t>(kWidth) * kHeight, 0);
        pendingAtMs_ = endMs;
        Encode();
    }
    Write(pendingAtMs_, std::max(endMs, pendingAtMs_) + kMovieHoldMs);
    encoder_->bytes.push_back('\x3B'); // the trailer
    return std::move(encoder_->bytes);
}

} // namespace brenix::replay
