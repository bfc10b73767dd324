/*
 * Checks the GCL correction text: the exact bytes WriteGcl writes for each correction type, round
 * trips through ReadGcl, the reader's line rules, how unstorable point names are rewritten,
 * whole-file replacement, and survival of arbitrary input. ReadGcl reads the file at gclPath, and
 * ModelFromGclText parses a string the same way. On control-point files, the load refits residuals
 * and rectangle with a solver of its own and leaves the model's fourParameter unsolved and empty.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>

#include "georef/CorrectModel.h"
#include "support/GclText.h"
#include "support/TestImages.h"

using namespace std::string_literals;

namespace {

// 400 by 300 pixels over west 500, north 900, east 700, south 750, which gives 0.5 survey units
// per pixel.
CMapImageCorrect BoundaryModel(const std::string& path) {
    CMapImageCorrect m;
    m.pixelWidth = 400;
    m.pixelHeight = 300;
    m.Reset();
    m.gclPath = path;
    m.SetBoundary(500, 900, 700, 750);
    return m;
}

// Residuals default to 0, so only the tests that need them give residuals.
ImageCorrectPoint Point(int32_t used, const std::string& name, int32_t px, int32_t py, double n,
                        double e, double rn = 0, double re = 0) {
    ImageCorrectPoint p;
    p.used = used;
    p.name = name;
    p.pixelX = px;
    p.pixelY = py;
    p.measured = Coordinate{n, e, 0};
    p.residual = Coordinate{rn, re, 0};
    return p;
}

}  // namespace

TEST(GclFile, WritesTheExactBytes) {
    TempDir dir;
    CMapImageCorrect m = BoundaryModel(dir.File("site.tif.GCL"));
    ASSERT_TRUE(m.WriteGcl());
    // The layout is CRLF line ends, PIXELSIZE with ", " and a trailing comma, and four boundary
    // values with ten decimals, each followed by ", ".
    EXPECT_EQ(ReadFileBytes(m.gclPath),
              "PIXELSIZE:400, 300,\r\n"
              "CORRECTTYPE:BOUNDARY\r\n"
              "BOUNDARYRECT:500.0000000000, 900.0000000000, 700.0000000000, 750.0000000000, \r\n");

    m.correctType = CorrectTypeControlPoint;
    // An empty name, a negative pixel and three-decimal rounding: -0.0004 is written -0.000, 1e7 /
    // 3 is 3333333.333, 1.0005 is 1.000.
    m.points = {Point(1, "P1", 120, 34, 912.345, 612.5, 0.012, -0.034),
                Point(0, "", -3, 7, -0.0004, 1e7 / 3, 1.0005, 2.0)};
    ASSERT_TRUE(m.WriteGcl());
    EXPECT_EQ(ReadFileBytes(m.gclPath),
              "PIXELSIZE:400, 300,\r\n"
              "CORRECTTYPE:CONTROLPOINT\r\n"
              "CTRLPOINT:1,P1,120,34,912.345,612.500,0.012,-0.034,\r\n"
              "CTRLPOINT:0,,-3,7,-0.000,3333333.333,1.000,2.000,\r\n");

    m.correctType = 5;  // anything else is written as NULL, without points or rectangle
    ASSERT_TRUE(m.WriteGcl());
    EXPECT_EQ(ReadFileBytes(m.gclPath), "PIXELSIZE:400, 300,\r\nCORRECTTYPE:NULL\r\n");
}

TEST(GclFile, BoundaryRoundTripKeepsTenDecimals) {
    TempDir dir;
    CMapImageCorrect m;
    m.pixelWidth = 1234;
    m.pixelHeight = 567;
    m.gclPath = dir.File("a.img.GCL");
    // No Reset here, and south is negative, so the round trip covers large and signed values.
    m.SetBoundary(440720.1234567891, 3751320.9876543211, 441920.0000000001, -3750120.5);
    ASSERT_TRUE(m.WriteGcl());

    // Only gclPath is set on the reader: type, size and rectangle all have to come from the file.
    CMapImageCorrect r;
    r.gclPath = m.gclPath;
    ASSERT_EQ(r.ReadGcl(), 1);
    EXPECT_EQ(r.correctType, CorrectTypeBoundary);
    EXPECT_EQ(r.pixelWidth, 1234);
    EXPECT_EQ(r.pixelHeight, 567);
    // Ten decimals hold west and east to 1e-10; north and south carry seven integer digits, so the
    // tolerance is 1e-9.
    EXPECT_NEAR(r.west, m.west, 1e-10);
    EXPECT_NEAR(r.north, m.north, 1e-9);
    EXPECT_NEAR(r.east, m.east, 1e-10);
    EXPECT_NEAR(r.south, m.south, 1e-9);
    EXPECT_TRUE(r.points.empty());  // the open sequence's SetBoundary makes the corners
}

TEST(GclFile, ControlPointRoundTripRefitsOnLoad) {
    TempDir dir;
    CMapImageCorrect m;
    m.pixelWidth = 100;
    m.pixelHeight = 50;
    m.Reset();
    m.gclPath = dir.File("a.jpg.GCL");
    m.correctType = CorrectTypeControlPoint;
    // north = 1000 - row, east = 500 + column; the third point is off by (5, 10) and unused.
    m.points = {Point(1, "北角", 0, 0, 1000.0004, 500, 9, 9), Point(1, "P 2", 100, 0, 1000, 600),
                Point(0, "P3", 50, 25, 980, 560)};
    ASSERT_TRUE(m.WriteGcl());

    CMapImageCorrect r;
    r.pixelWidth = 100;
    r.pixelHeight = 50;
    r.Reset();
    r.gclPath = m.gclPath;
    ASSERT_EQ(r.ReadGcl(), 1);
    ASSERT_EQ(r.points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.points[i].name, m.points[i].name);
        EXPECT_EQ(r.points[i].used, m.points[i].used);
        EXPECT_EQ(r.points[i].pixelX, m.points[i].pixelX);
        EXPECT_EQ(r.points[i].pixelY, m.points[i].pixelY);
        EXPECT_NEAR(r.points[i].measured.y, m.points[i].measured.y, 0.0005);
    }
    EXPECT_EQ(r.points[0].measured.x, 1000.0);  // three decimals
    // The load-time fit recomputed residuals and rectangle, with a solver of its own.
    EXPECT_NEAR(r.points[0].residual.x, 0, 1e-9);
    EXPECT_NEAR(r.points[2].residual.x, 5, 1e-9);
    EXPECT_NEAR(r.points[2].residual.y, 10, 1e-9);
    EXPECT_NEAR(r.west, 500, 1e-9);
    EXPECT_NEAR(r.east, 600, 1e-9);
    EXPECT_NEAR(r.north, 1000, 1e-9);
    EXPECT_NEAR(r.south, 950, 1e-9);
    // The refit leaves the reader's own fourParameter unsolved and empty.
    EXPECT_EQ(r.fourParameter.solved, 0);
    EXPECT_TRUE(r.fourParameter.calData.empty());
}

// One point, or two unused points, gives no load-time fit: residuals stay as written and the
// rectangle keeps west 0, east 100, north 50.
TEST(GclFile, NoFitWithoutTwoPointsOrWithoutAUsedOne) {
    const std::string head = "PIXELSIZE:100, 50,\r\nCORRECTTYPE:CONTROLPOINT\r\n";
    const std::string texts[] = {
        head + "CTRLPOINT:1,A,0,0,1000,500,1.5,2.5,\r\n",
        head + "CTRLPOINT:0,A,0,0,1000,500,1.5,2.5,\r\nCTRLPOINT:0,B,9,9,900,600,1.5,2.5,\r\n",
    };
    for (const auto& text : texts) {
        CMapImageCorrect r = ModelFromGclText(text);
        EXPECT_EQ(r.correctType, CorrectTypeControlPoint);
        ASSERT_FALSE(r.points.empty());
        EXPECT_EQ(r.points[0].residual.x, 1.5);
        EXPECT_EQ(r.points[0].residual.y, 2.5);
        EXPECT_EQ(r.west, 0);
        EXPECT_EQ(r.east, 100);
        EXPECT_EQ(r.north, 50);
    }
}

// The types in this table are 0 for none or unknown, 1 for control points and 2 for boundary;
// width 100 and west 0 show that a line was not applied.
TEST(GclFile, LineEndsAndLineRules) {
    struct Case {
        const char* what;
        std::string text;
        int32_t type;
        int32_t width;
        double west;
        size_t points;
    } cases[] = {
        {"CR only", "PIXELSIZE:7, 8,\rCORRECTTYPE:BOUNDARY\rBOUNDARYRECT:1, 2, 3, 4, \r", 2, 7, 1,
         0},
        {"LF only", "PIXELSIZE:7, 8,\nCORRECTTYPE:BOUNDARY\nBOUNDARYRECT:1, 2, 3, 4, \n", 2, 7, 1,
         0},
        {"last line without line end is ignored",
         "PIXELSIZE:7, 8,\r\nCORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:1, 2, 3, 4, ", 2, 7, 0, 0},
        {"CR ends lines once no LF is left",
         "CORRECTTYPE:BOUNDARY\r\nPIXELSIZE:7, 8,\rBOUNDARYRECT:1, 2, 3, 4, \r", 2, 7, 1, 0},
        {"text ends at a zero byte",
         // The length comes from the literal itself, zero byte included.
         "PIXELSIZE:7, 8,\r\nCORRECTTYPE:BOUNDARY\r\n\0BOUNDARYRECT:1, 2, 3, 4, \r\n"s, 2, 7, 0, 0},
        {"rectangle before its type is ignored",
         "BOUNDARYRECT:1, 2, 3, 4, \r\nCORRECTTYPE:BOUNDARY\r\n", 2, 100, 0, 0},
        {"points before their type are ignored",
         "CTRLPOINT:1,A,0,0,1,2,3,4,\r\nCORRECTTYPE:CONTROLPOINT\r\n", 1, 100, 0, 0},
        {"too few fields", "CORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:1, 2, 3\r\nPIXELSIZE:9\r\n", 2,
         100, 0, 0},
        {"lines shorter than ten characters are skipped", "PIXELSIZE:\r\nXPIXELSIZE:7,8\r\n", 0, 7,
         0, 0},
        {"keywords anywhere, exact case",
         "  CORRECTTYPE:xxCONTROLPOINT\r\ncorrecttype:BOUNDARY\r\n", 1, 100, 0, 0},
        {"unknown type keyword", "CORRECTTYPE:BOUNDARY\r\nCORRECTTYPE:SOMETHING\r\n", 0, 100, 0, 0},
        {"four fields, the last one to the line end",
         "CORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:-5.5e1,2,3,4\r\n", 2, 100, -55, 0},
        {"a rectangle line outside boundary type goes on to the size rule",
         "BOUNDARYRECT PIXELSIZE:9, 9,\r\n", 0, 9, 0, 0},
        {"eight fields make a point",
         "CORRECTTYPE:CONTROLPOINT\r\nCTRLPOINT:1,A,0,0,1,2,3,4\r\nCTRLPOINT:1,A,0,0,1,2,3\r\n", 1,
         100, 0, 1},
    };
    // Each case checks type, width, west and point count, so it shows which lines took effect.
    for (const auto& c : cases) {
        CMapImageCorrect r = ModelFromGclText(c.text);
        EXPECT_EQ(r.correctType, c.type) << c.what;
        EXPECT_EQ(r.pixelWidth, c.width) << c.what;
        EXPECT_EQ(r.west, c.west) << c.what;
        EXPECT_EQ(r.points.size(), c.points) << c.what;
    }
}

TEST(GclFile, PointFieldsAsWritten) {
    // Fields are read as written: blanks stay in the name, an oversized integer saturates, digits
    // followed by junk keep the digits, an overflowing double becomes the largest double, and text
    // that is not a number becomes 0.
    CMapImageCorrect r = ModelFromGclText(
        "CORRECTTYPE:CONTROLPOINT\r\n"
        "CTRLPOINT: 0, name with blanks ,99999999999,-7x,1e999,abc,-0.5,12\r\n");
    ASSERT_EQ(r.points.size(), 1u);
    const ImageCorrectPoint& p = r.points[0];
    EXPECT_EQ(p.used, 0);
    EXPECT_EQ(p.name, " name with blanks ");
    EXPECT_EQ(p.pixelX, 2147483647);  // saturated
    EXPECT_EQ(p.pixelY, -7);
    EXPECT_EQ(p.measured.x, std::numeric_limits<double>::max());
    EXPECT_EQ(p.measured.y, 0);
    EXPECT_EQ(p.residual.x, -0.5);
    EXPECT_EQ(p.residual.y, 12);  // "12\r": the CR belongs to the last field
}

TEST(GclFile, ReadKeepsWhatTheFileDoesNotSet) {
    TempDir dir;
    CMapImageCorrect m;
    // ReadGcl returns 0 for an empty path, a missing file and a folder, and changes nothing.
    EXPECT_EQ(m.ReadGcl(), 0);  // no path
    m.gclPath = dir.File("missing.tif.GCL");
    EXPECT_EQ(m.ReadGcl(), 0);
    m.gclPath = dir.path();  // a folder cannot be read
    EXPECT_EQ(m.ReadGcl(), 0);

    m.gclPath = dir.File("a.tif.GCL");
    WriteFileBytes(m.gclPath, "CORRECTTYPE:CONTROLPOINT\r\n");
    m.pixelWidth = 10;
    m.west = 3;
    m.points.push_back(ImageCorrectPoint());
    // A readable file returns 1 and sets only what its lines give: width and west keep their prior
    // values, but the old point list is cleared.
    EXPECT_EQ(m.ReadGcl(), 1);
    EXPECT_EQ(m.correctType, CorrectTypeControlPoint);
    EXPECT_EQ(m.pixelWidth, 10);
    EXPECT_EQ(m.west, 3);
    EXPECT_TRUE(m.points.empty());
    // An empty file still counts as read.
    WriteFileBytes(m.gclPath, "");
    EXPECT_EQ(m.ReadGcl(), 1);  // read, whatever it held
}

// Names that the comma-separated lines cannot hold are made storable before writing, in the
// model too: the file then always reads back as the model is.
TEST(GclFile, NamesThatWouldBreakTheLineStructure) {
    TempDir dir;
    // Each name holds a comma, a line end, a zero byte, a keyword the reader searches for anywhere
    // in a line, or a run of separators.
    const std::string names[] = {
        "a,b",
        "two\r\nlines",
        "cr\ronly",
        "lf\nonly",
        std::string("zero\0byte", 9),
        "CORRECTTYPE:NULL",
        "xPIXELSIZE:1, 2,",
        ",,,,,,,,,,",
        "CTRLPOINT:1,x",
        "BOUNDARYRECT:1,2,3,4",
    };
    CMapImageCorrect m;
    m.pixelWidth = 100;
    m.pixelHeight = 50;
    m.Reset();
    m.gclPath = dir.File("n.jpg.GCL");
    m.correctType = CorrectTypeControlPoint;
    int i = 0;
    for (const auto& n : names) {
        EXPECT_FALSE(CMapImageCorrect::IsStorablePointName(n)) << n;
        // Every point is unused, so the load does no fit and the written residual 0.5 must come
        // back; the last point carries residual 0.
        m.points.push_back(Point(0, n, i, i, i * 10.0, i * 20.0, 0.5, 0.25));
        ++i;
    }
    m.points.push_back(Point(0, "北 P-1 (ok)", 1, 2, 3, 4));
    EXPECT_TRUE(CMapImageCorrect::IsStorablePointName(m.points.back().name));
    // WriteGcl rewrites the unstorable names inside m itself, so the names read back are compared
    // with the rewritten names in the model.
    ASSERT_TRUE(m.WriteGcl());

    CMapImageCorrect r;
    r.gclPath = m.gclPath;
    ASSERT_EQ(r.ReadGcl(), 1);
    EXPECT_EQ(r.correctType, CorrectTypeControlPoint);
    EXPECT_EQ(r.pixelWidth, 100);
    ASSERT_EQ(r.points.size(), m.points.size());
    for (size_t k = 0; k < r.points.size(); ++k) {
        EXPECT_EQ(r.points[k].name, m.points[k].name) << k;
        EXPECT_TRUE(CMapImageCorrect::IsStorablePointName(r.points[k].name)) << k;
        EXPECT_EQ(r.points[k].pixelX, m.points[k].pixelX) << k;
        EXPECT_EQ(r.points[k].residual.x, 0.5 * (k + 1 < r.points.size())) << k;
    }
    // The rewrites shown here: a comma becomes a blank and a colon a semicolon; a storable name
    // stays as it is.
    EXPECT_EQ(m.points[0].name, "a b");
    EXPECT_EQ(m.points[5].name, "CORRECTTYPE;NULL");
    EXPECT_EQ(m.points.back().name, "北 P-1 (ok)");
}

TEST(GclFile, WriteReplacesTheOldFileWhole) {
    TempDir dir;
    CMapImageCorrect m = BoundaryModel(dir.File("a.tif.GCL"));
    // The 5000-byte old file is longer than the new text, so any leftover tail of old bytes would
    // show.
    WriteFileBytes(m.gclPath, std::string(5000, 'x'));
    ASSERT_TRUE(m.WriteGcl());
    EXPECT_EQ(ReadFileBytes(m.gclPath), m.GclText());
    struct stat st;
    // No file with the ".tmp~" suffix may remain after a successful write.
    EXPECT_NE(stat(dir.File("a.tif.GCL.tmp~").c_str(), &st), 0) << "temporary file left behind";

    CMapImageCorrect noPath;
    // With no path, or with a folder that does not exist, WriteGcl returns false.
    EXPECT_FALSE(noPath.WriteGcl());
    CMapImageCorrect noFolder = BoundaryModel(dir.File("missing/a.tif.GCL"));
    EXPECT_FALSE(noFolder.WriteGcl());
}

// The reader must survive any bytes: random garbage, valid files cut or mutated at random,
// overflowing fields, a huge line without line end and thousands of points.
TEST(GclFile, ReaderSurvivesAnyBytes) {
    // The seed texts are a valid boundary file and a valid control-point file.
    const std::string valid[] = {
        "PIXELSIZE:400, 300,\r\nCORRECTTYPE:BOUNDARY\r\n"
        "BOUNDARYRECT:500.0000000000, 900.0000000000, 700.0000000000, 750.0000000000, \r\n",
        "PIXELSIZE:100, 50,\r\nCORRECTTYPE:CONTROLPOINT\r\n"
        "CTRLPOINT:1,P1,0,0,1000.000,500.000,0.000,0.000,\r\n"
        "CTRLPOINT:1,P2,100,0,1000.000,600.000,0.000,0.000,\r\n"
        "CTRLPOINT:0,P3,50,25,980.000,560.000,5.000,10.000,\r\n",
    };
    // sizeof minus 1 leaves out the terminating zero; the zero byte inside the alphabet can still
    // be chosen.
    const char alphabet[] = "0123456789,.-+eE:\r\n \0PIXELSIZECORRECTTYPEBOUNDARYRECTCTRLPOINT";
    // A fixed seed makes every run use the same inputs.
    std::mt19937 rng(20240611);
    auto check = [](const std::string& text) {
        CMapImageCorrect r = ModelFromGclText(text);
        // A line needs at least ten characters to be read, so a text of n bytes can hold at most n
        // / 10 + 1 points.
        EXPECT_LE(r.points.size(), text.size() / 10 + 1);
        int32_t px, py;
        // The mapping is run both ways and the writer once, on whatever was read.
        r.SurveyToPixel(1, 1, px, py);  // whatever was read, no undefined conversion
        (void)r.PixelToSurvey(px, py);
        (void)r.GclText();
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid[round % 2];
        // Rounds alternate between the two seed files and cycle through four kinds of damage.
        switch (round % 4) {
            case 0:  // cut short
                text.resize(rng() % (text.size() + 1));
                break;
            case 1:  // mutated bytes
                for (int k = 0; k < 1 + static_cast<int>(rng() % 8); ++k)
                    text[rng() % text.size()] = alphabet[rng() % (sizeof alphabet - 1)];
                break;
            case 2:  // random bytes of the file's alphabet
                text.clear();
                for (size_t k = rng() % 300; k > 0; --k)
                    text += alphabet[rng() % (sizeof alphabet - 1)];
                break;
            default:  // any bytes at all
                text.clear();
                for (size_t k = rng() % 300; k > 0; --k) text += static_cast<char>(rng() & 0xFF);
                break;
        }
        check(text);
    }

    // Overflowing fields, and fields that are no numbers at all.
    check(
        "PIXELSIZE:99999999999999999999, -99999999999999999999,\r\n"
        "CORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:-1e308, 1e308, 1e308, -1e308, \r\n");
    check(
        "CORRECTTYPE:CONTROLPOINT\r\nCTRLPOINT:1,a,2147483647,-2147483648,1e308,1e308,0,0,\r\n"
        "CTRLPOINT:1,b,-2147483648,2147483647,-1e308,-1e308,0,0,\r\n");
    check("CORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:inf, nan, -inf, 0x10, \r\n");
    // 4 MB without any line end, then the same with one at the very end.
    std::string big(4 << 20, '7');
    big.replace(0, 12, "CORRECTTYPE:");
    check(big);
    check(big + "\n");
    // Many thousands of points.
    std::string many = "PIXELSIZE:100, 50,\r\nCORRECTTYPE:CONTROLPOINT\r\n";
    // Every point lies on north = 1000 - row and east = 500 + column, so the load-time fit gives
    // west 500 and north 1000.
    for (int k = 0; k < 20000; ++k)
        many += "CTRLPOINT:1,P" + std::to_string(k) + "," + std::to_string(k % 100) + "," +
                std::to_string(k % 50) + "," + std::to_string(1000 - k % 50) + "," +
                std::to_string(500 + k % 100) + ",0,0,\r\n";
    CMapImageCorrect r = ModelFromGclText(many);
    EXPECT_EQ(r.points.size(), 20000u);
    EXPECT_NEAR(r.west, 500, 1e-6);
    EXPECT_NEAR(r.north, 1000, 1e-6);
}
