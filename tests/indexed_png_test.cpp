// The hosts' own 16-colour PNG writer (the page has no libpng): read back with libpng, each frame is
// the same colour numbers, in a palette picture of 4 bits a pixel near the size of libpng's own.
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "hosts/common/frame_png.h"
#include "hosts/common/indexed_png.h"
#include "support/files.h"
#include "support/png_file.h"

namespace brenix::hosts {
namespace {

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;

struct Case {
    const char* name;
    uint8_t (*pixel)(int x, int y, std::mt19937& random);
};

// Flat colour, a desktop of panels and text-like detail, every colour in turn, and noise (no matches).
const Case kCases[] = {
    {"one colour", [](int, int, std::mt19937&) -> uint8_t { return 0; }},
    {"panels and detail",
     [](int x, int y, std::mt19937&) -> uint8_t {
         if (y > 450) return 7;
         if (x > 100 && x < 500 && y > 80 && y < 300) return (x * 7 + y * 3) % 11 == 0 ? 0 : 15;
         return 8;
     }},
    {"every colour",
     [](int x, int y, std::mt19937&) -> uint8_t { return static_cast<uint8_t>((x + y / 3) % 16); }},
    {"noise", [](int, int, std::mt19937& random) -> uint8_t { return static_cast<uint8_t>(random() % 16); }},
};

TEST(IndexedPng, ReadsBackAsTheSameColoursInA16ColourPicture) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(28);
        Frame frame(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                frame[static_cast<size_t>(y) * kWidth + x] = c.pixel(x, y, random);
        }
        testing::TempFolder folder;
        const auto ours = folder.Work() / "ours.png";
        const std::string bytes = IndexedPng(frame);
        testing::WriteFile(ours, bytes);
        // The header: 640 x 480, 4 bits, colour type 3 (a palette), and a palette of 16 entries.
        ASSERT_GT(bytes.size(), 45u);
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(static_cast<uint8_t>(bytes[24]), 4);
        EXPECT_EQ(static_cast<uint8_t>(bytes[25]), 3);
        EXPECT_EQ(bytes.substr(37, 4), "PLTE");
        EXPECT_EQ(static_cast<uint8_t>(bytes[36]), 48);
        const auto read = testing::ReadFramePng(ours);
        ASSERT_TRUE(read.has_value()) << "libpng cannot read the picture";
        EXPECT_EQ(*read, frame);

        const auto theirs = folder.Work() / "libpng.png";
        ASSERT_TRUE(WriteFramePng(theirs.string(), frame));
        const size_t libpngSize = testing::ReadFile(theirs).size();
        // Our compressor has only the fixed code, where zlib fits one to the picture: within twice its
        // size and a kilobyte (one colour takes 1.1 KB where libpng takes 0.3, a desktop 2.4 and 1.9).
        EXPECT_LE(bytes.size(), libpngSize * 2 + 1024) << "libpng writes " << libpngSize;
    }
}

TEST(IndexedPng, TakesColourNumbersModulo16) {
    Frame frame(static_cast<size_t>(kWidth) * kHeight, 0x1F);
    testing::TempFolder folder;
    testing::WriteFile(folder.Work() / "p.png", IndexedPng(frame));
    const auto read = testing::ReadFramePng(folder.Work() / "p.png");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->front(), 15);
    EXPECT_EQ(read->back(), 15);
}

} // namespace
} // namespace brenix::hosts
