// The window's own keys and the pictures' rules, without a window: which presses are the window's
// own, and where PrintScreen's pictures go and what they are called.
#include <SDL_keyboard.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "hosts/window/key_map.h"
#include "hosts/window/pictures.h"
#include "support/files.h"
#include "support/frame_file.h"

namespace brenix::window {
namespace {

namespace fs = std::filesystem;
namespace keys = machine::keys;

TEST(WindowCommands, CtrlShiftLettersPrintScreenAndAltEnterAreTheWindowsOwn) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Uint16 mod;
        std::optional<WindowCommand> expected;
    };
    const Case cases[] = {
        {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, WindowCommand::Picture},
        {SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LSHIFT, WindowCommand::Picture},
        // The letter as the layout names it.
        {SDLK_s, SDL_SCANCODE_O, KMOD_LCTRL | KMOD_LSHIFT, WindowCommand::Picture},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, WindowCommand::FullScreen},
        // The PC's keys: without Shift, with Alt (AltGr), and the other letters.
        {SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL, std::nullopt},
        {SDLK_s, SDL_SCANCODE_S, KMOD_LSHIFT, std::nullopt},
        {SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LSHIFT | KMOD_RALT, std::nullopt},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT, std::nullopt},
        {SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowCommandOf(c.sym, c.scancode, c.mod), c.expected)
            << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
    // Ctrl+Shift+letters that are no command give the program their Ctrl key, as they always have.
    EXPECT_EQ(KeyFromPress(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT), keys::Ctrl('Z'));
}

TEST(Pictures, GoToTheNamedFolderElsePicturesInTheHomeElseTheCurrentFolder) {
    struct Case {
        std::optional<std::string> named;
        std::string home;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/home/ann/Bilder", "/home/ann", {"/home/ann/Bilder", "/home/ann/Pictures", "/work"}},
        {"/home/ann/Shots/", "/home/ann/", {"/home/ann/Shots", "/home/ann/Pictures", "/work"}},
        // What the settings name where no pictures folder is set: the home folder itself.
        {"/home/ann", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {"/home/ann/", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {"/home/ann/Pictures", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {std::nullopt, "/home/ann", {"/home/ann/Pictures", "/work"}},
        // Not to be trusted: relative, empty, more than one line.
        {"Pictures", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {"", "/home/ann", {"/home/ann/Pictures", "/work"}},
        {"/home/ann/a\n/home/ann/b", "/home/ann", {"/home/ann/Pictures", "/work"}},
        // No home folder, or a relative one.
        {"/srv/pictures", "", {"/srv/pictures", "/work"}},
        {std::nullopt, "", {"/work"}},
        {std::nullopt, "ann", {"/work"}},
        {"/work", "/home/ann", {"/work", "/home/ann/Pictures"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureFolders(c.named, c.home, "/work"), c.expected)
            << c.named.value_or("(none)") << " " << c.home;
    }
}

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(Pictures, AreNamedByTheLocalTimeWithANumberFromTheSecondOn) {
    const auto at = LocalTime(2026, 3, 7, 9, 5, 1) + std::chrono::milliseconds(990);
    EXPECT_EQ(PictureName(at, 1), "brenix-20260307-090501.png");
    EXPECT_EQ(PictureName(at, 2), "brenix-20260307-090501-2.png");
    EXPECT_EQ(PictureName(at, 10), "brenix-20260307-090501-10.png");
    EXPECT_EQ(PictureName(LocalTime(1999, 12, 31, 23, 59, 59), 1), "brenix-19991231-235959.png");
}

class PictureFolder : public ::testing::Test {
protected:
    machine::Frame Picture(uint8_t colour) const { return machine::Frame(640 * 480, colour); }
    std::optional<std::vector<uint8_t>> Read(const fs::path& path) const {
        return testing::ReadFramePng(path);
    }

    testing::TempFolder folder_{"brenix-pictures"};
    const std::chrono::system_clock::time_point at_ = LocalTime(2026, 1, 2, 3, 4, 5);
};

TEST_F(PictureFolder, IsMadeWhereMissingAndANameTakenGetsTheNextNumber) {
    const fs::path pictures = folder_.Work() / "Pictures";
    const std::vector<std::string> folders{pictures.string(), folder_.Work().string()};
    const mode_t mask = ::umask(022);
    const Result<std::string> first = WritePicture(Picture(1), folders, at_);
    ::umask(mask);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, (pictures / "brenix-20260102-030405.png").string());
    EXPECT_EQ(fs::status(pictures).permissions(), static_cast<fs::perms>(0755));
    const Result<std::string> second = WritePicture(Picture(2), folders, at_);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(*second, (pictures / "brenix-20260102-030405-2.png").string());
    const Result<std::string> third = WritePicture(Picture(3), folders, at_);
    ASSERT_TRUE(third) << third.error().message;
    EXPECT_EQ(*third, (pictures / "brenix-20260102-030405-3.png").string());
    // Each picture in a file of its own, none written over.
    EXPECT_EQ(Read(*first), Picture(1));
    EXPECT_EQ(Read(*second), Picture(2));
    EXPECT_EQ(Read(*third), Picture(3));
    EXPECT_EQ(testing::FilesIn(pictures),
              (std::set<std::string>{"brenix-20260102-030405.png", "brenix-20260102-030405-2.png",
                                     "brenix-20260102-030405-3.png"}));
    EXPECT_EQ(testing::FilesIn(folder_.Work()), std::set<std::string>{"Pictures"});
}

TEST_F(PictureFolder, ThatCannotBeMadePassesThePictureToTheNextAndNoneSaysWhyForEach) {
    // A file where the folders would be: neither can be made, whoever runs the test.
    testing::WriteFile(folder_.Work() / "file", "mine");
    const std::string blocked = (folder_.Work() / "file" / "Pictures").string();
    const std::string notAFolder = (folder_.Work() / "file").string();
    const Result<std::string> passed = WritePicture(Picture(4), {blocked, folder_.Io().string()}, at_);
    ASSERT_TRUE(passed) << passed.error().message;
    EXPECT_EQ(*passed, (folder_.Io() / "brenix-20260102-030405.png").string());
    EXPECT_EQ(Read(*passed), Picture(4));

    const Result<std::string> none = WritePicture(Picture(4), {blocked, notAFolder}, at_);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "cannot make the folder " + blocked + ": " + std::strerror(ENOTDIR) +
                                        "; cannot write into " + notAFolder + ": " + std::strerror(ENOTDIR));
    EXPECT_EQ(testing::ReadFile(folder_.Work() / "file"), "mine");
    EXPECT_EQ(testing::FilesIn(folder_.Work()), std::set<std::string>{"file"});
}

} // namespace
} // namespace brenix::window
