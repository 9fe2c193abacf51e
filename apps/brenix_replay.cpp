// brenix-replay: runs the shell without a window on a script of keys and mouse states.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "apps/run/recording_link.h"
#include "apps/run/replay_run.h"
#include "base/command_line.h"
#include "base/process_setup.h"
#include "base/secret.h"
#include "base/version.h"
#include "script/recording_heading.h"

namespace {

using namespace brenix;

// Prefixes the messages on standard error, and goes into the request as its name and into the
// version line.
constexpr std::string_view kName = "brenix-replay";

// The defaults and limits are spelled out here as plain text, while the code uses constants such
// as replay::kMaxMovieStepMs and run::kMaxLinkLength: a change to one needs a change to the other.
constexpr std::string_view kHelp = R"(Usage: brenix-replay [options] [SCRIPT]
       brenix-replay --link SITE [--with-secrets] [SCRIPT]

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
  --link SITE          run nothing: print a link to SITE's player page that carries the script,
                       SITE/player.html#rec=DATA (SITE an http:// or https:// address; DATA the
                       script compressed with raw DEFLATE, in base64url). The script is read and
                       checked as for a run and put in the link as written: masked passwords stay
                       masked. A link over 65536 characters is refused: share the file instead
  --with-secrets       with --link: put in a recording made with brenix-record --with-secrets,
                       whose passwords are in the clear (standard error warns that the link
                       carries them); without it, such a recording is refused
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
With --link: 0 when the link is printed; 2 for a bad option or SITE, a script that cannot be read or
is refused, a recording with its passwords in the clear without --with-secrets, or a link too long;
4 when the link could not be written.
)";

// Returns the exit status, so that a caller can print and leave in one statement. It is for
// mistakes in the options or in SITE; a script that fails to load is reported without the pointer
// to --help.
int BadUsage(const std::string& message) {
    std::cerr << kName << ": " << message << "\nTry '" << kName << " --help'.\n";
    return run::kExitBadUsage;
}

// X.YY: one or two digits, a point and two digits of hundredths.
std::optional<machine::DosVersion> ParseDosVersion(std::string_view text) {
    // The length test leaves exactly two characters after the point, so the reads at point + 1 and
    // point + 2 below stay inside the text. "6.22" has its point at 1 and a size of 4; "6.2" and
    // ".22" are refused.
    const size_t point = text.find('.');
    if (point == std::string_view::npos || point < 1 || point > 2 || text.size() != point + 3) {
        return std::nullopt;
    }
    int major = 0;
    // At most two digits reach this loop, so the number cannot pass 99.
    for (const char ch : text.substr(0, point)) {
        if (ch < '0' || ch > '9') return std::nullopt;
        major = major * 10 + (ch - '0');
    }
    const char tens = text[point + 1];
    const char units = text[point + 2];
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return std::nullopt;
    // The part after the point counts hundredths, leading zero included: "3.30" gives {3, 30} and
    // "3.05" gives {3, 5}.
    return machine::DosVersion{major, (tens - '0') * 10 + (units - '0')};
}

// Milliseconds: whole, from 10 (a GIF counts time in hundredths of a second) up to a minute.
std::optional<int> ParseMovieStep(std::string_view text) {
    // Five characters at most keep the sum below at 99999 or less, so it cannot overflow an int.
    // Leading zeros count towards the five: "00100" is read as 100, "000100" is refused.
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
    // ParseCommandLine fills in the options and output paths; main adds the script and whether its
    // passwords are masked before the run takes the request.
    run::ReplayRequest request;
    std::string scriptPath = "-";
    // Whether it is set, not what it holds, selects the link mode in main.
    std::optional<std::string> linkSite; // --link SITE: print the link, run nothing
    bool withSecrets = false;            // --with-secrets: a link may carry a recording's passwords
    bool help = false;
    bool version = false;
};

// Ties each row of kOptions to its case in ParseCommandLine. A new option needs all three, and
// counts as an option of a run, refused with --link, unless the runOptions test there leaves it
// out.
enum OptionId { kNoMouse, kNoGraphics, kDosVersion, kLastFrame, kMovie, kMovieStep, kLink, kWithSecrets };

