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
