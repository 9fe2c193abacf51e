// Brenix as a Debian package: cpack packs this build as make package does, dpkg-deb unpacks the
// package into a fresh root, and what a software centre, a desktop and man read there is checked
// with their own tools (appstreamcli, desktop-file-validate, man), in a clean environment with a home
// of the test's own.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/version.h"
#include "support/files.h"
#include "support/run_program.h"

namespace brenix::install {
namespace {

namespace fs = std::filesystem;
using testing::FilesIn;
using testing::ReadFile;

// What lies between `open` and `close` in `text`, the first time; nothing when it is not there.
std::optional<std::string> Between(const std::string& text, const std::string& open,
                                   const std::string& close) {
    const size_t start = text.find(open);
    if (start == std::string::npos) return std::nullopt;
    const size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return std::nullopt;
    return text.substr(start + open.size(), end - start - open.size());
}

// Whether a @NAME@ that the build should have filled in is left in `text`.
bool Unfilled(const std::string& text) {
    return std::regex_search(text, std::regex("@[A-Z_]+@"));
}

// This build packed into a package, and the package unpacked into a fresh root.
class Packaged : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path packages = folder_.Work() / "packages";
        const testing::RunResult pack =
            Tool({BRENIX_CPACK, "-G", "DEB", "--config", fs::path(BRENIX_BUILD_DIR) / "CPackConfig.cmake",
                  "-B", packages});
        ASSERT_TRUE(pack.ExitedWith(0)) << "cpack failed:\n" << pack;
        std::vector<fs::path> debs;
        for (const auto& entry : fs::directory_iterator(packages)) {
            if (entry.path().extension() == ".deb") debs.push_back(entry.path());
        }
        ASSERT_EQ(debs.size(), 1u) << pack;
        const std::string name = debs.front().filename().string();
        ASSERT_TRUE(name.starts_with("brenix_" + std::string(kVersion) + "_")) << name;
        const testing::RunResult unpack = Tool({"dpkg-deb", "-x", debs.front(), Root()});
        ASSERT_TRUE(unpack.ExitedWith(0)) << "dpkg-deb (dpkg) failed or is missing:\n" << unpack;
    }

    fs::path Root() const { return folder_.Work() / "root"; }
    fs::path Usr() const { return Root() / "usr"; }
    std::vector<std::string> Env() const {
        return testing::WithVariables(testing::CleanEnvironment(), {"HOME=" + folder_.Io().string()});
    }
    testing::RunResult Tool(const std::vector<std::string>& args) const {
        return testing::RunProgram(args, {.folder = folder_.Io(), .environment = Env()});
    }

    // The one metainfo file of the package.
    fs::path Metainfo() const {
        const std::set<std::string> names = FilesIn(Usr() / "share/metainfo");
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? fs::path() : Usr() / "share/metainfo" / *names.begin();
    }

    testing::TempFolder folder_{"brenix-package"};
};

TEST_F(Packaged, MetainfoAndDesktopEntryPassTheirValidators) {
    const fs::path metainfo = Metainfo();
    ASSERT_FALSE(metainfo.empty());
    const testing::RunResult validate = Tool({"appstreamcli", "validate", "--no-net", metainfo});
    EXPECT_TRUE(validate.ExitedWith(0)) << "appstreamcli (appstream) failed or is missing:\n" << validate;
    EXPECT_NE(validate.out.find("Validation was successful"), std::string::npos) << validate;
    // The tree as a software centre reads it: the metainfo beside the desktop entry it launches.
    const testing::RunResult tree = Tool({"appstreamcli", "validate-tree", "--no-net", Root()});
    EXPECT_TRUE(tree.ExitedWith(0)) << tree;

    // The metainfo is named by its id, and launches the desktop entry of the package.
    const std::string text = ReadFile(metainfo);
    const std::optional<std::string> id = Between(text, "<id>", "</id>");
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(metainfo.filename().string(), *id + ".metainfo.xml");
    const std::optional<std::string> launchable =
        Between(text, "<launchable type=\"desktop-id\">", "</launchable>");
    ASSERT_TRUE(launchable) << text;
    EXPECT_EQ(FilesIn(Usr() / "share/applications"), std::set<std::string>{*launchable});
    EXPECT_NE(text.find("<release version=\"" + std::string(kVersion) + "\" date=\""), std::string::npos)
        << text;
    EXPECT_FALSE(Unfilled(text)) << text;

    const fs::path entry = Usr() / "share/applications" / *launchable;
    const testing::RunResult desktop = Tool({"desktop-file-validate", entry});
    EXPECT_TRUE(desktop.ExitedWith(0)) << "desktop-file-validate (desktop-file-utils) failed or is missing:\n"
                                       << desktop;
    EXPECT_EQ(desktop.out + desktop.err, "");
}

