// The clipboard and PrintScreen in a real window on an X server of its own (Xvfb): brenix started as
// a user starts it, with a user's environment, a home folder and the display; xclip as the other
// program on the desktop that copies and pastes, xdotool as the user's hands and xwd as the eyes. The
// tests skip themselves where the tools are missing.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "gui/brenix_window.h"
#include "gui/window_manager.h"
#include "gui/x_session.h"
#include "machine/screen_text.h"
#include "support/files.h"
#include "support/png_file.h"
#include "support/run_program.h"

namespace brenix::gui {
namespace {

using testing::FilesIn;
using testing::ReadFile;

// What another program on the desktop offers as an X selection ("clipboard" or "primary"): xclip in the
// foreground, answering whoever asks, until the object goes or another program takes the selection.
class Offer {
public:
    Offer(const XServer& server, const Folder& folder, const std::string& selection, const std::string& text)
        : server_(server), selection_(selection),
          xclip_({"xclip", "-quiet", "-selection", selection, "-in"},
                 {.folder = folder.Io(), .input = text, .environment = server.ToolEnvironment()}) {}
    ~Offer() {
        xclip_.Signal(SIGCONT);
        xclip_.Signal(SIGTERM);
        xclip_.Wait(kToolDeadline); // and killed when it takes longer
    }
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;

    // Whether the selection holds `text` for whoever asks now.
    bool Holds(const std::string& text) const { return Selected(server_, selection_).out == text; }
    // Whether the selection is held by a program (in any form).
    bool Held() const {
        return server_.RunTool({"xclip", "-out", "-selection", selection_, "-target", "TARGETS"}).status == 0;
    }
    // The program stops where it is, holding the selection but answering nobody.
    void Freeze() const { xclip_.Signal(SIGSTOP); }

