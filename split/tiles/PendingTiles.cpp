#include "split/tiles/PendingTiles.h"

#include <chrono>

#include <algorithm>

#include "platform/FileSystem.h"

CPendingTiles::CPendingTiles(int64_t first, int64_t count, std::vector<int64_t> levelStarts,
                             std::string folder, int64_t memoryBudget)
    : first_(first),
      levelStarts_(std::move(levelStarts)),
      folder_(std::move(folder)),
      budget_(memoryBudget),
      state_(static_cast<size_t>(std::max<int64_t>(count, 0)), kUnknown),
      files_(levelStarts_.size()),
      fileEnds_(levelStarts_.size(), 0),
      fileFailed_(levelStarts_.size(), false),
      next_(first) {}

CPendingTiles::~CPendingTiles() { RemoveFilesBelow(static_cast<int32_t>(files_.size())); }

std::string CPendingTiles::FileName(const std::string& folder, int32_t level) {
    return JoinPath(folder, "pending_level" + std::to_string(level) + ".tmp");
}

int32_t CPendingTiles::LevelOf(int64_t seq) const {
    const auto it = std::upper_bound(levelStarts_.begin(), levelStarts_.end(), seq);
    return static_cast<int32_t>(std::max<ptrdiff_t>(it - levelStarts_.begin() - 1, 0));
}

void CPendingTiles::Announce(int64_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_[static_cast<size_t>(seq - first_)] = kComing;
}

bool CPendingTiles::Spill(int64_t seq, const MadeTile& tile) {
    const int32_t level = LevelOf(seq);
    if (fileFailed_[level] || !tile.ok || tile.jpeg.empty()) return false;
    CFileObject& file = files_[level];
    if (!file.IsOpen()) {
        // The file lives on through its handle only: a killed job, a folder renamed or made
        // read-only meanwhile leaves nothing behind.
        if (!file.OpenScratch(folder_, FileName(folder_, level))) {
            fileFailed_[level] = true;
            return false;
        }
    }
    const uint32_t size = static_cast<uint32_t>(tile.jpeg.size());
    if (file.Seek(fileEnds_[level], CFileObject::begin) != fileEnds_[level] ||
        !file.Write(tile.jpeg.data(), size)) {
        fileFailed_[level] = true;  // a full disk: this level's tiles stay in memory
        return false;
    }
    spots_[seq] = Spot{fileEnds_[level], size, tile.readComplete};
    fileEnds_[level] += size;
    ++spilled_;
    return true;
}

bool CPendingTiles::ReadBack(int64_t seq, const Spot& spot, MadeTile* out) {
    CFileObject& file = files_[LevelOf(seq)];
    out->jpeg.resize(spot.size);
    out->readComplete = spot.readComplete;
    out->ok = file.Seek(spot.offset, CFileObject::begin) == spot.offset &&
              file.Read(out->jpeg.data(), spot.size) == spot.size;
    if (!out->ok) {
        out->jpeg.clear();
        out->error =
            "a tile held in " + FileName(folder_, LevelOf(seq)) + " could not be read back";
    }
    return out->ok;
}

void CPendingTiles::Put(int64_t seq, MadeTile tile) {
    bool awaited;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_) return;
        // Only the job waits for a tile to be put, and only for the next one: a tile made
        // early wakes nobody (half of a job's tiles are made before their turn).
        awaited = seq == next_;
        const int64_t size = static_cast<int64_t>(tile.jpeg.size());
        uint8_t state = kInMemory;
        if (seq != next_ && memory_ + size > budget_ && Spill(seq, tile)) state = kInFile;
        if (state == kInMemory) {
            held_[seq] = std::move(tile);
            memory_ += size;
        }
        state_[static_cast<size_t>(seq - first_)] = state;
        ++made_;
    }
    if (awaited) changed_.notify_all();
}

bool CPendingTiles::Take(int64_t seq, MadeTile* out, const std::atomic<int32_t>* stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    next_ = seq;
    changed_.notify_all();  // a maker held back may go on when the job waits
    const size_t k = static_cast<size_t>(seq - first_);
    auto here = [&] { return state_[k] == kInMemory || state_[k] == kInFile; };
    auto ready = [&] { return cancelled_ || noMore_ || here(); };
    if (stop == nullptr) {
        changed_.wait(lock, ready);
    } else {
        // A tile of a later band can be many seconds away: a stop must not wait for it.
        while (!changed_.wait_for(lock, std::chrono::milliseconds(kStopLookMs), ready))
            if (stop->load() != 0) {
                out->stopped = true;
                return false;
            }
    }
    if (cancelled_ || !here()) return false;
    if (state_[k] == kInFile) {
        auto it = spots_.find(seq);
        ReadBack(seq, it->second, out);
        spots_.erase(it);
    } else {
        auto it = held_.find(seq);
        memory_ -= static_cast<int64_t>(it->second.jpeg.size());
        *out = std::move(it->second);
        held_.erase(it);
    }
    state_[k] = kTaken;
    next_ = seq + 1;
    // A level whose last tile has been taken needs its file no more.
    const int32_t level = LevelOf(seq);
    if (level > 0) RemoveFilesBelow(level);
    lock.unlock();
    changed_.notify_all();
    return true;
}

void CPendingTiles::RemoveFilesBelow(int32_t level) {
    for (int32_t L = 0; L < level && L < static_cast<int32_t>(files_.size()); ++L) {
        if (!files_[L].IsOpen()) continue;
        files_[L].Close();  // its name went when it was opened
    }
}

void CPendingTiles::Cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

void CPendingTiles::NoMoreTiles() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        noMore_ = true;
    }
    changed_.notify_all();
}

bool CPendingTiles::WaitForRoom() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        if (cancelled_ || memory_ <= budget_) return true;
        const int64_t k = next_ - first_;
        return k >= static_cast<int64_t>(state_.size()) ||
               state_[static_cast<size_t>(k)] == kUnknown;
    });
    return !cancelled_;
}

int64_t CPendingTiles::Made() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
}

int64_t CPendingTiles::MemoryBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return memory_;
}

int64_t CPendingTiles::SpilledTiles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return spilled_;
}