// appstreamcli reads installed metainfo from /usr/share/metainfo alone, so the package's folder is
// put there for it, in a mount namespace of its own; where none can be made, the test says so.
TEST_F(Packaged, SoftwareCentreSearchFindsIt) {
    const testing::RunResult can = Tool({"unshare", "--mount", "true"});
    if (!can.ExitedWith(0) || !fs::is_directory("/usr/share/metainfo"))
        GTEST_SKIP() << "no mount namespace to put the package's metainfo in place:\n" << can;
    // In the namespace: the package's metainfo folder ($1) over the system's, then the search, with a
    // cache of the test's own ($2).
    const std::string inNamespace = R"(mount --bind "$1" /usr/share/metainfo && )"
                                    R"(exec appstreamcli search brenix --no-cache --cachepath "$2")";
    const testing::RunResult search =
        Tool({"unshare", "--mount", "--propagation", "private", "--", "sh", "-c", inNamespace, "sh",
              Usr() / "share/metainfo", folder_.Work() / "cache"});
    EXPECT_TRUE(search.ExitedWith(0)) << search;
    const std::optional<std::string> id = Between(ReadFile(Metainfo()), "<id>", "</id>");
    ASSERT_TRUE(id);
    EXPECT_NE(search.out.find("Identifier: " + *id + " [desktop-application]"), std::string::npos) << search;
    EXPECT_NE(search.out.find("Name: Brenix"), std::string::npos) << search;
}

TEST_F(Packaged, EveryProgramAnswersVersion) {
    const std::set<std::string> programs = FilesIn(Usr() / "bin");
    for (const std::string program : {"brenix", "brenix-record", "brenix-replay", "brenix-passwd", "mkqbf"})
        EXPECT_TRUE(programs.contains(program)) << program;
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const testing::RunResult version = Tool({Usr() / "bin" / program, "--version"});
        EXPECT_TRUE(version.ExitedWith(0)) << version;
        EXPECT_EQ(version.out, program + " " + std::string(kVersion) + "\n");
        EXPECT_EQ(version.err, "");
    }
}

// What Debian asks of a package beyond the installed files: the copyright file with every licence of
// what it carries, the changelog of the version, gzipped, and gzipped manual pages that man reads.
TEST_F(Packaged, CarriesCopyrightChangelogAndCompressedPages) {
    const fs::path doc = Usr() / "share/doc/brenix";
    EXPECT_EQ(FilesIn(doc), (std::set<std::string>{"README.md", "changelog.gz", "copyright"}));
    const std::string copyright = ReadFile(doc / "copyright");
    for (const std::string line :
         {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", "License: Expat",
          "License: GPL-2+", "Files: usr/share/brenix/system2.qbf"}) {
        EXPECT_NE(copyright.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_FALSE(Unfilled(copyright)) << copyright;

    const testing::RunResult changelog = Tool({"gzip", "-dc", doc / "changelog.gz"});
    EXPECT_TRUE(changelog.ExitedWith(0)) << changelog;
    EXPECT_TRUE(
        changelog.out.starts_with("brenix (" + std::string(kVersion) + ") unstable; urgency=medium\n"))
        << changelog.out;
    EXPECT_FALSE(Unfilled(changelog.out)) << changelog.out;
    EXPECT_EQ(changelog.out.find("localhost"), std::string::npos) << changelog.out;

    std::set<std::string> pages;
    for (const std::string& program : FilesIn(Usr() / "bin"))
        pages.insert(program + ".1.gz");
    EXPECT_EQ(FilesIn(Usr() / "share/man/man1"), pages);
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const testing::RunResult man = testing::RunProgram(
            {"man", "-l", "--warnings", Usr() / "share/man/man1" / page},
            {.folder = folder_.Io(), .environment = {"PATH=/usr/bin:/bin", "MANWIDTH=80"}});
        EXPECT_TRUE(man.ExitedWith(0)) << "man (man-db) failed or is missing:\n" << man;
        EXPECT_EQ(man.err, "");
        const std::string program = page.substr(0, page.size() - 5);
        EXPECT_NE(man.out.find("NAME\n       " + program + " - "), std::string::npos) << man.out;
        EXPECT_NE(man.out.find("Brenix " + std::string(kVersion)), std::string::npos) << man.out;
    }
}

} // namespace
} // namespace brenix::install
