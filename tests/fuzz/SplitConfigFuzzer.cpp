// Fuzzes the split configuration reader and updater: any file is read without a fault, and
// a file the updater changed reads back with the values it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "platform/FileSystem.h"
#include "raster/LargeImage.h"
#include "split/package/SplitConfig.h"
#include "split/package/SplitNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzFolder("config");
    CLargeImage image;
    image.filePath = folder + "/src/map.tif";
    image.outputFolder = folder;
    const SplitNames names = MakeSplitNames(image.filePath, image.outputFolder);
    CreateOneDirectory(names.imageDir);
    WriteWhole(names.basePath + ".xml", data, size);

    SplitConfigState state;
    ReadSplitConfig(image, &state);
    if (state.partIndex < 1) std::abort();
    if (UpdateSplitConfig(image, 1, 2, 3, 4, 5) == 1) {
        SplitConfigState back;
        if (ReadSplitConfig(image, &back) == 1 &&
            (back.status != 1 || back.first != 2 || back.second != 3 || back.third != 4 ||
             back.partIndex != 5))
            std::abort();
    }
    return 0;
}
