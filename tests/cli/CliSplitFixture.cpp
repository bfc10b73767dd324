/*
 * Builds a textured, georeferenced source image for split runs. A split can then run in one of
 * three ways: inside the test process on the single-threaded route, as the command-line program
 * through RunCli, or as a spawned child that the test can pause, signal and wait on.
 * WaitForFirstTile tells when a spawned job has made progress by polling the size of the package's
 * .sko index.
 */
#include "cli/CliSplitFixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/FileSystem.h"
#include "raster/LargeImage.h"

// Handed to the child, so it runs with the test's environment.
extern char** environ;

CliSplitFixture::CliSplitFixture(int w, int h, int bands) {
    image = temp.File("地图.tif");
    folder = temp.File("out");
    CreateOneDirectory(folder);
    // The added term ranges from 0 to 28 and gives neighbouring pixels different values; at x = 1,
    // y = 1 it is 48 % 29 = 19.
    ImageRecipe recipe = MakeRecipe(w, h, bands, [](int x, int y, int b) -> uint8_t {
        return static_cast<uint8_t>(SmoothPixel(x, y, b) + (x * 31 + y * 17) % 29);
    });
    // Export needs georeferencing; the TIFF's own transform becomes the boundary.
    recipe.georeferenced = true;
    const double gt[6] = {500000, 0.5, 0, 4000000, 0, -0.5};
    std::copy(gt, gt + 6, recipe.geoTransform);
    WriteTestImage(image, "GTiff", recipe);
}

Files CliSplitFixture::SingleThreadedReference(uint64_t partSize, uint32_t saveInterval) const {
    const std::string out = temp.File("single");
    CreateOneDirectory(out);
    CLargeImage source;
    EXPECT_TRUE(source.Open(image));
    source.outputFolder = out;
    source.partSize = partSize;
    source.saveInterval = saveInterval;
    source.splitSingleThreaded = true;
    const SplitOutcome o = RunSplitJob(source);
    EXPECT_EQ(o.end, SplitEnd::Complete) << o.reason;
    // Packages go into a folder named after the image, 地图.
    return PackageFiles(out + "/地图");
}

CliResult CliSplitFixture::Split(const std::string& options, const std::string& folderName) const {
    return RunCli("--lang en split " + ShellQuote(image) + " " +
                  ShellQuote(folderName.empty() ? folder : temp.File(folderName)) + " " + options);
}

Files CliSplitFixture::Reference(const std::string& options) const {
    CreateOneDirectory(temp.File("reference"));
    const CliResult r = Split(options, "reference");
    EXPECT_EQ(r.status, 0) << r.err;
    return PackageFiles(temp.File("reference/地图"));
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath,
            const std::string& errPath) {
    std::vector<std::string> all = {TESSARIL_CLI_PATH, "--lang", "en"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the child never waits on a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = outPath.empty() ? "/dev/null" : outPath;
    const std::string err = errPath.empty() ? "/dev/null" : errPath;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than setting pid, so failure is mapped to -1
    // here.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitExit(pid_t pid) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    // A death by signal becomes 128 plus the signal number, so SIGINT (2) gives 130.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

bool WaitForFirstTile(const std::string& dir, int tiles) {
    const std::string index = dir + "/地图.sko";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(index, ec);
        // Each tile adds 16 bytes to the index, so three tiles need 48. An error means the index
        // does not exist yet, and polling goes on.
        if (!ec && size >= 16 * static_cast<uint64_t>(tiles)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
