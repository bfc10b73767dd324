#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "mapview/MapManage.h"
#include "mapview/OpenPipeline.h"
#include "support/TestImages.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

ImageRecipe Image(int w, int h, bool georef, double gt0 = 0, double gt1 = 1, double gt2 = 0,
                  double gt3 = 0, double gt4 = 0, double gt5 = 1) {
    ImageRecipe s;
    s.width = w;
    s.height = h;
    s.bands = 1;
    s.georeferenced = georef;
    const double gt[6] = {gt0, gt1, gt2, gt3, gt4, gt5};
    for (int i = 0; i < 6; ++i) s.geoTransform[i] = gt[i];
    return s;
}

// A manager with a sized view that counts redraws, as the desktop connects it.
struct Pipeline {
    CMapManage m;
    int renders = 0;
    int releases = 0;
    Pipeline() {
        m.renderHook = [this] { ++renders; };
        m.releaseBackBufferHook = [this] { ++releases; };
        m.Resize(ClientRect{0, 0, 800, 600});
    }
};

}  // namespace

// Without a correction file, a GeoTIFF or an Imagine image gets its boundary from its own
// georeferencing and a new file; other formats stay on the pixel grid and get no file.
TEST(OpenPipeline, BoundaryFromTheImagesOwnGeoreferencing) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* driver;
        ImageRecipe image;
        int32_t imageType;
        int32_t correctType;
        double west, north, east, south;
        const char* file;  // expected correction file, or null for none
    } cases[] = {
        {"geo.tif", "GTiff", Image(40, 30, true, 500000, 2, 0, 4000000, 0, -2), ImageTypeTif, 2,
         500000, 4000000, 500080, 3999940,
         "PIXELSIZE:40, 30,\r\nCORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:500000.0000000000, "
         "4000000.0000000000, 500080.0000000000, 3999940.0000000000, \r\n"},
        // (0, 1, 0, 0, 0, 1): north 0 above south 30 is refused, the file says NULL.
        {"plain.TIF", "GTiff", Image(40, 30, false), ImageTypeTif, 0, 0, 30, 40, 0,
         "PIXELSIZE:40, 30,\r\nCORRECTTYPE:NULL\r\n"},
        {"geo.img", "HFA", Image(20, 10, true, 100, 5, 0, 900, 0, -5), ImageTypeImg, 2, 100, 900,
         200, 850,
         "PIXELSIZE:20, 10,\r\nCORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:100.0000000000, "
         "900.0000000000, 200.0000000000, 850.0000000000, \r\n"},
        // Imagine: a positive GT5 counts as a north size downwards.
        {"up.IMG", "HFA", Image(20, 10, true, 100, 5, 0, 900, 0, 5), ImageTypeImg, 2, 100, 900, 200,
         850,
         "PIXELSIZE:20, 10,\r\nCORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:100.0000000000, "
         "900.0000000000, 200.0000000000, 850.0000000000, \r\n"},
        {"photo.jpg", "JPEG", Image(24, 16, false), ImageTypeJpg, 0, 0, 16, 24, 0, nullptr},
        {"scan.Bmp", "BMP", Image(24, 16, false), ImageTypeBmp, 0, 0, 16, 24, 0, nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteTestImage(path, c.driver, c.image)) << c.name;
        Pipeline p;
        ASSERT_TRUE(OpenImageCore(p.m, path)) << c.name;
        const CMapImageCorrect& m = p.m.correction;
        EXPECT_EQ(p.m.imagePath, path);
        EXPECT_EQ(p.m.imageType, c.imageType) << c.name;
        EXPECT_EQ(m.gclPath, path + ".GCL");
        EXPECT_EQ(m.pixelWidth, c.image.width);
        EXPECT_EQ(m.pixelHeight, c.image.height);
        EXPECT_EQ(m.correctType, c.correctType) << c.name;
        EXPECT_DOUBLE_EQ(m.west, c.west) << c.name;
        EXPECT_DOUBLE_EQ(m.north, c.north) << c.name;
        EXPECT_DOUBLE_EQ(m.east, c.east) << c.name;
        EXPECT_DOUBLE_EQ(m.south, c.south) << c.name;
        EXPECT_EQ(m.points.size(), c.correctType == 2 ? 2u : 0u) << c.name;
        if (c.file)
            EXPECT_EQ(ReadFileBytes(m.gclPath), c.file) << c.name;
        else
            EXPECT_FALSE(Exists(m.gclPath)) << c.name;
        // Shown at full extent and drawn.
        ViewState full;
        ASSERT_TRUE(p.m.FitRect(m.south, m.west, m.north, m.east, full));
        EXPECT_DOUBLE_EQ(p.m.viewport.unitsPerPixel, full.unitsPerPixel) << c.name;
        EXPECT_GE(p.renders, 1);
        EXPECT_EQ(p.m.toolRegistry->activeListenerKey, kToolListenerKey);
        EXPECT_EQ(p.m.toolRegistry->toolMode, ToolNone);
    }
}

