// The catalogue file on disk: read whole, replaced atomically, changed under
// a lock on a side file. Every file-system call goes through one seam, so
// that tests can fail any of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "store/result.h"

namespace quillory::files {

enum class Step { read, lock, write };

// What stood at a path where a regular file was expected, when that is why a
// call failed; regular when the failure has another cause.
enum class Object {
    regular,
    folder,  // code EISDIR
    pipe,    // code EINVAL, as for each kind below that is not a file
    device,  // a character or block device
    socket,
    unknown,       // anything else that is not a disk file
    danglingLink,  // code ENOENT: a symbolic link to a place that does not exist
    // code EACCES: a regular file marked read-only (on POSIX, no write
    // permission for its owner; on Windows, the read-only attribute)
    readOnly,
};

struct FileError {
    Step step;
    // An errno value; EBUSY when the lock was not had in time. Windows errors
    // are given as errno values too: access denied is EACCES, a full disk
    // ENOSPC, a write-protected disk EROFS, a sharing or lock violation EBUSY,
    // a missing file or folder ENOENT, a name too long ENAMETOOLONG, anything
    // else EIO.
    int code;
    // The file that failed: the catalogue, or its lock file. A lock not had in
    // time names the catalogue: another program is changing it.
    std::filesystem::path file = {};
    Object object = Object::regular;
};

template <class T = void>
using FileResult = Result<T, FileError>;

struct Snapshot {
    bool exists = false;
    std::string bytes;
};

// The whole file in one read. A missing file is an absent, empty snapshot;
// any other failure is an error, never an empty snapshot. Anything but a
// regular file (a folder, pipe, device or socket) is refused before it is
// read, and never waited for.
FileResult<Snapshot> readWhole(const std::filesystem::path& file);

enum class Hidden { keep, set };

// Replaces the file with bytes: a new file in the same folder, written,
// flushed, given what the old file had (on POSIX its owner and group where
// permitted, mode, ACL and extended attributes; on Windows ReplaceFileW keeps
// its security, attributes and streams, except under Wine, whose
// ReplaceFileW is not one step) and its hidden attribute (added with
// Hidden::set), then put in its place in one step. On any failure the old
// file stays as it was and the new one is removed. A file that may not be
// written, or that is not a regular file, is refused; so is a file marked
// read-only, even for a process that could write it all the same (root). A symbolic link keeps
// pointing at the replaced file; one that points at nothing gets the file
// created where it points, when that folder exists.
FileResult<> commit(const std::filesystem::path& file, std::string_view bytes, Hidden hidden);

// An open file of the platform: a descriptor on POSIX, a HANDLE on Windows.
#ifdef _WIN32
using Handle = void*;
inline constexpr Handle noHandle = nullptr;
#else
using Handle = int;
inline constexpr Handle noHandle = -1;
#endif

// An exclusive lock on the side file "<file>.lock", held until destroyed.
// The side file is created hidden and is never removed. A lock had on a side
// file that was deleted or replaced meanwhile is let go, and the file now at
// the path is locked instead. Windows lets nobody delete the side file while
// it is open; on POSIX, where anyone may, the catalogue itself is locked too,
// so that a change that locked a new side file still waits for the change
// that holds the catalogue.
class Lock {
  public:
    Lock(Lock&& other) noexcept
        : side_(std::exchange(other.side_, noHandle)),
          catalogue_(std::exchange(other.catalogue_, noHandle)) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock();

  private:
    friend FileResult<Lock> lock(const std::filesystem::path&, int);
    Lock(Handle side, Handle catalogue) : side_(side), catalogue_(catalogue) {}
    Handle side_;
    Handle catalogue_;
};

// The side file that lock() locks.
std::filesystem::path lockFileOf(const std::filesystem::path& file);

// A lock not had within patienceMs milliseconds fails with EBUSY.
FileResult<Lock> lock(const std::filesystem::path& file, int patienceMs = 2000);

// Removes new versions of the file left behind by a process that died while
// writing one, beside the file and, where the file is a symbolic link, beside
// the file it points to. Run it while holding the lock, so no live writer
// loses its own. Nothing is removed while the file itself is missing: a new
// version may then be all that is left of it.
void removeLeftovers(const std::filesystem::path& file);

// True for the name of such a leftover of file: "<name>.<pid>-<number>.tmp".
bool isLeftover(const std::filesystem::path& file, const std::filesystem::path& candidate);

// Gives the file from the name to, in one step, unless something already
// has that name: nothing is ever replaced (code EEXIST then). A file that
// another program holds open is waited for briefly on Windows.
FileResult<> renameNew(const std::filesystem::path& from, const std::filesystem::path& to);

std::filesystem::path executableDirectory();

// The file a path leads to, each symbolic link followed; empty where there is
// none or it cannot be told. Asked of the file itself, not of the path's
// attributes: Wine shows a Unix symbolic link as the file it leads to.
std::filesystem::path realFileOf(const std::filesystem::path& file);

// The folder that holds file; "." for a bare name.
std::filesystem::path folderOf(const std::filesystem::path& file);

// The seam under every call above.
namespace seam {

enum class Call {
    open,
    read,
    write,
    fsync,
    close,
    rename,
    unlink,
    stat,
    chmod,
    lock,
    chown,
    xattr
};

// Answers each call: 0 lets it run, an errno value fails it, shortWrite makes
// a write store only part of its bytes.
inline constexpr int shortWrite = -1;

struct Hooks {
    std::function<int(Call)> fail;
    // Attributes of an open file, FAT's on POSIX and the file's own on
    // Windows, which share their low bits (0x02 is hidden); nonzero return
    // is an errno.
    std::function<int(Handle file, std::uint32_t& attributes)> getAttributes;
    std::function<int(Handle file, std::uint32_t attributes)> setAttributes;
};

// The hooks in force; tests replace members and restore them with reset().
Hooks& hooks();
void reset();

// The real calls of this platform, defined by its half of the file layer.
Hooks defaults();

// Asks the hooks about a call; true, with errno set, when it is to fail.
bool injected(Call call);

inline constexpr std::uint32_t hiddenAttribute = 0x02;

}  // namespace seam

}  // namespace quillory::files
