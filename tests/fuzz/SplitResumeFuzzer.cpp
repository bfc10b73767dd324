// Fuzzes the resume path of a split job: a package left by an earlier job (configuration,
// level, index and pack files, pack parts) is taken from the input, and a job continues it.
// Whatever the files hold, the job ends without a fault, and when it says the package is
// complete the package is whole: every tile indexed once, back to back in the pack.
//
// Input: the files' contents separated by the line "--8<--": configuration, level file,
// index file, pack, then parts 1, 2 and 3.
#include <gdal_priv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "raster/LargeImage.h"
#include "split/package/SplitNames.h"
#include "split/package/SplitPlan.h"
#include "split/SplitWorker.h"

namespace {
// Continue, re-cut and cancel are all answered Yes: the job goes as far as it can.
class AnswerYes : public IMessageBoxService {
public:
    MbResult Show(const std::string&, const std::string&, MbIcon, MbButtons, void*) override {
        return MbResult::Yes;
    }
};

std::string MakeSource(const std::string& folder) {
    GDALAllRegister();
    const std::string path = folder + "/map.tif";
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDatasetUniquePtr ds(gtiff->Create(path.c_str(), 300, 280, 3, GDT_Byte, nullptr));
    std::vector<uint8_t> pixels(300 * 280 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 / 5);
    if (ds->RasterIO(GF_Write, 0, 0, 300, 280, pixels.data(), 300, 280, GDT_Byte, 3, nullptr, 3,
                     300 * 3, 1, nullptr) != CE_None)
        std::abort();  // no source, no fuzzing
    double gt[6] = {500000, 1, 0, 4000000, 0, -1};
    ds->SetGeoTransform(gt);
    return path;
}

uint64_t Le64(const std::string& bytes, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

void Put(const std::string& path, const std::string& bytes, bool present) {
    if (present) WriteWhole(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = FuzzFolder("resume");
    static const std::string source = MakeSource(folder);
    static AnswerYes answers;
    SetMessageBoxService(&answers);
    const std::string out = folder + "/out";
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    CreateOneDirectory(out);
    const SplitNames names = MakeSplitNames(source, out);
    CreateOneDirectory(names.imageDir);
    const std::vector<std::string> files = SplitInput(data, size, 7);
    Put(names.basePath + ".xml", files[0], true);
    Put(names.basePath + ".data", files[1], true);
    Put(names.basePath + ".sko", files[2], true);
    Put(names.basePath + ".pack", files[3], !files[3].empty());
    for (int part = 1; part <= 3; ++part)
        Put(PackPartPath(names.basePath, part), files[3 + part], !files[3 + part].empty());

    CLargeImage image;
    if (!image.Open(source)) std::abort();
    image.outputFolder = out;
    image.saveInterval = 0;
    image.splitSingleThreaded = true;
    const SplitOutcome o = RunSplitJob(image);
    SetMessageBoxService(nullptr);
    if (o.end != SplitEnd::Complete || o.folderMode) return 0;

    // A complete package: as many entries as tiles, each tile right after the one before,
    // and the parts (or the single pack) holding exactly those bytes.
    const SplitPlan plan = ComputeSplitPlan(300, 280, 256);
    std::string index, pack;
    {
        std::FILE* f = std::fopen((names.basePath + ".sko").c_str(), "rb");
        if (!f) std::abort();
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) index.append(buf, n);
        std::fclose(f);
    }
    if (index.size() != 16 * static_cast<size_t>(plan.tileTotal)) std::abort();
    uint64_t expectOffset = 0;
    for (size_t at = 0; at < index.size(); at += 16) {
        if (Le64(index, at + 8) != expectOffset) std::abort();
        expectOffset += Le64(index, at);
    }
    uint64_t packBytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(names.imageDir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".pack") == 0)
            packBytes += entry.file_size();
    }
    if (packBytes != expectOffset) std::abort();
    return 0;
}
