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

private:
    int fd_ = -1;
};

// A text with %s placeholders filled in order by the given texts: the path messages of the
// file system functions.
std::string FormatPathText(const char* format, const std::string& a,
                           const std::string& b = std::string());
// Why path could not be opened, for errno `error` of the failed open: no such file, a loop
// of symbolic links, a link that is not followed, not a regular file, or the system's text.
// In the current language, naming the path.
std::string DescribeOpenFailure(const std::string& path, int error);
// True when path names a regular file (links followed). A FIFO, device, socket or folder
// named as an image or a data file is refused before anything opens it. On false errno says
// why (EINVAL: there is something, but not a regular file).
bool IsRegularFile(const std::string& path);

// The path as the system resolves it: made full against the working directory, its existing
// part resolved through symbolic links and "..", the rest tidied. "link/../map.tif" is the
// map.tif beside the link's target, as every system call sees it, not "./map.tif". On a
// loop of links or an unreadable folder the full, tidied path is given and *error set.
std::string ResolvePathAsSystem(const std::string& path, int* error = nullptr);

// folder + separator + name (exactly one separator between them).
std::string JoinPath(const std::string& folder, const std::string& name);
// Part after the last separator.
std::string FileNameOf(const std::string& path);
// Part before the last separator; empty when there is none.
std::string FolderOf(const std::string& path);
