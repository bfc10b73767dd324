#include "platform/FileObject.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/TextTable.h"

CFileObject::~CFileObject() { Close(); }

bool CFileObject::OpenScratch(const std::string& folder, const std::string& path) {
    Close();
    int fd;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        fd_ = fd;
        return true;
    }
    DeleteFilePath(path);  // a file or link left there: never written through
    if (!Open(path, modeCreate | modeReadWrite | modeNoFollow)) return false;
    DeleteFilePath(path);
    return true;
}

bool CFileObject::Open(const std::string& path, uint32_t flags) {
    Close();
    int oflags = O_CLOEXEC;
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    const bool readOnly = !(flags & (modeReadWrite | modeWrite));
    // Truncation waits until the file is known to be a regular one.
    const bool truncate = (flags & modeCreate) && !(flags & modeNoTruncate);
    if (flags & modeCreate) oflags |= O_CREAT;
    if (flags & modeNoFollow) oflags |= O_NOFOLLOW;
    // Not blocking: a FIFO would otherwise hold the open until a writer (or reader) comes.
    oflags |= O_NONBLOCK;
    int fd;
    do {
        fd = ::open(path.c_str(), oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    bool usable = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    // A FIFO or socket is never a file of ours; a device is no file to read (it never ends),
    // though writing to one (/dev/null, /dev/full) is kept for whoever names it.
    if (usable &&
        (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (readOnly && !S_ISREG(st.st_mode)))) {
        usable = false;
        errno = EINVAL;
    }
    if (usable) {
        const int fl = ::fcntl(fd, F_GETFL);
        usable = fl >= 0 && ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
    }
    if (usable && truncate && S_ISREG(st.st_mode) && st.st_size > 0)
        usable = ::ftruncate(fd, 0) == 0;
    if (!usable) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

void CFileObject::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    path_.clear();
}

int64_t CFileObject::Seek(int64_t offset, SeekOrigin origin) {
    if (fd_ < 0) return -1;
    int whence = origin == begin ? SEEK_SET : origin == current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t CFileObject::GetPosition() const {
    if (fd_ < 0) return -1;
    off_t r = ::lseek(fd_, 0, SEEK_CUR);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

uint32_t CFileObject::Read(void* buffer, uint32_t count) {
    if (fd_ < 0) return 0;
    uint32_t done = 0;
    char* p = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(fd_, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

bool CFileObject::Write(const void* buffer, uint32_t count) {
    if (fd_ < 0) return false;
    uint32_t done = 0;
    const char* p = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(fd_, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

int64_t CFileObject::GetLength() const {
    if (fd_ < 0) return -1;
    struct stat st;
    if (fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CFileObject::SetLength(int64_t length) {
    if (fd_ < 0 || length < 0) return false;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return false;
    return Seek(length, begin) == length;
}

bool CFileObject::Stat(struct stat* st) const { return fd_ >= 0 && ::fstat(fd_, st) == 0; }

bool CFileObject::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool ReserveFileSpace(const std::string& path, uint64_t bytes) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && bytes > 0) {
        int r;
        do {
            r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(bytes));
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            // ENOSPC is the answer; other errors mean the file system cannot reserve.
            const bool full = errno == ENOSPC;
            const int64_t free = full ? 0 : FreeBytesAt(FolderOf(path));
            ok = !full && (free < 0 || static_cast<uint64_t>(free) >= bytes);
        }
    }
    ::close(fd);
    return ok;
}

void ReleaseUnusedFileSpace(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    // Room reserved beyond the end is given back by cutting the file to the length it has
    // (punching a hole past the end frees nothing on ext4); the length stays.
    if (fstat(fd, &st) == 0 && ::ftruncate(fd, st.st_size) != 0) {
        // Nothing lost: the reserved room stays allocated until the file is rewritten.
    }
    ::close(fd);
}

int64_t FileLength(const std::string& path) {
    CFileObject f;
    if (!f.Open(path, CFileObject::modeRead | CFileObject::shareDenyNone)) return -1;
    return f.GetLength();
}

bool ReadWholeFile(const std::string& path, int64_t maxBytes, std::string* text, std::string* why,
                   uint32_t extraFlags) {
    CFileObject f;
    if (!f.Open(path, CFileObject::modeRead | CFileObject::shareDenyNone | extraFlags)) {
        if (why) *why = DescribeOpenFailure(path, errno);
        return false;
    }
    const int64_t length = f.GetLength();
    if (length < 0 || length > maxBytes) {
        if (why)
            *why = FormatPathText(Tr(txt::kFileTooLarge), path,
                                  std::to_string(maxBytes / (1024 * 1024)));
        return false;
    }
    text->assign(static_cast<size_t>(length), '\0');
    const uint32_t got = length > 0 ? f.Read(&(*text)[0], static_cast<uint32_t>(length)) : 0;
    if (got != length) {
        if (why) *why = DescribeOpenFailure(path, errno != 0 ? errno : EIO);
        text->clear();
        return false;
    }
    return true;
}

bool WriteAllBytes(CFileObject& file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
        if (!file.Write(bytes.data() + done, n)) return false;
        done += n;
    }
    return true;
}

ReplaceOutcome WriteFileReplacing(const std::string& path, const std::string& temporaryPath,
                                  const std::string& bytes) {
    CFileObject f;
    // A name left from a crash, or a link planted there, is removed rather than written
    // through; a new file is then made under it.
    ::unlink(temporaryPath.c_str());
    if (!f.Open(temporaryPath,
                CFileObject::modeCreate | CFileObject::modeWrite | CFileObject::modeNoFollow))
        return ReplaceOutcome::NoTemporary;
    const bool written = WriteAllBytes(f, bytes) && f.Flush();
    f.Close();
    if (written && ReplaceFilePath(temporaryPath, path)) {
        SyncFolder(FolderOf(path));
        return ReplaceOutcome::Written;
    }
    const int why = errno;  // for the caller, past the clean-up
    DeleteFilePath(temporaryPath);
    errno = why;
    return ReplaceOutcome::Failed;
}

bool OverwriteFileInPlace(const std::string& path, const std::string& bytes) {
    CFileObject f;
    if (!f.Open(path, CFileObject::modeWrite)) return false;
    // Written over the old bytes first and cut to length after, so that no block is given up
    // before the new bytes have one.
    return WriteAllBytes(f, bytes) && f.SetLength(static_cast<int64_t>(bytes.size())) && f.Flush();
}
