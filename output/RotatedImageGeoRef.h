#pragma once
// The turned image carries its georeferencing itself, so that other tools (GDAL, QGIS) place
// it where its correction file does: a GeoTIFF gets a north-up geotransform, any other format
// a world file beside it. The pixels are not touched.

#include <string>

#include "georef/CorrectModel.h"

// The six geotransform values (X east, Y north) of the boundary that the image's correction
// file gives once it is opened: {west, east per column, 0, north, 0, -north per row}. False
// when the model has no boundary with extent.
bool TurnedGeoTransform(const CMapImageCorrect& turnedModel, double gt[6]);

// The world file's name for an image: its extension's first and last letters and a "w"
// ("map.jpg" -> "map.jgw", "map.bmp" -> "map.bpw"); GDAL's JPEG and BMP drivers read these.
std::string WorldFilePath(const std::string& imagePath);

// Writes gt into the image at imagePath: into the file for a GeoTIFF, as its world file
// otherwise. False with *error (in the current language, with the system's reason) when it
// cannot be written.
bool WriteImageGeoReference(const std::string& imagePath, const double gt[6], std::string* error);
