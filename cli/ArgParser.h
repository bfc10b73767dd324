#pragma once
// The one argument parser of every tessaril-cli command (over getopt_long): long options as
// "--name value" or "--name=value", anywhere among the positional arguments, "--" ending the
// options. A wrong command line is explained by naming the option and the command.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"

struct CliOption {
    const char* name;         // without the leading "--"
    int values = 0;           // 0: a switch; n: takes n values (the first may follow "=")
    bool repeatable = false;  // a value may be given more than once (switches always may)
};

struct ParsedCli {
    std::vector<std::string> positional;
    // Every option given, in command-line order, with its values.
    std::vector<std::pair<std::string, std::vector<std::string>>> given;

    bool Has(const std::string& name) const;
    // The values of the first time the option was given; empty when it was not.
    std::vector<std::string> Values(const std::string& name) const;
    // The first value, or fallback when the option was not given.
    std::string Value(const std::string& name, const std::string& fallback = "") const;
};

// Parses args (the words after the command's name) against options. On a wrong command
// line writes "tessaril-cli COMMAND: ..." naming the option to err and returns false.
bool ParseCli(const char* command, const CliArgs& args, const std::vector<CliOption>& options,
              ParsedCli* parsed, std::FILE* err);

// A whole decimal number (strtol's form, the whole text) from lowest to highest; false
// otherwise.
bool ParseNumberInRange(const std::string& text, long lowest, long highest, long* value);

// --quiet: where a command's report and progress go instead of standard output.
std::FILE* QuietSink();
