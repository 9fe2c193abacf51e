/*
 * Builds a complete PNG file in memory from a frame of colour numbers. IndexedPng packs the pixels
 * into rows, Zlib compresses them in one pass, sending literals and matches through Symbol and
 * Match into a BitWriter, and Chunk wraps each part with its length and checksum. The frame must
 * hold kWidth x kHeight entries, because the packing loop indexes it without a check. Only the
 * checksum table outlives a call.
 */
#include "hosts/common/indexed_png.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brenix::hosts {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;

uint32_t Crc(const std::string& bytes, size_t from) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> made{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Eight shifts give the CRC of one byte value: 128 shifts down to 1 in seven steps,
            // and the eighth makes it 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG and the zlib trailer need: 640 goes out as 00 00 02 80.
void Put32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

void Chunk(std::string& out, const char* type, const std::string& body) {
    Put32(out, static_cast<uint32_t>(body.size()));
    // Taken after the length is written, so that the checksum covers the type and the body but not
    // the length.
    const size_t from = out.size();
    out += type;
    out += body;
    Put32(out, Crc(out, from));
}

// Bits written least significant first, as DEFLATE packs them.
class BitWriter {
public:
    void Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            Bit((value >> i) & 1);
    }
    // A Huffman code, most significant bit first.
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            Bit((code >> i) & 1);
    }
    std::string Finish() {
        // A last byte that is partly filled goes out with zeros in its unused high bits. The
        // buffer is moved out, so this call ends the writer's use.
        if (used_ != 0) out_ += static_cast<char>(current_);
        return std::move(out_);
    }

