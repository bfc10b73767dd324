// The turned-image writer's parallel route. It makes the same pixels as the single-threaded
// route in RotatedImagePaths.cpp, but samples the rows on every core, writes finished blocks
// of rows on a thread of its own while the next ones are sampled, and reads the source through
// a handle of its own, so that the map view is not held up by the long reads.
#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "output/RotatedImagePaths.h"
#include "platform/FormatText.h"
#include "platform/ParallelTeam.h"
#include "platform/TextTable.h"
#include "raster/LargeImage.h"

namespace {
// Rows are handed to the writer in blocks of about this many bytes; a few blocks are in
// flight at once.
constexpr uint64_t kBlockBytes = 4u << 20;
constexpr int kSlots = 3;
constexpr uint64_t kReadBytes = 8u << 20;
// Sampling reads a four-byte word for a three-band pixel, so source buffers get this much
// slack at their end.
constexpr uint64_t kSlack = 4;

using Buffer = std::unique_ptr<uint8_t[]>;

Buffer Allocate(uint64_t bytes, std::string* error) {
    return AllocateRotateBuffer(bytes, kSlack, error);
}

// Source pixels held in memory: columns colMin ... colMin + winW - 1 of the rows c0 ... c1,
// row c0 first.
struct SourceChunk {
    const uint8_t* data = nullptr;
    int64_t colMin = 0;
    int64_t winW = 0;
    int64_t c0 = 0;
    int64_t c1 = -1;
};

// Copies the run [first, last] of one output row from the chunk. With kOnlyChunkRows, pixels
// whose source row lies outside the chunk are left for another chunk.
template <int kBands, bool kOnlyChunkRows>
void CopyRun(const RotationRowSampler& row, int64_t first, int64_t last, const SourceChunk& c,
             int bands, uint8_t* line) {
    const int b = kBands > 0 ? kBands : bands;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t y = row.SourceY(i);
        if (kOnlyChunkRows && (y < c.c0 || y > c.c1)) continue;
        const int64_t x = row.SourceX(i);
        const uint8_t* s = c.data + ((y - c.c0) * c.winW + (x - c.colMin)) * b;
        uint8_t* d = line + i * b;
        if (kBands == 1) {
            *d = *s;
        } else if (kBands == 3 && !kOnlyChunkRows && i < last) {
            // One word: the fourth byte lands on the next pixel of the run, which is written
            // right after.
            uint32_t v;
            std::memcpy(&v, s, 4);
            std::memcpy(d, &v, 4);
        } else if (kBands == 3) {
            std::memcpy(d, s, 3);
        } else if (kBands == 4) {
            std::memcpy(d, s, 4);
        } else {
            std::memcpy(d, s, static_cast<size_t>(b));
        }
    }
}

template <bool kOnlyChunkRows>
void CopyRunFor(int bands, const RotationRowSampler& row, int64_t first, int64_t last,
                const SourceChunk& c, uint8_t* line) {
    switch (bands) {
        case 1:
            CopyRun<1, kOnlyChunkRows>(row, first, last, c, bands, line);
            break;
        case 3:
            CopyRun<3, kOnlyChunkRows>(row, first, last, c, bands, line);
            break;
        case 4:
            CopyRun<4, kOnlyChunkRows>(row, first, last, c, bands, line);
            break;
        default:
            CopyRun<0, kOnlyChunkRows>(row, first, last, c, bands, line);
            break;
    }
}

class PipelinedRotator : RotateRunBase {
public:
    PipelinedRotator(const RotateSource& source, const RotationGeometry& g, uint64_t budget,
                     const RotateTarget& target, std::string* error)
        : RotateRunBase(source, g, budget, target, error), team_(HardwareThreads()) {
        const uint64_t blockBytes = std::min(kBlockBytes, budget_);
        blockRows_ = std::max<int64_t>(1, static_cast<int64_t>(blockBytes / rowBytes_));
        blockRows_ = std::min<int64_t>(blockRows_, std::max<int64_t>(1, g_.newH));
    }

