#pragma once
// The system's only access to a raster file: one read-only GDAL dataset, its size and
// georeferencing, the display picture and the split export job's state.
//
// Every use of `dataset` (open, close, RasterIO, geotransform calls) must hold the lock
// returned by Lock(): the map view, the compute job and the split worker share this object
// from three threads, and a GDAL dataset must not be used by two threads at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <gdal_priv.h>

class IMessageWindow;

// The 40-byte header of a device-independent bitmap (little-endian fields).
#pragma pack(push, 1)
struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40, "bitmap header must be 40 bytes");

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

    // --- display picture: operations added by the display rendering work go here ---

    // --- rectified output: operations added by the rectified output work go here ---
    // Writes folder/<image file name without extension>.GCP, the description of the image as
    // a pyramid of tileWidth x tileHeight tiles, replacing any file of that name.
    // Returns 1 when the whole file was written, 0 otherwise (then no file is left).
    int32_t WriteGcpFile(const std::string& folder);

    // --- split export: operations added by the split export work go here ---

    // Serialises every use of the dataset between threads. Recursive, so an operation that
    // holds it may call another that takes it.
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(datasetMutex);
    }

    // --- raster ---
    std::string filePath;                   // as the caller passed it; empty while closed
    GDALDatasetUniquePtr dataset;           // null while closed
    std::unique_ptr<BitmapInfoHeader> displayHeader;  // display picture header; null until drawn
    std::unique_ptr<uint8_t[]> displayBuffer;         // display picture samples; null until drawn
    int32_t rowStride = 0;      // width * bandCount rounded up to a multiple of 4
    int64_t imageByteSize = 0;  // height * rowStride
    int32_t width = 0;
    int32_t height = 0;
    int32_t bandCount = 0;
    double originNorth = 0;     // GT[3]
    double originEast = 0;      // GT[0]
    double pixelSizeNorth = 0;  // GT[5], negated when GT[5] > 0.0001
    double pixelSizeEast = 0;   // GT[1]
    double displayScale = 0;    // screen pixels per raster pixel of the display picture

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
    uint8_t scrambleKey = 0xB9;
    uint64_t partSize = 2097152000ULL;
    int32_t partIndex = 1;

    // --- bounds as the file gives them ---
    double boundsWest = 0;   // GT[0]
    double boundsNorth = 0;  // GT[3]
    double boundsEast = 0;   // GT[0] + width*GT[1] + height*GT[2]
    double boundsSouth = 0;  // GT[3] + width*GT[4] + height*GT[5]

    int32_t deleteBlackBG = 0;

private:
    mutable std::recursive_mutex datasetMutex;
};
