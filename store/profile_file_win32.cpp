// The file layer on Windows, on the W functions: a read that shares the file
// with everyone, a new file put in the old one's place with ReplaceFileW
// (MoveFileExW where there is no old one), LockFileEx on a side file that
// cannot be deleted while it is open, and the file's own attributes.
#include "store/profile_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace quillory::files {
namespace {

// The errno value the rest of the store understands for a Windows error.
int errnoFor(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_PRIVILEGE_NOT_HELD:
            return EPERM;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
        case ERROR_USER_MAPPED_FILE:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
            return EBUSY;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return EINVAL;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

// The attributes a program may give a file; FILE_ATTRIBUTE_NORMAL stands for
// none of them, as 0 means "leave them as they are" to SetFileInformationByHandle.
constexpr DWORD settableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD attributesToGive(std::uint32_t attributes) {
    const DWORD a = attributes & settableAttributes;
    return a != 0 ? a : FILE_ATTRIBUTE_NORMAL;
}

// The attributes CreateFileW takes for a new file.
DWORD attributesToCreateWith(std::uint32_t attributes) {
    const DWORD a =
        attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE);
    return a != 0 ? a : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

namespace seam {
namespace {

int realGetAttributes(Handle file, std::uint32_t& attributes) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return errnoFor(GetLastError());
    attributes = info.dwFileAttributes;
    return 0;
}

int realSetAttributes(Handle file, std::uint32_t attributes) {
    FILE_BASIC_INFO info{};  // times of 0 stay as they are
    info.FileAttributes = attributesToGive(attributes);
    return SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info)
               ? 0
               : errnoFor(GetLastError());
}

}  // namespace

Hooks defaults() {
    return Hooks{[](Call) { return 0; }, realGetAttributes, realSetAttributes};
}

}  // namespace seam

namespace {

using seam::Call;
using seam::injected;

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool lastErrorAsErrno() {
    errno = errnoFor(GetLastError());
    return false;
}

// Another process that has the file open (an editor, a virus scanner, a
// reader at the moment of a replacement) makes an open or a replacement fail
// for a moment; such a call is tried again for about a second.
constexpr ULONGLONG holderPatienceMs = 1000;
constexpr DWORD holderRetryMs = 10;

template <class Attempt>
bool retriedWhileHeld(Attempt&& attempt, bool accessDeniedToo) {
    const ULONGLONG deadline = GetTickCount64() + holderPatienceMs;
    for (;;) {
        if (attempt()) return true;
        const DWORD e = GetLastError();
        const bool held =
            e == ERROR_SHARING_VIOLATION || (accessDeniedToo && e == ERROR_ACCESS_DENIED);
        if (!held || GetTickCount64() >= deadline) {
            errno = errnoFor(e);
            return false;
        }
        Sleep(holderRetryMs);
    }
}

// noHandle on failure. existed, when given, tells whether OPEN_ALWAYS found
// the file already there.
Handle sysOpen(const std::filesystem::path& p, DWORD access, DWORD disposition, DWORD flags,
               DWORD share = shareAll, bool* existed = nullptr) {
    if (injected(Call::open)) return noHandle;
    HANDLE h = INVALID_HANDLE_VALUE;
    // The handles are not inherited: security attributes are left out.
    const bool opened = retriedWhileHeld(
        [&] {
            h = CreateFileW(p.c_str(), access, share, nullptr, disposition, flags, nullptr);
            if (existed != nullptr) *existed = GetLastError() == ERROR_ALREADY_EXISTS;
            return h != INVALID_HANDLE_VALUE;
        },
        false);
    return opened ? h : noHandle;
}

bool sysRead(Handle h, char* buffer, DWORD n, DWORD& got) {
    if (injected(Call::read)) return false;
    return ReadFile(h, buffer, n, &got, nullptr) || lastErrorAsErrno();
}

bool sysWrite(Handle h, const char* data, DWORD n, DWORD& put) {
    int e = seam::hooks().fail(Call::write);
    if (e > 0) {
        errno = e;
        return false;
    }
    if (e == seam::shortWrite && n > 1) n /= 2;
    return WriteFile(h, data, n, &put, nullptr) || lastErrorAsErrno();
}

bool sysFlush(Handle h) {
    if (injected(Call::fsync)) return false;
    return FlushFileBuffers(h) || lastErrorAsErrno();
}

bool sysClose(Handle h) {
    if (injected(Call::close)) {
        CloseHandle(h);  // the handle is gone either way, as after a real failure
        return false;
    }
    return CloseHandle(h) || lastErrorAsErrno();
}

// The new version moved to the file's name, over whatever is there.
bool sysMove(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A target that another process holds open, even with FILE_SHARE_DELETE,
    // cannot be replaced until it is closed: sharing violation or access denied.
    return retriedWhileHeld(
        [&] {
            return MoveFileExW(from.c_str(), to.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        },
        true);
}

// Wine's ReplaceFileW moves the old file away and only then moves the new one
// in, keeping nothing of the old one: a crash in between leaves no file at
// all. Its MoveFileExW is one rename, as on POSIX.
bool onWine() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

enum class Replaced { done, failed, oldGone };

// The new version put in the old one's place: with ReplaceFileW, which keeps
// the old one's security, attributes and streams. Where ReplaceFileW cannot
// work (no old file, a file system that does not support it, Wine) the new
// version is moved there instead. oldGone: the old file was removed but the
// new version could not take its name; the new version is then all there is,
// and must be kept.
Replaced sysReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                    bool oldExists) {
    if (injected(Call::rename)) return Replaced::failed;
    if (!oldExists || onWine()) return sysMove(from, to) ? Replaced::done : Replaced::failed;
    DWORD error = ERROR_SUCCESS;
    const bool replaced = retriedWhileHeld(
        [&] {
            if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                             nullptr, nullptr)) {
                return true;
            }
            error = GetLastError();
            // The old file being removed but still held open counts as held.
            if (error == ERROR_UNABLE_TO_REMOVE_REPLACED) SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        },
        true);
    if (replaced) return Replaced::done;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_INVALID_PARAMETER:
        case ERROR_CALL_NOT_IMPLEMENTED:
            return sysMove(from, to) ? Replaced::done : Replaced::failed;
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
            if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) return Replaced::failed;
            return sysMove(from, to) ? Replaced::done : Replaced::oldGone;
        default:
            return Replaced::failed;
    }
}

