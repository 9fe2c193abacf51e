#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Spit(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<int16_t> Records(const fs::path& path) {
    const std::string bytes = Slurp(path);
    std::vector<int16_t> records;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        records.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return records;
}

// A glyph line of 8 x 16: the rows given from the top, the rest blank.
std::string Hex8(const std::string& code, std::vector<std::string> rows) {
    rows.resize(16, "00");
    std::string line = code + ":";
    for (const auto& row : rows)
        line += row;
    return line + "\n";
}

class Mkqbf : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mkqbf.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    Result Run(const std::vector<std::string>& args) {
        std::string command = "'" MKQBF_PATH "'";
        for (const auto& arg : args)
            command += " '" + arg + "'";
        command += " >'" + (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "stdout"), Slurp(dir / "stderr")};
    }
    std::string P(const std::string& name) { return (dir / name).string(); }

    // Files in the directory other than the captured output.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout" && name != "stderr") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// "!" lit in pixel columns 3 and 4 (column 4 only on row 1); '"' blank; 'A' 16 wide, columns 10 to 12;
// U+00E9 (code 130) one pixel in column 0. Everything else is missing.
std::string SmallHex() {
    std::string hex = Hex8("0021", {"18", "08"});
    hex += Hex8("0022", {});
    std::string wide = "0041:";
    for (int row = 0; row < 16; ++row)
        wide += row == 15 ? "0038" : "0020";
    hex += wide + "\n";
    hex += Hex8("00E9", {"00", "00", "80"});
    return hex;
}

TEST_F(Mkqbf, BuildsTrimmedGlyphsInCodePageOrder) {
    Spit(P("src.hex"), SmallHex());
    const Result r = Run({"--space", "6", "--gap", "2", "-o", P("out.qbf"), P("src.hex")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos) << "missing glyphs are named";
    const std::vector<int16_t> f = Records(P("out.qbf"));
    ASSERT_EQ(f.size(), 227u + 2 + 3 + 1);
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[1], 6);
    EXPECT_EQ(f[2], 2);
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
    EXPECT_EQ(static_cast<uint16_t>(f[232]), 0x2000) << "U+00E9 at code 130";
}

TEST_F(Mkqbf, BoldWidensEachGlyphByOneColumn) {
    Spit(P("src.hex"), SmallHex());
    ASSERT_EQ(Run({"--bold", "-o", P("out.qbf"), P("src.hex")}).exitCode, 0);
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
    Spit(P("src.bdf"),
         "STARTFONT 2.1\nFONT test\nSIZE 6 75 75\nFONTBOUNDINGBOX 4 6 0 -1\n"
         "STARTPROPERTIES 2\nFONT_ASCENT 5\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\n"
         "STARTCHAR exclam\nENCODING 33\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 2 3 1 1\nBITMAP\n80\nC0\n40\nENDCHAR\n"
         "ENDFONT\n");
    const Result r = Run({"-o", P("out.qbf"), P("src.bdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<int16_t> f = Records(P("out.qbf"));
    EXPECT_EQ(f[33 - 30], 228);
    EXPECT_EQ(f[34 - 30], 230);
    // Rows 6 to 8 of the 16: the box ends 1 above the baseline at row 10.
    EXPECT_EQ(static_cast<uint16_t>(f[227]), 0x8000 >> 6 | 0x8000 >> 7);
    EXPECT_EQ(static_cast<uint16_t>(f[228]), 0x8000 >> 7 | 0x8000 >> 8);
}

struct BadRun {
    const char* what;
    std::vector<std::string> args; // "@" is replaced by the test directory
    int exitCode;
    const char* message;
};

TEST_F(Mkqbf, BadInputLeavesTheOutputAlone) {
    Spit(P("good.hex"), SmallHex());
    Spit(P("bad.hex"), Hex8("0021", {"18"}) + "0022:00FF\n");
    Spit(P("greek.hex"), Hex8("4E00", {"FF"}));
    Spit(P("tall.bdf"),
         "STARTFONT 2.1\nFONT_ASCENT 15\nFONT_DESCENT 3\nSTARTCHAR a\nENCODING 65\nBBX 1 1 0 0\n"
         "BITMAP\n80\nENDCHAR\n");
    fs::create_directory(dir / "sub");
    const BadRun cases[] = {
        {"missing source", {"-o", "@/out.qbf", "@/none.hex"}, 1, "cannot read"},
        {"directory as source", {"-o", "@/out.qbf", "@/sub"}, 1, "not a regular file"},
        {"malformed hex line", {"-o", "@/out.qbf", "@/bad.hex"}, 1, "bad.hex:2:"},
        {"nothing of code page 437", {"-o", "@/out.qbf", "@/greek.hex"}, 1, "no glyph"},
        {"BDF taller than 16", {"-o", "@/out.qbf", "@/tall.bdf"}, 1, "18 pixels tall"},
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
        Spit(P("out.qbf"), "old");
        std::vector<std::string> args;
        for (std::string arg : c.args) {
            if (arg[0] == '@') arg = dir.string() + arg.substr(1);
            args.push_back(arg);
        }
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("mkqbf: ", 0), 0u) << r.err;
        EXPECT_EQ(Slurp(P("out.qbf")), "old");
        EXPECT_EQ(Files(), (std::vector<std::string>{"bad.hex", "good.hex", "greek.hex", "out.qbf", "sub",
                                                     "tall.bdf"}))
            << "no temporary file is left behind";
    }
}

TEST_F(Mkqbf, DumpShowsHeaderTableAndPictures) {
    Spit(P("src.hex"), SmallHex());
    ASSERT_EQ(Run({"--gap", "3", "-o", P("out.qbf"), P("src.hex")}).exitCode, 0);
    Result r = Run({"--dump", P("out.qbf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("bandCount     1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("spaceAdvance  4"), std::string::npos);
    EXPECT_NE(r.out.find("glyphGap      3"), std::string::npos);
    EXPECT_NE(r.out.find("  33  !       228     230        2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 130  é       233     234        1\n"), std::string::npos);
    EXPECT_EQ(r.out.find("\n        ##"), std::string::npos) << "pictures only when asked";

    r = Run({"--dump", "--pictures", P("out.qbf")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("  33  !       228     230        2\n        ##\n        .#\n        ..\n"),
              std::string::npos)
        << r.out;
}

TEST_F(Mkqbf, DumpOfDamagedFiles) {
    Spit(P("empty.qbf"), "");
    Spit(P("flat.qbf"), std::string("\0\0\0\0\0\0\xE4\0\xE6\0", 10) + "\x01");
    Result r = Run({"--dump", "--pictures", P("empty.qbf")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("0 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("below 1"), std::string::npos);
    r = Run({"--dump", "--pictures", P("flat.qbf")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("cut short"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  33  !       228     230        -\n"), std::string::npos) << r.out;
    r = Run({"--dump", P("none.qbf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}

TEST_F(Mkqbf, HelpExplainsTheOptions) {
    const Result r = Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word :
         {"usage: mkqbf", "--space", "--gap", "--bold", "-o", "--dump", "unifont", "BDF"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

} // namespace
