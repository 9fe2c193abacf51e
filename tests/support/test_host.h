// A host for unit tests: keys given up front, a clock that only moves when the program pauses, and a
// count of bells. Running out of keys stops the run with HostStop.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host.h"
#include "machine/screen_text.h"
#include "services/run_time.h"

namespace brenix::testing {

class TestHost : public machine::Host {
public:
    std::deque<machine::KeyCode> keys;
    ClockTime clock{12, 0, 0, 0};
    bool graphics = true;
    machine::DosVersion version{};
    int bells = 0;
    int sleptMs = 0;
    int keyWaits = 0;
    int filesChanged = 0; // times the program said it wrote a file
    std::string textOutput;
    std::vector<std::string> notes; // what the program told the user beside the screen
    // Called at each key wait before a key is handed over, so that a test can look at the screen as the
    // program waits.
    std::function<void(TestHost&)> onKeyWait;

    void Type(std::string_view text) {
        for (const char ch : text)
            keys.push_back(static_cast<uint8_t>(ch));
    }
    void Press(std::initializer_list<machine::KeyCode> list) { keys.insert(keys.end(), list); }

    machine::DosVersion GetDosVersion() override { return version; }
    bool EnterGraphicsMode() override { return graphics; }
    machine::HostAnswer WaitForKey() override {
        ++keyWaits;
        if (onKeyWait) onKeyWait(*this);
        if (keys.empty()) throw machine::HostStop("out of keys");
        GetMachine().keyboard.Push(keys.front());
        keys.pop_front();
        return machine::HostAnswer::Continue;
    }
    ClockTime ReadClock() override { return clock; }
    void Sleep(int milliseconds) override { sleptMs += milliseconds; }
    void Bell() override { ++bells; }
    void TextOutput(std::string_view text) override { textOutput += text; }
    void FilesChanged() override { ++filesChanged; }
    void Note(std::string_view text) override { notes.emplace_back(text); }

    const machine::Display& Screen() { return GetMachine().display; }
    // The text of the graphics screen, read from its pixels (they stay after the program has ended).
    std::vector<std::string> Text() {
        machine::Display copy = GetMachine().display;
        copy.mode = machine::DisplayMode::Graphics;
        return machine::ReadScreenText(copy);
    }
    // The rows of the text-mode screen.
    std::vector<std::string> TextModeRows() {
        machine::Display copy = GetMachine().display;
        copy.mode = machine::DisplayMode::Text;
        return machine::ReadScreenText(copy);
    }
    std::string Row(int row) { return Text().at(static_cast<size_t>(row - 1)); }
};

// Runs `body` as a whole program in graphics mode (or as given), returning the exit code; a run that
// asks for more keys than given ends with -1.
inline int RunInProgram(TestHost& host, std::function<void()> body, bool setGraphics = true,
                        std::span<const std::string_view> data = {}) {
    Program program{[&] {
                        if (setGraphics) SetScreenMode(kScreenMode640x480);
                        body();
                    },
                    data};
    try {
        return RunWith(host, program);
    } catch (const machine::HostStop&) {
        return -1;
    }
}

} // namespace brenix::testing
