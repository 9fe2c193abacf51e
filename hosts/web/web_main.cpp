// brenix in a web page: the program's folder is kept in the browser's database, so that the accounts
// outlive a reload; the label font is shipped with the page.
#include <emscripten.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "hosts/web/web_host.h"
#include "platform/cp437.h"
#include "shell/shell.h"

namespace {

constexpr const char* kFolder = "/brenix";

// Mounts the stored folder, fills it from the database, puts the shipped font file in it, and waits
// until the page's password hashing is ready.
EM_ASYNC_JS(void, JsPrepareFolder, (const char* folder), {
    const path = UTF8ToString(folder);
    try {
        FS.mkdir(path);
    } catch (e) {
    }
    FS.mount(IDBFS, {}, path);
    await new Promise(function(resolve) {
        FS.syncfs(
            true, function(error) {
                if (error) console.warn('brenix: the stored files could not be read', error);
                resolve();
            });
    });
    // The shipped font is the one the page came with, whatever an earlier visit left.
    FS.writeFile(path + '/system2.qbf', FS.readFile('/shipped/system2.qbf'));
    if (Module.brenixSodiumReady) await Module.brenixSodiumReady;
});

EM_ASYNC_JS(void, JsStoreFolder, (), {
    await new Promise(function(resolve) {
        FS.syncfs(
            false, function() { resolve(); });
    });
});

EM_JS(void, JsProgramEnded, (const char* screen, int code), {
    if (Module.brenixEnded) Module.brenixEnded(UTF8ToString(screen), code);
});

// The text-mode screen as lines of UTF-8, trailing blanks dropped.
std::string ScreenText(const brenix::platform::Display& display) {
    std::string out;
    for (int row = 0; row < brenix::platform::Display::kTextRows; ++row) {
        std::u32string line;
        for (int column = 0; column < brenix::platform::Display::kTextColumns; ++column) {
            const char32_t ch = brenix::platform::Cp437ToUnicode(display.TextAt(row, column));
            line += ch == 0 ? U' ' : ch;
        }
        while (!line.empty() && line.back() == U' ')
            line.pop_back();
        for (const char32_t ch : line) {
            if (ch < 0x80) {
                out += static_cast<char>(ch);
            } else if (ch < 0x800) {
                out += static_cast<char>(0xC0 | (ch >> 6));
                out += static_cast<char>(0x80 | (ch & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (ch >> 12));
                out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
        out += '\n';
    }
    return out;
}

} // namespace

int main() {
    JsPrepareFolder(kFolder);
    if (::chdir(kFolder) != 0) return 1;
    // The host holds the whole machine, screen included: it lives on the heap.
    auto host = std::make_unique<brenix::web::WebHost>();
    const int code = brenix::RunProgram(*host);
    const std::string screen = ScreenText(host->GetMachine().display);
    host.reset();
    JsStoreFolder();
    JsProgramEnded(screen.c_str(), code);
    return code;
}
