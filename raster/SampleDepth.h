#pragma once
// Whether an image's samples fit the 8-bit output of the turned image and the tile package.
// Both read every band as 8-bit samples, which GDAL clamps: a 16-bit sample above 255 is
// written as 255 (and a negative one as 0).

#include <string>

class CLargeImage;

// GDAL's name of the first sample type wider than 8 bits among the open image's bands
// ("UInt16", "Int16", "Float32"...); empty when every band is 8-bit or nothing is open.
std::string WideSampleTypeName(const CLargeImage& image);

// What to say before such an image is exported or turned (text of the current language);
// empty when the image's samples are 8-bit. The question adds "Continue?".
std::string WideSampleNote(const CLargeImage& image);
std::string WideSampleQuestion(const CLargeImage& image);
