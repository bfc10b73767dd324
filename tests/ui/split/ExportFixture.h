#pragma once
// The export dialog on a small georeferenced GeoTIFF, shown on its own, with an output folder
// and the helpers the dialog tests share.

#include <QAbstractButton>
#include <memory>
#include <string>

#include "mapview/MapManage.h"
#include "platform/Texts.h"
#include "split/SplitJobFixture.h"
#include "split/ui/FileExportDlg.h"
#include "support/TestImages.h"

// A 2 m grid whose top-left corner lies at east 500000, north 4000000.
ImageRecipe GeoRecipe(int width, int height, int bands);

class ExportFixture {
public:
    explicit ExportFixture(const ImageRecipe& recipe, const std::string& imageName = "map.tif");
    ~ExportFixture();

    CFileExportDlg& dlg() { return *dlg_; }
    // Destroys the dialog as a quitting application would, whatever it is doing.
    void DestroyDialog() { dlg_.reset(); }
    void Click(int id);
    // Enabled controls as a text of five flags: check box, Start, browse, Stop, Exit.
    std::string States() const;
    // Processes events until the worker has ended; false when it had not after 60 s.
    bool WaitForEnd();
    // Answers the coming questions (the worker's and the dialog's) from this script and
    // records them in questions->asked.
    void Answer(std::vector<MbResult> answers);
    // Starts a job with the given answers to the questions that come up, and waits for its end.
    void RunJob(std::vector<MbResult> answers);
    std::string Dir() const { return out + "/" + name; }  // the package's directory
    std::string Status() const;

    TempDir temp;
    std::string source, out, name;
    CMapManage manager;
    std::unique_ptr<ScriptedQuestions> questions;

private:
    std::unique_ptr<CFileExportDlg> dlg_;
};

// Idle states of the five controls (see States).
inline std::string IdleStates(int bands) { return bands == 1 ? "01101" : "11101"; }
constexpr const char* kRunningStates = "00010";
constexpr const char* kStoppingStates = "00001";
constexpr const char* kDeclinedStates = "11101";

// Restores the language when a test changed it.
struct LanguageGuard {
    int32_t saved = g_language;
    ~LanguageGuard() { g_language = saved; }
};
