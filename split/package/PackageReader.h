#pragma once
// A split package read back from disk, as the field software reads it: the level file, the
// index, the pack (one file or its numbered parts), the configuration and the ".GCP" file.
// The names and layouts are the writer's (SplitNames, SplitPackage.h, SplitConfig,
// SplitPlan); nothing here writes to the package.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "split/package/SplitConfig.h"
#include "split/package/SplitNames.h"
#include "split/package/SplitPackage.h"

// The ".GCP" file: where the image lies and the pyramid's levels.
struct PackageGcp {
    double originNorth = 0;  // top-left corner
    double originEast = 0;
    int32_t height = 0;  // source size in pixels
    int32_t width = 0;
    double sizeNorth = 0;  // ground size of a source pixel: north (positive when north-up)
    double sizeEast = 0;   // and east
    int32_t tileHeight = 0;
    int32_t tileWidth = 0;
    struct Level {
        int32_t rows = 0;
        int32_t columns = 0;
        double sizeNorth = 0;  // ground size of a pixel of this level
        double sizeEast = 0;
    };
    std::vector<Level> levels;
};
// False when the file is missing or does not hold the lines it must.
bool ReadGcpFile(const std::string& path, PackageGcp* gcp);

// One record of the level file.
struct PackageLevel {
    int32_t index = 0;
    int32_t rows = 0;
    std::vector<int32_t> columns;  // one count per row
    // Index entry of each row's first tile (counting negative column counts as 0), so that a
    // tile is found without walking the records before it.
    std::vector<int64_t> rowStart;
    int64_t firstTile = 0;
    int64_t tiles = 0;
};

struct PackPart {
    std::string path;
    int64_t length = -1;  // -1: the file is missing
};

struct LoadedPackage {
    SplitNames names;

    bool levelFileFound = false;
    bool levelFileComplete = false;  // every record it announces is there
    int32_t levelCount = 0;          // as the file declares
    std::vector<PackageLevel> levels;
    int64_t levelFileTrailing = 0;  // bytes after the last record
    std::unordered_map<int32_t, size_t> levelAt;  // first record of each level index

    int64_t indexBytes = -1;  // -1: missing
    std::vector<TileIndexEntry> index;

    std::vector<PackPart> parts;  // in order; a single ".pack" or parts 1 to N
    bool divided = false;
    std::string strayPack;  // basePath + ".pack" beside numbered parts
    // The configuration's part index when no pack of this index could have reached it (every
    // part but the last holds a tile); parts are then looked for only as far as one could be.
    int64_t unreachablePartIndex = 0;
    // Where each part ends in the concatenated pack, up to the first missing part.
    std::vector<uint64_t> partEnds;

    bool configFound = false;
    bool configRead = false;
    SplitConfigState config;

    bool gcpFound = false;
    bool gcpRead = false;
    PackageGcp gcp;

    int64_t TilesInLevels() const;
    int64_t PackBytes() const;  // the lengths of the parts that exist
    // Level, row and column of index entry n by the level records; false beyond them.
    bool TilePosition(int64_t n, int32_t* level, int32_t* row, int32_t* column) const;
    // Index entry of tile (level, row, column); -1 when the level records have no such tile.
    int64_t TileNumber(int32_t level, int32_t row, int32_t column) const;
    // The JPEG bytes of index entry n, descrambled. False with a reason when the entry points
    // outside the pack or a part cannot be read.
    bool ReadTile(int64_t n, std::vector<uint8_t>* jpeg, std::string* error) const;
};

// imageDir: the package's folder (the export folder + the image name).
LoadedPackage LoadPackage(const std::string& imageDir);

// Decodes a tile's JPEG bytes into pixel-interleaved samples, as many bands as the JPEG has
// components (four stay four: no colour conversion). False with GDAL's reason when they are
// not a complete JPEG image.
bool DecodeTileJpeg(const std::vector<uint8_t>& jpeg, int32_t* width, int32_t* height,
                    int32_t* bands, std::vector<uint8_t>* pixels, std::string* error);
