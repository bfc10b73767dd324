/*
 * Finds the first band wider than 8 bits while holding the image's lock, and turns that band's
 * type name into the warning or question shown before an 8-bit export or turn. Each function
 * returns empty text when there is nothing to warn about.
 */
#include "raster/SampleDepth.h"

#include <gdal_priv.h>

#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "raster/LargeImage.h"

std::string WideSampleTypeName(const CLargeImage& image) {
    auto lock = image.Lock();
    if (!image.dataset) return std::string();
    for (int b = 1; b <= image.dataset->GetRasterCount(); ++b) {
        const GDALDataType type = image.dataset->GetRasterBand(b)->GetRasterDataType();
        // Bands are checked from 1 upward, so a Byte band 1 followed by a UInt16 band 2 gives
        // "UInt16".
        if (type != GDT_Byte) return GDALGetDataTypeName(type);
    }
    return std::string();
}

std::string WideSampleNote(const CLargeImage& image) {
    const std::string type = WideSampleTypeName(image);
    if (type.empty()) return std::string();
    return FormatText(Tr(txt::kSamplesClippedTo255), type.c_str());
}

std::string WideSampleQuestion(const CLargeImage& image) {
    const std::string note = WideSampleNote(image);
    return note.empty() ? note : note + "\n" + Tr(txt::kAskContinue);
}
