// brenix-replay: runs the shell without a window on a script of keys and mouse states.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/run/replay_run.h"
#include "base/process_setup.h"
#include "base/version.h"

namespace {

using namespace brenix;

constexpr std::string_view kName = "brenix-replay";

constexpr std::string_view kHelp = R"(Usage: brenix-replay [options] [SCRIPT]

Runs the Brenix shell in the current directory without a window. Keys and mouse states come from
SCRIPT; with no SCRIPT, or SCRIPT "-", the script is read from standard input (end it with Ctrl+D on a
terminal). An empty script is allowed. The whole script is checked before anything runs. When the run
ends, the text screen it leaves is written to standard output.

Options:
  --no-mouse           no mouse driver answers the reset
  --no-graphics        the display lacks the 640 x 480, 16-colour mode
  --dos-version X.YY   the DOS version the program finds (default 6.22)
  --last-frame FILE    write the graphics screen as it stood when the run ended to FILE as a PNG
  --movie FILE         film the run into FILE, an animated GIF that plays over and over: each time
                       the program takes an input line, the screen as it stands then, with the mouse
                       pointer drawn where it shows, is a new frame if it changed; the last frame is
                       held for two seconds more. FILE is put in place whole when the run is over
  --movie-step MS      how long each input line lasts in the movie, in milliseconds from 10 to
                       60000 (default 100)
  --help               show this help and exit
  --version            show the version and exit

Script lines (blank lines and lines starting with # are skipped):
  type TEXT                 type the characters after the one blank, one key each (UTF-8 text,
                            characters of code page 437 only)
  key NAME                  press one key: Enter, Esc, Backspace, Tab, Del, Ins, Home, End, Left,
                            Right, Up, Down, F1 to F12, Ctrl+A to Ctrl+Z, Ctrl+Left, Ctrl+Right,
                            Ctrl+Break
  mouse X Y [left] [right]  move the pointer to (X, Y) with the named buttons down, the others up
  polls N                   the next N mouse reads see the pointer as it is before the next line
  clock HH:MM:SS.hh         the clock reads that time, and runs on only with the program's pauses
  snap FILE                 write the screen as it stands to FILE as a 640 x 480, 16-colour PNG
  text FILE                 write the screen's text to FILE, one line per text row

Each time the program reads a key (and none is waiting) or reads the mouse, the lines up to and
including the next type, key, mouse or polls line are carried out. The keys of a line wait for the
program to read them, however many there are. The program's pauses take no time.

Exit status: the program's exit code when it ended; 2 for a bad option or script line (nothing is
run); 3 when the script ran out while the program still waited for input (standard error says
whether for a key or a mouse read, and, where a recording with masked passwords was refused at the
login, that its passwords were masked and how to replay it); 4 when a PNG, GIF or text file could not be written.
)";

int BadUsage(const std::string& message) {
    std::cerr << kName << ": " << message << "\nTry '" << kName << " --help'.\n";
    return run::kExitBadUsage;
}

// X.YY: one or two digits, a point and two digits of hundredths.
std::optional<machine::DosVersion> ParseDosVersion(std::string_view text) {
    const size_t point = text.find('.');
    if (point == std::string_view::npos || point < 1 || point > 2 || text.size() != point + 3) {
        return std::nullopt;
    }
    int major = 0;
    for (const char ch : text.substr(0, point)) {
        if (ch < '0' || ch > '9') return std::nullopt;
        major = major * 10 + (ch - '0');
    }
    const char tens = text[point + 1];
    const char units = text[point + 2];
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return std::nullopt;
    return machine::DosVersion{major, (tens - '0') * 10 + (units - '0')};
}

// Milliseconds: whole, from 10 (a GIF counts time in hundredths of a second) up to a minute.
std::optional<int> ParseMovieStep(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int ms = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        ms = ms * 10 + (ch - '0');
    }
    if (ms < 10 || ms > replay::kMaxMovieStepMs) return std::nullopt;
    return ms;
}

// What the command line asks for: a run of the script at `scriptPath` ("-" for standard input), the
// help or the version.
struct CommandLine {
    run::ReplayRequest request;
    std::string scriptPath = "-";
    bool help = false;
    bool version = false;
};

