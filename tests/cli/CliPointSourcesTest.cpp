// tessaril-cli points: --clear takes a boundary (or every point) away for good, so that a
// georeferenced GeoTIFF can be given control points; --import-embedded takes the image's own
// tie points; coordinates in degrees are refused unless --accept-geographic says otherwise.
#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"
#include "support/GcpImages.h"
#include "support/TestImages.h"

namespace {
std::string Q(const std::string& s) { return ShellQuote(s); }
CliResult Points(const std::string& image, const std::string& args) {
    return RunCli("--lang en points " + Q(image) + " " + args);
}
}  // namespace

TEST(CliPointSources, ClearRemovesABoundaryForGood) {
    TempDir dir;
    const ImageRecipe geo = Georeferenced(MakeRecipe(40, 30, 1), {500000, 1, 0, 4000000, 0, -1});
    const std::string image = dir.File("tied.tif");
    ASSERT_TRUE(WriteTestImage(image, "GTiff", geo));

    CliResult r = Points(image, "--add A 1 2 3999998 500001");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Clear the boundary first. (--clear)"), std::string::npos) << r.err;
    // A clear with a failing step after it changes nothing, as any failing step.
    const std::string before = ReadFileBytes(image + ".GCL");
    ASSERT_NE(before.find("BOUNDARY"), std::string::npos);
    r = Points(image, "--clear --add A 1 2 3999998 500001 --add B 99 20 3999980 500030");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("outside the image"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(image + ".GCL"), before);

    r = Points(image, "--clear --add A 1 2 3999998 500001 --add B 30 20 3999980 500030");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("control points: 2"), std::string::npos) << r.out;
    // Opened again, the image keeps its points; the GeoTIFF's tags do not come back.
    r = RunCli("info " + Q(image));
    EXPECT_NE(r.out.find("correction type: CONTROLPOINT"), std::string::npos) << r.out;

    r = Points(image, "--clear");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("control points: 0"), std::string::npos) << r.out;
    r = RunCli("info " + Q(image));
    EXPECT_NE(r.out.find("correction type: NULL"), std::string::npos) << r.out;
}

TEST(CliPointSources, EmbeddedTiePointsAndDegrees) {
    TempDir dir;
    const std::string image = dir.File("scan.tif");
    ASSERT_TRUE(WriteGcpTiff(
        image,
        {{"", 0, 0, 500000, 4000080}, {"", 60, 0, 500120, 4000080}, {"", 30, 40, 500060, 4000000}},
        32650));
    CliResult r = Points(image, "--import-embedded");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("control points: 3"), std::string::npos) << r.out;
    // GeoTIFF tie points carry numbers, no names.
    EXPECT_NE(r.out.find("name \"2\", pixel 60, 0, measured (north, east) 4000080.000, "
                         "500120.000"),
              std::string::npos)
        << r.out;
    // One source of imported points per run.
    EXPECT_EQ(Points(image, "--import-embedded --import x.csv").status, 2);

    const std::string degrees = dir.File("degrees.tif");
    ASSERT_TRUE(
        WriteGcpTiff(degrees, {{"A", 1, 1, 117.1, 35.2}, {"B", 50, 30, 117.2, 35.1}}, 4326));
    r = Points(degrees, "--import-embedded");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("geographic"), std::string::npos) << r.err;
    EXPECT_EQ(Points(degrees, "--import-embedded --accept-geographic").status, 0);

    // The same for a .points file whose #CRS is geographic.
    const std::string file = dir.File("deg.points");
    ASSERT_TRUE(WriteFileBytes(file,
                               "#CRS: EPSG:4326\nmapX,mapY,sourceX,sourceY,enable\n"
                               "117.1,35.2,1,-1,1\n117.2,35.1,50,-30,1\n"));
    const std::string plain = dir.File("plain.tif");
    ASSERT_TRUE(WriteTestImage(plain, "GTiff", MakeRecipe(60, 40, 1)));
    r = Points(plain, "--import " + Q(file));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--accept-geographic"), std::string::npos) << r.err;
    r = Points(plain, "--import " + Q(file) + " --accept-geographic");
    EXPECT_EQ(r.status, 0) << r.err;
}
