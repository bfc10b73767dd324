// The production of the tiles: every tile after the resume position, made by the parallel
// route (or here, one by one), kept in the package or the folder tree, reported to the window.
#include <algorithm>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "raster/LargeImage.h"
#include "split/SplitJob.h"
#include "split/tiles/JpegSource.h"
#include "split/tiles/OnePassRoute.h"
#include "split/tiles/SplitTile.h"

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

// Every tile after the resume position. False when the job ended early
// (stopped or failed); *outcome then says how.
bool SplitJob::Produce(SplitOutcome* outcome) {
    if (!CheckJpegSource(outcome)) return false;
    // The parallel route makes the tiles ahead, in the order this loop takes them.
    std::unique_ptr<ITileSource> maker;
    if (!StartTileSource(&maker, outcome)) return false;
    for (int32_t L = std::max(image_.lastLevel, 0); L < plan_.LevelCount(); ++L) {
        const PyramidLevel& level = plan_.levels[L];
        std::string error;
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
                SkipRow(level, error, maker.get());
                continue;
            }
            for (int32_t j = image_.lastColumn + 1; j < level.columns; ++j)
                if (!ProduceTile(L, i, j, dir, maker.get(), outcome)) return false;
        }
    }
    return true;
}

bool SplitJob::CheckJpegSource(SplitOutcome* outcome) {
    auto lock = image_.Lock();
    GDALDriver* driver = image_.dataset ? image_.dataset->GetDriver() : nullptr;
    if (driver == nullptr || !EQUAL(driver->GetDescription(), "JPEG")) return true;
    readableRows_ = JpegRowsThatDecode(image_.filePath, image_.height);
    // A progressive file is decoded whole for any read; beyond the memory limit GDAL gives
    // libjpeg every read fails, and each tile would come out white. Its header tells, with
    // nothing decoded (a read through the image's handle would hold the coefficients, as much
    // memory as the job's own decoding, for the whole job).
    const JpegDecoding decoding = ReadJpegDecoding(image_.filePath);
    if (decoding.AboveLimit()) {
        // In MB to a tenth: the need rounded up, the limit down; JPEGMEM takes whole MB.
        auto mb = [](int64_t tenths) {
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
        };
        const int64_t need = decoding.needBytes, limit = decoding.limitBytes;
        const std::string why = FormatText(
            Tr(txt::kJpegAboveGdalLimit), mb((need + 99999) / 100000).c_str(),
            mb(limit / 100000).c_str(), std::to_string((need + 999999) / 1000000).c_str());
        return *outcome = Failed(FormatText(Tr(txt::kSplitProgressiveJpeg), why.c_str())), false;
    }
    return true;
}

bool SplitJob::StartTileSource(std::unique_ptr<ITileSource>* maker, SplitOutcome* outcome) {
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
    if (image_.splitSingleThreaded || inHandOnly) return true;
    std::vector<TileId> tiles = TilesToMake();
    TileSourceChoice choice;
    if (!stopped()) choice = MakeSplitTileSource(image_, plan_, std::move(tiles), names_.imageDir);
    if (stopped()) {
        if (!tileInHandOnly()) return *outcome = Ended(SplitEnd::Stopped), false;
        return true;
    }
    if (!choice.note.empty()) std::fprintf(stderr, "%s\n", choice.note.c_str());
    progress_.routeNote = choice.note;
    onePass_ = choice.onePass;
    *maker = std::move(choice.source);
    (*maker)->StopWaitingOn(&image_.stopRequested);
    return true;
}

void SplitJob::SkipRow(const PyramidLevel& level, const std::string& reason, ITileSource* maker) {
    missing_ += level.columns;
    if (missingReason_.empty()) missingReason_ = reason;
    if (maker)
        for (int32_t j = image_.lastColumn + 1; j < level.columns; ++j) {
            maker->Take();
            maker->Done();
        }
}

