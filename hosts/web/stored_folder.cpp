// The program's folder kept in the browser's database: read back from it at the start, and stored
// whenever the program says its files changed.
#include <page_bridge.h>
#include <unistd.h>

#include <cerrno>

#include "hosts/web/web_host.h"

namespace brenix::web {

void WebHost::FilesChanged() {
    page::StoreFiles();
}

Status UseStoredFolder(const std::string& folder) {
    page::OfferStore();
    page::LoadFolder(folder.c_str());
    if (::chdir(folder.c_str()) != 0) return SystemError("cannot use the stored folder " + folder, errno);
    return Ok();
}

} // namespace brenix::web
