// brenix-replay --link SITE SCRIPT, run as a user runs it: the link it prints opens the site's player
// with the script's own bytes in it (read back here with base64url and raw inflate), a recording with
// its passwords in the clear goes into a link only when asked and with a warning, and a link too long
// or a site that is no web address is refused, saying why.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "script/recording_heading.h"
#include "support/files.h"
#include "support/run_program.h"

namespace brenix {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::ReadFile;
using testing::RunResult;
using testing::WriteFile;

constexpr std::string_view kRecMark = "#rec=";

class LinkFolder : public testing::TempFolder {
public:
    LinkFolder() : TempFolder("brenix-link") {}

    // Writes `text` into a script file of the folder's and gives its path.
    std::string Script(const std::string& name, const std::string& text) const {
        const fs::path path = Io() / name;
        WriteFile(path, text);
        return path.string();
    }
};

RunResult Replay(const LinkFolder& folder, const std::vector<std::string>& args) {
    std::vector<std::string> arguments{BRENIX_REPLAY_PROGRAM};
    arguments.insert(arguments.end(), args.begin(), args.end());
    return testing::RunProgram(arguments, {.folder = folder.Work()});
}

// The bytes of base64url text without padding; nullopt for a character outside its alphabet.
std::optional<std::string> FromBase64Url(std::string_view text) {
    constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (const char ch : text) {
        const size_t digit = kDigits.find(ch);
        if (digit == std::string_view::npos) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// Raw DEFLATE undone; nullopt where it is not a whole raw DEFLATE stream.
std::optional<std::string> Inflate(const std::string& packed) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
    std::string bytes;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        char buffer[65536];
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        bytes.append(buffer, sizeof buffer - stream.avail_out);
    }
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? std::optional<std::string>(bytes) : std::nullopt;
}

// The script a printed link carries, checking the rest of its line: `player`, then "#rec=" and base64url.
std::string CarriedScript(const RunResult& result, const std::string& player) {
    EXPECT_TRUE(result.out.ends_with('\n')) << result;
    const std::string link = result.out.substr(0, result.out.find('\n'));
    EXPECT_EQ(result.out.size(), link.size() + 1) << result; // one line
    EXPECT_EQ(link.substr(0, player.size() + kRecMark.size()), player + std::string(kRecMark)) << result;
    const std::optional<std::string> packed =
        FromBase64Url(std::string_view(link).substr(std::min(link.size(), player.size() + kRecMark.size())));
    EXPECT_TRUE(packed) << "not base64url: " << link;
    const std::optional<std::string> script = packed ? Inflate(*packed) : std::nullopt;
    EXPECT_TRUE(script) << "not raw DEFLATE: " << link;
    return script.value_or("");
}

TEST(ReplayLink, TheLinkCarriesTheScriptsOwnBytesToTheSitesPlayer) {
    const LinkFolder folder;
    const std::string road =
        ReadFile(fs::path(BRENIX_REPLAY_SCRIPTS).parent_path().parent_path() / "demo" / "road.txt");
    ASSERT_FALSE(road.empty());
    struct Case {
        std::string site;
        std::string name;
        std::string text;
        std::string player;
    };
    const std::vector<Case> cases = {
        {"https://example.org/brenix", "road.txt", road, "https://example.org/brenix/player.html"},
        {"https://example.org/brenix/", "road.txt", road, "https://example.org/brenix/player.html"},
        {"http://localhost:8000", "crlf.txt", "# CR LF ends\r\ntype \xC3\xA9t\xC3\xA9\r\nkey Enter\r\n",
         "http://localhost:8000/player.html"},
        {"HTTPS://Example.org/a/b//", "empty.txt", "", "HTTPS://Example.org/a/b/player.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site + " " + c.name);
        const RunResult result = Replay(folder, {"--link", c.site, folder.Script(c.name, c.text)});
        ASSERT_TRUE(result.ExitedWith(0)) << result;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(CarriedScript(result, c.player), c.text);
    }
    // "--link=SITE" and the script from standard input are read as everywhere else.
    const RunResult piped = testing::RunProgram({BRENIX_REPLAY_PROGRAM, "--link=https://example.org"},
                                                {.folder = folder.Work(), .input = road});
    ASSERT_TRUE(piped.ExitedWith(0)) << piped;
    EXPECT_EQ(CarriedScript(piped, "https://example.org/player.html"), road);
    // Only a link is made: nothing is run, nothing written.
    EXPECT_TRUE(FilesIn(folder.Work()).empty());
}

TEST(ReplayLink, ARecordingWithItsPasswordsGoesIntoALinkOnlyWhenAskedAndWithAWarning) {
    const LinkFolder folder;
    const std::string body = "type smith\nkey Enter\ntype secret\nkey Enter\n";
    // Both recorders write the same heading: brenix-record and the page.
    for (const char* recorder : {"brenix-record", "the Brenix page"}) {
        SCOPED_TRACE(recorder);
        const std::string text = script::RecordingHeading(recorder, true, true) + body;
        const std::string clear = folder.Script("clear.txt", text);
        const RunResult refused = Replay(folder, {"--link", "https://example.org", clear});
        ASSERT_TRUE(refused.ExitedWith(2)) << refused;
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err,
                  "brenix-replay: " + clear +
                      " was recorded with --with-secrets: the passwords typed are in it in the clear, "
                      "and a link would show them to everyone who has it. Give --with-secrets to "
                      "brenix-replay as well to put them in the link all the same\n");

        const RunResult asked = Replay(folder, {"--with-secrets", "--link", "https://example.org", clear});
        ASSERT_TRUE(asked.ExitedWith(0)) << asked;
        EXPECT_EQ(asked.err, "brenix-replay: warning: this link carries the passwords typed in " + clear +
                                 " in the clear: share it only as you would share those passwords\n");
        EXPECT_EQ(CarriedScript(asked, "https://example.org/player.html"), text);
    }

    // Masked passwords stay masked: the recording goes into the link as written, with no warning.
    const std::string maskedText = script::RecordingHeading("the Brenix page", false, false) +
                                   "type smith\nkey Enter\ntype ******\nkey Enter\n";
    const RunResult masked =
        Replay(folder, {"--link", "https://example.org", folder.Script("masked.txt", maskedText)});
    ASSERT_TRUE(masked.ExitedWith(0)) << masked;
    EXPECT_EQ(masked.err, "");
    EXPECT_EQ(CarriedScript(masked, "https://example.org/player.html"), maskedText);
}

TEST(ReplayLink, ALinkTooLongIsRefusedWithItsLengthAndTheFileIsOffered) {
    const LinkFolder folder;
    // Letters in an order no compressor shortens much: some 120 KB make a link of about 90,000.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string text;
    while (text.size() < 120000) {
        text += "type ";
        for (int i = 0; i < 70; ++i)
            text += static_cast<char>(letter(random));
        text += '\n';
    }
    const std::string path = folder.Script("long.txt", text);
    const RunResult result = Replay(folder, {"--link", "https://example.org", path});
    ASSERT_TRUE(result.ExitedWith(2)) << result;
    EXPECT_EQ(result.out, "");
    const std::string start = "brenix-replay: the link would be ";
    ASSERT_TRUE(result.err.starts_with(start)) << result;
    const long length = std::stol(result.err.substr(start.size()));
    EXPECT_GT(length, 65536);
    EXPECT_LT(length, 120000);
    EXPECT_EQ(result.err.substr(result.err.find(" characters long")),
              " characters long, more than the 65536 a link may have; share the script file instead (the "
              "player opens it with \"Open a recording\", or from the site as player.html?script=NAME)\n");

    // One that fits is given out.
    const RunResult shorter =
        Replay(folder, {"--link", "https://example.org", folder.Script("short.txt", text.substr(0, 40000))});
    ASSERT_TRUE(shorter.ExitedWith(0)) << shorter;
    EXPECT_LE(shorter.out.size(), 65537U);
}

TEST(ReplayLink, ASiteThatIsNoWebAddressAndAScriptThatIsRefusedAreSaid) {
    const LinkFolder folder;
    const std::string script = folder.Script("road.txt", "type a\n");
    for (const std::string site :
         {"ftp://example.org", "example.org", "https://", "https:///brenix", "https://example.org/?x=1",
          "https://example.org/#top", "https://a b", "", "https://example.org/\x01"}) {
        const RunResult result = Replay(folder, {"--link", site, script});
        SCOPED_TRACE(site);
        ASSERT_TRUE(result.ExitedWith(2)) << result;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, result.err.find(", not '")),
                  "brenix-replay: --link needs the address of the site that serves player.html, an http:// "
                  "or https:// URL with no ? or #, such as https://example.org/brenix");
        EXPECT_TRUE(result.err.ends_with("'\nTry 'brenix-replay --help'.\n")) << result;
    }
    // A script the replay refuses, or cannot read, is refused with the replay's own words and status.
    for (const std::string& bad :
         {folder.Script("bad.txt", "type a\njump 3\n"), (folder.Io() / "none.txt").string()}) {
        SCOPED_TRACE(bad);
        const RunResult run = Replay(folder, {bad});
        const RunResult link = Replay(folder, {"--link", "https://example.org", bad});
        ASSERT_TRUE(run.ExitedWith(2)) << run;
        ASSERT_TRUE(link.ExitedWith(2)) << link;
        EXPECT_EQ(link.err, run.err);
        EXPECT_EQ(link.out, "");
    }
    // What a link does not take.
    const std::vector<std::vector<std::string>> usage = {
        {"--with-secrets", script},
        {"--link", "https://example.org", "--movie", "film.gif", script},
        {"--link", "https://example.org", "--no-mouse", script},
        {"--link"},
    };
    const std::vector<std::string> said = {
        "brenix-replay: --with-secrets goes with --link SITE\n",
        "brenix-replay: --link only prints a link: it takes no --no-mouse, --no-graphics, --dos-version, "
        "--last-frame, --movie or --movie-step\n",
        "brenix-replay: --link only prints a link: it takes no --no-mouse, --no-graphics, --dos-version, "
        "--last-frame, --movie or --movie-step\n",
        "brenix-replay: option '--link' needs a value\n",
    };
    for (size_t i = 0; i < usage.size(); ++i) {
        const RunResult result = Replay(folder, usage[i]);
        ASSERT_TRUE(result.ExitedWith(2)) << result;
        EXPECT_EQ(result.err, said[i] + "Try 'brenix-replay --help'.\n");
    }
    EXPECT_TRUE(FilesIn(folder.Work()).empty());
}

} // namespace
} // namespace brenix
