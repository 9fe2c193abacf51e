// The variable-length-code LZW of GIF89a's image data, for pictures of 16 colours (a minimum code size
// of 4), fed run by run: a run of one colour costs a step for each code it adds, not for each pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brenix::replay {

class GifLzw {
public:
    GifLzw();

    // Starts an image's data with the clear code.
    void Begin();
    // `count` pixels of `colour` (0 to 15), one after the other.
    void Run(uint8_t colour, int count);
    // Pixels one after the other, each 0 to 15.
    void Pixels(std::span<const uint8_t> pixels);
    // Ends the image's data and appends it to `out`: the minimum code size, the codes in sub-blocks of
    // at most 255 bytes and the empty block that ends them.
    void End(std::string& out);

private:
    static constexpr int kColours = 16;
    static constexpr uint16_t kClear = 16;
    static constexpr uint16_t kEnd = 17;
    static constexpr int kCodes = 4096;
    static constexpr uint8_t kNoRun = 0xFF;

    void Reset();
    void Emit(uint16_t code);
    // `from` followed by `colour` is no string of the table: emits `from`, adds that string (or clears
    // the table when it is full) and returns the string that starts again at `colour`.
    int Extend(int from, uint8_t colour);
    // Reads `count` pixels of `colour` on from the string `from` (-1 for none) and returns the string
    // read and not yet written.
    int RunFrom(int from, uint8_t colour, int count);

    // For each code, the code of its string followed by each colour; 0 where none (no string's code is
    // 0 but the first colour's, which follows nothing).
    std::vector<uint16_t> child_;
    // For each code whose string is one colour repeated, that colour and the length; kNoRun otherwise.
    std::array<uint8_t, kCodes> runColour_{};
    std::array<uint16_t, kCodes> runLength_{};
    // For each colour, the code of the string of it repeated 1 to longestRun_ times.
    std::vector<uint16_t> runCode_;
    std::array<uint16_t, kColours> longestRun_{};

    uint16_t next_ = 0; // the code the next string gets
    int width_ = 0;     // bits a code takes now
    int cur_ = -1;      // the code of the string read and not yet written; -1 before the first pixel
    uint64_t bits_ = 0; // written codes not yet whole bytes, the first in the lowest bits
    int bitCount_ = 0;
    std::vector<uint8_t> packed_; // the codes as bytes
    size_t packedSize_ = 0;
};

} // namespace brenix::replay
