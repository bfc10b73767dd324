// ".points" files as QGIS and older tools write them: the first line after "#CRS:" is a header
// whatever it names, tab-separated lines, a file of QGIS 3.22 with its WKT, a geographic
// system refused unless accepted, and the last fit's residuals written out.
#include <gtest/gtest.h>

#include <cmath>

#include "georef/PointExchange.h"
#include "platform/Texts.h"
#include "support/LanguageGuard.h"
#include "support/TestImages.h"

namespace {
// A projected system in metres, on one line as QGIS 3.22 writes WKT2 after "#CRS: ".
const char kUtm50[] =
    "PROJCRS[\"WGS 84 / UTM zone 50N\",BASEGEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System "
    "1984\",ELLIPSOID[\"WGS 84\",6378137,298.257223563,LENGTHUNIT[\"metre\",1]]],PRIMEM["
    "\"Greenwich\",0,ANGLEUNIT[\"degree\",0.0174532925199433]],ID[\"EPSG\",4326]],CONVERSION["
    "\"UTM zone 50N\",METHOD[\"Transverse Mercator\",ID[\"EPSG\",9807]],PARAMETER[\"Latitude "
    "of natural origin\",0,ANGLEUNIT[\"degree\",0.0174532925199433],ID[\"EPSG\",8801]],"
    "PARAMETER[\"Longitude of natural origin\",117,ANGLEUNIT[\"degree\",0.0174532925199433],"
    "ID[\"EPSG\",8802]],PARAMETER[\"Scale factor at natural origin\",0.9996,SCALEUNIT[\"unity\""
    ",1],ID[\"EPSG\",8805]],PARAMETER[\"False easting\",500000,LENGTHUNIT[\"metre\",1],ID["
    "\"EPSG\",8806]],PARAMETER[\"False northing\",0,LENGTHUNIT[\"metre\",1],ID[\"EPSG\",8807]]]"
    ",CS[Cartesian,2],AXIS[\"(E)\",east,ORDER[1],LENGTHUNIT[\"metre\",1]],AXIS[\"(N)\",north,"
    "ORDER[2],LENGTHUNIT[\"metre\",1]],ID[\"EPSG\",32650]]";
// A geographic system in degrees, used to trigger the refusal below.
const char kWgs84[] =
    "GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\",ELLIPSOID[\"WGS 84\",6378137,"
    "298.257223563,LENGTHUNIT[\"metre\",1]]],PRIMEM[\"Greenwich\",0,ANGLEUNIT[\"degree\","
    "0.0174532925199433]],CS[ellipsoidal,2],AXIS[\"geodetic latitude (Lat)\",north,ORDER[1],"
    "ANGLEUNIT[\"degree\",0.0174532925199433]],AXIS[\"geodetic longitude (Lon)\",east,ORDER[2],"
    "ANGLEUNIT[\"degree\",0.0174532925199433]],ID[\"EPSG\",4326]]";
}  // namespace

// Each variant describes the same two points, so one set of expectations checks all of them. A
// header is recognised whatever its column names, and tabs or CR LF separate as well as commas and
// LF.
TEST(PointFileVariants, HeadersSeparatorsAndQgis322FilesImport) {
    const std::string crs322 = std::string("#CRS: ") + kUtm50 + "\n";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"QGIS 3.22", crs322 + "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
                               "500612.5,3900912.25,120,-34,1,0.1,-0.2,0.2236\n"
                               "500700,3900800,300,-250.4,0,0,0,0\n"},
        {"older header",
         "mapX,mapY,pixelX,pixelY,enable\n500612.5,3900912.25,120,-34,1\n"
         "500700,3900800,300,-250.4,0\n"},
        {"tabs",
         "mapX\tmapY\tpixelX\tpixelY\tenable\n500612.5\t3900912.25\t120\t-34\t1\n"
         "500700\t3900800\t300\t-250.4\t0\n"},
        {"tabs, CR LF, no header",
         "500612.5\t3900912.25\t120\t-34\t1\r\n"
         "500700\t3900800\t300\t-250.4\t0\r\n"},
        {"empty #CRS, other header names",
         "#CRS: \nX,Y,col,row,on\n500612.5,3900912.25,120,-34,1\n"
         "500700,3900800,300,-250.4,0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A default SourceFrame has no georeferencing, so pixelY is the negated sourceY: -34 gives
        // 34, and -250.4 rounds to 250.
        const PointImport r = PointsFromQgis(c.text, SourceFrame(), 400, 300);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.points.size(), 2u);
        EXPECT_EQ(r.points[0].pixelX, 120);
        EXPECT_EQ(r.points[0].pixelY, 34);
        EXPECT_EQ(r.points[0].measured.x, 3900912.25);  // north from mapY
        EXPECT_EQ(r.points[0].measured.y, 500612.5);
        EXPECT_EQ(r.points[0].used, 1);
        EXPECT_EQ(r.points[1].pixelY, 250);
        EXPECT_EQ(r.points[1].used, 0);
    }
}

