// Files and folders for tests that run the programs: whole-file reads and writes, a folder's names,
// and a fresh folder of the test's own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace brenix::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::set<std::string> FilesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A fresh folder, removed with everything in it at the end: `Work()` is where the program runs, `Io()`
// holds scripts and captured output, so that they are not among the files the program leaves behind.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "brenix-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder " + pattern);
        root_ = pattern;
        std::filesystem::create_directory(Work());
        std::filesystem::create_directory(Io());
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
        // A folder made read-only by a test must still go.
        std::filesystem::permissions(Work(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path Root() const { return root_; }
    std::filesystem::path Work() const { return root_ / "work"; }
    std::filesystem::path Io() const { return root_ / "io"; }

    // Makes `Work()` the current directory until the folder goes, for code that runs in-process.
    void Enter() {
        if (previous_.empty()) previous_ = std::filesystem::current_path();
        std::filesystem::current_path(Work());
    }

    // Lets every user into the folder, so that a child that gave up root still reaches `Work()` and `Io()`.
    void OpenToAll() {
        using std::filesystem::perms;
        std::filesystem::permissions(root_, perms::owner_all | perms::group_read | perms::group_exec |
                                                perms::others_read | perms::others_exec);
    }

private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

} // namespace brenix::testing
