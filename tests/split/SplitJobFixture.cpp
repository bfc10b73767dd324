/*
 * Test support for running a split job end to end. The fixture writes a small generated GeoTIFF
 * into a temporary folder, opens it as the job's image and sends its progress messages to a
 * recording window. Run installs scripted message-box answers for one job and keeps the questions
 * asked. StopAfter and InterruptAndContinue hook the window's per-tile callback to stop the job or
 * to copy its folder mid-run, then run it again with the answer Yes. PackageFiles and
 * DifferentFiles compare output folders with their volatile configuration fields blanked.
 */
#include "split/SplitJobFixture.h"

#include <cpl_string.h>
#include <gdal_priv.h>

#include <filesystem>
#include <fstream>

#include "platform/FileSystem.h"

intptr_t RecordingWindow::SendWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    SentMessage m{message, wParam, lParam, {}};
    // wParam carries a pointer to the progress record, and it is copied into the entry so tests
    // can read it after the call.
    if (message == WM_SPLIT_PROGRESS) m.progress = *reinterpret_cast<const SplitProgress*>(wParam);
    sent.push_back(m);
    // Only tile progress messages count toward tiles, and onTile sees the new count, which is 1
    // for the first tile.
    if (message == WM_SPLIT_PROGRESS && lParam == kProgressTile) {
        ++tiles;
        if (onTile) onTile(tiles);
    }
    return 0;
}

ScriptedQuestions::ScriptedQuestions(std::vector<MbResult> answers)
    : answers_(std::move(answers)), previous_(GetMessageBoxService()) {
    // The previous service is saved before this one is installed, and the destructor puts it back,
    // so instances nest.
    SetMessageBoxService(this);
}

ScriptedQuestions::~ScriptedQuestions() { SetMessageBoxService(previous_); }

MbResult ScriptedQuestions::Show(const std::string& text, const std::string& caption, MbIcon icon,
                                 MbButtons buttons, void*) {
    asked.push_back({text, caption, icon, buttons});
    // Answers are taken from the front in the order given.
    if (answers_.empty()) return MbResult::Cancel;
    const MbResult r = answers_.front();
    answers_.erase(answers_.begin());
    return r;
}

Files PackageFiles(const std::string& dir) {
    Files files;
    std::error_code ec;
    // An iteration error ends the walk quietly and returns the files read so far.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string bytes = ReadFileBytes(it->path().string());
        for (const std::string tag : {"Time", "MD5", "SrcFilePath", "DesFilePath"}) {
            // Blanks the text between the first opening and closing tag of each name. For example,
            // with <MD5>abc</MD5>, a = 0, the start is 0 + 3 + 2 = 5 and the length is 8 − 0 − 5 =
            // 3, which leaves <MD5></MD5>.
            const size_t a = bytes.find("<" + tag + ">"), b = bytes.find("</" + tag + ">");
            if (a != std::string::npos && b != std::string::npos)
                bytes.replace(a + tag.size() + 2, b - a - tag.size() - 2, "");
        }
        files[std::filesystem::relative(it->path(), dir).string()] = bytes;
    }
    return files;
}

std::string DifferentFiles(const Files& a, const Files& b) {
    std::string s;
    for (const auto& f : a) {
        auto it = b.find(f.first);
        if (it == b.end() || it->second != f.second) s += f.first + " ";
    }
    // Adds names found only in b, and each name is followed by a space.
    for (const auto& f : b)
        if (!a.count(f.first)) s += f.first + " ";
    return s;
}

uint8_t SmoothPixel(int x, int y, int b) {
    // Values stay between 40 and 219; pixel (0, 0) of band 1 is 40 + 50 = 90.
    return static_cast<uint8_t>(40 + (x / 3 + y / 5 + b * 50) % 180);
}

SplitJobFixture::SplitJobFixture(const ImageRecipe& recipe, const std::string& imageName,
                                 const std::string& outputName) {
    CreateOneDirectory(temp.File("src"));
    sourcePath = temp.File("src/" + imageName);
    outputFolder = temp.File(outputName);
    CreateOneDirectory(outputFolder);
    // map.tif gives map, and a name without a dot is kept whole because substr treats npos as the
    // end.
    name = imageName.substr(0, imageName.find_last_of('.'));
    // The image must exist on disk before Open reads it.
    WriteTestImage(sourcePath, "GTiff", recipe);
    image.Open(sourcePath);
    image.outputFolder = outputFolder;
    image.progressWindow = &window;
}

SplitOutcome SplitJobFixture::Run(std::vector<MbResult> answers) {
    ScriptedQuestions questions(std::move(answers));
    window.sent.clear();
    window.tiles = 0;
    image.stopRequested = 0;
    const SplitOutcome o = RunSplitJob(image);
    // Copied before questions is destroyed at the end of this call, which also restores the
    // earlier message-box service.
    asked = questions.asked;
    return o;
}

void SplitJobFixture::StopAfter(int tiles) {
    window.onTile = [this, tiles](int n) {
        if (n == tiles) image.stopRequested = 1;
    };
}

Interruption InterruptAndContinue(SplitJobFixture& job, int at, bool kill,
                                  const std::function<void()>& beforeContinue) {
    namespace fs = std::filesystem;
    Interruption r;
    if (kill) {
        // A save interval of 0 means the configuration is saved after every tile, so the snapshot
        // holds what a kill at that tile would leave.
        job.image.saveInterval = 0;
        const std::string snapshot = job.temp.File("snapshot");
        // The lambda captures locals by reference; it is cleared before this function returns.
        job.window.onTile = [&](int n) {
            if (n != at) return;
            fs::copy(job.Dir(), snapshot, fs::copy_options::recursive);
            for (const auto& e : fs::directory_iterator(snapshot))
                r.sawTemporary |= e.path().extension() == ".tmp";
        };
        r.interrupted = job.Run();
        std::error_code ec;
        // The finished folder is replaced by the snapshot, and any errors are ignored.
        fs::remove_all(job.Dir(), ec);
        fs::rename(snapshot, job.Dir(), ec);
    } else {
        job.StopAfter(at);
        r.interrupted = job.Run();
    }
    // Cleared so the continuing run is neither stopped nor snapshotted again.
    job.window.onTile = nullptr;
    if (beforeContinue) beforeContinue();
    r.continued = job.Run({MbResult::Yes});
    return r;
}

// Bytes this process has passed through read() and its kin so far.
int64_t BytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    // Returns -1 when the file cannot be opened or has no rchar line.
    return -1;
}
