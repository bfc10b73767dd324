#include "split/package/SplitPackage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/TextTable.h"
#include "raster/LargeImage.h"
#include "split/package/PackageBytes.h"
#include "split/package/SplitNames.h"

namespace {
constexpr size_t kInitialBufferBytes = 1048576;
// Package files are opened for reading and writing, created when missing, never truncated,
// and never through a symbolic link: a link planted in a shared or received folder would
// make the package overwrite its target elsewhere.
constexpr uint32_t kPackageFileMode = CFileObject::modeCreate | CFileObject::modeNoTruncate |
                                      CFileObject::modeReadWrite | CFileObject::modeNoFollow;

bool Fail(std::string* error, const TextPair& text, const std::string& a,
          const std::string& b = std::string()) {
    if (error) *error = FormatText(Tr(text), a.c_str(), b.c_str());
    return false;
}

// Appends bytes at the end; on failure the file is cut back to its former length so that it
// never ends in half a record.
bool AppendChecked(CFileObject& file, const void* data, uint32_t size) {
    const int64_t before = file.GetLength();
    if (before >= 0 && file.Seek(0, CFileObject::end) == before && file.Write(data, size))
        return true;
    if (before >= 0) file.SetLength(before);
    return false;
}
}  // namespace

CSplitPackage::CSplitPackage(CLargeImage& image, std::string basePath)
    : image_(image), basePath_(std::move(basePath)), buffer_(kInitialBufferBytes, 0) {}

CSplitPackage::~CSplitPackage() { Close(); }

bool CSplitPackage::Open(int32_t partIndex) {
    Close();
    refusal_.clear();
    const std::string names[] = {basePath_ + ".data",
                                 PackFilePath(basePath_, partIndex < 1 ? 1 : partIndex),
                                 basePath_ + ".sko"};
    CFileObject* files[] = {&level_, &pack_, &index_};
    for (int k = 0; k < 3; ++k) {
        if (files[k]->Open(names[k], kPackageFileMode)) continue;
        // A link or a FIFO under a package name is no reason to fall back to loose tiles:
        // the job refuses.
        if (errno == ELOOP || errno == EINVAL)
            refusal_ = FormatText(Tr(txt::kSplitPackageLink), names[k].c_str(),
                                  DescribeOpenFailure(names[k], errno).c_str());
        return false;
    }
    return true;
}

void CSplitPackage::Close() {
    level_.Close();
    pack_.Close();
    index_.Close();
}

