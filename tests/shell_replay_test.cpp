// Replays of the whole shell: login window, "Ok" and "Cancel", desktop, refresh and "GO!". Each
// screen is checked pixel for pixel against a model built here from the screens' geometry and the
// painters' rules, with the console text read back from the pixels.
//
// Most runs are in-process (a ReplayHost in a fresh folder); a few run brenix-replay as a process for
// the exit code, --last-frame and what it prints. Every login hashes a password, so the runs that need
// one share one enrolled accounts.dat, and the hit tests run the click-waiting screens on their own.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account_file.h"
#include "faults/fault_support.h"
#include "fonttext/font_text.h"
#include "hosts/common/clipboard_text.h"
#include "hosts/common/frame_png.h"
#include "hosts/replay/replay_host.h"
#include "machine/screen_text.h"
#include "mouse/mouse.h"
#include "mouse/mouse_code_table.h"
#include "script/replay_script.h"
#include "services/run_time.h"
#include "services/services.h"
#include "shell/shell.h"
#include "support/files.h"
#include "support/font_builder.h"
#include "support/png_file.h"
#include "support/run_program.h"
#include "support/test_host.h"

namespace brenix::replay {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::Lines;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kWidth = machine::Display::kWidth;
constexpr int kHeight = machine::Display::kHeight;

// ---- files and folders ---------------------------------------------------------------------------

// A fresh folder with the shipped font in `Work()`, where the program runs, and `Io()` for scripts and
// captured output. In-process runs make `Work()` the current directory while the folder lives.
class Folder : public testing::TempFolder {
public:
    explicit Folder(const std::string& accounts = "") : TempFolder("brenix-shell") {
        fs::copy_file(BRENIX_SHIPPED_FONT, Work() / "system2.qbf");
        if (!accounts.empty()) WriteFile(Work() / "accounts.dat", accounts);
        Enter();
    }
};

// ---- the label font, read here on its own terms --------------------------------------------------

struct LabelFont {
    std::vector<int16_t> records;

    int Record(int n) const {
        return n >= 1 && n <= static_cast<int>(records.size()) ? records[static_cast<size_t>(n - 1)] : 0;
    }
    // Calls plot(dx, dy) for each pixel of `text` the pen sets, from the text origin, and returns how
    // far the pen moved: the width of the label's box.
    template <class Plot> int Draw(std::string_view text, Plot plot) const {
        const int bandCount = std::max(Record(1), 1);
        int pen = 0;
        for (const char ch : text) {
            const int code = static_cast<uint8_t>(ch);
            if (code <= 32) {
                pen += Record(2);
                continue;
            }
            for (int column = Record(code - 29); column <= Record(code - 28) - 1; column += bandCount) {
                for (int band = 0; band < bandCount; ++band) {
                    const int pattern = Record(column + band);
                    for (int bit = 0; bit < 16; ++bit) {
                        if (pattern & (0x8000 >> bit)) plot(pen, 16 * band + bit);
                    }
                }
                ++pen;
            }
            pen += Record(3);
        }
        return pen;
    }
};

const LabelFont& ShippedFont() {
    static const LabelFont font{testing::RecordsOf(ReadFile(BRENIX_SHIPPED_FONT))};
    return font;
}

// ---- the model screen ----------------------------------------------------------------------------

// Where a label stands, to name it in a fault.
struct LabelBox {
    int x = 0; // top-left of the box: the text origin
    int y = 0;
    int width = 0;
    std::string text;
};

struct ConsoleText {
    int row = 0; // 1-based, as the console counts
    int column = 0;
    std::string text;
};

// What a screen should show: every pixel outside the console text, labels included (drawn from the
// shipped font as its format says), and the console text.
struct Model {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 0);
    std::vector<LabelBox> labels;
    std::vector<ConsoleText> text;

    void Set(int x, int y, int colour) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
            pixels[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(colour);
        }
    }
    // Corners are pulled onto the screen; a label wholly painted over is gone.
    void Fill(int x1, int y1, int x2, int y2, int colour) {
        x1 = std::clamp(x1, 0, kWidth - 1);
        x2 = std::clamp(x2, 0, kWidth - 1);
        y1 = std::clamp(y1, 0, kHeight - 1);
        y2 = std::clamp(y2, 0, kHeight - 1);
        for (int y = y1; y <= y2; ++y) {
            for (int x = x1; x <= x2; ++x)
                Set(x, y, colour);
        }
        std::erase_if(labels, [&](const LabelBox& l) {
            return l.x >= x1 && l.x + l.width - 1 <= x2 && l.y >= y1 && l.y + 15 <= y2;
        });
    }
    void HLine(int x1, int x2, int y, int colour) {
        for (int x = x1; x <= x2; ++x)
            Set(x, y, colour);
    }
    void VLine(int x, int y1, int y2, int colour) {
        for (int y = y1; y <= y2; ++y)
            Set(x, y, colour);
    }
    void Label(int x1, int y1, std::string_view label, int colour) {
        const int width =
            ShippedFont().Draw(label, [&](int dx, int dy) { Set(x1 + 10 + dx, y1 + 3 + dy, colour); });
        if (!label.empty()) labels.push_back({x1 + 10, y1 + 3, width, std::string(label)});
    }

    void Window(int x1, int y1, int x2, int y2, std::string_view title) {
        HLine(x1, x2, y2, 0);
        HLine(x1, x2, y1, 0);
        VLine(x2, y1, y2, 0);
        VLine(x1, y1, y2, 0);
        Fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, 7);
        HLine(x1 + 1, x2 - 1, y1 + 1, 15);
        VLine(x1 + 1, y1 + 1, y2 - 1, 15);
        Fill(x1 + 5, y1 + 5, x2 - 5, y1 + 20, 1);
        Label(x1, y1, title, 15);
    }
    // The button-like painters: a fill, the left and top edges, then the bottom and right edges.
    void Framed(int x1, int y1, int x2, int y2, int fill, int leftTop, int bottomRight) {
        Fill(x1, y1, x2, y2, fill);
        VLine(x1, y1, y2, leftTop);
        HLine(x1, x2, y1, leftTop);
        HLine(x1, x2, y2, bottomRight);
        VLine(x2, y1, y2, bottomRight);
    }
    void Raised(int x1, int y1, int x2, int y2, std::string_view label) {
        Framed(x1, y1, x2, y2, 7, 15, 0);
        Label(x1, y1, label, 0);
    }
    void Pressed(int x1, int y1, int x2, int y2, std::string_view label) {
        Framed(x1, y1, x2, y2, 8, 0, 15);
        Label(x1, y1, label, 15);
    }
    void Inset(int x1, int y1, int x2, int y2, std::string_view label) {
        Framed(x1, y1, x2, y2, 7, 0, 15);
        Label(x1, y1, label, 0);
    }
    void Sunken(int x1, int y1, int x2, int y2) { Framed(x1, y1, x2, y2, 0, 8, 15); }
    // The line editor's block cursor over a blank cell, in overwrite mode: the whole cell inverted.
    void Cursor(int row, int column) {
        Fill((column - 1) * 8, (row - 1) * 16, column * 8 - 1, row * 16 - 1, 15);
    }
};

