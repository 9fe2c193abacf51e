// No typed password left in memory given back. This program replaces the global operator new and
// delete (so it is a test program of its own): every block is looked through for a typed marker just
// before it is freed. The whole shell then runs the login on each road by which a typed password can
// be left: Enter, Esc and a shorter retyped line, Ctrl+C, Ctrl+Break, the host's quit, and a run-time
// error while the password is held. A replay of a script file is looked through the same way, as its
// passwords pass through the file's text, the parsed lines, the host and the keyboard.
//
// The blocks come from malloc, so the sanitizers' allocator (where the tests are built with it) sees
// one kind of allocation throughout, and malloc_usable_size gives each block's whole size.
#include <malloc.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/run/replay_run.h"
#include "machine/keyboard.h"
#include "shell/shell.h"
#include "support/files.h"
#include "support/test_host.h"

namespace {

// Typed as the password on every road; long enough to need a block of its own in any string. The scan
// looks for its last 16 characters, which outlive a string's clear (its first byte) and the shorter
// line typed over its start.
constexpr char kMarker[] = "Qz7vMarkerOfATypedSecret";
constexpr size_t kTailSize = 16;
constexpr std::string_view kTail = std::string_view(kMarker).substr(sizeof kMarker - 1 - kTailSize);

// The tail as keys hold it (a script's lines, the keyboard buffer): one 16-bit code a character.
const std::array<brenix::machine::KeyCode, kTailSize> kKeyTail = [] {
    std::array<brenix::machine::KeyCode, kTailSize> keys{};
    for (size_t i = 0; i < kTailSize; ++i)
        keys[i] = static_cast<uint8_t>(kTail[i]);
    return keys;
}();

std::atomic<bool> watching{false};
std::atomic<int> markedBlocks{0};

// A block from malloc, freed when it goes unless it is handed out.
using Block = std::unique_ptr<void, decltype(&std::free)>;

void* Allocate(size_t size, size_t alignment = 0) {
    if (size == 0) size = 1;
    const bool overAligned = alignment > alignof(std::max_align_t);
    void* aligned = nullptr;
    if (overAligned && ::posix_memalign(&aligned, alignment, size) != 0) return nullptr;
    Block block(overAligned ? aligned : std::malloc(size), &std::free);
    // Zeroed over its whole size: a marker found when the block is freed was written while it was in
    // use, not left in the same memory by a block freed earlier (unwatched, or by the test itself).
    if (block != nullptr) std::memset(block.get(), 0, ::malloc_usable_size(block.get()));
    return block.release();
}

void* AllocateOrThrow(size_t size, size_t alignment = 0) {
    void* block = Allocate(size, alignment);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void Release(void* given) noexcept {
    const Block block(given, &std::free);
    if (block == nullptr) return;
    if (watching.load(std::memory_order_relaxed)) {
        const size_t size = ::malloc_usable_size(block.get());
        if (::memmem(block.get(), size, kTail.data(), kTail.size()) != nullptr ||
            ::memmem(block.get(), size, kKeyTail.data(), sizeof kKeyTail) != nullptr) {
            markedBlocks.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

} // namespace

void* operator new(size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<size_t>(alignment));
}
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, size_t) noexcept {
    Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    Release(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    Release(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    Release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(block);
}

namespace brenix {
namespace {

namespace fs = std::filesystem;
namespace keys = machine::keys;

// A host whose user leaves (closes the window) when the keys given run out, and at the first mouse
// read: the program's own end, through EndProgram.
class LeavingHost : public testing::TestHost {
public:
    machine::HostAnswer WaitForKey() override {
        if (keys.empty()) return machine::HostAnswer::Quit;
        return TestHost::WaitForKey();
    }
    machine::HostAnswer BeforeMouseRead() override { return machine::HostAnswer::Quit; }
};

// Blocks freed while `body` ran that still held the marker.
template <class Body> int MarkedBlocksFreedDuring(Body body) {
    markedBlocks = 0;
    watching = true;
    body();
    watching = false;
    return markedBlocks.load();
}

// The shell from boot in a fresh folder with the shipped font (and `accounts`, where given).
class SecretMemory : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(BRENIX_SHIPPED_FONT, folder_.Work() / "system2.qbf");
        previous_ = fs::current_path();
        fs::current_path(folder_.Work());
    }
    void TearDown() override { fs::current_path(previous_); }

    // Runs the whole program on `host`; returns its exit code.
    int Run(LeavingHost& host) {
        int status = -1;
        const int marked = MarkedBlocksFreedDuring([&] {
            try {
                status = RunProgram(host);
            } catch (const machine::HostStop&) {
            }
        });
        EXPECT_EQ(marked, 0) << "freed blocks still held the typed password";
        return status;
    }

    testing::TempFolder folder_{"brenix-secret"};
    fs::path previous_;
};

TEST_F(SecretMemory, TheScanFindsAMarkerLeftInAFreedBlock) {
    const int marked = MarkedBlocksFreedDuring([] {
        std::string plain(kMarker);
        plain += plain; // a block of its own, freed unwiped
        plain.clear();
    });
    EXPECT_GE(marked, 1);
}

TEST_F(SecretMemory, TheScanFindsAMarkerLeftInFreedKeys) {
    const int marked = MarkedBlocksFreedDuring([] {
        const std::string_view marker(kMarker);
        std::vector<machine::KeyCode> keys(marker.begin(), marker.end());
        keys.clear();
        keys.shrink_to_fit();
    });
    EXPECT_GE(marked, 1);
}

TEST_F(SecretMemory, EnterAndEscThenAShorterLineLeaveNothing) {
    struct Case {
        const char* road;
        std::vector<machine::KeyCode> beforeEnter; // after the marker, before the Enter of each password
        std::string stored;                        // what the password becomes
    };
    const Case cases[] = {
        {"Enter", {}, kMarker},
        {"Esc and a shorter line", {keys::kEsc, 's', 'h', 'o', 'r', 't'}, "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        fs::remove(folder_.Work() / "accounts.dat");
        LeavingHost host;
        host.Type("owner");
        host.Press({keys::kEnter});
        for (int time = 0; time < 2; ++time) { // the first start asks twice
            host.Type(kMarker);
            host.keys.insert(host.keys.end(), c.beforeEnter.begin(), c.beforeEnter.end());
            host.Press({keys::kEnter});
        }
        EXPECT_EQ(Run(host), 0);
        // The pair was stored, and the screen went on to wait for "Ok".
        EXPECT_TRUE(fs::exists(folder_.Work() / "accounts.dat"));
        EXPECT_NE(host.Row(15).find("Password Accepted... Click ok to continue."), std::string::npos);
        EXPECT_NE(host.Row(14).find("Password ? " + std::string(c.stored.size(), '*') + " "),
                  std::string::npos)
            << host.Row(14);
    }
}

TEST_F(SecretMemory, BreakQuitAndARunTimeErrorWhileThePasswordIsHeldLeaveNothing) {
    struct Case {
        const char* road;
        std::vector<machine::KeyCode> afterMarker;
        bool accountsFolder; // accounts.dat a folder: reading it is a run-time error
        const char* seen;    // on the screen at the end
    };
    const Case cases[] = {
        {"Ctrl+C", {keys::kCtrlC, 'x'}, false, "*Break*"},
        {"Ctrl+Break", {keys::kCtrlBreak, 'x'}, false, "*Break*"},
        {"the host's quit", {}, false, "Password ? "},
        {"a run-time error", {keys::kEnter, 'x'}, true, "Hit any key to return to system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        fs::remove_all(folder_.Work() / "accounts.dat");
        if (c.accountsFolder) fs::create_directory(folder_.Work() / "accounts.dat");
        LeavingHost host;
        host.Type("owner");
        host.Press({keys::kEnter});
        host.Type(kMarker);
        host.keys.insert(host.keys.end(), c.afterMarker.begin(), c.afterMarker.end());
        EXPECT_EQ(Run(host), 0);
        bool shown = false;
        for (const std::string& row : host.Text())
            shown = shown || row.find(c.seen) != std::string::npos;
        EXPECT_TRUE(shown) << c.seen;
        EXPECT_FALSE(fs::is_regular_file(folder_.Work() / "accounts.dat")) << "nothing is stored";
    }
}

TEST_F(SecretMemory, AReplayOfAScriptFileLeavesNothing) {
    const std::string marker = kMarker;
    struct Case {
        const char* road;
        std::string end; // after the name and the password, twice
    };
    const Case cases[] = {
        {"every key read", "mouse 320 362 left\n"},
        // Carried out at the wait for Ok or Cancel: the program ends before it reads these keys.
        {"keys left in the buffer", "type " + marker + "\nmouse 320 362 left\n"},
    };
    const std::string login =
        "type owner\nkey Enter\ntype " + marker + "\nkey Enter\ntype " + marker + "\nkey Enter\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        fs::remove(folder_.Work() / "accounts.dat");
        const fs::path script = folder_.Io() / "login.txt";
        testing::WriteFile(script, login + c.end);
        int status = -1;
        std::string errors;
        const int marked = MarkedBlocksFreedDuring([&] {
            Result<script::Script> loaded = run::LoadScript(script.string(), "login.txt");
            if (!loaded) {
                errors = loaded.error().message;
                return;
            }
            run::ReplayRequest request;
            request.script = std::move(loaded).value();
            std::ostringstream out;
            std::ostringstream err;
            status = run::RunReplay(std::move(request), out, err);
            errors = err.str();
        });
        EXPECT_EQ(marked, 0) << "freed blocks still held the typed password";
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(errors, "");
        EXPECT_TRUE(fs::exists(folder_.Work() / "accounts.dat")) << "the password was taken";
    }
}

} // namespace
} // namespace brenix
