/*
 * Turns an image on a single thread. Rotator takes the whole-image route when both the padded
 * source and the output fit the budget, and horizontal strips of output rows otherwise. Each
 * output row gets 255 outside the run that RotationRowSampler reports, and each pixel of the run
 * is copied from the source pixel it names. In the strip route, PlanStripWindow gives each strip's
 * source bounding box, which is read in chunks of rows; every chunk serves all rows of the strip,
 * and then the strip is written and flushed. The RotateRunBase helpers, the allocator and the
 * locked source read are also used by the pipelined route.
 */
#include "output/RotatedImagePaths.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/FormatText.h"
#include "platform/TextTable.h"
#include "raster/LargeImage.h"

namespace {
// Byte written to every sample of an output pixel that lies outside its row's run.
constexpr uint8_t kFill = 255;
using Buffer = std::unique_ptr<uint8_t[]>;

// No slack is needed, because CopyPixel reads exactly bands bytes per pixel and never past a
// buffer's end.
Buffer Allocate(uint64_t bytes, std::string* error) {
    return AllocateRotateBuffer(bytes, 0, error);
}

std::string GdalMessage() { return LastGdalMessage(); }

// Gives memcpy a constant length for one, three and four bands; any other band count copies bands
// bytes.
inline void CopyPixel(uint8_t* dst, const uint8_t* src, int bands) {
    switch (bands) {
        case 1:
            *dst = *src;
            break;
        case 3:
            std::memcpy(dst, src, 3);
            break;
        case 4:
            std::memcpy(dst, src, 4);
            break;
        default:
            std::memcpy(dst, src, static_cast<size_t>(bands));
            break;
    }
}

// Private base: the run's source, geometry, budget, target and error slot are reachable only from
// inside the class.
class Rotator : RotateRunBase {
public:
    Rotator(const RotateSource& source, const RotationGeometry& g, uint64_t budget,
            const RotateTarget& target, std::string* error)
        : RotateRunBase(source, g, budget, target, error) {}

    bool Run() {
        // Padding example: a one-band source three pixels wide counts (3 + 3) / 4 * 4 = 4 bytes
        // per row, so this test is stricter than the unpadded buffer that WholeImage allocates.
        const uint64_t totalBytes = rowBytes_ * static_cast<uint64_t>(g_.newH);
        // Full-resolution size with rows padded to 4 bytes, as the raster reports it.
        const uint64_t rowStride = (static_cast<uint64_t>(src_.width) * bands_ + 3) / 4 * 4;
        const uint64_t sourceBytes = rowStride * static_cast<uint64_t>(src_.height);
        if (totalBytes <= budget_ && sourceBytes <= budget_) return WholeImage();
        return Strips();
    }

private:
    bool ReadSource(int64_t x, int64_t y, int64_t cols, int64_t rows, uint8_t* buffer) {
        return ReadRotateSource(src_, nullptr, x, y, cols, rows, buffer, error_);
    }

    // The buffer is pixel-interleaved, with band spacing 1, pixel spacing bands_ and line spacing
    // rowBytes_, which is the layout that sampling fills.
    bool WriteRows(int64_t firstRow, int64_t rows, uint8_t* buffer) {
        CPLErrorReset();
        const CPLErr err = out_.dataset->RasterIO(
            GF_Write, 0, static_cast<int>(firstRow), static_cast<int>(g_.newW),
            static_cast<int>(rows), buffer, static_cast<int>(g_.newW), static_cast<int>(rows),
            GDT_Byte, bands_, nullptr, bands_, static_cast<GSpacing>(rowBytes_), 1, nullptr);
        if (err != CE_None) {
            *error_ =
                FormatText(Tr(txt::kRotateWriteFailed), out_.path.c_str(), GdalMessage().c_str());
            return false;
        }
        return true;
    }

    bool WholeImage() {
        // The source buffer holds the whole source: the turned image can be a pixel smaller
        // than the source (one pixel wide or high sources).
        const uint64_t sourceBytes =
            static_cast<uint64_t>(src_.width) * static_cast<uint64_t>(src_.height) * bands_;
        // Both buffers are allocated before the read, so a memory shortage fails before any pixels
        // are read.
        Buffer source = Allocate(sourceBytes, error_);
        if (!source) return false;
        Buffer output = Allocate(rowBytes_ * static_cast<uint64_t>(g_.newH), error_);
        if (!output) return false;
        if (!ReadSource(0, 0, src_.width, src_.height, source.get())) return false;
        for (int64_t j = 0; j < g_.newH; ++j) {
            const RotationRowSampler row(g_, src_.width, src_.height, j);
            uint8_t* line = output.get() + j * rowBytes_;
            // With first = 0 and last = -1, the copy loop runs zero times when the row has no run.
            int64_t first = 0, last = -1;
            const bool hasRun = row.InsideRun(&first, &last);
            FillOutsideRun(line, hasRun, first, last);
            for (int64_t i = first; i <= last; ++i) {
                const int64_t x = row.SourceX(i), y = row.SourceY(i);
                // The source buffer is unpadded, so pixel (x, y) starts at byte (y * width + x) *
                // bands.
                CopyPixel(line + i * bands_, source.get() + (y * src_.width + x) * bands_, bands_);
            }
        }
        return WriteRows(0, g_.newH, output.get());
    }

