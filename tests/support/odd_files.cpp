/*
 * Makes things that are not regular files (folders, FIFOs, character devices, Unix sockets) and
 * symbolic links at given paths for tests, and maps each kind to a display name and to the
 * matching files::Object. Windows gets only folders: oddKinds offers no other kind there, and make
 * throws for any other. finishesWithoutWaiting runs an action on its own thread, waits up to five
 * seconds, and reports whether it finished within that time. On POSIX it then keeps opening and
 * closing the pipe until the action returns, so the thread can always be joined.
 */
#include "tests/support/odd_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace quillory::testing {

std::vector<Odd> oddKinds() {
#ifdef _WIN32
    return {Odd::folder};
#else
    return {Odd::folder, Odd::pipe, Odd::device, Odd::socket};
#endif
}

const char* nameOf(Odd kind) {
    switch (kind) {
        case Odd::folder:
            return "folder";
        case Odd::pipe:
            return "pipe";
        case Odd::device:
            return "device";
        case Odd::socket:
            return "socket";
    }
    // Reached only for a value outside the four enumerators, which the switch above covers.
    return "?";
}

files::Object objectOf(Odd kind) {
    switch (kind) {
        case Odd::folder:
            return files::Object::folder;
        case Odd::pipe:
            return files::Object::pipe;
        case Odd::device:
            return files::Object::device;
        case Odd::socket:
            return files::Object::socket;
    }
    return files::Object::unknown;
}

void make(Odd kind, const std::filesystem::path& path) {
    if (kind == Odd::folder) {
        std::filesystem::create_directory(path);
        return;
    }
#ifdef _WIN32
    throw std::runtime_error("only folders are made on Windows");
#else
    // Starting at -1 means a case that breaks early, such as a socket name that is too long or a
    // failed socket(), still ends in the throw below.
    int made = -1;
    switch (kind) {
        case Odd::pipe:
            made = mkfifo(path.c_str(), 0666);
            break;
        case Odd::device:
            // This process may not be allowed to make a device node; the fallback is a symbolic
            // link to /dev/null, for which typeAt then reports a symlink, not a character device.
            made = mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));  // what /dev/null is
            if (made != 0) made = symlink("/dev/null", path.c_str());
            break;
        case Odd::socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = path.string();
            // sun_path must hold the name and its terminating zero, so a name that fills it is
            // refused.
            if (name.size() >= sizeof address.sun_path) break;
            std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            if (s < 0) break;
            made = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
            close(s);  // the socket's name stays in the folder
            break;
        }
        case Odd::folder:
            break;
    }
    if (made != 0) throw std::runtime_error(std::string("cannot make a ") + nameOf(kind));
#endif
}

std::filesystem::file_type typeAt(const std::filesystem::path& path) {
    std::error_code ec;
    // With the error_code overload a missing path gives file_type::not_found instead of throwing.
    return std::filesystem::symlink_status(path, ec).type();
}

bool finishesWithoutWaiting(const std::filesystem::path& pipe, const std::function<void()>& what) {
    // Atomic because the worker thread sets it while this thread polls it.
    std::atomic<bool> done{false};
    std::thread running([&] {
        what();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The result is fixed here: an action that only finishes after the pipe is opened below still
    // counts as held up.
    const bool finished = done;
#ifndef _WIN32
    // A reader that waits for a writer, or for the end of what one writes,
    // is given both: a writer comes and goes.
    while (!done) {
        // O_NONBLOCK keeps this thread from stalling on the pipe; each open and close gives a
        // reader blocked at the other end a writer and then the end of its data.
        int fd = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
#else
    (void)pipe;
#endif
    // On POSIX this is reached only once done is set; on Windows it waits for however long the
    // action takes.
    running.join();
    return finished;
}

#ifdef _WIN32
bool isSymbolicLink(const std::filesystem::path& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    // Any reparse point counts, not only a symbolic link.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool makeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    // The call's own result is ignored; success is judged by looking at the link afterwards.
    CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return isSymbolicLink(link);
}
#else
bool makeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    // create_symlink throws on failure, so this version returns true or throws.
    std::filesystem::create_symlink(target, link);
    return true;
}

bool isSymbolicLink(const std::filesystem::path& path) {
    return std::filesystem::is_symlink(path);
}
#endif

}  // namespace quillory::testing
