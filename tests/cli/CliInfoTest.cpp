#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"
#include "support/TestImages.h"

TEST(CliInfo, PrintsSizeAndGeoreferencing) {
    TempDir dir;
    ImageSpec s;
    s.width = 40;
    s.height = 30;
    s.bands = 3;
    s.georeferenced = true;
    double gt[6] = {500000, 2, 0, 4000000, 0, -2};
    for (int i = 0; i < 6; ++i) s.geoTransform[i] = gt[i];
    const std::string path = dir.File("地图.tif");
    ASSERT_TRUE(WriteTestImage(path, "GTiff", s));
    CliResult r = RunCli("info " + ShellQuote(path));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("size: 40 x 30, 3 band(s)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("origin (north, east): 4000000.0000000000, 500000.0000000000"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("bounds (west, north, east, south): 500000.0000000000, "
                         "4000000.0000000000, 500080.0000000000, 3999940.0000000000"),
              std::string::npos)
        << r.out;
}

TEST(CliInfo, UnreadableFilesFailCleanly) {
    TempDir dir;
    WriteFileBytes(dir.File("junk.tif"), std::string(1000, '\x07'));
    WriteFileBytes(dir.File("empty.img"), "");
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"info " + ShellQuote(dir.File("junk.tif")), 1},
        {"info " + ShellQuote(dir.File("empty.img")), 1},
        {"info " + ShellQuote(dir.File("missing.tif")), 1},
        {"info", 2},
        {"nonsense", 2},
    };
    for (const auto& c : cases) {
        CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_FALSE(r.err.empty()) << c.args;
    }
    CliResult r = RunCli("info " + ShellQuote(dir.File("junk.tif")));
    EXPECT_NE(r.err.find("GDALOpen failed - "), std::string::npos) << r.err;
}