// The second field says whether the option takes a value. Help and version have no row: they reach
// ParseCommandLine as argument kinds of their own.
constexpr OptionSpec kOptions[] = {
    {"--no-mouse", false, kNoMouse},
    {"--no-graphics", false, kNoGraphics},
    {"--dos-version", true, kDosVersion},
    {"--last-frame", true, kLastFrame},
    {"--movie", true, kMovie},
    {"--movie-step", true, kMovieStep},
    {"--link", true, kLink},
    {"--with-secrets", false, kWithSecrets},
};

// The words for a mistake the reading of the command line found.
std::string Mistake(const Argument& argument) {
    // ParseCommandLine handles help, version, operands and known options itself, so the default
    // case words whatever other kind is left.
    switch (argument.kind) {
    case Argument::Kind::TakesNoValue: return "option '" + std::string(argument.name) + "' takes no value";
    case Argument::Kind::NeedsValue: return "option '" + std::string(argument.name) + "' needs a value";
    default: return "unknown option '" + std::string(argument.text) + "'";
    }
}

// Reads the arguments in one pass and stops at the first mistake. Rules between options wait until
// after the loop, so that their order does not matter: --movie-step 50 may stand before or after
// its --movie FILE.
Result<CommandLine> ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    run::ReplayRequest& request = line.request;
    request.name = kName;
    // Kept apart from line.scriptPath, whose "-" could not tell a SCRIPT given as "-" from none at
    // all; a second operand is refused even after "-".
    std::optional<std::string> scriptPath;
    // Held back until the loop ends, since the --movie it needs may come later on the line.
    std::optional<int> movieStep;
    bool runOptions = false; // options of a run, which a link does not take

    for (const Argument& argument : ReadCommandLine(ArgumentsOf(argc, argv), {.options = kOptions})) {
        const std::string value(argument.value);
        switch (argument.kind) {
        // Help and version return at once, past the checks after the loop: --movie-step 50 --help
        // shows the help though no --movie is given. A mistake earlier on the line is still
        // reported instead.
        case Argument::Kind::Help: line.help = true; return line;
        case Argument::Kind::Version: line.version = true; return line;
        case Argument::Kind::Operand:
            if (scriptPath)
                return Error{"only one SCRIPT can be given, not also '" + std::string(argument.text) + "'"};
            scriptPath = std::string(argument.text);
            continue;
        case Argument::Kind::Option: break;
        default: return Error{Mistake(argument)};
        }
        // Operands have left through continue by now, so a SCRIPT does not count as an option of a
        // run and may go with --link.
        runOptions = runOptions || (argument.id != kLink && argument.id != kWithSecrets);
        switch (argument.id) {
        case kLink: line.linkSite = value; break;
        case kWithSecrets: line.withSecrets = true; break;
        case kNoMouse: request.options.mouse = false; break;
        case kNoGraphics: request.options.graphics = false; break;
        case kDosVersion: {
            const auto version = ParseDosVersion(value);
            if (!version)
                return Error{"--dos-version needs a version as X.YY, such as 3.30, not '" + value + "'"};
            request.options.dosVersion = *version;
            break;
        }
        case kLastFrame:
            if (value.empty()) return Error{"--last-frame needs a file name"};
            request.lastFramePath = value;
            break;
        case kMovie:
            // An empty path in the request stands for no movie, as the checks after the loop read
            // it, so an empty name has to be refused here or the option would be dropped without a
            // word.
            if (value.empty()) return Error{"--movie needs a file name"};
            request.moviePath = value;
            break;
        case kMovieStep:
            // A repeated option replaces the earlier value: --movie-step 50 --movie-step 200
            // leaves 200.
            movieStep = ParseMovieStep(value);
            if (!movieStep) {
                return Error{"--movie-step needs a whole number of milliseconds from 10 to " +
                             std::to_string(replay::kMaxMovieStepMs) + ", not '" + value + "'"};
            }
            break;
        default: break;
        }
    }
    if (line.linkSite && runOptions) {
        return Error{"--link only prints a link: it takes no --no-mouse, --no-graphics, --dos-version, "
                     "--last-frame, --movie or --movie-step"};
    }
    if (line.withSecrets && !line.linkSite) return Error{"--with-secrets goes with --link SITE"};
    if (movieStep && request.moviePath.empty()) return Error{"--movie-step goes with --movie FILE"};
    // The step is set only when a film is wanted; without --movie the option keeps the value the
    // request came with.
    if (!request.moviePath.empty())
        request.options.movieStepMs = movieStep.value_or(replay::kDefaultMovieStepMs);
    line.scriptPath = scriptPath.value_or("-");
    return line;
}