bool sysUnlink(const std::filesystem::path& p) {
    if (injected(Call::unlink)) return false;
    return DeleteFileW(p.c_str()) || lastErrorAsErrno();
}

bool sysStat(Handle h, BY_HANDLE_FILE_INFORMATION& info) {
    if (injected(Call::stat)) return false;
    return GetFileInformationByHandle(h, &info) || lastErrorAsErrno();
}

enum class Locking { had, held, failed };

// An exclusive lock on length bytes from start.
Locking sysLock(Handle h, ULONGLONG start, ULONGLONG length) {
    if (injected(Call::lock)) return Locking::failed;
    OVERLAPPED at{};
    at.Offset = DWORD(start);
    at.OffsetHigh = DWORD(start >> 32);
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, DWORD(length),
                   DWORD(length >> 32), &at)) {
        return Locking::had;
    }
    if (GetLastError() == ERROR_LOCK_VIOLATION) return Locking::held;
    lastErrorAsErrno();
    return Locking::failed;
}

void unlock(Handle h, ULONGLONG start, ULONGLONG length) {
    OVERLAPPED at{};
    at.Offset = DWORD(start);
    at.OffsetHigh = DWORD(start >> 32);
    UnlockFileEx(h, 0, DWORD(length), DWORD(length >> 32), &at);
}

// Files of 1 GiB and more are refused rather than half understood.
constexpr ULONGLONG maximumSize = ULONGLONG(1) << 30;

// The side file's lock is its bytes up to the gate. A waiter holds the gate
// while it waits, so that the holder, done, cannot take the lock straight
// back: the waiter has it next. (Copies that lock the whole file exclude
// both.)
constexpr ULONGLONG gate = ULONGLONG(1) << 62;

FileError error(Step step, int code, const std::filesystem::path& file,
                Object object = Object::regular) {
    return FileError{step, code, file, object};
}

// What a path holds, as far as its attributes tell: a folder, a symbolic
// link (or other reparse point) whose target is not there, or else regular.
Object objectAt(const std::filesystem::path& p) {
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return Object::regular;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return Object::folder;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The attributes are the link's own; opening it follows it.
        HANDLE h = CreateFileW(p.c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return Object::danglingLink;
        } else {
            CloseHandle(h);
        }
    }
    return Object::regular;
}

// Whether an open file is a disk file; object tells what it is otherwise.
bool isDiskFile(Handle h, Object& object) {
    switch (GetFileType(h)) {
        case FILE_TYPE_DISK:
            return true;
        case FILE_TYPE_PIPE:
            object = Object::pipe;
            return false;
        case FILE_TYPE_CHAR:
            object = Object::device;
            return false;
        default:
            object = Object::unknown;
            return false;
    }
}

FileError notAFile(Step step, const std::filesystem::path& file, Object object) {
    return error(step, object == Object::folder ? EISDIR : EINVAL, file, object);
}

// A failed open, told apart: a folder, or a link to a place that is not there.
FileError openFailure(Step step, int code, const std::filesystem::path& file) {
    if (code == EACCES || code == ENOENT) {
        const Object object = objectAt(file);
        if (object == Object::folder) return notAFile(step, file, object);
        if (object == Object::danglingLink) return error(step, ENOENT, file, object);
    }
    return error(step, code, file);
}

