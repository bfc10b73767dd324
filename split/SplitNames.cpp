/*
 * Derives the split package's names from the source image path: its file name minus the last
 * extension names a folder inside the output folder, and that name repeated inside it is the base
 * path that pack part files extend.
 */
#include "split/SplitNames.h"

#include "platform/FileSystem.h"

SplitNames MakeSplitNames(const std::string& sourcePath, const std::string& outputFolder) {
    SplitNames n;
    n.imageName = FileNameOf(sourcePath);
    // Only the last extension goes: "map.v2.tif" gives "map.v2", and a name without a dot stays
    // whole.
    const size_t dot = n.imageName.find_last_of('.');
    if (dot != std::string::npos) n.imageName.erase(dot);
    n.imageDir = outputFolder + kPathSeparator + n.imageName;
    n.basePath = n.imageDir + kPathSeparator + n.imageName;
    return n;
}

std::string PackPartPath(const std::string& basePath, int32_t part) {
    return FormatText("%s.part%d.pack", basePath.c_str(), part);
}

std::string PackFilePath(const std::string& basePath, int32_t partIndex) {
    // Part 1 keeps the plain ".pack" name; part 3 becomes "<base>.part3.pack".
    return partIndex == 1 ? basePath + ".pack" : PackPartPath(basePath, partIndex);
}

std::string TileFilePath(const std::string& dir, int32_t row, int32_t column,
                         const char* extension) {
    // Row 4, column 7 with ".jpg" gives "4x7.jpg" inside dir.
    return dir + kPathSeparator + FormatText("%dx%d", row, column) + extension;
}
