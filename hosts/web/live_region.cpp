// The screen's text read out: once the frame on show has stayed the same a while, the lines of text on
// it that changed are handed to the page's live region.
#include <emscripten.h>
#include <page_bridge.h>

#include <string>
#include <vector>

#include "base/cp437.h"
#include "hosts/web/web_host.h"
#include "machine/screen_text.h"

namespace brenix::web {
namespace {

// How long the frame stays the same before its text is read out: typing, or a pointer moving over
// the desktop's status line, is heard once it pauses, not at each key or move.
constexpr double kSettleMs = 500;
constexpr int kTextRows = machine::Display::kHeight / 16;

// The screen's text as it is read out: the cells that hold a character, as the text read back from
// the frame has them, with the window frames and pictures between them left out as blanks.
std::vector<std::string> SpokenLines(const machine::Display& display) {
    std::vector<std::string> lines;
    for (int row = 1; row <= kTextRows; ++row) {
        std::string line;
        bool gap = false;
        for (int column = 1; column <= 80; ++column) {
            const int code = machine::ReadCell(display, row, column);
            if (code < 0 || code == ' ' || code == 0 || code == 255) {
                gap = !line.empty();
                continue;
            }
            if (gap) line += ' ';
            gap = false;
            AppendUtf8(line, static_cast<uint8_t>(code));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

void WebHost::SpeakWhenSettled() {
    if (!graphics_ || !unspoken_ || emscripten_get_now() - changedAtMs_ < kSettleMs) return;
    unspoken_ = false;
    std::vector<std::string> lines = SpokenLines(GetMachine().display);
    std::string changed;
    for (size_t row = 0; row < lines.size(); ++row) {
        if (lines[row].empty() || (row < spoken_.size() && spoken_[row] == lines[row])) continue;
        if (!changed.empty()) changed += '\n';
        changed += lines[row];
    }
    spoken_ = std::move(lines);
    if (!changed.empty()) page::Speak(changed.c_str());
}

} // namespace brenix::web
