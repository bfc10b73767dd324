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

// The folder and any missing folders above it; true when it is a folder afterwards. On
// failure *error (when given) holds the system's error number.
bool CreateFolderForCli(const std::string& folder, int* error = nullptr);
// The same for a folder a command writes into; a failure is explained on err.
bool CreateOutputFolderForCli(const std::string& folder, std::FILE* err);

// A sentence about a file or folder ended by the system's reason for error (strerror):
// WithReason for the command line's own English sentences, TrWithReason for a sentence of
// the text table in the current language (a full-width colon in Chinese).
std::string WithReason(const std::string& sentence, int error);
std::string WithReason(const std::string& sentence, const std::string& reason);
std::string TrWithReason(const std::string& sentence, int error);
std::string TrWithReason(const std::string& sentence, const std::string& reason);
// Why path is not a folder: the system's error number from looking at it, or ENOTDIR.
int NotAFolderError(const std::string& path);

// The points as JSON objects (used, name, pixel, measured and residual north and east) in an
// array named "points" of json.
class JsonText;
void PointsAsJson(const std::vector<ImageCorrectPoint>& points, JsonText& json);

// "control points: N" and a line per point (used flag, name, pixel, measured north and east in
// metres, residuals), as `info` and `points` list them.
void PrintControlPoints(const std::vector<ImageCorrectPoint>& points, std::FILE* out);
