#pragma once
// Encoded tiles waiting for their turn in the package. The one-pass route makes the tiles of
// every level while it reads the source once, but the package stores them level after level:
// tiles made before their turn are held here, in memory up to a budget and beyond it in
// temporary files (one per level) inside the package's folder. Each file's name is removed as
// soon as it is open, so the file goes with its handle: when its level has been taken, with
// this object, or with a killed process, whatever became of the folder meanwhile. They never
// count as stored.

#include <condition_variable>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileObject.h"
#include "split/tiles/TileMaker.h"

class CPendingTiles {
public:
    // Tiles first ... first + count - 1 of the production order; levelStarts[L] is the
    // position of level L's first tile (one entry per level, ascending).
    CPendingTiles(int64_t first, int64_t count, std::vector<int64_t> levelStarts,
                  std::string folder, int64_t memoryBudget);
    ~CPendingTiles();
    CPendingTiles(const CPendingTiles&) = delete;
    CPendingTiles& operator=(const CPendingTiles&) = delete;

    // The tile at seq is on its way (being read or encoded).
    void Announce(int64_t seq);
    // The tile at seq is made. Beyond the budget it goes to its level's file, unless it is
    // the very tile the job waits for.
    void Put(int64_t seq, MadeTile tile);
    // Waits for the tile at seq (the next one in order) and moves it into *out. False when
    // Cancel was called first, or when the tile will never come (NoMoreTiles), or when *stop
    // (looked at every kStopLookMs while waiting) turned non-zero; then out->stopped is set.
    bool Take(int64_t seq, MadeTile* out, const std::atomic<int32_t>* stop = nullptr);
    static constexpr int kStopLookMs = 50;
    // Wakes every wait; later waits return at once.
    void Cancel();
    // Nothing more will be put: a Take of a tile that never came returns false instead of
    // waiting for ever.
    void NoMoreTiles();
    // Holds the maker back while the tiles in memory are over the budget and the job is
    // busy storing (its next tile is made or announced): what comes then would only go to a
    // file. Called before the tile in hand is announced. False after Cancel.
    bool WaitForRoom();

    // Tiles made so far (the ones taken included).
    int64_t Made() const;
    // Bytes of tiles held in memory now.
    int64_t MemoryBytes() const;
    // Tiles that went to a file so far.
    int64_t SpilledTiles() const;

    static std::string FileName(const std::string& folder, int32_t level);

private:
    enum State : uint8_t { kUnknown, kComing, kInMemory, kInFile, kTaken };
    // A tile in its level's file (only tiles that were made fine go there).
    struct Spot {
        int64_t offset = 0;
        uint32_t size = 0;
        bool readComplete = true;
    };
    int32_t LevelOf(int64_t seq) const;
    bool Spill(int64_t seq, const MadeTile& tile);
    bool ReadBack(int64_t seq, const Spot& spot, MadeTile* out);
    void RemoveFilesBelow(int32_t level);

    const int64_t first_;
    const std::vector<int64_t> levelStarts_;
    const std::string folder_;
    const int64_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> state_;                  // by seq - first_
    std::unordered_map<int64_t, MadeTile> held_;  // in memory
    std::unordered_map<int64_t, Spot> spots_;     // in files
    std::vector<CFileObject> files_;              // by level; opened on first use
    std::vector<int64_t> fileEnds_;               // by level
    std::vector<bool> fileFailed_;                // by level: keep its tiles in memory instead
    int64_t next_;                                // the tile the job takes next
    int64_t made_ = 0;
    int64_t memory_ = 0;
    int64_t spilled_ = 0;
    bool cancelled_ = false;
    bool noMore_ = false;
};
