// The desktop around the program: open a path with the system's default
// handler, show it selected in the file manager, put a text on the
// clipboard, open a terminal in a folder, and tell whether a path exists.
//
// Each backend implements these with its platform's own mechanisms; the
// headless one records the calls and answers as a test scripts it. Stored
// paths are GBK; resolve() turns one into a native path.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "app/texts.h"

namespace quillory::desktop {

// A stored path as the platform names it; a relative one is taken from the
// folder that holds the catalogue, so a catalogue carried with its projects
// (on a USB stick, say) still finds them.
std::filesystem::path resolve(std::string_view storedPath);

// Whether an action could be started; when not, why, in Chinese (GBK).
struct Outcome {
    bool ok = true;
    Text reason = {};
};

Outcome open(const std::filesystem::path& path);
// Opens the folder that holds path, with path selected where the file
// manager can do that; never opens anything but a folder.
Outcome reveal(const std::filesystem::path& path);
// The text (GBK) stays on the clipboard while the program runs.
Outcome copyText(std::string_view text);
Outcome openTerminal(const std::filesystem::path& folder);

// Watches a folder: changed runs on the GUI thread soon after something in
// it was created, written, renamed or deleted, once for one change or for
// several close together. One folder at a time: a new watch ends the one
// before, and an empty path ends it. False when the folder cannot be
// watched; changes then go unnoticed.
bool watchFolder(const std::filesystem::path& folder, std::function<void()> changed);

enum class PathState { exists, missing, unreachable };

// Safe to call from any thread; it may take as long as the file system
// takes to answer (a network share that does not answer, say).
PathState check(const std::filesystem::path& path);

// Whether open would run the path as a program rather than show a folder
// or hand a document to its application, as this system decides it.
bool runsCode(const std::filesystem::path& path);

// The path without trailing separators and "." steps: "D:\a\b.exe\."
// names b.exe. Its file name is what the user knows the path by, and its
// parent the folder that holds it.
std::filesystem::path trimmed(const std::filesystem::path& path);

// How Windows decides it, by the name alone: the program and script types
// its shell runs, and pathExt's (";"-separated, as PATHEXT holds them).
// The name is read as Windows reads it, trailing dots and blanks and a
// stream's name left out.
bool runsOnWindows(std::u8string_view path, std::string_view pathExt);
// How a Linux desktop decides it, from the file: a launcher (.desktop), a
// file anyone may execute, a script ("#!"). A folder runs nothing.
bool runsOnLinux(const std::filesystem::path& path);

}  // namespace quillory::desktop