// Loading an image draws its view once, whether its whole boundary moved the view (a first
// image) or not (the same image again).
TEST(OpenPipeline, LoadingAnImageDrawsItsViewOnce) {
    TempDir dir;
    const std::string path = dir.File("geo.tif");
    ASSERT_TRUE(WriteTestImage(path, "GTiff", Image(40, 30, true, 500000, 2, 0, 4000000, 0, -2)));
    Pipeline p;
    ASSERT_TRUE(p.m.LoadImage(path));
    EXPECT_EQ(p.renders, 1);
    ASSERT_TRUE(p.m.LoadImage(path));
    EXPECT_EQ(p.renders, 2);
}

TEST(OpenPipeline, ReadsAnExistingCorrectionFile) {
    TempDir dir;
    const std::string tif = dir.File("geo.tif");
    ASSERT_TRUE(WriteTestImage(tif, "GTiff", Image(100, 50, true, 0, 1, 0, 0, 0, -1)));
    // Control points win over the image's own georeferencing, and are fitted on load.
    WriteFileBytes(tif + ".GCL",
                   "PIXELSIZE:100, 50,\r\nCORRECTTYPE:CONTROLPOINT\r\n"
                   "CTRLPOINT:1,A,0,0,1000.000,500.000,0.000,0.000,\r\n"
                   "CTRLPOINT:1,B,100,0,1000.000,600.000,0.000,0.000,\r\n");
    const std::string before = ReadFileBytes(tif + ".GCL");
    CMapManage m;
    ASSERT_TRUE(OpenImageCore(m, tif));
    EXPECT_EQ(m.correction.correctType, CorrectTypeControlPoint);
    EXPECT_EQ(m.correction.points.size(), 2u);
    EXPECT_NEAR(m.correction.south, 950, 1e-9);
    EXPECT_NEAR(m.correction.east, 600, 1e-9);
    EXPECT_EQ(ReadFileBytes(tif + ".GCL"), before);  // reading never writes

    // A boundary whose north is not above its south: held as read, without corner points.
    WriteFileBytes(tif + ".GCL", "CORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:10, 5, 20, 8, \r\n");
    ASSERT_TRUE(OpenImageCore(m, tif));
    EXPECT_EQ(m.correction.correctType, CorrectTypeBoundary);
    EXPECT_EQ(m.correction.north, 5);
    EXPECT_EQ(m.correction.south, 8);
    EXPECT_TRUE(m.correction.points.empty());

    // A valid boundary gets its two corner points.
    WriteFileBytes(tif + ".GCL", "CORRECTTYPE:BOUNDARY\r\nBOUNDARYRECT:10, 80, 20, 8, \r\n");
    ASSERT_TRUE(OpenImageCore(m, tif));
    ASSERT_EQ(m.correction.points.size(), 2u);
    EXPECT_EQ(m.correction.points[1].pixelX, 100);
    EXPECT_EQ(m.correction.points[1].measured.x, 8);
}

// A correction file that exists but cannot be read is never replaced by the fallback: that
// would lose its control points.
TEST(OpenPipeline, DoesNotOverwriteAnUnreadableCorrectionFile) {
    TempDir dir;
    const std::string tif = dir.File("geo.tif");
    ASSERT_TRUE(WriteTestImage(tif, "GTiff", Image(40, 30, true, 500000, 2, 0, 4000000, 0, -2)));
    ASSERT_EQ(mkdir((tif + ".GCL").c_str(), 0777), 0);  // a name that cannot be read as a file
    ASSERT_EQ(mkdir((tif + ".GCL/keep").c_str(), 0777), 0);
    CMapManage m;
    ASSERT_TRUE(OpenImageCore(m, tif));
    EXPECT_EQ(m.correction.correctType, CorrectTypeBoundary);  // in memory only
    EXPECT_EQ(m.correction.west, 500000);
    EXPECT_TRUE(Exists(tif + ".GCL/keep"));
    EXPECT_FALSE(Exists(tif + ".GCL.tmp~"));

    // A file without read permission (only meaningful when not running as root).
    if (geteuid() == 0) return;
    const std::string other = dir.File("other.tif");
    ASSERT_TRUE(WriteTestImage(other, "GTiff", Image(40, 30, true, 500000, 2, 0, 4000000, 0, -2)));
    WriteFileBytes(other + ".GCL", "CORRECTTYPE:CONTROLPOINT\r\nprecious points\r\n");
    ASSERT_EQ(chmod((other + ".GCL").c_str(), 0200), 0);
    ASSERT_TRUE(OpenImageCore(m, other));
    chmod((other + ".GCL").c_str(), 0600);
    EXPECT_EQ(ReadFileBytes(other + ".GCL"), "CORRECTTYPE:CONTROLPOINT\r\nprecious points\r\n");
}

