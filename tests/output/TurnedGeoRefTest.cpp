// The turned image carries the georeferencing of its correction file: GDAL (and with it
// QGIS) reads the same north-up placement that opening the image here derives, from the
// GeoTIFF's own tags or from the world file beside a JPEG or BMP; the pixels stay those of
// the turning rule.
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mapview/MapManage.h"
#include "mapview/OpenPipeline.h"
#include "output/ComputeSequence.h"
#include "platform/FileSystem.h"
#include "platform/FormatText.h"
#include "support/TestImages.h"
#include "support/TurnRule.h"

namespace {
// Three control points of a w x h image tied by a similarity: s metres per pixel, turned by
// t degrees from north-up (pixel y grows downwards, north upwards).
std::string GclFor(int w, int h, double s, double tDeg) {
    const double t = tDeg * 3.14159265358979 / 180.0;
    std::string text = FormatText("PIXELSIZE:%d, %d,\r\nCORRECTTYPE:CONTROLPOINT\r\n", w, h);
    const int px[3] = {0, w - 1, 3};
    const int py[3] = {0, 2, h - 1};
    for (int i = 0; i < 3; ++i) {
        const double east = 50000 + s * (px[i] * std::cos(t) + py[i] * std::sin(t));
        const double north = 30000 + s * (px[i] * std::sin(t) - py[i] * std::cos(t));
        text += FormatText("CTRLPOINT:1,P%d,%d,%d,%.3f,%.3f,0.000,0.000,\r\n", i + 1, px[i], py[i],
                           north, east);
    }
    return text;
}

bool FileGeoTransform(const std::string& path, double gt[6]) {
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    return ds && ds->GetGeoTransform(gt) == CE_None;
}
}  // namespace

TEST(TurnedGeoReference, FileGeoTransformIsTheCorrectionFilesBoundary) {
    struct Case {
        const char* driver;
        const char* name;
        int bands;
        double angle;         // degrees from north-up
        const char* sidecar;  // the world file expected, "" when not checked
    };
    const Case cases[] = {
        {"GTiff", "a.tif", 1, 17, ""},
        {"GTiff", "b.tif", 3, -65, ""},
        {"GTiff", "c.TIF", 4, 140, ""},
        {"BMP", "d.bmp", 3, 30, "Rotate_d.bpw"},
        {"BMP", "e.bmp", 1, -100, ""},
        {"JPEG", "f.jpg", 3, 8, "Rotate_f.jgw"},
        {"JPEG", "g.JPG", 1, 200, "Rotate_g.jgw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.angle));
        TempDir dir;
        ImageRecipe recipe = MakeRecipe(37, 23, c.bands);
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteTestImage(path, c.driver, recipe));
        ASSERT_TRUE(WriteFileBytes(path + ".GCL", GclFor(37, 23, 0.5, c.angle)));
        const PixelRaster source = ReadRaster(path);

        CMapManage manager;
        ASSERT_TRUE(OpenImageHeadless(manager, path));
        const ComputeResult r =
            RunComputeSequence(manager, PointsAsTableRows(manager.correction.points));
        ASSERT_EQ(r.outcome, ComputeOutcome::Done) << r.writeError;
        EXPECT_TRUE(r.turnedGeoWritten) << r.turnedGeoError;

        // What other tools read.
        double gt[6] = {0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(FileGeoTransform(r.turnedImagePath, gt));
        // What opening the turned image here derives from its correction file.
        ASSERT_TRUE(OpenImageHeadless(manager, r.turnedImagePath));
        const CMapImageCorrect& m = manager.correction;
        ASSERT_EQ(m.correctType, CorrectTypeControlPoint);
        const double tol = 1e-9 * std::max(1.0, std::fabs(m.north));
        EXPECT_NEAR(gt[0], m.west, tol);
        EXPECT_NEAR(gt[3], m.north, tol);
        EXPECT_NEAR(gt[1], (m.east - m.west) / m.pixelWidth, 1e-12);
        EXPECT_NEAR(gt[5], -(m.north - m.south) / m.pixelHeight, 1e-12);
        EXPECT_EQ(gt[2], 0.0);
        EXPECT_EQ(gt[4], 0.0);
        // North-up at about the points' half metre per pixel, and a point where it was tied.
        EXPECT_NEAR(gt[1], 0.5, 0.05);
        EXPECT_NEAR(-gt[5], 0.5, 0.05);
        const ImageCorrectPoint& p = m.points[0];
        EXPECT_NEAR(gt[0] + (p.pixelX + 0.5) * gt[1], p.measured.y, 1.5);
        EXPECT_NEAR(gt[3] + (p.pixelY + 0.5) * gt[5], p.measured.x, 1.5);

        if (std::string(c.driver) == "GTiff") {
            // In the file itself, not in a side file GDAL would write for a read-only one.
            EXPECT_FALSE(PathExists(r.turnedImagePath + ".aux.xml"));
        }
        if (*c.sidecar != '\0') {
            EXPECT_TRUE(PathExists(dir.File(c.sidecar)));
        }
        // The pixels are the turning rule's; lossy JPEG is left out.
        if (std::string(c.driver) != "JPEG") {
            const PixelRaster turned = ReadRaster(r.turnedImagePath);
            EXPECT_TRUE(turned.pixels == TurnByRule(source, r.angleDeg).pixels);
        }
    }
}
