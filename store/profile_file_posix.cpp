// The file layer on POSIX: open file description locks, rename and a
// folder fsync, FAT attributes through their ioctl, and what the old file had
// (owner, mode, ACL, extended attributes) carried over to the new one.
#include "store/profile_file.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <stdio.h>  // renameat2
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>  // also the clock and durations: <chrono> itself holds a text GBK cannot
#include <vector>

namespace quillory::files {
namespace seam {
namespace {

int realGetAttributes(Handle fd, std::uint32_t& attributes) {
    __u32 a = 0;
    if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &a) != 0) return errno;
    attributes = a;
    return 0;
}

int realSetAttributes(Handle fd, std::uint32_t attributes) {
    __u32 a = attributes;
    return ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &a) == 0 ? 0 : errno;
}

}  // namespace

Hooks defaults() {
    return Hooks{[](Call) { return 0; }, realGetAttributes, realSetAttributes};
}

}  // namespace seam

namespace {

using seam::Call;
using seam::injected;

// Every open is non-blocking: a pipe or a device must never hold the program
// up. On a regular file the flag changes nothing.
int sysOpen(const std::filesystem::path& p, int flags, mode_t mode = 0) {
    if (injected(Call::open)) return -1;
    return ::open(p.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
}

ssize_t sysRead(int fd, char* buffer, size_t n) {
    if (injected(Call::read)) return -1;
    return ::read(fd, buffer, n);
}

ssize_t sysWrite(int fd, const char* data, size_t n) {
    int e = seam::hooks().fail(Call::write);
    if (e > 0) {
        errno = e;
        return -1;
    }
    if (e == seam::shortWrite && n > 1) n /= 2;
    return ::write(fd, data, n);
}

int sysFsync(int fd) {
    return injected(Call::fsync) ? -1 : ::fsync(fd);
}
int sysClose(int fd) {
    if (injected(Call::close)) {
        ::close(fd);  // the descriptor is gone either way, as after a real failure
        return -1;
    }
    return ::close(fd);
}
int sysRename(const std::filesystem::path& from, const std::filesystem::path& to) {
    return injected(Call::rename) ? -1 : ::rename(from.c_str(), to.c_str());
}
int sysUnlink(const std::filesystem::path& p) {
    return injected(Call::unlink) ? -1 : ::unlink(p.c_str());
}
int sysFstat(int fd, struct stat& st) {
    return injected(Call::stat) ? -1 : ::fstat(fd, &st);
}
// The path's own entry when follow is false (a symbolic link itself).
int sysStat(const std::filesystem::path& p, struct stat& st, bool follow) {
    if (injected(Call::stat)) return -1;
    return follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
}
int sysFchmod(int fd, mode_t mode) {
    return injected(Call::chmod) ? -1 : ::fchmod(fd, mode);
}
int sysFchown(int fd, uid_t owner, gid_t group) {
    return injected(Call::chown) ? -1 : ::fchown(fd, owner, group);
}
ssize_t sysListXattr(int fd, char* names, size_t size) {
    return injected(Call::xattr) ? -1 : ::flistxattr(fd, names, size);
}
ssize_t sysGetXattr(int fd, const char* name, void* value, size_t size) {
    return injected(Call::xattr) ? -1 : ::fgetxattr(fd, name, value, size);
}
int sysSetXattr(int fd, const char* name, const void* value, size_t size) {
    return injected(Call::xattr) ? -1 : ::fsetxattr(fd, name, value, size, 0);
}
// An exclusive lock on length bytes from start (0: to the end, and beyond).
int sysLock(int fd, off_t start, off_t length) {
    if (injected(Call::lock)) return -1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &fl);
}
void unlock(int fd, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

// Files of 1 GiB and more are refused rather than half understood.
constexpr off_t maximumSize = off_t(1) << 30;

FileError error(Step step, int code, const std::filesystem::path& file,
                Object object = Object::regular) {
    return FileError{step, code, file, object};
}

Object objectOf(mode_t mode) {
    if (S_ISREG(mode)) return Object::regular;
    if (S_ISDIR(mode)) return Object::folder;
    if (S_ISFIFO(mode)) return Object::pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return Object::device;
    if (S_ISSOCK(mode)) return Object::socket;
    return Object::unknown;
}

// The refusal of something that is not a regular file.
FileError notAFile(Step step, const std::filesystem::path& file, mode_t mode) {
    const Object object = objectOf(mode);
    return error(step, object == Object::folder ? EISDIR : EINVAL, file, object);
}

// A failed open, told apart: a folder opened for writing, or a name that is
// a symbolic link to a place that does not exist.
FileError openFailure(Step step, int code, const std::filesystem::path& file, bool throughLink) {
    if (code == EISDIR) return error(step, code, file, Object::folder);
    if (code == ENOENT && throughLink) return error(step, code, file, Object::danglingLink);
    return error(step, code, file);
}

// Where a path leads, each symbolic link followed: the end's path, whether a
// link was followed, and whether the end exists (with its stat).
struct Place {
    std::filesystem::path path;
    bool throughLink = false;
    bool exists = false;
    struct stat st {};
};

FileResult<Place> follow(const std::filesystem::path& file, Step step) {
    Place place{file};
    for (int links = 0;; ++links) {
        if (sysStat(place.path, place.st, false) != 0) {
            if (errno == ENOENT) return place;
            return error(step, errno, file);
        }
        if (!S_ISLNK(place.st.st_mode)) {
            place.exists = true;
            return place;
        }
        if (links == 40) return error(step, ELOOP, file);  // the kernel's own limit
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(place.path, ec);
        if (ec) return error(step, ec.value(), file);
        place.path = target.is_absolute() ? target : place.path.parent_path() / target;
        place.throughLink = true;
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = sysWrite(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// Errors of an extended attribute that mean this one is not to be had or
// given here (not permitted, not supported, gone meanwhile): it is skipped.
bool skippable(int e) {
    return e == EPERM || e == EACCES || e == ENOTSUP || e == ENODATA || e == EINVAL || e == E2BIG ||
           e == ERANGE;
}

// The value of an extended attribute; false with errno on failure.
bool attributeValue(int fd, const char* name, std::string& value) {
    for (size_t size = 256;; size *= 4) {
        value.resize(size);
        ssize_t n = sysGetXattr(fd, name, value.data(), value.size());
        if (n >= 0) {
            value.resize(size_t(n));
            return true;
        }
        if (errno != ERANGE || size > (size_t(1) << 24)) return false;
    }
}

// The names of the file's extended attributes, each ending in NUL.
bool attributeNames(int fd, std::string& names) {
    for (size_t size = 1024;; size *= 4) {
        names.resize(size);
        ssize_t n = sysListXattr(fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(size_t(n));
            return true;
        }
        if (errno != ERANGE || size > (size_t(1) << 24)) return false;
    }
}

// Gives the new file what the old one had: owner and group where this
// process may give them, mode, and every extended attribute it may copy,
// the access ACL last, as it also sets the mode's group bits. 0 or an errno.
int carryOver(int old, const struct stat& st, int fresh) {
    if (sysFchown(fresh, st.st_uid, st.st_gid) != 0) {
        if (errno != EPERM && errno != EINVAL) return errno;
        // Not the owner's to give away: the group, where it is one of ours.
        if (sysFchown(fresh, uid_t(-1), st.st_gid) != 0 && errno != EPERM && errno != EINVAL)
            return errno;
    }
    if (sysFchmod(fresh, st.st_mode & 07777) != 0) return errno;
    std::string names;
    if (!attributeNames(old, names)) return skippable(errno) ? 0 : errno;
    constexpr std::string_view acl = "system.posix_acl_access";
    std::vector<std::string_view> order;
    bool hasAcl = false;
    for (size_t at = 0; at < names.size();) {
        const size_t end = names.find('\0', at);
        const std::string_view name(names.data() + at,
                                    (end == names.npos ? names.size() : end) - at);
        at = end == names.npos ? names.size() : end + 1;
        if (name.empty()) continue;
        if (name == acl) {
            hasAcl = true;
        } else {
            order.push_back(name);
        }
    }
    if (hasAcl) order.push_back(acl);
    std::string value;
    for (std::string_view name : order) {
        const std::string n(name);
        if (!attributeValue(old, n.c_str(), value)) {
            if (skippable(errno)) continue;
            return errno;
        }
        if (sysSetXattr(fresh, n.c_str(), value.data(), value.size()) != 0 && !skippable(errno))
            return errno;
    }
    return 0;
}

std::filesystem::path leftoverName(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    std::string name = file.filename().string();
    name += '.';
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(salt ^ counter.fetch_add(1));
    name += ".tmp";
    return file.parent_path() / name;
}

// The same file: device and inode. A file that has no name any more is
// never the one at a path.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

FileResult<Snapshot> readWhole(const std::filesystem::path& file) {
    // What the path holds is looked at before it is opened: opening a device
    // may do something, and a pipe may never give an end.
    struct stat st {};
    if (sysStat(file, st, true) != 0) {
        if (errno == ENOENT) return Snapshot{};
        return error(Step::read, errno, file);
    }
    if (!S_ISREG(st.st_mode)) return notAFile(Step::read, file, st.st_mode);
    int fd = sysOpen(file, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT) return Snapshot{};
        return openFailure(Step::read, errno, file, false);
    }
    auto fail = [&](FileError e) {
        ::close(fd);
        return e;
    };
    // Whatever was put at the path meanwhile is looked at again.
    if (sysFstat(fd, st) != 0) return fail(error(Step::read, errno, file));
    if (!S_ISREG(st.st_mode)) return fail(notAFile(Step::read, file, st.st_mode));
    if (st.st_size >= maximumSize) return fail(error(Step::read, EFBIG, file));
    Snapshot snapshot{true, {}};
    snapshot.bytes.resize(size_t(st.st_size) + 1);
    size_t used = 0;
    for (;;) {
        if (used == snapshot.bytes.size()) snapshot.bytes.resize(used * 2);
        ssize_t n = sysRead(fd, snapshot.bytes.data() + used, snapshot.bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(error(Step::read, errno, file));
        }
        if (n == 0) break;
        used += size_t(n);
        if (used >= size_t(maximumSize)) return fail(error(Step::read, EFBIG, file));
    }
    ::close(fd);
    snapshot.bytes.resize(used);
    return snapshot;
}

FileResult<> commit(const std::filesystem::path& link, std::string_view bytes, Hidden hidden) {
    // A catalogue reached through a symbolic link is replaced where it lies;
    // one whose link points at nothing yet is created there.
    auto place = follow(link, Step::write);
    if (!place) return place.error();
    const std::filesystem::path file = place.value().path;
    const bool throughLink = place.value().throughLink;
    if (place.value().exists && !S_ISREG(place.value().st.st_mode))
        return notAFile(Step::write, link, place.value().st.st_mode);
    // A file its owner may not write is read-only for everyone: root, who
    // could write it all the same, respects that as its owner's run would.
    if (place.value().exists && (place.value().st.st_mode & S_IWUSR) == 0)
        return error(Step::write, EACCES, link, Object::readOnly);

    // The old file is opened for writing so that a file the user may not
    // change is refused, not replaced behind its back; it stays open until
    // what it has is carried over.
    int old = sysOpen(file, O_RDWR);
    struct stat st {};
    if (old >= 0) {
        if (sysFstat(old, st) != 0) {
            int e = errno;
            ::close(old);
            return error(Step::write, e, link);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(old);
            return notAFile(Step::write, link, st.st_mode);
        }
    } else if (errno != ENOENT) {
        return openFailure(Step::write, errno, link, false);
    }
    std::uint32_t attributes = 0;
    const bool haveAttributes = old >= 0 && seam::hooks().getAttributes(old, attributes) == 0;

    const auto fresh = leftoverName(file);
    int fd = sysOpen(fresh, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        int e = errno;
        if (old >= 0) ::close(old);
        return openFailure(Step::write, e, link, throughLink);
    }
    auto fail = [&](int e, int openFd) {
        if (openFd >= 0) ::close(openFd);
        if (old >= 0) ::close(old);
        sysUnlink(fresh);
        return error(Step::write, e, link);
    };
    if (!writeAll(fd, bytes)) return fail(errno, fd);
    if (old >= 0) {
        if (int e = carryOver(old, st, fd); e != 0) return fail(e, fd);
        ::close(old);
        old = -1;
    }
    // Attributes are best effort: most file systems have none.
    if (hidden == Hidden::set) attributes |= seam::hiddenAttribute;
    if (haveAttributes || hidden == Hidden::set) seam::hooks().setAttributes(fd, attributes);
    if (sysFsync(fd) != 0) return fail(errno, fd);
    if (sysClose(fd) != 0) return fail(errno, -1);
    int folder = sysOpen(folderOf(file), O_RDONLY | O_DIRECTORY);
    if (folder < 0) return fail(errno, -1);
    if (sysRename(fresh, file) != 0) return fail(errno, folder);
    // The new version is in place; a failed flush of the folder cannot undo
    // that, so it is not reported as a failure of the change.
    sysFsync(folder);
    ::close(folder);
    return {};
}

Lock::~Lock() {
    if (catalogue_ != noHandle) ::close(catalogue_);
    if (side_ != noHandle) ::close(side_);
}

namespace {

using Clock = std::chrono::steady_clock;

enum class Waited { had, late, failed };

// Waits for a lock on the range until the deadline; failed leaves errno.
Waited waitForRange(int fd, off_t start, off_t length, Clock::time_point deadline) {
    while (sysLock(fd, start, length) != 0) {
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return Waited::failed;
        if (Clock::now() >= deadline) return Waited::late;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Waited::had;
}

// The side file's lock is its bytes up to the gate. A waiter holds the gate
// while it waits, so that the holder, done, cannot take the lock straight
// back: the waiter has it next. (Copies that lock the whole file exclude
// both.)
constexpr off_t gate = off_t(1) << 40;

Waited waitForLock(int fd, Clock::time_point deadline) {
    Waited waited = waitForRange(fd, gate, 1, deadline);
    if (waited != Waited::had) return waited;
    waited = waitForRange(fd, 0, gate, deadline);
    const int e = errno;
    unlock(fd, gate, 1);
    errno = e;
    return waited;
}

// True when fd is the file now at the path; false, with errno 0, when another
// file (or none) is there; false with errno when that cannot be told.
bool stillThere(int fd, const std::filesystem::path& path) {
    struct stat mine {
    }, there{};
    if (sysFstat(fd, mine) != 0) return false;
    if (sysStat(path, there, true) != 0) {
        if (errno != ENOENT) return false;
        errno = 0;
        return false;
    }
    errno = 0;
    return sameFile(mine, there);
}

// The side file opened, made where it is missing; a negative descriptor
// with the error otherwise.
FileResult<int> openSide(const std::filesystem::path& side) {
    auto place = follow(side, Step::lock);
    if (!place) return place.error();
    const auto& p = place.value();
    if (p.exists && !S_ISREG(p.st.st_mode)) return notAFile(Step::lock, side, p.st.st_mode);
    bool created = true;
    int fd = -1;
    // Made new, or opened as it is; one deleted in between is made again.
    for (int attempts = 0; fd < 0 && attempts < 100; ++attempts) {
        created = true;
        fd = sysOpen(p.path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) break;
        created = false;
        fd = sysOpen(p.path, O_RDWR);
        if (fd < 0 && errno != ENOENT) break;
    }
    if (fd < 0) return openFailure(Step::lock, errno, side, p.throughLink);
    struct stat st {};
    if (sysFstat(fd, st) != 0) {
        int e = errno;
        ::close(fd);
        return error(Step::lock, e, side);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return notAFile(Step::lock, side, st.st_mode);
    }
    if (created) seam::hooks().setAttributes(fd, seam::hiddenAttribute);
    return fd;
}

}  // namespace

FileResult<Lock> lock(const std::filesystem::path& file, int patienceMs) {
    const auto side = lockFileOf(file);
    const auto deadline = Clock::now() + std::chrono::milliseconds(patienceMs);
    int fd = -1;
    for (;;) {
        auto opened = openSide(side);
        if (!opened) return opened.error();
        fd = opened.value();
        switch (waitForLock(fd, deadline)) {
            case Waited::had:
                break;
            case Waited::late:
                ::close(fd);
                return error(Step::lock, EBUSY, file);
            case Waited::failed: {
                int e = errno;
                ::close(fd);
                return error(Step::lock, e, side);
            }
        }
        // The side file may have been deleted or replaced while this process
        // waited: a lock on a file that is no longer there keeps nobody out.
        if (stillThere(fd, side)) break;
        const int e = errno;
        ::close(fd);
        if (e != 0) return error(Step::lock, e, side);
    }
    // The catalogue as it is now, locked too, so that even a change that
    // holds another side file (the one there was before a deletion) keeps
    // this one out until it has replaced the catalogue. Where it cannot be
    // opened for writing there is no change to guard: reading and committing
    // report why.
    int held = -1;
    for (;;) {
        struct stat st {};
        if (sysStat(file, st, true) != 0 || !S_ISREG(st.st_mode)) break;
        int cfd = sysOpen(file, O_RDWR);
        if (cfd < 0) break;
        if (sysFstat(cfd, st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(cfd);
            break;
        }
        const Waited waited = waitForRange(cfd, 0, 0, deadline);
        if (waited == Waited::late) {
            ::close(cfd);
            ::close(fd);
            return error(Step::lock, EBUSY, file);
        }
        if (waited == Waited::failed) {
            int e = errno;
            ::close(cfd);
            if (e == ENOLCK) break;  // a file system without such locks: the side file's must do
            ::close(fd);
            return error(Step::lock, e, file);
        }
        if (stillThere(cfd, file)) {
            held = cfd;
            break;
        }
        const int e = errno;
        ::close(cfd);
        if (e != 0) {
            ::close(fd);
            return error(Step::lock, e, file);
        }
    }
    return Lock(fd, held);
}

FileResult<> renameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (injected(Call::rename)) return error(Step::write, errno, from);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // A file system that cannot rename without replacing (some network and
    // FUSE ones): a second name made new, then the first one removed.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return error(Step::write, errno, from);
    if (::link(from.c_str(), to.c_str()) != 0) return error(Step::write, errno, from);
    if (sysUnlink(from) != 0) {
        const int e = errno;
        ::unlink(to.c_str());
        return error(Step::write, e, from);
    }
    return {};
}

std::filesystem::path realFileOf(const std::filesystem::path& file) {
    std::error_code ec;
    auto real = std::filesystem::canonical(file, ec);
    return ec ? std::filesystem::path() : real;
}

std::filesystem::path executableDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace quillory::files
