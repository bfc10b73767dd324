#include "raster/ImageType.h"

int32_t ImageTypeFromPath(const std::string& path) {
    if (path.size() < 4) return ImageTypeOther;
    std::string ext = path.substr(path.size() - 4);
    // ASCII only: a locale's own case rules must not decide what is accepted.
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (ext == ".BMP") return ImageTypeBmp;
    if (ext == ".JPG") return ImageTypeJpg;
    if (ext == ".TIF") return ImageTypeTif;
    if (ext == ".IMG") return ImageTypeImg;
    return ImageTypeOther;
}
