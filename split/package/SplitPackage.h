#pragma once
// The split package on disk: level file (".data"), pack file (".pack" or its numbered parts)
// and index file (".sko"), all little-endian.
//
//   level file: int32 levelCount, then per level: int32 level, int32 rows, rows x int32 columns
//   index file: per stored tile, in production order: uint64 size, uint64 offset, where offset
//               counts from the start of part 1 across all parts
//   pack file:  the tiles' JPEG bytes back to back; with scrambling, bytes at even positions
//               of each tile are XORed with the key
//
// The worker writes tiles through the narrow ITileSink interface; CSplitPackage is the package
// sink, CFolderSink (split/FolderSink.h) leaves plain JPEG files in a folder tree instead.
//
// Failures return false with a reason in the current language. The package is kept a
// consistent prefix of the full one: a failed append is cut off again, and a resume validates
// everything before it cuts anything.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileObject.h"
#include "split/package/SplitPlan.h"

class CLargeImage;

class ITileSink {
public:
    virtual ~ITileSink() = default;
    // A level begins: the package records its grid, the folder tree makes its folder.
    virtual bool BeginLevel(int32_t index, const PyramidLevel& level, std::string* error) = 0;
    // Folder where the tiles of this row are encoded; empty when the row must be skipped.
    virtual std::string RowFolder(int32_t level, int32_t row, std::string* error) = 0;
    // The tile's JPEG file at jpegPath is complete; take it over.
    virtual bool StoreTile(const std::string& jpegPath, std::string* error) = 0;
};

struct TileIndexEntry {
    uint64_t size = 0;
    uint64_t offset = 0;
};

// What a resume found: the tiles already stored (d) and where the next one goes.
struct ResumePoint {
    int64_t tilesStored = 0;
    uint64_t nextOffset = 0;
    int32_t partIndex = 1;  // the part that the package continues in
};

class CSplitPackage : public ITileSink {
public:
    // Uses the image's partSize, partIndex, scrambleOn and scrambleKey; changes partIndex
    // when the pack is divided.
    CSplitPackage(CLargeImage& image, std::string basePath);
    ~CSplitPackage() override;
    CSplitPackage(const CSplitPackage&) = delete;
    CSplitPackage& operator=(const CSplitPackage&) = delete;

    // OpenPackageFiles: level, pack (by part index) and index file, each created when missing,
    // never truncated, read-write. False at the first that cannot be opened.
    bool Open(int32_t partIndex);
    // Why Open refused a name outright (a symbolic link, a FIFO or device): the job must end
    // rather than fall back to folder mode. Empty when it merely could not open.
    const std::string& OpenRefusal() const { return refusal_; }
    void Close();
    bool IsOpen() const { return level_.IsOpen() && pack_.IsOpen() && index_.IsOpen(); }

    // Empties the package for a fresh run: level, pack and index files to length 0, every
    // pack part removed, the pack reopened as basePath + ".pack"; the image's partIndex = 1.
    bool PrepareFreshRun(std::string* error);
    // Deletes basePath + ".pack" and every numbered part on disk and reopens basePath + ".pack".
    bool ResetPackage(std::string* error);

    // Writes levelCount when the level file holds fewer than 4 bytes.
    bool WriteLevelHeader(int32_t levelCount, std::string* error);
    bool AppendLevelRecord(int32_t index, const PyramidLevel& level, std::string* error);

    // Cuts the package back to just after tile (level, row, column). partSize is the part
    // size the continuing job will use: when the recorded tile filled its part beyond it, the
    // part switch that followed it is made again. Leaves every file untouched when it fails,
    // and when the job was stopped meanwhile (then *error is empty).
    bool SeekResumePoint(int32_t level, int32_t row, int32_t column, uint64_t partSize,
                         int32_t partIndex, const SplitPlan& plan, ResumePoint* out,
                         std::string* error);

    // Stores one encoded tile: its bytes (scrambled) go to the pack, its entry to the index,
    // and the pack is divided when it has grown beyond partSize.
    bool StoreTileBytes(const uint8_t* data, uint32_t size, std::string* error);

    // ITileSink
    bool BeginLevel(int32_t index, const PyramidLevel& level, std::string* error) override {
        return AppendLevelRecord(index, level, error);
    }
    std::string RowFolder(int32_t level, int32_t row, std::string* error) override;
    // Reads the temporary JPEG, stores it and deletes the file.
    bool StoreTile(const std::string& jpegPath, std::string* error) override;

    // Pushes the written bytes to the disk before the configuration names them; false when
    // they could not be kept.
    bool Flush();
    // False once the package's files are no longer where the job began them (the folder was
    // deleted or moved).
    bool StillInPlace() const;

    const std::vector<uint8_t>& ReadBuffer() const { return buffer_; }

private:
    // The buffer holds at least size bytes (grown in steps of 1 KiB).
    void MakeRoom(uint32_t size);
    bool StoreBuffer(uint32_t size, std::string* error);
    bool SwitchPart(std::string* error);
    void DeletePartsAbove(int32_t part);
    bool ReadLevelFile(std::vector<int32_t>* values);
    // The steps of SeekResumePoint after the level file's.
    struct PackEnd;
    // The index's first `tiles` entries, each beginning where the one before ended:
    // *next, the end of the last one's bytes.
    bool ReadIndexUpTo(int64_t tiles, uint64_t* next, std::string* error);
    bool FindPackEnd(uint64_t next, uint64_t partSize, int32_t partIndex, PackEnd* end,
                     std::string* error) const;
    // Index, pack and level file cut back to the `tiles` first tiles, whose level records
    // take the first levelEnd values of the level file.
    bool CutBack(int64_t tiles, size_t levelEnd, const PackEnd& end, std::string* error);

    CLargeImage& image_;
    std::string basePath_;
    CFileObject level_;
    CFileObject pack_;
    CFileObject index_;
    std::vector<uint8_t> buffer_;  // reused for every tile; 1 MiB, grows in steps of 1 KiB
    uint64_t nextOffset_ = 0;
    std::string refusal_;
};
