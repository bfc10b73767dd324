#pragma once
// JPEG encoding of split tiles straight through libjpeg, giving the bytes of GDAL's JPEG
// driver with its default settings (checked against it before a job relies on it): quality
// 75, optimised Huffman tables, grey for one band, RGB for three, four components as they
// are for four bands, followed for four bands by GDAL's compressed mask of the fourth band.

#include <cstdint>
#include <string>
#include <vector>

// Encodes the size x size tile of `bands` (1, 3 or 4) interleaved bands into *jpeg. False,
// with the reason in *error, when libjpeg failed. Safe to call from several threads.
bool EncodeTileDirect(const uint8_t* tile, int32_t bands, int32_t size, std::vector<uint8_t>* jpeg,
                      std::string* error);
