/*
 * Returns the sorted file names, without their paths, of a folder's entries; a folder that cannot
 * be read gives an empty list.
 */
#include "support/FolderFiles.h"

#include <algorithm>
#include <filesystem>

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
