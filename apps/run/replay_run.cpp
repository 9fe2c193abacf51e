/*
 * Loads a replay script from a file or standard input, runs it on a replay host, and writes out
 * what the run leaves behind. The loaders share one reading step and both parse the text, so a bad
 * script is reported before a host exists. RunReplay then runs the script, saves the last frame
 * and the film where paths were given, and prints the text screen last. A failed frame or film
 * does not stop the later outputs, but it replaces the run's exit status.
 */
#include "apps/run/replay_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/atomic_file.h"
#include "base/secret.h"
#include "hosts/replay/movie_gif.h"
#include "machine/screen_text.h"
#include "script/recording_heading.h"

namespace brenix::run {

std::vector<std::string> TextModeRows(const machine::Display& display) {
    // The mode is changed on a copy, so text rows can be read after a run that ended in graphics
    // mode while the caller's display stays as it was.
    auto textMode = std::make_unique<machine::Display>(display);
    textMode->mode = machine::DisplayMode::Text;
    std::vector<std::string> rows = machine::ReadScreenText(*textMode);
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

namespace {

// Puts the film in place whole, so that an older file of the same name stays until the new one is done.
Status WriteMovie(replay::Movie& movie, int64_t endMs, const std::string& path) {
    const Result<std::string> film = movie.Finish(endMs);
    if (!film) return Error{"cannot write " + path + ": " + film.error().message};
    return ReplaceOutputFile(path, *film);
}

// All of `fd`, read with no buffer in between into one string that grows in place.
Result<SecretString> ReadAll(int fd, const std::string& what) {
    constexpr size_t kChunk = size_t{64} * 1024;
    SecretString text;
    for (;;) {
        const size_t had = text.size();
        // Room for a whole chunk is added first, then cut back to what arrived: with 100 bytes
        // held and 20 read, the size goes from 100 to 65636 to 120. An error or end of input cuts
        // it back to 100, and an interrupted read goes round again.
        text.resize(had + kChunk);
        const ssize_t got = ::read(fd, &text[had], kChunk);
        text.resize(had + static_cast<size_t>(got > 0 ? got : 0));
        if (got == 0) return text;
        if (got < 0 && errno != EINTR) return SystemError("cannot read " + what, errno);
    }
}

Result<SecretString> ReadScriptText(const std::string& path) {
    if (path == "-") return ReadAll(STDIN_FILENO, "the script from standard input");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SystemError("cannot read " + path, errno);
    Result<SecretString> text = ReadAll(fd, path);
    ::close(fd);
    return text;
}

} // namespace

Result<script::Script> LoadScript(const std::string& path, std::string_view scriptName,
                                  bool* maskedPasswords) {
    const Result<SecretString> text = ReadScriptText(path);
    if (!text) return text.error();
    // Taken from the raw text before parsing, so it is set even when the parser then refuses the
    // script, but left untouched when reading fails.
    if (maskedPasswords != nullptr) *maskedPasswords = script::RecordedWithMaskedPasswords(*text);
    return script::ParseScript(*text, scriptName);
}

Result<SecretString> LoadScriptText(const std::string& path, std::string_view scriptName) {
    Result<SecretString> text = ReadScriptText(path);
    if (!text) return text;
    // The parsed script is dropped: parsing here serves only to return the parser's error.
    if (const Result<script::Script> parsed = script::ParseScript(*text, scriptName); !parsed)
        return parsed.error();
    return text;
}

int RunReplay(ReplayRequest&& request, std::ostream& out, std::ostream& err) {
    // The film is made as the run goes, when one is asked for.
    std::unique_ptr<replay::Movie> movie;
    if (request.options.movieStepMs > 0) {
        movie = std::make_unique<replay::Movie>();
        // Set before the host is built from these options; the movie is declared ahead of the
        // host, so it is destroyed after it.
        request.options.reel = movie.get();
    }
    // The host holds the whole machine, screen included: too big for the stack of a small thread.
    auto host = std::make_unique<replay::ReplayHost>(std::move(request.script), request.options);
    std::string trouble;
    int status = RunScript(*host, request.name, trouble, request.maskedPasswords);
    err << trouble;

    if (!request.lastFramePath.empty()) {
        if (const auto& frame = host->LastFrame()) {
            if (const Status written = hosts::WriteFramePng(request.lastFramePath, *frame); !written) {
                err << request.name << ": " << written.error().message << '\n';
                status = kExitOutputFailed;
            }
        } else {
            // Only a message: a run that showed no graphics keeps its exit status.
            err << request.name << ": no frame for " << request.lastFramePath
                << ": the display never showed the graphics mode\n";
        }
    }

    if (!request.moviePath.empty()) {
        // Stands when a film path was given but movieStepMs was not above 0, so no movie was made.
        Status written = Error{"cannot write " + request.moviePath + ": the run was not filmed"};
        if (movie) written = WriteMovie(*movie, host->FilmedMs(), request.moviePath);
        if (!written) {
            err << request.name << ": " << written.error().message << '\n';
            status = kExitOutputFailed;
        }
    }

    for (const std::string& row : TextModeRows(host->GetMachine().display)) {
        out << row << '\n';
    }
    out.flush();
    return status;
}

} // namespace brenix::run