bool writeAll(Handle h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD n = DWORD(std::min<size_t>(bytes.size(), size_t(1) << 30));
        DWORD put = 0;
        if (!sysWrite(h, bytes.data(), n, put)) return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(put);
    }
    return true;
}

std::filesystem::path leftoverName(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    std::wstring name = file.filename().wstring();
    name += L'.';
    name += std::to_wstring(GetCurrentProcessId());
    name += L'-';
    name += std::to_wstring(salt ^ counter.fetch_add(1));
    name += L".tmp";
    return file.parent_path() / name;
}

// The path a handle's file really has, or nothing.
std::filesystem::path finalPathOf(Handle h) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), DWORD(buffer.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n);  // n is the size it needs, terminating zero included
    }
}

}  // namespace

FileResult<Snapshot> readWhole(const std::filesystem::path& file) {
    if (objectAt(file) == Object::folder) return notAFile(Step::read, file, Object::folder);
    Handle h = sysOpen(file, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == noHandle) {
        if (errno == ENOENT) return Snapshot{};
        return openFailure(Step::read, errno, file);
    }
    auto fail = [h](FileError e) {
        CloseHandle(h);
        return e;
    };
    if (Object object{}; !isDiskFile(h, object)) return fail(notAFile(Step::read, file, object));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!sysStat(h, info)) return fail(error(Step::read, errno, file));
    const ULONGLONG size = (ULONGLONG(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size >= maximumSize) return fail(error(Step::read, EFBIG, file));
    Snapshot snapshot{true, {}};
    snapshot.bytes.resize(size_t(size) + 1);
    size_t used = 0;
    for (;;) {
        if (used == snapshot.bytes.size()) snapshot.bytes.resize(used * 2);
        DWORD got = 0;
        if (!sysRead(h, snapshot.bytes.data() + used, DWORD(snapshot.bytes.size() - used), got)) {
            return fail(error(Step::read, errno, file));
        }
        if (got == 0) break;
        used += got;
        if (used >= size_t(maximumSize)) return fail(error(Step::read, EFBIG, file));
    }
    CloseHandle(h);
    snapshot.bytes.resize(used);
    return snapshot;
}

FileResult<> commit(const std::filesystem::path& given, std::string_view bytes, Hidden hidden) {
    std::filesystem::path file = given;
    const Object at = objectAt(given);
    if (at == Object::folder) return notAFile(Step::write, given, at);
    // A link to nothing is not replaced by a file of its own name: where the
    // file belongs is the link's to say.
    if (at == Object::danglingLink) return error(Step::write, ENOENT, given, at);
    // What the old file carries over: its attributes. It is opened for
    // writing, and a read-only one is refused, so that a file the user may
    // not change is not replaced behind its back.
    std::uint32_t attributes = 0;
    bool haveAttributes = false;
    bool oldExists = false;
    if (Handle old = sysOpen(file, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_EXISTING, 0);
        old != noHandle) {
        if (Object object{}; !isDiskFile(old, object)) {
            CloseHandle(old);
            return notAFile(Step::write, given, object);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!sysStat(old, info)) {
            int e = errno;
            CloseHandle(old);
            return error(Step::write, e, given);
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            CloseHandle(old);
            return error(Step::write, EACCES, given, Object::readOnly);
        }
        // A catalogue reached through a symbolic link is replaced where it
        // lies: the file the handle opened is the one replaced. Wine shows a
        // Unix symbolic link as the file it leads to, not as a reparse point,
        // so the handle is asked whatever the path's attributes say.
        if (auto real = finalPathOf(old); !real.empty()) file = real;
        haveAttributes = seam::hooks().getAttributes(old, attributes) == 0;
        attributes &= ~std::uint32_t(FILE_ATTRIBUTE_READONLY);
        CloseHandle(old);
        oldExists = true;
    } else if (errno != ENOENT) {
        return openFailure(Step::write, errno, given);
    }
    if (hidden == Hidden::set) attributes |= seam::hiddenAttribute;

    // Created new, unshared, with the attributes it is to have.
    const auto fresh = leftoverName(file);
    Handle h = sysOpen(fresh, GENERIC_WRITE, CREATE_NEW, attributesToCreateWith(attributes), 0);
    if (h == noHandle) return openFailure(Step::write, errno, given);
    auto fail = [&](int e, Handle open) {
        if (open != noHandle) CloseHandle(open);
        sysUnlink(fresh);
        return error(Step::write, e, given);
    };
    if (!writeAll(h, bytes)) return fail(errno, h);
    // The file has its attributes from CreateFileW; they are given once more
    // through the seam's hook, where every attribute change of the layer
    // passes. Best effort, as on every platform.
    if (haveAttributes || hidden == Hidden::set) seam::hooks().setAttributes(h, attributes);
    if (!sysFlush(h)) return fail(errno, h);
    if (!sysClose(h)) return fail(errno, noHandle);
    switch (sysReplace(fresh, file, oldExists)) {
        case Replaced::done:
            return {};
        case Replaced::failed:
            return fail(errno, noHandle);
        case Replaced::oldGone:
            // The new version keeps its own name: it is all that is left.
            return error(Step::write, errno, given);
    }
    return {};
}

