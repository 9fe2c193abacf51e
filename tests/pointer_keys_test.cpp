// The pointer keys, as the window and the page share them: Ctrl+Shift with an arrow moves the pointer a
// step, held to the range the program gave the mouse driver; Ctrl+Shift+Space holds the left button.
#include <gtest/gtest.h>
#include <vector>

#include "hosts/common/pointer_keys.h"
#include "machine/mouse_driver.h"

namespace brenix::hosts {
namespace {

// The driver with the range the program sets through services 7 and 8.
machine::MouseDriver WithRange(int minX, int maxX, int minY, int maxY) {
    machine::MouseDriver mouse;
    machine::MouseRegisters horizontal{7, 0, static_cast<uint16_t>(minX), static_cast<uint16_t>(maxX)};
    mouse.Interrupt(horizontal);
    machine::MouseRegisters vertical{8, 0, static_cast<uint16_t>(minY), static_cast<uint16_t>(maxY)};
    mouse.Interrupt(vertical);
    return mouse;
}

TEST(PointerKeys, EachArrowWithCtrlAndShiftMovesThePointerOneStep) {
    struct Case {
        PointerKey key;
        int x;
        int y;
    };
    const Case cases[] = {
        {PointerKey::Left, 320 - 8, 240},
        {PointerKey::Right, 320 + 8, 240},
        {PointerKey::Up, 320, 240 - 8},
        {PointerKey::Down, 320, 240 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        machine::MouseDriver mouse = WithRange(0, 638, 0, 478);
        mouse.MoveTo(320, 240);
        PointerKeys keys;
        const PointerKeys::Effect effect = keys.Press(c.key, true, true, false, mouse);
        EXPECT_TRUE(effect.taken);
        EXPECT_FALSE(effect.buttonChanged);
        EXPECT_EQ(mouse.X(), c.x);
        EXPECT_EQ(mouse.Y(), c.y);
        EXPECT_FALSE(mouse.Left());
    }
}

TEST(PointerKeys, WithoutBothCtrlAndShiftOrWithAltTheKeyIsTheProgramsAndNothingMoves) {
    struct Case {
        bool ctrl;
        bool shift;
        bool alt;
    };
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
                          {true, true, true},    {true, false, true},  {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ctrl << c.shift << c.alt);
        for (const PointerKey key :
             {PointerKey::Left, PointerKey::Right, PointerKey::Up, PointerKey::Down, PointerKey::Space}) {
            machine::MouseDriver mouse;
            mouse.MoveTo(100, 100);
            PointerKeys keys;
            const PointerKeys::Effect effect = keys.Press(key, c.ctrl, c.shift, c.alt, mouse);
            EXPECT_FALSE(effect.taken);
            EXPECT_FALSE(effect.buttonChanged);
            EXPECT_EQ(mouse.X(), 100);
            EXPECT_EQ(mouse.Y(), 100);
            EXPECT_FALSE(keys.ButtonDown());
            EXPECT_FALSE(keys.Release(key).taken);
        }
    }
}

TEST(PointerKeys, AnyNumberOfPressesStopsAtTheEdgeOfTheDriversRange) {
    // The range the login sets, and one of a program's own that is not the screen's.
    struct Case {
        int minX, maxX, minY, maxY;
    };
    for (const Case& c : {Case{0, 638, 0, 478}, Case{100, 203, 50, 77}}) {
        machine::MouseDriver mouse = WithRange(c.minX, c.maxX, c.minY, c.maxY);
        PointerKeys keys;
        // A key held for a minute repeats some 2,000 times; far more presses change nothing further.
        for (int i = 0; i < 100'000; ++i) {
            keys.Press(PointerKey::Right, true, true, false, mouse);
            keys.Press(PointerKey::Down, true, true, false, mouse);
        }
        EXPECT_EQ(mouse.X(), c.maxX);
        EXPECT_EQ(mouse.Y(), c.maxY);
        for (int i = 0; i < 100'000; ++i) {
            keys.Press(PointerKey::Left, true, true, false, mouse);
            keys.Press(PointerKey::Up, true, true, false, mouse);
        }
        EXPECT_EQ(mouse.X(), c.minX);
        EXPECT_EQ(mouse.Y(), c.minY);
        // One step back in from the corner is a whole step.
        keys.Press(PointerKey::Right, true, true, false, mouse);
        EXPECT_EQ(mouse.X(), c.minX + kPointerKeyStep);
    }
}

TEST(PointerKeys, NearTheEdgeAStepGoesHalfTheWaySoEveryPixelThereIsReached) {
    // From the left edge the whole steps end at 632, and the refresh button's area is 633 to 637.
    machine::MouseDriver mouse = WithRange(0, 638, 0, 478);
    mouse.MoveTo(0, 478);
    PointerKeys keys;
    std::vector<int> seen;
    for (int i = 0; i < 84; ++i) {
        keys.Press(PointerKey::Right, true, true, false, mouse);
        seen.push_back(mouse.X());
    }
    EXPECT_EQ(std::vector<int>(seen.begin() + 78, seen.end()),
              (std::vector<int>{632, 635, 636, 637, 638, 638}));
    // Up from the bottom edge, a whole step lands inside the button at once: 470.
    keys.Press(PointerKey::Up, true, true, false, mouse);
    EXPECT_EQ(mouse.Y(), 470);
    // The same on the way down to the top edge: from 5, halves to 3, 2, 1, 0.
    mouse.MoveTo(5, 5);
    std::vector<int> down;
    for (int i = 0; i < 5; ++i) {
        keys.Press(PointerKey::Up, true, true, false, mouse);
        down.push_back(mouse.Y());
    }
    EXPECT_EQ(down, (std::vector<int>{3, 2, 1, 0, 0}));
}

TEST(PointerKeys, SpaceHoldsTheButtonUntilItIsLetGoWhateverIsHeldThen) {
    machine::MouseDriver mouse;
    PointerKeys keys;
    PointerKeys::Effect effect = keys.Press(PointerKey::Space, true, true, false, mouse);
    EXPECT_TRUE(effect.taken);
    EXPECT_TRUE(effect.buttonChanged);
    EXPECT_TRUE(keys.ButtonDown());
    // Space held down repeats: the button stays down, no change to tell.
    effect = keys.Press(PointerKey::Space, true, true, false, mouse);
    EXPECT_TRUE(effect.taken);
    EXPECT_FALSE(effect.buttonChanged);
    // The pointer moves with the button down: a drag.
    keys.Press(PointerKey::Right, true, true, false, mouse);
    EXPECT_TRUE(keys.ButtonDown());
    // Ctrl and Shift let go first: Space's release still lets the button go.
    EXPECT_FALSE(keys.Release(PointerKey::Right).taken);
    effect = keys.Release(PointerKey::Space);
    EXPECT_TRUE(effect.taken);
    EXPECT_TRUE(effect.buttonChanged);
    EXPECT_FALSE(keys.ButtonDown());
    // A release of Space typed for the program is nothing of the pointer keys'.
    EXPECT_FALSE(keys.Release(PointerKey::Space).taken);
    // The driver's buttons are the host's to set: the pointer keys only say when they change.
    EXPECT_FALSE(mouse.Left());
}

TEST(PointerKeys, FocusLostLetsTheButtonGo) {
    machine::MouseDriver mouse;
    PointerKeys keys;
    EXPECT_FALSE(keys.LetGo());
    keys.Press(PointerKey::Space, true, true, false, mouse);
    EXPECT_TRUE(keys.LetGo());
    EXPECT_FALSE(keys.ButtonDown());
    EXPECT_FALSE(keys.Release(PointerKey::Space).taken);
}

} // namespace
} // namespace brenix::hosts
