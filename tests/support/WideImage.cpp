/*
 * Writes a GeoTIFF through GDAL whose samples follow a ramp, optionally with a 2 m north-up
 * transform, and returns false when the driver, the creation or any band write fails.
 */
#include "support/WideImage.h"

#include <gdal_priv.h>

#include <vector>

bool WriteWideTiff(const std::string& path, int w, int h, int bands, GDALDataType type,
                   bool georeferenced) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (driver == nullptr) return false;
    GDALDatasetUniquePtr ds(driver->Create(path.c_str(), w, h, bands, type, nullptr));
    if (!ds) return false;
    if (georeferenced) {
        double gt[6] = {500000, 2, 0, 4000000, 0, -2};
        ds->SetGeoTransform(gt);
    }
    std::vector<double> samples(static_cast<size_t>(w) * h);
    for (int b = 1; b <= bands; ++b) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                samples[static_cast<size_t>(y) * w + x] = 100 * x + 10 * y + b;
        // Samples are passed as doubles and GDAL converts them to the band's type; x 3, y 2, band
        // 1 is 321.
        if (ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, w, h, samples.data(), w, h, GDT_Float64,
                                           0, 0) != CE_None)
            return false;
    }
    return true;
}
