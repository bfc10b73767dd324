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

// Pixel at (x, y) of band b of a smooth test picture: gradients that JPEG keeps well.
uint8_t SmoothPixel(int x, int y, int b);

// Writes an image through GDAL's `driver` with creation options: samples of `type` given by
// value(x, y, band) (GDAL converts them), on a 2 m grid, optionally with internal overviews of
// factors 2 and 4. False when GDAL fails.
using SampleFn = std::function<double(int x, int y, int b)>;
bool WriteSourceImage(const std::string& path, const char* driver, int width, int height, int bands,
                      GDALDataType type, const SampleFn& value,
                      const std::vector<std::string>& options = {}, bool overviews = false);

// Bytes this process has passed through read() and its kin so far (-1 where unknown).
int64_t BytesReadByProcess();
