#pragma once
// Opening an image from the command line the way the desktop's File › Open does.

#include <cstdio>
#include <string>
#include <vector>

#include "georef/CorrectModel.h"

class CMapManage;

// OpenImageCore: reads the image's correction file, or derives one from the image's own
// georeferencing and writes it. On failure explains why on err and returns false.
bool OpenImageCoreForCli(CMapManage& manager, const std::string& path, std::FILE* err);

// The whole window-free open pipeline (OpenImageHeadless): the above, then the hand-over of
// the model's georeferencing to the raster.
bool OpenImageForCli(CMapManage& manager, const std::string& path, std::FILE* err);

// Says on err when the image and its correction file were cut apart by a killed compute;
// true then (a split or compute refuses, info only warns).
bool WarnIfTurnedPairMismatched(const std::string& path, std::FILE* err);

// The desktop offers Export and Export GCP only for Imagine images and georeferenced ones
// (boundary or control points). Explains a refusal on err and returns false.
bool RequireExportable(const CMapManage& manager, const std::string& path, std::FILE* err);

// The path made full (against the working directory) and resolved as the system does
// (links and ".." of its existing part, a trailing separator removed), the way the desktop's
// dialogs give paths.
std::string AbsolutePathForCli(const std::string& path);

// The folder and any missing folders above it; true when it is a folder afterwards.
bool CreateFolderForCli(const std::string& folder);

// "control points: N" and a line per point (used flag, name, pixel, measured north and east in
// metres, residuals), as `info` and `points` list them.
void PrintControlPoints(const std::vector<ImageCorrectPoint>& points, std::FILE* out);
