/*
 * Runs the command-line binary through the shell, with standard input, output and error redirected
 * to files in a temporary folder, and returns its exit status and both outputs; ShellQuote makes
 * any argument one shell word.
 */
#include "cli/CliTestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "support/TestImages.h"

// Wraps the text in single quotes; each quote inside closes the quoting, adds an escaped quote and
// reopens it, so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

CliResult RunCli(const std::string& args, const std::string& stdinText) {
    TempDir dir;
    const std::string in = dir.File("in"), out = dir.File("out"), err = dir.File("err");
    WriteFileBytes(in, stdinText);
    const std::string cmd = std::string(TESSARIL_CLI_PATH) + " " + args + " <" + ShellQuote(in) +
                            " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
    CliResult r;
    int raw = std::system(cmd.c_str());
    // A signal ends the process with 128 plus its number, as shells report it: SIGINT gives 130.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = ReadFileBytes(out);
    r.err = ReadFileBytes(err);
    return r;
}

const char kCliControlPoints[] =
    "PIXELSIZE:40, 30,\r\n"
    "CORRECTTYPE:CONTROLPOINT\r\n"
    "CTRLPOINT:1,A,0,0,1000.000,5000.000,0.000,0.000,\r\n"
    "CTRLPOINT:1,B,39,0,961.000,5068.000,0.000,0.000,\r\n"
    "CTRLPOINT:1,C,0,29,950.000,4972.000,0.000,0.000,\r\n";
