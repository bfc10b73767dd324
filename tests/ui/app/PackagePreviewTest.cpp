// File › 预览分割包: the chosen package is served while the window is open and its page goes
// to the browser; a folder that is no package is refused with a message.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QUrl>
#include <cstdlib>
#include <memory>

#include "app/CommandIds.h"
#include "app/PackagePreview.h"
#include "platform/TextTable.h"
#include "ui/UiTestSupport.h"
#include "ui/georef/GeorefUiSupport.h"

namespace {
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A package made by tessaril-cli: FOLDER/map.
std::string MakePackage(const TempDir& dir) {
    const std::string cli = Quote(TESSARIL_CLI_PATH);
    const std::string image = dir.File("map.tif");
    const std::string cmd = cli + " sample " + Quote(image) + " 600 400 >/dev/null && " + cli +
                            " split " + Quote(image) + " " + Quote(dir.File("out")) +
                            " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir.File("out/map");
}

int Status(const std::string& url, const std::string& path) {
    const QUrl u(QString::fromStdString(url));
    httplib::Client client(u.host().toStdString(), u.port());
    const auto res = client.Get(path);
    return res ? res->status : -1;
}
}  // namespace

TEST(PackagePreview, ServesTheChosenPackageWhileTheWindowIsOpen) {
    TempDir dir;
    const std::string package = MakePackage(dir);
    auto f = std::make_unique<FrameFixture>();
    CPackagePreview& preview = PackagePreviewOf(&f->frame());
    std::string chosen = package;
    std::vector<QUrl> opened;
    preview.chooseFolder = [&](const std::string&) { return chosen; };
    preview.openUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    RecordedMessageBoxes boxes;

    f->frame().RunCommand(ID_PREVIEW_PACKAGE);
    ASSERT_EQ(opened.size(), 1u);
    const std::string url = opened[0].toString().toStdString();
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    EXPECT_EQ(Status(url, "/package.json"), 200);
    EXPECT_EQ(Status(url, "/tiles/0/0/0.jpg"), 200);
    EXPECT_TRUE(boxes.Texts().empty());

    // The same package again: the same server, the page opened once more.
    f->frame().RunCommand(ID_PREVIEW_PACKAGE);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], opened[0]);

    // A folder that is no package: a warning, and the package before stays served.
    chosen = dir.path();
    f->frame().RunCommand(ID_PREVIEW_PACKAGE);
    EXPECT_EQ(opened.size(), 2u);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find(dir.path()), std::string::npos) << boxes.Texts()[0];
    EXPECT_EQ(Status(url, "/package.json"), 200);

    // No browser to open: the address is given to the user instead.
    chosen = package;
    preview.openUrl = [](const QUrl&) { return false; };
    f->frame().RunCommand(ID_PREVIEW_PACKAGE);
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_NE(boxes.Texts()[1].find(url), std::string::npos) << boxes.Texts()[1];

    // Closing the window ends the server.
    f.reset();
    EXPECT_EQ(Status(url, "/package.json"), -1);
}