    bool Strips() {
        // An output row longer than the budget cannot be split into strips; this test also keeps
        // StripRows at one row or more.
        if (rowBytes_ > budget_) {
            *error_ =
                FormatText(Tr(txt::kRotateRowTooLong), static_cast<unsigned long long>(budget_));
            return false;
        }
        // Example: a 64 MiB budget and 30000-byte rows give min(2236, newH) rows per strip; the
        // strip buffer is allocated once and reused for every strip.
        const int64_t stripRows = StripRows();
        Buffer strip = Allocate(static_cast<uint64_t>(stripRows) * rowBytes_, error_);
        if (!strip) return false;
        for (int64_t r0 = 0; r0 < g_.newH; r0 += stripRows) {
            const int64_t n = std::min(stripRows, g_.newH - r0);
            if (!Strip(r0, n, strip.get())) return false;
        }
        return true;
    }

    // One strip of n output rows from row r0. The source window is the bounding box of the
    // source pixels the strip samples, found row by row from each row's run.
    bool Strip(int64_t r0, int64_t n, uint8_t* strip) {
        // Every row's fill is set before any source read, so rows wholly outside the source are
        // already finished when the window is empty.
        for (int64_t j = r0; j < r0 + n; ++j) {
            const RotationRowSampler row(g_, src_.width, src_.height, j);
            int64_t first = 0, last = -1;
            const bool hasRun = row.InsideRun(&first, &last);
            FillOutsideRun(strip + (j - r0) * rowBytes_, hasRun, first, last);
        }
        StripWindowPlan w;
        if (!PlanStripWindow(r0, n, &w)) return false;
        if (w.any) {
            const uint64_t chunkBytes = static_cast<uint64_t>(w.chunkRows) * w.winW * bands_;
            // chunk_ keeps its largest size across strips and is reallocated only when a plan
            // needs more.
            if (!Reserve(chunk_, chunkCapacity_, chunkBytes, 0)) return false;
            uint8_t* chunk = chunk_.get();
            // The last chunk may be shorter: a 200-row window read in 66-row chunks takes 66, 66,
            // 66 and then 2 rows.
            for (int64_t c0 = w.rowMin; c0 <= w.rowMax; c0 += w.chunkRows) {
                const int64_t rows = std::min(w.chunkRows, w.rowMax - c0 + 1);
                if (!ReadSource(w.colMin, c0, w.winW, rows, chunk)) return false;
                CopyChunk(r0, n, strip, chunk, w.colMin, w.winW, c0, c0 + rows - 1);
            }
        }
        if (!WriteRows(r0, n, strip)) return false;
        // Pushes the strip's blocks out of GDAL's cache before the next strip is sampled.
        out_.dataset->FlushCache(false);
        return true;
    }

    // Copies every pixel of the strip whose source row lies in c0 ... c1 from the chunk.
    void CopyChunk(int64_t r0, int64_t n, uint8_t* strip, const uint8_t* chunk, int64_t colMin,
                   int64_t winW, int64_t c0, int64_t c1) const {
        // Each row's run is derived again for each chunk; pixels whose source row lies in another
        // chunk are skipped, so across all chunks each run pixel is copied once.
        for (int64_t j = r0; j < r0 + n; ++j) {
            const RotationRowSampler row(g_, src_.width, src_.height, j);
            int64_t first = 0, last = -1;
            if (!row.InsideRun(&first, &last)) continue;
            uint8_t* line = strip + (j - r0) * rowBytes_;
            for (int64_t i = first; i <= last; ++i) {
                const int64_t y = row.SourceY(i);
                if (y < c0 || y > c1) continue;
                const int64_t x = row.SourceX(i);
                CopyPixel(line + i * bands_, chunk + ((y - c0) * winW + (x - colMin)) * bands_,
                          bands_);
            }
        }
    }

    Buffer chunk_;
    uint64_t chunkCapacity_ = 0;
};
}  // namespace

// Both callers reject rows longer than the budget before this point, so the quotient is at least
// one.
int64_t RotateRunBase::StripRows() const {
    return static_cast<int64_t>(
        std::min<uint64_t>(budget_ / rowBytes_, static_cast<uint64_t>(g_.newH)));
}