TEST(OpenPipeline, RefusedFilesLeaveNoImageLoaded) {
    TempDir dir;
    const std::string good = dir.File("sheet.Tif");
    ASSERT_TRUE(WriteTestImage(good, "GTiff", Image(16, 8, false)));
    ASSERT_TRUE(WriteTestImage(dir.File("sheet.tiff"), "GTiff", Image(16, 8, false)));
    ASSERT_TRUE(WriteTestImage(dir.File("sheet.png"), "PNG", Image(16, 8, false)));
    WriteFileBytes(dir.File("junk.jpg"), std::string(100, 'x'));
    const std::string refused[] = {dir.File("sheet.tiff"),
                                   dir.File("sheet.png"),
                                   dir.File("junk.jpg"),
                                   dir.File("missing.bmp"),
                                   "",
                                   ".tif"};
    for (const auto& path : refused) {
        Pipeline p;
        ASSERT_TRUE(OpenImageCore(p.m, good));
        EXPECT_EQ(p.m.imageType, ImageTypeTif);
        p.m.toolRegistry->toolMode = ToolPan;
        const int renders = p.renders;
        EXPECT_FALSE(OpenImageCore(p.m, path)) << path;
        EXPECT_FALSE(p.m.IsImageLoaded()) << path;
        EXPECT_TRUE(p.m.imagePath.empty());
        EXPECT_FALSE(p.m.image.IsOpen()) << "the previous image was closed first";
        EXPECT_EQ(p.m.correction.correctType, CorrectTypeNone);
        EXPECT_EQ(p.releases, 1);
        EXPECT_EQ(p.renders, renders);
        EXPECT_EQ(p.m.toolRegistry->toolMode, ToolPan);
        p.m.FullExtent();  // does nothing now
        EXPECT_EQ(p.renders, renders);
    }
}

TEST(OpenPipeline, HandsTheModelsGeoreferencingToTheRaster) {
    TempDir dir;
    const std::string jpg = dir.File("a.jpg");
    ASSERT_TRUE(WriteTestImage(jpg, "JPEG", Image(2000, 1000, false)));
    CMapManage m;
    EXPECT_EQ(HandOverGeoReference(m).state, ScaleState::NoImage);
    ASSERT_TRUE(OpenImageHeadless(m, jpg));
    const ScaleHandOver none = HandOverGeoReference(m);
    EXPECT_EQ(none.state, ScaleState::Uncorrected);
    EXPECT_EQ(m.image.originNorth, 0);  // untouched

    m.correction.SetBoundary(0, 500, 1000, 0);
    const ScaleHandOver r = HandOverGeoReference(m);
    EXPECT_EQ(r.state, ScaleState::Applied);
    EXPECT_DOUBLE_EQ(r.northPerPixel, 0.5);
    EXPECT_DOUBLE_EQ(r.eastPerPixel, 0.5);
    EXPECT_EQ(m.image.originNorth, 500);
    EXPECT_EQ(m.image.originEast, 0);
    EXPECT_EQ(m.image.pixelSizeNorth, -0.5);
    EXPECT_EQ(m.image.pixelSizeEast, 0.5);
    double gt[6] = {};
    {
        auto lock = m.image.Lock();
        m.image.dataset->GetGeoTransform(gt);
    }
    EXPECT_EQ(gt[0], 0);
    EXPECT_EQ(gt[1], 0.5);
    EXPECT_EQ(gt[3], 500);
    EXPECT_EQ(gt[5], -0.5);

    m.correction.pixelHeight = 0;  // zero guard
    EXPECT_EQ(HandOverGeoReference(m).northPerPixel, 0);
}