// The login window as it waits for a click, without its console text.
Model LoginWindow() {
    Model m;
    m.Fill(0, 0, 640, 480, 8);
    m.Window(100, 100, 538, 378, "Welcome to Brenix");
    m.Raised(150, 350, 300, 370, "Ok");
    m.Raised(310, 350, 460, 370, "Cancel");
    m.Sunken(150, 170, 490, 250);
    return m;
}

// A row of the entry field as the first start writes it: padded with blanks to the field's 42 cells.
std::string FieldRow(std::string text) {
    if (text.size() < 42) text.resize(42, ' ');
    return text;
}

// The login window at a first start, waiting for the name, with `notice` below the explanation.
Model FirstStartWindow(const std::string& notice) {
    Model m = LoginWindow();
    m.text = {{12, 20, "Login Name ? "},
              {13, 20, FieldRow("First start: the name and password typed")},
              {14, 20, FieldRow("now become the owner's account.")},
              {15, 20, FieldRow(notice)}};
    m.Cursor(12, 33);
    return m;
}

// A first start after the name and the password: rows 12 to 14, row 15 to come.
Model FirstStartTyped(const std::string& name, size_t passwordLength) {
    Model m = LoginWindow();
    m.text = {{12, 20, "Login Name ? " + name},
              {13, 20, FieldRow("Name Accepted... Type password.")},
              {14, 20, FieldRow("Password ? " + std::string(passwordLength, '*'))}};
    return m;
}

// Asking for the password again.
Model FirstStartAgain(const std::string& name, size_t passwordLength) {
    Model m = FirstStartTyped(name, passwordLength);
    m.text.push_back({15, 20, "Password again ? "});
    m.text.push_back({15, 38, std::string(24, ' ')});
    m.Cursor(15, 37);
    return m;
}

// The pair stored.
Model AcceptedFirstStart(const std::string& name, size_t passwordLength) {
    Model m = FirstStartTyped(name, passwordLength);
    m.text.push_back({15, 20, "Password Accepted... Click ok to continue."});
    return m;
}

// The login window after the name and the password have been typed and accepted.
Model AcceptedLogin(const std::string& name, size_t passwordLength) {
    Model m = LoginWindow();
    m.text = {{12, 20, "Login Name ? " + name},
              {13, 20, "Name Accepted... Type password."},
              {14, 20, "Password ? " + std::string(passwordLength, '*')},
              {15, 20, "Password Accepted... Click ok to continue."}};
    return m;
}

Model Desktop(std::string_view clock) {
    Model m;
    m.Fill(0, 0, 640, 480, 8);
    m.Raised(0, 450, 639, 479, "");
    m.Inset(570, 452, 630, 477, clock);
    m.Raised(10, 452, 70, 477, "GO!");
    m.Raised(632, 452, 638, 477, "");
    return m;
}

// The status line as the desktop writes it: x, the blanks to column 29, y.
std::string StatusLine(int x, int y) {
    std::string line = "MOUSE STATUS= " + std::to_string(x) + " ";
    line.resize(28, ' ');
    return line + " " + std::to_string(y) + " ";
}

Model DesktopWithStatus(std::string_view clock, int x, int y) {
    Model m = Desktop(clock);
    m.text = {{1, 1, StatusLine(x, y)}};
    return m;
}

// ---- comparing a frame with the model ------------------------------------------------------------

std::unique_ptr<machine::Display> AsDisplay(const std::vector<uint8_t>& frame) {
    auto display = std::make_unique<machine::Display>();
    display->mode = machine::DisplayMode::Graphics;
    std::copy(frame.begin(), frame.end(), display->pixels.begin());
    return display;
}

std::vector<std::string> TextOf(const std::vector<uint8_t>& frame) {
    return machine::ReadScreenText(*AsDisplay(frame));
}

