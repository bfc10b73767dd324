// File > Open lists a folder's real entries: folders and files whose names are GBK bytes on a
// UTF-8 system are shown, entered and opened, by the list and by a typed name.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>
#include <QSettings>

#include "app/CommandIds.h"
#include "app/OpenImageDlg.h"
#include "platform/FileSystem.h"
#include "platform/TextTable.h"
#include "platform/Texts.h"
#include "split/SplitJobFixture.h"
#include "ui/UiTestSupport.h"

namespace {
// "地图" and "影像" in GBK: not UTF-8.
const std::string kGbkFolder = "\xB5\xD8\xCD\xBC";
const std::string kGbkImage = "\xD3\xB0\xCF\xF1.tif";

int RowOf(const COpenImageDlg& d, const QString& shown) {
    for (size_t i = 0; i < d.Entries().size(); ++i)
        if (d.Entries()[i].shown == shown) return static_cast<int>(i);
    return -1;
}
}  // namespace

TEST(OpenImageDlg, GbkNamesAreShownEnteredAndOpened) {
    FrameFixture f;
    const std::string folder = JoinPath(f.dir.path(), kGbkFolder);
    ASSERT_TRUE(CreateOneDirectory(folder));
    const std::string image = JoinPath(folder, kGbkImage);
    ASSERT_TRUE(WriteTestImage(image, "GTiff", MakeRecipe(16, 12, 3)));
    WriteFileBytes(JoinPath(folder, "notes.txt"), "x");
    EXPECT_EQ(ShownFileName(kGbkFolder), QString::fromUtf8("地图"));
    EXPECT_EQ(ShownFileName("plain.tif"), QString("plain.tif"));

    struct Case {
        const char* what;
        bool typed;  // the name typed into the field, else the list entry opened
    } cases[] = {{"from the list", false}, {"typed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COpenImageDlg d(Tr(txt::kOpenFilter), f.dir.path());
        EXPECT_EQ(d.Folder(), f.dir.path());
        const int folderRow = RowOf(d, QString::fromUtf8("地图"));
        ASSERT_GE(folderRow, 0);
        EXPECT_TRUE(d.Entries()[folderRow].folder);
        if (c.typed) {
            d.NameField()->setText(QString::fromUtf8("地图"));
            d.OnOk();
        } else {
            d.Activate(folderRow);
        }
        EXPECT_EQ(d.Folder(), folder);
        // The image is listed; the text file is not an image.
        ASSERT_EQ(d.Entries().size(), 1u);
        EXPECT_EQ(d.Entries()[0].shown, QString::fromUtf8("影像.tif"));
        if (c.typed) {
            d.NameField()->setText(QString::fromUtf8("影像.tif"));
            d.OnOk();
        } else {
            d.Activate(0);
        }
        EXPECT_EQ(d.result(), QDialog::Accepted);
        ASSERT_EQ(d.ChosenPath(), image);
    }

    // The open command through the dialog's choice: the image opens.
    f.view().chooseImageFile = [&] {
        COpenImageDlg d(Tr(txt::kOpenFilter), folder);
        d.Activate(RowOf(d, QString::fromUtf8("影像.tif")));
        return d.ChosenPath();
    };
    f.frame().RunCommand(ID_FILE_OPEN);
    ASSERT_TRUE(f.manager().IsImageLoaded());
    EXPECT_EQ(f.manager().imagePath, image);
    EXPECT_EQ(f.manager().image.width, 16);
}

// A typed name that is not there is told, and the dialog stays open; a typed folder is entered.
TEST(OpenImageDlg, AMissingNameIsToldAndUpLeavesTheFolder) {
    TempDir dir;
    const std::string inner = dir.File("inner");
    ASSERT_TRUE(CreateOneDirectory(inner));
    COpenImageDlg d(Tr(txt::kOpenFilter), inner);
    ScriptedQuestions questions;
    d.NameField()->setText("missing.tif");
    d.OnOk();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(questions.asked[0].text.find("missing.tif"), std::string::npos);
    EXPECT_TRUE(d.ChosenPath().empty());
    d.NameField()->setText("..");
    d.OnOk();
    EXPECT_EQ(d.Folder(), std::filesystem::canonical(dir.path()).string());
}
