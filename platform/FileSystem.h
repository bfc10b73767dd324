#pragma once
// File-system queries and changes; every call reports success as a boolean.

#include <cstdint>
#include <string>

// Separator used for every join and split of a path on this platform.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

bool PathExists(const std::string& path);  // file or directory of that name exists
bool PathIsDirectory(const std::string& path);
bool CreateOneDirectory(const std::string& path);  // one level; fails when it exists already
bool DeleteFilePath(const std::string& path);      // files only
// Renames; never replaces an existing target.
bool MoveFilePath(const std::string& from, const std::string& to);
// Renames a file over an existing one in a single step (readers see the old or the new file,
// never a part of one).
bool ReplaceFilePath(const std::string& from, const std::string& to);

// Pushes a folder's entries (a rename, a new or removed file) to the disk.
bool SyncFolder(const std::string& folder);
// True when new files can be made in the folder (permissions and a read-only mount).
bool FolderIsWritable(const std::string& folder);
// Bytes free for an ordinary user on the file system holding path; -1 when unknown.
int64_t FreeBytesAt(const std::string& path);

// An exclusive advisory lock on a file or folder, held while the object lives. The operating
// system drops it when the process ends in any way, so a crash never leaves it behind.
class CPathLock {
public:
    CPathLock() = default;
    ~CPathLock() { Release(); }
    CPathLock(const CPathLock&) = delete;
    CPathLock& operator=(const CPathLock&) = delete;
    // False at once when another holder has it, or when path cannot be opened.
    bool TryAcquire(const std::string& path);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// folder + separator + name (exactly one separator between them).
std::string JoinPath(const std::string& folder, const std::string& name);
// Part after the last separator.
std::string FileNameOf(const std::string& path);
// Part before the last separator; empty when there is none.
std::string FolderOf(const std::string& path);