    bool Run() {
        if (rowBytes_ > budget_)
            return Fail(
                FormatText(Tr(txt::kRotateRowTooLong), static_cast<unsigned long long>(budget_)));
        // The source once more, for this run alone: uncompressed GeoTIFFs are then read
        // straight from the file instead of through GDAL's block cache.
        own_ = OpenRasterAgain(src_.path, src_.width, src_.height, src_.bands, true);
        for (int s = 0; s < kSlots; ++s) {
            slots_[s] = Allocate(static_cast<uint64_t>(blockRows_) * rowBytes_, error_);
            if (!slots_[s]) return false;
        }
        const uint64_t sourceBytes =
            static_cast<uint64_t>(src_.width) * static_cast<uint64_t>(src_.height) * bands_;
        bool ok;
        if (sourceBytes <= budget_) {
            ok = WholeSource();
        } else {
            ok = Strips();
        }
        writer_.Drain();
        std::lock_guard<std::mutex> lock(mutex_);
        if (writeFailed_) {
            *error_ = writeError_;
            return false;
        }
        return ok;
    }

private:
    bool Fail(const std::string& message) {
        *error_ = message;
        return false;
    }

    bool WriteFailed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return writeFailed_;
    }

    bool ReadSource(int64_t x, int64_t y, int64_t cols, int64_t rows, uint8_t* buffer) {
        return ReadRotateSource(src_, own_.get(), x, y, cols, rows, buffer, error_);
    }

    // Reads a window in pieces of a few megabytes: GDAL's direct reads of uncompressed files
    // are much faster in pieces than in one call over a large image.
    bool ReadWindow(int64_t x, int64_t y0, int64_t cols, int64_t rows, uint8_t* buffer) {
        const uint64_t rowSize = static_cast<uint64_t>(cols) * bands_;
        const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(kReadBytes / rowSize));
        for (int64_t y = y0; y < y0 + rows; y += step) {
            const int64_t n = std::min(step, y0 + rows - y);
            if (!ReadSource(x, y, cols, n, buffer + (y - y0) * rowSize)) return false;
        }
        return true;
    }

    // Fills output row j from the chunk: the fill value outside the row's run (when fill is
    // set) and the source pixels of the run whose source row the chunk holds.
    void SampleRow(int64_t j, const SourceChunk& chunk, bool onlyChunkRows, bool fill,
                   uint8_t* line) const {
        const RotationRowSampler row(g_, src_.width, src_.height, j);
        int64_t first = 0, last = -1;
        const bool hasRun = row.InsideRun(&first, &last);
        if (fill) FillOutsideRun(line, hasRun, first, last);
        if (!hasRun) return;
        if (onlyChunkRows)
            CopyRunFor<true>(bands_, row, first, last, chunk, line);
        else
            CopyRunFor<false>(bands_, row, first, last, chunk, line);
    }

    // Samples rows [begin, end) from a chunk that holds every source pixel they need, block
    // by block, and queues each block for writing.
    bool ProduceRows(int64_t begin, int64_t end, const SourceChunk& chunk) {
        for (int64_t r0 = begin; r0 < end; r0 += blockRows_) {
            const int64_t n = std::min(blockRows_, end - r0);
            const int slot = static_cast<int>(nextBlock_++ % kSlots);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                slotFreed_.wait(lock, [&] { return !slotBusy_[slot]; });
                if (writeFailed_) return false;
                slotBusy_[slot] = true;
            }
            uint8_t* block = slots_[slot].get();
            team_.ForEach(n, [&](int64_t k) {
                SampleRow(r0 + k, chunk, false, true, block + k * rowBytes_);
            });
            PostWrite(r0, n, block, slot);
        }
        return true;
    }

    void PostWrite(int64_t r0, int64_t n, uint8_t* data, int slot) {
        writer_.Post([this, r0, n, data, slot] {
            CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
            bool skip;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                skip = writeFailed_;
            }
            if (!skip) {
                CPLErrorReset();
                CPLErr err = out_.dataset->RasterIO(
                    GF_Write, 0, static_cast<int>(r0), static_cast<int>(g_.newW),
                    static_cast<int>(n), data, static_cast<int>(g_.newW), static_cast<int>(n),
                    GDT_Byte, bands_, nullptr, bands_, static_cast<GSpacing>(rowBytes_), 1,
                    nullptr);
                // Written blocks leave GDAL's cache at once, so it never holds more than a
                // block of this job.
                if (err == CE_None) out_.dataset->FlushCache(false);
                if (err == CE_None && CPLGetLastErrorType() >= CE_Failure) err = CE_Failure;
                if (err != CE_None) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    writeFailed_ = true;
                    writeError_ = FormatText(Tr(txt::kRotateWriteFailed), out_.path.c_str(),
                                             LastGdalMessage().c_str());
                }
            }
            if (slot >= 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                slotBusy_[slot] = false;
            }
            slotFreed_.notify_all();
        });
    }

    bool WholeSource() {
        const uint64_t bytes =
            static_cast<uint64_t>(src_.width) * static_cast<uint64_t>(src_.height) * bands_;
        Buffer source = Allocate(bytes, error_);
        if (!source) return false;
        if (!ReadWindow(0, 0, src_.width, src_.height, source.get())) return false;
        // Blocks still queued when this returns hold their pixels already: the source may go.
        return ProduceRows(0, g_.newH,
                           SourceChunk{source.get(), 0, src_.width, 0, src_.height - 1});
    }

    // Sources above the budget: the strips and windows of the single-threaded route.
    bool Strips() {
        const int64_t stripRows = StripRows();
        for (int64_t r0 = 0; r0 < g_.newH; r0 += stripRows) {
            const int64_t n = std::min(stripRows, g_.newH - r0);
            if (!Strip(r0, n)) return false;
        }
        return true;
    }

    bool Strip(int64_t r0, int64_t n) {
        StripWindowPlan w;
        if (!PlanStripWindow(r0, n, &w)) return false;
        if (!w.any) return ProduceRows(r0, r0 + n, SourceChunk{});
        const uint64_t chunkBytes = static_cast<uint64_t>(w.chunkRows) * w.winW * bands_;
        if (!Reserve(chunk_, chunkCapacity_, chunkBytes, kSlack)) return false;
        // Blocks still being written do not read the chunk, so it can be refilled now.
        if (w.chunkRows == w.winH) {
            if (!ReadWindow(w.colMin, w.rowMin, w.winW, w.winH, chunk_.get())) return false;
            return ProduceRows(r0, r0 + n,
                               SourceChunk{chunk_.get(), w.colMin, w.winW, w.rowMin, w.rowMax});
        }
        return ChunkedStrip(r0, n, w.colMin, w.winW, w.rowMin, w.rowMax, w.chunkRows);
    }

    // A window taller than the budget allows is read in chunks; each chunk fills the pixels
    // of the whole strip whose source row it holds, so the strip is written at the end.
    bool ChunkedStrip(int64_t r0, int64_t n, int64_t colMin, int64_t winW, int64_t rowMin,
                      int64_t rowMax, int64_t chunkRows) {
        writer_.Drain();
        if (WriteFailed()) return false;
        if (!Reserve(strip_, stripCapacity_, static_cast<uint64_t>(n) * rowBytes_, kSlack))
            return false;
        uint8_t* strip = strip_.get();
        for (int64_t c0 = rowMin; c0 <= rowMax; c0 += chunkRows) {
            const int64_t rows = std::min(chunkRows, rowMax - c0 + 1);
            if (!ReadWindow(colMin, c0, winW, rows, chunk_.get())) return false;
            const SourceChunk chunk{chunk_.get(), colMin, winW, c0, c0 + rows - 1};
            const bool firstChunk = c0 == rowMin;
            team_.ForEach(n, [&](int64_t k) {
                SampleRow(r0 + k, chunk, true, firstChunk, strip + k * rowBytes_);
            });
        }
        PostWrite(r0, n, strip, -1);
        writer_.Drain();
        return !WriteFailed();
    }

    int64_t blockRows_ = 1;
    ParallelTeam team_;
    GDALDatasetUniquePtr own_;

    Buffer slots_[kSlots];
    uint64_t nextBlock_ = 0;
    Buffer chunk_;
    uint64_t chunkCapacity_ = 0;
    Buffer strip_;
    uint64_t stripCapacity_ = 0;

    std::mutex mutex_;
    std::condition_variable slotFreed_;
    bool slotBusy_[kSlots] = {};
    bool writeFailed_ = false;
    std::string writeError_;
    // Declared last: destroyed first, so its thread ends before the buffers it writes go.
    SerialQueue writer_;
};
}  // namespace

bool WriteRotatedPixelsPipelined(const RotateSource& source, const RotationGeometry& g,
                                 uint64_t budget, const RotateTarget& target, std::string* error) {
    return PipelinedRotator(source, g, budget, target, error).Run();
}
