// Control points through CSV and QGIS ".points" files: round trips keep every point, and a
// file with any bad line imports nothing and names the line.
#include <gtest/gtest.h>

#include "georef/PointExchange.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "support/TestImages.h"

namespace {
// Builds a control point with measured.x as north and measured.y as east, the same order as the
// CSV columns "north,east". Because used defaults to 1, only the second entry of kPoints is
// unused.
ImageCorrectPoint Point(const char* name, int px, int py, double n, double e, int used = 1) {
    ImageCorrectPoint p;
    p.name = name;
    p.pixelX = px;
    p.pixelY = py;
    p.measured.x = n;
    p.measured.y = e;
    p.used = used;
    return p;
}

// The three points cover a non-ASCII name, a name with a space, an empty name, a negative north
// and fractional values. The second point sits at pixel 400, 300, the far corner of the 400 x 300
// image used by every import below, so imports must accept that edge as inside.
const std::vector<ImageCorrectPoint> kPoints = {
    Point("北山三角点", 0, 0, 4000000.125, 500000.5),
    Point("P 2", 400, 300, 3999400.001, 500800, 0),  // unused, on the far corner
    Point("", 17, 250, -12.5, 1e-3),
};

// Compares the points field by field with exact equality, so any rounding when doubles are written
// or read fails. Pass names as false for QGIS files, which carry no names and get generated ones
// on import. The size check is an ASSERT so the loop never indexes past the shorter vector.
void ExpectSame(const std::vector<ImageCorrectPoint>& got,
                const std::vector<ImageCorrectPoint>& want, bool names = true) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (names) {
            EXPECT_EQ(got[i].name, want[i].name) << i;
        }
        EXPECT_EQ(got[i].pixelX, want[i].pixelX) << i;
        EXPECT_EQ(got[i].pixelY, want[i].pixelY) << i;
        EXPECT_EQ(got[i].measured.x, want[i].measured.x) << i;
        EXPECT_EQ(got[i].measured.y, want[i].measured.y) << i;
        EXPECT_EQ(got[i].used, want[i].used) << i;
    }
}

// Sets g_language for one scope and restores the previous value on destruction. This keeps a
// failing test from leaving later tests in another language. Guards must nest: the later one is
// destroyed first.
struct Language {
    explicit Language(int l) : saved(g_language) { g_language = l; }
    ~Language() { g_language = saved; }
    int saved;
};
}  // namespace

TEST(PointExchange, CsvRoundTripKeepsNamesUnusedPointsAndExactValues) {
    const std::string csv = PointsToCsv(kPoints);
    // The first three bytes are the UTF-8 byte-order mark.
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF") << "spreadsheets need the mark to see UTF-8";
    EXPECT_NE(csv.find("name,pixel x,pixel y,north,east,used\r\n"), std::string::npos);
    EXPECT_NE(csv.find("北山三角点,0,0,4000000.125,500000.5,1\r\n"), std::string::npos) << csv;
    // The 400 x 300 size bounds the accepted pixel positions.
    const PointImport back = PointsFromCsv(csv, 400, 300);
    ASSERT_TRUE(back.ok) << back.error;
    ExpectSame(back.points, kPoints);

    // Written by a spreadsheet: no mark, LF lines, quoted texts, blanks around fields.
    const PointImport other = PointsFromCsv(
        "NAME, Pixel X,pixel y,north,east,used\n\n\"a \"\"b\"\"\", 5 ,6,7.5,8,0\n", 400, 300);
    // The header matches regardless of case and surrounding blanks, the empty line is skipped, and
    // a doubled quote inside a quoted field reads back as one quote.
    ASSERT_TRUE(other.ok) << other.error;
    ExpectSame(other.points, {Point("a \"b\"", 5, 6, 7.5, 8, 0)});

    // Values at the ends of the double range are written in full in plain notation.
    const std::vector<ImageCorrectPoint> extreme = {Point("far", 1, 1, 1.5e100, -2.5e-300)};
    // 1.5e100 and -2.5e-300 must come back bit for bit through a write and a read.
    const PointImport far = PointsFromCsv(PointsToCsv(extreme), 400, 300);
    ASSERT_TRUE(far.ok) << far.error;
    ExpectSame(far.points, extreme);
}

