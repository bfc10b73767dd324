/*
 * Runs the command-line program through RunCli on small images made on the spot, and checks its
 * exit status, its messages in the default language and under --lang en, and the files it leaves.
 * Plain and NorthUp build the image recipes. Gcp builds the exact bytes expected in an exported
 * .GCP file from its one changing line. The gcp tests cover export from the image's own transform
 * and from a correction file, and refusals. The compute tests cover the turned image, the
 * correction files written beside it, and refusals that must leave every file untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/CliTestSupport.h"
#include "platform/FileSystem.h"
#include "support/FolderFiles.h"
#include "support/TestImages.h"

namespace {
// Three bands and no georeferencing; every other field keeps ImageRecipe's default.
ImageRecipe Plain(int w, int h) {
    ImageRecipe s;
    s.width = w;
    s.height = h;
    s.bands = 3;
    return s;
}

ImageRecipe NorthUp(int w, int h) {
    ImageRecipe s = Plain(w, h);
    s.georeferenced = true;
    // These are in GDAL's geotransform order: origin east 500000, 0.5 per column, no rotation,
    // origin north 4000000, and -0.5 per row, so north is up.
    const double gt[6] = {500000, 0.5, 0, 4000000, 0, -0.5};
    for (int i = 0; i < 6; ++i) s.geoTransform[i] = gt[i];
    return s;
}


// Only the line after the leading 0 differs between the tests; it is written north first, then
// east, with ten decimals. The rest of the file, with CRLF line ends, is the same for a 1000 x 600
// image whatever supplies the origin.
std::string Gcp(const std::string& originLine) {
    return "0\r\n" + originLine +
           "\r\n"
           "600,1000,0.500000000000000,0.500000000000000\r\n"
           "256,256\r\n"
           "4\r\n"
           "3,4,0.500000000000000,0.500000000000000\r\n"
           "2,3,0.750000000000000,0.750000000000000\r\n"
           "2,2,1.000000000000000,1.000000000000000\r\n"
           "1,2,1.500000000000000,1.500000000000000\r\n";
}
}  // namespace

TEST(CliGcp, WritesTheFileOfTheExportCommand) {
    TempDir dir;
    const std::string image = dir.File("map.tif");
    ASSERT_TRUE(WriteTestImage(image, "GTiff", NorthUp(1000, 600)));
    TempDir out;
    // The output goes to a separate folder, so the export must go where it is told and not beside
    // the image.
    CliResult r = RunCli("gcp " + ShellQuote(image) + " " + ShellQuote(out.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "输出完毕, 输入到" + out.path() + "!\n");
    // The origin line is the geotransform's north, then east: 4000000, then 500000.
    EXPECT_EQ(ReadFileBytes(out.File("map.GCP")), Gcp("4000000.0000000000,500000.0000000000"));

    // The same export is run again under --lang en; only the message changes, and the status is
    // not checked this time.
    r = RunCli("--lang en gcp " + ShellQuote(image) + " " + ShellQuote(out.path()));
    EXPECT_EQ(r.out, "Output completely, Output to " + out.path() + "!\n");
}

TEST(CliGcp, UsesTheCorrectionFileOverTheImagesOwnGeoreferencing) {
    TempDir dir;
    const std::string image = dir.File("map.tif");
    ASSERT_TRUE(WriteTestImage(image, "GTiff", NorthUp(1000, 600)));
    // A BOUNDARY correction file beside the image takes the place of the TIFF's own transform.
    ASSERT_TRUE(WriteFileBytes(image + ".GCL",
                               "PIXELSIZE:1000, 600,\r\nCORRECTTYPE:BOUNDARY\r\n"
                               "BOUNDARYRECT:100.0000000000, 900.0000000000, 600.0000000000, "
                               "600.0000000000, \r\n"));
    CliResult r = RunCli("gcp " + ShellQuote(image) + " " + ShellQuote(dir.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    // The origin now comes from the BOUNDARYRECT values, 900 then 100, not from 4000000 and
    // 500000.
    EXPECT_EQ(ReadFileBytes(dir.File("map.GCP")), Gcp("900.0000000000,100.0000000000"));
}

TEST(CliGcp, RefusesWhatTheDesktopWouldNotExport) {
    TempDir dir;
    ASSERT_TRUE(WriteTestImage(dir.File("photo.jpg"), "JPEG", Plain(30, 20)));
    ASSERT_TRUE(WriteTestImage(dir.File("map.tif"), "GTiff", NorthUp(30, 20)));
    // Status 1 is a refused run; 2 is a usage error, here from the missing output argument.
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"gcp " + ShellQuote(dir.File("photo.jpg")) + " " + ShellQuote(dir.path()), 1},
        {"gcp " + ShellQuote(dir.File("map.tif")) + " " + ShellQuote(dir.File("nowhere")), 1},
        {"gcp " + ShellQuote(dir.File("missing.tif")) + " " + ShellQuote(dir.path()), 1},
        {"gcp " + ShellQuote(dir.File("map.tif")), 2},
    };
    for (const Case& c : cases) {
        CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        // Every refusal has to explain itself on standard error.
        EXPECT_FALSE(r.err.empty()) << c.args;
    }
    // The JPEG is not georeferenced, so no .GCP may appear beside it.
    EXPECT_FALSE(PathExists(dir.File("photo.GCP")));
}

TEST(CliCompute, TurnsTheImageAndReports) {
    TempDir dir;
    const std::string image = dir.File("map.tif");
    ASSERT_TRUE(WriteTestImage(image, "GTiff", Plain(40, 30)));
    // kCliControlPoints gives the correction file the control points that compute fits.
    ASSERT_TRUE(WriteFileBytes(image + ".GCL", kCliControlPoints));

    CliResult r = RunCli("compute " + ShellQuote(image));
    ASSERT_EQ(r.status, 0) << r.err;
    // These are substrings, not the whole output: the residual figures, the turned size of 49 x 45
    // from 40 x 30, and both written files must appear somewhere in it.
    for (const std::string& line : std::vector<std::string>{
             "  2: used 1, name \"B\", pixel 39, 0, residual (north, east) -0.239, 0.135\n",
             "written: " + image + ".GCL\n", "turn: ",
             "written: " + dir.File("Rotate_map.tif") + " (49 x 45 pixels from 40 x 30)\n",
             "  2: used 1, name \"B\", pixel 47, 18\n",
             "written: " + dir.File("Rotate_map.tif.GCL") + "\n",
             "opened: " + dir.File("Rotate_map.tif") + "\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

    // A bare file name, as typed in the image's folder, works the same.
    const auto previous = std::filesystem::current_path();
    // The working directory is process-wide, so it is put back straight after the run; a failed
    // assertion below then cannot leave it changed.
    std::filesystem::current_path(dir.path());
    r = RunCli("compute Rotate_map.tif");
    std::filesystem::current_path(previous);
    ASSERT_EQ(r.status, 0) << r.err;
    // Computing Rotate_map.tif adds the prefix once more, giving Rotate_Rotate_map.tif and its
    // .GCL, and nothing else appears in the folder.
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{"Rotate_Rotate_map.tif", "Rotate_Rotate_map.tif.GCL",
                                        "Rotate_map.tif", "Rotate_map.tif.GCL", "map.tif",
                                        "map.tif.GCL"}));
}

// Too few points for a turn: refused before anything is written, the earlier turned image
// and every correction file stay as they were.
TEST(CliCompute, FewerThanTwoUsedPointsOnDifferentPixelsAreRefused) {
    struct Case {
        const char* what;
        std::string points;
    } cases[] = {
        {"one used point",
         "CTRLPOINT:1,A,0,0,1000.000,5000.000,0.000,0.000,\r\n"
         "CTRLPOINT:0,B,39,0,961.000,5068.000,0.000,0.000,\r\n"},
        {"two on one pixel",
         "CTRLPOINT:1,A,5,5,1000.000,5000.000,0.000,0.000,\r\n"
         "CTRLPOINT:1,B,5,5,961.000,5068.000,0.000,0.000,\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string image = dir.File("map.tif");
        ASSERT_TRUE(WriteTestImage(image, "GTiff", Plain(40, 30)));
        // The header is shared and the points vary per case: the first case ticks only A, the
        // second ticks both points on pixel 5, 5.
        const std::string gcl = "PIXELSIZE:40, 30,\r\nCORRECTTYPE:CONTROLPOINT\r\n" + c.points;
        ASSERT_TRUE(WriteFileBytes(image + ".GCL", gcl));
        // The turned image of an earlier, good compute.
        ASSERT_TRUE(WriteTestImage(dir.File("Rotate_map.tif"), "GTiff", Plain(49, 45)));
        ASSERT_TRUE(WriteFileBytes(dir.File("Rotate_map.tif.GCL"), "earlier"));
        const std::string turnedBefore = ReadFileBytes(dir.File("Rotate_map.tif"));

        const CliResult r = RunCli("--lang en compute " + ShellQuote(image));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("At least two ticked control points"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(dir.File("Rotate_map.tif")), turnedBefore);
        EXPECT_EQ(ReadFileBytes(dir.File("Rotate_map.tif.GCL")), "earlier");
        EXPECT_EQ(ReadFileBytes(image + ".GCL"), gcl);
    }
}

TEST(CliCompute, FailuresGiveANonZeroStatus) {
    TempDir dir;
    ASSERT_TRUE(WriteTestImage(dir.File("unused.tif"), "GTiff", Plain(40, 30)));
    std::string unused = kCliControlPoints;
    // Offset 10 in "CTRLPOINT:1" is the used flag. Each occurrence found is turned to 0, so the
    // search ends once no ticked point is left.
    for (size_t at = unused.find("CTRLPOINT:1"); at != std::string::npos;
         at = unused.find("CTRLPOINT:1"))
        unused[at + 10] = '0';
    ASSERT_TRUE(WriteFileBytes(dir.File("unused.tif.GCL"), unused));
    // This image is georeferenced by its own transform and has no correction file, so compute
    // meets a boundary instead of control points.
    ASSERT_TRUE(WriteTestImage(dir.File("bounded.tif"), "GTiff", NorthUp(40, 30)));

    CliResult r = RunCli("compute " + ShellQuote(dir.File("unused.tif")));
    EXPECT_EQ(r.status, 1);
    // The default-language message is checked first, then the same failure under --lang en.
    EXPECT_NE(r.err.find("转换参数计算错误！"), std::string::npos) << r.err;
    r = RunCli("--lang en compute " + ShellQuote(dir.File("unused.tif")));
    EXPECT_NE(r.err.find("Fail to calculate parameter conversion!"), std::string::npos) << r.err;
    // The failed compute leaves the correction file as it was.
    EXPECT_EQ(ReadFileBytes(dir.File("unused.tif.GCL")), unused);

    r = RunCli("compute " + ShellQuote(dir.File("bounded.tif")));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    // Giving no image argument is a usage error, status 2.
    EXPECT_EQ(RunCli("compute").status, 2);
    EXPECT_FALSE(PathExists(dir.File("Rotate_unused.tif")));
    EXPECT_FALSE(PathExists(dir.File("Rotate_bounded.tif")));
}
