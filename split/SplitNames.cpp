#include "split/SplitNames.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/FileSystem.h"

SplitNames MakeSplitNames(const std::string& sourcePath, const std::string& outputFolder) {
    SplitNames n;
    n.imageName = FileNameOf(sourcePath);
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
    return partIndex == 1 ? basePath + ".pack" : PackPartPath(basePath, partIndex);
}

std::string TileFilePath(const std::string& dir, int32_t row, int32_t column,
                         const char* extension) {
    return dir + kPathSeparator + FormatText("%dx%d", row, column) + extension;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, again);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}
