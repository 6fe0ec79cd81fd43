// Things at a file's path that are not regular files, and symbolic links, as
// the tests put them there.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "store/profile_file.h"

namespace quillory::testing {

enum class Odd { folder, pipe, device, socket };

// The kinds this platform can make: all on POSIX, folders on Windows.
std::vector<Odd> oddKinds();
const char* nameOf(Odd kind);
files::Object objectOf(Odd kind);
// Makes one at the path: a device is a character device node where this
// process may make one, otherwise a symbolic link to /dev/null.
void make(Odd kind, const std::filesystem::path& path);

// What the path itself holds, a last symbolic link not followed.
std::filesystem::file_type typeAt(const std::filesystem::path& path);

// Runs what on a thread and tells whether it finished without being held up
// by the pipe at the path; one that waits there for more than a few seconds
// is let go (the pipe's other end opened and closed) and reported.
bool finishesWithoutWaiting(const std::filesystem::path& pipe, const std::function<void()>& what);

// A symbolic link made with the platform's call, or false where the system
// makes none (it needs a privilege or developer mode on Windows, and Wine
// makes none).
bool makeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link);
bool isSymbolicLink(const std::filesystem::path& path);

}  // namespace quillory::testing
