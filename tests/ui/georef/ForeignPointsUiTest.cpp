// The window with points other tools made: a GeoTIFF's own tie points offered once when it is
// first opened, a ".points" file in degrees imported only when the user says so, and 清除 on
// a GeoTIFF that stays cleared when the image is opened again.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "app/CommandIds.h"
#include "georef/ui/CorrectDlg.h"
#include "georef/ui/PointFileCommands.h"
#include "platform/FileSystem.h"
#include "support/GcpImages.h"
#include "ui/UiTestSupport.h"
#include "ui/georef/GeorefUiSupport.h"

// Runs once for each answer. A GeoTIFF carrying three tie points is opened and the user is asked
// once, with Yes/No buttons. After either answer a .GCL file is written next to the image, so the
// second opening asks nothing and shows the same rows.
TEST(ForeignPointsUi, EmbeddedTiePointsAreOfferedOnce) {
    for (const MbResult answer : {MbResult::Yes, MbResult::No}) {
        SCOPED_TRACE(answer == MbResult::Yes ? "yes" : "no");
        FrameFixture f;
        const std::string path = f.dir.File("scan.tif");
        ASSERT_TRUE(WriteGcpTiff(path,
                                 {{"", 0, 0, 500000, 4000080},
                                  {"", 60, 0, 500120, 4000080},
                                  {"", 30, 40, 500060, 4000000}},
                                 32650));
        {
            RecordedMessageBoxes boxes(answer);
            ASSERT_TRUE(f.Open(path));
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            // The question's text must mention the count 3.
            EXPECT_NE(boxes.Texts()[0].find("3"), std::string::npos) << boxes.Texts()[0];
            EXPECT_EQ(boxes.Boxes()[0].buttons, MbButtons::YesNo);
        }
        // Yes loads the three tie points into the table; No leaves it empty.
        const int rows = answer == MbResult::Yes ? 3 : 0;
        EXPECT_EQ(f.frame().CorrectPane()->Table()->rowCount(), rows);
        EXPECT_TRUE(PathExists(path + ".GCL"));
        // Opened again: the answer stands and nothing is asked.
        RecordedMessageBoxes again(MbResult::Yes);
        ASSERT_TRUE(f.Open(path));
        EXPECT_TRUE(again.Boxes().empty());
        EXPECT_EQ(f.frame().CorrectPane()->Table()->rowCount(), rows);
    }
}

// A ".points" file whose header line says "#CRS: EPSG:4326" holds degrees. Importing it asks with
// Yes/No and quotes that header. No imports nothing, and Yes brings in both points.
TEST(ForeignPointsUi, DegreesAreImportedOnlyWhenTheUserSaysSo) {
    FrameFixture f;
    const std::string image = f.Write("sheet.tif", "GTiff", MakeRecipe(60, 40, 1));
    ASSERT_TRUE(f.Open(image));
    const std::string file = f.dir.File("deg.points");
    ASSERT_TRUE(WriteFileBytes(file,
                               "#CRS: EPSG:4326\nmapX,mapY,sourceX,sourceY,enable\n"
                               "117.1,35.2,1,-1,1\n117.2,35.1,50,-30,1\n"));
    // The global file choosers are replaced with ones that return the written file, and they are
    // restored afterwards.
    const PointFileChoosers saved = PointFileDialogs();
    PointFileDialogs() = {[&](QWidget*) { return file; }, [&](QWidget*) { return file; }};
    for (const MbResult answer : {MbResult::No, MbResult::Yes}) {
        RecordedMessageBoxes boxes(answer);
        f.frame().RunCommand(ID_IMPORT_POINTS);
        ASSERT_GE(boxes.Boxes().size(), 1u);
        EXPECT_NE(boxes.Texts()[0].find("#CRS"), std::string::npos) << boxes.Texts()[0];
        EXPECT_EQ(boxes.Boxes()[0].buttons, MbButtons::YesNo);
        EXPECT_EQ(f.frame().CorrectPane()->Table()->rowCount(), answer == MbResult::Yes ? 2 : 0);
    }
    PointFileDialogs() = saved;
}

// An image with a geotransform opens as a boundary correction. 清除 sets the type to none, and
// reopening must not bring the GeoTIFF's own georeferencing back.
TEST(ForeignPointsUi, ClearOnAGeoTiffStaysClearedWhenOpenedAgain) {
    FrameFixture f;
    const ImageRecipe geo = Georeferenced(MakeRecipe(40, 30, 1), {500000, 1, 0, 4000000, 0, -1});
    const std::string image = f.Write("tied.tif", "GTiff", geo);
    ASSERT_TRUE(f.Open(image));
    ASSERT_EQ(f.manager().correction.correctType, CorrectTypeBoundary);
    {
        // Answers Ok to any confirmation that OnClear shows.
        RecordedMessageBoxes boxes(MbResult::Ok);
        f.frame().CorrectPane()->OnClear();
    }
    EXPECT_EQ(f.manager().correction.correctType, CorrectTypeNone);
    ASSERT_TRUE(f.Open(image));
    EXPECT_EQ(f.manager().correction.correctType, CorrectTypeNone)
        << "the GeoTIFF's own georeferencing came back";
}
