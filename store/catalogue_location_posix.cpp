// The location's platform half for POSIX systems.
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store/catalogue_location.h"

namespace quillory::location {
namespace {

// An absolute path from the environment; relative ones are ignored, as the
// XDG base directory rules ask.
std::filesystem::path absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || *value != '/') return {};
    return value;
}

std::filesystem::path homeFolder() {
    auto home = absoluteFromEnvironment("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

}  // namespace

std::vector<std::filesystem::path> systemFolders() {
    return {"/usr", "/opt", "/bin", "/sbin"};
}

bool sameName(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a == b;
}

int whyNoNewFiles(const std::filesystem::path& folder) {
    std::string name = (folder / ".quillory-probe-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) return errno;
    close(fd);
    unlink(name.c_str());
    return 0;
}

bool takesNewFiles(const std::filesystem::path& folder) {
    return whyNoNewFiles(folder) == 0;
}

std::filesystem::path userDataFolder() {
    auto data = absoluteFromEnvironment("XDG_DATA_HOME");
    if (data.empty()) {
        const auto home = homeFolder();
        if (home.empty()) return {};
        data = home / ".local" / "share";
    }
    return data / "quillory";
}

void makeFolder(const std::filesystem::path& folder) {
    // Each missing level private to the user (0700), as the XDG rules ask.
    std::filesystem::path made;
    for (const auto& part : folder) {
        made /= part;
        if (made == made.root_path()) continue;
        ::mkdir(made.c_str(), 0700);
    }
}

}  // namespace quillory::location
