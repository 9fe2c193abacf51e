#include "apps/web_page.h"

#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "accounts/account_file.h"
#include "hosts/web/web_host.h"
#include "machine/screen_text.h"
#include "shell/shell.h"

namespace brenix::web {
namespace {

// Puts the shipped font file in the folder: the one the page came with, whatever an earlier visit left.
EM_JS(void, JsPrepareFolder, (const char* folder),
      { FS.writeFile(UTF8ToString(folder) + '/system2.qbf', FS.readFile('/shipped/system2.qbf')); });

// The page's control that removes the stored account file, asking first, and starts the page afresh;
// it holds the file's lock (base/file_lock_browser.cpp: the Web Lock named as its lock file), so that
// it never cuts across another tab's change.
EM_JS(void, JsOfferForgetAccounts, (const char* accountsPath), {
    const path = UTF8ToString(accountsPath);
    if (!Module.brenixAddControl) return;
    Module.brenixAddControl(
        'Forget the accounts in this browser',
        'Forget every account stored in this browser? The next name and password typed at the ' +
            "login become the owner's account.",
        async function() {
            const forget = async function() {
                // As stored now: another tab may have made the file meanwhile.
                await Module.brenixSeeStoredFile(path);
                try {
                    FS.unlink(path);
                } catch (e) {
                    // No account file: there is nothing to forget.
                }
                await Module.brenixStoreFiles();
            };
            try {
                await navigator.locks.request(path + '.lock', forget);
            } catch (e) {
                await forget(); // no locks to take here: no other tab shares the files
            }
            window.location.reload();
        });
});

EM_JS(void, JsOfferPictureAndCopy, (), {
    if (Module.brenixOfferPictureAndCopy) Module.brenixOfferPictureAndCopy();
});

EM_JS(void, JsProgramEnded, (const char* screen, int code), {
    if (Module.brenixEnded) Module.brenixEnded(UTF8ToString(screen), code);
});

} // namespace

int RunPage(PageRun* run) {
    if (const Status used = UseStoredFolder(kPageFolder); !used) {
        std::fprintf(stderr, "brenix: %s\n", used.error().message.c_str());
        return 1;
    }
    JsPrepareFolder(kPageFolder);
    const std::string accountsPath = std::string(kPageFolder) + "/" + std::string(kAccountsFileName);
    JsOfferForgetAccounts(accountsPath.c_str());
    // The host holds the whole machine, screen included: it lives on the heap.
    auto host = std::make_unique<WebHost>();
    JsOfferPictureAndCopy();
    if (run != nullptr) run->Started(host->GetMachine());
    const int code = RunProgram(*host);
    if (run != nullptr) run->Ended();
    std::string screen;
    for (const std::string& row : machine::ReadScreenText(host->GetMachine().display)) {
        screen += row;
        screen += '\n';
    }
    host.reset();
    JsProgramEnded(screen.c_str(), code);
    return code;
}

} // namespace brenix::web