bool SplitJob::ProduceTile(int32_t L, int32_t i, int32_t j, const std::string& dir,
                           ITileSource* maker, SplitOutcome* outcome) {
    const std::string jpeg = TileFilePath(dir, i, j, ".jpg");
    TileInHand tile;
    // Stopped while the tile was still being made: the package ends with the tile before
    // it, as after any stop.
    if (!MakeTile(L, i, j, jpeg, maker, &tile)) return *outcome = Ended(SplitEnd::Stopped), false;
    if (!KeepTile(i, j, jpeg, &tile, outcome)) return false;
    if (maker) maker->Done();
    ++produced_;
    ReportTile(L, i, j, jpeg, maker);
    // After the pyramid's last tile there is nothing left to stop: finishing takes no time
    // and leaves a complete package instead of a misleading one. Tiles the parallel route
    // made beyond this one are dropped with it.
    const PyramidLevel& level = plan_.levels[L];
    const bool last = L == plan_.LevelCount() - 1 && i == level.rows - 1 && j == level.columns - 1;
    if (image_.stopRequested.load() != 0 && !last)
        return *outcome = Ended(SplitEnd::Stopped), false;
    return true;
}

bool SplitJob::MakeTile(int32_t L, int32_t i, int32_t j, const std::string& jpeg,
                        ITileSource* maker, TileInHand* tile) {
    const TileWindow window = ComputeTileWindow(plan_, L, i, j);
    const bool readable = window.y + int64_t{window.height} <= readableRows_;
    if (maker) {
        tile->made = &maker->Take();
        if (tile->made->stopped) return false;
        if (!tile->made->readComplete || !readable) ++progress_.unreadTiles;
        tile->encoded = tile->made->ok;
        tile->why = tile->made->error;
        return true;
    }
    bool complete = true;
    const std::vector<uint8_t> pixels = PrepareTile(image_, plan_, L, i, j, nullptr, &complete);
    if (!complete || !readable) ++progress_.unreadTiles;
    const std::string tiff = TileFilePath(names_.imageDir, i, j, ".tif");
    tile->encoded =
        EncodeTile(pixels.data(), jpeg, tiff, image_.bandCount, plan_.tileSize, &tile->why);
    return true;
}

bool SplitJob::KeepTile(int32_t i, int32_t j, const std::string& jpeg, TileInHand* tile,
                        SplitOutcome* outcome) {
    // Folder mode keeps the tile as its JPEG file.
    if (tile->encoded && tile->made && !package_ &&
        !WriteTileFile(jpeg, tile->made->jpeg, &tile->why))
        tile->encoded = false;
    if (!tile->encoded) {
        const std::string reason =
            FormatText(Tr(txt::kSplitEncodeFailed), jpeg.c_str(), tile->why.c_str());
        if (package_) return *outcome = Failed(reason), false;
        ++missing_;
        if (missingReason_.empty()) missingReason_ = reason;
    }
    return !package_ || StoreInPackage(i, j, jpeg, tile->made, outcome);
}

bool SplitJob::StoreInPackage(int32_t i, int32_t j, const std::string& jpeg, const MadeTile* made,
                              SplitOutcome* outcome) {
    std::string error;
    const bool stored =
        made ? package_->StoreTileBytes(made->jpeg.data(), static_cast<uint32_t>(made->jpeg.size()),
                                        &error)
             : package_->StoreTile(jpeg, &error);
    if (!stored) return *outcome = Failed(error), false;
    if (!package_->StillInPlace())
        return *outcome = Failed(FormatText(Tr(txt::kSplitFolderGone), names_.imageDir.c_str())),
               false;
    image_.lastRow = i;
    image_.lastColumn = j;
    if (static_cast<uint32_t>(GetTickCount32() - image_.lastSaveTick) > image_.saveInterval &&
        !SaveConfig(&error))
        return *outcome = Failed(error), false;
    return true;
}

void SplitJob::ReportTile(int32_t L, int32_t i, int32_t j, const std::string& jpeg,
                          const ITileSource* maker) {
    SendTile(L, i, j, jpeg);
    // Tiles made ahead count as work done: the one-pass route makes the reduced levels while
    // level 0 is stored.
    const int64_t ahead = maker ? maker->TilesMade() : -1;
    const uint32_t k = ahead > produced_ ? static_cast<uint32_t>(ahead) : produced_;
    Send(WM_SPLIT_TIMING,
         SplitRemainingSeconds(image_.tileTotal, k, static_cast<uint32_t>(tilesBefore_),
                               GetTickCount32() - image_.startTick),
         kTimingEstimate);
}
