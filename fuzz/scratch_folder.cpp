#include <stdexcept>
#include <string>

#include "fuzz/fuzz_host.h"
#include "tests/support/files.h"

namespace brenix::fuzz {

// Made under TMPDIR on first use and removed when the process exits normally.
const std::string& ScratchFolder() {
    static const std::string path = [] {
        try {
            static const testing::TempFolder folder("brenix-fuzz");
            return folder.Work().string();
        } catch (const std::exception& error) {
            Fail(error.what());
        }
    }();
    return path;
}

} // namespace brenix::fuzz
