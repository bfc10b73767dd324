// tessaril-cli among hostile folders and files, as separate processes: symbolic links planted
// under package names, FIFOs named as images, import and package files, configuration files
// made to exhaust the XML parser, paths through links, link loops, point names carrying
// terminal escapes and pixels beyond any image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/CliSplitFixture.h"
#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "support/TestImages.h"

namespace {
const std::string kOutsideBytes = "root:x:0:0:root:/root:/bin/bash\n";

// RunCli with a bound: a process that blocks (a FIFO opened for reading) is killed after two
// minutes and then shows as 128 + 9 instead of holding the test run for ever.
CliResult RunCliBounded(const std::string& args) {
    TempDir dir;
    const std::string out = dir.File("out"), err = dir.File("err");
    const std::string cmd = "timeout -s KILL 120 " + std::string(TESSARIL_CLI_PATH) +
                            " --lang en " + args + " </dev/null >" + ShellQuote(out) + " 2>" +
                            ShellQuote(err);
    const int raw = std::system(cmd.c_str());
    CliResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (r.status == 137) r.status = 128 + 9;  // timeout's own report of the kill
    r.out = ReadFileBytes(out);
    r.err = ReadFileBytes(err);
    return r;
}

// A small georeferenced GeoTIFF (w x h) at path.
void WriteGeoImage(const std::string& path, int w, int h) {
    const ImageRecipe recipe =
        Georeferenced(MakeRecipe(w, h, 3), {500000, 0.5, 0, 4000000, 0, -0.5});
    ASSERT_TRUE(WriteTestImage(path, "GTiff", recipe));
}
}  // namespace

// A link named like a package file (a shared output folder, a package received from someone)
// never makes split write into the link's target; the job refuses names it cannot open
// safely and replaces links under temporary names.
TEST(CliHostileFiles, PlantedLinksNeverMakeSplitWriteOutside) {
    struct Case {
        const char* name;
        const char* options;
        int status;
    };
    const Case cases[] = {
        {"地图.sko", "", 1},
        {"地图.data", "", 1},
        {"地图.pack", "", 1},
        {"地图.xml.tmp", "", 0},
        {"地图.GCP.tmp", "", 0},
        {"地图.part2.pack", "--part-size 2000", 0},  // fresh parts replace what is there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliSplitFixture f(600, 500);
        const std::string target = f.temp.File("passwd");
        ASSERT_TRUE(WriteFileBytes(target, kOutsideBytes));
        CreateOneDirectory(f.Dir());
        ASSERT_EQ(::symlink(target.c_str(), (f.Dir() + "/" + c.name).c_str()), 0);
        const CliResult r = f.Split(c.options);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(ReadFileBytes(target), kOutsideBytes);
        if (c.status != 0) {
            EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
        }
    }
    // Continuing a package whose index file was swapped for a link after it was begun.
    CliSplitFixture f(600, 500);
    const std::string target = f.temp.File("passwd");
    ASSERT_TRUE(WriteFileBytes(target, kOutsideBytes));
    ASSERT_EQ(f.Split("").status, 0);
    const std::string sko = f.Dir() + "/地图.sko";
    ASSERT_EQ(::rename(sko.c_str(), target.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), sko.c_str()), 0);
    const std::string before = ReadFileBytes(target);
    const CliResult r = f.Split("--recut");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFileBytes(target), before);
}

