// The headless host: the program's input comes from a replay script, its pauses only move a virtual
// clock on, and the screen is written out as PNG frames and text files when the script says so, and
// filmed at each input line when asked.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "hosts/common/frame_png.h"
#include "hosts/replay/picture_rows.h"
#include "hosts/replay/reel.h"
#include "machine/host.h"
#include "script/replay_script.h"

namespace brenix::replay {

struct ReplayOptions {
    bool mouse = true;    // false: no mouse driver answers the reset
    bool graphics = true; // false: the display lacks the 640 x 480 mode
    machine::DosVersion dosVersion{};
    // What the clock reads before any clock line; the real local time at start when not given.
    std::optional<ClockTime> startTime;
    // Above 0, with a reel: the run is filmed onto it, each input line taking this many milliseconds.
    int movieStepMs = 0;
    Reel* reel = nullptr; // not owned
};

// The movie step unless one is given, and the longest one taken, in milliseconds.
constexpr int kDefaultMovieStepMs = 100;
constexpr int kMaxMovieStepMs = 60'000;

// A snap or text line could not write its file. The replay stops there, as one of its steps failed.
class OutputFailure : public machine::HostStop {
public:
    using machine::HostStop::HostStop;
};

class ReplayHost final : public machine::Host {
public:
    // Callers move the script in, so that its keys, passwords among them, are held in one place.
    ReplayHost(script::Script script, ReplayOptions options);
    ~ReplayHost() override;

    machine::DosVersion GetDosVersion() override { return options_.dosVersion; }
    bool EnterGraphicsMode() override { return options_.graphics; }
    void LeaveGraphicsMode() override;
    machine::HostAnswer WaitForKey() override;
    machine::HostAnswer BeforeMouseRead() override;
    ClockTime ReadClock() override;
    void Sleep(int milliseconds) override;
    void Bell() override {}
    void Note(std::string_view text) override;

    // After the program has ended: carries out the snap, text and clock lines that follow, up to the
    // next line that gives input, so that a script can record the screen the program left behind.
    // Returns the number of the first line left unused, or 0 when the whole script was used.
    int FinishScript();

    // True once the script ran out while the program waited for input.
    bool ScriptRanOut() const { return ranOut_; }
    // The graphics screen as it stood when the run ended, if the display was in the graphics mode.
    const std::optional<hosts::Frame>& LastFrame() const { return lastFrame_; }

    // How far into the film the run has come: its input lines so far, at the movie step each.
    int64_t FilmedMs() const { return inputLines_ * options_.movieStepMs; }
    // What the display shows with the pointer drawn over it where it is visible, as the window shows it.
    hosts::Frame ShownPicture();

    // Where the script has put the pointer (nothing before the first mouse line), and how many times
    // the program has read the mouse.
    const std::optional<script::PointerState>& Pointer() const { return pointer_; }
    int64_t MouseReads() const { return mouseReads_; }

private:
    // What the program waited for when it asked for input.
    enum class Request { Key, Mouse };

    // Carries out lines up to and including the first that gives input; at the end of the script the
    // run stops with HostStop.
    void Advance(Request request);
    // Gives the keyboard the keys of the type and key lines taken, in order, as many as it has room
    // for; the keys of a line are wiped once all are given.
    void Feed();
    // Carries out a snap, text or clock line.
    void CarryOut(const script::ScriptLine& line);
    void CaptureLastFrame();
    // Offers the movie the picture as it stands.
    void Film();

    script::Script script_;
    ReplayOptions options_;
    size_t next_ = 0;
    bool ranOut_ = false;
    std::optional<hosts::Frame> lastFrame_;
    int64_t inputLines_ = 0; // the input lines taken so far, each one movie step long
    PictureRows filmedRows_; // which rows of the next picture filmed may differ from the last

    // The lines taken whose keys the keyboard has not all been given, oldest first, and how many of
    // the oldest's it has: the keyboard holds only so many, and the rest come as the program reads.
    std::deque<size_t> typing_;
    size_t typed_ = 0;

    std::optional<script::PointerState> pointer_;
    int64_t pollsLeft_ = 0;
    int64_t mouseReads_ = 0;

    // The clock reads clockBase_ plus the virtual time since it was set, in milliseconds of the day.
    int64_t clockBaseMs_ = 0;
    int64_t virtualMs_ = 0;
};

// Writes the screen's text, one line per text row, to a file; the error reads "cannot write PATH: why".
Status WriteScreenText(const std::string& path, const machine::Display& display);

} // namespace brenix::replay