// An option as typed: its name, and its value where one came after '='.
struct Option {
    std::string_view name;
    std::optional<std::string_view> value;
};

Result<CommandLine> ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    run::ReplayRequest& request = line.request;
    request.name = kName;
    std::optional<std::string> scriptPath;
    std::optional<int> movieStep;
    bool optionsDone = false;
    const std::span<char*> args(argv, static_cast<size_t>(argc));

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = args[i];
        if (optionsDone || arg == "-" || !arg.starts_with("-")) {
            if (scriptPath) return Error{"only one SCRIPT can be given, not also '" + std::string(arg) + "'"};
            scriptPath = std::string(arg);
            continue;
        }
        // Options with a value take it as the next argument or after '='.
        Option option{arg, std::nullopt};
        if (const size_t equals = arg.find('='); equals != std::string_view::npos) {
            option = {arg.substr(0, equals), arg.substr(equals + 1)};
        }
        const std::string_view name = option.name;
        const bool takesValue =
            name == "--dos-version" || name == "--last-frame" || name == "--movie" || name == "--movie-step";
        const bool known = takesValue || name == "--" || name == "--help" || name == "--version" ||
                           name == "--no-mouse" || name == "--no-graphics";
        if (!known) return Error{"unknown option '" + std::string(arg) + "'"};
        if (!takesValue && option.value) return Error{"option '" + std::string(name) + "' takes no value"};
        if (takesValue && !option.value) {
            if (i + 1 >= argc) return Error{"option '" + std::string(name) + "' needs a value"};
            option.value = args[++i];
        }
        const std::string value(option.value.value_or(""));

        if (name == "--") {
            optionsDone = true;
        } else if (name == "--help") {
            line.help = true;
            return line;
        } else if (name == "--version") {
            line.version = true;
            return line;
        } else if (name == "--no-mouse") {
            request.options.mouse = false;
        } else if (name == "--no-graphics") {
            request.options.graphics = false;
        } else if (name == "--dos-version") {
            const auto version = ParseDosVersion(value);
            if (!version)
                return Error{"--dos-version needs a version as X.YY, such as 3.30, not '" + value + "'"};
            request.options.dosVersion = *version;
        } else if (name == "--last-frame") {
            if (value.empty()) return Error{"--last-frame needs a file name"};
            request.lastFramePath = value;
        } else if (name == "--movie") {
            if (value.empty()) return Error{"--movie needs a file name"};
            request.moviePath = value;
        } else if (name == "--movie-step") {
            movieStep = ParseMovieStep(value);
            if (!movieStep) {
                return Error{"--movie-step needs a whole number of milliseconds from 10 to " +
                             std::to_string(replay::kMaxMovieStepMs) + ", not '" + value + "'"};
            }
        }
    }
    if (movieStep && request.moviePath.empty()) return Error{"--movie-step goes with --movie FILE"};
    if (!request.moviePath.empty())
        request.options.movieStepMs = movieStep.value_or(replay::kDefaultMovieStepMs);
    line.scriptPath = scriptPath.value_or("-");
    return line;
}

// The script from its file, or from standard input for "-" (saying how to end it on a terminal).
Result<script::Script> ReadScript(const std::string& path, bool& maskedPasswords) {
    if (path == "-" && ::isatty(STDIN_FILENO)) {
        std::cerr << kName << ": reading the script from the terminal; end it with Ctrl+D\n";
    }
    return run::LoadScript(path, path == "-" ? "stdin" : path, &maskedPasswords);
}

} // namespace

int main(int argc, char** argv) {
    brenix::IgnoreFileSizeSignal();
    Result<CommandLine> line = ParseCommandLine(argc, argv);
    if (!line) return BadUsage(line.error().message);
    if (line->help) {
        std::cout << kHelp;
        return 0;
    }
    if (line->version) {
        std::cout << VersionLine(kName);
        return 0;
    }
    Result<script::Script> script = ReadScript(line->scriptPath, line->request.maskedPasswords);
    if (!script) {
        std::cerr << kName << ": " << script.error().message << '\n';
        return run::kExitBadUsage;
    }
    line->request.script = std::move(script).value();
    return run::RunReplay(std::move(line->request), std::cout, std::cerr);
}
