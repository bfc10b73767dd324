#pragma once
// The image formats the system opens, known by the path's extension.

#include <cstdint>
#include <string>

// Codes by extension; 0 for anything else.
constexpr int32_t ImageTypeOther = 0;
constexpr int32_t ImageTypeJpg = 4;  // ".JPG"
constexpr int32_t ImageTypeBmp = 5;  // ".BMP"
constexpr int32_t ImageTypeTif = 6;  // ".TIF" (GeoTIFF)
constexpr int32_t ImageTypeImg = 7;  // ".IMG" (ERDAS Imagine)

// Code from the path's last four characters, compared without regard to case. The longer
// forms ".jpeg" and ".tiff" are not accepted.
int32_t ImageTypeFromPath(const std::string& path);
