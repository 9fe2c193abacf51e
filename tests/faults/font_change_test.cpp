// "system2.qbf" cut or rewritten while the desktop runs. Between two paints a host changes the file in
// place (the program holds it open); the repaint that a click on the refresh button brings must draw
// its labels from the file as it now is: exactly what a start with that file would draw, nothing for
// an empty file, the other font's pixels for another font, and the error report for a damaged index.
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

#include "faults/fault_support.h"
#include "fonttext/font_text.h"
#include "machine/screen_text.h"
#include "mouse/mouse_code_table.h"
#include "services/run_time.h"
#include "services/services.h"
#include "shell/shell.h"
#include "support/font_builder.h"
#include "support/test_host.h"

namespace brenix::faults {
namespace {

using Frame = std::vector<uint8_t>;

constexpr int kWidth = machine::Display::kWidth;

// The desktop as the login's "Ok" hands over to it.
void BootToDesktop() {
    mouseCode = std::string(mouseCodeBytes, ' ');
    SetScreenMode(kScreenMode640x480);
    DrawLine(0, 0, 640, 480, 8, kSolid, DrawMode::FilledBox);
    OpenFontFile("system2.qbf", fontFileNumber);
    BuildMouseCode();
    DesktopScreen();
}

// Runs the desktop and, at each mouse read, keeps the frame painted so far. While `changes` lasts,
// each read puts the next contents into the font file and clicks the refresh button; then it clicks
// "GO!". At a key wait (the error report's) it keeps the screen's text and hands over Enter.
class FontChangeHost : public testing::TestHost {
public:
    FontChangeHost(fs::path font, std::vector<std::string> changes)
        : font_(std::move(font)), changes_(std::move(changes)) {
        Press({machine::keys::kEnter});
        onKeyWait = [this](TestHost& host) { reportText = host.Text(); };
    }

    machine::HostAnswer BeforeMouseRead() override {
        frames.emplace_back(GetMachine().display.pixels.begin(), GetMachine().display.pixels.end());
        machine::MouseDriver& mouse = GetMachine().mouse;
        if (frames.size() <= changes_.size()) {
            Rewrite(changes_[frames.size() - 1]);
            mouse.MoveTo(635, 460); // the refresh button
        } else {
            mouse.MoveTo(40, 467); // "GO!"
        }
        mouse.SetButtons(true, false);
        return machine::HostAnswer::Continue;
    }

    std::vector<Frame> frames;           // frames[0] the first paint, frames[i] the paint after change i
    std::vector<std::string> reportText; // the screen at the last key wait

private:
    // In place, as an editor saving over it or a copy onto it would: the open file sees the change.
    void Rewrite(const std::string& contents) {
        struct stat before {};
        ::stat(font_.c_str(), &before);
        if (contents.size() < fs::file_size(font_) && ReadFile(font_).starts_with(contents)) {
            fs::resize_file(font_, contents.size());
        } else {
            WriteFile(font_, contents);
        }
        struct stat after {};
        ::stat(font_.c_str(), &after);
        EXPECT_EQ(before.st_ino, after.st_ino) << "the font file was replaced, not rewritten";
    }

