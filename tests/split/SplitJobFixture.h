#pragma once
// A split job on a small generated image, with a progress window that records what the
// worker sends and a message box that answers from a script.

#include <gdal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/WindowMessage.h"
#include "raster/LargeImage.h"
#include "split/SplitWorker.h"
#include "support/TestImages.h"

struct SentMessage {
    uint32_t message;
    uintptr_t wParam;  // for WM_SPLIT_PROGRESS the record is copied into `progress`
    intptr_t lParam;
    SplitProgress progress;
};

class RecordingWindow : public IMessageWindow {
public:
    intptr_t SendWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    std::vector<SentMessage> sent;
    // Called after each tile's progress message, with the number of tiles so far this run.
    std::function<void(int)> onTile;
    int tiles = 0;
};

// Answers each question with the next scripted answer (Cancel when the script is used up)
// and records what was asked. Installed for its lifetime.
class ScriptedQuestions : public IMessageBoxService {
public:
    explicit ScriptedQuestions(std::vector<MbResult> answers = {});
    ~ScriptedQuestions() override;
    MbResult Show(const std::string& text, const std::string& caption, MbIcon icon,
                  MbButtons buttons, void* owner) override;
    struct Asked {
        std::string text, caption;
        MbIcon icon;
        MbButtons buttons;
    };
    std::vector<Asked> asked;

private:
    std::vector<MbResult> answers_;
    IMessageBoxService* previous_;
};

using Files = std::map<std::string, std::string>;
// Names of the files that differ between two sets (empty when they are equal).
std::string DifferentFiles(const Files& a, const Files& b);
// Every regular file below dir, by path relative to it. In the configuration the time, the
// digest and the paths are blanked, so packages made in different folders compare equal.
Files PackageFiles(const std::string& dir);

class SplitJobFixture {
public:
    explicit SplitJobFixture(const ImageRecipe& recipe, const std::string& imageName = "map.tif",
                             const std::string& outputName = "out");
    SplitOutcome Run(std::vector<MbResult> answers = {});
    // Stops the job (as the Stop button does) once this many tiles have been produced.
    void StopAfter(int tiles);
    std::string Dir() const { return outputFolder + "/" + name; }  // the image directory
    std::string Base() const { return Dir() + "/" + name; }        // the package's base path

    TempDir temp;
    std::string sourcePath, outputFolder, name;
    CLargeImage image;
    RecordingWindow window;
    std::vector<ScriptedQuestions::Asked> asked;  // questions of the last Run
};

// A job interrupted after `at` tiles and continued (the answer Yes to continuing):
// stopped as the Stop button stops it, or killed, its folder then as a kill leaves it (the
// copy taken when the at-th tile was stored, configuration saved after every tile, while the
// job ran on to its end). beforeContinue, when given, sees the folder in between.
struct Interruption {
    SplitOutcome interrupted;
    SplitOutcome continued;
    bool sawTemporary = false;  // the killed folder held a ".tmp" file
};
Interruption InterruptAndContinue(SplitJobFixture& job, int at, bool kill,
                                  const std::function<void()>& beforeContinue = nullptr);

// Pixel at (x, y) of band b of a smooth test picture: gradients that JPEG keeps well.
uint8_t SmoothPixel(int x, int y, int b);

// Bytes this process has passed through read() and its kin so far (-1 where unknown).
int64_t BytesReadByProcess();
