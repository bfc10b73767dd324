/*
 * Derives a split export's names from a source path and an output folder, and builds the pack,
 * part and tile paths from them. The basePath that MakeSplitNames returns is the input of
 * PackFilePath, PackPartPath and ListPackParts. ListPackParts reads the folder back and keeps only
 * names that PackPartPath could have written.
 */
#include "split/package/SplitNames.h"

#include <filesystem>

#include "platform/FileSystem.h"

SplitNames MakeSplitNames(const std::string& sourcePath, const std::string& outputFolder) {
    SplitNames n;
    n.imageName = FileNameOf(sourcePath);
    const size_t dot = n.imageName.find_last_of('.');
    // Only the last dot goes: a name such as "map.v2.tif" keeps "map.v2".
    if (dot != std::string::npos) n.imageName.erase(dot);
    n.imageDir = outputFolder + kPathSeparator + n.imageName;
    n.basePath = n.imageDir + kPathSeparator + n.imageName;
    return n;
}

std::string PackPartPath(const std::string& basePath, int32_t part) {
    return FormatText("%s.part%d.pack", basePath.c_str(), part);
}

std::string PackFilePath(const std::string& basePath, int32_t partIndex) {
    // Only index 1 gives the unnumbered ".pack"; any other index, 0 and negatives included, gives
    // the numbered form.
    return partIndex == 1 ? basePath + ".pack" : PackPartPath(basePath, partIndex);
}

std::string TileFilePath(const std::string& dir, int32_t row, int32_t column,
                         const char* extension) {
    return dir + kPathSeparator + FormatText("%dx%d", row, column) + extension;
}

std::vector<std::pair<int64_t, std::string>> ListPackParts(const std::string& basePath) {
    const std::string prefix = FileNameOf(basePath) + ".part";
    const std::string suffix = ".pack";
    std::vector<std::pair<int64_t, std::string>> parts;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(FolderOf(basePath), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Skips any name that has no character between prefix and suffix, or that lacks either of
        // them.
        if (name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix))
            continue;
        const std::string digits =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        const size_t first = !digits.empty() && digits[0] == '-' ? 1 : 0;
        // An optional minus sign and at most 11 characters keep std::stoll from overflowing.
        // "-2147483648", the longest that "%d" can write, has 11.
        if (digits.size() <= first || digits.size() > 11 ||
            digits.find_first_not_of("0123456789", first) != std::string::npos)
            continue;
        const int64_t n = std::stoll(digits);
        // "%d" never writes a leading zero or "-0".
        if (std::to_string(n) == digits) parts.emplace_back(n, it->path().string());
    }
    // The list is unsorted. If the folder cannot be opened or read, the listing ends with what it
    // has found so far.
    return parts;
}