// Empty when `frame` shows what `model` describes; otherwise the first few faults, with coordinates.
std::string Differences(const std::vector<uint8_t>& frame, const Model& model) {
    if (frame.size() != model.pixels.size())
        return "the frame has " + std::to_string(frame.size()) + " pixels";
    std::ostringstream faults;
    int faultCount = 0;
    auto fault = [&](const std::string& what) {
        if (++faultCount <= 8) faults << "\n  " << what;
    };
    const auto display = AsDisplay(frame);

    // Console cells: pure black and white, reading back as the text written there.
    std::vector<bool> inText(frame.size(), false);
    std::set<int> faultyRows;
    for (const ConsoleText& t : model.text) {
        for (size_t i = 0; i < t.text.size(); ++i) {
            const int row = t.row;
            const int column = t.column + static_cast<int>(i);
            const auto want = static_cast<uint8_t>(t.text[i]);
            bool pure = true;
            bool black = true;
            for (int y = (row - 1) * 16; y < row * 16; ++y) {
                for (int x = (column - 1) * 8; x < column * 8; ++x) {
                    const uint8_t c = frame[static_cast<size_t>(y) * kWidth + x];
                    inText[static_cast<size_t>(y) * kWidth + x] = true;
                    if (c != 0 && c != 15) pure = false;
                    if (c != 0) black = false;
                }
            }
            const int got = machine::ReadCell(*display, row, column);
            if (!pure || (want == ' ' ? !black : got != want)) {
                std::ostringstream what;
                what << "text cell (" << row << ", " << column << ") should be '" << t.text[i] << "'";
                if (!pure) {
                    what << ", has colours besides 0 and 15";
                } else {
                    what << ", reads as code " << got;
                }
                fault(what.str());
                faultyRows.insert(row);
            }
        }
    }

    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            if (inText[i] || frame[i] == model.pixels[i]) continue;
            std::string what = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                               std::to_string(frame[i]) + ", should be " + std::to_string(model.pixels[i]);
            for (const LabelBox& box : model.labels) {
                if (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + 16) {
                    what += " (in the label \"" + box.text + "\")";
                }
            }
            fault(what);
        }
    }
    if (faultCount == 0) return {};
    const std::vector<std::string> rows = machine::ReadScreenText(*display);
    for (const int row : faultyRows)
        faults << "\n  row " << row << " reads \"" << rows[static_cast<size_t>(row - 1)] << "\"";
    return std::to_string(faultCount) + " faults, the first:" + faults.str();
}

std::string Differences(const std::optional<std::vector<uint8_t>>& frame, const Model& model) {
    return frame ? Differences(*frame, model) : "no frame";
}

// ---- running the shell ---------------------------------------------------------------------------

script::Script MustParse(const std::string& text) {
    Result<script::Script> parsed = script::ParseScript(text);
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message);
    return parsed ? std::move(parsed).value() : script::Script{};
}

ReplayOptions At(ClockTime time, bool mouse = true) {
    ReplayOptions options;
    options.startTime = time;
    options.mouse = mouse;
    return options;
}

constexpr ClockTime kNine{9, 0, 0, 0};

// One in-process run; `status` is the exit code, or -1 when the script ran out while the program
// waited for input.
struct ShellRun {
    std::unique_ptr<ReplayHost> host;
    int status = -1;

    const std::vector<uint8_t>& Last() const {
        static const std::vector<uint8_t> none;
        return host->LastFrame() ? *host->LastFrame() : none;
    }
};

ShellRun RunEntry(const std::string& script, ReplayOptions options, void (*entry)()) {
    ShellRun run{std::make_unique<ReplayHost>(MustParse(script), options)};
    try {
        run.status =
            entry == nullptr ? RunProgram(*run.host) : RunWith(*run.host, Program{entry, kMouseCodeTable});
    } catch (const machine::HostStop&) {
        run.status = -1;
    }
    return run;
}

// The whole program, from boot.
ShellRun RunShell(const std::string& script, ReplayOptions options = At(kNine)) {
    return RunEntry(script, options, nullptr);
}

// What the boot screen sets up, then straight to one of the screens that wait for clicks: their hit
// tests need no login.
void Boot() {
    mouseCode = std::string(mouseCodeBytes, ' ');
    SetScreenMode(kScreenMode640x480);
    DrawLine(0, 0, 640, 480, 8, kSolid, DrawMode::FilledBox);
    OpenFontFile("system2.qbf", fontFileNumber);
}
void BootToLoginWait() {
    Boot();
    LoginWait();
}
void BootToDesktop() {
    Boot();
    BuildMouseCode(); // as the login's wait leaves it: the desktop hides the pointer first of all
    DesktopScreen();
}

const std::string kName = "owner";
const std::string kPassword = "correct horse";
const std::string kLogin = "type " + kName + "\nkey Enter\ntype " + kPassword + "\nkey Enter\n";
// The first start asks for the password twice.
const std::string kFirstStart = kLogin + "type " + kPassword + "\nkey Enter\n";

// accounts.dat holding the owner's account, enrolled once by a first start.
const std::string& EnrolledAccounts() {
    static const std::string accounts = [] {
        Folder folder;
        RunShell(kFirstStart);
        return ReadFile(folder.Work() / "accounts.dat");
    }();
    EXPECT_TRUE(accounts.starts_with(kName + ":")) << "the first start enrolled no account";
    return accounts;
}

// Frames written by snap lines and --last-frame, as colour numbers.
std::optional<std::vector<uint8_t>> ReadFrame(const fs::path& path) {
    return testing::ReadFramePng(path);
}

// brenix-replay as a process in the folder's work directory.
testing::RunResult Replay(const Folder& folder, std::vector<std::string> args, const std::string& script) {
    WriteFile(folder.Io() / "script.txt", script);
    args.insert(args.begin(), BRENIX_REPLAY_PROGRAM);
    args.push_back((folder.Io() / "script.txt").string());
    return testing::RunProgram(args, {.folder = folder.Work()});
}

// The frame (a vector of colour numbers, or an optional one read from a file) shows the model.
#define EXPECT_SCREEN(frame, model)                                                                          \
    do {                                                                                                     \
        const std::string differences_ = Differences(frame, model);                                          \
        EXPECT_TRUE(differences_.empty()) << differences_;                                                   \
    } while (false)

// ---- brenix-replay: the road from the login to "GO!" and "Cancel" --------------------------------