Lock::~Lock() {
    if (side_ == noHandle) return;
    unlock(side_, 0, gate);
    CloseHandle(side_);
}

namespace {

enum class Waited { had, late, failed };

Waited waitForRange(Handle h, ULONGLONG start, ULONGLONG length, ULONGLONG deadline) {
    for (;;) {
        switch (sysLock(h, start, length)) {
            case Locking::had:
                return Waited::had;
            case Locking::failed:
                return Waited::failed;
            case Locking::held:
                break;
        }
        if (GetTickCount64() >= deadline) return Waited::late;
        Sleep(2);
    }
}

Waited waitForLock(Handle h, ULONGLONG deadline) {
    Waited waited = waitForRange(h, gate, 1, deadline);
    if (waited != Waited::had) return waited;
    waited = waitForRange(h, 0, gate, deadline);
    const int e = errno;
    unlock(h, gate, 1);
    errno = e;
    return waited;
}

// The identity of a file: its volume's serial number and its index there.
struct FileId {
    DWORD volume;
    ULONGLONG index;
    bool operator==(const FileId&) const = default;
};

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileId{info.dwVolumeSerialNumber,
                  (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// True when h is the file now at the path; false, with errno 0, when another
// file (or none) is there; false with errno when that cannot be told.
bool stillThere(Handle h, const std::filesystem::path& path) {
    BY_HANDLE_FILE_INFORMATION mine{}, there{};
    if (!sysStat(h, mine)) return false;
    // No access asked: the file's identity only, whoever holds it open.
    HANDLE other = CreateFileW(path.c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        errno = 0;
        return false;
    }
    const bool known = sysStat(other, there);
    const int e = errno;
    CloseHandle(other);
    errno = known ? 0 : e;
    return known && idOf(mine) == idOf(there);
}

// The side file opened, made where it is missing. It is shared with readers
// and writers but not with deletion: while any copy has it open, nobody can
// delete or rename it.
FileResult<Handle> openSide(const std::filesystem::path& side) {
    const Object at = objectAt(side);
    if (at == Object::folder) return notAFile(Step::lock, side, at);
    bool existed = true;
    Handle h = sysOpen(side, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &existed);
    if (h == noHandle) return openFailure(Step::lock, errno, side);
    if (Object object{}; !isDiskFile(h, object)) {
        CloseHandle(h);
        return notAFile(Step::lock, side, object);
    }
    if (!existed) seam::hooks().setAttributes(h, seam::hiddenAttribute);
    return h;
}

}  // namespace

FileResult<Lock> lock(const std::filesystem::path& file, int patienceMs) {
    const auto side = lockFileOf(file);
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(patienceMs > 0 ? patienceMs : 0);
    for (;;) {
        auto opened = openSide(side);
        if (!opened) return opened.error();
        Handle h = opened.value();
        switch (waitForLock(h, deadline)) {
            case Waited::had:
                break;
            case Waited::late:
                CloseHandle(h);
                return error(Step::lock, EBUSY, file);
            case Waited::failed: {
                int e = errno;
                CloseHandle(h);
                return error(Step::lock, e, side);
            }
        }
        // Where the side file could be deleted or replaced all the same (a
        // program outside Windows' rules), the lock on a file no longer there
        // keeps nobody out: the one there now is locked instead.
        if (stillThere(h, side)) return Lock(h, noHandle);
        const int e = errno;
        unlock(h, 0, gate);
        CloseHandle(h);
        if (e != 0) return error(Step::lock, e, side);
    }
}

FileResult<> renameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (injected(Call::rename)) return error(Step::write, errno, from);
    // Without MOVEFILE_REPLACE_EXISTING an existing name makes it fail.
    const bool moved = retriedWhileHeld(
        [&] { return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0; }, true);
    if (!moved) return error(Step::write, errno, from);
    return {};
}

std::filesystem::path realFileOf(const std::filesystem::path& file) {
    // No access asked: the file's name only, whoever holds it open.
    HANDLE h = CreateFileW(file.c_str(), 0, shareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    auto real = finalPathOf(h);
    CloseHandle(h);
    return real;
}

std::filesystem::path executableDirectory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) {
            std::error_code ec;
            return std::filesystem::current_path(ec);
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);  // the name was cut: a longer buffer
    }
}

}  // namespace quillory::files
