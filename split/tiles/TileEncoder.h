#pragma once
// JPEG encoding of split tiles without files on disk: the tile goes through an in-memory
// dataset into GDAL's in-memory file system, and the bytes are exactly those that EncodeTile
// writes through its temporary GeoTIFF.

#include <cstdint>
#include <string>
#include <vector>

// Encodes the size x size tile of `bands` interleaved bands into *jpeg. False, with GDAL's
// reason in *error, when no complete JPEG was made. Safe to call from several threads.
bool EncodeTileInMemory(const uint8_t* tile, int32_t bands, int32_t size,
                        std::vector<uint8_t>* jpeg, std::string* error);
