// How long brenix takes from its start to the login window on the screen of an X server, beside the
// barest SDL program that opens a window of the same size and presents one frame. Both are watched
// from outside, as a user would: the bench reads the window's pixels back from the server.
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machine/display.h"
#include "machine/screen_text.h"
#include "support/run_program.h"
#include "x_screen.h"

namespace brenix::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The text row that holds the login prompt, the last thing the login window draws.
constexpr int kPromptRow = 12;
constexpr auto kDeadline = 20s;

bool ShowsLoginPrompt(const std::vector<int>& rows) {
    auto display = std::make_unique<machine::Display>();
    display->mode = machine::DisplayMode::Graphics;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int colour = rows[static_cast<size_t>(y) * kWidth + x];
            display->At(x, (kPromptRow - 1) * 16 + y) = static_cast<uint8_t>(colour < 0 ? 0 : colour);
        }
    }
    return machine::ReadScreenText(*display)[kPromptRow - 1].find("Login Name ? ") != std::string::npos;
}

bool AllDarkGrey(const std::vector<int>& rows) {
    for (const int colour : rows) {
        if (colour != 8) return false;
    }
    return true;
}

// Starts the program in a fresh folder with the shipped font, and times it until its window named
// `title` shows `ready` in the prompt's text row.
void TimeStart(benchmark::State& state, const std::vector<std::string>& args, const std::string& title,
               const std::function<bool(const std::vector<int>&)>& ready) {
    XScreen& screen = Screen();
    if (screen.Connection() == nullptr) {
        state.SkipWithError("no X server: set DISPLAY or install Xvfb (scripts/install-deps.sh)");
        return;
    }
    const fs::path folder = fs::temp_directory_path() / ("brenix-start-bench-" + std::to_string(::getpid()));
    const std::vector<std::string> env = Environment(screen.Name());
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(BRENIX_SHIPPED_FONT, folder / "system2.qbf");
        // The last run's window is gone before this one starts; one that stays is not the bench's.
        if (!screen.WaitUntilGone(title, kDeadline)) {
            state.SkipWithError(("a window named \"" + title + "\" is already open on the display " +
                                 screen.Name() + "; close it first")
                                    .c_str());
            break;
        }
        state.ResumeTiming();

        testing::StartedProgram program(args, {.folder = folder, .environment = env});
        bool shown = false;
        const auto end = Clock::now() + kDeadline;
        while (program.Started() && !shown && Clock::now() < end) {
            if (const Window window = screen.Find(title); window != 0) {
                const auto rows = screen.FrameRows(window, (kPromptRow - 1) * 16, 16);
                shown = rows && ready(*rows);
            }
            if (!shown) std::this_thread::sleep_for(1ms);
        }

        state.PauseTiming();
        Stop(program);
        if (!shown) state.SkipWithError(("no window came up: " + args[0]).c_str());
        state.ResumeTiming();
        if (!shown) break;
    }
    fs::remove_all(folder);
}

void StartToLoginWindow(benchmark::State& state) {
    TimeStart(state, {BrenixProgram(), "--here"}, "Brenix", ShowsLoginPrompt);
}

void StartBaselineBareWindow(benchmark::State& state) {
    TimeStart(state, {BRENIX_BARE_WINDOW, std::to_string(2 * kWidth), std::to_string(2 * kHeight)},
              "Bare window", AllDarkGrey);
}

BENCHMARK(StartToLoginWindow)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(StartBaselineBareWindow)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
} // namespace brenix::bench