    // What a program asking for the selection gets.
    static testing::RunResult Selected(const XServer& server, const std::string& selection) {
        return server.RunTool({"xclip", "-out", "-selection", selection});
    }

private:
    const XServer& server_;
    std::string selection_;
    testing::StartedProgram xclip_;
};

// brenix on an X server of the test's own, started as a user's desktop starts it: with the folder's
// home.
class OnADesktop : public OnAnXServer {
protected:
    // brenix started, its window found and the login prompt shown.
    std::unique_ptr<Brenix> StartAtTheLogin(const Folder& folder) {
        auto brenix =
            std::make_unique<Brenix>(*server_, folder, std::vector<std::string>{BRENIX_PROGRAM, "--here"},
                                     std::nullopt, std::vector<std::string>{folder.HomeVariable()});
        if (!brenix->FindWindow() || !brenix->WaitFor(LoginPromptShown, "the login prompt")) return nullptr;
        return brenix;
    }
};

// With xclip for the other program that copies and pastes.
class Clipboard : public OnADesktop {
protected:
    void SetUp() override {
        if (!OnPath("xclip")) GTEST_SKIP() << "xclip is not installed (scripts/install-deps.sh)";
        OnADesktop::SetUp();
    }
};

TEST_F(Clipboard, APastedPasswordTypesTheHiddenLineAndLogsIn) {
    {
        const std::unique_ptr<Brenix> brenix = StartAtTheLogin(folder_);
        ASSERT_TRUE(brenix);
        brenix->Type("owner");
        brenix->Key("Return");
        ASSERT_TRUE(
            brenix->WaitFor([](const Seen& s) { return s.Row(14).find("Password ? ") != std::string::npos; },
                            "the password prompt"));
        // A first start: the password, then once more to confirm it, each pasted with its line end.
        {
            const Offer offer(*server_, folder_, "clipboard", "correct horse\n");
            ASSERT_TRUE(WaitUntil([&] { return offer.Holds("correct horse\n"); }))
                << "xclip never offered the text";
            brenix->Key("ctrl+shift+v");
            const std::optional<Seen> seen = brenix->WaitFor(
                [](const Seen& s) { return s.Row(15).find("Password again ? ") != std::string::npos; },
                "the second password prompt");
            ASSERT_TRUE(seen);
            EXPECT_NE(seen->Row(14).find("Password ? *************"), std::string::npos) << seen->Row(14);
            EXPECT_EQ(seen->Row(14).find("correct"), std::string::npos) << seen->Row(14);
        }
        {
            const Offer offer(*server_, folder_, "clipboard", "correct horse\r\n");
            ASSERT_TRUE(WaitUntil([&] { return offer.Holds("correct horse\r\n"); }))
                << "xclip never offered the text";
            brenix->Key("ctrl+shift+v");
            ASSERT_TRUE(brenix->WaitFor(PasswordAccepted, "the password accepted"));
        }
        brenix->Click(225, 360);
        brenix->Move(300, 200);
        ASSERT_TRUE(brenix->WaitFor([](const Seen& s) { return s.Row(1).starts_with("MOUSE STATUS="); },
                                    "the desktop"));
        brenix->Click(40, 467);
        EXPECT_TRUE(brenix->EndsWith(0));
    }
    EXPECT_EQ(ReadFile(folder_.Work() / "accounts.dat").find("correct horse"), std::string::npos);

    // The account's password is what was pasted, to the letter: typed at the next start, it logs in.
    const std::unique_ptr<Brenix> brenix = StartAtTheLogin(folder_);
    ASSERT_TRUE(brenix);
    brenix->Type("owner");
    brenix->Key("Return");
    brenix->Type("correct horse");
    brenix->Key("Return");
    EXPECT_TRUE(brenix->WaitFor(PasswordAccepted, "the typed password accepted"));
    brenix->Signal(SIGTERM);
    EXPECT_TRUE(brenix->EndsWith(0));
    EXPECT_EQ(brenix->Out() + brenix->Err(), "");
}

TEST_F(Clipboard, TheMiddleButtonPastesThePrimarySelection) {
    const std::unique_ptr<Brenix> brenix = StartAtTheLogin(folder_);
    ASSERT_TRUE(brenix);
    const Offer clipboard(*server_, folder_, "clipboard", "wrong");
    const Offer primary(*server_, folder_, "primary", "owner");
    ASSERT_TRUE(WaitUntil([&] { return clipboard.Holds("wrong") && primary.Holds("owner"); }))
        << "xclip never offered the texts";
    brenix->Move(300, 300);
    // A key typed at once (in the same xdotool run, before the button is let go) lands behind the pasted
    // ones, though the program has not read them all when it comes.
    brenix->Xdotool({"mousedown", "2", "type", "--delay", "0", "s"});
    brenix->Xdotool({"mouseup", "2"});
    brenix->Key("Return");
    const std::optional<Seen> seen = brenix->WaitFor(NameAccepted, "the name accepted");
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->Row(12).find("Login Name ? owners"), std::string::npos) << seen->Row(12);
    EXPECT_EQ(seen->Row(12).find("wrong"), std::string::npos) << seen->Row(12);
    brenix->Signal(SIGTERM);
    EXPECT_TRUE(brenix->EndsWith(0));
}

TEST_F(Clipboard, APastedLineLongerThanALineHoldsIsCutThereWithANote) {
    const std::unique_ptr<Brenix> brenix = StartAtTheLogin(folder_);
    ASSERT_TRUE(brenix);
    const std::string longLine(300, 'x');
    const Offer offer(*server_, folder_, "clipboard", longLine);
    ASSERT_TRUE(WaitUntil([&] { return offer.Holds(longLine); })) << "xclip never offered the text";
    brenix->Key("ctrl+shift+v");
    const auto typedXs = [](const Seen& s) {
        size_t xs = 0;
        for (const std::string& row : s.rows)
            xs += static_cast<size_t>(std::count(row.begin(), row.end(), 'x'));
        return xs;
    };
    EXPECT_TRUE(WaitUntil([&] {
        return brenix->Title() == "Brenix: pasted text cut to 255 characters a line";
    })) << "the title showed "
        << brenix->Title();
    const std::optional<Seen> seen =
        brenix->WaitFor([&](const Seen& s) { return typedXs(s) == 255; }, "255 x");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(WaitUntil([&] { return brenix->Title() == "Brenix"; })) << "the title never came back";
    EXPECT_EQ(typedXs(*brenix->Look()), 255u);
    brenix->Signal(SIGTERM);
    EXPECT_TRUE(brenix->EndsWith(0));
}

// How many of `ch` the screen shows.
size_t Shown(const Seen& seen, char ch) {
    size_t count = 0;
    for (const std::string& row : seen.rows)
        count += static_cast<size_t>(std::count(row.begin(), row.end(), ch));
    return count;
}

TEST_F(Clipboard, AClipboardOfMoreThanAMebibytePastesItsFirstLineCutThere) {
    const std::unique_ptr<Brenix> brenix = StartAtTheLogin(folder_);
    ASSERT_TRUE(brenix);
    // 1.5 MiB on one line: more than X hands over in one piece, so it comes in many.
    std::string text(size_t{3} << 19, 'z');
    std::fill_n(text.begin(), 255, 'x');
    const Offer offer(*server_, folder_, "clipboard", text);
    ASSERT_TRUE(WaitUntil([&] { return offer.Holds(text); })) << "xclip never offered the text";
    brenix->Key("ctrl+shift+v");
    EXPECT_TRUE(WaitUntil([&] {
        return brenix->Title() == "Brenix: pasted text cut to 255 characters a line";
    })) << "the title showed "
        << brenix->Title() << "; stderr:\n"
        << brenix->Err();
    const std::optional<Seen> seen =
        brenix->WaitFor([&](const Seen& s) { return Shown(s, 'x') == 255; }, "255 x");
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->Row(12).find("Login Name ? xxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), std::string::npos)
        << seen->Row(12);
    EXPECT_EQ(Shown(*seen, 'z'), 0u);
    // The line, full, goes on after the pasted text.
    brenix->Key("BackSpace");
    brenix->Type("q");
    EXPECT_TRUE(brenix->WaitFor([&](const Seen& s) { return Shown(s, 'q') == 1 && Shown(s, 'x') == 254; },
                                "a typed q in place of the last x"));
    brenix->Signal(SIGTERM);
    EXPECT_TRUE(brenix->EndsWith(0));
    EXPECT_EQ(brenix->Err(), "");
}

TEST_F(Clipboard, AClipboardThatCannotBeReadSaysWhyInTheTitleAndTypesNothing) {
    const std::unique_ptr<Brenix> brenix = StartAtTheLogin(folder_);
    ASSERT_TRUE(brenix);
    struct Case {
        const char* what;
        std::string selection; // what is pasted: "clipboard" (Ctrl+Shift+V) or "primary" (the middle button)
        std::optional<std::string> offered; // by xclip
        bool refused;                       // the program that holds it refuses every form
        bool frozen;                        // the program that holds it answers nobody
        std::string title;
    };
    const Case cases[] = {
        {"no program holds the clipboard", "clipboard", std::nullopt, false, false,
         "Brenix: nothing to paste: no program holds the clipboard (copy some text first)"},
        {"no program holds the selection", "primary", std::nullopt, false, false,
         "Brenix: nothing to paste: no program holds the selection (select some text first)"},
        {"the program that holds the clipboard offers no text", "clipboard", std::nullopt, true, false,
         "Brenix: cannot paste: the program that holds the clipboard offers it in no text form"},
        {"the program that holds it answers nobody", "clipboard", "owner", false, true,
         "Brenix: cannot paste: the program that holds the clipboard did not answer within 2 seconds (try "
         "again, or copy it again)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Offer> offer;
        std::unique_ptr<RefusingClipboardOwner> refusing;
        if (c.refused) {
            refusing = std::make_unique<RefusingClipboardOwner>(server_->Display());
            ASSERT_TRUE(refusing->Holds()) << "the refusing program never took the clipboard";
        }
        if (c.offered) {
            offer = std::make_unique<Offer>(*server_, folder_, c.selection, *c.offered);
            ASSERT_TRUE(WaitUntil([&] { return offer->Held(); })) << "xclip never took the selection";
            if (c.frozen) offer->Freeze();
        }
        if (c.selection == "primary") {
            brenix->Move(300, 300);
            brenix->Xdotool({"click", "2"});
        } else {
            brenix->Key("ctrl+shift+v");
        }
        EXPECT_TRUE(WaitUntil([&] { return brenix->Title() == c.title; }))
            << "the title showed " << brenix->Title();
        EXPECT_TRUE(WaitUntil([&] { return brenix->Title() == "Brenix"; })) << "the title never came back";
        // Asked for UTF-8 text, then for Latin-1.
        if (refusing) {
            EXPECT_EQ(refusing->Refused(), 2);
        }
        offer.reset();
    }
    // Nothing was typed, and the program goes on.
    brenix->Type("ab");
    const std::optional<Seen> seen = brenix->WaitFor(
        [](const Seen& s) { return s.Row(12).find("Login Name ? ab") != std::string::npos; }, "the typed ab");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Row(12).find("Login Name ? ab") + 15, seen->Row(12).find_last_not_of(" ?") + 1)
        << seen->Row(12);
    brenix->Signal(SIGTERM);
    EXPECT_TRUE(brenix->EndsWith(0));
}

// The rows as they are copied: read from the window's pixels, a cell that is no character a blank, up
// to the last row that is not blank, each with its line end.
std::string CopiedText(const Seen& seen) {
    const std::vector<std::string> read = machine::ReadScreenText(*seen.frame, machine::NoCharacter::Blank);
    size_t rows = read.size();
    while (rows > 0 && read[rows - 1].empty())
        --rows;
    std::string text;
    for (size_t i = 0; i < rows; ++i)
        text += read[i] + "\n";
    return text;
}

TEST_F(Clipboard, CtrlShiftCCopiesTheScreensTextAndTheProgramNeverSeesIt) {
    const std::unique_ptr<Brenix> brenix = StartAtTheLogin(folder_);
    ASSERT_TRUE(brenix);
    brenix->Type("ab");
    const std::optional<Seen> seen = brenix->WaitFor(
        [](const Seen& s) { return s.Row(12).find("Login Name ? ab") != std::string::npos; }, "the typed ab");
    ASSERT_TRUE(seen);
    const std::string expected = CopiedText(*seen);
    ASSERT_NE(expected.find("Login Name ? ab\n"), std::string::npos) << expected;
    // The login window's frame and edges, its buttons and the field's box are blanks: the one ? is the
    // prompt's.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '?'), 1) << expected;
    brenix->Key("ctrl+shift+c");
    EXPECT_TRUE(WaitUntil([&] { return Offer::Selected(*server_, "clipboard").out == expected; }))
        << "the clipboard held:\n"
        << Offer::Selected(*server_, "clipboard").out << "\nthe screen showed:\n"
        << expected;
    EXPECT_TRUE(WaitUntil([&] { return brenix->Title() == "Brenix: the screen's text copied"; }))
        << "the title showed " << brenix->Title();
    // Ctrl+C would have been a Break: the line goes on.
    brenix->Type("c");
    brenix->Key("Return");
    const std::optional<Seen> accepted = brenix->WaitFor(NameAccepted, "the name accepted");
    ASSERT_TRUE(accepted);
    EXPECT_NE(accepted->Row(12).find("Login Name ? abc"), std::string::npos) << accepted->Row(12);
    brenix->Signal(SIGTERM);
    EXPECT_TRUE(brenix->EndsWith(0));
    EXPECT_EQ(brenix->Err(), "");
}

// ---- pictures ----------------------------------------------------------------------------------------

// The local time as YYYYMMDD-HHMMSS, as the program, which runs without TZ, reads it.
std::string LocalStamp(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

int CurrentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<int>(mask);
}

TEST_F(OnADesktop, PrintScreenWritesToThePicturesFolderANewPictureNamedByTheTime) {
    // The program runs without TZ; so does this test's reading of the clock.
    ::unsetenv("TZ");
    ::tzset();
    struct Case {
        const char* what;
        std::string settings; // the user's folder settings, ~/.config/user-dirs.dirs, where there are any
        const char* key;
        const char* folder; // where the pictures go, in the home folder
    };
    const Case cases[] = {
        {"no pictures folder set", "", "Print", "Pictures"},
        {"the home folder itself as the pictures folder", "XDG_PICTURES_DIR=\"$HOME/\"\n", "Print",
         "Pictures"},
        {"a pictures folder set elsewhere", "XDG_PICTURES_DIR=\"$HOME/Shots\"\n", "ctrl+shift+s", "Shots"},
    };
    const std::regex pictureName(R"(brenix-(\d{8}-\d{6})(-(\d+))?\.png)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        if (!c.settings.empty()) {
            fs::create_directories(folder.Home() / ".config");
            testing::WriteFile(folder.Home() / ".config" / "user-dirs.dirs", c.settings);
        }
        const fs::path pictures = folder.Home() / c.folder;
        const std::unique_ptr<Brenix> brenix = StartAtTheLogin(folder);
        ASSERT_TRUE(brenix);
        brenix->Type("ab");
        const std::optional<Seen> seen = brenix->WaitFor(
            [](const Seen& s) { return s.Row(12).find("Login Name ? ab") != std::string::npos; },
            "the typed ab");
        ASSERT_TRUE(seen);

        // Two presses at once, until a pair falls in one second: the second picture then is "-2".
        const std::string before = LocalStamp(std::chrono::system_clock::now());
        std::map<std::string, std::set<int>> numbers; // the pictures of each second, by their numbers
        for (int pair = 1;
             pair <= 10 && std::none_of(numbers.begin(), numbers.end(),
                                        [](const auto& second) { return second.second.size() > 1; });
             ++pair) {
            const size_t had = fs::exists(pictures) ? FilesIn(pictures).size() : 0;
            brenix->Key(c.key);
            brenix->Key(c.key);
            // Both written and in place: no file but the pictures (a picture is written beside its
            // name first).
            const auto written = [&] {
                if (!fs::exists(pictures)) return false;
                const std::set<std::string> names = FilesIn(pictures);
                return names.size() == had + 2 &&
                       std::all_of(names.begin(), names.end(),
                                   [&](const std::string& n) { return std::regex_match(n, pictureName); });
            };
            ASSERT_TRUE(WaitUntil(written)) << "not two more pictures in " << pictures << "; stderr:\n"
                                            << brenix->Err();
            numbers.clear();
            for (const std::string& name : FilesIn(pictures)) {
                std::smatch parts;
                ASSERT_TRUE(std::regex_match(name, parts, pictureName)) << name;
                numbers[parts[1]].insert(parts[3].matched ? std::stoi(parts[3]) : 1);
            }
        }
        const std::string after = LocalStamp(std::chrono::system_clock::now());
        std::string last;
        for (const auto& [second, taken] : numbers) {
            EXPECT_GE(second, before);
            EXPECT_LE(second, after);
            // 1 (no number), 2, 3 ...: each picture a file of its own, the first free name taken.
            EXPECT_EQ(*taken.begin(), 1) << second;
            EXPECT_EQ(*taken.rbegin(), static_cast<int>(taken.size())) << second;
            last = std::max(last, second);
        }
        ASSERT_TRUE(std::any_of(numbers.begin(), numbers.end(), [](const auto& second) {
            return second.second.count(2) == 1;
        })) << "no two pictures in one second";
        // The title shows the last picture's whole path for a moment, then is the program's again.
        const int lastNumber = *numbers[last].rbegin();
        const fs::path lastPath =
            pictures / ("brenix-" + last + (lastNumber > 1 ? "-" + std::to_string(lastNumber) : "") + ".png");
        EXPECT_TRUE(WaitUntil([&] { return brenix->Title() == lastPath.string(); }))
            << "the title showed " << brenix->Title() << ", not " << lastPath;
        EXPECT_TRUE(WaitUntil([&] { return brenix->Title() == "Brenix"; })) << "the title never came back";
        // Each the window's picture; the folder made as a user's mkdir makes it.
        for (const std::string& name : FilesIn(pictures)) {
            const std::optional<std::vector<uint8_t>> picture = testing::ReadFramePng(pictures / name);
            ASSERT_TRUE(picture) << name;
            EXPECT_TRUE(std::equal(picture->begin(), picture->end(), seen->frame->pixels.begin())) << name;
        }
        EXPECT_EQ(static_cast<int>(fs::status(pictures).permissions()), 0755 & ~CurrentUmask());
        EXPECT_FALSE(
            fs::exists(folder.Home() / (c.folder == std::string("Pictures") ? "Shots" : "Pictures")));

        // The keys gave the line nothing: the next key lands right after "ab".
        brenix->Type("c");
        EXPECT_TRUE(brenix->WaitFor(
            [](const Seen& s) { return s.Row(12).find("Login Name ? abc") != std::string::npos; },
            "the typed c"));
        brenix->Signal(SIGTERM);
        EXPECT_TRUE(brenix->EndsWith(0));
        EXPECT_EQ(FilesIn(folder.Work()), std::set<std::string>{"system2.qbf"});
        EXPECT_EQ(brenix->Err(), "");
    }
}

} // namespace
} // namespace brenix::gui
