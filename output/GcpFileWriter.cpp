// The ".GCP" file: a text description of the open image as a tile pyramid, read by the
// software that consumes the split package. It holds no control points despite its name.
#include <initializer_list>
#include <string>
#include <vector>

#include "output/TilePyramid.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/LenientNumber.h"
#include "raster/LargeImage.h"

namespace {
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

    // Numbers are written the same whatever the process locale, like every file of the
    // package.
    const auto line = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const std::string& part : parts) text += part;
        return text + "\r\n";
    };
    std::vector<std::string> lines;
    lines.push_back(line({"0"}));
    lines.push_back(line({FormatFixed(north, 10), ",", FormatFixed(east, 10)}));
    lines.push_back(line({std::to_string(h), ",", std::to_string(w), ",",
                          FormatFixed(-sizeNorth, 15), ",", FormatFixed(sizeEast, 15)}));
    lines.push_back(line({std::to_string(th), ",", std::to_string(tw)}));
    lines.push_back(line({std::to_string(levels.size())}));
    for (const PyramidLevel& level : levels)
        lines.push_back(line({std::to_string(level.rows), ",", std::to_string(level.columns), ",",
                              FormatFixed(-sizeNorth * level.factor, 15), ",",
                              FormatFixed(sizeEast * level.factor, 15)}));

    const std::string gcpPath = JoinPath(folder, GcpBaseName(imagePath) + ".GCP");
    std::string text;
    for (const std::string& line : lines) text += line;
    // Through a temporary file: a crash or a full disk never leaves half a description (which
    // would mislead the package's reader) nor removes the previous one.
    return WriteFileReplacing(gcpPath, gcpPath + ".tmp", text) == ReplaceOutcome::Written ? 1 : 0;
}