TEST(ShellReplay, FirstStartEnrolsThenOkDesktopRefreshAndGoEndWithZero) {
    Folder folder;
    const testing::RunResult outcome = Replay(folder, {},
                                              "clock 09:41:00.00\n" + kFirstStart +
                                                  "snap login.png\n"
                                                  "mouse 225 360 left\n"
                                                  "mouse 320 240\n"
                                                  "snap desktop.png\n"
                                                  "mouse 17 5\n"
                                                  "snap moved.png\n"
                                                  "clock 09:42:30.00\n"
                                                  "mouse 635 460 left\n"
                                                  "mouse 500 300\n"
                                                  "snap refreshed.png\n"
                                                  "mouse 40 467 left\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, ""); // the text screen the program leaves is cleared
    EXPECT_EQ(FilesIn(folder.Work()),
              (std::set<std::string>{"accounts.dat", "accounts.dat.lock", "system2.qbf", "login.png",
                                     "desktop.png", "moved.png", "refreshed.png"}));

    // The pair typed became the owner's account, the password only as its hash.
    const std::vector<std::string> accounts = Lines(ReadFile(folder.Work() / "accounts.dat"));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_TRUE(accounts[0].starts_with("owner:$argon2id$")) << accounts[0];
    EXPECT_EQ(accounts[0].find("correct"), std::string::npos);

    EXPECT_SCREEN(ReadFrame(folder.Work() / "login.png"), AcceptedFirstStart(kName, kPassword.size()));
    // The status line follows the pointer; the clock stands still until the refresh.
    EXPECT_SCREEN(ReadFrame(folder.Work() / "desktop.png"), DesktopWithStatus("09:41:00", 320, 240));
    Model moved = DesktopWithStatus("09:41:00", 17, 5);
    moved.text.push_back({1, 32, "0 "}); // the earlier y's last digit and blank stay
    EXPECT_SCREEN(ReadFrame(folder.Work() / "moved.png"), moved);
    EXPECT_SCREEN(ReadFrame(folder.Work() / "refreshed.png"), DesktopWithStatus("09:42:30", 500, 300));
}

TEST(ShellReplay, CancelEndsWithZeroAndTheLastFrameShowsItPressed) {
    Folder folder(EnrolledAccounts());
    const testing::RunResult outcome =
        Replay(folder, {"--last-frame", "last.png"}, kLogin + "mouse 385 360 left\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(FilesIn(folder.Work()), (std::set<std::string>{"accounts.dat", "system2.qbf", "last.png"}));
    EXPECT_EQ(ReadFile(folder.Work() / "accounts.dat"), EnrolledAccounts());

    Model pressed = AcceptedLogin(kName, kPassword.size());
    pressed.Pressed(310, 350, 460, 370, "Cancel");
    EXPECT_SCREEN(ReadFrame(folder.Work() / "last.png"), pressed);
}

TEST(ShellReplay, WithoutAMouseDriverTheLoginEndsWithMouseNotFound) {
    Folder folder(EnrolledAccounts());
    const testing::RunResult outcome = Replay(folder, {"--no-mouse", "--last-frame", "last.png"}, kLogin);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "");

    // Written where the acceptance line left the cursor: the start of row 16.
    Model notFound = AcceptedLogin(kName, kPassword.size());
    notFound.text.push_back({16, 1, "Mouse not found"});
    EXPECT_SCREEN(ReadFrame(folder.Work() / "last.png"), notFound);
}

// ---- the login, in-process -----------------------------------------------------------------------

TEST(ShellReplay, AWrongPasswordIsTurnedAwayAndTheRightOneLetsIn) {
    Folder folder(EnrolledAccounts());
    const ShellRun run = RunShell("type owner\nkey Enter\ntype correct horsf\nkey Enter\n"
                                  "text " +
                                  (folder.Io() / "denied.txt").string() + "\n" + kLogin +
                                  "clock 09:30:00.00\n"
                                  "mouse 225 360 left\n"
                                  "mouse 320 240\n");
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(ReadFile(folder.Work() / "accounts.dat"), EnrolledAccounts());

    // Turned away, the program asks for the name again in a cleared field: it never got to the mouse.
    // (Columns 20 to 61 of the field; the window's edges around it read as no character.)
    const std::vector<std::string> denied = Lines(ReadFile(folder.Io() / "denied.txt"));
    ASSERT_EQ(denied.size(), 30u);
    const auto field = [&](size_t row) { return denied.at(row - 1).substr(19, 42); };
    EXPECT_EQ(field(12), "Login Name ?" + std::string(30, ' '));
    EXPECT_EQ(field(13), std::string(42, ' '));
    EXPECT_EQ(field(14), std::string(42, ' '));
    EXPECT_EQ(field(15), "Access denied... Try again." + std::string(15, ' '));

    // The second try got through "Ok" to the desktop.
    EXPECT_EQ(run.host->MouseReads(), 3);
    EXPECT_SCREEN(run.Last(), DesktopWithStatus("09:30:00", 320, 240));
}

// Copy (the window's Ctrl+Shift+C, the page's Copy) gives the screen's characters only: the frames,
// edges, labels and the taskbar are blanks, a typed ? stays one.
TEST(ShellReplay, CopiedScreenTextHoldsTheCharactersAndBlanksForFramesAndEdges) {
    Folder folder(EnrolledAccounts());
    const ShellRun login = RunShell("type ab?\n");
    ASSERT_EQ(login.status, -1);
    const std::string copied = hosts::ScreenTextToCopy(login.host->GetMachine().display);
    EXPECT_EQ(copied, std::string(11, '\n') + std::string(19, ' ') + "Login Name ? ab?\n");
    // As the replay's text reads it, the same screen is full of cells that are no character.
    const std::vector<std::string> read = machine::ReadScreenText(login.host->GetMachine().display);
    EXPECT_GT(std::count(read[6].begin(), read[6].end(), '?'), 50) << read[6];

    const ShellRun desktop = RunShell(kLogin + "mouse 225 360 left\nmouse 320 240\npolls 2\n");
    ASSERT_EQ(desktop.status, -1);
    EXPECT_EQ(hosts::ScreenTextToCopy(desktop.host->GetMachine().display),
              "MOUSE STATUS= 320            240\n");
}

TEST(ShellReplay, ACommaInTheNameAsksAgainAndTheQuotedNameKeepsIt) {
    Folder folder; // a first start: the accepted name becomes the account's
    const ShellRun run = RunShell("type Smith, Ann\nkey Enter\n"
                                  "type \"Smith, Ann\"\nkey Enter\n"
                                  "type pw123\nkey Enter\ntype pw123\nkey Enter\n");
    EXPECT_EQ(run.status, -1); // waiting for a click
    const std::vector<std::string> accounts = Lines(ReadFile(folder.Work() / "accounts.dat"));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_TRUE(accounts[0].starts_with("Smith, Ann:$argon2id$")) << accounts[0];

    // "Redo from start" two rows below the rejected line, the new prompt at column 1 of the row after;
    // the later lines go to their own places over them.
    Model m = LoginWindow();
    m.text = {
        {12, 20, "Login Name ? Smith, Ann"}, {13, 20, FieldRow("Name Accepted... Type password.")},
        {14, 1, "Redo from start"},          {14, 20, FieldRow("Password ? *****")},
        {15, 1, "Login Name ? \"Smith"},     {15, 20, "Password Accepted... Click ok to continue."},
    };
    EXPECT_SCREEN(run.Last(), m);
}

TEST(ShellReplay, AFirstStartExplainsItselfAsksTwiceAndALaterStartLogsIn) {
    Folder folder;
    const fs::path explained = folder.Io() / "explained.png";
    const fs::path again = folder.Io() / "again.png";
    const fs::path accepted = folder.Io() / "accepted.png";
    const ShellRun first = RunShell("snap " + explained.string() + "\n" + kLogin + "snap " + again.string() +
                                    "\ntype " + kPassword + "\nkey Enter\nsnap " + accepted.string() +
                                    "\nmouse 225 360 left\nmouse 320 240\n");
    EXPECT_EQ(first.status, -1);
    EXPECT_SCREEN(ReadFrame(explained), FirstStartWindow("Type the password twice to confirm it."));
    EXPECT_SCREEN(ReadFrame(again), FirstStartAgain(kName, kPassword.size()));
    EXPECT_SCREEN(ReadFrame(accepted), AcceptedFirstStart(kName, kPassword.size()));
    EXPECT_SCREEN(first.Last(), DesktopWithStatus("09:00:00", 320, 240));
    const std::vector<std::string> accounts = Lines(ReadFile(folder.Work() / "accounts.dat"));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_TRUE(accounts[0].starts_with("owner:$argon2id$")) << accounts[0];

    // The next start is an ordinary login, with today's screen, and the pair lets the owner in.
    const fs::path login = folder.Io() / "login.png";
    const ShellRun later =
        RunShell(kLogin + "snap " + login.string() + "\nmouse 225 360 left\nmouse 320 240\n");
    EXPECT_EQ(later.status, -1);
    EXPECT_SCREEN(ReadFrame(login), AcceptedLogin(kName, kPassword.size()));
    EXPECT_SCREEN(later.Last(), DesktopWithStatus("09:00:00", 320, 240));
}

// However long the second password, none of its stand-ins is left beside the acceptance: the cells the
// line took past the message are blank, as text cells are (black), where the window showed before.
TEST(ShellReplay, AFirstStartLeavesNothingOfALongSecondPassword) {
    for (const size_t length : {25u, 26u, 30u, 44u}) {
        SCOPED_TRACE(length);
        Folder folder;
        const std::string password(length, 'p');
        const fs::path accepted = folder.Io() / "accepted.png";
        // The name, then the password twice.
        const std::string typedPassword = "type " + password + "\nkey Enter\n";
        std::string script = "type " + kName + "\nkey Enter\n";
        script += typedPassword;
        script += typedPassword;
        script += "snap " + accepted.string() + "\n";
        const ShellRun run = RunShell(script);
        EXPECT_EQ(run.status, -1);
        Model m = AcceptedFirstStart(kName, length);
        const size_t lineCells = std::string("Password again ? ").size() + length;
        if (lineCells > 42) m.text.push_back({15, 62, std::string(lineCells - 42, ' ')});
        EXPECT_SCREEN(ReadFrame(accepted), m);
    }
}

TEST(ShellReplay, AFirstStartThatCannotStoreThePairStoresNothingAndShowsAFreshField) {
    struct Case {
        std::string name;
        std::string password;
        std::string again;
        std::string notice;
    };
    // A long name runs on past the field and the window; the screen drawn afresh shows none of it.
    const std::string longName(40, 'N');
    const Case cases[] = {
        {longName, "sesame", "sesane", "The passwords differ. Nothing was stored."},
        {"owner", "sesame", "", "The passwords differ. Nothing was stored."},
        {"owner", "", "", "No account can have that name or password."},
        {"", "sesame", "sesame", "No account can have that name or password."}, // no name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.password + " / " + c.again);
        Folder folder;
        const fs::path shown = folder.Io() / "shown.png";
        // Types `text` (nothing, for an empty line) and then Enter.
        const auto typed = [](const std::string& text) {
            return (text.empty() ? "" : "type " + text + "\n") + "key Enter\n";
        };
        const ShellRun run =
            RunShell(typed(c.name) + typed(c.password) + typed(c.again) + "snap " + shown.string() + "\n");
        EXPECT_EQ(run.status, -1); // waiting for the name again
        EXPECT_EQ(FilesIn(folder.Work()), std::set<std::string>{"system2.qbf"});
        EXPECT_SCREEN(ReadFrame(shown), FirstStartWindow(c.notice));
    }
}

// Keys given up front, the screen looked at as the program waits for them; the run stops at the first
// mouse read, once the login is over, keeping the screen as it stands then.
class LoginOnlyHost : public testing::TestHost {
public:
    std::vector<uint8_t> loggedIn;

    machine::HostAnswer BeforeMouseRead() override {
        loggedIn = hosts::GraphicsPixels(Screen());
        throw machine::HostStop("the login is over");
    }
    // Types each line and Enter.
    void Lines(std::initializer_list<std::string_view> lines) {
        for (const std::string_view line : lines) {
            Type(line);
            Press({machine::keys::kEnter});
        }
    }
    // Row `row` of the entry field: its 42 cells from column 20.
    std::string Field(int row) { return Row(row).substr(19, 42); }
    void Run() {
        try {
            RunProgram(*this);
        } catch (const machine::HostStop&) {
        }
    }
};

TEST(ShellReplay, AFirstStartWhileAnotherChangeHoldsTheLockStoresNothingAndTheNextTryStores) {
    Folder folder;
    // Another change of the accounts under way, as brenix-passwd holds it.
    Result<AccountLock> lock = LockAccountFile("accounts.dat");
    ASSERT_TRUE(lock) << lock.error().message;
    std::optional<AccountLock> held(std::move(lock).value());

    const std::string busy = "Accounts being changed. Nothing stored.";
    LoginOnlyHost host;
    host.Lines({kName, kPassword, kPassword, kName, kPassword, kPassword});
    std::vector<uint8_t> shown;
    bool storedMeanwhile = false;
    host.onKeyWait = [&](testing::TestHost&) {
        if (!held || host.Field(15) != FieldRow(busy)) return;
        shown = hosts::GraphicsPixels(host.Screen());
        storedMeanwhile = fs::exists("accounts.dat");
        held.reset(); // the other change is over
    };
    host.Run();
    ASSERT_FALSE(shown.empty()) << "the first try said nothing of the change under way; the screen reads:\n"
                                << ::testing::PrintToString(host.Text());
    EXPECT_SCREEN(shown, FirstStartWindow(busy));
    EXPECT_FALSE(storedMeanwhile);

    // The next try, with the lock free, stored the pair.
    EXPECT_SCREEN(host.loggedIn, AcceptedFirstStart(kName, kPassword.size()));
    const std::vector<std::string> accounts = Lines(ReadFile(folder.Work() / "accounts.dat"));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_TRUE(accounts[0].starts_with(kName + ":$argon2id$")) << accounts[0];
}

TEST(ShellReplay, AFirstStartOnAFullDiskSaysWhyStoresNothingAndTheNextTryWithRoomStores) {
    testing::TempFolder folder("brenix-shell");
    const faults::TinyDisk disk(folder.Work());
    if (!disk.Problem().empty()) GTEST_SKIP() << "no small disk to fill: " << disk.Problem();
    fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
    folder.Enter();
    disk.Fill();

    const std::string notice = "No space left on device. Nothing stored.";
    LoginOnlyHost host;
    host.Lines({kName, kPassword, kPassword, kName, kPassword, kPassword});
    std::vector<uint8_t> shown;
    std::set<std::string> filesThen;
    std::vector<std::string> notesThen;
    host.onKeyWait = [&](testing::TestHost&) {
        if (!shown.empty() || host.Field(15) != FieldRow(notice)) return;
        shown = hosts::GraphicsPixels(host.Screen());
        filesThen = FilesIn(".");
        notesThen = host.notes;
        fs::remove("filler"); // room again
    };
    host.Run();
    ASSERT_FALSE(shown.empty()) << "the first try said nothing of the full disk; the screen reads:\n"
                                << ::testing::PrintToString(host.Text());
    // The login window asks for the name again, the notice below the first start's words.
    EXPECT_SCREEN(shown, FirstStartWindow(notice));
    EXPECT_EQ(filesThen, (std::set<std::string>{"accounts.dat.lock", "filler", "system2.qbf"}));
    EXPECT_EQ(notesThen,
              std::vector<std::string>{
                  "cannot write accounts.dat: No space left on device; the owner's account was not stored"});

    // The next try, with room, stored the pair.
    EXPECT_SCREEN(host.loggedIn, AcceptedFirstStart(kName, kPassword.size()));
    const std::vector<std::string> accounts = Lines(ReadFile(folder.Work() / "accounts.dat"));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_TRUE(accounts[0].starts_with(kName + ":$argon2id$")) << accounts[0];
    EXPECT_EQ(host.notes, notesThen);
}

TEST(ShellReplay, AFirstStartThatAnotherStartEndedFirstLetsTheOwnerLogIn) {
    const std::string& enrolled = EnrolledAccounts();
    Folder folder;
    // This start enrols "boss"; as its password is typed the second time, another start has stored
    // the owner's account.
    LoginOnlyHost host;
    host.Lines({"boss", "boss pw", "boss pw", kName, kPassword});
    const std::string exists = "An owner's account exists now. Log in.";
    std::vector<uint8_t> shown;
    host.onKeyWait = [&](testing::TestHost&) {
        if (!fs::exists("accounts.dat") && host.Field(15).starts_with("Password again ? "))
            WriteFile("accounts.dat", enrolled);
        if (shown.empty() && host.Field(15) == FieldRow(exists)) shown = hosts::GraphicsPixels(host.Screen());
    };
    host.Run();
    ASSERT_FALSE(shown.empty()) << "no word of the owner's account; the screen reads:\n"
                                << ::testing::PrintToString(host.Text());
    Model m = LoginWindow();
    m.text = {{12, 20, "Login Name ? "}, {15, 20, FieldRow(exists)}};
    m.Cursor(12, 33);
    EXPECT_SCREEN(shown, m);
    EXPECT_SCREEN(host.loggedIn, AcceptedLogin(kName, kPassword.size()));
    EXPECT_EQ(ReadFile(folder.Work() / "accounts.dat"), enrolled);
}

TEST(ShellReplay, ARefusedLongNameLeavesNothingOfItOnTheScreen) {
    Folder folder(EnrolledAccounts());
    const fs::path shown = folder.Io() / "shown.png";
    const ShellRun run = RunShell("type " + std::string(40, 'N') + "\nkey Enter\ntype " + kPassword +
                                  "\nkey Enter\nsnap " + shown.string() + "\n");
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(ReadFile(folder.Work() / "accounts.dat"), EnrolledAccounts());
    // A fresh login window, with the prompt and the refusal.
    Model m = LoginWindow();
    m.text = {{12, 20, "Login Name ? "}, {15, 20, "Access denied... Try again."}};
    m.Cursor(12, 33);
    EXPECT_SCREEN(ReadFrame(shown), m);
}

// Clicks "Ok" at the first poll, and in that moment breaks the glyph of "k" in the font file: drawing
// the pressed button's label then stops at the run-time error report, which waits for a key. That is
// the one wait between the pressed look and the desktop painting over it.
class FreezeAfterOkHost : public testing::TestHost {
public:
    std::vector<uint8_t> frozen;

    machine::HostAnswer BeforeMouseRead() override {
        GetMachine().mouse.MoveTo(225, 360);
        GetMachine().mouse.SetButtons(true, false);
        std::fstream font("system2.qbf", std::ios::binary | std::ios::in | std::ios::out);
        font.seekp(std::streamoff{2} * ('k' - 29 - 1)); // the record where the glyph of "k" begins
        font.write("\0\0", 2);                          // record 0: no such record
        return machine::HostAnswer::Continue;
    }
};

TEST(ShellReplay, OkShowsThePressedButtonBeforeTheDesktop) {
    Folder folder(EnrolledAccounts());
    FreezeAfterOkHost host;
    host.Type(kName);
    host.Press({machine::keys::kEnter});
    host.Type(kPassword);
    host.Press({machine::keys::kEnter});
    host.onKeyWait = [](testing::TestHost& h) {
        if (h.keys.empty()) static_cast<FreezeAfterOkHost&>(h).frozen = hosts::GraphicsPixels(h.Screen());
    };
    try {
        RunProgram(host);
    } catch (const machine::HostStop&) {
    }
    ASSERT_FALSE(host.frozen.empty());

    // The report stands at the top, below where the mouse preparation put the cursor (row 2).
    const std::vector<std::string> rows = TextOf(host.frozen);
    const std::string& report = rows[2];
    ASSERT_TRUE(report.starts_with("Bad record number in module BRENIX   at address ")) << report;
    EXPECT_EQ(rows[4], "Hit any key to return to system");

    Model pressed = AcceptedLogin(kName, kPassword.size());
    pressed.Pressed(150, 350, 300, 370, "O"); // of the label "Ok" only the "O" gets drawn
    pressed.text.push_back({3, 1, report});
    pressed.text.push_back({5, 1, rows[4]});
    EXPECT_SCREEN(host.frozen, pressed);
}

// ---- the hit tests of the two screens that wait for clicks ---------------------------------------

enum class Effect { Nothing, Cancel, Ok, Refresh, Go, Other };

const char* Name(Effect e) {
    switch (e) {
    case Effect::Nothing: return "nothing";
    case Effect::Cancel: return "Cancel";
    case Effect::Ok: return "Ok";
    case Effect::Refresh: return "refresh";
    case Effect::Go: return "GO!";
    case Effect::Other: return "something else";
    }
    return "?";
}

TEST(ShellReplay, OnlyLeftClicksStrictlyInsideAButtonCount) {
    struct Case {
        bool desktop;
        int x, y;
        const char* buttons;
        Effect effect;
    };
    const Case cases[] = {
        // Ok and Cancel: their edge rows and columns do nothing; just inside counts.
        {false, 150, 360, "left", Effect::Nothing},
        {false, 300, 360, "left", Effect::Nothing},
        {false, 225, 350, "left", Effect::Nothing},
        {false, 225, 370, "left", Effect::Nothing},
        {false, 151, 351, "left", Effect::Ok},
        {false, 299, 369, "left", Effect::Ok},
        {false, 310, 360, "left", Effect::Nothing},
        {false, 460, 360, "left", Effect::Nothing},
        {false, 385, 350, "left", Effect::Nothing},
        {false, 385, 370, "left", Effect::Nothing},
        {false, 311, 351, "left", Effect::Cancel},
        {false, 459, 369, "left", Effect::Cancel},
        {false, 305, 360, "left", Effect::Nothing}, // between the buttons
        // Only the left button counts, whatever the right does.
        {false, 225, 360, "", Effect::Nothing},
        {false, 225, 360, "right", Effect::Nothing},
        {false, 385, 360, "right", Effect::Nothing},
        {false, 225, 360, "left right", Effect::Ok},
        // GO!: its edges and the five rows below its top edge do nothing.
        {true, 10, 467, "left", Effect::Nothing},
        {true, 70, 467, "left", Effect::Nothing},
        {true, 40, 452, "left", Effect::Nothing},
        {true, 40, 453, "left", Effect::Nothing},
        {true, 40, 454, "left", Effect::Nothing},
        {true, 40, 455, "left", Effect::Nothing},
        {true, 40, 456, "left", Effect::Nothing},
        {true, 40, 457, "left", Effect::Nothing},
        {true, 40, 477, "left", Effect::Nothing},
        {true, 11, 458, "left", Effect::Go},
        {true, 69, 476, "left", Effect::Go},
        {true, 40, 467, "right", Effect::Nothing},
        {true, 300, 465, "left", Effect::Nothing}, // the taskbar
        // Refresh: inside from right below its top edge; the pointer stops at x 638, its right edge.
        {true, 632, 460, "left", Effect::Nothing},
        {true, 638, 460, "left", Effect::Nothing},
        {true, 639, 460, "left", Effect::Nothing},
        {true, 635, 452, "left", Effect::Nothing},
        {true, 635, 477, "left", Effect::Nothing},
        {true, 633, 453, "left", Effect::Refresh},
        {true, 637, 476, "left", Effect::Refresh},
        {true, 635, 460, "right", Effect::Nothing},
    };
    Folder folder;
    for (const Case& c : cases) {
        const std::string click =
            "mouse " + std::to_string(c.x) + " " + std::to_string(c.y) + " " + c.buttons + "\n";
        const ShellRun run = RunEntry(click, At(kNine), c.desktop ? BootToDesktop : BootToLoginWait);
        // The script has the one line: a click that does nothing leaves the screen waiting for the next.
        const std::vector<uint8_t>& last = run.Last();
        ASSERT_EQ(last.size(), static_cast<size_t>(kWidth) * kHeight) << click;
        const std::string statusRow = TextOf(last)[0];
        const auto at = [&](int x, int y) { return last[static_cast<size_t>(y) * kWidth + x]; };
        Effect seen = Effect::Other;
        if (!c.desktop) {
            const bool waiting = at(295, 365) == 7 && at(455, 365) == 7 && at(5, 460) == 8; // both raised
            const bool onDesktop = at(5, 460) == 7 && statusRow.empty();     // before its first status line
            if (run.status == 0 && at(455, 365) == 8) seen = Effect::Cancel; // pressed
            if (run.status == -1 && onDesktop) seen = Effect::Ok;
            if (run.status == -1 && waiting) seen = Effect::Nothing;
        } else {
            if (run.status == 0) seen = Effect::Go;
            // A repaint wipes the status line the poll wrote.
            if (run.status == -1 && statusRow.empty()) seen = Effect::Refresh;
            if (run.status == -1 && statusRow.starts_with("MOUSE STATUS=")) seen = Effect::Nothing;
        }
        EXPECT_STREQ(Name(seen), Name(c.effect))
            << (c.desktop ? "desktop: " : "login: ") << click << "row 1: " << statusRow;
    }
}

TEST(ShellReplay, HoldingTheLeftButtonWhileMovingOntoOkCountsOnceInside) {
    Folder folder;
    const ShellRun run = RunEntry("mouse 100 360 left\n"
                                  "mouse 149 360 left\n"
                                  "mouse 150 360 left\n"
                                  "mouse 151 360 left\n",
                                  At(kNine), BootToLoginWait);
    // Had the click counted earlier, a later line would have reached the desktop's status line.
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.host->MouseReads(), 5);
    EXPECT_SCREEN(run.Last(), Desktop("09:00:00"));
}

