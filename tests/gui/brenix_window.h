// brenix as the window tests start it: in a fresh folder with the shipped font beside it, with a
// user's environment on an X server of the test's own. The tests skip themselves where the tools are
// missing.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/x_session.h"
#include "support/files.h"
#include "support/run_program.h"

namespace brenix::gui {

// A fresh folder for one test, with a home folder of its own beside the program's.
class Folder : public testing::TempFolder {
public:
    Folder() : TempFolder("brenix-window") { fs::create_directory(Home()); }
    fs::path Home() const { return Root() / "home"; }
    // The variable that gives a program the folder's home.
    std::string HomeVariable() const { return "HOME=" + Home().string(); }
};

// SDL's, X's and D-Bus's libraries keep some memory to the end: leak checking is for our own tests.
inline std::string NoLeakCheck() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
}

// brenix in the folder's work folder with the shipped font beside it, started with a user's
// environment and the server's DISPLAY.
class Brenix : public WindowedProgram {
public:
    // `args`: the program and its arguments, brenix --here by default; `set`: variables set besides
    // DISPLAY.
    Brenix(const XServer& server, const Folder& folder,
           const std::vector<std::string>& args = {BRENIX_PROGRAM, "--here"},
           std::optional<rlim_t> fileSizeLimit = std::nullopt, const std::vector<std::string>& set = {})
        : WindowedProgram(server, args, ProgramEnvironment(server, set), WithFont(folder), fileSizeLimit) {}

    // The window's title as the desktop shows it.
    std::string Title() const {
        std::string title = Xdotool({"getwindowname", Window()}).out;
        if (!title.empty() && title.back() == '\n') title.pop_back();
        return title;
    }

private:
    // A folder started in before keeps its font.
    static fs::path WithFont(const Folder& folder) {
        if (!fs::exists(folder.Work() / "system2.qbf"))
            fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf");
        return folder.Work();
    }
    static std::vector<std::string> ProgramEnvironment(const XServer& server, std::vector<std::string> set) {
        set.push_back("DISPLAY=" + server.Display());
        set.push_back(NoLeakCheck());
        return testing::WithVariables(testing::CleanEnvironment(), set);
    }
};

// The desktop's status line with the pointer at (x, y), as the window shows it.
inline std::string StatusLine(int x, int y) {
    return "MOUSE STATUS= " + std::to_string(x) + std::string(12, ' ') + std::to_string(y);
}

inline bool LoginPromptShown(const Seen& seen) {
    return seen.Row(12).find("Login Name ? ") != std::string::npos;
}

inline bool NameAccepted(const Seen& seen) {
    return seen.Row(13).find("Name Accepted") != std::string::npos;
}

inline bool PasswordAccepted(const Seen& seen) {
    return seen.Row(15).find("Password Accepted... Click ok to continue.") != std::string::npos;
}

// An X server of the test's own, in the test's folder.
class OnAnXServer : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
        }
        server_ = std::make_unique<XServer>(folder_.Io() / "xvfb.log");
        ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start:\n"
                                                 << testing::ReadFile(folder_.Io() / "xvfb.log");
    }

    Folder folder_;
    std::unique_ptr<XServer> server_;
};

} // namespace brenix::gui
