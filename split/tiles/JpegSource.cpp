#include "split/tiles/JpegSource.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {
// GDAL 3.6's JPEG driver: what it allows for libjpeg's other needs beside the coefficients
// of a file of several scans, and the least limit it gives libjpeg unless JPEGMEM is set.
constexpr int64_t kGdalJpegBaseBytes = int64_t{1} << 20;
constexpr int64_t kGdalJpegFloorBytes = int64_t{500} << 20;
// libjpeg's buffers of whole rows, per column and component, at most.
constexpr int64_t kOtherBytesPerColumn = 32;
// The last bytes searched for the end-of-image marker (trailing data after it is allowed).
constexpr long kTail = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libjpeg's errors and warnings end the decoding here: from the first one on, rows are damaged.
struct Trap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<Trap*>(info->err)->jump, 1); }

void OnMessage(j_common_ptr info, int level) {
    if (level < 0) std::longjmp(reinterpret_cast<Trap*>(info->err)->jump, 1);
}

bool EndsWithMarker(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f);
    if (size < 4) return false;
    const long from = std::max(0L, size - kTail);
    std::vector<unsigned char> tail(static_cast<size_t>(size - from));
    if (std::fseek(f, from, SEEK_SET) != 0 ||
        std::fread(tail.data(), 1, tail.size(), f) != tail.size())
        return false;
    for (size_t i = tail.size() - 1; i > 0; --i)
        if (tail[i - 1] == 0xFF && tail[i] == 0xD9) return true;
    return false;
}

// Output rows of a decoding at 1/8 delivered before the first warning or error.
int64_t RowsBeforeTrouble(std::FILE* f, int64_t* scale) {
    jpeg_decompress_struct info;
    Trap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    trap.manager.emit_message = OnMessage;
    volatile int64_t delivered = 0;
    volatile bool created = false;
    std::vector<JSAMPLE> line;
    if (setjmp(trap.jump) == 0) {
        jpeg_create_decompress(&info);
        created = true;
        jpeg_stdio_src(&info, f);
        jpeg_read_header(&info, TRUE);
        // A progressive file refines every row in each scan: cut short, every row lacks
        // something (and decoding it would hold all its coefficients).
        if (info.progressive_mode) {
            jpeg_destroy_decompress(&info);
            return 0;
        }
        info.scale_num = 1;
        info.scale_denom = 8;
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&info);
        *scale = info.output_height > 0
                     ? (int64_t{info.image_height} + info.output_height - 1) / info.output_height
                     : 8;
        line.resize(static_cast<size_t>(info.output_width) * info.output_components);
        JSAMPROW row = line.data();
        while (info.output_scanline < info.output_height) {
            if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
            delivered = delivered + 1;
        }
        delivered = INT64_MAX;  // the whole file decoded without a word from libjpeg
    }
    if (created) jpeg_destroy_decompress(&info);
    return delivered;
}
}  // namespace

int32_t JpegRowsThatDecode(const std::string& path, int32_t height) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return height;  // unreadable files fail where they are read
    if (EndsWithMarker(f.get())) return height;
    std::rewind(f.get());
    int64_t scale = 8;
    const int64_t rows = RowsBeforeTrouble(f.get(), &scale);
    if (rows == INT64_MAX) return height;
    return static_cast<int32_t>(std::min<int64_t>(height, rows * scale));
}

JpegDecoding ReadJpegDecoding(const std::string& path) {
    JpegDecoding d;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return d;
    jpeg_decompress_struct info;
    Trap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    trap.manager.emit_message = OnMessage;
    volatile bool created = false;
    if (setjmp(trap.jump) == 0) {
        jpeg_create_decompress(&info);
        created = true;
        jpeg_stdio_src(&info, f.get());
        jpeg_read_header(&info, TRUE);
        const bool several = jpeg_has_multiple_scans(&info) != 0;
        // No libjpeg call below: nothing jumps back once d is written.
        d.header = true;
        d.wholeImage = several;
        if (several) {
            // libjpeg's arrays (jdcoefct): each component's blocks padded to its sampling
            // factors. Its other allocations (tables, the rows of the main and upsampling
            // buffers: some 40 bytes a column at 4:2:0) stay well below GDAL's allowance and
            // a generous width term.
            int64_t arrays = 0;
            for (int c = 0; c < info.num_components; ++c) {
                const jpeg_component_info& k = info.comp_info[c];
                const int64_t sh = std::max(k.h_samp_factor, 1), sv = std::max(k.v_samp_factor, 1);
                arrays += (k.width_in_blocks + sh - 1) / sh * sh *
                          ((k.height_in_blocks + sv - 1) / sv * sv) * int64_t{sizeof(JBLOCK)};
            }
            d.coefficientBytes = arrays;
            d.needBytes = arrays + kGdalJpegBaseBytes +
                          kOtherBytesPerColumn * info.image_width * info.num_components;
            // libjpeg's limit comes from JPEGMEM in the environment (none without it); GDAL
            // raises it to its own floor unless JPEGMEM is set.
            int64_t limit = info.mem->max_memory_to_use;
            if (CPLGetConfigOption("JPEGMEM", nullptr) == nullptr)
                limit = std::max(limit, kGdalJpegFloorBytes);
            d.limitBytes = std::max<int64_t>(limit, 0);
        }
    }
    if (created) jpeg_destroy_decompress(&info);
    return d;
}

bool DecodedWhole(GDALDataset* ds, const std::string& path) {
    GDALDriver* driver = ds ? ds->GetDriver() : nullptr;
    return driver != nullptr && EQUAL(driver->GetDescription(), "JPEG") &&
           ReadJpegDecoding(path).wholeImage;
}
