/*
 * Sets up the export dialog on its own, over a test image written into a fresh temporary folder.
 * The constructor writes and loads the image, installs a question script, points the dialog at the
 * output folder and waits until the dialog is on screen. The helpers then press buttons, read the
 * control states and status line, and wait for the worker while events are processed. The
 * destructor stops any job that is still running, so the worker has ended before the members go.
 */
#include "ui/split/ExportFixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "platform/FileSystem.h"
#include "platform/Texts.h"

ImageRecipe GeoRecipe(int width, int height, int bands) {
    // This is a north-up geotransform: 2 m pixels, with y falling by 2 per row. A 600-pixel width
    // therefore reaches east 501200.
    return Georeferenced(MakeRecipe(width, height, bands, SmoothPixel),
                         {500000, 2, 0, 4000000, 0, -2});
}

ExportFixture::ExportFixture(const ImageRecipe& recipe, const std::string& imageName) {
    CreateOneDirectory(temp.File("src"));
    source = temp.File("src/" + imageName);
    out = temp.File("out");
    CreateOneDirectory(out);
    // "map.tif" gives "map"; a name without a dot is kept whole, because npos takes the rest of
    // the string.
    name = imageName.substr(0, imageName.find_last_of('.'));
    if (!WriteTestImage(source, "GTiff", recipe)) ADD_FAILURE() << "cannot write " << source;
    if (!manager.LoadImage(source)) ADD_FAILURE() << "cannot open " << source;
    questions = std::make_unique<ScriptedQuestions>();
    dlg_ = std::make_unique<CFileExportDlg>(manager.image, manager.correction);
    dlg_->outputPath = out;
    dlg_->UpdateControls();
    dlg_->show();
    if (!QTest::qWaitForWindowExposed(dlg_.get())) ADD_FAILURE() << "dialog not shown";
}

ExportFixture::~ExportFixture() {
    if (dlg_ && dlg_->IsJobRunning()) {
        // Asks the worker to stop after its current tile, then waits for it, while the dialog and
        // manager still exist.
        manager.image.stopRequested = 1;
        WaitForEnd();
    }
}

void ExportFixture::Click(int id) {
    auto* b = qobject_cast<QAbstractButton*>(dlg_->GetDlgItem(id));
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

std::string ExportFixture::States() const {
    std::string s;
    for (int id : {CFileExportDlg::IDC_DELETE_BLACK, CFileExportDlg::IDC_START,
                   CFileExportDlg::IDC_BROWSE, CFileExportDlg::IDC_STOP, CFileExportDlg::IDOK})
        s += dlg_->GetDlgItem(id)->isEnabled() ? '1' : '0';
    return s;
}

bool ExportFixture::WaitForEnd() {
    // qWaitFor keeps processing events, so the UI thread serves the messages the worker blocks on;
    // the limit is 60 s.
    return QTest::qWaitFor([this] { return !dlg_->IsJobRunning(); }, 60000);
}

void ExportFixture::Answer(std::vector<MbResult> answers) {
    // The old script goes first: each one restores the service it found when it goes.
    questions.reset();
    questions = std::make_unique<ScriptedQuestions>(std::move(answers));
}

void ExportFixture::RunJob(std::vector<MbResult> answers) {
    Answer(std::move(answers));
    Click(CFileExportDlg::IDC_START);
    EXPECT_TRUE(WaitForEnd());
}

std::string ExportFixture::Status() const {
    return static_cast<QLineEdit*>(dlg_->GetDlgItem(CFileExportDlg::IDC_STATUS))
        ->text()
        .toStdString();
}
