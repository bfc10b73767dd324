#pragma once
// The system's only access to a raster file: one read-only GDAL dataset, its size and
// georeferencing and the split export job's state.
//
// Every use of `dataset` (open, close, RasterIO, geotransform calls) must hold the lock
// returned by Lock(): the map view, the compute job and the split worker share this object
// from three threads, and a GDAL dataset must not be used by two threads at once.

#include <gdal_priv.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class IMessageWindow;

// Opens path (system code page) read-only once more as a handle of the caller's own, checking
// that it is still a raster of width x height pixels and `bands` bands; null otherwise.
// directIo: uncompressed GeoTIFFs are then read straight from the file, past GDAL's block
// cache. Nothing of the handle is ever saved beside the image.
GDALDatasetUniquePtr OpenRasterAgain(const std::string& path, int32_t width, int32_t height,
                                     int32_t bands, bool directIo);

// The key byte that scrambles the tiles in a package (the bytes at even positions).
inline constexpr uint8_t kTileScrambleKey = 0xB9;

class CLargeImage {
public:
    CLargeImage();
    virtual ~CLargeImage();
    CLargeImage(const CLargeImage&) = delete;
    CLargeImage& operator=(const CLargeImage&) = delete;

    // Opens path (system code page) read-only; closes whatever was open first.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return dataset != nullptr; }
    // Stores the four values and hands the dataset the matching north-up geotransform.
    void SetGeoReference(double north, double east, double pixelSizeNorth, double pixelSizeEast);

    // --- rectified output: operations added by the rectified output work go here ---
    // Writes folder/<image file name without extension>.GCP, the description of the image as
    // a pyramid of tileWidth x tileHeight tiles, replacing any file of that name.
    // Returns 1 when the whole file was written, 0 otherwise (then no file is left).
    int32_t WriteGcpFile(const std::string& folder);
    // Writes a copy of the image turned by angleDeg degrees about its centre (nearest pixel,
    // 255 where the turned frame lies outside the source) into folder as "Rotate_" + file
    // name, in the source's format where GDAL can write it. Returns 1 and sets width and
    // height to the turned size on success; returns 0 and leaves no output file otherwise.
    // rotatedOutputPath names the file made (a ".tif" for large outputs of formats other than
    // GeoTIFF), rotateError says why a run failed.
    int32_t WriteRotatedImage(const std::string& folder, double angleDeg);
    // Largest buffer the turned-image writer allocates (whole image, strip, window or chunk),
    // and the output size above which a non-GeoTIFF source is written as GeoTIFF. Settable so
    // that the strip and large-output routes can be exercised on small images.
    uint64_t rotateBufferBudget = 268435456ULL;
    uint64_t rotateLargeOutputLimit = 4294967296ULL;
    // True: the single-threaded route, which reads through the shared dataset and writes
    // after each strip. Both routes make the same file; the parallel one is the default.
    bool rotateSingleThreaded = false;
    std::string rotatedOutputPath;
    std::string rotateError;

    // --- split export: operations added by the split export work go here ---
    // True: the single-threaded route, which reads, encodes through temporary files and
    // stores one tile after the other. The parallel route, the default, makes the same
    // package.
    bool splitSingleThreaded = false;
    // True: the parallel route reads every tile on its own even where the one-pass route,
    // which reads the source once for all levels, would make the same package.
    bool splitPerTileOnly = false;

    // Serialises every use of the dataset between threads. Recursive, so an operation that
    // holds it may call another that takes it.
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(datasetMutex);
    }

    // --- raster ---
    std::string filePath;                             // as the caller passed it; empty while closed
    GDALDatasetUniquePtr dataset;                     // null while closed
    int32_t rowStride = 0;      // width * bandCount rounded up to a multiple of 4
    int64_t imageByteSize = 0;  // height * rowStride
    int32_t width = 0;
    int32_t height = 0;
    int32_t bandCount = 0;
    double originNorth = 0;     // GT[3]
    double originEast = 0;      // GT[0]
    double pixelSizeNorth = 0;  // GT[5], negated when GT[5] > 0.0001
    double pixelSizeEast = 0;   // GT[1]

    // --- split export job ---
    std::string outputFolder;
    int32_t tileWidth = 256;
    int32_t tileHeight = 256;
    IMessageWindow* progressWindow = nullptr;
    std::atomic<int32_t> stopRequested{0};
    int32_t lastLevel = -1;
    int32_t lastRow = -1;
    int32_t lastColumn = -1;
    int32_t finishStatus = 0;
    uint32_t lastSaveTick = 0;
    uint32_t startTick = 0;
    uint32_t saveInterval = 60000;
    int32_t tileTotal = 0;
    int32_t scrambleOn = 1;
    uint8_t scrambleKey = kTileScrambleKey;
    uint64_t partSize = 2097152000ULL;
    // True: a resumed job takes the part size its configuration records whatever its value
    // (the command line without --part-size); false: only sizes above 1 MiB, as the dialog.
    bool takeRecordedPartSize = false;
    int32_t partIndex = 1;

    // --- bounds as the file gives them ---
    double boundsWest = 0;   // GT[0]
    double boundsNorth = 0;  // GT[3]
    double boundsEast = 0;   // GT[0] + width*GT[1] + height*GT[2]
    double boundsSouth = 0;  // GT[3] + width*GT[4] + height*GT[5]

    int32_t deleteBlackBG = 0;
    // The file carries a geotransform of its own (a GeoTIFF's tags, a world file beside a
    // JPEG or BMP, ...), as opposed to GDAL's default one; set by Open.
    bool ownGeoTransform = false;
    // Ground control points the file carries (a GeoTIFF's tie points, ...); set by Open.
    int32_t embeddedGcpCount = 0;

private:
    mutable std::recursive_mutex datasetMutex;
};