bool CSplitPackage::StillInPlace() const {
    // The index file open here must still be the one its name leads to: a deleted or moved
    // folder leaves the job writing into files nobody will find.
    struct stat named, open;
    return index_.IsOpen() && ::stat((basePath_ + ".sko").c_str(), &named) == 0 &&
           index_.Stat(&open) && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool CSplitPackage::Flush() {
    bool ok = true;
    for (CFileObject* f : {&level_, &pack_, &index_})
        if (f->IsOpen() && !f->Flush()) ok = false;
    return ok;
}

void CSplitPackage::DeletePartsAbove(int32_t part) {
    // Parts are found by listing the folder, so that parts left by an interrupted run beyond
    // the part index a configuration recorded cannot survive into a new package.
    std::vector<std::string> doomed;
    for (const auto& [n, path] : ListPackParts(basePath_))
        // Part numbers start at 1: a name below that belongs to no package.
        if (n > part || n < 1) doomed.push_back(path);
    for (const std::string& path : doomed) DeleteFilePath(path);
}

bool CSplitPackage::ResetPackage(std::string* error) {
    const std::string single = basePath_ + ".pack";
    DeleteFilePath(single);
    pack_.Close();
    // The parts are found by listing the folder, not by counting up to a part index that a
    // damaged configuration may give as 2147483647.
    DeletePartsAbove(0);
    if (!pack_.Open(single, kPackageFileMode))
        return Fail(error, txt::kSplitPartOpenFailed, single);
    return true;
}

bool CSplitPackage::PrepareFreshRun(std::string* error) {
    for (CFileObject* f : {&level_, &pack_, &index_})
        if (!f->SetLength(0)) return Fail(error, txt::kSplitWriteFailed, f->GetFilePath());
    if (!ResetPackage(error)) return false;
    image_.partIndex = 1;
    nextOffset_ = 0;
    return true;
}

bool CSplitPackage::WriteLevelHeader(int32_t levelCount, std::string* error) {
    if (level_.GetLength() >= 4) return true;
    uint8_t bytes[4];
    PutLE32(bytes, static_cast<uint32_t>(levelCount));
    if (level_.SetLength(0) && AppendChecked(level_, bytes, 4)) return true;
    return Fail(error, txt::kSplitWriteFailed, level_.GetFilePath());
}

bool CSplitPackage::AppendLevelRecord(int32_t index, const PyramidLevel& level,
                                      std::string* error) {
    std::vector<uint8_t> bytes(8 + 4 * static_cast<size_t>(level.rows));
    PutLE32(&bytes[0], static_cast<uint32_t>(index));
    PutLE32(&bytes[4], static_cast<uint32_t>(level.rows));
    for (int32_t r = 0; r < level.rows; ++r)
        PutLE32(&bytes[8 + 4 * static_cast<size_t>(r)], static_cast<uint32_t>(level.columns));
    if (AppendChecked(level_, bytes.data(), static_cast<uint32_t>(bytes.size()))) return true;
    return Fail(error, txt::kSplitWriteFailed, level_.GetFilePath());
}

std::string CSplitPackage::RowFolder(int32_t, int32_t, std::string*) {
    return FolderOf(basePath_);  // tiles are encoded into the image directory
}

bool CSplitPackage::StoreTile(const std::string& jpegPath, std::string* error) {
    CFileObject tile;
    if (!tile.Open(jpegPath,
                   CFileObject::modeRead | CFileObject::shareDenyNone | CFileObject::modeNoFollow))
        return Fail(error, txt::kSplitTileOpenFailed, jpegPath);
    const int64_t length = tile.GetLength();
    if (length < 0) return Fail(error, txt::kSplitTileOpenFailed, jpegPath);
    const uint32_t size = static_cast<uint32_t>(length);  // the lower 32 bits
    MakeRoom(size);
    const bool read = tile.Read(buffer_.data(), size) == size;
    tile.Close();
    DeleteFilePath(jpegPath);
    // A tile that was cut short (a full disk while encoding) must not enter the package.
    if (!read || size < 3 || buffer_[0] != 0xFF || buffer_[1] != 0xD8 || buffer_[2] != 0xFF) {
        std::memset(buffer_.data(), 0, size);
        return Fail(error, txt::kSplitTileOpenFailed, jpegPath);
    }
    return StoreBuffer(size, error);
}

bool CSplitPackage::StoreTileBytes(const uint8_t* data, uint32_t size, std::string* error) {
    MakeRoom(size);
    std::memcpy(buffer_.data(), data, size);
    return StoreBuffer(size, error);
}

void CSplitPackage::MakeRoom(uint32_t size) {
    if (buffer_.size() < size) buffer_.assign((size / 1024 + 1) * static_cast<size_t>(1024), 0);
}

bool CSplitPackage::StoreBuffer(uint32_t size, std::string* error) {
    if (image_.scrambleOn == 1)
        for (uint32_t i = 0; i < size; i += 2) buffer_[i] ^= image_.scrambleKey;
    const int64_t packBefore = pack_.GetLength();
    const bool packed = AppendChecked(pack_, buffer_.data(), size);
    std::memset(buffer_.data(), 0, size);
    if (!packed) return Fail(error, txt::kSplitWriteFailed, pack_.GetFilePath());
    uint8_t entry[16];
    PutLE64(entry, size);
    PutLE64(entry + 8, nextOffset_);
    if (!AppendChecked(index_, entry, sizeof entry)) {
        pack_.SetLength(packBefore);  // the tile is not in the package without its entry
        return Fail(error, txt::kSplitWriteFailed, index_.GetFilePath());
    }
    nextOffset_ += size;
    const int64_t length = pack_.GetLength();
    if (image_.partSize != 0 && length > 0 && static_cast<uint64_t>(length) > image_.partSize)
        return SwitchPart(error);
    return true;
}

bool CSplitPackage::SwitchPart(std::string* error) {
    const std::string current = pack_.GetFilePath();
    // The finished part reaches the disk before any configuration can name tiles beyond it.
    if (!pack_.Flush()) return Fail(error, txt::kSplitFlushFailed, current);
    pack_.Close();
    // Only the first part changes its name (from ".pack"); later parts are born with theirs.
    const std::string named = PackPartPath(basePath_, image_.partIndex);
    if (current != named && !MoveFilePath(current, named))
        return Fail(error, txt::kSplitPartMoveFailed, current, named);
    SyncFolder(FolderOf(basePath_));
    ++image_.partIndex;
    const std::string next = PackPartPath(basePath_, image_.partIndex);
    if (!pack_.Open(next,
                    CFileObject::modeCreate | CFileObject::modeWrite | CFileObject::modeNoFollow))
        return Fail(error, txt::kSplitPartOpenFailed, next);
    return true;
}

bool CSplitPackage::ReadLevelFile(std::vector<int32_t>* values) {
    const int64_t length = level_.GetLength();
    if (length < 0 || length > (int64_t{1} << 30)) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (level_.Seek(0, CFileObject::begin) != 0 ||
        level_.Read(bytes.data(), static_cast<uint32_t>(length)) != length)
        return false;
    values->resize(bytes.size() / 4);
    for (size_t i = 0; i < values->size(); ++i)
        (*values)[i] = static_cast<int32_t>(GetLE32(&bytes[4 * i]));
    return true;
}

// Where the recorded tile's bytes end: in which part, and how far into it.
struct CSplitPackage::PackEnd {
    bool divided = false;    // the pack is in numbered parts (the disk says so)
    int32_t part = 1;        // m: the part that holds the end
    uint64_t local = 0;      // the end's offset in that part
    bool switchDue = false;  // the recorded tile filled its part: the switch followed it
};

namespace {
// The first check of a resume, on the level file's values: every record up to the recorded level
// describes this image's plan, and so does what there is of the recorded level's own.
// *tilesStored: d, the tiles up to and including the recorded one; *levelEnd: q, the start
// of the recorded level's record (in 32-bit values).
bool LevelFileMatchesPlan(const std::vector<int32_t>& v, int32_t level, int32_t row, int32_t column,
                          const SplitPlan& plan, int64_t* tilesStored, size_t* levelEnd) {
    if (v.empty() || v[0] != plan.LevelCount() || level < 0 || level >= plan.LevelCount() ||
        row < 0 || row >= plan.levels[level].rows || column < 0 ||
        column >= plan.levels[level].columns)
        return false;
    // The recorded level's own record may be cut short or missing: a continue that was killed
    // after cutting the file back to q, before writing the record again, leaves it so, and it
    // is written again from the plan anyway. What is there must match the plan.
    size_t p = 1;  // position in 32-bit values
    int64_t d = 0;
    size_t q = 1;
    for (int32_t l = 0; l < level; ++l) {
        const PyramidLevel& expect = plan.levels[l];
        if (p + 2 > v.size() || v[p] != l || v[p + 1] != expect.rows) return false;
        p += 2;
        for (int32_t r = 0; r < expect.rows; ++r, ++p)
            if (p >= v.size() || v[p] != expect.columns) return false;
        d += int64_t{expect.rows} * expect.columns;
        q = p;
    }
    const PyramidLevel& recorded = plan.levels[level];
    for (size_t k = 0; k < static_cast<size_t>(2 + row + 1) && q + k < v.size(); ++k) {
        const int32_t want = k == 0 ? level : k == 1 ? recorded.rows : recorded.columns;
        if (v[q + k] != want) return false;
    }
    *tilesStored = d + int64_t{row} * recorded.columns + column + 1;
    *levelEnd = q;
    return true;
}
}  // namespace

bool CSplitPackage::SeekResumePoint(int32_t level, int32_t row, int32_t column, uint64_t partSize,
                                    int32_t partIndex, const SplitPlan& plan, ResumePoint* out,
                                    std::string* error) {
    // 1. The level file gives d, the tiles up to and including the recorded one, and q, the
    //    start of the recorded level's record, which is written again when the level resumes.
    //    Every record up to that level must describe this image's plan.
    std::vector<int32_t> v;
    int64_t d = 0;
    size_t q = 1;
    if (!ReadLevelFile(&v) || !LevelFileMatchesPlan(v, level, row, column, plan, &d, &q))
        return Fail(error, txt::kSplitResumeLevels, basePath_ + ".data");
    // 2. The entries up to the recorded tile give the end of its bytes in the pack.
    uint64_t next = 0;
    if (!ReadIndexUpTo(d, &next, error)) return false;
    // 3. Find the part that holds that end.
    PackEnd end;
    if (!FindPackEnd(next, partSize, partIndex, &end, error)) return false;
    // 4. Cut back to it.
    if (!CutBack(d, q, end, error)) return false;
    nextOffset_ = next;
    if (out) {
        out->tilesStored = d;
        out->nextOffset = next;
        out->partIndex = image_.partIndex;
    }
    return true;
}

bool CSplitPackage::ReadIndexUpTo(int64_t tiles, uint64_t* next, std::string* error) {
    // Each entry must begin where the one before it ended: a damaged entry kept in the
    // package would send its reader into another tile's bytes.
    const std::string indexPath = index_.GetFilePath();
    if (index_.GetLength() < 16 * tiles || index_.Seek(0, CFileObject::begin) != 0)
        return Fail(error, txt::kSplitResumeIndex, indexPath);
    *next = 0;
    std::vector<uint8_t> entries(16 * 4096);
    for (int64_t done = 0; done < tiles;) {
        // Millions of entries take seconds to read: a stop leaves the package as it was,
        // with no reason given (the job was not refused). A short index is read whole.
        if (done > 0 && image_.stopRequested.load() != 0) {
            if (error) error->clear();
            return false;
        }
        const int64_t count = std::min<int64_t>(tiles - done, 4096);
        if (index_.Read(entries.data(), static_cast<uint32_t>(16 * count)) != 16 * count)
            return Fail(error, txt::kSplitResumeIndex, indexPath);
        for (int64_t k = 0; k < count; ++k) {
            const uint64_t size = GetLE64(&entries[16 * k]);
            if (GetLE64(&entries[16 * k + 8]) != *next || size > UINT32_MAX)
                return Fail(error, txt::kSplitResumeIndexDamaged, indexPath);
            *next += size;
        }
        done += count;
    }
    return true;
}

// The part that holds the end `next` of the recorded tile's bytes. The disk, not the
// configuration, says whether the pack is divided: a part switch may have happened after the
// configuration was saved.
bool CSplitPackage::FindPackEnd(uint64_t next, uint64_t partSize, int32_t partIndex, PackEnd* end,
                                std::string* error) const {
    const std::string single = basePath_ + ".pack";
    const int64_t singleLength = FileLength(single);
    end->divided = partIndex >= 2 || (PathExists(PackPartPath(basePath_, 1)) && singleLength <= 0);
    uint64_t before = 0;  // bytes in the parts before part m
    for (int32_t m = 1;; ++m) {
        const std::string path = end->divided ? PackPartPath(basePath_, m) : single;
        const int64_t length = FileLength(path);
        if (length < 0) return Fail(error, txt::kSplitResumePack, path);
        const uint64_t len = static_cast<uint64_t>(length);
        if (before + len >= next) {
            end->part = m;
            end->local = next - before;
            // The recorded tile pushed its part beyond the limit: the switch followed it.
            end->switchDue = end->local == len && partSize != 0 && len > partSize;
            return true;
        }
        // Every part before the last was closed because it had grown beyond the limit; a
        // shorter one has lost bytes, and the offsets after it would point into other tiles.
        if (!end->divided || (partSize != 0 && len <= partSize))
            return Fail(error, txt::kSplitResumePack, path);
        before += len;
    }
}

bool CSplitPackage::CutBack(int64_t tiles, size_t levelEnd, const PackEnd& end,
                            std::string* error) {
    // Index first and level file last, so that a run killed in between finds the same point
    // again.
    if (!index_.SetLength(16 * tiles))
        return Fail(error, txt::kSplitWriteFailed, index_.GetFilePath());
    const std::string single = basePath_ + ".pack";
    const std::string cutPath = end.divided ? PackPartPath(basePath_, end.part) : single;
    pack_.Close();
    if (!pack_.Open(cutPath, kPackageFileMode))
        return Fail(error, txt::kSplitPartOpenFailed, cutPath);
    if (!pack_.SetLength(static_cast<int64_t>(end.local)))
        return Fail(error, txt::kSplitWriteFailed, cutPath);
    // Later parts hold tiles after the recorded one; a pack that is divided has no ".pack".
    DeletePartsAbove(end.divided ? end.part : 0);
    if (end.divided) DeleteFilePath(single);
    if (end.divided && end.part == 1) {
        // Back to an undivided pack: part 1 takes the name ".pack" again, as it had before
        // the switch, so the next switch renames it exactly as an uninterrupted run would.
        const std::string part1 = PackPartPath(basePath_, 1);
        pack_.Close();
        if (!MoveFilePath(part1, single))
            return Fail(error, txt::kSplitPartMoveFailed, part1, single);
        SyncFolder(FolderOf(basePath_));
        if (!pack_.Open(single, kPackageFileMode) ||
            !pack_.SetLength(static_cast<int64_t>(end.local)))
            return Fail(error, txt::kSplitPartOpenFailed, single);
    }
    image_.partIndex = end.divided ? end.part : 1;
    if (end.switchDue && !SwitchPart(error)) return false;
    if (!level_.SetLength(static_cast<int64_t>(4 * levelEnd)))
        return Fail(error, txt::kSplitWriteFailed, basePath_ + ".data");
    return true;
}