// Example: newW 10, three bands and the run 2 … 6 fill bytes 0 … 5 and 21 … 29, which is two
// pixels on the left and three on the right.
void RotateRunBase::FillOutsideRun(uint8_t* line, bool hasRun, int64_t first, int64_t last) const {
    if (!hasRun) {
        std::memset(line, kFill, rowBytes_);
        return;
    }
    std::memset(line, kFill, static_cast<size_t>(first * bands_));
    std::memset(line + (last + 1) * bands_, kFill,
                static_cast<size_t>((g_.newW - 1 - last) * bands_));
}

bool RotateRunBase::PlanStripWindow(int64_t r0, int64_t n, StripWindowPlan* plan) const {
    SourceWindow win;
    *plan = StripWindowPlan{};
    // A strip with no source pixel under it is not an error: the plan stays with any = false and
    // the strip gets only the fill.
    if (!SourceWindowOfRows(g_, src_.width, src_.height, r0, n, &win)) return true;
    plan->any = true;
    plan->colMin = win.colMin;
    plan->rowMin = win.rowMin;
    plan->rowMax = win.rowMax;
    plan->winW = win.colMax - win.colMin + 1;
    plan->winH = win.rowMax - win.rowMin + 1;
    // Example: a budget of 1,000,000 bytes, three bands and a 5000-pixel-wide window allow 66 rows
    // per chunk, capped at the window's height.
    const uint64_t maxRows = budget_ / (static_cast<uint64_t>(bands_) * plan->winW);
    if (maxRows == 0) {
        *error_ = FormatText(Tr(txt::kRotateRowTooLong), static_cast<unsigned long long>(budget_));
        return false;
    }
    plan->chunkRows =
        static_cast<int64_t>(std::min<uint64_t>(maxRows, static_cast<uint64_t>(plan->winH)));
    return true;
}

bool RotateRunBase::Reserve(std::unique_ptr<uint8_t[]>& buffer, uint64_t& capacity, uint64_t bytes,
                            uint64_t slack) {
    if (bytes <= capacity) return true;
    // The old buffer is freed before the new one is allocated, so the two never exist at once;
    // capacity only grows.
    buffer.reset();
    buffer = AllocateRotateBuffer(bytes, slack, error_);
    if (!buffer) return false;
    capacity = bytes;
    return true;
}

std::unique_ptr<uint8_t[]> AllocateRotateBuffer(uint64_t bytes, uint64_t slack,
                                                std::string* error) {
    std::unique_ptr<uint8_t[]> buffer;
    // Checks that bytes + slack fits in size_t before adding them; nothrow new turns a failed
    // allocation into a null buffer and a message instead of an exception.
    if (bytes <= std::numeric_limits<size_t>::max() - slack)
        buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes + slack)]);
    if (!buffer)
        *error = FormatText(Tr(txt::kRotateNoMemory), static_cast<unsigned long long>(bytes));
    return buffer;
}

std::string LastGdalMessage() {
    const char* msg = CPLGetLastErrorMsg();
    return msg != nullptr && *msg != '\0' ? msg : "unknown error";
}

bool ReadRotateSource(const RotateSource& source, GDALDataset* own, int64_t x, int64_t y,
                      int64_t cols, int64_t rows, uint8_t* buffer, std::string* error) {
    CPLErr err = CE_Failure;
    // The lock is taken before the check, so the raster cannot change between the check and a read
    // through the shared handle.
    auto lock = source.image.Lock();
    // Another thread may have closed the raster or opened another one meanwhile.
    if (source.image.dataset.get() != source.dataset || source.image.filePath != source.path) {
        // err stays CE_Failure, and this text becomes the GDAL message that the failure report
        // below picks up.
        CPLError(CE_Failure, CPLE_AppDefined, "the image was closed");
    } else {
        // The shared handle is read under the raster's lock; a handle of the run's own needs
        // none.
        if (own != nullptr) lock.unlock();
        GDALDataset* ds = own != nullptr ? own : source.dataset;
        CPLErrorReset();
        err =
            ds->RasterIO(GF_Read, static_cast<int>(x), static_cast<int>(y), static_cast<int>(cols),
                         static_cast<int>(rows), buffer, static_cast<int>(cols),
                         static_cast<int>(rows), GDT_Byte, source.bands, nullptr, source.bands,
                         static_cast<GSpacing>(cols) * source.bands, 1, nullptr);
    }
    // The lock has already been released on the own-handle path; on every other path it is held
    // until here.
    if (lock.owns_lock()) lock.unlock();
    if (err != CE_None) {
        *error = FormatText(Tr(txt::kRotateReadFailed), source.path.c_str(), GdalMessage().c_str());
        return false;
    }
    return true;
}

bool WriteRotatedPixels(const RotateSource& source, const RotationGeometry& g, uint64_t budget,
                        const RotateTarget& target, std::string* error) {
    return Rotator(source, g, budget, target, error).Run();
}
