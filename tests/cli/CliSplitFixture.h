#pragma once
// A georeferenced source for tessaril-cli split runs, and the means to run, spawn, watch and
// end such runs as separate processes.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliTestSupport.h"
#include "split/SplitJobFixture.h"
#include "support/TestImages.h"

// A source of 2000 x 1800 pixels by default: 127 tiles in six levels, long enough to be
// interrupted. The package folder is folder/地图.
struct CliSplitFixture {
    TempDir temp;
    std::string image, folder;
    explicit CliSplitFixture(int w = 2000, int h = 1800, int bands = 3);
    std::string Dir() const { return folder + "/地图"; }
    // The package of an uninterrupted run of the single-threaded route, made in this process.
    Files SingleThreadedReference(uint64_t partSize, uint32_t saveInterval) const;
    CliResult Split(const std::string& options, const std::string& folderName = "") const;
    // The package of an uninterrupted run with these options, made in a folder of its own.
    Files Reference(const std::string& options) const;
};

// Starts tessaril-cli (--lang en) with the arguments, without a terminal; its standard output
// and error go to the files named, or nowhere. Returns its process id, or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath = "",
            const std::string& errPath = "");
// Exit status, or 128 + the signal that ended it.
int WaitExit(pid_t pid);
// Waits (up to a minute on a loaded machine) until the package in dir holds at least `tiles`
// tiles, its index file having grown. False when the wait gave up.
bool WaitForFirstTile(const std::string& dir, int tiles = 1);
