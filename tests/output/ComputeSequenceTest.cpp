/*
 * Runs RunComputeSequence end to end on small generated GeoTIFF images that carry control-point
 * correction files. The fit's residuals go back into the source's correction file. A turned copy
 * named Rotate_ plus the source name is written beside it with its own correction file, and the
 * manager's correction model is switched to the turned image's pixel grid. The helpers build a 40
 * x 30 three-band image from a given correction text, run the sequence on the manager's current
 * points, and check each moved point against the test's own turning rule. The failure cases check
 * which files and model fields exist after each place the sequence stops.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "mapview/MapManage.h"
#include "mapview/OpenPipeline.h"
#include "output/ComputeSequence.h"
#include "platform/FileSystem.h"
#include "support/FolderFiles.h"
#include "support/TestImages.h"
#include "support/TurnRule.h"

namespace {
// Three used control points of an image whose columns run south-east, and one unused point.
const char kSourceGcl[] =
    "PIXELSIZE:40, 30,\r\n"
    "CORRECTTYPE:CONTROLPOINT\r\n"
    "CTRLPOINT:1,A,0,0,1000.000,5000.000,0.000,0.000,\r\n"
    "CTRLPOINT:1,B,39,0,961.000,5068.000,0.000,0.000,\r\n"
    "CTRLPOINT:1,C,0,29,950.000,4972.000,0.000,0.000,\r\n"
    "CTRLPOINT:0,D,10,10,1.000,2.000,0.000,0.000,\r\n";

// Writes folder/name (40 x 30, three bands) and its correction file.
std::string MakeImage(const TempDir& dir, const std::string& name, const std::string& gcl) {
    ImageRecipe recipe;
    recipe.width = 40;
    recipe.height = 30;
    recipe.bands = 3;
    const std::string path = dir.File(name);
    EXPECT_TRUE(WriteTestImage(path, "GTiff", recipe));
    // The correction file is named as the image's full path plus .GCL, which is where the opening
    // step looks for it.
    EXPECT_TRUE(WriteFileBytes(path + ".GCL", gcl));
    return path;
}

// The points are handed over as table rows built from the model's current points, so edits made
// after opening would be included.
ComputeResult Compute(CMapManage& manager) {
    return RunComputeSequence(manager, PointsAsTableRows(manager.correction.points));
}

// Where the compute sequence must put a used point: the turning inverted, half a pixel back.
void ExpectMoved(const ImageCorrectPoint& before, const ImageCorrectPoint& after,
                 const TurnFrame& f) {
    SCOPED_TRACE(before.name);
    // Unused points are carried over with their pixel positions untouched.
    if (before.used == 0) {
        EXPECT_EQ(after.pixelX, before.pixelX);
        EXPECT_EQ(after.pixelY, before.pixelY);
        return;
    }
    // The point is shifted by the frame's translation and half a pixel before the inverse turn is
    // applied.
    const double dx = before.pixelX - static_cast<double>(f.tx) - 0.5;
    const double dy = before.pixelY - static_cast<double>(f.ty) - 0.5;
    // static_cast truncates toward zero, so a result of -0.4 becomes 0 rather than -1.
    EXPECT_EQ(after.pixelX, static_cast<int>(f.c * dx - f.s * dy));
    EXPECT_EQ(after.pixelY, static_cast<int>(f.s * dx + f.c * dy));
}
}  // namespace

TEST(ComputeSequence, TurnsTheImageAndMovesThePoints) {
    TempDir dir;
    const std::string path = MakeImage(dir, "map.tif", kSourceGcl);
    const PixelRaster source = ReadRaster(path);
    CMapManage manager;
    ASSERT_TRUE(OpenImageHeadless(manager, path));
    const std::vector<ImageCorrectPoint> before = manager.correction.points;

    const ComputeResult r = Compute(manager);
    ASSERT_EQ(r.outcome, ComputeOutcome::Done) << r.writeError;
    // Pixel and survey columns stay as they were and the last two columns receive the residuals;
    // unused point D gets a residual too, which is large because it is far from the fitted model.
    EXPECT_EQ(ReadFileBytes(path + ".GCL"),
              "PIXELSIZE:40, 30,\r\n"
              "CORRECTTYPE:CONTROLPOINT\r\n"
              "CTRLPOINT:1,A,0,0,1000.000,5000.000,0.058,-0.457,\r\n"
              "CTRLPOINT:1,B,39,0,961.000,5068.000,-0.239,0.135,\r\n"
              "CTRLPOINT:1,C,0,29,950.000,4972.000,0.182,0.322,\r\n"
              "CTRLPOINT:0,D,10,10,1.000,2.000,-971.734,-5005.817,\r\n");
    EXPECT_TRUE(r.sourceGclWritten);

    // r.rotation is in radians; the turn angle is that value in degrees less a quarter turn, so a
    // north-up grid (a rotation of 90 degrees) turns by 0, as the next test shows.
    const double angle = r.rotation * 180.0 / 3.1415926535897 - 90.0;
    EXPECT_DOUBLE_EQ(r.angleDeg, angle);
    // TurnFrameFor supplies the turned size, the translation and the cosine and sine that the
    // expected values are computed from.
    const TurnFrame f = TurnFrameFor(40, 30, angle);
    EXPECT_EQ(r.turnedImagePath, dir.File("Rotate_map.tif"));
    EXPECT_EQ(r.turnedWidth, f.w);
    EXPECT_EQ(r.turnedHeight, f.h);
    const PixelRaster turned = ReadRaster(r.turnedImagePath);
    EXPECT_EQ(turned.w, f.w);
    // The turned pixels must equal the rule applied to the source raster, which was read before
    // the sequence ran.
    EXPECT_TRUE(turned.pixels == TurnByRule(source, angle).pixels);

    ASSERT_EQ(r.movedPoints.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) ExpectMoved(before[i], r.movedPoints[i], f);
    EXPECT_EQ(r.turnedGclPath, dir.File("Rotate_map.tif.GCL"));
    EXPECT_TRUE(r.turnedGclWritten);
    // The turned file's PIXELSIZE holds the turned size and its pixel columns hold the moved
    // points, while the survey and residual columns are copied unchanged.
    EXPECT_EQ(ReadFileBytes(r.turnedGclPath),
              "PIXELSIZE:49, 45,\r\n"
              "CORRECTTYPE:CONTROLPOINT\r\n"
              "CTRLPOINT:1,A,14,0,1000.000,5000.000,0.058,-0.457,\r\n"
              "CTRLPOINT:1,B,47,18,961.000,5068.000,-0.239,0.135,\r\n"
              "CTRLPOINT:1,C,0,24,950.000,4972.000,0.182,0.322,\r\n"
              "CTRLPOINT:0,D,10,10,1.000,2.000,-971.734,-5005.817,\r\n");
    // The model now describes the turned image's own pixel grid.
    EXPECT_EQ(manager.correction.gclPath, r.turnedGclPath);
    // north and east take the turned height and width, so the model's boundary is now the turned
    // pixel grid.
    EXPECT_EQ(manager.correction.pixelWidth, f.w);
    EXPECT_DOUBLE_EQ(manager.correction.north, f.h);
    EXPECT_DOUBLE_EQ(manager.correction.east, f.w);

    // Computing again on the opened result turns the turned image.
    ASSERT_TRUE(OpenImageHeadless(manager, r.turnedImagePath));
    // Point B is read back from the turned correction file at its moved column.
    EXPECT_EQ(manager.correction.points[1].pixelX, 47);
    const ComputeResult again = Compute(manager);
    ASSERT_EQ(again.outcome, ComputeOutcome::Done) << again.writeError;
    EXPECT_EQ(again.sourceGclPath, dir.File("Rotate_map.tif.GCL"));
    // Each run prefixes the name again rather than replacing an existing prefix.
    EXPECT_EQ(again.turnedImagePath, dir.File("Rotate_Rotate_map.tif"));
    EXPECT_EQ(again.turnedGclPath, dir.File("Rotate_Rotate_map.tif.GCL"));
    EXPECT_TRUE(PathExists(dir.File("Rotate_Rotate_map.tif")));
    EXPECT_TRUE(PathExists(dir.File("Rotate_Rotate_map.tif.GCL")));
}

TEST(ComputeSequence, NorthUpImageKeepsItsPixelsAndMovesPointsUpLeft) {
    // Columns already run east and rows south: the fitted rotation is a quarter turn.
    TempDir dir;
    const std::string path = MakeImage(dir, "north.tif",
                                       "PIXELSIZE:40, 30,\r\n"
                                       "CORRECTTYPE:CONTROLPOINT\r\n"
                                       "CTRLPOINT:1,A,0,0,1000.000,5000.000,0,0,\r\n"
                                       "CTRLPOINT:1,B,39,0,1000.000,5039.000,0,0,\r\n"
                                       "CTRLPOINT:1,C,0,29,971.000,5000.000,0,0,\r\n"
                                       "CTRLPOINT:1,D,20,10,990.000,5020.000,0,0,\r\n");
    CMapManage manager;
    ASSERT_TRUE(OpenImageHeadless(manager, path));
    const ComputeResult r = Compute(manager);
    ASSERT_EQ(r.outcome, ComputeOutcome::Done) << r.writeError;
    EXPECT_NEAR(r.angleDeg, 0, 1e-9);
    EXPECT_EQ(r.turnedWidth, 40);
    EXPECT_EQ(r.turnedHeight, 30);
    EXPECT_TRUE(ReadRaster(r.turnedImagePath).pixels == ReadRaster(path).pixels);
    // B at (39, 0) with a turn of 0 becomes (38.5, -0.5) after the half-pixel shift, which
    // truncates to (38, 0); D at (20, 10) gives (19.5, 9.5), which truncates to (19, 9).
    const int expected[4][2] = {{0, 0}, {38, 0}, {0, 28}, {19, 9}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.movedPoints[i].pixelX, expected[i][0]) << i;
        EXPECT_EQ(r.movedPoints[i].pixelY, expected[i][1]) << i;
    }
}

TEST(ComputeSequence, StopsWhereItCannotGoOn) {
    // No used point: nothing is fitted and nothing written.
    {
        TempDir dir;
        std::string gcl = kSourceGcl;
        // CTRLPOINT: has 10 characters, so index at + 10 is the used flag; each search restarts
        // from the start and ends once no flag of 1 is left.
        for (size_t at = gcl.find("CTRLPOINT:1"); at != std::string::npos;
             at = gcl.find("CTRLPOINT:1"))
            gcl[at + 10] = '0';
        const std::string path = MakeImage(dir, "map.tif", gcl);
        CMapManage manager;
        ASSERT_TRUE(OpenImageHeadless(manager, path));
        const ComputeResult r = Compute(manager);
        EXPECT_EQ(r.outcome, ComputeOutcome::FitFailed);
        // The correction file must be unchanged byte for byte, because nothing was fitted.
        EXPECT_EQ(ReadFileBytes(path + ".GCL"), gcl);
        EXPECT_EQ(manager.correction.points.size(), 4u);
        EXPECT_FALSE(PathExists(dir.File("Rotate_map.tif")));
    }
    // The writer fails: the source's correction file holds the residuals, but no turned
    // image, no turned correction file, and the model still describes the source.
    {
        TempDir dir;
        const std::string path = MakeImage(dir, "map.tif", kSourceGcl);
        CMapManage manager;
        ASSERT_TRUE(OpenImageHeadless(manager, path));
        // A turned row needs three bytes per pixel across the turned width, so 16 bytes cannot
        // hold one row and the writer gives up.
        manager.image.rotateBufferBudget = 16;  // less than one turned row
        const ComputeResult r = Compute(manager);
        EXPECT_EQ(r.outcome, ComputeOutcome::ImageNotWritten);
        EXPECT_FALSE(r.writeError.empty());
        EXPECT_TRUE(r.sourceGclWritten);
        EXPECT_NE(ReadFileBytes(path + ".GCL"), kSourceGcl);
        // Only the two source files remain, so no partial turned image or turned correction file
        // is left behind.
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"map.tif", "map.tif.GCL"}));
        EXPECT_EQ(manager.correction.gclPath, path + ".GCL");
        EXPECT_EQ(manager.correction.pixelWidth, 40);
        EXPECT_EQ(manager.image.width, 40);
        EXPECT_EQ(manager.correction.points[1].pixelX, 39);
    }
    // A path without a folder: the fit is saved, nothing is turned.
    {
        TempDir dir;
        MakeImage(dir, "map.tif", kSourceGcl);
        // The working directory is changed so that map.tif is opened by a bare name with no folder
        // part.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        CMapManage manager;
        const bool opened = OpenImageHeadless(manager, "map.tif");
        const ComputeResult r = Compute(manager);
        // The directory is restored before any ASSERT, so a failing assertion cannot leave the
        // process inside the temporary folder that is about to be removed.
        std::filesystem::current_path(previous);
        ASSERT_TRUE(opened);
        EXPECT_EQ(r.outcome, ComputeOutcome::NoFolder);
        EXPECT_TRUE(r.sourceGclWritten);
        EXPECT_FALSE(PathExists(dir.File("Rotate_map.tif")));
    }
}
