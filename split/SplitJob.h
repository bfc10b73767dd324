#pragma once
// One run of the split export (RunSplitJob): the job's state from start to end. Its parts
// live in files of their own: the start and the ends (SplitJob.cpp), the start-up questions
// and resume (SplitStart.cpp), the production of the tiles (SplitProduction.cpp); folder
// mode's tree of JPEG files is FolderSink.h.

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "split/FolderSink.h"
#include "split/SplitWorker.h"
#include "split/package/SplitConfig.h"
#include "split/package/SplitNames.h"
#include "split/package/SplitPackage.h"
#include "split/package/SplitPlan.h"
#include "split/tiles/TileMaker.h"

class SplitJob {
public:
    explicit SplitJob(CLargeImage& image) : image_(image) {}
    SplitOutcome Run();

private:
    // A step that can end the job returns false and says in *outcome how it ended.

    // Run's steps (SplitJob.cpp).
    // The image can be cut: open, square tiles, bands JPEG can hold. Empty when it can.
    std::string RefusalOfImage() const;
    // 1. The package's directory, held for the whole job and writable.
    bool PrepareImageDir(std::string* error);
    // 2 and 4. What an earlier job left, and the plan; false when the user declines to cut
    // again a package whose configuration is damaged.
    bool ReadEarlierJob(SplitConfigState* config, bool* configRead, bool* damagedRecut,
                        SplitOutcome* outcome);
    SplitOutcome Finish();
    SplitOutcome Failed(const std::string& reason);
    // Stopped or complete: the configuration records the position, the window hears the end.
    SplitOutcome Ended(SplitEnd end);
    // Flushes the package, then records the position. False (with *error) when the package's
    // bytes could not be kept, or the configuration could not be saved and must be.
    bool SaveConfig(std::string* error = nullptr, bool mustSave = false);
    SplitOutcome Declined(bool packageComplete, const std::string& reason = std::string());
    std::string ConfigPath() const { return names_.basePath + ".xml"; }
    // The configuration could not be written: what the user is told.
    std::string ConfigFailedText() const;
    void Send(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void SendTile(int32_t level, int32_t row, int32_t column, const std::string& path);

    // 3 and 5: package mode, started with the user's answers, or folder mode (SplitStart.cpp).
    bool OpenPackageOrFolder(const SplitConfigState& config, bool configRead, bool damagedRecut,
                             SplitOutcome* outcome);
    bool StartPackage(const SplitConfigState& config, bool configRead, bool damagedRecut,
                      SplitOutcome* outcome);
    enum class Start { Fresh, Resume, Declined };
    Start AskHowToStart(const SplitConfigState& config);
    // The user declined at a start-up question.
    SplitOutcome DeclinedAtStart(const SplitConfigState& config);
    bool FreshRun(std::string* error);
    bool Resume(const SplitConfigState& config, bool configRead, std::string* error);
    void TakeOverSettings(const SplitConfigState& config, bool configRead);

    // 7 and 8: the tiles (SplitProduction.cpp).
    // The tiles after the resume position, in production order (the first `limit` of them).
    std::vector<TileId> TilesToMake(size_t limit = SIZE_MAX) const;
    bool Produce(SplitOutcome* outcome);
    // A JPEG source: the rows that decode, and a progressive file GDAL cannot read at all.
    bool CheckJpegSource(SplitOutcome* outcome);
    // The parallel route's source (null for the per-tile route).
    bool StartTileSource(std::unique_ptr<ITileSource>* maker, SplitOutcome* outcome);
    // Folder mode: a row whose folder cannot be made counts its tiles missing.
    void SkipRow(const PyramidLevel& level, const std::string& reason, ITileSource* maker);
    // One tile made, kept and reported; the job stops after it when asked to.
    bool ProduceTile(int32_t level, int32_t row, int32_t column, const std::string& dir,
                     ITileSource* maker, SplitOutcome* outcome);
    // A tile as the route delivered it.
    struct TileInHand {
        bool encoded = false;
        std::string why;           // why it was not encoded
        MadeTile* made = nullptr;  // the parallel route's tile; null: the JPEG file was written
    };
    // False when the job was stopped while the tile was being made.
    bool MakeTile(int32_t level, int32_t row, int32_t column, const std::string& jpeg,
                  ITileSource* maker, TileInHand* tile);
    // The tile into the folder tree or the package; a tile that could not be encoded ends a
    // package and counts missing in folder mode.
    bool KeepTile(int32_t row, int32_t column, const std::string& jpeg, TileInHand* tile,
                  SplitOutcome* outcome);
    bool StoreInPackage(int32_t row, int32_t column, const std::string& jpeg, const MadeTile* made,
                        SplitOutcome* outcome);
    void ReportTile(int32_t level, int32_t row, int32_t column, const std::string& jpeg,
                    const ITileSource* maker);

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
