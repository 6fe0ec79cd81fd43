// The desktop around the program: open a path with the system's default
// handler, show it selected in the file manager, put a text on the
// clipboard, open a terminal in a folder, and tell whether a path exists.
//
// Each backend implements these with its platform's own mechanisms; the
// headless one records the calls and answers as a test scripts it. Stored
// paths are GBK; resolve() turns one into a native path.
#pragma once

#include <filesystem>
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
// manager can do that.
Outcome reveal(const std::filesystem::path& path);
// The text (GBK) stays on the clipboard while the program runs.
Outcome copyText(std::string_view text);
Outcome openTerminal(const std::filesystem::path& folder);

enum class PathState { exists, missing, unreachable };

// Safe to call from any thread; it may take as long as the file system
// takes to answer (a network share that does not answer, say).
PathState check(const std::filesystem::path& path);

}  // namespace quillory::desktop
