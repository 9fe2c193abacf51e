// How fast the shell does its work, each figure beside a baseline of the same work done the plainest
// way the machine allows.
#include <SDL.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fonttext/font_text.h"
#include "hosts/common/frame_png.h"
#include "hosts/replay/movie_gif.h"
#include "hosts/replay/picture_rows.h"
#include "hosts/replay/replay_host.h"
#include "hosts/window/window_host.h"
#include "machine/charset.h"
#include "mouse/mouse.h"
#include "mouse/mouse_code_table.h"
#include "ratio_reporter.h"
#include "services/run_time.h"
#include "shell/shell.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/test_host.h"
#include "x_screen.h"

namespace brenix::bench {
namespace {

namespace fs = std::filesystem;

// A folder of its own with the shipped font, the current directory while the benchmarks run, and
// removed with all in it when the bench ends.
const fs::path& BenchFolder() {
    static testing::TempFolder folder("brenix-bench");
    static const fs::path dir = [] {
        fs::copy_file(BRENIX_SHIPPED_FONT, folder.Work() / "system2.qbf",
                      fs::copy_options::overwrite_existing);
        folder.Enter();
        return folder.Work();
    }();
    return dir;
}

// Runs `body` inside a run of the program in the graphics mode, with the font open and the mouse
// code built and the driver reset, as the desktop has them.
void InDesktop(const std::function<void()>& body) {
    BenchFolder();
    testing::TestHost host;
    Program program{[&] {
                        mouseCode = std::string(mouseCodeBytes, ' ');
                        SetScreenMode(kScreenMode640x480);
                        OpenFontFile("system2.qbf", fontFileNumber);
                        BuildMouseCode();
                        MouseReset();
                        MouseShow();
                        MouseSetRange(0, 0, 638, 478);
                        body();
                    },
                    kMouseCodeTable};
    RunWith(host, program);
}

// Read calls the process has made so far, all files together (the kernel's count of them).
long ReadCallsSoFar() {
    const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[512] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    const char* at = n > 0 ? std::strstr(text, "syscr:") : nullptr;
    return at != nullptr ? std::strtol(at + 6, nullptr, 10) : -1;
}

// The reads one repaint makes: one per font record, as the desktop holds nothing else open. Counted
// as the read calls made during the repaint, less those that reading the count itself takes.
long ReadsOfOneRepaint() {
    const long first = ReadCallsSoFar();
    const long second = ReadCallsSoFar();
    PaintDesktop();
    const long third = ReadCallsSoFar();
    return first < 0 ? -1 : (third - second) - (second - first);
}

void Repaint(benchmark::State& state) {
    InDesktop([&] {
        const long reads = ReadsOfOneRepaint();
        for (auto _ : state)
            PaintDesktop();
        state.counters["preads"] = static_cast<double>(reads);
    });
}

// What the repaint cannot do without: the full-screen fill, and one 2-byte read of the font file for
// each record the repaint reads.
void RepaintBaselineMemsetAndReads(benchmark::State& state) {
    long reads = -1;
    InDesktop([&] { reads = ReadsOfOneRepaint(); });
    if (reads < 0) {
        state.SkipWithError("no count of read calls (/proc/self/io)");
        return;
    }
    const int fd = ::open("system2.qbf", O_RDONLY | O_CLOEXEC);
    const off_t records = std::max<off_t>(fs::file_size("system2.qbf") / 2, 1);
    std::vector<uint8_t> frame(640 * 480);
    unsigned char record[2];
    for (auto _ : state) {
        std::memset(frame.data(), 8, frame.size());
        for (long i = 0; i < reads; ++i) {
            if (::pread(fd, record, sizeof record, 2 * (i % records)) < 0) state.SkipWithError("pread");
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::DoNotOptimize(record);
        benchmark::ClobberMemory();
    }
    ::close(fd);
    state.counters["preads"] = static_cast<double>(reads);
}

void Poll(benchmark::State& state) {
    InDesktop([&] {
        int16_t left = 0, x = 0, y = 0;
        for (auto _ : state)
            PollDesktop(left, x, y);
    });
}

// The same 33 character cells of the status line written straight into a framebuffer.
void PollBaselineCells(benchmark::State& state) {
    std::vector<uint8_t> frame(640 * 480);
    const std::string text = "MOUSE STATUS= 320            240 ";
    for (auto _ : state) {
        for (size_t column = 0; column < text.size(); ++column) {
            const auto& glyph = machine::kCharset[static_cast<uint8_t>(text[column])];
            for (int row = 0; row < 16; ++row) {
                uint8_t* line = &frame[static_cast<size_t>(row) * 640 + column * 8];
                for (int bit = 0; bit < 8; ++bit)
                    line[bit] = (glyph[row] & (0x80 >> bit)) ? 15 : 0;
            }
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

constexpr std::string_view kTitle = "Welcome to Brenix";

void FontText(benchmark::State& state) {
    InDesktop([&] {
        for (auto _ : state)
            DrawFontText(kTitle, 110, 103, 15, fontFileNumber);
    });
}

// The title's columns, read from the font file once, drawn straight from memory.
void FontTextBaselineMemory(benchmark::State& state) {
    BenchFolder();
    std::ifstream in("system2.qbf", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto record = [&](int n) {
        const size_t at = static_cast<size_t>(n - 1) * 2;
        return at + 1 < bytes.size() ? static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                                            static_cast<uint8_t>(bytes[at + 1]) << 8)
                                     : int16_t{0};
    };
    std::vector<std::vector<uint16_t>> glyphs;
    for (const char ch : kTitle) {
        std::vector<uint16_t> columns;
        const int c = static_cast<uint8_t>(ch) - 29;
        if (c > 3) {
            for (int col = record(c); col < record(c + 1); ++col)
                columns.push_back(static_cast<uint16_t>(record(col)));
        }
        glyphs.push_back(columns);
    }
    const int16_t space = record(2), gap = record(3);
    std::vector<uint8_t> frame(640 * 480);
    for (auto _ : state) {
        int pen = 110;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            if (static_cast<uint8_t>(kTitle[i]) <= 32) {
                pen += space;
                continue;
            }
            for (const uint16_t pattern : glyphs[i]) {
                for (int bit = 0; bit < 16; ++bit) {
                    if (pattern & (0x8000 >> bit)) frame[static_cast<size_t>(103 + bit) * 640 + pen] = 15;
                }
                ++pen;
            }
            pen += gap;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

// One presentation in the window host on SDL's dummy video driver (a window of the frame's size in
// memory): every row changed, converted from colour numbers and written into the window's surface.
void Present(benchmark::State& state) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    window::WindowHost host;
    if (!host.EnterGraphicsMode()) {
        state.SkipWithError("no dummy video driver");
        return;
    }
    // Every frame differs from the one before in all its rows: the most a presentation converts.
    machine::Display& display = host.GetMachine().display;
    uint8_t colour = 8;
    for (auto _ : state) {
        state.PauseTiming();
        colour ^= 15;
        display.ClearPixels(colour);
        state.ResumeTiming();
        host.PresentNow();
    }
    host.LeaveGraphicsMode();
}

// SDL's X11 driver on the bench's X server, as a user's window is: the process's own video.
bool OnTheXServer(benchmark::State& state) {
    const XScreen& screen = Screen();
    if (screen.Connection() == nullptr) {
        state.SkipWithError("no X server: set DISPLAY or install Xvfb (scripts/install-deps.sh)");
        return false;
    }
    ::setenv("DISPLAY", screen.Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

// One presentation in the window host on the X server, at twice the frame's size: the whole frame
// changed, or only the status line's 16 rows (the desktop's usual frame).
template <bool kWhole> void PresentOnX(benchmark::State& state) {
    if (!OnTheXServer(state)) return;
    window::WindowHost host;
    if (!host.EnterGraphicsMode()) {
        state.SkipWithError("no window on the X server");
        return;
    }
    machine::Display& display = host.GetMachine().display;
    display.ClearPixels(8);
    host.PresentNow();
    uint8_t colour = 0;
    for (auto _ : state) {
        colour ^= 15;
        std::fill(display.pixels.begin(), display.pixels.begin() + (kWhole ? 640 * 480 : 640 * 16), colour);
        // As the program's own drawing does: the rows written are marked so.
        display.PixelsChanged(0, kWhole ? 479 : 15);
        host.PresentNow();
    }
    host.LeaveGraphicsMode();
}

// The barest SDL program presenting the same change in a window of the same size on the same server:
// the changed rectangle filled in the window's surface and only that pushed.
template <bool kWhole> void PresentOnXBaselineBare(benchmark::State& state) {
    if (!OnTheXServer(state)) return;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("Bare present", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          1280, 960, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 85, 85, 85));
        SDL_UpdateWindowSurface(window);
        const SDL_Rect changed{0, 0, 1280, kWhole ? 960 : 32};
        Uint32 colour = 0;
        for (auto _ : state) {
            colour ^= 0xFFFFFF;
            SDL_FillRect(surface, &changed, colour);
            SDL_UpdateWindowSurfaceRects(window, &changed, 1);
        }
    }
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void PresentWholeOnX(benchmark::State& state) {
    PresentOnX<true>(state);
}
void PresentWholeOnXBaselineBare(benchmark::State& state) {
    PresentOnXBaselineBare<true>(state);
}
void PresentStatusLineOnX(benchmark::State& state) {
    PresentOnX<false>(state);
}
void PresentStatusLineOnXBaselineBare(benchmark::State& state) {
    PresentOnXBaselineBare<false>(state);
}

void PresentBaselineMemcpy(benchmark::State& state) {
    std::vector<uint32_t> from(640 * 480, 0x555555), to(640 * 480);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// The film's frames of a pointer moved across the desktop, one script line a frame, as
// `brenix-replay --movie` is offered them: the desktop's status line following the pointer.
struct FilmFrame {
    hosts::Frame picture;
    replay::RowsThatMayDiffer mayDiffer; // as the replay host tells the film
};

const std::vector<FilmFrame>& DesktopFilm() {
    static const std::vector<FilmFrame> frames = [] {
        std::vector<FilmFrame> film;
        replay::PictureRows rows;
        InDesktop([&] {
            PaintDesktop();
            PrepareMouse();
            machine::Machine& machine = Context().machine;
            for (int line = 0; line < 400; ++line) {
                // Across the desktop and back, down and up, a few pixels a line as a hand moves.
                const int x = 20 + (line * 7) % 1200;
                const int y = 30 + (line * 3) % 840;
                machine.mouse.MoveTo(x < 600 ? x : 1200 - x, y < 420 ? y : 840 - y);
                int16_t left = 0, px = 0, py = 0;
                PollDesktop(left, px, py);
                film.push_back({hosts::ShownPicture(machine.display, machine.mouse),
                                rows.MayDiffer(machine.display, machine.mouse)});
                rows.Taken(machine.display, machine.mouse);
            }
        });
        return film;
    }();
    return frames;
}

// The film of those frames, as brenix-replay --movie makes it: each line's frame converted out of the
// display (a copy of the frame, as the replay host's picture of the screen is a frame made afresh) and
// offered at its line's time, the GIF finished at the end.
// Frames a second over a benchmark's iterations since `start`, in wall time.
double FramesPerSecond(size_t frames, benchmark::IterationCount iterations,
                       std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() > 0 ? static_cast<double>(frames) * static_cast<double>(iterations) / took.count()
                            : 0;
}

// The film's figures for the closing note: the last run's of each.
struct FilmFigures {
    double framesPerSecond = 0, baselineFramesPerSecond = 0;
    size_t bytes = 0;
    int noteAt = -1; // its line among the notes, once written
};

FilmFigures& FilmNote() {
    static FilmFigures figures;
    return figures;
}

void WriteFilmNote() {
    FilmFigures& f = FilmNote();
    if (f.framesPerSecond <= 0 || f.baselineFramesPerSecond <= 0) return;
    char line[256];
    std::snprintf(line, sizeof line,
                  "the film: %.0f frames a second against %.0f converting and comparing (%.2fx), %zu bytes "
                  "for %zu frames; with giflib's encoder 4,350 against 92,500 (21x)",
                  f.framesPerSecond, f.baselineFramesPerSecond, f.baselineFramesPerSecond / f.framesPerSecond,
                  f.bytes, DesktopFilm().size());
    if (f.noteAt < 0) {
        f.noteAt = static_cast<int>(Notes().size());
        Notes().emplace_back(line);
    } else {
        Notes()[static_cast<size_t>(f.noteAt)] = line;
    }
}

void Film(benchmark::State& state) {
    const std::vector<FilmFrame>& frames = DesktopFilm();
    size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        replay::Movie movie;
        int64_t at = 0;
        for (const FilmFrame& frame : frames) {
            const hosts::Frame picture = frame.picture;
            movie.OfferChanged(picture, at, frame.mayDiffer);
            at += replay::kDefaultMovieStepMs;
        }
        const Result<std::string> gif = movie.Finish(at);
        if (!gif) state.SkipWithError(gif.error().message.c_str());
        bytes = gif ? gif->size() : 0;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes);
    FilmNote().framesPerSecond = FramesPerSecond(frames.size(), state.iterations(), start);
    FilmNote().bytes = bytes;
    WriteFilmNote();
}

// What the film cannot do without: each line's frame converted out of the display (a copy of the
// frame) and compared with the one before.
void FilmBaselineConvertAndCompare(benchmark::State& state) {
    const std::vector<FilmFrame>& frames = DesktopFilm();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        hosts::Frame before;
        size_t changed = 0;
        for (const FilmFrame& frame : frames) {
            hosts::Frame picture = frame.picture;
            if (picture != before) ++changed;
            before = std::move(picture);
        }
        benchmark::DoNotOptimize(changed);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames.size()), benchmark::Counter::kIsIterationInvariantRate);
    FilmNote().baselineFramesPerSecond = FramesPerSecond(frames.size(), state.iterations(), start);
    WriteFilmNote();
}

// The whole road from start to "GO!" under brenix-replay, as a process, on a first start (one
// password hashed for the enrolment).
void Road(benchmark::State& state) {
    BenchFolder();
    const fs::path dir = BenchFolder() / "road";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(BenchFolder() / "system2.qbf", dir / "system2.qbf");
        state.ResumeTiming();
        const testing::RunResult road =
            testing::RunProgram({BRENIX_REPLAY_PROGRAM, BRENIX_DEMO_SCRIPT}, {.folder = dir});
        if (road.status != 0)
            state.SkipWithError(("the road did not end with 0: " + testing::Describe(road)).c_str());
    }
}

// The part of the road spent hashing: one Argon2id hash at the interactive limits.
void RoadHashing(benchmark::State& state) {
    if (sodium_init() < 0) state.SkipWithError("libsodium");
    char hash[crypto_pwhash_STRBYTES];
    for (auto _ : state) {
        if (crypto_pwhash_str(hash, "correct horse", 13, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
            state.SkipWithError("out of memory for the hash");
        }
        benchmark::DoNotOptimize(hash);
    }
}

BENCHMARK(Repaint);
BENCHMARK(RepaintBaselineMemsetAndReads);
BENCHMARK(Poll);
BENCHMARK(PollBaselineCells);
BENCHMARK(FontText);
BENCHMARK(FontTextBaselineMemory);
BENCHMARK(Present);
BENCHMARK(PresentBaselineMemcpy);
BENCHMARK(PresentWholeOnX);
BENCHMARK(PresentWholeOnXBaselineBare);
BENCHMARK(PresentStatusLineOnX);
BENCHMARK(PresentStatusLineOnXBaselineBare);
BENCHMARK(Film)->Unit(benchmark::kMillisecond);
BENCHMARK(FilmBaselineConvertAndCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(Road)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(RoadHashing)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace brenix::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--brenix=") && arg.size() > 9) {
            brenix::bench::BrenixProgram() = arg.substr(9);
            continue;
        }
        std::fprintf(stderr,
                     "shell_bench: unknown argument %s\n"
                     "Usage: shell_bench [--brenix=PATH] [Google Benchmark's options, --help]\n"
                     "  --brenix=PATH  the window figures measure that brenix (an earlier build) in place of "
                     "the build's own\n",
                     argv[i]);
        return 2;
    }
    brenix::bench::RatioReporter reporter({
        {"Repaint", "RepaintBaselineMemsetAndReads", 1.5},
        {"Poll", "PollBaselineCells", 3},
        {"FontText", "FontTextBaselineMemory", 0},
        {"Present", "PresentBaselineMemcpy", 2},
        {"PresentWholeOnX", "PresentWholeOnXBaselineBare", 0},
        {"PresentStatusLineOnX", "PresentStatusLineOnXBaselineBare", 1.2},
        {"Film", "FilmBaselineConvertAndCompare", 1.5},
        {"RoadHashing", "Road", 0},
        {"StartToLoginWindow", "StartBaselineBareWindow", 1.3},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
