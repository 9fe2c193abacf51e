/*
 * Runs a script through a replay host and turns what the run leaves into output files, screen text
 * and an exit status. The program runs first; the last frame, the movie and the text screen are
 * then taken from the same host, even when the run broke off. A failed PNG or movie replaces the
 * status reached so far.
 */
#include "apps/replay_run.h"

#include <memory>

#include "platform/atomic_file.h"
#include "platform/screen_text.h"
#include "shell/shell.h"

namespace brenix::replay {

// Works on a copy switched to text mode, so the text is read whatever mode the display ended in
// and the original stays as it was. Blank rows are dropped at the bottom only; a blank screen
// gives no rows.
std::vector<std::string> TextModeRows(const platform::Display& display) {
    auto textMode = std::make_unique<platform::Display>(display);
    textMode->mode = platform::DisplayMode::Text;
    std::vector<std::string> rows = platform::ReadScreenText(*textMode);
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

namespace {

// Puts the film in place whole, so that an older file of the same name stays until the new one is done.
Status WriteMovie(ReplayHost& host, const std::string& path) {
    const Result<std::string> film = host.FinishMovie();
    if (!film) return Error{"cannot write " + path + ": " + film.error().message};
    return ReplaceOutputFile(path, *film);
}

} // namespace

int RunReplay(const ReplayRequest& request, std::ostream& out, std::ostream& err) {
    // The host holds the whole machine, screen included: too big for the stack of a small thread.
    auto host = std::make_unique<ReplayHost>(request.script, request.options);
    int status = 0;
    try {
        status = RunProgram(*host);
        // A line number other than 0 means leftover script; it is reported but leaves the
        // program's exit code alone.
        if (const int unused = host->FinishScript()) {
            err << request.name << ": the program ended before line " << unused
                << "; the rest of the script was not used\n";
        }
    } catch (const OutputFailure& failure) {
        err << request.name << ": " << failure.what() << '\n';
        status = kExitOutputFailed;
    } catch (const platform::HostStop& stop) {
        err << request.name << ": " << stop.what() << '\n';
        status = kExitScriptRanOut;
    }

    if (!request.lastFramePath.empty()) {
        // A run that never showed graphics has no frame: that is reported without changing the
        // status.
        if (const auto& frame = host->LastFrame()) {
            if (const Status written = platform::WriteFramePng(request.lastFramePath, *frame); !written) {
                err << request.name << ": " << written.error().message << '\n';
                status = kExitOutputFailed;
            }
        } else {
            err << request.name << ": no frame for " << request.lastFramePath
                << ": the display never showed the graphics mode\n";
        }
    }

    if (!request.moviePath.empty()) {
        if (const Status written = WriteMovie(*host, request.moviePath); !written) {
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

} // namespace brenix::replay
