#pragma once
// A split package on disk as a preview server sees it: read back whole, and read again
// whenever its files have changed, so that a package that is still being written (or is
// cut back by a resumed run) is shown as it stands. Safe to use from many threads.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "split/package/PackageReader.h"

// One reading of the package and what is derived from it once per reading.
struct PackageSnapshot {
    LoadedPackage package;
    int32_t bands = 0;  // of the first stored tile; 0 when none decodes
    std::string json;   // the package's facts for the page (PackageFactsJson)
};

class LivePackage {
public:
    explicit LivePackage(std::string folder);

    // The package as it is now. Reads it again when a file of it changed since the last look;
    // otherwise the last reading is handed out.
    std::shared_ptr<const PackageSnapshot> Current();

    const std::string& Folder() const { return folder_; }

    // What tells a change: length and modification time of the level, index, configuration
    // and ".GCP" files. Tiles are only appended after their bytes, so a grown index means a
    // grown pack.
    struct Stamp {
        int64_t values[8] = {};
        bool operator==(const Stamp& o) const;
    };

private:
    Stamp Look() const;

    std::string folder_;
    std::mutex mutex_;
    std::shared_ptr<const PackageSnapshot> snapshot_;
    Stamp stamp_;
};

// The facts the page shows beside the map, as JSON: the levels with their factors, sizes in
// pixels, grids and first tile numbers, the survey extent and pixel sizes from the ".GCP"
// file (null without one), the bands, and how many tiles are stored. language: 0 Chinese,
// 1 English (the page's labels follow it).
std::string PackageFactsJson(const LoadedPackage& package, int32_t bands, int32_t language);

// True when folder holds at least the level or index file of a package named after it.
bool LooksLikePackage(const std::string& folder);
