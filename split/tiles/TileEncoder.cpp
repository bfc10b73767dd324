#include "split/tiles/TileEncoder.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <atomic>
#include <memory>
#include <string>

#include "split/tiles/SplitTile.h"

namespace {
// A name in GDAL's in-memory file system that no other tile in this process uses.
std::string UniqueMemoryName(const char* extension) {
    static std::atomic<uint64_t> counter{0};
    return "/vsimem/tessaril_tile_" + std::to_string(++counter) + extension;
}

// Removes an in-memory file when it goes out of scope.
struct MemoryFile {
    std::string name;
    ~MemoryFile() {
        if (name.empty()) return;
        VSIUnlink(name.c_str());
        VSIUnlink((name + ".aux.xml").c_str());  // should the driver leave one
    }
};

// A MEM dataset whose bands are the tile's own interleaved samples: GDAL reads them in place,
// without a copy of the tile or pages of its own to clear (a third of the encoding's cost).
// The tile must outlive the dataset, which is only read.
GDALDatasetUniquePtr WrapTile(GDALDriver* mem, const uint8_t* tile, int32_t bands, int32_t size) {
    GDALDatasetUniquePtr ds(mem->Create("", size, size, 0, GDT_Byte, nullptr));
    if (!ds) return ds;
    for (int32_t b = 0; b < bands; ++b) {
        char pointer[64] = {0};
        CPLPrintPointer(pointer, const_cast<uint8_t*>(tile) + b, sizeof(pointer) - 1);
        CPLStringList options;
        options.SetNameValue("DATAPOINTER", pointer);
        options.SetNameValue("PIXELOFFSET", std::to_string(bands).c_str());
        options.SetNameValue("LINEOFFSET", std::to_string(int64_t{size} * bands).c_str());
        if (ds->AddBand(GDT_Byte, options.List()) != CE_None) return nullptr;
    }
    return ds;
}

// The dataset the JPEG is copied from. GDAL's JPEG driver gives a MEM dataset of one or three
// bands the same bytes as a GeoTIFF; with other band counts the GeoTIFF's band description
// changes the file, so the GeoTIFF itself is made, in memory.
GDALDatasetUniquePtr CopySource(const uint8_t* tile, int32_t bands, int32_t size,
                                MemoryFile* tiff) {
    GDALDriverManager* drivers = GetGDALDriverManager();
    if (bands == 1 || bands == 3) {
        GDALDriver* mem = drivers->GetDriverByName("MEM");
        return mem ? WrapTile(mem, tile, bands, size) : nullptr;
    }
    GDALDatasetUniquePtr ds;
    if (GDALDriver* gtiff = drivers->GetDriverByName("GTiff")) {
        tiff->name = UniqueMemoryName(".tif");
        ds.reset(gtiff->Create(tiff->name.c_str(), size, size, bands, GDT_Byte, nullptr));
    }
    if (ds && !WriteWholeTile(ds.get(), tile, bands, size)) ds.reset();
    return ds;
}

// What the JPEG driver can do, read once: its metadata list is built lazily and must not be
// read by two tile workers at the same time.
struct JpegCaps {
    GDALDriver* driver = nullptr;
    bool create = false;
    bool copy = false;
};
// The first worker to ask reads the metadata while the others wait: a function's static is
// made exactly once.
const JpegCaps& JpegDriverCaps() {
    static const JpegCaps caps = [] {
        JpegCaps c;
        c.driver = GetGDALDriverManager()->GetDriverByName("JPEG");
        if (c.driver) {
            char** meta = c.driver->GetMetadata("");
            c.create = CSLFetchBoolean(meta, GDAL_DCAP_CREATE, FALSE) != 0;
            c.copy = CSLFetchBoolean(meta, GDAL_DCAP_CREATECOPY, FALSE) != 0;
        }
        return c;
    }();
    return caps;
}
}  // namespace

bool EncodeTileInMemory(const uint8_t* tile, int32_t bands, int32_t size,
                        std::vector<uint8_t>* jpeg, std::string* error) {
    jpeg->clear();
    const JpegCaps& caps = JpegDriverCaps();
    GDALDriver* driver = caps.driver;
    if (!driver) {
        if (error) *error = "GDAL has no JPEG driver";
        return false;
    }
    CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
    CPLErrorReset();
    MemoryFile out{UniqueMemoryName(".jpg")};
    MemoryFile tiff;
    bool ok = false;
    if (caps.create) {
        GDALDatasetUniquePtr ds(
            driver->Create(out.name.c_str(), size, size, bands, GDT_Byte, nullptr));
        ok = ds && WriteWholeTile(ds.get(), tile, bands, size);
        ds.reset();
    } else if (caps.copy) {
        GDALDatasetUniquePtr source = CopySource(tile, bands, size, &tiff);
        if (source) {
            // The bytes are complete when CreateCopy returns; opening the file again for the
            // dataset it returns would only cost time.
            CPLSetThreadLocalConfigOption("GDAL_OPEN_AFTER_COPY", "NO");
            GDALDatasetUniquePtr ds(driver->CreateCopy(out.name.c_str(), source.get(), FALSE,
                                                       nullptr, nullptr, nullptr));
            CPLSetThreadLocalConfigOption("GDAL_OPEN_AFTER_COPY", nullptr);
            ok = ds != nullptr;
        }
    } else {
        if (error) *error = "GDAL's JPEG driver cannot write files";
        return false;
    }
    if (ok && CPLGetLastErrorType() == CE_Failure) ok = false;
    vsi_l_offset length = 0;
    const GByte* bytes = ok ? VSIGetMemFileBuffer(out.name.c_str(), &length, FALSE) : nullptr;
    if (!bytes || length < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
        if (error) {
            *error = CPLGetLastErrorMsg();
            if (error->empty()) *error = "the JPEG could not be made in memory";
        }
        return false;
    }
    jpeg->assign(bytes, bytes + length);
    return true;
}