// A FIFO named as an image, an import file or a package file is refused at once.
TEST(CliHostileFiles, AFifoNeverBlocks) {
    TempDir dir;
    const std::string image = dir.File("map.tif");
    WriteGeoImage(image, 300, 200);
    const std::string plain = dir.File("plain.tif");  // not georeferenced: takes points
    ASSERT_TRUE(WriteTestImage(plain, "GTiff", MakeRecipe(40, 30, 3)));
    const std::string fifoImage = dir.File("fifo.tif");
    const std::string fifoCsv = dir.File("points.csv");
    ASSERT_EQ(::mkfifo(fifoImage.c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo(fifoCsv.c_str(), 0666), 0);
    CreateOneDirectory(dir.File("out"));
    CreateOneDirectory(dir.File("out/map"));
    ASSERT_EQ(::mkfifo(dir.File("out/map/map.xml").c_str(), 0666), 0);
    CreateOneDirectory(dir.File("out2"));
    CreateOneDirectory(dir.File("out2/map"));
    ASSERT_EQ(::mkfifo(dir.File("out2/map/map.sko").c_str(), 0666), 0);
    struct Case {
        std::string args;
        const char* says;
    };
    const Case cases[] = {
        {"info " + ShellQuote(fifoImage), "not a regular file"},
        {"compute " + ShellQuote(fifoImage), "not a regular file"},
        {"points " + ShellQuote(plain) + " --import " + ShellQuote(fifoCsv), "not a regular file"},
        {"split " + ShellQuote(image) + " " + ShellQuote(dir.File("out2")), "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = RunCliBounded(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // A configuration that is a FIFO reads as one that cannot be loaded: the job asks how to
    // go on (here: start afresh) instead of waiting for a writer.
    const CliResult r = RunCliBounded("split " + ShellQuote(image) + " " +
                                      ShellQuote(dir.File("out")) + " --recut");
    EXPECT_LT(r.status, 128) << r.err;
}

// Configuration files made to exhaust TinyXML: deep nesting (its recursion overflows the
// stack), an ".xml" that is a folder, and a great many attributes (checked pairwise). split
// --continue and verify refuse them and end normally.
TEST(CliHostileFiles, HostileConfigurationFilesAreRefused) {
    std::string nested = "<?xml version=\"1.0\" ?>\n";
    for (int i = 0; i < 50000; ++i) nested += "<a>";
    std::string attributes = "<?xml version=\"1.0\" ?>\n<Vornal_Tessaril><FinishStatus a0=\"0\"";
    for (int i = 1; i < 200000; ++i) attributes += " a" + std::to_string(i) + "=\"0\"";
    attributes += "/></Vornal_Tessaril>\n";
    struct Case {
        const char* what;
        std::string text;  // empty: a folder named like the file
    };
    const Case cases[] = {{"nested", nested}, {"attributes", attributes}, {"folder", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliSplitFixture f(600, 500);
        ASSERT_EQ(f.Split("").status, 0);
        const std::string xml = f.Dir() + "/地图.xml";
        ASSERT_EQ(::unlink(xml.c_str()), 0);
        if (c.text.empty())
            ASSERT_TRUE(CreateOneDirectory(xml));
        else
            ASSERT_TRUE(WriteFileBytes(xml, c.text));
        const CliResult verify = RunCliBounded("verify " + ShellQuote(f.Dir()));
        EXPECT_LT(verify.status, 128) << verify.err;
        EXPECT_NE(verify.status, 0) << verify.out;
        const CliResult split = RunCliBounded("split " + ShellQuote(f.image) + " " +
                                              ShellQuote(f.folder) + " --continue");
        EXPECT_LT(split.status, 128) << split.err;
    }
}

// split works on the files the system opens: "link/../map.tif" is the map.tif beside the
// link's target, and an output folder "link/../pk" lies there too.
TEST(CliHostileFiles, SplitResolvesPathsThroughLinks) {
    TempDir dir;
    CreateOneDirectory(dir.File("a"));
    CreateOneDirectory(dir.File("b"));
    CreateOneDirectory(dir.File("b/deep"));
    ASSERT_EQ(::symlink(dir.File("b/deep").c_str(), dir.File("a/link").c_str()), 0);
    // Two different images: the one the text names and the one the system opens.
    WriteGeoImage(dir.File("a/map.tif"), 300, 200);
    WriteGeoImage(dir.File("b/map.tif"), 600, 500);
    const CliResult r = RunCli("--lang en split " + ShellQuote(dir.File("a/link/../map.tif")) +
                               " " + ShellQuote(dir.File("a/link/../pk")));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string real = ResolvePathAsSystem(dir.path());
    EXPECT_TRUE(PathIsDirectory(dir.File("b/pk/map")));
    EXPECT_FALSE(PathExists(dir.File("a/pk")));
    const std::string xml = ReadFileBytes(dir.File("b/pk/map/map.xml"));
    EXPECT_NE(xml.find("<SrcFilePath>" + real + "/b/map.tif</SrcFilePath>"), std::string::npos)
        << xml;
    // The 600 x 500 image's pyramid, not the 300 x 200 one's (3 tiles).
    EXPECT_NE(r.out.find("(12 tiles)"), std::string::npos) << r.out;
}

// A loop of symbolic links is named as such, not as a missing file.
TEST(CliHostileFiles, ALinkLoopIsNamed) {
    TempDir dir;
    const std::string loop = dir.File("loop.tif");
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    for (const char* command : {"info", "compute"}) {
        const CliResult r = RunCliBounded(std::string(command) + " " + ShellQuote(loop));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("loop of symbolic links"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no such file"), std::string::npos) << r.err;
    }
}

// Point names from a correction file are printed with their control characters escaped: a
// name cannot retitle the terminal, clear it or colour what follows.
TEST(CliHostileFiles, PointNamesCannotDriveTheTerminal) {
    TempDir dir;
    const std::string image = dir.File("map.tif");
    ASSERT_TRUE(WriteTestImage(image, "GTiff", MakeRecipe(40, 30, 3)));
    ASSERT_TRUE(WriteFileBytes(image + ".GCL",
                               "PIXELSIZE:40, 30,\r\n"
                               "CORRECTTYPE:CONTROLPOINT\r\n"
                               "CTRLPOINT:1,\x1b]0;owned\x07,0,0,1000.000,5000.000,0,0,\r\n"
                               "CTRLPOINT:1,\x1b[2J\xc2\x9b"
                               "31m,39,0,961.000,5068.000,0,0,\r\n"
                               "CTRLPOINT:1,C,0,29,950.000,4972.000,0.000,0.000,\r\n"));
    for (const char* command : {"info", "points", "compute"}) {
        SCOPED_TRACE(command);
        const CliResult r = RunCli("--lang en " + std::string(command) + " " + ShellQuote(image));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.out.find('\x07'), std::string::npos);
        EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
        EXPECT_NE(r.out.find("\\x1b]0;owned\\x07"), std::string::npos) << r.out;
    }
}

// Import files: a pixel far beyond any image is reported as given, and a file larger than
// any control-point file is refused before it is parsed.
TEST(CliHostileFiles, ImportsOfHostileSizes) {
    TempDir dir;
    const std::string image = dir.File("map.tif");
    ASSERT_TRUE(WriteTestImage(image, "GTiff", MakeRecipe(40, 30, 3)));
    const std::string far = dir.File("far.csv");
    ASSERT_TRUE(WriteFileBytes(far, "P1,1e20,5,100,200,1\n"));
    CliResult r = RunCli("--lang en points " + ShellQuote(image) + " --import " + ShellQuote(far));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("1e+20"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("-2147483648"), std::string::npos) << r.err;

    // 100 MB of commas would grow to gigabytes of fields.
    const std::string commas = dir.File("commas.csv");
    {
        std::FILE* f = std::fopen(commas.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string block(1 << 20, ',');
        for (int i = 0; i < 100; ++i) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    r = RunCliBounded("points " + ShellQuote(image) + " --import " + ShellQuote(commas));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("larger than"), std::string::npos) << r.err;
    // Within the size, a line of millions of separators is refused before it is split.
    const std::string line = dir.File("line.csv");
    ASSERT_TRUE(WriteFileBytes(
        line, "name,pixel x,pixel y,north,east,used\n" + std::string(8 << 20, ',') + "\n"));
    r = RunCliBounded("points " + ShellQuote(image) + " --import " + ShellQuote(line));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Line 2: 6 fields expected"), std::string::npos) << r.err;
}
