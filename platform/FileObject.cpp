#include "platform/FileObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileSystem.h"

CFileObject::~CFileObject() { Close(); }

bool CFileObject::Open(const std::string& path, uint32_t flags) {
    Close();
    int oflags = O_CLOEXEC;
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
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

bool CFileObject::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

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
    if (!f.Open(temporaryPath, CFileObject::modeCreate | CFileObject::modeWrite))
        return ReplaceOutcome::NoTemporary;
    const bool written = WriteAllBytes(f, bytes) && f.Flush();
    f.Close();
    if (written && ReplaceFilePath(temporaryPath, path)) return ReplaceOutcome::Written;
    // The caller may want to say why: the clean-up keeps the error of the failed step.
    const int error = errno;
    DeleteFilePath(temporaryPath);
    errno = error;
    return ReplaceOutcome::Failed;
}
