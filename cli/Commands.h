#pragma once
// The headless commands of tessaril-cli. Each takes its arguments (after the command name)
// and returns the process exit status: 0 success, 1 failure, 2 wrong usage.

#include <cstdio>
#include <string>
#include <vector>

using CliArgs = std::vector<std::string>;

int CliInfo(const CliArgs& args, std::FILE* out, std::FILE* err);
int CliGcp(const CliArgs& args, std::FILE* out, std::FILE* err);
int CliCompute(const CliArgs& args, std::FILE* out, std::FILE* err);
// Exit status 0 when the package is complete, 130 when stopped by Ctrl+C (resumable).
int CliSplit(const CliArgs& args, std::FILE* out, std::FILE* err);
// Draws the sample map (a made-up georeferenced landscape) into a new GeoTIFF.
int CliSample(const CliArgs& args, std::FILE* out, std::FILE* err);
// Lists, adds, deletes, imports and exports the image's control points.
int CliPoints(const CliArgs& args, std::FILE* out, std::FILE* err);
// Checks an exported package; exit status 1 when it has any fault.
int CliVerify(const CliArgs& args, std::FILE* out, std::FILE* err);
// Writes tiles of a package as JPEG files, or one level as a GeoTIFF mosaic.
int CliExtract(const CliArgs& args, std::FILE* out, std::FILE* err);
// Serves a package's preview page and tiles over HTTP until Ctrl+C.
int CliServe(const CliArgs& args, std::FILE* out, std::FILE* err);

// Usage texts of the commands that print them on a wrong command line too.
extern const char* const kSplitUsage;
extern const char* const kPointsUsage;
extern const char* const kVerifyUsage;
extern const char* const kExtractUsage;
extern const char* const kServeUsage;
