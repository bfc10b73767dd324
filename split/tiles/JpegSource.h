#pragma once
// Baseline and progressive JPEG files as split sources: how much of a file decodes. GDAL's
// JPEG driver fills the rows of a file cut short with grey and reads on without an error, so
// the split asks here which rows the file really holds.

#include <cstdint>
#include <string>

// The number of rows of the JPEG file at path (native name) that decode before its data ends
// or turns corrupt: `height` for a whole file. A file that ends with its end-of-image marker
// is taken as whole at once; any other is decoded at one eighth of its size to find the row
// (a progressive one without that marker: 0).
int32_t JpegRowsThatDecode(const std::string& path, int32_t height);

// True when the JPEG file at path (native name) is progressive: its decoding holds every
// coefficient of the image at once.
bool JpegIsProgressive(const std::string& path);
