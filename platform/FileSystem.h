#pragma once
// File-system queries and changes; every call reports success as a boolean.

#include <string>

// Separator used for every join and split of a path on this platform.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

bool PathExists(const std::string& path);        // file or directory of that name exists
bool PathIsDirectory(const std::string& path);
bool CreateOneDirectory(const std::string& path);  // one level; fails when it exists already
bool DeleteFilePath(const std::string& path);      // files only
// Renames; never replaces an existing target.
bool MoveFilePath(const std::string& from, const std::string& to);
// Renames a file over an existing one in a single step (readers see the old or the new file,
// never a part of one).
bool ReplaceFilePath(const std::string& from, const std::string& to);

// folder + separator + name (exactly one separator between them).
std::string JoinPath(const std::string& folder, const std::string& name);
// Part after the last separator.
std::string FileNameOf(const std::string& path);
// Part before the last separator; empty when there is none.
std::string FolderOf(const std::string& path);
