// tessaril-cli points: the control-point pane's changes from the command line, each saved in
// the correction file at once, and files in and out; a bad file or point changes nothing.
#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"
#include "georef/PointExchange.h"
#include "support/TestImages.h"

namespace {
// Each fixture has a temporary folder of its own, holding a 400 x 300 one-band image with a
// non-ASCII name. dir is declared before image, so it exists when image is initialised from it.
struct PointsFixture {
    TempDir dir;
    std::string image = dir.File("扫描.tif");
    PointsFixture() { EXPECT_TRUE(WriteTestImage(image, "GTiff", MakeRecipe(400, 300, 1))); }
    // The --lang en option is always added, so the tests can match English messages.
    CliResult Points(const std::string& args) const {
        return RunCli("--lang en points " + ShellQuote(image) + " " + args);
    }
    // The correction file beside the image is read as bytes, so a refusal can be checked for no
    // change at all.
    std::string Gcl() const { return ReadFileBytes(image + ".GCL"); }
};
}  // namespace

TEST(CliPoints, AddDeleteExportAndImportSaveTheCorrectionFileAtOnce) {
    PointsFixture f;
    CliResult r = f.Points(
        "--add 北角 10 20 4000000 500000 --add B 390 20 4000000 500760 "
        "--add C 200 290 3999460.25 500380");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("control points: 3"), std::string::npos) << r.out;
    // The first point is saved ticked (used 1), with its name as given and its map coordinates at
    // three decimals.
    EXPECT_NE(f.Gcl().find("CORRECTTYPE:CONTROLPOINT\r\nCTRLPOINT:1,北角,10,20,4000000.000,"
                           "500000.000,"),
              std::string::npos)
        << f.Gcl();

    r = f.Points("--export " + ShellQuote(f.dir.File("p.csv")) + " --export " +
                 ShellQuote(f.dir.File("p.points")));
    // Two --export options in one run are a usage error, so each format is exported in a run of
    // its own.
    EXPECT_EQ(r.status, 2) << "one file per run";
    ASSERT_EQ(f.Points("--export " + ShellQuote(f.dir.File("p.csv"))).status, 0);
    ASSERT_EQ(f.Points("--export " + ShellQuote(f.dir.File("p.points"))).status, 0);
    // The points were fitted when the image was opened: their residuals go along.
    const std::string qgis = ReadFileBytes(f.dir.File("p.points"));
    // In the .points file the columns are east, north and pixel x, then the pixel row negated: C
    // at row 290 becomes -290.
    const size_t row = qgis.find("\n500380,3999460.25,200,-290,1,");
    ASSERT_NE(row, std::string::npos) << qgis;
    // The row must not end with zero residuals, since the fit made on opening supplies them.
    EXPECT_NE(qgis.compare(row, 38, "\n500380,3999460.25,200,-290,1,0,0,0\n"), 0) << qgis;

    // Deleting the second point, then bringing all three back from either file.
    r = f.Points("--delete 2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.Gcl().find("CTRLPOINT:1,B,"), std::string::npos);
    // Without --append, the import replaces the two points left with all three from the file, B
    // included.
    r = f.Points("--import " + ShellQuote(f.dir.File("p.csv")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 control points imported"), std::string::npos) << r.out;
    const std::string afterCsv = f.Gcl();
    EXPECT_NE(afterCsv.find("CTRLPOINT:1,B,390,20,"), std::string::npos) << afterCsv;
    // With --append, the three points from the .points file join the three already present. That
    // file carries no names, so C comes back as P3.
    r = f.Points("--import " + ShellQuote(f.dir.File("p.points")) + " --append");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("control points: 6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("name \"P3\", pixel 200, 290"), std::string::npos) << r.out;

    // Deleting every point leaves no georeferencing.
    ASSERT_EQ(f.Points("--delete 1 --delete 1 --delete 1 --delete 1 --delete 1 --delete 1").status,
              0);
    // Each delete of index 1 removes the current first point as the rest move up, so all six go.
    EXPECT_NE(f.Gcl().find("CORRECTTYPE:NULL"), std::string::npos);
    // With nothing to export, the run is refused with status 1.
    EXPECT_EQ(f.Points("--export " + ShellQuote(f.dir.File("none.csv"))).status, 1);
}

TEST(CliPoints, RefusalsChangeNothing) {
    PointsFixture f;
    ASSERT_EQ(f.Points("--add A 1 2 3 4 --add B 5 6 7 8").status, 0);
    const std::string before = f.Gcl();
    const std::string bad = f.dir.File("bad.csv");
    WriteFileBytes(bad, "name,pixel x,pixel y,north,east,used\nC,1,2,3,4,1\nD,1,2,3,4e,1\n");
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"--import " + ShellQuote(bad), 1, "Line 3: east \"4e\" is not a number"},
        {"--import " + ShellQuote(f.dir.File("missing.csv")), 1, "Cannot read the file"},
        {"--add C,D 1 2 3 4", 1, "must not contain commas"},
        {"--add C 1 2 3 4m", 1, "east \"4m\" is not a number"},
        {"--add C 401 2 3 4", 1, "outside the image"},
        {"--add C 1 2 3 4 --delete 4", 1, "--delete 4: there are 3 points"},
        {"--delete 0", 2, "usage"},
        {"--append", 2, "usage"},
        {"--add C 1 2 3", 2, "usage"},
    };
    // Every case must leave the correction file byte for byte as before, whether refused with
    // status 1 or with usage status 2. A run that adds C and then fails on --delete 4 keeps
    // nothing of C.
    for (const Case& c : cases) {
        const CliResult r = f.Points(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(f.Gcl(), before) << c.args;
    }

    // An image tied by its boundary takes no control points, as picking takes none.
    const ImageRecipe geo = Georeferenced(MakeRecipe(40, 30, 1), {500000, 1, 0, 4000000, 0, -1});
    // A georeferenced TIFF gets a BOUNDARY correction file, which points --add refuses to change.
    const std::string tied = f.dir.File("tied.tif");
    ASSERT_TRUE(WriteTestImage(tied, "GTiff", geo));
    const CliResult r = RunCli("--lang en points " + ShellQuote(tied) + " --add A 1 2 3 4");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tied by its boundary"), std::string::npos) << r.err;
    EXPECT_NE(ReadFileBytes(tied + ".GCL").find("BOUNDARY"), std::string::npos);
}