private:
    void Bit(uint32_t bit) {
        current_ |= static_cast<uint8_t>(bit << used_);
        if (++used_ == 8) {
            out_ += static_cast<char>(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    std::string out_;
    uint8_t current_ = 0;
    int used_ = 0;
};

// A literal or length symbol in the fixed Huffman code (RFC 1951, 3.2.6).
void Symbol(BitWriter& bits, int symbol) {
    if (symbol < 144) {
        bits.Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        // Nine-bit codes: 144 becomes 0x190 and 255 becomes 0x1FF.
        bits.Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        bits.Code(symbol - 256, 7);
    } else {
        bits.Code(0xC0 + symbol - 280, 8);
    }
}

// Takes lengths 3 to 258 and distances 1 to 32768. Length 20 falls under base 19 (index 12):
// symbol 269, then the remainder 1 in 2 bits. Distance 321 falls under base 257 (index 16): code
// 16, then 64 in 7 bits.
void Match(BitWriter& bits, int length, int distance) {
    static constexpr std::array<int, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr std::array<int, 30> kDistanceBase{
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    // Searching down from the top gives length 258 its own symbol 285, with no extra bits, instead
    // of base 227 plus 31.
    int l = 28;
    while (kLengthBase[static_cast<size_t>(l)] > length)
        --l;
    Symbol(bits, 257 + l);
    bits.Bits(static_cast<uint32_t>(length - kLengthBase[static_cast<size_t>(l)]),
              kLengthExtra[static_cast<size_t>(l)]);
    int d = 29;
    while (kDistanceBase[static_cast<size_t>(d)] > distance)
        --d;
    bits.Code(static_cast<uint32_t>(d), 5);
    bits.Bits(static_cast<uint32_t>(distance - kDistanceBase[static_cast<size_t>(d)]), d < 4 ? 0 : d / 2 - 1);
}

// The zlib stream of `data`: one block of the fixed code, with the matches a hash of three bytes finds
// in the last 32 KiB (a frame is mostly long runs and repeated rows).
std::string Zlib(const std::vector<uint8_t>& data) {
    constexpr int kWindow = 32768;
    constexpr int kMaxLength = 258;
    constexpr int kHashBits = 15;
    std::vector<int> head(1u << kHashBits, -1);
    // Links each position to the one before it with the same hash; head holds the newest, and -1
    // ends a chain.
    std::vector<int> previous(data.size(), -1);
    const int size = static_cast<int>(data.size());
    auto hashAt = [&](int at) {
        return ((data[static_cast<size_t>(at)] << 10) ^ (data[static_cast<size_t>(at) + 1] << 5) ^
                data[static_cast<size_t>(at) + 2]) &
               ((1 << kHashBits) - 1);
    };
    auto insert = [&](int at) {
        // The hash reads three bytes, so the last two positions are never entered.
        if (at + 2 >= size) return;
        const int h = hashAt(at);
        previous[static_cast<size_t>(at)] = head[static_cast<size_t>(h)];
        head[static_cast<size_t>(h)] = at;
    };
    BitWriter bits;
    bits.Bits(1, 1); // the last block
    bits.Bits(1, 2); // of the fixed code
    int at = 0;
    while (at < size) {
        int bestLength = 0;
        int bestDistance = 0;
        if (at + 2 < size) {
            int candidate = head[static_cast<size_t>(hashAt(at))];
            // The chain runs from the nearest candidate to the farthest, so the first one beyond
            // the window ends the search. Sixteen tries bound the time spent on long chains.
            for (int tries = 0; candidate >= 0 && at - candidate <= kWindow && tries < 16; ++tries) {
                int length = 0;
                // Comparing the bytes themselves makes hash collisions harmless. The match may run
                // past `at` into its own output, which is how a long run becomes a match at
                // distance 1.
                while (length < kMaxLength && at + length < size &&
                       data[static_cast<size_t>(candidate) + static_cast<size_t>(length)] ==
                           data[static_cast<size_t>(at) + static_cast<size_t>(length)]) {
                    ++length;
                }
                // Strictly longer, so that of equal matches the nearest is kept, which never needs
                // more distance bits.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = at - candidate;
                    if (length == kMaxLength) break;
                }
                candidate = previous[static_cast<size_t>(candidate)];
            }
        }
        if (bestLength >= 3) {
            Match(bits, bestLength, bestDistance);
            // Positions inside the match are entered too, so that later data can match from the
            // middle of it.
            for (int i = 0; i < bestLength; ++i)
                insert(at + i);
            at += bestLength;
        } else {
            Symbol(bits, data[static_cast<size_t>(at)]);
            insert(at);
            ++at;
        }
    }
    // The end-of-block symbol, needed even when the data is empty.
    Symbol(bits, 256);
    std::string out = "\x78\x01";
    out += bits.Finish();
    uint32_t a = 1;
    uint32_t b = 0;
    for (const uint8_t byte : data) {
        // Adler-32 over the uncompressed bytes, starting from a = 1: a single byte 5 gives a = 6
        // and b = 6, stored as 00 06 00 06.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(out, b << 16 | a);
    return out;
}

} // namespace

std::string IndexedPng(const Frame& frame) {
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    Put32(header, kWidth);
    Put32(header, kHeight);
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x04\x03\x00\x00\x00", 5); // 4 bits, a palette, deflate, no filter, no interlace
    Chunk(out, "IHDR", header);
    std::string palette;
    for (const machine::Rgb& colour : machine::kPalette) {
        palette += static_cast<char>(colour.r);
        palette += static_cast<char>(colour.g);
        palette += static_cast<char>(colour.b);
    }
    Chunk(out, "PLTE", palette);
    // Each row a filter byte (none) and two pixels a byte, the first in the high half.
    std::vector<uint8_t> rows;
    rows.reserve(static_cast<size_t>(kHeight) * (kWidth / 2 + 1));
    for (int y = 0; y < kHeight; ++y) {
        rows.push_back(0);
        for (int x = 0; x < kWidth; x += 2) {
            const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
            // Colours 5 and 12 pack to 0x5C. The mask keeps a larger number from spilling into its
            // neighbour's half.
            rows.push_back(static_cast<uint8_t>((frame[i] & 15u) << 4 | (frame[i + 1] & 15u)));
        }
    }
    Chunk(out, "IDAT", Zlib(rows));
    Chunk(out, "IEND", "");
    return out;
}

} // namespace brenix::hosts
