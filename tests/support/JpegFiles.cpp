/*
 * Writes and inspects JPEG files directly with libjpeg. Compress and ReadHeader each install a
 * Trap whose error_exit long-jumps back to a setjmp in the same function. There the libjpeg object
 * is destroyed and false is returned, so a libjpeg error becomes a false result instead of ending
 * the process. WriteJpegWithSampling lays the recipe's samples out pixel-interleaved, opens the
 * file and hands it to Compress. ReadJpegLayout opens the file and reads only its header.
 */
#include "support/JpegFiles.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {
// The jpeg_error_mgr must come first: libjpeg hands back info->err, and OnError casts that pointer
// to the whole Trap to reach the jump buffer.
struct Trap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<Trap*>(info->err)->jump, 1); }

// Closes the file on early returns. WriteJpegWithSampling releases the file so that it can check
// fclose's result itself.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Kept free of objects with destructors between setjmp and the end: libjpeg's errors jump
// back to the setjmp.
bool Compress(std::FILE* f, const std::vector<uint8_t>& pixels, const ImageRecipe& recipe,
              const JpegLayout& layout) {
    jpeg_compress_struct info;
    Trap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    // setjmp returns 0 on the first pass and 1 when OnError jumps back from any later libjpeg
    // call.
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = static_cast<JDIMENSION>(recipe.width);
    info.image_height = static_cast<JDIMENSION>(recipe.height);
    info.input_components = recipe.bands;
    // jpeg_set_defaults reads in_color_space, so it must be set first; for RGB input the defaults
    // store YCbCr.
    info.in_color_space = recipe.bands == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, layout.quality, TRUE);
    // Set after jpeg_set_defaults, which would reset luma to 2 x 2; a grey image keeps its single
    // component's defaults.
    if (recipe.bands == 3) {
        info.comp_info[0].h_samp_factor = layout.hSampling;
        info.comp_info[0].v_samp_factor = layout.vSampling;
        for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    if (layout.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(recipe.width) * recipe.bands;
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but only reads them; next_scanline advances by the rows
        // written, one per call here.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
}  // namespace

bool WriteJpegWithSampling(const std::string& path, const ImageRecipe& recipe,
                           const JpegLayout& layout) {
    // Only grey and RGB are accepted, because in_color_space is chosen from the band count alone.
    if ((recipe.bands != 1 && recipe.bands != 3) || recipe.width <= 0 || recipe.height <= 0)
        return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(recipe.width) * recipe.height * recipe.bands);
    size_t k = 0;
    for (int y = 0; y < recipe.height; ++y)
        for (int x = 0; x < recipe.width; ++x)
            for (int b = 0; b < recipe.bands; ++b) pixels[k++] = recipe.pixel(x, y, b);
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    const bool ok = Compress(f.get(), pixels, recipe, layout);
    // fclose is checked so that a failed flush of the compressed data also gives false; release
    // keeps the deleter from closing the file a second time.
    return std::fclose(f.release()) == 0 && ok;
}

namespace {
bool ReadHeader(std::FILE* f, JpegLayout* layout, int* bands) {
    jpeg_decompress_struct info;
    Trap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    // Reads the markers up to the first scan, which is enough for the components, the sampling and
    // the progressive flag, without decoding any pixels.
    jpeg_read_header(&info, TRUE);
    *bands = info.num_components;
    layout->hSampling = info.comp_info[0].h_samp_factor;
    layout->vSampling = info.comp_info[0].v_samp_factor;
    layout->progressive = info.progressive_mode != 0;
    jpeg_destroy_decompress(&info);
    return true;
}
}  // namespace

bool ReadJpegLayout(const std::string& path, JpegLayout* layout, int* bands) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    return f && ReadHeader(f.get(), layout, bands);
}
