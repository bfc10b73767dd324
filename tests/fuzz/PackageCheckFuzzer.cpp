// Fuzzes the package reader behind verify and extract: whatever the package folder holds, the
// check ends without a fault and lists each fault once (a bounded number per tile and per
// level), and a level's mosaic is either written whole or leaves no file behind.
//
// Input: the files' contents separated by the line "--8<--": configuration, level file,
// index file, pack, parts 1, 2 and 3, then the ".GCP" file (the resume corpus serves).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/FileSystem.h"
#include "split/package/PackageCheck.h"
#include "split/package/SplitNames.h"

namespace {
void Put(const std::string& path, const std::string& bytes, bool present) {
    if (present) WriteWhole(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzFolder("verify");
    const std::string dir = folder + "/map";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    CreateOneDirectory(dir);
    const std::string base = dir + "/map";
    const std::vector<std::string> files = SplitInput(data, size, 8);
    Put(base + ".xml", files[0], true);
    Put(base + ".data", files[1], true);
    Put(base + ".sko", files[2], true);
    Put(base + ".pack", files[3], !files[3].empty());
    for (int part = 1; part <= 3; ++part)
        Put(PackPartPath(base, part), files[3 + part], !files[3 + part].empty());
    Put(base + ".GCP", files[7], !files[7].empty());

    const PackageReport r = VerifyPackage(dir);
    // Per tile: its offset, and one of reading, decoding or its size; per level: its number
    // and its grid; a few faults of the files as a whole.
    if (r.faults.size() > static_cast<size_t>(2 * r.tiles + 2 * r.levels + 16)) std::abort();

    const LoadedPackage p = LoadPackage(dir);
    int64_t width = 0, height = 0;
    if (LevelImageSize(p, 0, &width, &height) && width <= 4096 && height <= 4096) {
        const std::string target = folder + "/level0.tif";
        std::filesystem::remove(target, ec);
        std::string error;
        const bool written = WriteLevelMosaic(p, 0, target, &error);
        if (written != std::filesystem::exists(target) || (!written && error.empty()))
            std::abort();
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".tmp") std::abort();  // a mosaic left half-made
    }
    return 0;
}
