// Where PrintScreen's pictures go and what they are called: the user's pictures folder, each picture
// named by the local time it was taken, never over a file that is there.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "hosts/common/frame_png.h"

namespace brenix::window {

// What `xdg-user-dir PICTURES` prints, its line end taken off; nothing where it cannot be run, does not
// succeed or takes more than a moment. It runs with fixed arguments and no shell of ours.
std::optional<std::string> AskPicturesFolder();

// The folders a picture may go to, the best first: the folder the user's folder settings name
// (`named`, what AskPicturesFolder gave), where it is an absolute path other than the home folder
// itself, which is what it names where no pictures folder is set; ~/Pictures, where `home` is an
// absolute path; and `current`, the current folder.
std::vector<std::string> PictureFolders(const std::optional<std::string>& named, std::string_view home,
                                        const std::string& current);

// brenix-YYYYMMDD-HHMMSS.png for the local time `at`, with -N before the extension for N from 2 on.
std::string PictureName(std::chrono::system_clock::time_point at, int number);

// Writes `picture` into the first of `folders` that is there or can be made (one level, mode 0755 less
// the file mode creation mask, as mkdir makes it) and takes it, under PictureName(at, 1), or the first
// of PictureName(at, 2), (at, 3) ... that is free: made new, never replacing a file. Returns the
// picture's path. A folder that cannot be made or written to passes the picture on to the next; the
// Error says why for each folder tried.
Result<std::string> WritePicture(const hosts::Frame& picture, const std::vector<std::string>& folders,
                                 std::chrono::system_clock::time_point at);

} // namespace brenix::window
