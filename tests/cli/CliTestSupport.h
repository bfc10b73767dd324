#pragma once
// Runs the tessaril-cli binary and collects its exit status and output.

#include <string>

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// args are passed through a shell; quote them with ShellQuote.
CliResult RunCli(const std::string& args, const std::string& stdinText = "");
std::string ShellQuote(const std::string& s);

// A correction file of three control points that turn a 40 x 30 image by a few degrees (the
// pixels lie inside any larger image too).
extern const char kCliControlPoints[];