    fs::path font_;
    std::vector<std::string> changes_;
};

// Makes the folder's work directory the current one while it lives, as the program looks there.
class InFolder {
public:
    explicit InFolder(const Folder& folder) : previous_(fs::current_path()) {
        fs::current_path(folder.Work());
    }
    ~InFolder() { fs::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path previous_;
};

struct DesktopRun {
    int status = -1;
    std::vector<Frame> frames;
    std::vector<std::string> reportText;
};

// The desktop started with `start` as its font, the file changed to each of `changes` in turn.
DesktopRun RunDesktop(const Folder& folder, const std::string& start,
                      const std::vector<std::string>& changes) {
    WriteFile(folder.Work() / "system2.qbf", start);
    const InFolder here(folder);
    FontChangeHost host(folder.Work() / "system2.qbf", changes);
    DesktopRun run;
    try {
        run.status = RunWith(host, Program{BootToDesktop, kMouseCodeTable});
    } catch (const machine::HostStop&) {
        run.status = -1;
    }
    run.frames = std::move(host.frames);
    run.reportText = std::move(host.reportText);
    return run;
}

// What a fresh start with `font` paints.
Frame FirstPaint(const Folder& folder, const std::string& font) {
    const DesktopRun run = RunDesktop(folder, font, {});
    return run.frames.empty() ? Frame{} : run.frames.front();
}

// A font of another shape: one band, every glyph two solid columns, a gap of one.
std::string BarFont() {
    std::map<int, std::vector<int16_t>> glyphs;
    for (int code = 33; code <= 255; ++code)
        glyphs[code] = {-1, -1};
    return testing::RecordBytes(testing::MakeFont(1, 5, 1, glyphs));
}

// The rectangle inside a button's frame: where its label stands and nothing else.
struct Inside {
    int x1, y1, x2, y2;
};
constexpr Inside kGoInside{11, 453, 69, 476};
constexpr Inside kClockInside{571, 453, 629, 476};

// The pixels of colour 0 (the labels' colour) inside, as x, y pairs.
std::vector<std::pair<int, int>> LabelPixels(const Frame& frame, Inside in) {
    std::vector<std::pair<int, int>> set;
    for (int y = in.y1; y <= in.y2; ++y) {
        for (int x = in.x1; x <= in.x2; ++x)
            if (frame.at(static_cast<size_t>(y) * kWidth + x) == 0) set.emplace_back(x, y);
    }
    return set;
}

const std::string& Shipped() {
    static const std::string font = ReadFile(BRENIX_SHIPPED_FONT);
    return font;
}

TEST(FontChanges, EachRepaintDrawsTheLabelsFromTheFileAsItNowIs) {
    ASSERT_GT(Shipped().size(), 454u) << "the shipped font is missing or has no glyph data";
    struct Case {
        const char* what;
        std::vector<std::string> changes;
    };
    // Cuts inside the glyph data of 'G' (index record 42), halfway through its columns: the rest of
    // "GO!" and the glyphs after it are then beyond the end.
    const std::vector<int16_t> records = testing::RecordsOf(Shipped());
    const int gStart = records.at(42 - 1);
    const int gStop = records.at(43 - 1);
    ASSERT_GT(gStop - gStart, 1) << "the shipped 'G' has too few columns to cut";
    const size_t halfG = 2 * static_cast<size_t>(gStart - 1) + static_cast<size_t>((gStop - gStart) / 2 * 2);
    ASSERT_LT(halfG, Shipped().size());
    const std::string half = Shipped().substr(0, halfG);
    const std::string oddCut = Shipped().substr(0, halfG + 1); // one byte into a record
    const Case cases[] = {
        {"left as it is", {Shipped()}},
        {"emptied, then written back", {"", Shipped()}},
        {"cut halfway through the glyph of G", {half}},
        {"cut one byte into a record", {oddCut}},
        {"header only", {Shipped().substr(0, 6)}},
        {"rewritten with another font, then with the first again", {BarFont(), Shipped()}},
    };
    Folder folder("font-change");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DesktopRun run = RunDesktop(folder, Shipped(), c.changes);
        EXPECT_EQ(run.status, 0) << "the run did not end at GO!";
        ASSERT_EQ(run.frames.size(), c.changes.size() + 1);
        ASSERT_FALSE(LabelPixels(run.frames[0], kGoInside).empty()) << "the first paint shows no GO! label";
        for (size_t i = 0; i < c.changes.size(); ++i) {
            SCOPED_TRACE("the paint after change " + std::to_string(i + 1));
            const Frame& repaint = run.frames[i + 1];
            EXPECT_TRUE(repaint == FirstPaint(folder, c.changes[i]))
                << "not what a start with this file paints";
            const bool shipped = c.changes[i] == Shipped();
            EXPECT_EQ(repaint == run.frames[0], shipped) << "the labels did not follow the file";
        }
    }
}

TEST(FontChanges, AnEmptiedFileDrawsNoLabelAndAnotherFontItsOwnPixels) {
    Folder folder("font-change");
    const DesktopRun run = RunDesktop(folder, Shipped(), {"", BarFont()});
    ASSERT_EQ(run.frames.size(), 3u);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(LabelPixels(run.frames[1], kGoInside).empty());
    EXPECT_TRUE(LabelPixels(run.frames[1], kClockInside).empty());

    // "GO!" from its text origin (20, 455): two 16-pixel columns a glyph and a gap of one, in the order
    // LabelPixels lists them.
    std::vector<std::pair<int, int>> bars;
    for (int y = 455; y <= 470; ++y) {
        for (const int x : {20, 21, 23, 24, 26, 27})
            bars.emplace_back(x, y);
    }
    EXPECT_EQ(LabelPixels(run.frames[2], kGoInside), bars);
}

// The pixels of `colour` between rows y1 and y2 of the screen, as x, y pairs.
std::vector<std::pair<int, int>> PixelsOf(const machine::Display& display, int colour, int y1, int y2) {
    std::vector<std::pair<int, int>> set;
    for (int y = y1; y <= y2; ++y) {
        for (int x = 0; x < kWidth; ++x)
            if (display.pixels.at(static_cast<size_t>(y) * kWidth + x) == colour) set.emplace_back(x, y);
    }
    return set;
}

TEST(FontChanges, AChangeShowsAtTheNextRecordReadWithNoWaitBetween) {
    const std::string bars = BarFont();
    const std::vector<int16_t> shippedRecords = testing::RecordsOf(Shipped());
    const std::vector<int16_t> barRecords = testing::RecordsOf(bars);
    const auto recordAt = [](const std::vector<int16_t>& records, int n) {
        return n <= static_cast<int>(records.size()) ? records[static_cast<size_t>(n - 1)] : int16_t{0};
    };
    int changed = 5; // a record the two fonts hold differently
    while (changed < 228 && recordAt(shippedRecords, changed) == recordAt(barRecords, changed))
        ++changed;
    ASSERT_LT(changed, 228) << "the two fonts' indexes are the same";

    Folder folder("font-change");
    const fs::path font = folder.Work() / "system2.qbf";
    WriteFile(font, Shipped());
    const InFolder here(folder);
    testing::TestHost host;
    int16_t before = 0, after = 0;
    const int status = testing::RunInProgram(host, [&] {
        OpenFontFile("system2.qbf", fontFileNumber);
        before = ReadRecord(fontFileNumber, changed);
        WriteFile(font, bars);
        after = ReadRecord(fontFileNumber, changed);
        DrawFontText("GO!", 20, 100, 15, fontFileNumber);
        WriteFile(font, "");
        DrawFontText("GO!", 20, 200, 15, fontFileNumber);
        WriteFile(font, Shipped());
        DrawFontText("GO!", 20, 300, 15, fontFileNumber);
    });
    EXPECT_EQ(status, 0);
    // Nothing in between gave other programs a moment of their own.
    EXPECT_EQ(host.keyWaits, 0);
    EXPECT_EQ(host.sleptMs, 0);
    EXPECT_EQ(before, recordAt(shippedRecords, changed));
    EXPECT_EQ(after, recordAt(barRecords, changed));

    std::vector<std::pair<int, int>> expected;
    for (int y = 100; y <= 115; ++y) {
        for (const int x : {20, 21, 23, 24, 26, 27})
            expected.emplace_back(x, y);
    }
    EXPECT_EQ(PixelsOf(host.Screen(), 15, 100, 199), expected) << "the bar font did not show at once";
    EXPECT_TRUE(PixelsOf(host.Screen(), 15, 200, 299).empty()) << "the emptied font still drew";
    EXPECT_FALSE(PixelsOf(host.Screen(), 15, 300, 479).empty()) << "the font written back drew nothing";
}

TEST(FontChanges, AnIndexDamagedWhileRunningEndsWithTheErrorReport) {
    // The glyph of 'G' (code 71, index record 42) made to start at record 0.
    std::string damaged = Shipped();
    ASSERT_GT(damaged.size(), 84u);
    damaged.replace(82, 2, testing::RecordBytes({0}));
    Folder folder("font-change");
    const DesktopRun run = RunDesktop(folder, Shipped(), {damaged});
    EXPECT_EQ(run.status, 0);
    // The report came at the repaint: no mouse read after the change.
    EXPECT_EQ(run.frames.size(), 1u);
    ASSERT_FALSE(run.reportText.empty()) << "no key wait: the program did not report";
    const auto has = [&](const std::string& start) {
        return std::any_of(run.reportText.begin(), run.reportText.end(),
                           [&](const std::string& row) { return row.starts_with(start); });
    };
    EXPECT_TRUE(has("Bad record number in module BRENIX   at address "));
    EXPECT_TRUE(has("Hit any key to return to system"));
}

} // namespace
} // namespace brenix::faults
