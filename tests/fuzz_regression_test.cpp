// Replays every seed input of the fuzz targets, and every finding kept under fuzz/regressions/TARGET,
// through the targets' own entry points: a file dropped there becomes a test. Each input runs in a
// child process, so that a broken invariant (an abort), a sanitizer report or a crash fails only its
// input, and a limit on CPU time turns a hang into a failure instead of a test that never ends.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "fuzz/targets.h"
#include "support/files.h"

namespace brenix {
namespace {

namespace fs = std::filesystem;

// Far beyond what any input takes (one that logs in costs a password hash, a fraction of a second).
constexpr rlim_t kCpuSecondsPerInput = 60;

struct Target {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"font_text", fuzz::FuzzFontText},         {"read_line", fuzz::FuzzReadLine},
    {"mouse_code", fuzz::FuzzMouseCode},       {"accounts", fuzz::FuzzAccounts},
    {"replay_script", fuzz::FuzzReplayScript}, {"mkqbf_hex", fuzz::FuzzMkqbfHex},
    {"mkqbf_bdf", fuzz::FuzzMkqbfBdf},         {"mkqbf_dump", fuzz::FuzzMkqbfDump},
    {"passwd_line", fuzz::FuzzPasswdLine},     {"recorder", fuzz::FuzzRecorder},
};

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// In the child: the input under a CPU limit, then a plain exit.
[[noreturn]] void ReplayAndExit(const Target& target, const std::vector<uint8_t>& input) {
    // SIGXCPU at the limit, SIGKILL a second later should that be caught.
    const rlimit limit{kCpuSecondsPerInput, kCpuSecondsPerInput + 1};
    setrlimit(RLIMIT_CPU, &limit);
    target.entry(input.data(), input.size());
    std::_Exit(0);
}

void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

// The children's scratch folders go into one of the test's, removed after the last input: a child
// leaves by _Exit and so never removes its own.
class FuzzRegression : public ::testing::TestWithParam<Target> {
protected:
    static void SetUpTestSuite() {
        scratch = std::make_unique<testing::TempFolder>("brenix-fuzz-regression");
        setenv("TMPDIR", scratch->Work().c_str(), 1);
    }
    static void TearDownTestSuite() { scratch.reset(); }
    static inline std::unique_ptr<testing::TempFolder> scratch;
};

TEST_P(FuzzRegression, EverySeedAndKeptFindingRunsClean) {
    const Target& target = GetParam();
    const fs::path fuzzDir = BRENIX_FUZZ_DIR;
    const std::vector<fs::path> seeds = FilesIn(fuzzDir / "corpus" / target.name);
    // Without seeds the test would pass on nothing.
    ASSERT_FALSE(seeds.empty()) << "no seed inputs under " << (fuzzDir / "corpus" / target.name);
    std::vector<fs::path> inputs = seeds;
    const std::vector<fs::path> kept = FilesIn(fuzzDir / "regressions" / target.name);
    inputs.insert(inputs.end(), kept.begin(), kept.end());

    for (const fs::path& path : inputs) {
        const std::vector<uint8_t> input = Bytes(path);
        EXPECT_EXIT(ReplayAndExit(target, input), ::testing::ExitedWithCode(0), "")
            << "input " << path << " (a kill by signal " << SIGXCPU << " or " << SIGKILL
            << " is the CPU limit: the input hangs)";
    }
}

std::string TargetName(const ::testing::TestParamInfo<Target>& target) {
    return target.param.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, ::testing::ValuesIn(kTargets), TargetName);

} // namespace
} // namespace brenix
