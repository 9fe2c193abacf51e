// Files and folders for tests that run the programs: whole-file reads and writes, a folder's names,
// and a fresh folder of the test's own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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
    std::ofstream file(path, std::ios::binary);
    file << text;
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
        root_ = ::mkdtemp(pattern.data());
        std::filesystem::create_directory(Work());
        std::filesystem::create_directory(Io());
    }
    ~TempFolder() { std::filesystem::remove_all(root_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path Work() const { return root_ / "work"; }
    std::filesystem::path Io() const { return root_ / "io"; }

private:
    std::filesystem::path root_;
};

} // namespace brenix::testing
