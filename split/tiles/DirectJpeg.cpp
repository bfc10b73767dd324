#include "split/tiles/DirectJpeg.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {
constexpr int kQuality = 75;  // GDAL's default

// libjpeg's fatal errors come back here instead of ending the process.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnFatalError(j_common_ptr info) {
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->jump, 1);
}

void OnMessage(j_common_ptr, int) {}  // warnings are not shown

// Output into a growing vector.
struct VectorDestination {
    jpeg_destination_mgr manager;
    std::vector<uint8_t>* bytes;
};

constexpr size_t kFirstChunk = 64 * 1024;

void InitDestination(j_compress_ptr info) {
    VectorDestination* d = reinterpret_cast<VectorDestination*>(info->dest);
    d->bytes->resize(std::max(d->bytes->capacity(), kFirstChunk));
    d->manager.next_output_byte = d->bytes->data();
    d->manager.free_in_buffer = d->bytes->size();
}

boolean GrowDestination(j_compress_ptr info) {
    VectorDestination* d = reinterpret_cast<VectorDestination*>(info->dest);
    const size_t used = d->bytes->size();
    d->bytes->resize(used * 2);
    d->manager.next_output_byte = d->bytes->data() + used;
    d->manager.free_in_buffer = d->bytes->size() - used;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    VectorDestination* d = reinterpret_cast<VectorDestination*>(info->dest);
    d->bytes->resize(d->bytes->size() - d->manager.free_in_buffer);
}

// The compression proper. Kept free of objects with destructors: a fatal error jumps out of
// libjpeg straight back to the setjmp below.
bool Compress(const uint8_t* tile, int32_t bands, int32_t size, std::vector<uint8_t>* out,
              char* message) {
    jpeg_compress_struct info;
    ErrorTrap trap;
    VectorDestination destination;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnFatalError;
    trap.manager.emit_message = OnMessage;
    trap.message[0] = '\0';
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::strncpy(message, trap.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&info);
    destination.manager.init_destination = InitDestination;
    destination.manager.empty_output_buffer = GrowDestination;
    destination.manager.term_destination = TermDestination;
    destination.bytes = out;
    info.dest = &destination.manager;
    info.image_width = static_cast<JDIMENSION>(size);
    info.image_height = static_cast<JDIMENSION>(size);
    info.input_components = bands;
    info.in_color_space = bands == 1 ? JCS_GRAYSCALE : bands == 3 ? JCS_RGB : JCS_UNKNOWN;
    jpeg_set_defaults(&info);
    info.optimize_coding = TRUE;
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(size) * bands;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(tile + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// GDAL keeps the mask of a four-band tile (fourth band not 0) behind the JPEG: one bit per
// pixel, rows top-down, least significant bit first, deflated, then the JPEG's length as a
// little-endian 32-bit number.
bool AppendMask(const uint8_t* tile, int32_t size, std::vector<uint8_t>* jpeg) {
    const size_t pixels = static_cast<size_t>(size) * size;
    std::vector<uint8_t> bits((pixels + 7) / 8, 0);
    for (size_t i = 0; i < pixels; ++i)
        if (tile[i * 4 + 3] != 0) bits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
    size_t packed = 0;
    void* deflated = CPLZLibDeflate(bits.data(), bits.size(), -1, nullptr, 0, &packed);
    if (deflated == nullptr) return false;
    const uint32_t offset = static_cast<uint32_t>(jpeg->size());
    const uint8_t* p = static_cast<const uint8_t*>(deflated);
    jpeg->insert(jpeg->end(), p, p + packed);
    for (int k = 0; k < 4; ++k) jpeg->push_back(static_cast<uint8_t>(offset >> (8 * k)));
    VSIFree(deflated);
    return true;
}
}  // namespace

bool EncodeTileDirect(const uint8_t* tile, int32_t bands, int32_t size, std::vector<uint8_t>* jpeg,
                      std::string* error) {
    jpeg->clear();
    if (bands != 1 && bands != 3 && bands != 4) {
        if (error) *error = "JPEG tiles have 1, 3 or 4 bands";
        return false;
    }
    // libjpeg writes into a scratch buffer of the thread's own; the tile keeps only its
    // bytes, as many tiles may wait a long time before they are stored.
    thread_local std::vector<uint8_t> scratch;
    char message[JMSG_LENGTH_MAX] = {0};
    if (!Compress(tile, bands, size, &scratch, message)) {
        if (error) *error = message[0] ? message : "libjpeg failed";
        return false;
    }
    jpeg->assign(scratch.begin(), scratch.end());
    if (bands == 4 && !AppendMask(tile, size, jpeg)) {
        jpeg->clear();
        if (error) *error = "the mask of the fourth band could not be compressed";
        return false;
    }
    return true;
}
