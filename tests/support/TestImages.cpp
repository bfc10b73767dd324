#include "support/TestImages.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessaril-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

uint8_t PatternPixel(int x, int y, int b) {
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

static void RegisterOnce() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

bool WriteTestImage(const std::string& path, const std::string& driverName,
                    const ImageRecipe& recipe) {
    RegisterOnce();
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    if (!mem || !drv) return false;
    GDALDatasetUniquePtr src(
        mem->Create("", recipe.width, recipe.height, recipe.bands, GDT_Byte, nullptr));
    if (!src) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(recipe.width) * recipe.height * recipe.bands);
    for (int y = 0; y < recipe.height; ++y)
        for (int x = 0; x < recipe.width; ++x)
            for (int b = 0; b < recipe.bands; ++b)
                buf[(static_cast<size_t>(y) * recipe.width + x) * recipe.bands + b] =
                    recipe.pixel(x, y, b);
    if (src->RasterIO(GF_Write, 0, 0, recipe.width, recipe.height, buf.data(), recipe.width,
                      recipe.height, GDT_Byte, recipe.bands, nullptr, recipe.bands,
                      static_cast<GSpacing>(recipe.width) * recipe.bands, 1, nullptr) != CE_None)
        return false;
    if (recipe.georeferenced) {
        double gt[6];
        for (int i = 0; i < 6; ++i) gt[i] = recipe.geoTransform[i];
        src->SetGeoTransform(gt);
    }
    CPLStringList options;
    if (driverName == "JPEG") options.SetNameValue("QUALITY", "95");
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    GDALDatasetUniquePtr out(
        drv->CreateCopy(path.c_str(), src.get(), FALSE, options.List(), nullptr, nullptr));
    return out != nullptr;
}

std::vector<uint8_t> ReadAllPixels(const std::string& path, int* width, int* height, int* bands) {
    RegisterOnce();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return {};
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize(), b = ds->GetRasterCount();
    std::vector<uint8_t> buf(static_cast<size_t>(w) * h * b);
    if (ds->RasterIO(GF_Read, 0, 0, w, h, buf.data(), w, h, GDT_Byte, b, nullptr, b,
                     static_cast<GSpacing>(w) * b, 1, nullptr) != CE_None)
        return {};
    if (width) *width = w;
    if (height) *height = h;
    if (bands) *bands = b;
    return buf;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

uint8_t TellingPixel(int x, int y, int b) {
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
