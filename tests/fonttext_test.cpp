#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "fonttext/font_text.h"
#include "support/files.h"
#include "support/font_builder.h"
#include "support/test_host.h"

namespace brenix {
namespace {

using testing::MakeFont;
using testing::RunInProgram;
using testing::TestHost;
using testing::With;
using testing::WriteRecords;

constexpr uint8_t kInk = 4;   // the text colour of the tests
constexpr uint8_t kPaper = 5; // what the tests paint below the text

std::vector<int> LitRows(const machine::Display& display, int x, int y1, int y2) {
    std::vector<int> rows;
    for (int y = y1; y <= y2; ++y) {
        if (display.At(x, y) == kInk) rows.push_back(y);
    }
    return rows;
}

// The columns holding text pixels, left to right.
std::vector<int> InkColumns(const machine::Display& display) {
    std::vector<int> columns;
    for (int x = 0; x < machine::Display::kWidth; ++x) {
        for (int y = 0; y < machine::Display::kHeight; ++y) {
            if (display.At(x, y) == kInk) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

int InkCount(const machine::Display& display) {
    return static_cast<int>(std::count(display.pixels.begin(), display.pixels.end(), kInk));
}

bool ScreenHas(const std::vector<std::string>& rows, const std::string& text) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

class FontText : public ::testing::Test {
protected:
    void SetUp() override { font = (folder.Work() / "font.qbf").string(); }

    // Opens the font as file 1, paints the paper and runs `draw`. An error report is read back from the
    // screen while it waits for its key.
    int Run(const std::function<void()>& draw) {
        host.keys.push_back('x');
        host.onKeyWait = [this](TestHost& h) { report = h.Text(); };
        return RunInProgram(host, [&] {
            OpenFontFile(font, 1);
            DrawLine(0, 0, 639, 479, kPaper, kSolid, DrawMode::FilledBox);
            draw();
        });
    }
    int Draw(const std::string& text, int16_t x, int16_t y) {
        return Run([&] { DrawFontText(text, x, y, kInk, 1); });
    }
    const machine::Display& Screen() { return host.Screen(); }

    testing::TempFolder folder{"brenix-fonttext"};
    std::string font;
    TestHost host;
    std::vector<std::string> report;
};

// One column with bits 15 to 4 set, and a gap of 2.
const std::vector<int16_t> kWorkedCase = With(With(With({1, 0, 2}, 4, 228), 5, 229), 228, int16_t(0xFFF0));

TEST_F(FontText, WorkedCaseDrawsTwelvePixelsAndMovesThePenThree) {
    WriteRecords(font, kWorkedCase);
    ASSERT_EQ(Draw("!!", 100, 200), 0);
    std::vector<int> top12;
    for (int y = 200; y <= 211; ++y)
        top12.push_back(y);
    EXPECT_EQ(LitRows(Screen(), 100, 190, 230), top12);
    for (int y = 212; y <= 215; ++y)
        EXPECT_EQ(Screen().At(100, y), kPaper) << y;
    EXPECT_EQ(LitRows(Screen(), 103, 190, 230), top12) << "the second glyph starts 3 pixels on";
    EXPECT_EQ(InkColumns(Screen()), (std::vector<int>{100, 103}));
    EXPECT_EQ(InkCount(Screen()), 24);
    EXPECT_EQ(host.keyWaits, 0);
}

TEST_F(FontText, SpacesAndControlCodesAdvanceWithoutGap) {
    // Space 5, gap 2; "!" is a full column.
    WriteRecords(font, MakeFont(1, 5, 2, {{33, {-1}}}));
    struct Case {
        std::string text;
        int column;
    };
    const Case cases[] = {
        {"!", 50},     {" !", 55},    {"   !", 65},    {std::string(1, '\0') + "!", 55},
        {"\x01!", 55}, {"\x1f!", 55}, {"\t\r\n!", 65}, {"! !", 0}, // checked below: 50 and 50 + 1 + 2 + 5
    };
    for (const Case& c : cases) {
        host = TestHost();
        ASSERT_EQ(Draw(c.text, 50, 100), 0);
        const std::vector<int> expected = c.column ? std::vector<int>{c.column} : std::vector<int>{50, 58};
        EXPECT_EQ(InkColumns(Screen()), expected) << ::testing::PrintToString(c.text);
    }
}

TEST_F(FontText, EmptyStringReadsTheHeader) {
    WriteRecords(font, kWorkedCase);
    ASSERT_EQ(Draw("", 10, 10), 0);
    EXPECT_EQ(InkCount(Screen()), 0);
    // The header is read even for no text: from a file number that is not open, that is an error.
    ASSERT_EQ(Run([] { DrawFontText("", 10, 10, kInk, 2); }), 0);
    EXPECT_TRUE(ScreenHas(report, "Bad file name or number")) << ::testing::PrintToString(report);
}

TEST_F(FontText, EqualIndexEntriesMoveThePenByTheGapOnly) {
    // Code 34 has no columns; the gap is 3.
    WriteRecords(font, MakeFont(1, 7, 3, {{33, {-1}}}));
    ASSERT_EQ(Draw("!\"\"!", 20, 40), 0);
    EXPECT_EQ(InkColumns(Screen()), (std::vector<int>{20, 30})); // 20 + 1 + 3, then 3 and 3 more
}

TEST_F(FontText, PatternsAreTransparentBitForBit) {
    // Columns: nothing, everything, every other pixel from the top.
    WriteRecords(font, MakeFont(1, 0, 0, {{65, {0, -1, int16_t(0xAAAA)}}}));
    ASSERT_EQ(Draw("A", 300, 300), 0);
    EXPECT_EQ(LitRows(Screen(), 300, 290, 320), std::vector<int>{});
    std::vector<int> all;
    std::vector<int> alternate;
    for (int y = 300; y <= 315; ++y) {
        all.push_back(y);
        if ((y - 300) % 2 == 0) alternate.push_back(y);
    }
    EXPECT_EQ(LitRows(Screen(), 301, 290, 320), all);
    EXPECT_EQ(LitRows(Screen(), 302, 290, 320), alternate);
    EXPECT_EQ(Screen().At(302, 301), kPaper) << "0 bits leave the pixel as it was";
    EXPECT_EQ(Screen().At(300, 305), kPaper);
}

TEST_F(FontText, SecondBandIsSixteenPixelsLower) {
    // Two bands: column 1 is top-and-bottom of band 0, then the top two pixels of band 1; column 2 is
    // band 1 only.
    WriteRecords(font, MakeFont(2, 0, 1, {{33, {int16_t(0x8001), int16_t(0xC000), 0, 1}}, {34, {-1, -1}}}));
    ASSERT_EQ(Draw("!\"", 10, 20), 0);
    EXPECT_EQ(LitRows(Screen(), 10, 0, 60), (std::vector<int>{20, 35, 36, 37}));
    EXPECT_EQ(LitRows(Screen(), 11, 0, 60), (std::vector<int>{51}));
    std::vector<int> tall;
    for (int y = 20; y <= 51; ++y)
        tall.push_back(y);
    EXPECT_EQ(LitRows(Screen(), 13, 0, 60), tall) << "two columns and the gap of 1 later";
    EXPECT_EQ(InkColumns(Screen()), (std::vector<int>{10, 11, 13}));
}

TEST_F(FontText, ChangeToTheFileShowsInTheNextText) {
    WriteRecords(font, MakeFont(1, 0, 1, {{33, {int16_t(0x8000)}}}));
    ASSERT_EQ(Run([&] {
                  DrawFontText("!!", 10, 10, kInk, 1);
                  // The file changes while the program waits (as for a key or a poll).
                  WriteRecords(font, MakeFont(1, 0, 4, {{33, {0x0001, 0x0001}}}));
                  Pause(0);
                  DrawFontText("!!", 10, 100, kInk, 1);
              }),
              0);
    EXPECT_EQ(LitRows(Screen(), 10, 0, 200), (std::vector<int>{10, 115}));
    EXPECT_EQ(LitRows(Screen(), 12, 0, 200), (std::vector<int>{10}));
    EXPECT_EQ(InkColumns(Screen()), (std::vector<int>{10, 11, 12, 16, 17})); // new gap 4, two columns
}

// Damaged fonts are drawn as far as they go or end in the error report; none hangs or crashes.
struct BadFontCase {
    const char* what;
    std::vector<int16_t> records;
    size_t cutBytes;
    std::string text;
    int16_t x, y;
    int ink;             // text pixels left on the screen, -1: not checked
    const char* message; // the error report, or nullptr for none
};

TEST_F(FontText, DamagedFonts) {
    // One glyph, "!", a full column in the last record of the file.
    const std::vector<int16_t> tail = MakeFont(1, 0, 1, {{33, {-1}}});
    // A bandCount of 1, no gap, and a glyph from record 228 to `stop` over data of all pixels set.
    const auto huge = [](int16_t stop) {
        return With(With(With(With(std::vector<int16_t>(800, -1), 1, 1), 3, 0), 4, 228), 5, stop);
    };
    const BadFontCase cases[] = {
        {"empty file", {}, 0, "Hello!", 10, 10, 0, nullptr},
        {"header only", {1, 4, 2}, 0, "Hello!", 10, 10, 0, nullptr},
        {"cut inside the last record: its byte is the low byte", tail, 1, "!", 10, 10, 8, nullptr},
        {"index without the closing entry", {1, 0, 1, 228}, 0, "!", 10, 10, 0, nullptr},
        {"glyph data past the end", {1, 0, 1, 228, 240}, 0, "!!", 10, 10, 0, nullptr},
        {"bandCount 0", With(tail, 1, 0), 0, "!!!", 10, 10, 0, nullptr},
        {"bandCount -1", With(tail, 1, -1), 0, "!!!", 10, 10, 0, nullptr},
        {"bandCount -1 over a long backwards run", With(With(tail, 4, 30000), 5, 1), 0, "!", 10, 10, 0,
         nullptr},
        {"bandCount -32768", With(tail, 1, -32768), 0, "!", 10, 10, -1, "Overflow"},
        {"huge glyph runs off the screen", huge(30000), 0, "!", 100, 10, (640 - 100) * 16, nullptr},
        {"huge glyph pushes the pen past 32767", huge(32000), 0, "!", 1000, 10, -1, "Overflow"},
        {"wide bands push y past 32767", With(With(tail, 1, 4096), 5, 4324), 0, "!", 10, 10, -1, "Overflow"},
        {"text low enough for y + 15 to overflow", tail, 0, "!", 10, 32760, -1, "Overflow"},
        {"spaces push the pen past 32767", With(tail, 2, 20000), 0, "  ", 10, 10, -1, "Overflow"},
        {"stop of -32768", With(tail, 5, -32768), 0, "!", 10, 10, -1, "Overflow"},
        {"column counter past 32767", With(With(With(tail, 1, 2), 4, 32766), 5, 32767), 0, "!", 10, 10, -1,
         "Overflow"},
        {"record number past 32767", With(With(With(tail, 1, 3), 4, 32766), 5, 32767), 0, "!", 10, 10, -1,
         "Overflow"},
        {"start record 0", With(With(tail, 4, 0), 5, 2), 0, "!", 10, 10, -1, "Bad record number"},
        {"negative start record", With(With(tail, 4, -5), 5, -3), 0, "!", 10, 10, -1, "Bad record number"},
    };
    for (const BadFontCase& c : cases) {
        SCOPED_TRACE(c.what);
        host = TestHost();
        report.clear();
        WriteRecords(font, c.records, c.cutBytes);
        EXPECT_EQ(Draw(c.text, c.x, c.y), 0);
        if (c.ink >= 0) {
            EXPECT_EQ(InkCount(Screen()), c.ink);
        }
        if (c.message) {
            EXPECT_EQ(host.keyWaits, 1);
            EXPECT_TRUE(ScreenHas(report, std::string(c.message) + " in module"))
                << ::testing::PrintToString(report);
        } else {
            EXPECT_EQ(host.keyWaits, 0) << ::testing::PrintToString(host.Text());
        }
    }
}

TEST_F(FontText, CutRecordLightsTheLowByteRows) {
    WriteRecords(font, MakeFont(1, 0, 1, {{33, {-1}}}), 1);
    ASSERT_EQ(Draw("!", 10, 10), 0);
    EXPECT_EQ(LitRows(Screen(), 10, 0, 40), (std::vector<int>{18, 19, 20, 21, 22, 23, 24, 25}));
}

// The font that comes with the build, copied into the test's folder: the file service takes the names
// of DOS, and the build's own folder may have any name.
class ShippedFont : public FontText {
protected:
    void SetUp() override {
        FontText::SetUp();
        std::filesystem::copy_file(BRENIX_SHIPPED_FONT, font);
    }
    // Draws `text` and says what the error report said, where one came.
    ::testing::AssertionResult DrawsWithoutReport(const std::string& text, int16_t x, int16_t y) {
        const int code = Draw(text, x, y);
        if (code == 0 && report.empty()) return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "drawing \"" << text << "\" ended with " << code << " and the report:";
        for (const std::string& row : report)
            failure << "\n" << row;
        return failure;
    }
};

TEST_F(ShippedFont, ClockTextFitsTheClockPanel) {
    ASSERT_TRUE(DrawsWithoutReport("23:59:59", 580, 455));
    const std::vector<int> columns = InkColumns(Screen());
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(columns.front(), 580);
    EXPECT_LE(columns.back(), 628);
    int inRows = 0;
    for (int x = 580; x <= 628; ++x)
        inRows += static_cast<int>(LitRows(Screen(), x, 455, 470).size());
    EXPECT_EQ(inRows, InkCount(Screen())) << "all of it in the 16 rows from y 455";
}

TEST_F(ShippedFont, TitleIsDrawnInsideTheTitleBar) {
    ASSERT_TRUE(DrawsWithoutReport("Welcome to Brenix", 110, 103));
    const std::vector<int> columns = InkColumns(Screen());
    ASSERT_GT(columns.size(), 40u);
    EXPECT_GE(columns.front(), 110);
    EXPECT_LE(columns.back(), 533);
    // Three words: two runs of blank columns wider than the space between letters.
    int wideGaps = 0;
    for (size_t i = 1; i < columns.size(); ++i)
        wideGaps += columns[i] - columns[i - 1] > 4;
    EXPECT_EQ(wideGaps, 2);
}

TEST_F(ShippedFont, DistinctCharactersLookDistinct) {
    // Every digit and letter of the labels draws something, and no two draw the same picture.
    const std::string characters = "0123456789:!ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::map<std::vector<uint8_t>, char> pictures;
    for (const char ch : characters) {
        host = TestHost();
        ASSERT_TRUE(DrawsWithoutReport(std::string(1, ch), 0, 0));
        std::vector<uint8_t> picture;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                picture.push_back(Screen().At(x, y) == kInk);
        }
        EXPECT_GT(std::count(picture.begin(), picture.end(), 1), 0) << ch;
        const auto [it, fresh] = pictures.emplace(picture, ch);
        EXPECT_TRUE(fresh) << ch << " looks like " << it->second;
    }
}

} // namespace
} // namespace brenix
