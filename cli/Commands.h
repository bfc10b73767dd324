#pragma once
// The headless commands of tessaril-cli. Each takes its arguments (after the command name)
// and returns the process exit status: 0 success, 1 failure, 2 wrong usage. Each parses its
// arguments with ParseCli (cli/ArgParser.h); a new command is one function, its usage text
// and one line in the table of cli/main.cpp.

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

// Usage texts, printed by "COMMAND --help" on standard output and on a wrong command line on
// standard error.
extern const char* const kInfoUsage;
extern const char* const kGcpUsage;
extern const char* const kComputeUsage;
extern const char* const kSampleUsage;
extern const char* const kSplitUsage;
extern const char* const kPointsUsage;
extern const char* const kVerifyUsage;
extern const char* const kExtractUsage;
extern const char* const kServeUsage;

// Prints usage on err and returns 2, the status of a wrong command line.
int CliUsageError(const char* usage, std::FILE* err);