TEST(PointFileVariants, GeographicSystemIsRefusedUnlessAccepted) {
    ProcessLanguageGuard guard;
    // English, so the words "geographic" and "degrees" can be found in the error.
    g_language = 1;
    const std::string body = "mapX,mapY,sourceX,sourceY,enable\n117.25,35.5,120,-34,1\n";
    // Both the full WKT and the short "EPSG:4326" code must be recognised as geographic.
    for (const std::string& crs : {std::string(kWgs84), std::string("EPSG:4326")}) {
        SCOPED_TRACE(crs);
        const std::string text = "#CRS: " + crs + "\n" + body;
        const PointImport refused = PointsFromQgis(text, SourceFrame(), 400, 300);
        EXPECT_FALSE(refused.ok);
        // The flag tells the caller why the import failed, so it can ask the user and retry with
        // acceptance, the fifth argument.
        EXPECT_TRUE(refused.geographicCrs);
        EXPECT_TRUE(refused.points.empty());
        EXPECT_NE(refused.error.find("geographic"), std::string::npos) << refused.error;
        EXPECT_NE(refused.error.find("degrees"), std::string::npos) << refused.error;
        const PointImport accepted = PointsFromQgis(text, SourceFrame(), 400, 300, true);
        ASSERT_TRUE(accepted.ok) << accepted.error;
        // Accepted values are kept as given: longitude 117.25 lands in measured.y, the east slot.
        EXPECT_EQ(accepted.points[0].measured.y, 117.25);
    }
    // A projected system in metres is no reason to refuse.
    EXPECT_TRUE(
        PointsFromQgis(std::string("#CRS: ") + kUtm50 + "\n" + body, SourceFrame(), 400, 300).ok);
}

// The ".txt" name does not force CSV here; the mapX header makes it read as QGIS. So sourceY -4
// becomes row 4 and mapY 20 becomes north.
TEST(PointFileVariants, FileUnderAnotherNameIsReadByItsContents) {
    TempDir dir;
    const std::string path = dir.File("from-qgis.txt");
    ASSERT_TRUE(WriteFileBytes(path, "mapX,mapY,pixelX,pixelY,enable\n10,20,3,-4,1\n"));
    const PointImport r = ImportPointsFile(path, SourceFrame(), 400, 300);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.points[0].pixelY, 4);
    EXPECT_EQ(r.points[0].measured.x, 20);
    // A geographic CRS line is still flagged when no header follows it.
    ASSERT_TRUE(WriteFileBytes(path, std::string("#CRS: ") + kWgs84 + "\n10,20,3,-4,1\n"));
    EXPECT_TRUE(ImportPointsFile(path, SourceFrame(), 400, 300).geographicCrs);
}

// dX is the east residual (4), dY the north residual (-3), and residual is the length √(4² + 3²) =
// 5. sourceY is the negated row, -6.
TEST(PointFileVariants, FittedResidualsAreWrittenEastNorthAndLength) {
    ImageCorrectPoint fitted;
    fitted.pixelX = 5;
    fitted.pixelY = 6;
    fitted.measured.x = 100;  // north
    fitted.measured.y = 200;  // east
    fitted.residual.x = -3;   // north
    fitted.residual.y = 4;    // east
    ImageCorrectPoint unfitted = fitted;
    // A point without residuals writes zeros in all three residual columns.
    unfitted.residual = Coordinate();
    const std::string text = PointsToQgis({fitted, unfitted}, SourceFrame());
    EXPECT_NE(text.find("\n200,100,5,-6,1,4,-3,5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n200,100,5,-6,1,0,0,0\n"), std::string::npos) << text;
}
