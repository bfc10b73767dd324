// Correction files and image names made on a system with another code page (a Chinese
// Windows machine: GB18030/GBK), read here under a UTF-8 locale.
#include <gtest/gtest.h>

#include <string>

#include "cli/CliTestSupport.h"
#include "georef/CorrectModel.h"
#include "mapview/MapManage.h"
#include "mapview/OpenPipeline.h"
#include "raster/LargeImage.h"
#include "support/GclText.h"
#include "support/TestImages.h"

namespace {

// "控制点" and "水塔" in GBK, and the same names in UTF-8.
const std::string kGbkControlPoint = "\xBF\xD8\xD6\xC6\xB5\xE3";
const std::string kGbkWaterTower = "\xCB\xAE\xCB\xFE";
const std::string kUtf8ControlPoint = "控制点";
const std::string kUtf8WaterTower = "水塔";
// "地图" in GBK: not valid UTF-8, so not text of this system's code page.
const std::string kGbkMap = "\xB5\xD8\xCD\xBC";

// Two points, one used: the load-time fit is the identity, whose residuals the file holds.
std::string ControlPointFile(const std::string& first, const std::string& second) {
    return "PIXELSIZE:100, 50,\r\n"
           "CORRECTTYPE:CONTROLPOINT\r\n"
           "CTRLPOINT:1," +
           first +
           ",0,0,1000.000,5000.000,1000.000,5000.000,\r\n"
           "CTRLPOINT:0," +
           second + ",100,50,950.000,5100.000,850.000,5050.000,\r\n";
}

}  // namespace

// How a file's names are read and written back, by what the file holds.
TEST(GclCharset, NamesAreReadInTheFilesCharsetAndWrittenBackByteForByte) {
    struct Case {
        const char* what;
        std::string text;
        std::string charset;    // what the model remembers
        std::string firstName;  // as the model holds it
        std::string secondName;
    } cases[] = {
        {"GBK from Windows", ControlPointFile(kGbkControlPoint, kGbkWaterTower), "GB18030",
         kUtf8ControlPoint, kUtf8WaterTower},
        {"UTF-8", ControlPointFile(kUtf8ControlPoint, kUtf8WaterTower), "", kUtf8ControlPoint,
         kUtf8WaterTower},
        // 0x80 and 0xFF start no character in UTF-8 nor in GB18030: kept as they are.
        {"neither", ControlPointFile("P\x80", "\xFF\xFEQ"), "", "P\x80", "\xFF\xFEQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CMapImageCorrect m = ModelFromGclText(c.text);
        EXPECT_EQ(m.gclCharset, c.charset);
        ASSERT_EQ(m.points.size(), 2u);
        EXPECT_EQ(m.points[0].name, c.firstName);
        EXPECT_EQ(m.points[1].name, c.secondName);
        EXPECT_EQ(m.GclText(), c.text);
        EXPECT_EQ(m.GclText().find("\xEF\xBF\xBD"), std::string::npos);  // no U+FFFD
    }
}

TEST(GclCharset, SavingKeepsTheFilesCharsetAndNewFilesUseTheSystems) {
    TempDir dir;
    // A GBK file gets a new point typed here (UTF-8) and is saved: all names stay GBK.
    CMapImageCorrect m = ModelFromGclText(ControlPointFile(kGbkControlPoint, kGbkWaterTower));
    m.gclPath = dir.File("gbk.GCL");
    ImageCorrectPoint typed;
    typed.name = "新点";
    m.points.push_back(typed);
    ASSERT_TRUE(m.WriteGcl());
    const std::string saved = ReadFileBytes(m.gclPath);
    EXPECT_NE(saved.find("," + kGbkControlPoint + ","), std::string::npos);
    EXPECT_NE(saved.find(",\xD0\xC2\xB5\xE3,"), std::string::npos);  // "新点" in GBK
    EXPECT_EQ(saved.find("新点"), std::string::npos);

    // The saved file reads back with the same names.
    CMapImageCorrect back;
    back.gclPath = m.gclPath;
    ASSERT_EQ(back.ReadGcl(), 1);
    EXPECT_EQ(back.gclCharset, "GB18030");
    ASSERT_EQ(back.points.size(), 3u);
    EXPECT_EQ(back.points[2].name, "新点");

    // A model that was never read from a file writes the system's code page (UTF-8 here).
    CMapImageCorrect fresh;
    fresh.pixelWidth = 10;
    fresh.pixelHeight = 10;
    fresh.Reset();
    fresh.correctType = CorrectTypeControlPoint;
    fresh.gclPath = dir.File("new.GCL");
    fresh.points.push_back(typed);
    ASSERT_TRUE(fresh.WriteGcl());
    EXPECT_NE(ReadFileBytes(fresh.gclPath).find(",新点,"), std::string::npos);
}

TEST(GclCharset, OpeningAnotherImageForgetsTheLastFilesCharset) {
    TempDir dir;
    const std::string gbkImage = dir.File("a.tif"), plainImage = dir.File("b.tif");
    ASSERT_TRUE(WriteTestImage(gbkImage, "GTiff", MakeRecipe(100, 50, 1)));
    ASSERT_TRUE(WriteTestImage(plainImage, "GTiff", MakeRecipe(100, 50, 1)));
    ASSERT_TRUE(WriteFileBytes(gbkImage + ".GCL", ControlPointFile(kGbkControlPoint, "B")));

    CMapManage manager;
    ASSERT_TRUE(OpenImageCore(manager, gbkImage));
    EXPECT_EQ(manager.correction.gclCharset, "GB18030");
    EXPECT_EQ(manager.correction.points[0].name, kUtf8ControlPoint);
    ASSERT_TRUE(OpenImageCore(manager, plainImage));  // no file: a new one is made
    EXPECT_EQ(manager.correction.gclCharset, "");
    EXPECT_EQ(ReadFileBytes(plainImage + ".GCL").substr(0, 10), "PIXELSIZE:");
}

// A file name in GBK (copied from Windows) is not text of the locale's code page; GDAL gets
// the name's bytes, and the image opens as any other.
TEST(ForeignFileName, AnImageWithAGbkNameOpens) {
    TempDir dir;
    const std::string path = dir.File(kGbkMap + ".tif");
    ASSERT_TRUE(WriteTestImage(path, "GTiff", MakeRecipe(16, 8, 3)));
    ASSERT_EQ(ReadFileBytes(path).substr(0, 2), "II");  // the file has exactly that name

    CLargeImage image;
    ASSERT_TRUE(image.Open(path));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 8);
    EXPECT_TRUE(OpenRasterAgain(path, 16, 8, 3, false) != nullptr);

    // With a GBK correction file beside it, as the open pipeline of the desktop does it.
    ASSERT_TRUE(WriteFileBytes(path + ".GCL",
                               "PIXELSIZE:16, 8,\r\nCORRECTTYPE:CONTROLPOINT\r\n"
                               "CTRLPOINT:1," +
                                   kGbkWaterTower + ",1,2,10.000,20.000,0.000,0.000,\r\n"));
    CMapManage manager;
    ASSERT_TRUE(OpenImageCore(manager, path));
    ASSERT_EQ(manager.correction.points.size(), 1u);
    EXPECT_EQ(manager.correction.points[0].name, kUtf8WaterTower);

    const CliResult r = RunCli("info " + ShellQuote(path));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("GDALOpen failed"), std::string::npos) << r.err;
}
