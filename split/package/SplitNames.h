#pragma once
// Where a split export puts its files.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/FormatText.h"

struct SplitNames {
    std::string imageName;  // source file name without folder and extension
    std::string imageDir;   // outputFolder + separator + imageName
    std::string basePath;   // imageDir + separator + imageName; the package files add extensions
};

// The name is the text between the last separator and the last dot after it; a name without
// a dot is taken whole (an empty name would put hidden files into the output folder itself).
// The folder and the name are joined with one separator, as the package's configuration
// records them.
SplitNames MakeSplitNames(const std::string& sourcePath, const std::string& outputFolder);

// basePath + ".pack" for part 1 of an undivided pack; "%s.part%d.pack" for a numbered part.
std::string PackFilePath(const std::string& basePath, int32_t partIndex);
std::string PackPartPath(const std::string& basePath, int32_t part);
// The numbered parts beside basePath on disk: every name "%s.part%d.pack" can give (the sign
// and 2147483647 included), as (part number, path); in the folder's order.
std::vector<std::pair<int64_t, std::string>> ListPackParts(const std::string& basePath);

// dir + separator + "%dx%d" (row, column) + extension: the name of a tile's JPEG file and of
// the temporary GeoTIFF it is encoded through.
std::string TileFilePath(const std::string& dir, int32_t row, int32_t column,
                         const char* extension);
