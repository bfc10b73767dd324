#pragma once
// Checking an exported package before it goes to the field, and looking at what the field
// software will see: its tiles descrambled, or one level as a georeferenced GeoTIFF.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "split/package/PackageReader.h"
#include "split/package/SplitPlan.h"

struct PackageFault {
    int32_t level = -1;  // -1 where the fault concerns no level (or no tile)
    int32_t row = -1;
    int32_t column = -1;
    std::string text;  // in the current language
};

struct PackageReport {
    int32_t levels = 0;
    int64_t tiles = 0;  // index entries
    int64_t bytes = 0;  // pack bytes on disk
    int32_t parts = 0;  // pack files on disk
    std::vector<PackageFault> faults;
};

// The level file against the plan of the image size the ".GCP" file gives, every index entry
// inside the pack (across parts) and following its predecessor, every tile a 256 x 256 JPEG
// with the package's band count, and the configuration saying complete. progress, when set,
// gets the number of tiles checked and the total now and then.
PackageReport VerifyPackage(const std::string& imageDir,
                            const std::function<void(int64_t, int64_t)>& progress = nullptr);

// The part of tile grid of a level that the image covers, in pixels of that level (a hostile
// level file may claim more than one image can hold). False when there is no such level.
bool LevelImageSize(const LoadedPackage& package, int32_t level, int64_t* width, int64_t* height);

// True when the package in imageDir holds every tile of plan, back to back in its pack, with
// its ".GCP" file: what a configuration that says complete promises. Reads no tile. False
// with what is missing.
bool PackageHoldsEveryTile(const std::string& imageDir, const SplitPlan& plan, std::string* why);

// One level as a tiled GeoTIFF of the level's size, georeferenced from the ".GCP" file when
// the package has one. The file takes path's name only when whole; a failure leaves whatever
// was there. False with a reason.
bool WriteLevelMosaic(const LoadedPackage& package, int32_t level, const std::string& path,
                      std::string* error);
