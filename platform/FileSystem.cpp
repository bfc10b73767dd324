/*
 * Thin POSIX wrappers that answer file-system questions or make one change each, reporting success
 * as a boolean or -1. The path helpers split and join on kPathSeparator. DescribeOpenFailure turns
 * the errno of a failed open into a translated sentence through FormatPathText. CPathLock keeps
 * one descriptor with an flock on it, so the lock lasts as long as that descriptor.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/TextTable.h"

bool PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool PathIsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateOneDirectory(const std::string& path) {
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

// lstat makes a symbolic link get removed itself, never its target; a folder is refused because
// unlink cannot remove one.
bool DeleteFilePath(const std::string& path) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool MoveFilePath(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
#ifdef RENAME_NOREPLACE
    // RENAME_NOREPLACE makes the existence check and the rename one step; EINVAL or ENOSYS mean it
    // is unavailable, and the fallback below runs.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // File systems without an atomic no-replace rename: link then unlink keeps the rule for
    // files; fall back to a checked rename for directories.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return false;
    // link fails when to exists, so a file never replaces a target; for a folder link fails and
    // the plain rename is tried.
    if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool ReplaceFilePath(const std::string& from, const std::string& to) {
    return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

bool SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    ::close(fd);
    return ok;
}

bool FolderIsWritable(const std::string& folder) {
    return PathIsDirectory(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

int64_t FreeBytesAt(const std::string& path) {
    struct statvfs st;
    if (path.empty() || ::statvfs(path.c_str(), &st) != 0) return -1;
    // f_bavail counts blocks free to unprivileged users in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000.
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

bool CPathLock::TryAcquire(const std::string& path) {
    // An object holds at most one lock: the previous one is dropped before trying.
    Release();
    int fd;
    do {
        // Read-only opening is enough for flock and works on a folder too; O_CLOEXEC keeps a
        // started program from inheriting the descriptor.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    int r;
    do {
        // LOCK_NB makes a held lock fail at once instead of waiting.
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void CPathLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the description drops the lock
        fd_ = -1;
    }
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == kPathSeparator) return folder + name;
    return folder + kPathSeparator + name;
}

std::string FileNameOf(const std::string& path) {
    size_t p = path.find_last_of(kPathSeparator);
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string FolderOf(const std::string& path) {
    size_t p = path.find_last_of(kPathSeparator);
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

std::string FormatPathText(const char* format, const std::string& a, const std::string& b) {
    std::string out;
    int used = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            // The first %s takes a and every later one b: "%s: %s" with "x", "y" gives "x: y"; a %
            // before any other character is copied as is.
            out += used++ == 0 ? a : b;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string DescribeOpenFailure(const std::string& path, int error) {
    struct stat st;
    if (error == ELOOP) {
        // O_NOFOLLOW refuses a link with the same error as a loop: tell them apart.
        struct stat target;
        // A link whose target stat can reach means the ELOOP came from refusing to follow it, not
        // from a loop.
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
            ::stat(path.c_str(), &target) == 0)
            return FormatPathText(Tr(txt::kPathIsLink), path);
        return FormatPathText(Tr(txt::kPathLinkLoop), path);
    }
    if (error == ENOENT || error == ENOTDIR) return FormatPathText(Tr(txt::kPathNoSuchFile), path);
    // These errors, or a stat showing anything but a regular file, all count as not a regular
    // file.
    if (error == EINVAL || error == EISDIR || error == ENXIO ||
        (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
        return FormatPathText(Tr(txt::kPathNotRegular), path);
    return FormatPathText(Tr(txt::kPathCannotOpen), path, std::strerror(error != 0 ? error : EIO));
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (::stat(path.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return true;
    errno = EINVAL;
    return false;
}

std::string ResolvePathAsSystem(const std::string& path, int* error) {
    if (error) *error = 0;
    if (path.empty()) return path;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec) {
        if (error) *error = ec.value();
        return path;
    }
    fs::path resolved = fs::weakly_canonical(full, ec);
    if (ec) {
        if (error) *error = ec.value();
        // The absolute path is still tidied lexically: "/a/./b/../c" becomes "/a/c".
        resolved = full.lexically_normal();
    }
    // A trailing separator survives as an empty file name: "/tmp/out/" becomes "/tmp/out", while
    // the root "/" stays.
    if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path())
        resolved = resolved.parent_path();
    return resolved.string();
}
