#include "split/SplitJob.h"

#include <algorithm>
#include <climits>

#include "output/ComputeSequence.h"
#include "platform/Clock.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/TextTable.h"
#include "platform/WindowMessage.h"
#include "raster/LargeImage.h"
#include "split/tiles/PendingTiles.h"
#include "split/tiles/SplitTile.h"

void SplitJob::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    SendMessageSync(image_.progressWindow, message, wParam, lParam);
}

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

std::string SplitJob::ConfigFailedText() const {
    return FormatText(Tr(txt::kSplitConfigFailed), ConfigPath().c_str());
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
    if (!saved && mustSave && error) *error = ConfigFailedText();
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

void SplitJob::SendTile(int32_t level, int32_t row, int32_t column, const std::string& path) {
    const PyramidLevel& l = plan_.levels[level];
    progress_.levelCount = plan_.LevelCount();
    progress_.levelNumber = level + 1;
    progress_.tilesInLevel = l.rows * l.columns;
    progress_.tileNumber = row * l.columns + column + 1;
    progress_.fileName = path;
    Send(WM_SPLIT_PROGRESS, reinterpret_cast<uintptr_t>(&progress_), kProgressTile);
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

std::string SplitJob::RefusalOfImage() const {
    if (!image_.dataset || image_.width <= 0 || image_.height <= 0) return Tr(txt::kSplitNoImage);
    if (image_.tileWidth != image_.tileHeight || image_.tileWidth <= 0)
        return FormatText(Tr(txt::kSplitBadTileSize), image_.tileWidth, image_.tileHeight);
    if (!JpegSupportsBands(image_.bandCount))
        return FormatText(Tr(txt::kSplitBandsUnsupported), image_.bandCount);
    return std::string();
}

bool SplitJob::PrepareImageDir(std::string* error) {
    names_ = MakeSplitNames(image_.filePath, image_.outputFolder);
    if (!PathIsDirectory(names_.imageDir)) CreateOneDirectory(names_.imageDir);
    if (!PathIsDirectory(names_.imageDir)) {
        *error = FormatText(Tr(txt::kSplitFolderFailed), names_.imageDir.c_str());
        return false;
    }
    // One job per package: a second one (another process, or the desktop and the command
    // line) is refused before it touches a file. The system drops the lock of a dead process.
    if (!lock_.TryAcquire(names_.imageDir)) {
        *error = FormatText(Tr(txt::kSplitPackageBusy), names_.imageDir.c_str());
        return false;
    }
    // A killed compute of this image left its partial turned image (hundreds of MB).
    RemoveTurnedImageLeftoversIfIdle(image_.filePath);
    // A folder that cannot be written is said so now, not after every tile was made.
    if (!FolderIsWritable(names_.imageDir)) {
        *error = FormatText(Tr(txt::kSplitFolderReadOnly), names_.imageDir.c_str());
        return false;
    }
    return true;
}

bool SplitJob::ReadEarlierJob(SplitConfigState* config, bool* configRead, bool* damagedRecut,
                              SplitOutcome* outcome) {
    // 2. What an earlier job left.
    image_.finishStatus = 0;
    config->first = image_.lastLevel;
    config->second = image_.lastRow;
    config->third = image_.lastColumn;
    *configRead = ReadSplitConfig(image_, config) == 1;

    // 4 (before 3, as the resume checks the package against it). The plan.
    plan_ = ComputeSplitPlan(image_.width, image_.height, image_.tileWidth);
    image_.tileTotal = static_cast<int32_t>(std::min<int64_t>(plan_.tileTotal, INT32_MAX));

    // A part index the pack could not have reached (every part but the last holds a tile) is
    // a damaged configuration: it would name a stray part file and count to it.
    *damagedRecut = false;
    if (config->status >= 0 && config->partIndex > plan_.tileTotal + 1) {
        if (ShowMessageBox(FormatText(Tr(txt::kSplitConfigBadPartIndex), ConfigPath().c_str(),
                                      config->partIndex),
                           Tr(txt::kPrompt), MbIcon::None, MbButtons::YesNo) != MbResult::Yes)
            return *outcome = Declined(false), false;
        *damagedRecut = true;
        config->partIndex = 1;
    }
    return true;
}

SplitOutcome SplitJob::Run() {
    if (const std::string refusal = RefusalOfImage(); !refusal.empty()) return Failed(refusal);

    // 1. The package's directory inside the output folder.
    std::string error;
    if (!PrepareImageDir(&error)) return Failed(error);
    // One band has no black background to remove (the dialog disables the switch).
    if (image_.bandCount == 1) image_.deleteBlackBG = 0;

    // 2 and 4.
    SplitConfigState config;
    bool configRead = false, damagedRecut = false;
    SplitOutcome outcome;
    if (!ReadEarlierJob(&config, &configRead, &damagedRecut, &outcome)) return outcome;

    // Tiles a killed job had made early and held in temporary files are of no use to this
    // one (it makes again whatever it has not stored): they go, whatever happens next.
    for (int32_t L = 0; L < plan_.LevelCount(); ++L)
        DeleteFilePath(CPendingTiles::FileName(names_.imageDir, L));

    // 3 and 5.
    if (!OpenPackageOrFolder(config, configRead, damagedRecut, &outcome)) return outcome;

    // 6. Production begins.
    image_.startTick = image_.lastSaveTick = GetTickCount32();
    produced_ = 0;
    Send(WM_SPLIT_TIMING, 0, kTimingBegin);
    if (!Produce(&outcome)) return outcome;
    return Finish();
}
