#pragma once
// One tile of a split export: read at its level's resolution, filled to a full square with
// white, cleaned of background and encoded as a JPEG file through GDAL.
//
// Reading, preparing and encoding are separate steps so that tiles can later be encoded in
// parallel while they are stored one after the other.

#include <gdal.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "split/package/SplitPlan.h"

class CLargeImage;
class GDALDataset;

// Reads the window of tile (level, row, column) with one RasterIO into a buffer of
// outWidth x outHeight x bandCount bytes, pixel-interleaved, pre-filled with 255. Read errors
// leave the fill: the unread part of a tile is white. Holds the image's lock while reading.
// *complete (when given) says whether GDAL read the whole window.
std::vector<uint8_t> ReadTile(CLargeImage& image, const TileWindow& window,
                              bool* complete = nullptr);
// The same from a dataset of `bands` bands that the caller alone uses (no lock is taken).
// stop: once non-zero, GDAL gives the read up (a window of a reduced level can take seconds);
// the tile then counts as not complete and must not be stored.
std::vector<uint8_t> ReadTileFrom(GDALDataset* dataset, int32_t bands, const TileWindow& window,
                                  bool* complete = nullptr,
                                  const std::atomic<int32_t>* stop = nullptr);

// GDAL's progress function for a read that a stop gives up: data is the stop flag.
int CPL_STDCALL GoOnUntilStopped(double done, const char* message, void* data);
// A read's extra arguments that give it up once *stop is non-zero (none when stop is null).
GDALRasterIOExtraArg StoppableRead(const std::atomic<int32_t>* stop);

// Copies a width x height tile into the top-left corner of a size x size buffer of 255.
std::vector<uint8_t> FillEdgeTile(const std::vector<uint8_t>& tile, int32_t width, int32_t height,
                                  int32_t bands, int32_t size);

// Single band: the trailing run of bytes equal to 1 becomes 255 (whatever deleteBlackBG says).
// More bands with deleteBlackBG: every 0 sample becomes 255. Otherwise nothing changes.
void ApplyBackgroundRules(std::vector<uint8_t>& tile, int32_t bands, bool deleteBlackBG);

// Fill and clean a tile read for window: the full size x size x bands tile.
std::vector<uint8_t> FinishTile(std::vector<uint8_t> tile, const TileWindow& window, int32_t bands,
                                int32_t size, bool deleteBlackBG);

// Read, fill and clean: the full size x size x bandCount tile ready for encoding.
// own: a handle on the image's file that the caller alone uses; null reads the image's
// dataset under its lock.
std::vector<uint8_t> PrepareTile(CLargeImage& image, const SplitPlan& plan, int32_t level,
                                 int32_t row, int32_t column, GDALDataset* own = nullptr,
                                 bool* complete = nullptr);

// Writes the size x size tile of `bands` interleaved bands as a JPEG file with GDAL's default
// settings. GDAL's JPEG driver can only create-copy, so the tile goes through a temporary
// GeoTIFF at tempTiffPath, which is deleted again. Paths are in the system code page.
// Returns false, with GDAL's reason in *error, when no complete JPEG was written; then no
// file is left at jpegPath.
bool EncodeTile(const uint8_t* tile, const std::string& jpegPath, const std::string& tempTiffPath,
                int32_t bands, int32_t size, std::string* error);

// Writes a size x size tile of `bands` pixel-interleaved bands into the whole of ds.
bool WriteWholeTile(GDALDataset* ds, const uint8_t* tile, int32_t bands, int32_t size);

// True when GDAL's JPEG driver can write tiles of this many bands (1, 3 or 4).
bool JpegSupportsBands(int32_t bands);
