/*
 * Runs the info command as a separate process and checks its printed report: image size,
 * georeferencing, the correction model and its control points. For a georeferenced TIFF, opening
 * it also derives a boundary model and saves it as a .GCL beside the image. That file is compared
 * byte for byte. For a plain JPEG, a hand-written .GCL is loaded and its residuals are recomputed.
 * Unreadable inputs and bad command lines must end with status 1 or 2 and a message on standard
 * error.
 */
#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"
#include "support/TestImages.h"

TEST(CliInfo, PrintsSizeAndGeoreferencing) {
    TempDir dir;
    ImageRecipe s;
    s.width = 40;
    s.height = 30;
    s.bands = 3;
    s.georeferenced = true;
    // Origin east 500000, north 4000000, 2 units per pixel with north falling per row. So the east
    // edge is 500000 + 40 × 2 = 500080 and the south edge is 4000000 − 30 × 2 = 3999940, as the
    // expected bounds say.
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
    // The open sequence derived the boundary, saved it, and made the corner points.
    const char* model[] = {
        "correction type: BOUNDARY\n",
        "model pixel size: 40 x 30\n",
        "model boundary (west, north, east, south): 500000.0000000000, 4000000.0000000000, "
        "500080.0000000000, 3999940.0000000000\n",
        "control points: 2\n",
        "  1: used 1, name \"LeftTop\", pixel 0, 0, measured (north, east) 4000000.000, "
        "500000.000, residual (north, east) 0.000, 0.000\n",
        "  2: used 1, name \"RightBottom\", pixel 40, 30, measured (north, east) 3999940.000, "
        "500080.000, residual (north, east) 0.000, 0.000\n",
        "base scale (north, east per pixel): 2.000000, 2.000000\n",
    };
    // Each expected line is searched for anywhere in the output, so their order and any other
    // lines do not matter.
    for (const char* line : model) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // Lines end in CRLF, and the boundary is stored in west, north, east, south order, matching
    // the printed model boundary.
    EXPECT_EQ(ReadFileBytes(path + ".GCL"),
              "PIXELSIZE:40, 30,\r\nCORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:500000.0000000000, "
              "4000000.0000000000, 500080.0000000000, 3999940.0000000000, \r\n");
}

TEST(CliInfo, PrintsControlPointsWithTheirResidualsAsLoaded) {
    TempDir dir;
    ImageRecipe s;
    s.width = 100;
    s.height = 50;
    const std::string path = dir.File("photo.jpg");
    ASSERT_TRUE(WriteTestImage(path, "JPEG", s));
    CliResult plain = RunCli("info " + ShellQuote(path));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("correction type: NULL\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("control points: 0\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("base scale: none"), std::string::npos) << plain.out;
    EXPECT_TRUE(ReadFileBytes(path + ".GCL").empty()) << "no file for a JPEG of its own";

    // A and B give an east scale of 1 per pixel, so pixel x 50 lies at east 550. C's measured 560
    // then shows a residual of 10. The north at row 25 is 1000 − 25 = 975, so C's measured 980
    // gives 5. The 7.000 residuals in the file are not kept. Unused C still gets its residual.
    WriteFileBytes(path + ".GCL",
                   "PIXELSIZE:100, 50,\r\nCORRECTTYPE:CONTROLPOINT\r\n"
                   "CTRLPOINT:1,A,0,0,1000.000,500.000,7.000,7.000,\r\n"
                   "CTRLPOINT:1,B,100,0,1000.000,600.000,7.000,7.000,\r\n"
                   "CTRLPOINT:0,C,50,25,980.000,560.000,7.000,7.000,\r\n");
    CliResult r = RunCli("info " + ShellQuote(path));
    EXPECT_EQ(r.status, 0) << r.err;
    const char* lines[] = {
        "correction type: CONTROLPOINT\n",
        "model boundary (west, north, east, south): 500.0000000000, 1000.0000000000, "
        "600.0000000000, 950.0000000000\n",
        "control points: 3\n",
        "  1: used 1, name \"A\", pixel 0, 0, measured (north, east) 1000.000, 500.000, "
        "residual (north, east) 0.000, 0.000\n",
        "  3: used 0, name \"C\", pixel 50, 25, measured (north, east) 980.000, 560.000, "
        "residual (north, east) 5.000, 10.000\n",
        "base scale (north, east per pixel): 1.000000, 1.000000\n",
    };
    for (const char* line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

TEST(CliInfo, UnreadableFilesFailCleanly) {
    TempDir dir;
    // Bytes with no image header, and an empty file: both must fail to open.
    WriteFileBytes(dir.File("junk.tif"), std::string(1000, '\x07'));
    WriteFileBytes(dir.File("empty.img"), "");
    ImageRecipe png;
    // A default recipe gives a valid PNG, refused by its extension rather than its content.
    ASSERT_TRUE(WriteTestImage(dir.File("a.png"), "PNG", png));
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"info " + ShellQuote(dir.File("junk.tif")), 1},
        {"info " + ShellQuote(dir.File("empty.img")), 1},
        {"info " + ShellQuote(dir.File("missing.tif")), 1},
        {"info " + ShellQuote(dir.File("a.png")), 1},
        {"info", 2},
        {"nonsense", 2},
    };
    for (const auto& c : cases) {
        CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_FALSE(r.err.empty()) << c.args;
    }
    CliResult r = RunCli("info " + ShellQuote(dir.File("junk.tif")));
    // The open failure's own text is passed on after this prefix.
    EXPECT_NE(r.err.find("GDALOpen failed - "), std::string::npos) << r.err;
    r = RunCli("info " + ShellQuote(dir.File("a.png")));
    EXPECT_NE(r.err.find("must end in .bmp, .jpg, .tif or .img"), std::string::npos) << r.err;
}
