/*
 * Implements the test fixtures: temporary folders, pixel patterns, recipes, and writing and
 * reading small images through GDAL. Both image writers go through WriteThroughMemory. It fills a
 * MEM dataset row by row from a sample function, sets a geotransform where one is given, copies
 * the dataset with the named driver and builds overviews where asked. RegisterOnce registers the
 * GDAL drivers once per process before any write or read.
 */
#include "support/TestImages.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the template is copied into a writable,
    // NUL-terminated buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessaril-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // On failure path_ stays empty, and the destructor then removes nothing.
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Removal errors go into the error code, so the destructor never throws.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

uint8_t PatternPixel(int x, int y, int b) {
    // For x = 1, y = 2, b = 0 this gives 7 + 26 + 0 + 2 = 35; the & 0xFF keeps only the low byte.
    return static_cast<uint8_t>((x * 7 + y * 13 + b * 61 + (x * y) % 17) & 0xFF);
}

ImageRecipe MakeRecipe(int w, int h, int bands, PixelFn fn) {
    ImageRecipe s;
    s.width = w;
    s.height = h;
    s.bands = bands;
    s.pixel = std::move(fn);
    return s;
}

ImageRecipe Georeferenced(ImageRecipe recipe, const std::array<double, 6>& gt) {
    recipe.georeferenced = true;
    std::copy(gt.begin(), gt.end(), recipe.geoTransform);
    return recipe;
}

static void RegisterOnce() {
    // call_once makes any concurrent first callers wait until registration has finished.
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

namespace {
// Samples written into an in-memory image and copied through the driver (which may only be
// able to create copies), with overviews built afterwards where asked.
bool WriteThroughMemory(const std::string& path, const char* driverName, int width, int height,
                        int bands, GDALDataType type, const SampleFn& value,
                        const CPLStringList& options, bool overviews, const double* geoTransform) {
    RegisterOnce();
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver* out = GetGDALDriverManager()->GetDriverByName(driverName);
    if (mem == nullptr || out == nullptr) return false;
    GDALDatasetUniquePtr src(mem->Create("", width, height, bands, type, nullptr));
    if (!src) return false;
    // One row of all bands, stored as interleaved doubles: a pixel spacing of `bands` doubles and
    // a band spacing of one double put band b of column x at x * bands + b. GDAL converts the
    // Float64 samples to the dataset's type.
    std::vector<double> line(static_cast<size_t>(width) * bands);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b)
                line[static_cast<size_t>(x) * bands + b] = value(x, y, b);
        if (src->RasterIO(GF_Write, 0, y, width, 1, line.data(), width, 1, GDT_Float64, bands,
                          nullptr, static_cast<GSpacing>(sizeof(double)) * bands, 0, sizeof(double),
                          nullptr) != CE_None)
            return false;
    }
    if (geoTransform != nullptr) {
        double gt[6];
        for (int i = 0; i < 6; ++i) gt[i] = geoTransform[i];
        src->SetGeoTransform(gt);
    }
    // Silences GDAL's messages until the function returns, so driver warnings and failures show
    // only through the return value.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    GDALDatasetUniquePtr ds(
        out->CreateCopy(path.c_str(), src.get(), FALSE, options.List(), nullptr, nullptr));
    if (!ds) return false;
    if (overviews) {
        // Averaged overviews at factors 2 and 4; a 16 x 8 image, for example, gains 8 x 4 and 4 x
        // 2 levels.
        int levels[] = {2, 4};
        if (ds->BuildOverviews("AVERAGE", 2, levels, 0, nullptr, nullptr, nullptr) != CE_None)
            return false;
    }
    return true;
}

SampleFn SamplesOf(const ImageRecipe& recipe) {
    // The PixelFn is copied into the lambda, so the SampleFn stays usable after the recipe is
    // gone.
    const PixelFn pixel = recipe.pixel;
    return [pixel](int x, int y, int b) { return static_cast<double>(pixel(x, y, b)); };
}

// The grid of the images written with creation options: 2 m, the file's own.
constexpr double kTwoMetreGrid[6] = {500000, 2, 0, 4000000, 0, -2};
}  // namespace

bool WriteTestImage(const std::string& path, const std::string& driverName,
                    const ImageRecipe& recipe) {
    CPLStringList options;
    // JPEG is the only driver given a creation option, quality 95. Images written here are always
    // 8-bit and have no overviews.
    if (driverName == "JPEG") options.SetNameValue("QUALITY", "95");
    return WriteThroughMemory(path, driverName.c_str(), recipe.width, recipe.height, recipe.bands,
                              GDT_Byte, SamplesOf(recipe), options, false,
                              recipe.georeferenced ? recipe.geoTransform : nullptr);
}

bool WriteSourceImage(const std::string& path, const char* driver, int width, int height, int bands,
                      GDALDataType type, const SampleFn& value,
                      const std::vector<std::string>& options, bool overviews) {
    CPLStringList list;
    for (const std::string& o : options) list.AddString(o.c_str());
    // Always on the 2 m grid: origin at 500000 east and 4000000 north, with 2 units per column
    // eastwards and -2 per row, so the image is north-up.
    return WriteThroughMemory(path, driver, width, height, bands, type, value, list, overviews,
                              kTwoMetreGrid);
}

bool WriteSourceImage(const std::string& path, const char* driver, const ImageRecipe& recipe,
                      GDALDataType type, const std::vector<std::string>& options, bool overviews) {
    return WriteSourceImage(path, driver, recipe.width, recipe.height, recipe.bands, type,
                            SamplesOf(recipe), options, overviews);
}

std::vector<uint8_t> ReadAllPixels(const std::string& path, int* width, int* height, int* bands) {
    RegisterOnce();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return {};
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize(), b = ds->GetRasterCount();
    std::vector<uint8_t> buf(static_cast<size_t>(w) * h * b);
    // Pixel spacing b, line spacing w * b and band spacing 1 pack the samples pixel-interleaved.
    // With 3 bands, for example, band 1 of pixel (x, y) lands at (y * w + x) * 3 + 1. GDT_Byte
    // makes GDAL convert wider sample types to 8 bits.
    if (ds->RasterIO(GF_Read, 0, 0, w, h, buf.data(), w, h, GDT_Byte, b, nullptr, b,
                     static_cast<GSpacing>(w) * b, 1, nullptr) != CE_None)
        return {};
    // Null outputs are allowed, and the outputs are set only on success.
    if (width) *width = w;
    if (height) *height = h;
    if (bands) *bands = b;
    return buf;
}

std::string ReadFileBytes(const std::string& path) {
    // A file that cannot be opened gives an empty string, since nothing is copied from it.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // True only when the file opened and every byte was written.
    return static_cast<bool>(f);
}

uint8_t TellingPixel(int x, int y, int b) {
    // Modulo 251 keeps the column and row below 251, so x = 300 gives 49.
    switch (b) {
        case 0:
            return static_cast<uint8_t>(x % 251);
        case 1:
            return static_cast<uint8_t>(y % 251);
        case 2:
            return static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        default:
            return 200;
    }
}