// Says how to end a script typed on the terminal, where it is read from there.
void NoteTerminalScript(const std::string& path) {
    // Only a terminal gets the notice, not a pipe or a redirected file. It goes to standard error,
    // as standard output is for the screen text or the link.
    if (path == "-" && ::isatty(STDIN_FILENO)) {
        std::cerr << kName << ": reading the script from the terminal; end it with Ctrl+D\n";
    }
}

// Messages call standard input "stdin" instead of "-"; the path itself still goes to the loader
// unchanged.
std::string ScriptName(const std::string& path) {
    return path == "-" ? "stdin" : path;
}

// The script from its file, or from standard input for "-".
Result<script::Script> ReadScript(const std::string& path, bool& maskedPasswords) {
    // The notice has to come before the load, which on a terminal waits for the user to finish
    // typing.
    NoteTerminalScript(path);
    return run::LoadScript(path, ScriptName(path), &maskedPasswords);
}

// --link SITE: prints the player's link that carries the script, read and checked as a replay reads
// it. A recording made with its passwords in the clear goes into a link only when asked, with a warning.
int PrintLink(const CommandLine& line) {
    // SITE is checked before the script is read, so that a wrong address is reported before the
    // user types a script on the terminal.
    const Result<std::string> player = run::PlayerAddress(*line.linkSite);
    if (!player) return BadUsage(player.error().message);
    NoteTerminalScript(line.scriptPath);
    // The text is loaded here, not the parsed script a run takes, because the link carries the
    // script as written.
    const Result<SecretString> script = run::LoadScriptText(line.scriptPath, ScriptName(line.scriptPath));
    if (!script) {
        std::cerr << kName << ": " << script.error().message << '\n';
        return run::kExitBadUsage;
    }
    const std::string name = ScriptName(line.scriptPath);
    // This check stands before the link is built, so a refused recording gets no further than its
    // message.
    if (script::RecordedWithSecrets(*script)) {
        if (!line.withSecrets) {
            std::cerr
                << kName << ": " << name
                << " was recorded with --with-secrets: the passwords typed are in it in the clear, and a "
                   "link would show them to everyone who has it. Give --with-secrets to brenix-replay as "
                   "well to put them in the link all the same\n";
            return run::kExitBadUsage;
        }
        // The warning does not stop the link. Being on standard error, it stays out of a link
        // redirected to a file.
        std::cerr << kName << ": warning: this link carries the passwords typed in " << name
                  << " in the clear: share it only as you would share those passwords\n";
    }
    const Result<std::string> link = run::RecordingLink(*player, *script);
    if (!link) {
        std::cerr << kName << ": " << link.error().message << '\n';
        return run::kExitBadUsage;
    }
    // A link of exactly kMaxLinkLength characters still passes.
    if (link->size() > run::kMaxLinkLength) {
        std::cerr << kName << ": the link would be " << link->size() << " characters long, more than the "
                  << run::kMaxLinkLength << " a link may have; share the script file instead (the player "
                  << "opens it with \"Open a recording\", or from the site as player.html?script=NAME)\n";
        return run::kExitBadUsage;
    }
    // The flush pushes buffered text out before the stream is tested; without it a failed write,
    // such as on a full disk, could show only after the status was chosen.
    std::cout << *link << '\n' << std::flush;
    if (!std::cout) {
        std::cerr << kName << ": cannot write the link to standard output\n";
        return run::kExitOutputFailed;
    }
    return 0;
}

} // namespace

// Help and version are answered before any script is read, and the link mode returns before a
// script could be run. Only what is left goes on to a replay, whose result becomes the exit
// status.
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
    if (line->linkSite) return PrintLink(*line);
    // The second argument is passed by reference: loading the script also sets the request's
    // maskedPasswords.
    Result<script::Script> script = ReadScript(line->scriptPath, line->request.maskedPasswords);
    if (!script) {
        std::cerr << kName << ": " << script.error().message << '\n';
        return run::kExitBadUsage;
    }
    // The script joins the request only now, once it has loaded without error; the request is then
    // moved into the run and must not be used after it.
    line->request.script = std::move(script).value();
    return run::RunReplay(std::move(line->request), std::cout, std::cerr);
}
