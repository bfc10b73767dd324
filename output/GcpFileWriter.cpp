// The ".GCP" file: a text description of the open image as a tile pyramid, read by the
// software that consumes the split package. It holds no control points despite its name.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "output/TilePyramid.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "raster/LargeImage.h"

namespace {
// One formatted line; sized by a first pass, so no value is ever cut off.
std::string FormatLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line;
    if (size > 0) {
        line.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(&line[0], line.size(), format, again);
        line.resize(static_cast<size_t>(size));
    }
    va_end(again);
    return line;
}

// Image file name without folder and without its last extension.
std::string GcpBaseName(const std::string& imagePath) {
    std::string name = FileNameOf(imagePath);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}
}  // namespace

int32_t CLargeImage::WriteGcpFile(const std::string& folder) {
    // The compute job may change the size while another thread exports: take one
    // consistent picture of the fields first.
    std::string imagePath;
    int32_t w = 0, h = 0, tw = 0, th = 0;
    double north = 0, east = 0, sizeNorth = 0, sizeEast = 0;
    {
        auto lock = Lock();
        imagePath = filePath;
        w = width;
        h = height;
        tw = tileWidth;
        th = tileHeight;
        north = originNorth;
        east = originEast;
        sizeNorth = pixelSizeNorth;
        sizeEast = pixelSizeEast;
    }
    // A tile size of 0 or less has no pyramid; writing one would never end.
    const std::vector<PyramidLevel> levels = PlanPyramid(w, h, tw, th);
    if (levels.empty()) return 0;

    std::vector<std::string> lines;
    lines.push_back("0\r\n");
    lines.push_back(FormatLine("%.10f,%.10f\r\n", north, east));
    lines.push_back(FormatLine("%d,%d,%.15f,%.15f\r\n", h, w, -sizeNorth, sizeEast));
    lines.push_back(FormatLine("%d,%d\r\n", th, tw));
    lines.push_back(FormatLine("%d\r\n", static_cast<int>(levels.size())));
    for (const PyramidLevel& level : levels)
        lines.push_back(FormatLine("%d,%d,%.15f,%.15f\r\n", level.rows, level.columns,
                                   -sizeNorth * level.factor, sizeEast * level.factor));

    const std::string gcpPath = JoinPath(folder, GcpBaseName(imagePath) + ".GCP");
    CFileObject file;
    if (!file.Open(gcpPath, CFileObject::modeCreate | CFileObject::modeWrite)) return 0;
    for (const std::string& line : lines) {
        if (!file.Write(line.data(), static_cast<uint32_t>(line.size()))) {
            // A full disk: an incomplete description would mislead the package's reader.
            file.Close();
            DeleteFilePath(gcpPath);
            return 0;
        }
    }
    file.Close();
    return 1;
}