TEST(ShellReplay, HoldingTheButtonOnRefreshRepaintsAtEveryPoll) {
    Folder folder;
    const fs::path held = folder.Io() / "held.png";
    const fs::path later = folder.Io() / "later.png";
    const ShellRun run = RunEntry("mouse 635 460 left\n"
                                  "polls 3\n"
                                  "snap " +
                                      held.string() +
                                      "\n"
                                      "clock 10:00:00.00\n"
                                      "polls 1\n"
                                      "snap " +
                                      later.string() +
                                      "\n"
                                      "mouse 500 300\n",
                                  At(kNine), BootToDesktop);
    EXPECT_EQ(run.status, -1);
    // After each poll on the button the repaint has wiped the status line that poll wrote, and a clock
    // line between two polls shows at once.
    EXPECT_SCREEN(ReadFrame(held), Desktop("09:00:00"));
    EXPECT_SCREEN(ReadFrame(later), Desktop("10:00:00"));
    EXPECT_SCREEN(run.Last(), DesktopWithStatus("10:00:00", 500, 300));
}

TEST(ShellReplay, TheStatusLineIsRewrittenInPlaceWithTheClampedPosition) {
    struct Case {
        std::vector<std::pair<int, int>> moves;
        std::string row; // columns 1 to 33 of row 1 after the last move
    };
    const Case cases[] = {
        {{{320, 240}}, "MOUSE STATUS= 320" + std::string(12, ' ') + "240 "},
        // The blanks up to column 28 cover a longer x; nothing covers the end of a longer y.
        {{{320, 240}, {320, 5}}, "MOUSE STATUS= 320" + std::string(12, ' ') + "5 0 "},
        {{{638, 240}, {5, 240}}, "MOUSE STATUS= 5" + std::string(14, ' ') + "240 "},
        // The pointer is held to (0, 0)-(638, 478).
        {{{639, 479}}, "MOUSE STATUS= 638" + std::string(12, ' ') + "478 "},
        {{{5000, 5000}}, "MOUSE STATUS= 638" + std::string(12, ' ') + "478 "},
        {{{-20, -20}}, "MOUSE STATUS= 0" + std::string(14, ' ') + "0 "},
    };
    Folder folder;
    for (const Case& c : cases) {
        std::string script;
        for (const auto& [x, y] : c.moves)
            script += "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n";
        const ShellRun run = RunEntry(script, At(kNine), BootToDesktop);
        Model m = Desktop("09:00:00");
        m.text = {{1, 1, c.row}};
        SCOPED_TRACE(script);
        EXPECT_SCREEN(run.Last(), m);
    }
}

} // namespace
} // namespace brenix::replay
