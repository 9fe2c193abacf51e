// The window host's own rules, without a window: where the frame stands in the window and which pixel
// lies under the mouse, and which key a press gives.
#include <SDL_keyboard.h>

#include <gtest/gtest.h>
#include <vector>

#include "hosts/window/key_map.h"
#include "hosts/window/window_layout.h"

namespace brenix::window {
namespace {

namespace keys = machine::keys;

TEST(FrameLayout, LargestWholeFactorCentredOrShrunkToFit) {
    struct Case {
        int areaWidth, areaHeight;
        FrameLayout expected;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1279, 960, {319, 240, 640, 480}}, // one pixel short of 2x: 1x, centred
        {1000, 800, {180, 160, 640, 480}},
        {1920, 1080, {320, 60, 1280, 960}}, // a full-HD full screen: 2x between black bars
        {2560, 1440, {320, 0, 1920, 1440}},
        {320, 240, {0, 0, 320, 240}}, // smaller than the frame: all of it, shrunk
        {640, 240, {160, 0, 320, 240}},
    };
    for (const Case& c : cases) {
        const FrameLayout got = LayoutFrame(c.areaWidth, c.areaHeight);
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.width, got.height}),
                  (std::vector<int>{c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << c.areaWidth << "x" << c.areaHeight;
    }
}

TEST(FrameLayout, OpensAtTwiceTheSizeWhereTheScreenHoldsIt) {
    EXPECT_EQ(StartScale(1280, 960), 2);
    EXPECT_EQ(StartScale(1920, 1050), 2);
    EXPECT_EQ(StartScale(1279, 1024), 1);
    EXPECT_EQ(StartScale(1280, 959), 1);
    EXPECT_EQ(StartScale(1024, 768), 1);
}

TEST(FrameLayout, WindowPointsMapToFramePixelsThroughScaleAndBorder) {
    struct Case {
        int areaWidth, areaHeight;
        double x, y;
        int frameX, frameY;
    };
    const Case cases[] = {
        {1280, 960, 450.5, 720.5, 225, 360}, // the login's "Ok" at 2x
        {1280, 960, 451.5, 721.5, 225, 360}, // both window pixels of one frame pixel
        {1280, 960, 1279.5, 959.5, 639, 479},
        {1000, 800, 180.5, 160.5, 0, 0},   // the frame's corner inside the border
        {1000, 800, 179.5, 159.5, -1, -1}, // on the border: outside, for the driver to hold
        {1000, 800, 999.5, 799.5, 819, 639},
        {320, 240, 160.5, 120.5, 321, 241}, // shrunk: every window pixel covers two
    };
    for (const Case& c : cases) {
        const FramePoint p = ToFramePixel(LayoutFrame(c.areaWidth, c.areaHeight), c.x, c.y);
        EXPECT_EQ(p.x, c.frameX) << c.areaWidth << "x" << c.areaHeight << " at " << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.frameY) << c.areaWidth << "x" << c.areaHeight << " at " << c.x << "," << c.y;
    }
}

TEST(KeyMap, PressesThatAreKeysOfTheirOwn) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Uint16 mod;
        std::optional<machine::KeyCode> expected;
    };
    const Case cases[] = {
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, keys::kEnter},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, keys::kEnter},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, keys::kEsc},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, keys::kBackspace},
        {SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, keys::kTab},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, keys::kDel},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, keys::kIns},
        {SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, keys::kHome},
        {SDLK_END, SDL_SCANCODE_END, KMOD_NONE, keys::kEnd},
        {SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, keys::kUp},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, keys::kDown},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, keys::kLeft},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, keys::kRight},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, keys::kCtrlLeft},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_RCTRL, keys::kCtrlRight},
        {SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, keys::kF1},
        {SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, keys::FunctionKey(10)},
        {SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, keys::kF11},
        {SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, keys::kF12},
        {SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, keys::Ctrl('A')},
        {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, keys::kCtrlC},
        {SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL | KMOD_SHIFT, keys::Ctrl('Z')},
        {SDLK_z, SDL_SCANCODE_W, KMOD_LCTRL, keys::Ctrl('Z')}, // the letter as the layout names it
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL, keys::kCtrlBreak},
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, std::nullopt},
        {SDLK_a, SDL_SCANCODE_A, KMOD_NONE, std::nullopt},              // arrives as text
        {SDLK_a, SDL_SCANCODE_A, KMOD_RALT | KMOD_LCTRL, std::nullopt}, // AltGr: text too
        {SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL, std::nullopt},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, keys::kHome}, // keypad without Num Lock
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, keys::kDel},
        {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, std::nullopt}, // with it: a digit, as text
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyFromPress(c.sym, c.scancode, c.mod), c.expected)
            << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
}

TEST(KeyMap, AltEnterSwitchesFullScreenAndCtrlTextIsDropped) {
    EXPECT_TRUE(IsFullScreenToggle(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(IsFullScreenToggle(SDLK_KP_ENTER, KMOD_RALT | KMOD_NUM));
    EXPECT_FALSE(IsFullScreenToggle(SDLK_RETURN, KMOD_NONE));
    EXPECT_FALSE(IsFullScreenToggle(SDLK_a, KMOD_LALT));

    EXPECT_TRUE(TextIsFromControlKey(KMOD_LCTRL));
    EXPECT_TRUE(TextIsFromControlKey(KMOD_RCTRL | KMOD_SHIFT));
    EXPECT_FALSE(TextIsFromControlKey(KMOD_NONE));
    EXPECT_FALSE(TextIsFromControlKey(KMOD_SHIFT | KMOD_CAPS));
    EXPECT_FALSE(TextIsFromControlKey(KMOD_LCTRL | KMOD_RALT)); // AltGr as some systems report it
}

TEST(KeyMap, TypedTextBecomesCodePage437) {
    struct Case {
        const char* utf8;
        std::vector<machine::KeyCode> keys;
        int unknown;
    };
    const Case cases[] = {
        {"owner", {'o', 'w', 'n', 'e', 'r'}, 0},
        {" ~", {' ', '~'}, 0},
        {"\xC3\xA9", {130}, 0},                  // é
        {"\xCE\xA9\xE2\x96\x88", {234, 219}, 0}, // Ω and the full block
        {"a\xE2\x82\xAC"
         "b",
         {'a', 'b'},
         1},                         // the euro sign has no form there
        {"\xF0\x9F\x98\x80", {}, 1}, // nor has an emoji
        {"\xFF"
         "a",
         {'a'},
         1},             // a byte that is no UTF-8
        {"\xC3", {}, 1}, // a cut-off character
    };
    for (const Case& c : cases) {
        const TypedText typed = KeysFromText(c.utf8);
        EXPECT_EQ(typed.keys, c.keys) << c.utf8;
        EXPECT_EQ(typed.unknown, c.unknown) << c.utf8;
    }
}

} // namespace
} // namespace brenix::window
