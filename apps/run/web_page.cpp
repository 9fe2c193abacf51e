#include "apps/run/web_page.h"

#include <page_bridge.h>

#include <cstdio>
#include <memory>
#include <string>

#include "accounts/account_file.h"
#include "hosts/web/web_host.h"
#include "machine/screen_text.h"
#include "shell/shell.h"

namespace brenix::run {
int RunPage(PageRun* run) {
    if (const Status used = web::UseStoredFolder(kPageFolder); !used) {
        std::fprintf(stderr, "brenix: %s\n", used.error().message.c_str());
        return 1;
    }
    // The shipped font put in the folder; the password hashing comes once the page is idle, or when the
    // first password asks for it.
    page::PrepareFolder(kPageFolder);
    const std::string accountsPath = std::string(kPageFolder) + "/" + std::string(kAccountsFileName);
    // The control that forgets the stored accounts holds the file's lock (base/file_lock_browser.cpp),
    // so that it never cuts across another tab's change.
    page::OfferForgetAccounts(accountsPath.c_str());
    // The host holds the whole machine, screen included: it lives on the heap.
    auto host = std::make_unique<web::WebHost>();
    page::OfferPictureAndCopy();
    if (run != nullptr) run->Started(host->GetMachine());
    const int code = RunProgram(*host);
    if (run != nullptr) run->Ended();
    std::string screen;
    for (const std::string& row : machine::ReadScreenText(host->GetMachine().display)) {
        screen += row;
        screen += '\n';
    }
    host.reset();
    page::ProgramEnded(screen.c_str(), code);
    return code;
}

} // namespace brenix::run
