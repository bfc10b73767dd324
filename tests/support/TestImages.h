#pragma once
// Fixtures for tests: temporary folders and small real images written through GDAL.

#include <gdal.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A fresh folder under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

// Sample value of band b (0-based) at column x, row y.
using PixelFn = std::function<uint8_t(int x, int y, int b)>;

// A repeatable pattern that differs per band and position.
uint8_t PatternPixel(int x, int y, int b);
// Every pixel tells where it came from: band 1 the column, band 2 the row (both modulo 251),
// band 3 a mix, band 4 a constant.
uint8_t TellingPixel(int x, int y, int b);

// Size, bands, pixels and georeferencing of an image a test writes.
struct ImageRecipe {
    int width = 16;
    int height = 8;
    int bands = 3;
    PixelFn pixel = PatternPixel;
    bool georeferenced = false;
    double geoTransform[6] = {0, 1, 0, 0, 0, 1};
};

// An image of w x h pixels and the given bands, filled by fn.
ImageRecipe MakeRecipe(int w, int h, int bands, PixelFn fn = PatternPixel);
// The recipe with georeferencing of its own: the file carries geotransform gt.
ImageRecipe Georeferenced(ImageRecipe recipe, const std::array<double, 6>& gt);

// Writes an 8-bit image with the GDAL driver named (GTiff, HFA, BMP, JPEG, PNG...). Drivers
// that cannot create directly are fed through an in-memory dataset and CreateCopy.
// Returns false when GDAL fails.
bool WriteTestImage(const std::string& path, const std::string& driver, const ImageRecipe& recipe);

// Writes an image through GDAL's `driver` with creation options: samples of `type` given by
// value(x, y, band) (GDAL converts them), on a 2 m grid, optionally with internal overviews of
// factors 2 and 4. False when GDAL fails.
using SampleFn = std::function<double(int x, int y, int b)>;
bool WriteSourceImage(const std::string& path, const char* driver, int width, int height, int bands,
                      GDALDataType type, const SampleFn& value,
                      const std::vector<std::string>& options = {}, bool overviews = false);
// The same for the recipe's size, bands and pixels.
bool WriteSourceImage(const std::string& path, const char* driver, const ImageRecipe& recipe,
                      GDALDataType type, const std::vector<std::string>& options = {},
                      bool overviews = false);

// Reads all bands of a file as 8-bit pixel-interleaved samples (empty on failure).
std::vector<uint8_t> ReadAllPixels(const std::string& path, int* width = nullptr,
                                   int* height = nullptr, int* bands = nullptr);

std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
