#include "hosts/replay/replay_host.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/atomic_file.h"
#include "base/local_clock.h"
#include "machine/screen_text.h"

namespace brenix::replay {

Status WriteScreenText(const std::string& path, const machine::Display& display) {
    std::string text;
    for (const std::string& row : machine::ReadScreenText(display)) {
        text += row;
        text += '\n';
    }
    // As a new file renamed into place, as frames are: the target is never cut short or replaced by
    // half a text.
    return ReplaceOutputFile(path, text);
}

ReplayHost::ReplayHost(script::Script script, ReplayOptions options)
    : script_(std::move(script)), options_(options) {
    clockBaseMs_ = MsOfDay(options_.startTime ? *options_.startTime : ReadLocalClock());
    GetMachine().mouse.present = options_.mouse;
}

ReplayHost::~ReplayHost() {
    // Keys typed but never read (a password among them) go with the host's memory.
    GetMachine().keyboard.Clear();
}

hosts::Frame ReplayHost::ShownPicture() {
    return hosts::ShownPicture(GetMachine().display, GetMachine().mouse);
}

void ReplayHost::Film() {
    if (options_.reel == nullptr || options_.movieStepMs <= 0) return;
    // A picture the reel does not want is not made: the rows it has not seen stay to be taken.
    if (!options_.reel->Wants(FilmedMs())) return;
    const machine::Display& display = GetMachine().display;
    const machine::MouseDriver& mouse = GetMachine().mouse;
    options_.reel->OfferChanged(ShownPicture(), FilmedMs(), filmedRows_.MayDiffer(display, mouse));
    filmedRows_.Taken(display, mouse);
}

void ReplayHost::CaptureLastFrame() {
    const machine::Display& display = GetMachine().display;
    if (display.mode == machine::DisplayMode::Graphics) lastFrame_ = hosts::GraphicsPixels(display);
}

void ReplayHost::LeaveGraphicsMode() {
    CaptureLastFrame();
    // The graphics screen's last look, before the display changes mode.
    Film();
}

machine::HostAnswer ReplayHost::WaitForKey() {
    // Keys of lines already taken come first, and without a line of their own: a polls line goes on.
    if (!typing_.empty()) {
        if (options_.reel != nullptr) options_.reel->Working();
        Feed();
        return machine::HostAnswer::Continue;
    }
    // The program now waits for a key, so no mouse read can come before the next line: what is left of
    // a polls line lapses.
    pollsLeft_ = 0;
    Advance(Request::Key);
    return machine::HostAnswer::Continue;
}

machine::HostAnswer ReplayHost::BeforeMouseRead() {
    ++mouseReads_;
    if (pollsLeft_ > 0) {
        if (options_.reel != nullptr) options_.reel->Working();
        --pollsLeft_;
    } else {
        Advance(Request::Mouse);
    }
    return machine::HostAnswer::Continue;
}

ClockTime ReplayHost::ReadClock() {
    return ClockTimeAt(clockBaseMs_ + virtualMs_);
}

void ReplayHost::Sleep(int milliseconds) {
    if (milliseconds > 0) virtualMs_ += milliseconds;
}

void ReplayHost::Note(std::string_view text) {
    // Through stdio, not iostreams, which would weigh a page that plays recordings by some 200 KB.
    std::fprintf(stderr, "brenix-replay: %.*s\n", static_cast<int>(text.size()), text.data());
}

void ReplayHost::Advance(Request request) {
    while (next_ < script_.lines.size()) {
        const script::ScriptLine& line = script_.lines[next_++];
        if (script::GivesInput(line.command)) {
            // The screen as the program left it before taking this input.
            Film();
            ++inputLines_;
        }
        switch (line.command) {
        case script::Command::Type:
        case script::Command::Key:
            typing_.push_back(next_ - 1);
            Feed();
            return;
        case script::Command::Mouse: {
            pointer_ = line.pointer;
            machine::MouseDriver& mouse = GetMachine().mouse;
            mouse.MoveTo(line.pointer.x, line.pointer.y);
            mouse.SetButtons(line.pointer.left, line.pointer.right);
            return;
        }
        case script::Command::Polls:
            // At a mouse read the line's first read is the one under way.
            pollsLeft_ = request == Request::Mouse ? line.polls - 1 : line.polls;
            return;
        case script::Command::Clock:
        case script::Command::Snap:
        case script::Command::Text: CarryOut(line); break;
        }
    }
    ranOut_ = true;
    CaptureLastFrame();
    Film(); // the screen the program waits at
    throw machine::HostStop(request == Request::Key ? "the script ran out while the program waited for a key"
                                                    : "the script ran out while the program read the mouse");
}

void ReplayHost::Feed() {
    machine::Keyboard& keyboard = GetMachine().keyboard;
    while (!typing_.empty()) {
        script::LineKeys& keys = script_.lines[typing_.front()].keys;
        for (; typed_ < keys.size(); ++typed_) {
            if (!keyboard.Push(keys[typed_])) return; // full: the rest at the next key wait
        }
        script::LineKeys().swap(keys);
        typing_.pop_front();
        typed_ = 0;
    }
}

void ReplayHost::CarryOut(const script::ScriptLine& line) {
    const machine::Display& display = GetMachine().display;
    Status written = Ok();
    switch (line.command) {
    case script::Command::Clock:
        clockBaseMs_ = MsOfDay(line.clock);
        virtualMs_ = 0;
        return;
    case script::Command::Snap:
        written = hosts::WriteFramePng(line.file, hosts::CaptureFrame(display));
        break;
    case script::Command::Text: written = WriteScreenText(line.file, display); break;
    default: return;
    }
    if (!written) {
        CaptureLastFrame();
        throw OutputFailure("line " + std::to_string(line.number) + ": " + written.error().message);
    }
}

int ReplayHost::FinishScript() {
    while (next_ < script_.lines.size()) {
        const script::ScriptLine& line = script_.lines[next_];
        if (script::GivesInput(line.command)) return line.number;
        ++next_;
        CarryOut(line);
    }
    return 0;
}

} // namespace brenix::replay
