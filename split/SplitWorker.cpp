#include "split/SplitWorker.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "output/ComputeSequence.h"
#include "platform/Clock.h"
#include "platform/FileObject.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/WindowMessage.h"
#include "raster/LargeImage.h"
#include "split/tiles/JpegSource.h"
#include "split/tiles/OnePassRoute.h"
#include "split/package/PackageCheck.h"
#include "split/tiles/PendingTiles.h"
#include "split/package/SplitConfig.h"
#include "split/package/SplitNames.h"
#include "split/package/SplitPackage.h"
#include "split/tiles/SplitTile.h"
#include "split/tiles/TileMaker.h"

uint32_t SplitRemainingSeconds(int32_t tileTotal, uint32_t k, uint32_t d, uint32_t elapsedMs) {
    if (k == 0) return 0;
    const uint32_t remaining = static_cast<uint32_t>(tileTotal) - k - d;
    const uint64_t ms = static_cast<uint64_t>(remaining) * (elapsedMs / k);
    return static_cast<uint32_t>(ms / 1000);
}

namespace {

// Writes a tile encoded in memory as its file of the folder tree.
bool WriteTileFile(const std::string& path, const std::vector<uint8_t>& jpeg, std::string* why) {
    CFileObject file;
    const bool ok = file.Open(path, CFileObject::modeCreate | CFileObject::modeWrite |
                                        CFileObject::modeNoFollow) &&
                    file.Write(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    file.Close();
    if (!ok) {
        *why = "the file could not be written";
        DeleteFilePath(path);
    }
    return ok;
}

// The tree of plain JPEG files used when the package files cannot be opened:
// imageDir/<level>/Sub<row>/<row>x<column>.jpg.
class CFolderSink : public ITileSink {
public:
    explicit CFolderSink(std::string imageDir) : imageDir_(std::move(imageDir)) {}
    bool BeginLevel(int32_t index, const PyramidLevel&, std::string*) override {
        levelDir_ = imageDir_ + kPathSeparator + std::to_string(index);
        if (!PathIsDirectory(levelDir_)) CreateOneDirectory(levelDir_);
        return true;  // a missing level folder shows in its rows
    }
    std::string RowFolder(int32_t, int32_t row, std::string* error) override {
        const std::string dir = levelDir_ + kPathSeparator + "Sub" + std::to_string(row);
        if (PathIsDirectory(dir) || CreateOneDirectory(dir)) return dir;
        *error = FormatText(Tr(txt::kSplitFolderFailed), dir.c_str());
        return std::string();
    }
    bool StoreTile(const std::string&, std::string*) override { return true; }

private:
    std::string imageDir_;
    std::string levelDir_;
};

class SplitJob {
public:
    explicit SplitJob(CLargeImage& image) : image_(image) {}
    SplitOutcome Run();

private:
    enum class Start { Fresh, Resume, Declined };
    Start AskHowToStart(const SplitConfigState& config);
    bool FreshRun(std::string* error);
    bool Resume(const SplitConfigState& config, bool configRead, std::string* error);
    void TakeOverSettings(const SplitConfigState& config, bool configRead);
    // The tiles after the resume position, in production order (the first `limit` of them).
    std::vector<TileId> TilesToMake(size_t limit = SIZE_MAX) const;
    bool Produce(SplitOutcome* outcome);
    SplitOutcome Finish();
    SplitOutcome Failed(const std::string& reason);
    // Stopped or complete: the configuration records the position, the window hears the end.
    SplitOutcome Ended(SplitEnd end);
    // Flushes the package, then records the position. False (with *error) when the package's
    // bytes could not be kept, or the configuration could not be saved and must be.
    bool SaveConfig(std::string* error = nullptr, bool mustSave = false);
    SplitOutcome Declined(bool packageComplete, const std::string& reason = std::string());
    void Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        SendMessageSync(image_.progressWindow, message, wParam, lParam);
    }
    void SendTile(int32_t level, int32_t row, int32_t column, const std::string& path);

    CLargeImage& image_;
    SplitNames names_;
    CPathLock lock_;  // the package folder, for the whole job
    SplitPlan plan_;
    SplitProgress progress_;
    std::unique_ptr<CSplitPackage> package_;  // null in folder mode
    std::unique_ptr<CFolderSink> folder_;
    ITileSink* sink_ = nullptr;
    int64_t tilesBefore_ = 0;  // d: tiles already in the package when this run began
    uint32_t produced_ = 0;    // k: tiles produced by this run
    int64_t missing_ = 0;      // folder mode: tiles that could not be written
    bool onePass_ = false;     // the tiles came from the one-pass route
    // Source rows from this one on cannot be read as they were written (a JPEG file cut
    // short, which GDAL reads as grey without a word): tiles reaching them lost pixels.
    int32_t readableRows_ = INT32_MAX;
    std::string missingReason_;
};

SplitOutcome SplitJob::Failed(const std::string& reason) {
    if (package_) package_->Close();
    progress_.failureText = reason;
    Send(WM_SPLIT_PROGRESS, reinterpret_cast<uintptr_t>(&progress_), kProgressFailed);
    Send(WM_SPLIT_TIMING, 0, kTimingEnd);
    SplitOutcome o;
    o.unreadTiles = progress_.unreadTiles;
    o.end = SplitEnd::Failed;
    o.folderMode = folder_ != nullptr;
    o.reason = reason;
    return o;
}

bool SplitJob::SaveConfig(std::string* error, bool mustSave) {
    image_.lastSaveTick = GetTickCount32();
    // The configuration may name only tiles whose bytes are on the disk.
    if (!package_->Flush()) {
        if (error) *error = FormatText(Tr(txt::kSplitFlushFailed), names_.imageDir.c_str());
        return false;
    }
    const bool saved = UpdateSplitConfig(image_, image_.finishStatus, image_.lastLevel,
                                         image_.lastRow, image_.lastColumn, image_.partIndex) == 1;
    if (!saved && mustSave && error)
        *error = FormatText(Tr(txt::kSplitConfigFailed), (names_.basePath + ".xml").c_str());
    return saved || !mustSave;
}

SplitOutcome SplitJob::Declined(bool packageComplete, const std::string& reason) {
    if (package_) package_->Close();
    Send(WM_SPLIT_PROGRESS, reinterpret_cast<uintptr_t>(&progress_), kProgressDeclined);
    SplitOutcome o;
    o.end = SplitEnd::Declined;
    o.packageComplete = packageComplete;
    o.reason = reason;
    return o;
}

SplitOutcome SplitJob::Ended(SplitEnd end) {
    if (package_) {
        std::string error;
        if (!SaveConfig(&error, end == SplitEnd::Complete)) return Failed(error);
        package_->Close();
    }
    Send(WM_SPLIT_TIMING, 0, kTimingEnd);
    SplitOutcome o;
    o.unreadTiles = progress_.unreadTiles;
    o.end = end;
    o.onePass = onePass_;
    o.packageComplete = end == SplitEnd::Complete;
    o.folderMode = folder_ != nullptr;
    return o;
}

SplitJob::Start SplitJob::AskHowToStart(const SplitConfigState& config) {
    if (config.status == 1) {
        const MbResult r = ShowMessageBox(Tr(txt::kSplitRecutQuestion), Tr(txt::kPrompt),
                                          MbIcon::None, MbButtons::YesNo);
        return r == MbResult::Yes ? Start::Fresh : Start::Declined;
    }
    if (config.status == 0) {
        const MbResult r = ShowMessageBox(Tr(txt::kSplitContinueQuestion), Tr(txt::kPrompt),
                                          MbIcon::None, MbButtons::YesNoCancel);
        if (r == MbResult::Yes) return Start::Resume;
        return r == MbResult::No ? Start::Fresh : Start::Declined;
    }
    return Start::Fresh;
}

bool SplitJob::FreshRun(std::string* error) {
    image_.lastLevel = image_.lastRow = image_.lastColumn = -1;
    image_.partIndex = 1;
    // The new configuration comes first: a run killed while the package is being emptied
    // then finds "nothing stored yet" and starts afresh, never a position the package lost.
    if (!WriteSplitConfig(image_, 0, -1, -1, -1, image_.deleteBlackBG, image_.partSize)) {
        *error = FormatText(Tr(txt::kSplitConfigFailed), (names_.basePath + ".xml").c_str());
        return false;
    }
    tilesBefore_ = 0;
    return package_->PrepareFreshRun(error);
}

void SplitJob::TakeOverSettings(const SplitConfigState& config, bool configRead) {
    if (config.partSize > 1048576 || (configRead && image_.takeRecordedPartSize))
        image_.partSize = config.partSize;
    // From a file that could not be read there is no switch to take over: keep the job's.
    if (configRead) image_.deleteBlackBG = config.deleteBlackBG;
    Send(kBmSetCheck, image_.deleteBlackBG == 1 ? 1 : 0, kBlackBgCheckBoxId);
}

bool SplitJob::Resume(const SplitConfigState& config, bool configRead, std::string* error) {
    if (config.first < 0) {
        // Nothing was stored yet: start the same package again with its recorded settings.
        TakeOverSettings(config, configRead);
        return FreshRun(error);
    }
    // The pack is cut back with the part size that divided it, whatever its value.
    const uint64_t partSize = configRead ? config.partSize : image_.partSize;
    ResumePoint point;
    if (!package_->SeekResumePoint(config.first, config.second, config.third, partSize,
                                   config.partIndex, plan_, &point, error))
        return false;
    TakeOverSettings(config, configRead);
    image_.lastLevel = config.first;
    image_.lastRow = config.second;
    image_.lastColumn = config.third;
    tilesBefore_ = point.tilesStored;
    if (!configRead) {
        // The continued package needs a configuration that later saves can update.
        WriteSplitConfig(image_, 0, image_.lastLevel, image_.lastRow, image_.lastColumn,
                         image_.deleteBlackBG, image_.partSize);
        if (!SaveConfig(error)) return false;
    }
    return true;
}

void SplitJob::SendTile(int32_t level, int32_t row, int32_t column, const std::string& path) {
    const PyramidLevel& l = plan_.levels[level];
    progress_.levelCount = plan_.LevelCount();
    progress_.levelNumber = level + 1;
    progress_.tilesInLevel = l.rows * l.columns;
    progress_.tileNumber = row * l.columns + column + 1;
    progress_.fileName = path;
    Send(WM_SPLIT_PROGRESS, reinterpret_cast<uintptr_t>(&progress_), kProgressTile);
}

std::vector<TileId> SplitJob::TilesToMake(size_t limit) const {
    std::vector<TileId> tiles;
    int32_t lastRow = image_.lastRow, lastColumn = image_.lastColumn;
    for (int32_t L = std::max(image_.lastLevel, 0); L < plan_.LevelCount(); ++L) {
        const PyramidLevel& level = plan_.levels[L];
        if (L > image_.lastLevel) lastRow = lastColumn = -1;
        for (int32_t i = 0; i < level.rows; ++i) {
            // Millions of tiles take seconds to list: a stop ends the list (the job then ends).
            if (limit == SIZE_MAX && image_.stopRequested.load() != 0) return tiles;
            if (i < lastRow) continue;
            if (i > lastRow) lastColumn = -1;
            for (int32_t j = lastColumn + 1; j < level.columns; ++j) {
                if (tiles.size() >= limit) return tiles;
                tiles.push_back({L, i, j});
            }
        }
    }
    return tiles;
}

// Steps 7 and 8: every tile after the resume position. False when the job ended early
// (stopped or failed); *outcome then says how.
bool SplitJob::Produce(SplitOutcome* outcome) {
    const int32_t t = plan_.tileSize;
    const int32_t lastLevelIndex = plan_.LevelCount() - 1;
    // The parallel route makes the tiles ahead, in the order this loop takes them.
    std::unique_ptr<ITileSource> maker;
    {
        auto lock = image_.Lock();
        GDALDriver* driver = image_.dataset ? image_.dataset->GetDriver() : nullptr;
        if (driver != nullptr && EQUAL(driver->GetDescription(), "JPEG")) {
            readableRows_ = JpegRowsThatDecode(image_.filePath, image_.height);
            // A progressive file is decoded whole for any read; beyond its memory limit GDAL
            // refuses every read, and each tile would come out white.
            if (JpegIsProgressive(image_.filePath)) {
                uint8_t pixel[4] = {};
                CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
                CPLErrorReset();
                if (image_.dataset->RasterIO(GF_Read, 0, 0, 1, 1, pixel, 1, 1, GDT_Byte,
                                             std::min(image_.bandCount, 4), nullptr, 0, 0, 0,
                                             nullptr) != CE_None)
                    return *outcome = Failed(
                               FormatText(Tr(txt::kSplitProgressiveJpeg), CPLGetLastErrorMsg())),
                           false;
            }
        }
    }
    // Stopped while the job was starting: as after any stop, the tile in hand (the first one
    // still to make) is finished, here on its own, when it is a full-resolution tile (one
    // small read); a reduced one could read much of the image, and the job ends at once.
    auto stopped = [&] { return image_.stopRequested.load() != 0; };
    auto tileInHandOnly = [&] {
        const std::vector<TileId> first = TilesToMake(1);
        return !first.empty() && first.front().level == 0;
    };
    bool inHandOnly = false;
    if (stopped() && !(inHandOnly = tileInHandOnly()))
        return *outcome = Ended(SplitEnd::Stopped), false;
    if (!image_.splitSingleThreaded && !inHandOnly) {
        std::vector<TileId> tiles = TilesToMake();
        TileSourceChoice choice;
        if (!stopped())
            choice = MakeSplitTileSource(image_, plan_, std::move(tiles), names_.imageDir);
        if (stopped()) {
            if (!tileInHandOnly()) return *outcome = Ended(SplitEnd::Stopped), false;
        } else {
            if (!choice.note.empty()) std::fprintf(stderr, "%s\n", choice.note.c_str());
            progress_.routeNote = choice.note;
            onePass_ = choice.onePass;
            maker = std::move(choice.source);
            maker->StopWaitingOn(&image_.stopRequested);
        }
    }
    std::string error;
    for (int32_t L = std::max(image_.lastLevel, 0); L <= lastLevelIndex; ++L) {
        const PyramidLevel& level = plan_.levels[L];
        if (!sink_->BeginLevel(L, level, &error)) return *outcome = Failed(error), false;
        if (package_) {
            if (L > image_.lastLevel) image_.lastRow = image_.lastColumn = -1;
            image_.lastLevel = L;
        }
        for (int32_t i = 0; i < level.rows; ++i) {
            if (i < image_.lastRow) continue;
            if (i > image_.lastRow) image_.lastColumn = -1;
            const std::string dir = sink_->RowFolder(L, i, &error);
            if (dir.empty()) {
                missing_ += level.columns;
                if (missingReason_.empty()) missingReason_ = error;
                if (maker)
                    for (int32_t j = image_.lastColumn + 1; j < level.columns; ++j) {
                        maker->Take();
                        maker->Done();
                    }
                continue;
            }
            for (int32_t j = image_.lastColumn + 1; j < level.columns; ++j) {
                const std::string jpeg = TileFilePath(dir, i, j, ".jpg");
                std::string why;
                bool encoded;
                MadeTile* made = nullptr;
                const TileWindow window = ComputeTileWindow(plan_, L, i, j);
                const bool readable = window.y + int64_t{window.height} <= readableRows_;
                if (maker) {
                    made = &maker->Take();
                    // Stopped while the tile was still being made: the package ends with
                    // the tile before it, as after any stop.
                    if (made->stopped) return *outcome = Ended(SplitEnd::Stopped), false;
                    if (!made->readComplete || !readable) ++progress_.unreadTiles;
                    encoded = made->ok;
                    why = made->error;
                } else {
                    bool complete = true;
                    const std::vector<uint8_t> tile =
                        PrepareTile(image_, plan_, L, i, j, nullptr, &complete);
                    if (!complete || !readable) ++progress_.unreadTiles;
                    const std::string tiff = TileFilePath(names_.imageDir, i, j, ".tif");
                    encoded = EncodeTile(tile.data(), jpeg, tiff, image_.bandCount, t, &why);
                }
                // Folder mode keeps the tile as its JPEG file.
                if (encoded && made && !package_ && !WriteTileFile(jpeg, made->jpeg, &why))
                    encoded = false;
                if (!encoded) {
                    const std::string reason =
                        FormatText(Tr(txt::kSplitEncodeFailed), jpeg.c_str(), why.c_str());
                    if (package_) return *outcome = Failed(reason), false;
                    ++missing_;
                    if (missingReason_.empty()) missingReason_ = reason;
                }
                if (package_) {
                    const bool stored = made ? package_->StoreTileBytes(
                                                   made->jpeg.data(),
                                                   static_cast<uint32_t>(made->jpeg.size()), &error)
                                             : package_->StoreTile(jpeg, &error);
                    if (!stored) return *outcome = Failed(error), false;
                    if (!package_->StillInPlace())
                        return *outcome = Failed(
                                   FormatText(Tr(txt::kSplitFolderGone), names_.imageDir.c_str())),
                               false;
                    image_.lastRow = i;
                    image_.lastColumn = j;
                    if (static_cast<uint32_t>(GetTickCount32() - image_.lastSaveTick) >
                            image_.saveInterval &&
                        !SaveConfig(&error))
                        return *outcome = Failed(error), false;
                }
                if (maker) maker->Done();
                ++produced_;
                SendTile(L, i, j, jpeg);
                // Tiles made ahead count as work done: the one-pass route makes the reduced
                // levels while level 0 is stored.
                const int64_t ahead = maker ? maker->TilesMade() : -1;
                const uint32_t k = ahead > produced_ ? static_cast<uint32_t>(ahead) : produced_;
                Send(WM_SPLIT_TIMING,
                     SplitRemainingSeconds(image_.tileTotal, k, static_cast<uint32_t>(tilesBefore_),
                                           GetTickCount32() - image_.startTick),
                     kTimingEstimate);
                // After the pyramid's last tile there is nothing left to stop: finishing
                // takes no time and leaves a complete package instead of a misleading one.
                // Tiles the parallel route made beyond this one are dropped with it.
                const bool last =
                    L == lastLevelIndex && i == level.rows - 1 && j == level.columns - 1;
                if (image_.stopRequested.load() != 0 && !last)
                    return *outcome = Ended(SplitEnd::Stopped), false;
            }
        }
    }
    return true;
}

SplitOutcome SplitJob::Finish() {
    if (package_ && produced_ == 0) {
        // A resumed package whose last tile was already stored: tell the window it is done.
        const int32_t L = plan_.LevelCount() - 1;
        const PyramidLevel& l = plan_.levels[L];
        SendTile(L, l.rows - 1, l.columns - 1,
                 TileFilePath(names_.imageDir, l.rows - 1, l.columns - 1, ".jpg"));
    }
    // The last tile is recorded before the GCP file is written: when that write fails (a full
    // disk has no room for the record either), a later continue only writes the GCP file.
    std::string error;
    if (package_ && !SaveConfig(&error, true)) return Failed(error);
    if (image_.WriteGcpFile(names_.imageDir) != 1)
        return Failed(FormatText(Tr(txt::kSplitGcpFailed), (names_.basePath + ".GCP").c_str()));
    if (missing_ > 0)
        return Failed(FormatText(Tr(txt::kSplitTilesMissing),
                                 static_cast<int>(std::min<int64_t>(missing_, INT_MAX)),
                                 missingReason_.c_str()));
    image_.finishStatus = 1;
    return Ended(SplitEnd::Complete);
}

SplitOutcome SplitJob::Run() {
    if (!image_.dataset || image_.width <= 0 || image_.height <= 0)
        return Failed(Tr(txt::kSplitNoImage));
    if (image_.tileWidth != image_.tileHeight || image_.tileWidth <= 0)
        return Failed(FormatText(Tr(txt::kSplitBadTileSize), image_.tileWidth, image_.tileHeight));
    if (!JpegSupportsBands(image_.bandCount))
        return Failed(FormatText(Tr(txt::kSplitBandsUnsupported), image_.bandCount));

    // 1. The package's directory inside the output folder.
    names_ = MakeSplitNames(image_.filePath, image_.outputFolder);
    if (!PathIsDirectory(names_.imageDir)) CreateOneDirectory(names_.imageDir);
    if (!PathIsDirectory(names_.imageDir))
        return Failed(FormatText(Tr(txt::kSplitFolderFailed), names_.imageDir.c_str()));
    // One job per package: a second one (another process, or the desktop and the command
    // line) is refused before it touches a file. The system drops the lock of a dead process.
    if (!lock_.TryAcquire(names_.imageDir))
        return Failed(FormatText(Tr(txt::kSplitPackageBusy), names_.imageDir.c_str()));
    // A killed compute of this image left its partial turned image (hundreds of MB).
    RemoveTurnedImageLeftoversIfIdle(image_.filePath);
    // A folder that cannot be written is said so now, not after every tile was made.
    if (!FolderIsWritable(names_.imageDir))
        return Failed(FormatText(Tr(txt::kSplitFolderReadOnly), names_.imageDir.c_str()));
    // One band has no black background to remove (the dialog disables the switch).
    if (image_.bandCount == 1) image_.deleteBlackBG = 0;

    // 2. What an earlier job left.
    image_.finishStatus = 0;
    SplitConfigState config;
    config.first = image_.lastLevel;
    config.second = image_.lastRow;
    config.third = image_.lastColumn;
    const bool configRead = ReadSplitConfig(image_, &config) == 1;

    // 4 (before 3, as the resume checks the package against it). The plan.
    plan_ = ComputeSplitPlan(image_.width, image_.height, image_.tileWidth);
    image_.tileTotal = static_cast<int32_t>(std::min<int64_t>(plan_.tileTotal, INT32_MAX));

    // A part index the pack could not have reached (every part but the last holds a tile) is
    // a damaged configuration: it would name a stray part file and count to it.
    bool damagedRecut = false;
    if (config.status >= 0 && config.partIndex > plan_.tileTotal + 1) {
        if (ShowMessageBox(FormatText(Tr(txt::kSplitConfigBadPartIndex),
                                      (names_.basePath + ".xml").c_str(), config.partIndex),
                           Tr(txt::kPrompt), MbIcon::None, MbButtons::YesNo) != MbResult::Yes)
            return Declined(false);
        damagedRecut = true;
        config.partIndex = 1;
    }

    // Tiles a killed job had made early and held in temporary files are of no use to this
    // one (it makes again whatever it has not stored): they go, whatever happens next.
    for (int32_t L = 0; L < plan_.LevelCount(); ++L)
        DeleteFilePath(CPendingTiles::FileName(names_.imageDir, L));

    // 3. Package mode, deciding with the user how to start; folder mode otherwise. A package
    // begun afresh has its configuration before any of its files: a job killed at any moment
    // leaves the settings it began with (the part size) to the one that continues it.
    const std::string xml = names_.basePath + ".xml";
    const bool configFirst = config.status == -1 && !PathExists(xml) &&
                             WriteSplitConfig(image_, 0, -1, -1, -1, image_.deleteBlackBG,
                                              image_.partSize) == 1;
    package_ = std::make_unique<CSplitPackage>(image_, names_.basePath);
    std::string error;
    if (package_->Open(config.partIndex)) {
        sink_ = package_.get();
        switch (damagedRecut ? Start::Fresh : AskHowToStart(config)) {
            case Start::Declined:
                if (config.status == 1) {
                    // Said complete, but not whole: no "already complete" for it.
                    std::string why;
                    if (!PackageHoldsEveryTile(names_.imageDir, plan_, &why))
                        return Declined(false, FormatText(Tr(txt::kSplitConfigSaysComplete),
                                                          why.c_str()));
                }
                return Declined(config.status == 1);
            case Start::Resume:
                if (!Resume(config, configRead, &error)) {
                    if (error.empty() && image_.stopRequested.load() != 0) {
                        // Stopped while the package was being checked: nothing was changed.
                        package_->Close();
                        SplitOutcome o;
                        o.end = SplitEnd::Stopped;
                        return o;
                    }
                    return Failed(error);
                }
                break;
            case Start::Fresh:
                if (!FreshRun(&error)) return Failed(error);
                break;
        }
        // 5. The level count heads the level file.
        if (!package_->WriteLevelHeader(plan_.LevelCount(), &error)) return Failed(error);
    } else if (!package_->OpenRefusal().empty()) {
        return Failed(package_->OpenRefusal());
    } else {
        package_.reset();
        if (configFirst) DeleteFilePath(xml);  // folder mode keeps no configuration
        folder_ = std::make_unique<CFolderSink>(names_.imageDir);
        sink_ = folder_.get();
        image_.lastLevel = image_.lastRow = image_.lastColumn = -1;
        tilesBefore_ = 0;
    }

    // 6. Production begins.
    image_.startTick = image_.lastSaveTick = GetTickCount32();
    produced_ = 0;
    Send(WM_SPLIT_TIMING, 0, kTimingBegin);
    SplitOutcome outcome;
    if (!Produce(&outcome)) return outcome;
    return Finish();
}

}  // namespace

SplitOutcome RunSplitJob(CLargeImage& image) { return SplitJob(image).Run(); }

int32_t SplitWorker(CLargeImage* image) {
    if (image) RunSplitJob(*image);
    return 0;
}
