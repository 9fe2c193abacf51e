/*
 * Runs the mkqbf program as a separate process on small fonts and checks the font files, messages
 * and exit codes it gives back. Each test writes its sources into the fixture's temporary folder,
 * calls Run, and reads the result with Records as 16-bit numbers or as the text of --dump. A font
 * file is three header records, 224 index entries for codes 33 to 256, then the glyph columns.
 * Index entries count records from 1 while the vectors here count from 0, so entry 228 means
 * f[227], the first record after the index.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/font_builder.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

using brenix::testing::FilesIn;
using brenix::testing::ReadFile;
using brenix::testing::RunResult;
using brenix::testing::WriteFile;

std::vector<int16_t> Records(const fs::path& path) {
    return brenix::testing::RecordsOf(ReadFile(path));
}

// A glyph line of 8 x 16: the rows given from the top, the rest blank.
std::string Hex8(const std::string& code, std::vector<std::string> rows) {
    // Resizing pads a short list with blank rows, so {"18", "08"} becomes 1808 and 28 zeros. It
    // would also cut a list longer than 16.
    rows.resize(16, "00");
    std::string line = code + ":";
    for (const auto& row : rows)
        line += row;
    return line + "\n";
}

// mkqbf runs in a folder of its own.
class Mkqbf : public ::testing::Test {
protected:
    // The program's own path goes first, then the arguments as given. Its working folder is the
    // test's, so a stray file would land there.
    RunResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> arguments{MKQBF_PATH};
        arguments.insert(arguments.end(), args.begin(), args.end());
        return brenix::testing::RunProgram(arguments, {.folder = dir});
    }
    std::string P(const std::string& name) { return (dir / name).string(); }

    brenix::testing::TempFolder folder{"brenix-mkqbf"};
    // `dir` is initialised from `folder`, and members are initialised in the order they are
    // declared, so it has to stay below it.
    const fs::path dir = folder.Work();
};

// "!" lit in pixel columns 3 and 4 (column 4 only on row 1); '"' blank; 'A' 16 wide, columns 10 to 12;
// U+00E9 (code 130) one pixel in column 0. Everything else is missing.
std::string SmallHex() {
    std::string hex = Hex8("0021", {"18", "08"});
    hex += Hex8("0022", {});
    std::string wide = "0041:";
    // Four digits make a row of 16 pixels. 0020 lights column 10, and 0038 in the last row lights
    // columns 10, 11 and 12.
    for (int row = 0; row < 16; ++row)
        wide += row == 15 ? "0038" : "0020";
    hex += wide + "\n";
    hex += Hex8("00E9", {"00", "00", "80"});
    return hex;
}

TEST_F(Mkqbf, BuildsTrimmedGlyphsInCodePageOrder) {
    WriteFile(P("src.hex"), SmallHex());
    const RunResult r = Run({"--space", "6", "--gap", "2", "-o", P("out.qbf"), P("src.hex")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Codes without a glyph are no error: the run warns about them and still exits with 0.
    EXPECT_NE(r.err.find("warning"), std::string::npos) << "missing glyphs are named";
    const std::vector<int16_t> f = Records(P("out.qbf"));
    // The header and index take 227 records, then come two columns for "!", three for "A" and one
    // for U+00E9, 233 in all.
    ASSERT_EQ(f.size(), 227u + 2 + 3 + 1);
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[1], 6);
    EXPECT_EQ(f[2], 2);
    // Code 33 has its entry at f[3], after the header, and code 256 at f[226]. A glyph's length is
    // the next code's entry less its own, so a missing or blank glyph repeats the value that
    // follows it.
    auto entry = [&](int code) { return f[static_cast<size_t>(code - 30)]; };
    EXPECT_EQ(entry(33), 228);
    EXPECT_EQ(entry(34), 230) << "\"!\" has two columns";
    EXPECT_EQ(entry(35), 230) << "a blank glyph has none";
    EXPECT_EQ(entry(65), 230);
    EXPECT_EQ(entry(66), 233) << "A has three";
    EXPECT_EQ(entry(130), 233);
    EXPECT_EQ(entry(131), 234);
    EXPECT_EQ(entry(256), 234) << "the closing entry";
    // Column 3 of "!": row 0; column 4: rows 0 and 1. Bit 15 is the top row.
    EXPECT_EQ(static_cast<uint16_t>(f[227]), 0x8000);
    EXPECT_EQ(static_cast<uint16_t>(f[228]), 0xC000);
    EXPECT_EQ(static_cast<uint16_t>(f[229]), 0xFFFF) << "A, column 10: all 16 rows";
    EXPECT_EQ(static_cast<uint16_t>(f[230]), 0x0001);
    EXPECT_EQ(static_cast<uint16_t>(f[231]), 0x0001);
    // The lit pixel is in row 2, counted from 0, so it is bit 13.
    EXPECT_EQ(static_cast<uint16_t>(f[232]), 0x2000) << "U+00E9 at code 130";
}

// Each column is joined with the one to its left, and one more column is added at the end. The
// columns 8000 and C000 of "!" become 8000, C000 and C000, so its length grows from two records to
// three.
TEST_F(Mkqbf, BoldWidensEachGlyphByOneColumn) {
    WriteFile(P("src.hex"), SmallHex());
    ASSERT_EQ(Run({"--bold", "-o", P("out.qbf"), P("src.hex")}).status, 0);
    const std::vector<int16_t> f = Records(P("out.qbf"));
    EXPECT_EQ(f[2], 1) << "default gap";
    EXPECT_EQ(f[1], 4) << "default space";
    EXPECT_EQ(f[33 - 30], 228);
    EXPECT_EQ(f[34 - 30], 231);
    EXPECT_EQ(f[35 - 30], 231) << "a blank glyph stays empty";
    const std::vector<uint16_t> bang = {static_cast<uint16_t>(f[227]), static_cast<uint16_t>(f[228]),
                                        static_cast<uint16_t>(f[229])};
    EXPECT_EQ(bang, (std::vector<uint16_t>{0x8000, 0xC000, 0xC000}));
}

TEST_F(Mkqbf, ReadsBdf) {
    // A 6-pixel font (ascent 5, descent 1) centred in 16 rows: the cell starts at row 5, the baseline
    // at row 10. "!" is a 2 x 3 box 1 above the baseline, at pixel column 1.
    WriteFile(
        P("src.bdf"),
        "STARTFONT 2.1\nFONT test\nSIZE 6 75 75\nFONTBOUNDINGBOX 4 6 0 -1\n"
        "STARTPROPERTIES 2\nFONT_ASCENT 5\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\n"
        "STARTCHAR exclam\nENCODING 33\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 2 3 1 1\nBITMAP\n80\nC0\n40\nENDCHAR\n"
        "ENDFONT\n");
    // The cell starts at row 5 because the ten rows left over are split evenly, (16 - 6) / 2, and
    // the ascent of 5 puts the baseline at row 10.
    const RunResult r = Run({"-o", P("out.qbf"), P("src.bdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int16_t> f = Records(P("out.qbf"));
    EXPECT_EQ(f[33 - 30], 228);
    EXPECT_EQ(f[34 - 30], 230);
    // Rows 6 to 8 of the 16: the box ends 1 above the baseline at row 10.
    EXPECT_EQ(static_cast<uint16_t>(f[227]), 0x8000 >> 6 | 0x8000 >> 7);
    // The bitmap rows 80, C0 and 40 light the box's first column in rows 6 and 7 and its second in
    // rows 7 and 8. The empty pixel column to the left of the box is trimmed away, so the box's
    // first column is the glyph's first record.
    EXPECT_EQ(static_cast<uint16_t>(f[228]), 0x8000 >> 7 | 0x8000 >> 8);
}

// One failing command line. Exit code 1 stands for a file that cannot be read, used or written, 2
// for wrong arguments; `message` is a part of what must appear on the error stream.
struct BadRun {
    const char* what;
    std::vector<std::string> args; // "@" is replaced by the test directory
    int exitCode;
    const char* message;
};

TEST_F(Mkqbf, BadInputLeavesTheOutputAlone) {
    WriteFile(P("good.hex"), SmallHex());
    WriteFile(P("bad.hex"), Hex8("0021", {"18"}) + "0022:00FF\n");
    WriteFile(P("greek.hex"), Hex8("4E00", {"FF"}));
    // Ascent 15 and descent 3 add up to 18, two more than the 16 rows there are.
    WriteFile(P("tall.bdf"),
              "STARTFONT 2.1\nFONT_ASCENT 15\nFONT_DESCENT 3\nSTARTCHAR a\nENCODING 65\nBBX 1 1 0 0\n"
              "BITMAP\n80\nENDCHAR\n");
    // Heights whose sum, or whose box arithmetic, does not fit in a long.
    const std::string glyph = "STARTCHAR a\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
    WriteFile(P("huge.bdf"), "STARTFONT 2.1\nFONT_ASCENT 9223372036854775807\nFONT_DESCENT 1\n" + glyph);
    WriteFile(P("hugebox.bdf"), "STARTFONT 2.1\nFONTBOUNDINGBOX 1 9223372036854775807 0 1\n" + glyph);
    WriteFile(P("lowbox.bdf"), "STARTFONT 2.1\nFONTBOUNDINGBOX 1 1 0 -9223372036854775808\n" + glyph);
    fs::create_directory(dir / "sub");
    const BadRun cases[] = {
        {"missing source", {"-o", "@/out.qbf", "@/none.hex"}, 1, "cannot read"},
        {"directory as source", {"-o", "@/out.qbf", "@/sub"}, 1, "not a regular file"},
        {"malformed hex line", {"-o", "@/out.qbf", "@/bad.hex"}, 1, "bad.hex:2:"},
        {"nothing of code page 437", {"-o", "@/out.qbf", "@/greek.hex"}, 1, "no glyph"},
        {"BDF taller than 16", {"-o", "@/out.qbf", "@/tall.bdf"}, 1, "18 pixels tall"},
        {"BDF ascent past any height",
         {"-o", "@/out.qbf", "@/huge.bdf"},
         1,
         "huge.bdf:7: the font is more than 16 pixels tall (ascent 9223372036854775807, descent 1)"},
        {"BDF box past any height",
         {"-o", "@/out.qbf", "@/hugebox.bdf"},
         1,
         "hugebox.bdf:6: FONTBOUNDINGBOX out of range"},
        {"BDF box offset past any depth",
         {"-o", "@/out.qbf", "@/lowbox.bdf"},
         1,
         "lowbox.bdf:6: FONTBOUNDINGBOX out of range"},
        {"output in a missing directory", {"-o", "@/none/out.qbf", "@/good.hex"}, 1, "cannot write"},
        {"space not a number", {"--space", "x", "-o", "@/out.qbf", "@/good.hex"}, 2, "--space"},
        {"gap too large", {"--gap=300", "-o", "@/out.qbf", "@/good.hex"}, 2, "0 to 255"},
        {"unknown option", {"--italic", "-o", "@/out.qbf", "@/good.hex"}, 2, "unknown option --italic"},
        {"no source", {"-o", "@/out.qbf"}, 2, "no SOURCE"},
        {"two sources", {"-o", "@/out.qbf", "@/good.hex", "@/good.hex"}, 2, "more than one"},
        {"-o without a name", {"@/good.hex", "-o"}, 2, "-o wants a value"},
        {"dump with build options", {"--dump", "--bold", "@/out.qbf"}, 2, "--dump"},
    };
    for (const BadRun& c : cases) {
        SCOPED_TRACE(c.what);
        // The old content is written afresh for every case, so a run that changed it cannot affect
        // the next one.
        WriteFile(P("out.qbf"), "old");
        std::vector<std::string> args;
        for (std::string arg : c.args) {
            // The folder's name is known only at run time, so the table writes "@/out.qbf" for a
            // path inside it. `arg` is a copy, and the table itself stays unchanged.
            if (arg[0] == '@') arg = dir.string() + arg.substr(1);
            args.push_back(arg);
        }
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the program's name.
        EXPECT_EQ(r.err.rfind("mkqbf: ", 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(P("out.qbf")), "old");
        // The whole listing is compared, so a leftover file shows up whatever its name is.
        EXPECT_EQ(FilesIn(dir),
                  (std::set<std::string>{"bad.hex", "good.hex", "greek.hex", "huge.bdf", "hugebox.bdf",
                                         "lowbox.bdf", "out.qbf", "sub", "tall.bdf"}))
            << "no temporary file is left behind";
    }
}

// A table line gives the code, its character, its index entry, the next entry and the number of
// columns. For 130 that is 233, 234 and 1.
TEST_F(Mkqbf, DumpShowsHeaderTableAndPictures) {
    WriteFile(P("src.hex"), SmallHex());
    ASSERT_EQ(Run({"--gap", "3", "-o", P("out.qbf"), P("src.hex")}).status, 0);
    RunResult r = Run({"--dump", P("out.qbf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bandCount     1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("spaceAdvance  4"), std::string::npos);
    EXPECT_NE(r.out.find("glyphGap      3"), std::string::npos);
    EXPECT_NE(r.out.find("  33  !       228     230        2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 130  é       233     234        1\n"), std::string::npos);
    // Eight spaces and "##" is how the top row of "!" would start its picture, so finding none
    // shows that the table was printed alone.
    EXPECT_EQ(r.out.find("\n        ##"), std::string::npos) << "pictures only when asked";

    r = Run({"--dump", "--pictures", P("out.qbf")});
    ASSERT_EQ(r.status, 0);
    // The first three picture rows of "!" are both columns lit, then the second alone, then none,
    // matching the rows 18 and 08 of the source once the empty columns are trimmed.
    EXPECT_NE(r.out.find("  33  !       228     230        2\n        ##\n        .#\n        ..\n"),
              std::string::npos)
        << r.out;
}

// Every faulty font is a sound one with one thing changed, or a file cut short or made too long.
// The dump must still print what it can read, and give the fault on the error stream with exit
// code 1.
TEST_F(Mkqbf, DumpTellsASoundFontFromAnUnsoundOne) {
    using brenix::testing::MakeFont;
    using brenix::testing::RecordBytes;
    using brenix::testing::With;
    WriteFile(P("src.hex"), SmallHex());
    ASSERT_EQ(Run({"-o", P("built.qbf"), P("src.hex")}).status, 0);
    // One glyph of two columns at code 33, one of one column at code 40; 230 records, closing at 231.
    const std::vector<int16_t> good = MakeFont(1, 4, 1, {{33, {-1, 1}}, {40, {-1}}});
    // With two bands a column takes two records, so these four records are two columns and the
    // entries run from 228 to 232. Moving the entry of code 34 to 231 later leaves three records,
    // which is one and a half columns.
    const std::vector<int16_t> twoBands = MakeFont(2, 4, 1, {{33, {-1, 1, 7, 7}}});
    std::vector<int16_t> tooManyRecords = good;
    // An index entry is a signed 16-bit number and can name at most record 32767, so 32768 records
    // are one too many.
    tooManyRecords.resize(32768, 0);
    // With counts records from 1, so the entry of a code is record code - 29: code 33 is record 4,
    // code 40 is record 11 and the closing entry is record 227. The cut index is given with its
    // length because its bytes include zeros; E4 00 is 228 with the low byte first.
    const struct {
        const char* what;
        std::string bytes;
        const char* fault; // nullptr: sound
        const char* shown; // a line of the dump, which is printed in either case
    } cases[] = {
        {"what mkqbf writes", ReadFile(P("built.qbf")), nullptr, "  33  !       228     230        2\n"},
        {"a font of its own", RecordBytes(good), nullptr, "  40  (       230     231        1\n"},
        {"two bands", RecordBytes(twoBands), nullptr, "  33  !       228     232        2\n"},
        {"an empty file", "", "holds 0 whole records; the header and the index take 227", "0 bytes"},
        {"a header and a cut index", std::string("\0\0\0\0\0\0\xE4\0\xE6\0", 10) + "\x01",
         "the last record is cut short", "  33  !       228     230        -\n"},
        {"a cut last record", RecordBytes(good) + "x", "the last record is cut short",
         "(the last one cut short)"},
        {"bandCount 0", RecordBytes(With(good, 1, 0)), "bandCount is 0, below 1",
         "below 1: no glyph is drawn"},
        {"a negative space", RecordBytes(With(good, 2, -4)), "spaceAdvance is -4, below 0",
         "spaceAdvance  -4"},
        {"a negative gap", RecordBytes(With(good, 3, -1)), "glyphGap is -1, below 0", "glyphGap      -1"},
        {"an entry inside the index", RecordBytes(With(good, 4, 5)),
         "the index entry of code 33 is record 5, outside 228 to 231", "  33  !         5     230"},
        {"an entry going backwards", RecordBytes(With(good, 40 - 29, 229)),
         "the index entry of code 40 is record 229, before the one ahead of it (230)",
         "  39  '       230     229"},
        {"a closing entry past the end", RecordBytes(With(good, 227, 240)),
         "the closing index entry is record 240, outside 228 to 231", " 255"},
        {"a glyph of part columns", RecordBytes(With(twoBands, 34 - 29, 231)),
         "the glyph of code 33 is 3 records long, not whole columns of 2",
         "  33  !       228     231        2"},
        {"more records than an index can name", RecordBytes(tooManyRecords),
         "the file goes on past record 32767, which no index can name", "65534 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(P("font.qbf"), c.bytes);
        const RunResult r = Run({"--dump", P("font.qbf")});
        // This is checked before the exit code and for every case, since the dump of a faulty font
        // is what shows where it went wrong.
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        if (c.fault == nullptr) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("mkqbf: " + P("font.qbf") + " is no sound font: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
        }
    }
    // A file that cannot be read differs from an unsound font: there is nothing to show, so the
    // output stays empty.
    const RunResult none = Run({"--dump", P("none.qbf")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("cannot read"), std::string::npos);
    EXPECT_EQ(none.out, "");
}

// Help that was asked for goes to the standard output with exit code 0, unlike the messages about
// wrong arguments.
TEST_F(Mkqbf, HelpExplainsTheOptions) {
    const RunResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word :
         {"usage: mkqbf", "--space", "--gap", "--bold", "-o", "--dump", "unifont", "BDF"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

} // namespace
