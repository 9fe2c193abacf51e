#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_host.h"

namespace brenix::fuzz {
namespace {

std::string folder;

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

const std::string& ScratchFolder() {
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        std::string pattern = base + "/brenix-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch folder");
        folder = pattern;
        std::atexit(RemoveFolder);
    }
    return folder;
}

} // namespace brenix::fuzz