// QGIS puts east in mapX and north in mapY, the reverse of measured. Without georeferencing,
// sourceY is the negated row, so pixel 400, 300 is written as 400, -300.
TEST(PointExchange, QgisPointsUseEastNorthAndTheRastersOwnFrame) {
    SourceFrame plain;  // an image without georeferencing: source y is minus the row
    const std::string text = PointsToQgis(kPoints, plain);
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "#CRS: \nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n");
    // The unused point is written with enable 0, and its dX, dY and residual are all zero.
    EXPECT_NE(text.find("\n500800,3999400.001,400,-300,0,0,0,0\n"), std::string::npos) << text;
    const PointImport back = PointsFromQgis(text, plain, 400, 300);
    ASSERT_TRUE(back.ok) << back.error;
    ExpectSame(back.points, kPoints, false);
    // Imported names are "P" followed by the point's 1-based position in the file.
    EXPECT_EQ(back.points[0].name, "P1");
    EXPECT_EQ(back.points[2].name, "P3");

    // A raster with its own (rotated) georeferencing: source coordinates are in it.
    SourceFrame geo;
    geo.georeferenced = true;
    const double gt[6] = {1000, 0.5, 0.1, 2000, 0.1, -0.5};
    std::copy(gt, gt + 6, geo.gt);
    geo.crs = "LOCAL_CS[\"site\"]";
    const std::string geoText = PointsToQgis(kPoints, geo);
    EXPECT_EQ(geoText.find("#CRS: LOCAL_CS[\"site\"]\n"), 0u);
    EXPECT_NE(geoText.find(",1230,1890,0,"), std::string::npos) << geoText;  // pixel 400, 300
    // The import must invert the rotated transform and land exactly on the original pixels.
    const PointImport geoBack = PointsFromQgis(geoText, geo, 400, 300);
    ASSERT_TRUE(geoBack.ok) << geoBack.error;
    ExpectSame(geoBack.points, kPoints, false);

    // Older files: no CRS line, a commented header, only five columns, sub-pixel positions.
    const PointImport old =
        PointsFromQgis("#mapX,mapY,sourceX,sourceY,enable\n10,20,3.4,-4.6,1\n", plain, 400, 300);
    // sourceX 3.4 rounds to column 3, and sourceY -4.6 gives row 4.6, which rounds to 5. mapX 10
    // is east and mapY 20 is north.
    ASSERT_TRUE(old.ok) << old.error;
    ExpectSame(old.points, {Point("P1", 3, 5, 20, 10)}, false);
}

TEST(PointExchange, ABadLineImportsNothingAndIsNamed) {
    const Language english(1);
    const std::string header = "name,pixel x,pixel y,north,east,used\n";
    const std::string good = "A,1,2,3,4,1\n";
    struct Case {
        std::string text;
        int line;
        const char* says;
    } cases[] = {
        {header + good + "B,12a,2,3,4,1\n", 3, "pixel x \"12a\" is not a number"},
        {header + good + "\nB,1,2,3,,1\n", 4, "east \"\" is not a number"},
        {header + good + "B,1,2,inf,4,1\n", 3, "north \"inf\" is not a number"},
        {header + good + "B,1,2,0x10,4,1\n", 3, "is not a number"},
        {header + good + "B,1,2,3,4,yes\n", 3, "used \"yes\" must be 0 or 1"},
        {header + "\"B,C\",1,2,3,4,1\n" + good, 2, "must not contain commas"},
        {header + "B,C,1,2,3,4,1\n", 2, "6 fields expected, 7 found"},
        {header + good + "B,401,2,3,4,1\n", 3, "outside the image (400 x 300"},
        {header + good + "B,1,-1,3,4,1\n", 3, "outside the image"},
        {header + "\"B,1,2,3,4,1\n", 2, "quotation mark"},
        {header + "CORRECTTYPE:NULL,1,2,3,4,1\n", 2, "must not contain"},
        {header, 0, "holds no control points"},
    };
    for (const Case& c : cases) {
        const PointImport r = PointsFromCsv(c.text, 400, 300);
        EXPECT_FALSE(r.ok) << c.text;
        // Even the good lines before the bad one must not be returned.
        EXPECT_TRUE(r.points.empty()) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.text << "\n" << r.error;
        if (c.line > 0) {
            EXPECT_EQ(r.error.find("Line " + std::to_string(c.line) + ": "), 0u) << r.error;
        }
    }
    const PointImport q = PointsFromQgis(
        "#CRS: \nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n1,2,3,-4,1,0,0,0\n1,2,3,4,1\n",
        SourceFrame(), 400, 300);
    EXPECT_FALSE(q.ok);
    EXPECT_EQ(q.line, 4) << "source y 4 is row -4, above the image";

    // Destroyed before english, so the original language is still restored in the right order.
    const Language chinese(0);
    EXPECT_EQ(PointsFromCsv(header + "B,x,2,3,4,1\n", 400, 300).error.find("第 2 行："), 0u);
}

