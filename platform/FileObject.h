#pragma once
// A file handle with the open modes the package, correction and GCP writers rely on.
// Failure to open is a result, never an exception.

#include <cstdint>
#include <string>

struct stat;

class CFileObject {
public:
    // Open flags, combinable with |.
    enum : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyNone = 0x0040,   // shared read: others may read and write meanwhile
        modeCreate = 0x1000,      // create; truncates an existing file unless modeNoTruncate
        modeNoTruncate = 0x2000,  // with modeCreate: keep the contents of an existing file
        // The name must not be a symbolic link: a link planted in a shared folder would make
        // a write land outside it. Opening such a name fails (errno ELOOP).
        modeNoFollow = 0x4000,
    };
    enum SeekOrigin { begin = 0, current = 1, end = 2 };

    CFileObject() = default;
    ~CFileObject();
    CFileObject(const CFileObject&) = delete;
    CFileObject& operator=(const CFileObject&) = delete;

    // Only regular files are opened for reading alone: a FIFO or a device named as a file
    // would block the open or never end (errno EINVAL then). Opening never waits for a
    // writer or reader at the other end of a FIFO.
    bool Open(const std::string& path, uint32_t flags);
    // A read-write scratch file in folder that no name leads to, so that nothing of it is
    // left once it is closed or the process is killed. Where the file system cannot make a
    // file without a name, it is made as path (any file or link there removed first) and its
    // name removed at once.
    bool OpenScratch(const std::string& folder, const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Returns the new position, or -1 on failure.
    int64_t Seek(int64_t offset, SeekOrigin origin);
    int64_t GetPosition() const;
    // Reads up to count bytes; returns the number read (0 at the end or on failure).
    uint32_t Read(void* buffer, uint32_t count);
    // Writes all count bytes; false when any could not be written (a full disk).
    bool Write(const void* buffer, uint32_t count);
    // -1 on failure.
    int64_t GetLength() const;
    // Truncates or extends, then moves the position to the new end.
    bool SetLength(int64_t length);
    // Pushes the written bytes to the disk; false when they could not be kept (a full disk, an
    // I/O error): the bytes must then not be relied on.
    bool Flush();
    const std::string& GetFilePath() const { return path_; }
    // fstat of the open file; false when closed.
    bool Stat(struct stat* st) const;

private:
    int fd_ = -1;
    std::string path_;
};

// Reads the whole regular file at path into *text when it holds at most maxBytes. False with
// *why (in the current language, naming the file) when it is missing, not a regular file,
// larger than maxBytes, or cannot be read. Never blocks on a FIFO.
bool ReadWholeFile(const std::string& path, int64_t maxBytes, std::string* text, std::string* why,
                   uint32_t extraFlags = 0);

// Writes all of bytes, in pieces small enough for one Write each.
bool WriteAllBytes(CFileObject& file, const std::string& bytes);
// The length of the file at path in bytes; -1 when it cannot be opened for reading.
int64_t FileLength(const std::string& path);

// Sets aside room for bytes of the file at path beyond what it holds now, without changing
// its length, so that writing that much later cannot meet a full disk. Where the file system
// cannot set room aside, the free space is checked instead. False when there is not enough.
bool ReserveFileSpace(const std::string& path, uint64_t bytes);
// Gives back the room ReserveFileSpace set aside beyond the file's end.
void ReleaseUnusedFileSpace(const std::string& path);

enum class ReplaceOutcome { Written, Failed, NoTemporary };
// Gives path the contents bytes without ever leaving it cut short: the bytes go to
// temporaryPath, reach the disk, and only then take path's place (and the folder, which
// records the change of name, reaches the disk too). Whatever has temporaryPath's name before
// (a file left by a crash, a symbolic link planted there) is removed, never written through.
// NoTemporary: the temporary file could not be created (path is untouched); Failed: writing or
// replacing failed (path is untouched, the temporary file removed). On failure errno tells why.
ReplaceOutcome WriteFileReplacing(const std::string& path, const std::string& temporaryPath,
                                  const std::string& bytes);

// Rewrites the existing file at path with bytes in place, without creating a file: for a
// small file on a full disk, where WriteFileReplacing finds no room for its temporary file
// while the file's own block can take the new bytes. False when path does not exist or the
// bytes could not be written and flushed.
bool OverwriteFileInPlace(const std::string& path, const std::string& bytes);
