// Images georeferenced the ways other tools leave them: a JPEG or BMP with a world file opens
// tied by the boundary the world file gives, as a GeoTIFF does by its tags; a GeoTIFF tied
// only by ground control points of its own opens untied and offers them as control points.
#include <gtest/gtest.h>

#include <string>

#include "georef/PointExchange.h"
#include "mapview/MapManage.h"
#include "mapview/OpenPipeline.h"
#include "platform/FileSystem.h"
#include "support/GcpImages.h"
#include "support/TestImages.h"

TEST(ForeignGeoReference, WorldFileTiesAJpegOrBmpByItsBoundary) {
    struct Case {
        const char* driver;
        const char* name;
        const char* world;  // "" for none
        bool tied;
    } cases[] = {
        {"JPEG", "a.jpg", "a.jgw", true},
        {"BMP", "b.bmp", "b.bpw", true},
        {"JPEG", "c.jpg", "c.wld", true},
        {"JPEG", "d.jpg", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteTestImage(path, c.driver, MakeRecipe(60, 40, 3)));
        // 2 m per pixel; the world file names the centre of the top-left pixel.
        if (*c.world != '\0') {
            ASSERT_TRUE(WriteFileBytes(dir.File(c.world), "2\n0\n0\n-2\n500001\n4000079\n"));
        }
        CMapManage m;
        ASSERT_TRUE(OpenImageHeadless(m, path));
        const CMapImageCorrect& model = m.correction;
        if (!c.tied) {
            EXPECT_EQ(model.correctType, CorrectTypeNone);
            EXPECT_FALSE(PathExists(path + ".GCL"));
            continue;
        }
        EXPECT_EQ(model.correctType, CorrectTypeBoundary);
        EXPECT_DOUBLE_EQ(model.west, 500000);
        EXPECT_DOUBLE_EQ(model.north, 4000080);
        EXPECT_DOUBLE_EQ(model.east, 500120);
        EXPECT_DOUBLE_EQ(model.south, 4000000);
        // Saved as a GeoTIFF's derived boundary is.
        EXPECT_NE(ReadFileBytes(path + ".GCL").find("CORRECTTYPE:BOUNDARY"), std::string::npos);
    }
}

TEST(ForeignGeoReference, EmbeddedControlPointsAreOffered) {
    TempDir dir;
    const std::string path = dir.File("tied.tif");
    ASSERT_TRUE(WriteGcpTiff(path,
                             {{"", 0, 0, 500000, 4000080},
                              {"", 60, 0, 500120, 4000080},
                              {"", 30.4, 39.6, 500060, 4000001}},
                             32650));
    CMapManage m;
    ASSERT_TRUE(OpenImageHeadless(m, path));
    EXPECT_EQ(m.image.embeddedGcpCount, 3);
    EXPECT_FALSE(m.image.ownGeoTransform);
    // No boundary of the bare pixel grid stands in the way of control points.
    EXPECT_EQ(m.correction.correctType, CorrectTypeNone);
    EXPECT_EQ(PointEntryRefusal(m.imageType, m.correction.correctType), nullptr);

    const PointImport in = EmbeddedControlPoints(path, 60, 40);
    ASSERT_TRUE(in.ok) << in.error;
    ASSERT_EQ(in.points.size(), 3u);
    // GeoTIFF tie points carry numbers, no names.
    EXPECT_EQ(in.points[0].name, "1");
    EXPECT_EQ(in.points[1].pixelX, 60);
    EXPECT_EQ(in.points[2].name, "3");
    EXPECT_EQ(in.points[2].pixelX, 30);
    EXPECT_EQ(in.points[2].pixelY, 40);
    EXPECT_EQ(in.points[2].measured.x, 4000001);  // north from GDAL's Y
    EXPECT_EQ(in.points[2].measured.y, 500060);

    // Tie points in degrees are refused unless accepted.
    const std::string degrees = dir.File("degrees.tif");
    ASSERT_TRUE(
        WriteGcpTiff(degrees, {{"A", 1, 1, 117.1, 35.2}, {"B", 50, 30, 117.2, 35.1}}, 4326));
    const PointImport refused = EmbeddedControlPoints(degrees, 60, 40);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.geographicCrs);
    EXPECT_TRUE(EmbeddedControlPoints(degrees, 60, 40, true).ok);

    // An image without any says so.
    const std::string plain = dir.File("plain.tif");
    ASSERT_TRUE(WriteTestImage(plain, "GTiff", MakeRecipe(8, 8, 1)));
    const PointImport none = EmbeddedControlPoints(plain, 8, 8);
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.error.empty());
}