TEST(PointExchange, FilesByTheirNameAndImportIntoTheModel) {
    TempDir dir;
    const SourceFrame plain;
    // The output format follows the extension regardless of case. Only ".POINTS" writes QGIS text
    // starting with "#CRS:"; ".csv" and ".txt" write CSV. Each file must import back to the same
    // points.
    for (const std::string name : {"p.csv", "p.POINTS", "p.txt"}) {
        std::string error;
        ASSERT_TRUE(ExportPointsFile(dir.File(name), kPoints, plain, &error)) << error;
        const bool qgis = name == "p.POINTS";
        EXPECT_EQ(ReadFileBytes(dir.File(name)).find("#CRS:") == 0, qgis) << name;
        const PointImport r = ImportPointsFile(dir.File(name), plain, 400, 300);
        ASSERT_TRUE(r.ok) << r.error;
        ExpectSame(r.points, kPoints, !qgis);
    }
    EXPECT_FALSE(ImportPointsFile(dir.File("missing.csv"), plain, 400, 300).ok);
    // Saved by a spreadsheet on Chinese Windows: GBK, which is read as such.
    ASSERT_TRUE(WriteFileBytes(dir.File("gbk.csv"),
                               "name,pixel x,pixel y,north,east,used\r\n"
                               "\xB1\xB1\xC9\xBD,1,2,3,4,1\r\n"));
    // A file without the byte-order mark is read as GBK.
    const PointImport gbk = ImportPointsFile(dir.File("gbk.csv"), plain, 400, 300);
    ASSERT_TRUE(gbk.ok) << gbk.error;
    EXPECT_EQ(gbk.points[0].name, "北山");
    std::string error;
    // A folder that does not exist makes the export fail and fills in the error text.
    EXPECT_FALSE(ExportPointsFile(dir.File("no/such/folder.csv"), kPoints, plain, &error));
    EXPECT_FALSE(error.empty());

    // Imported points replace or follow the model's, make it a control-point model and are
    // saved at once; the file reads back as the same points.
    CMapImageCorrect model;
    model.pixelWidth = 400;
    model.pixelHeight = 300;
    model.gclPath = dir.File("map.tif.GCL");
    model.points = {Point("old", 1, 1, 1, 1)};
    ASSERT_TRUE(ApplyImportedPoints(model, kPoints, true));
    EXPECT_EQ(model.correctType, CorrectTypeControlPoint);
    ASSERT_EQ(model.points.size(), 4u);
    CMapImageCorrect reread;
    reread.gclPath = model.gclPath;
    // Reads the GCL file written by ApplyImportedPoints; the result 1 is what a successful read
    // returns here.
    ASSERT_EQ(reread.ReadGcl(), 1);
    ExpectSame(reread.points, model.points);
    ASSERT_TRUE(ApplyImportedPoints(model, {kPoints[1]}, false));
    ExpectSame(model.points, {kPoints[1]});

    // A null result means point entry is allowed. Type 7 is refused even without a correction, and
    // type 6 is refused only while a boundary correction is set.
    EXPECT_NE(PointEntryRefusal(7 /* .IMG */, CorrectTypeNone), nullptr);
    EXPECT_NE(PointEntryRefusal(6, CorrectTypeBoundary), nullptr);
    EXPECT_EQ(PointEntryRefusal(6, CorrectTypeControlPoint), nullptr);
}
