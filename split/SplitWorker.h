#pragma once
// The split export job: plans the pyramid of the open image, produces every tile in order,
// stores it in the package (or, when the package files cannot be opened, in a folder tree of
// JPEG files), keeps the configuration file up to date and finally writes the GCP file.
//
// The job talks to its progress window only through SendMessageSync (the window handles each
// message on its own thread while the worker waits) and asks its questions with
// ShowMessageBox, so the export dialog, the console and tests can all drive it.
//
// Messages to image.progressWindow:
//
//   WM_SPLIT_PROGRESS (3034), wParam = address of the worker's SplitProgress, valid only while
//   the handler runs:
//     lParam 0  a tile has been produced (the record names it). When levelNumber equals
//               levelCount and tileNumber equals tilesInLevel the pyramid is complete. A job
//               that continues a package whose last tile was already stored sends this once,
//               for that last tile, without producing a tile.
//     lParam 1  the job ended at a start-up question (nothing was written)
//     lParam 2  the job failed; failureText gives the reason in the current language. The
//               package is left resumable from its configuration. Followed by
//               WM_SPLIT_TIMING lParam 2.
//   WM_SPLIT_TIMING (3036), wParam = remaining seconds (unsigned 32 bits):
//     lParam 1  production begins (wParam 0)
//     lParam 0  a new estimate
//     lParam 2  the job has ended (complete, stopped or failed)
//   kBmSetCheck (BM_SETCHECK, 0xF1), wParam 1 (ticked) or 0, lParam = control id 1029: a
//   resumed job sets the dialog's black-background check box to the package's setting.
//
// The ends, each told to the window:
//   complete  last WM_SPLIT_PROGRESS lParam 0, then WM_SPLIT_TIMING lParam 2
//   stopped   WM_SPLIT_TIMING lParam 2 (stopRequested seen after a tile; not after the
//             pyramid's last tile, which completes the job)
//   declined  WM_SPLIT_PROGRESS lParam 1
//   failed    WM_SPLIT_PROGRESS lParam 2, then WM_SPLIT_TIMING lParam 2

#include <cstdint>
#include <string>

class CLargeImage;

constexpr uint32_t WM_SPLIT_PROGRESS = 3034;
constexpr uint32_t WM_SPLIT_TIMING = 3036;
constexpr uint32_t kBmSetCheck = 0x00F1;
constexpr intptr_t kBlackBgCheckBoxId = 1029;

// lParam of WM_SPLIT_PROGRESS.
constexpr intptr_t kProgressTile = 0;
constexpr intptr_t kProgressDeclined = 1;
constexpr intptr_t kProgressFailed = 2;
// lParam of WM_SPLIT_TIMING.
constexpr intptr_t kTimingEstimate = 0;
constexpr intptr_t kTimingBegin = 1;
constexpr intptr_t kTimingEnd = 2;

struct SplitProgress {
    int32_t levelCount = 0;
    int32_t levelNumber = 0;   // level index + 1
    int32_t tilesInLevel = 0;  // rows x columns of that level
    int32_t tileNumber = 0;    // row x columns + column + 1
    std::string fileName;      // the tile's JPEG path (in package mode already deleted)
    std::string failureText;   // with lParam 2 only
    // Tiles of this run so far of which part of the source could not be read (a damaged
    // file); those parts are white in the package.
    int32_t unreadTiles = 0;
    // Set when the fast route refused itself on this machine: what the user is told (the
    // tiles are the same, made more slowly).
    std::string routeNote{};
};

enum class SplitEnd { Complete, Stopped, Declined, Failed };

struct SplitOutcome {
    SplitEnd end = SplitEnd::Failed;
    // True when the package on disk is complete: after a complete run, or when the user
    // declined to cut a complete package again.
    bool packageComplete = false;
    bool folderMode = false;
    // For Failed, in the current language; for Declined, why a package said complete is not.
    std::string reason;
    int64_t unreadTiles = 0;  // as SplitProgress::unreadTiles, at the end of the run

    // True when the source was read once for all levels (the one-pass route).
    bool onePass = false;
};

// Runs a whole job on the calling thread. The image must be open and its job fields set
// (outputFolder, tileWidth = tileHeight, progressWindow, stopRequested = 0, deleteBlackBG;
// saveInterval and partSize may be changed for tests).
SplitOutcome RunSplitJob(CLargeImage& image);

// Thread procedure: RunSplitJob; returns 0 on every path.
int32_t SplitWorker(CLargeImage* image);

// Remaining seconds after k tiles of this run, d tiles having been in the package before:
// (tileTotal - k - d) * (elapsed ms div k) div 1000 in unsigned arithmetic, product in 64
// bits, low 32 bits returned.
uint32_t SplitRemainingSeconds(int32_t tileTotal, uint32_t k, uint32_t d, uint32_t elapsedMs);
