/*
 * Paints the sample landscape procedurally and writes it into a GeoTIFF through GDAL. MapPainter
 * precomputes column-only terms once, Row adds the row terms, and Pixel layers fields, forest,
 * lake, river, houses, roads and grid, each later layer overwriting earlier ones. Shapes are in
 * metres from the top-left corner and all variation comes from Hash of metre-based cells, so a map
 * position gets the same colour at any pixel size.
 */
#include "cli/SampleMap.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {
struct Rgb {
    double r, g, b;
};

// Mixes two integers into 32 bits deterministically, so a given cell always gets the same field,
// roof or noise choice.
uint32_t Hash(int64_t a, int64_t b) {
    uint64_t h = static_cast<uint64_t>(a) * 0x9E3779B97F4A7C15ULL ^
                 (static_cast<uint64_t>(b) + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

const Rgb kCrops[] = {{150, 182, 96}, {118, 160, 78},  {196, 184, 118}, {172, 150, 100},
                      {134, 150, 70}, {206, 198, 140}, {104, 140, 84},  {188, 170, 96}};
const Rgb kForest{52, 92, 50};
const Rgb kWater{62, 112, 172};
const Rgb kBank{196, 186, 146};
const Rgb kRoad{92, 92, 98};
const Rgb kLane{235, 235, 225};
const Rgb kRoofs[] = {{172, 74, 62}, {150, 150, 160}, {186, 110, 80}};

// Everything that depends on one axis only is worked out once per column or row.
struct Columns {
    std::vector<double> xm, parcelShiftY, forestX, forestProdX, riverCentre;
};
struct RowTerms {
    double ym, parcelShiftX, forestY, forestProdY, sideRoadX;
};

class MapPainter {
public:
    // x is the centre of column i in metres; with 2 m pixels column 0 sits at 1 m.
    MapPainter(int32_t width, double pixelSize) : px_(pixelSize) {
        cols_.xm.resize(width);
        cols_.parcelShiftY.resize(width);
        cols_.forestX.resize(width);
        cols_.forestProdX.resize(width);
        cols_.riverCentre.resize(width);
        for (int32_t i = 0; i < width; ++i) {
            const double x = (i + 0.5) * px_;
            cols_.xm[i] = x;
            cols_.parcelShiftY[i] = 25 * std::sin(x / 210);
            cols_.forestX[i] = std::sin(x / 310);
            cols_.forestProdX[i] = std::sin(x / 530);
            cols_.riverCentre[i] = 1100 + 160 * std::sin(x / 380) + 60 * std::sin(x / 140);
        }
    }

    // out receives width RGB triples; clamping keeps each channel within 0..255 before narrowing.
    void Row(int32_t row, uint8_t* out) const {
        const double y = (row + 0.5) * px_;  // metres south of the top edge
        const RowTerms t{y, 30 * std::sin(y / 170), std::cos(y / 260), std::cos(y / 470),
                         900 + 40 * std::sin(y / 300)};
        for (size_t i = 0; i < cols_.xm.size(); ++i) {
            const Rgb c = Pixel(i, t);
            out[i * 3 + 0] = static_cast<uint8_t>(std::clamp(c.r, 0.0, 255.0));
            out[i * 3 + 1] = static_cast<uint8_t>(std::clamp(c.g, 0.0, 255.0));
            out[i * 3 + 2] = static_cast<uint8_t>(std::clamp(c.b, 0.0, 255.0));
        }
    }

private:
    Rgb Pixel(size_t i, const RowTerms& t) const {
        const double x = cols_.xm[i], y = t.ym;
        // Hash % 13 - 6 gives a brightness shift of -6..6 per quarter-metre cell, seen only where
        // no later layer replaces the colour.
        const double noise =
            static_cast<double>(Hash(static_cast<int64_t>(x * 4), static_cast<int64_t>(y * 4)) %
                                13) -
            6;
        // Fields, then a forest where a slow wave is high.
        const int64_t fx = static_cast<int64_t>(std::floor((x + t.parcelShiftX) / 150));
        const int64_t fy = static_cast<int64_t>(std::floor((y + cols_.parcelShiftY[i]) / 120));
        Rgb c = kCrops[Hash(fx, fy) % 8];
        const double forest = cols_.forestX[i] + t.forestY + cols_.forestProdX[i] * t.forestProdY;
        if (forest > 1.25) c = Mix(kForest, kCrops[6], (Hash(fx * 7, fy * 3) % 5) / 20.0);
        c = {c.r + noise, c.g + noise, c.b + noise};

        // A lake with a sandy shore.
        const double lx = (x - 1750) / 230, ly = (y - 460) / 150;
        // An ellipse centred 1750 m east and 460 m south with half-axes 230 and 150 m: below 1 is
        // water, darkest at the centre, and up to 1.12 is shore.
        const double lake = lx * lx + ly * ly;
        if (lake < 1.0)
            c = Mix(kWater, {40, 80, 140}, 1.0 - lake);
        else if (lake < 1.12)
            c = kBank;

        // A river across the map.
        const double dr = std::fabs(y - cols_.riverCentre[i]);
        // The river is 32 m wide with a 6 m bank on each side.
        if (dr < 16)
            c = kWater;
        else if (dr < 22)
            c = kBank;

        // Houses along the roads, then the roads themselves.
        const double mainRoad = std::fabs(y - (300 + x * 0.5)) * 0.894427191;  // slope 1/2
        const double sideRoad = std::fabs(x - t.sideRoadX);
        const double road = std::min(mainRoad, sideRoad);
        // Houses stand 14 to 70 m from a road, away from the river and outside the lake shore.
        if (road > 14 && road < 70 && dr > 30 && lake > 1.2) {
            const int64_t hx = static_cast<int64_t>(std::floor(x / 24));
            const int64_t hy = static_cast<int64_t>(std::floor(y / 24));
            const double ox = x - hx * 24.0, oy = y - hy * 24.0;
            const uint32_t h = Hash(hx + 1000, hy - 1000);
            // About a third of the 24 m lots get a 14 by 12 m roof; h / 3 picks its colour from
            // other bits than h % 3.
            if (h % 3 == 0 && ox > 4 && ox < 18 && oy > 5 && oy < 17) c = kRoofs[(h / 3) % 3];
        }
        // The main road is 14 m wide; its centre line shows on every other 12 m of east distance.
        if (mainRoad < 7)
            c = (mainRoad < 0.6 && static_cast<int64_t>(x / 12) % 2 == 0) ? kLane : kRoad;
        if (sideRoad < 5) c = Mix(kRoad, kLane, 0.15);

        // A 200 m grid, one pixel wide at any size.
        const double gx = std::fmod(x, 200.0), gy = std::fmod(y, 200.0);
        // fmod below one pixel size hits exactly one pixel centre after each 200 m line, e.g. with
        // 2 m pixels the centre at 201 m.
        if (gx < px_ || gy < px_) c = Mix(c, {255, 255, 255}, 0.55);
        return c;
    }

    double px_;
    Columns cols_;
};
}  // namespace

bool WriteSampleMap(const std::string& path, const SampleMapLayout& layout) {
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    if (layout.width <= 0 || layout.height <= 0 || !(layout.extentEast > 0)) return false;
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (gtiff == nullptr) return false;
    // GDAL's own messages are silenced; failure shows only in the return value.
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    CPLStringList options;
    options.SetNameValue("PHOTOMETRIC", "RGB");
    // Above about 3.9e9 raw bytes the file is made BigTIFF, since classic TIFF uses 32-bit
    // offsets.
    if (static_cast<int64_t>(layout.width) * layout.height * 3 > 3900000000LL)
        options.SetNameValue("BIGTIFF", "YES");
    bool ok = false;
    {
        GDALDatasetUniquePtr ds(
            gtiff->Create(path.c_str(), layout.width, layout.height, 3, GDT_Byte, options.List()));
        if (!ds) return false;
        // Pixels are square: the default 2400 m over 1200 columns gives 2 m, so 900 rows cover
        // 1800 m southwards.
        const double pixel = layout.extentEast / layout.width;
        double gt[6] = {layout.west, pixel, 0, layout.north, 0, -pixel};
        ds->SetGeoTransform(gt);
        MapPainter painter(layout.width, pixel);
        constexpr int32_t kRowsPerBlock = 64;
        std::vector<uint8_t> block(static_cast<size_t>(layout.width) * 3 * kRowsPerBlock);
        ok = true;
        for (int32_t y0 = 0; ok && y0 < layout.height; y0 += kRowsPerBlock) {
            const int32_t rows = std::min(kRowsPerBlock, layout.height - y0);
            for (int32_t r = 0; r < rows; ++r)
                painter.Row(y0 + r, block.data() + static_cast<size_t>(r) * layout.width * 3);
            // Pixel spacing 3, line spacing width * 3 and band spacing 1 read the block as
            // interleaved RGB into all three bands.
            ok = ds->RasterIO(GF_Write, 0, y0, layout.width, rows, block.data(), layout.width, rows,
                              GDT_Byte, 3, nullptr, 3, static_cast<GSpacing>(layout.width) * 3, 1,
                              nullptr) == CE_None;
        }
        // Failures while the last blocks reach the disk are only reported as the error state.
        CPLErrorReset();
        // Closing flushes the remaining blocks, so errors since the reset come only from that.
        ds.reset();
        if (ok) ok = CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
    }
    if (!ok) VSIUnlink(path.c_str());
    return ok;
}
